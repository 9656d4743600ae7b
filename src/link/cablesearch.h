#pragma once
// The cable search that costs next to nothing while nothing changes. The full lookup
// (every serial port through udev, then the D2XX driver) takes milliseconds; a listing of
// the device names in /dev takes microseconds. So each search lists the names, and the
// lookup runs only when they changed: once at the first search, and after a change on
// the following searches too, until it finds the cable or a few searches have passed,
// since udev describes a new device a moment after its node appears. Between changes the
// last answer is given again, so a port that could not be opened is tried again.
// Where the device names cannot be listed (Windows), every search runs the lookup.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zr58 {

// A folder where serial devices appear, and the beginnings of the names that count
// (every entry when there are none).
struct DeviceFolder {
    QString path;
    QList<QByteArray> namePrefixes;
};

// /dev (tty*, cu.*, rfcomm*) and /dev/serial/by-id; nothing where there is no /dev.
QList<DeviceFolder> SystemDeviceFolders();

// The names of the devices in the folders, as a comparable listing.
class DeviceNameListing {
public:
    explicit DeviceNameListing(QList<DeviceFolder> folders = SystemDeviceFolders());
    bool usable() const { return !m_folders.isEmpty(); }
    // True at the first call and whenever the listing differs from the previous call's.
    bool changed();

private:
    QStringList list() const;

    QList<DeviceFolder> m_folders;
    std::optional<QStringList> m_names;
};

class CableSearch {
public:
    using Lookup = std::function<std::optional<QString>()>;
    // Lookups after a change before the search waits for the next change.
    static constexpr int kSettleLookups = 6;

    explicit CableSearch(Lookup lookup, DeviceNameListing listing = DeviceNameListing());
    std::optional<QString> find();
    int lookups() const { return m_lookups; }

private:
    Lookup m_lookup;
    DeviceNameListing m_listing;
    std::optional<QString> m_found;
    bool m_first = true;
    int m_settleLeft = 0;
    int m_lookups = 0;
};

}  // namespace zr58
