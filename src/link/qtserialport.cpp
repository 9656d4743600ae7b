#include <QFileInfo>
#include <QLoggingCategory>
#include <QSerialPort>

#include "serialport.h"

Q_LOGGING_CATEGORY(lcPort, "zr58.link.port")

namespace zr58 {

namespace {

class QtSerialPortIo final : public SerialPortIo {
public:
    QtSerialPortIo() {
        connect(&m_port, &QSerialPort::readyRead, this, &SerialPortIo::readyRead);
        connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialPortIo::handleError);
    }

    bool open(const QString& name) override {
        m_port.setPortName(name);
        m_port.setBaudRate(QSerialPort::Baud19200);
        m_port.setDataBits(QSerialPort::Data8);
        m_port.setParity(QSerialPort::NoParity);
        m_port.setStopBits(QSerialPort::OneStop);
        m_port.setFlowControl(QSerialPort::NoFlowControl);
        if (!m_port.open(QIODevice::ReadWrite)) {
            qCDebug(lcPort) << "cannot open" << name << m_port.errorString();
            return false;
        }
        // Pseudo-terminals have no modem lines; their refusal is harmless.
        m_port.setDataTerminalReady(false);
        m_port.setRequestToSend(false);
        m_port.clearError();
        return true;
    }
    bool isOpen() const override { return m_port.isOpen(); }
    void close() override { m_port.close(); }
    QByteArray read(qint64 maxBytes) override { return m_port.read(maxBytes); }
    qint64 bytesAvailable() const override { return m_port.bytesAvailable(); }
    bool write(const QByteArray& data) override {
        if (!m_port.isOpen() || m_port.write(data) != data.size()) return false;
        m_port.flush();
        return true;
    }
    void clear() override {
        if (m_port.isOpen()) m_port.clear(QSerialPort::AllDirections);
    }

private:
    void handleError(QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError) return;
        qCDebug(lcPort) << "port error" << error << m_port.errorString();
        if (error == QSerialPort::ResourceError && m_port.isOpen()) Q_EMIT deviceLost();
    }

    QSerialPort m_port;
};

}  // namespace

std::unique_ptr<SerialPortIo> CreateQtSerialPort() { return std::make_unique<QtSerialPortIo>(); }

QString PortDisplayName(const QString& nameOrPath) {
    if (nameOrPath.startsWith(QLatin1String("/dev/"))) return nameOrPath.mid(5);
    if (nameOrPath.contains(QLatin1Char('/'))) return QFileInfo(nameOrPath).fileName();
    return nameOrPath;
}

}  // namespace zr58
