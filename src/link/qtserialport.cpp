/*
 * Puts a QSerialPort behind the SerialPortIo interface, so that callers depend on the interface
 * alone. open() sets up the line and keeps the reason of a failure for openError(). After that,
 * incoming data is announced by the forwarded readyRead and fetched with read(), while a device
 * that disappears is announced by deviceLost.
 */
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSerialPort>

#include "serialport.h"

#ifdef Q_OS_UNIX
#include <unistd.h>

#include <cerrno>
#endif

Q_LOGGING_CATEGORY(lcPort, "zr58.link.port")

namespace zr58 {

namespace {

// QSerialPort also calls a port that another program holds (its lock file, an exclusive
// open) a permission error; only a device node this process may not open counts here.
// Windows answers "access denied" for a port in use, so there it never counts.
PortOpenError OpenErrorOf(QSerialPort::SerialPortError error, const QString& name) {
#ifdef Q_OS_UNIX
    if (error == QSerialPort::PermissionError) {
        // A bare name such as ttyUSB0 is checked as /dev/ttyUSB0; a full path is checked as it
        // stands.
        const QString path =
            name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
        // errno is looked at only after access() has failed, so it belongs to this call. A node
        // that does not exist gives ENOENT and ends up as Other.
        if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES)
            return PortOpenError::PermissionDenied;
    }
#else
    Q_UNUSED(error);
    Q_UNUSED(name);
#endif
    return PortOpenError::Other;
}

class QtSerialPortIo final : public SerialPortIo {
public:
    QtSerialPortIo() {
        connect(&m_port, &QSerialPort::readyRead, this, &SerialPortIo::readyRead);
        connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialPortIo::handleError);
    }

    bool open(const QString& name) override {
        m_port.setPortName(name);
        // Set while the port is closed, these values are applied by QSerialPort as part of
        // opening.
        m_port.setBaudRate(QSerialPort::Baud19200);
        m_port.setDataBits(QSerialPort::Data8);
        m_port.setParity(QSerialPort::NoParity);
        m_port.setStopBits(QSerialPort::OneStop);
        m_port.setFlowControl(QSerialPort::NoFlowControl);
        if (!m_port.open(QIODevice::ReadWrite)) {
            m_openError = OpenErrorOf(m_port.error(), name);
            qCDebug(lcPort) << "cannot open" << name << m_port.errorString();
            return false;
        }
        m_openError = PortOpenError::None;
        // Pseudo-terminals have no modem lines; their refusal is harmless.
        m_port.setDataTerminalReady(false);
        m_port.setRequestToSend(false);
        // Drops the error a refused DTR or RTS call leaves behind, so that a port that opened well
        // does not carry one.
        m_port.clearError();
        return true;
    }
    PortOpenError openError() const override { return m_openError; }
    bool isOpen() const override { return m_port.isOpen(); }
    void close() override { m_port.close(); }
    QByteArray read(qint64 maxBytes) override { return m_port.read(maxBytes); }
    qint64 bytesAvailable() const override { return m_port.bytesAvailable(); }
    bool write(const QByteArray& data) override {
        // QSerialPort buffers the data, so a full count means accepted, not yet sent; flush() then
        // hands on what the driver takes without waiting.
        if (!m_port.isOpen() || m_port.write(data) != data.size()) return false;
        m_port.flush();
        return true;
    }
    void clear() override {
        // Clearing a closed port would itself raise an error and run handleError().
        if (m_port.isOpen()) m_port.clear(QSerialPort::AllDirections);
    }

private:
    void handleError(QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError) return;
        qCDebug(lcPort) << "port error" << error << m_port.errorString();
        // A failed open raises errors too, but the port is not open then: that failure is told by
        // open()'s result, not as a lost device.
        if (error == QSerialPort::ResourceError && m_port.isOpen()) Q_EMIT deviceLost();
    }

    QSerialPort m_port;
    PortOpenError m_openError = PortOpenError::None;
};

}  // namespace

std::unique_ptr<SerialPortIo> CreateQtSerialPort() { return std::make_unique<QtSerialPortIo>(); }

QString PortDisplayName(const QString& nameOrPath) {
    // Only the prefix goes, so "/dev/pts/3" keeps its folder as "pts/3"; a path elsewhere is cut
    // to its last part.
    if (nameOrPath.startsWith(QLatin1String("/dev/"))) return nameOrPath.mid(5);
    if (nameOrPath.contains(QLatin1Char('/'))) return QFileInfo(nameOrPath).fileName();
    return nameOrPath;
}

}  // namespace zr58
