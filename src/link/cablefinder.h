#pragma once
// Finding the programming cable: first the system's serial-port list (the port whose
// USB description is the cable's), then, where the FTDI D2XX library is installed, the
// driver's own lookup by description, which names the COM port.

#include <QLibrary>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zr58 {

inline const QString kCableDescription = QStringLiteral("ZR-58 Interface");

// The three D2XX operations the lookup needs, bound at run time.
class D2xxLibrary {
public:
    // The vendor's library by its usual name, or a given file (tests use a fake).
    explicit D2xxLibrary(const QString& fileName = QString());
    bool loaded() const { return m_open && m_comPort && m_close; }
    // "COM" + the port number of the device with the description, when it has one.
    std::optional<QString> comPortOf(const QString& description);

private:
    using Handle = void*;
#ifdef _WIN32
#define ZR58_FTAPI __stdcall
#else
#define ZR58_FTAPI
#endif
    using OpenEx = quint32(ZR58_FTAPI*)(void* arg, quint32 flags, Handle* handle);
    using GetComPortNumber = quint32(ZR58_FTAPI*)(Handle handle, qint32* port);
    using Close = quint32(ZR58_FTAPI*)(Handle handle);
#undef ZR58_FTAPI
    QLibrary m_library;
    OpenEx m_open = nullptr;
    GetComPortNumber m_comPort = nullptr;
    Close m_close = nullptr;
};

// The port name (Windows) or device path (elsewhere) of the cable among the system's
// serial ports.
std::optional<QString> findCableInPortList();

// Whether a serial device on USB may be there: false only where the system can tell
// that none is (Linux: no tty in classDir runs through a USB device), so the lookups,
// which cost milliseconds, can be spared. The cable is one.
bool usbSerialDevicePresent(const QString& classDir = QStringLiteral("/sys/class/tty"));

// A serial port as the system lists it.
struct SerialPortListing {
    QString location;  // the port name (Windows) or device path (elsewhere)
    QString description;
};

// Every cable among the ports, by location, sorted; a production line serves them all.
QStringList cablePortsAmong(const QList<SerialPortListing>& ports);
// Every cable among the system's serial ports and, where the D2XX driver is installed,
// the one it names.
QStringList findAllCablePorts(D2xxLibrary* d2xx);

// Both lookups in order; nothing when no cable is there.
std::optional<QString> FindCablePort(D2xxLibrary* d2xx);

}  // namespace zr58
