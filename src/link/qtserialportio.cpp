#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSerialPort>
#include <memory>

#include "serialportio.h"

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#endif

Q_LOGGING_CATEGORY(lcPort, "zr58.link.port", QtWarningMsg)

namespace zr58 {

namespace {

// QSerialPort also calls a port that another program holds (its lock file, an exclusive
// open) a permission error; only a device node this process may not open counts here.
// Windows answers "access denied" for a port in use, so there it never counts.
PortOpenError openErrorOf(QSerialPort::SerialPortError error, const QString& name) {
#ifdef Q_OS_UNIX
    if (error == QSerialPort::PermissionError) {
        const QString path =
            name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
        if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES)
            return PortOpenError::PermissionDenied;
    }
#else
    Q_UNUSED(error);
    Q_UNUSED(name);
#endif
    return PortOpenError::Other;
}

// One lock file per port, whatever name or link the port is opened by: two programs
// that both open a port interleave their bytes on it. The lock is a file created in one
// step (QLockFile), so of two programs started at the same moment one takes the port;
// the lock of a program that ended without releasing it is taken over, one of a program
// that still runs never is, however old.
std::unique_ptr<QLockFile> lockPort(const QString& name) {
#ifdef Q_OS_UNIX
    const QString path = name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
    const QString device = QFileInfo(path).canonicalFilePath();
    const QString key = device.isEmpty() ? path : device;
    const QFileInfo shared(QStringLiteral("/var/lock"));
    const QString folder =
        shared.isDir() && shared.isWritable() ? shared.filePath() : QDir::tempPath();
#else
    const QString key = name.toUpper();
    const QString folder = QDir::tempPath();
#endif
    // "/dev/pts/2" gives zr58-port-dev_pts_2.lock.
    QString file = key.startsWith(QLatin1Char('/')) ? key.mid(1) : key;
    file.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    file.replace(QLatin1Char(':'), QLatin1Char('_'));
    auto lock = std::make_unique<QLockFile>(folder + QStringLiteral("/zr58-port-") + file +
                                            QStringLiteral(".lock"));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) return nullptr;
    return lock;
}

class QtSerialPortIo final : public SerialPortIo {
public:
    QtSerialPortIo() {
        connect(&m_port, &QSerialPort::readyRead, this, &SerialPortIo::readyRead);
        connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialPortIo::handleError);
    }

    bool open(const QString& name) override {
        m_lastError = QSerialPort::NoError;
        m_lost = false;
        m_port.setPortName(name);
        m_port.setBaudRate(QSerialPort::Baud19200);
        m_port.setDataBits(QSerialPort::Data8);
        m_port.setParity(QSerialPort::NoParity);
        m_port.setStopBits(QSerialPort::OneStop);
        m_port.setFlowControl(QSerialPort::NoFlowControl);
        m_lock = lockPort(name);
        if (!m_lock) {
            m_openError = PortOpenError::InUse;
            qCDebug(lcPort) << "port in use" << name;
            return false;
        }
        if (!m_port.open(QIODevice::ReadWrite)) {
            m_lock.reset();
            m_openError = openErrorOf(m_port.error(), name);
            qCDebug(lcPort) << "cannot open" << name << m_port.errorString();
            return false;
        }
        m_openError = PortOpenError::None;
        // Pseudo-terminals have no modem lines; their refusal is harmless.
        m_port.setDataTerminalReady(false);
        m_port.setRequestToSend(false);
        m_port.clearError();
        return true;
    }
    PortOpenError openError() const override { return m_openError; }
    bool isOpen() const override { return m_port.isOpen(); }
    void close() override {
        m_port.close();
        m_lock.reset();
    }
    QByteArray read(qint64 maxBytes) override { return m_port.read(maxBytes); }
    qint64 bytesAvailable() const override { return m_port.bytesAvailable(); }
    bool inputWaiting() const override {
        if (!m_port.isOpen()) return false;
        if (m_port.bytesAvailable() > 0) return true;
#ifdef Q_OS_UNIX
        int queued = 0;
        return ::ioctl(m_port.handle(), FIONREAD, &queued) == 0 && queued > 0;
#else
        return false;
#endif
    }
    bool write(const QByteArray& data) override {
        if (!m_port.isOpen() || m_port.write(data) != data.size()) return false;
        m_port.flush();
        return true;
    }
    void clear() override {
        if (m_port.isOpen()) m_port.clear(QSerialPort::AllDirections);
    }

private:
    // A hang-up repeats its error on every pass of the event loop until the port is
    // closed: it is said once, and the device counts as lost at once.
    void handleError(QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError) return;
        // Once the device is lost, the errors of closing the dead port add nothing.
        if (error != m_lastError && !m_lost) {
            qCDebug(lcPort) << "port error" << error << m_port.errorString();
        }
        m_lastError = error;
        const bool hangUp = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
        if (hangUp && m_port.isOpen() && !m_lost) {
            m_lost = true;
            Q_EMIT deviceLost();
        }
    }

    std::unique_ptr<QLockFile> m_lock;  // held while the port is open, released after it
    QSerialPort m_port;
    PortOpenError m_openError = PortOpenError::None;
    QSerialPort::SerialPortError m_lastError = QSerialPort::NoError;
    bool m_lost = false;  // deviceLost said for this opening
};

}  // namespace

std::unique_ptr<SerialPortIo> createQtSerialPort() { return std::make_unique<QtSerialPortIo>(); }

QString portDisplayName(const QString& nameOrPath) {
    if (nameOrPath.startsWith(QLatin1String("/dev/"))) return nameOrPath.mid(5);
    if (nameOrPath.contains(QLatin1Char('/'))) return QFileInfo(nameOrPath).fileName();
    return nameOrPath;
}

// Names the refused port and the two ways to get at it: the package's udev rule, which
// gives the user at the console the cable, or the group that owns the device node.
QString portRefusalText(const QString& port) {
    const QString group = QFileInfo(port).group();
    const QString joinGroup =
        group.isEmpty() || group == QLatin1String("root")
            ? QStringLiteral("добавьте пользователя в группу, которой принадлежит порт,")
            : QStringLiteral("добавьте пользователя в группу %1").arg(group);
    return QStringLiteral(
               "Нет прав доступа к порту %1. Установите правило udev из пакета "
               "zr58-config и переподключите кабель или %2 и войдите в систему "
               "заново.")
        .arg(port, joinGroup);
}

}  // namespace zr58
