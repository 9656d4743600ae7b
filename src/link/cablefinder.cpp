#include "cablefinder.h"

#include <QFile>
#include <QSerialPortInfo>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <unistd.h>

#include <cstring>
#endif

namespace zr58 {

namespace {
constexpr quint32 kOpenByDescription = 2;
}

D2xxLibrary::D2xxLibrary(const QString& fileName) {
    m_library.setFileName(fileName.isEmpty() ? QStringLiteral("ftd2xx") : fileName);
    if (!m_library.load()) return;  // no vendor driver: normal and silent
    m_open = reinterpret_cast<OpenEx>(m_library.resolve("FT_OpenEx"));
    m_comPort = reinterpret_cast<GetComPortNumber>(m_library.resolve("FT_GetComPortNumber"));
    m_close = reinterpret_cast<Close>(m_library.resolve("FT_Close"));
}

std::optional<QString> D2xxLibrary::comPortOf(const QString& description) {
    if (!loaded()) return std::nullopt;
    char text[16] = {};  // zero-terminated, as the driver expects
    const QByteArray latin = description.toLatin1().left(15);
    std::copy(latin.begin(), latin.end(), text);
    Handle handle = nullptr;
    if (m_open(text, kOpenByDescription, &handle) != 0) return std::nullopt;
    qint32 port = -1;
    const quint32 status = m_comPort(handle, &port);
    m_close(handle);
    if (status != 0 || port < 0) return std::nullopt;
    return QStringLiteral("COM%1").arg(port);
}

std::optional<QString> findCableInPortList() {
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (info.description() == kCableDescription) {
#ifdef _WIN32
            return info.portName();
#else
            return info.systemLocation();
#endif
        }
    }
    return std::nullopt;
}

#ifdef Q_OS_LINUX
namespace {
// The virtual consoles (tty, tty0 to tty63), console and ptmx: never a device on USB, and
// most of the class.
bool virtualTerminal(const char* name) {
    if (std::strcmp(name, "console") == 0 || std::strcmp(name, "ptmx") == 0) return true;
    if (std::strncmp(name, "tty", 3) != 0) return false;
    for (const char* c = name + 3; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    return true;
}
}  // namespace
#endif

// Each entry of the tty class is a link to the device's place in the device tree; a USB
// converter's runs through its USB device (".../usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0").
// A readdir and a readlink for each entry that is not a virtual terminal, no stat.
bool usbSerialDevicePresent(const QString& classDir) {
#ifdef Q_OS_LINUX
    const QByteArray dirName = QFile::encodeName(classDir);
    DIR* dir = ::opendir(dirName.constData());
    if (!dir) return true;  // no device tree to ask: it may be there
    bool found = false;
    char target[4096];
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || virtualTerminal(entry->d_name)) continue;
        const QByteArray path = dirName + '/' + entry->d_name;
        const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        if (std::strstr(target, "/usb") != nullptr) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
#else
    Q_UNUSED(classDir);
    return true;
#endif
}

QStringList cablePortsAmong(const QList<SerialPortListing>& ports) {
    QStringList found;
    for (const SerialPortListing& port : ports) {
        if (port.description == kCableDescription && !found.contains(port.location)) {
            found << port.location;
        }
    }
    found.sort();
    return found;
}

QStringList findAllCablePorts(D2xxLibrary* d2xx) {
    QList<SerialPortListing> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef _WIN32
        ports.append({info.portName(), info.description()});
#else
        ports.append({info.systemLocation(), info.description()});
#endif
    }
    QStringList found = cablePortsAmong(ports);
    // The driver opens the first cable by its description: one more at most.
    if (const auto port = d2xx ? d2xx->comPortOf(kCableDescription) : std::nullopt;
        port && !found.contains(*port)) {
        found << *port;
        found.sort();
    }
    return found;
}

std::optional<QString> FindCablePort(D2xxLibrary* d2xx) {
    if (auto port = findCableInPortList()) return port;
    if (d2xx) return d2xx->comPortOf(kCableDescription);
    return std::nullopt;
}

}  // namespace zr58
