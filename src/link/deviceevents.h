#pragma once
// The system's word that a serial device came, changed or went: udev's monitor on Linux,
// through libudev loaded at run time (as Qt SerialPort loads it), read in the event loop.
// udev sends its word after it has described the device and made its /dev/serial links,
// so one lookup after each word finds what there is. Where udev does not run (a
// container) or there is no libudev (Windows, macOS) there is no such word, and the cable
// search watches the device folders instead.

#include <QObject>
#include <QString>
#include <memory>

namespace zr58 {

class DeviceEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void devicesChanged();  // a tty device was added, changed or removed
};

// udev's monitor of tty devices, or nothing where udev is not running: its control
// socket is not in udevRunDir, or libudev cannot be loaded.
std::unique_ptr<DeviceEvents> systemDeviceEvents(
    const QString& udevRunDir = QStringLiteral("/run/udev"));

}  // namespace zr58
