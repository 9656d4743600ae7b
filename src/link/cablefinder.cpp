#include "cablefinder.h"

#include <QSerialPortInfo>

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

std::optional<QString> FindCableInPortList() {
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

std::optional<QString> FindCablePort(D2xxLibrary* d2xx) {
    if (auto port = FindCableInPortList()) return port;
    if (d2xx) return d2xx->comPortOf(kCableDescription);
    return std::nullopt;
}

}  // namespace zr58
