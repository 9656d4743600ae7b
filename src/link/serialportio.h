#pragma once
// The serial port behind a small interface: the real QSerialPort one, or the fake
// that unit tests feed by hand.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

namespace zr58 {

// Why a port did not open. A refusal for lack of permission and a port that another
// program holds are worth telling the user; every other failure is retried silently.
enum class PortOpenError { None, PermissionDenied, InUse, Other };

class SerialPortIo : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Opens the port by its name or device path with 19200 baud, 8N1, no flow control,
    // DTR and RTS off.
    virtual bool open(const QString& name) = 0;
    // Why the last open() failed.
    virtual PortOpenError openError() const { return PortOpenError::Other; }
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    virtual QByteArray read(qint64 maxBytes) = 0;
    virtual qint64 bytesAvailable() const = 0;
    // Bytes have come in that readyRead has not handed over yet (in the port's buffer or
    // still in the system's).
    virtual bool inputWaiting() const = 0;
    virtual bool write(const QByteArray& data) = 0;  // false when the port refused it
    virtual void clear() = 0;                        // drops pending input and output

Q_SIGNALS:
    void readyRead();
    void deviceLost();  // the device behind the open port is gone (cable pulled)
};

std::unique_ptr<SerialPortIo> createQtSerialPort();

// The name the port indicator shows for a port name or device path: "COM5",
// "ttyUSB0", "pts/3".
QString portDisplayName(const QString& nameOrPath);

// What the user is told about a port refused for lack of permission: the package's udev
// rule, or the group that owns the device node.
QString portRefusalText(const QString& port);

}  // namespace zr58
