#pragma once
// The cable search that costs next to nothing while nothing changes. The full lookup
// (every serial port through udev, then the D2XX driver) takes milliseconds, so it runs
// only when there is news of the serial devices:
// - where udev runs, at the first search after udev's word that a tty device came,
//   changed or went (DeviceEvents); udev describes a device before it tells, so one
//   lookup is enough;
// - elsewhere the device folders are watched (inotify): while they report nothing, a
//   search does no work at all; when they do, the device names are listed (a readdir,
//   microseconds) and the lookup runs only if the names changed: once at the first
//   search, and after a change on the following searches too, until it finds the cable
//   or a few searches have passed, since udev describes a new device a moment after its
//   node appears. Where the folders cannot be watched the names are listed at every
//   search, and where there are none (Windows) every search runs the lookup;
// - and whatever was or was not reported, the lookup runs when the last one is
//   kFullLookupEvery searches old: a word that never came (a description later than the
//   searches after a change, a folder no watch covered, a watch that went deaf) delays a
//   cable by that much at most, never for good.
// Between lookups the last answer is given again, so a port that could not be opened is
// tried again.
//
// A change is seen by the first search after it: Qt hands out socket notifications
// (udev's word, the watch) before timer events of the same pass of the event loop.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "deviceevents.h"

class QFileSystemWatcher;
class QObject;

namespace zr58 {

// A folder where serial devices appear, and the beginnings of the names that count
// (every entry when there are none).
struct DeviceFolder {
    QString path;
    QList<QByteArray> namePrefixes;
};

// /dev (tty*, cu.*, rfcomm*) and /dev/serial/by-id; nothing where there is no /dev.
QList<DeviceFolder> systemDeviceFolders();

// The names of the devices in the folders, as a comparable listing, and a watch on the
// folders that tells when listing again is worth it.
class DeviceNameListing {
public:
    explicit DeviceNameListing(QList<DeviceFolder> folders = systemDeviceFolders());
    ~DeviceNameListing();
    DeviceNameListing(DeviceNameListing&&) noexcept;
    DeviceNameListing& operator=(DeviceNameListing&&) noexcept;

    bool usable() const { return !m_folders.isEmpty(); }
    // True at the first call and whenever the names differ from the previous call's.
    bool changed();
    // A watched folder reported something since the last listing.
    bool pending() const { return *m_reported; }
    // How often the folders were read; watched folders are read only after they reported.
    int listings() const { return m_listings; }

private:
    QStringList list();
    void watchFolders();

    QList<DeviceFolder> m_folders;
    std::optional<QStringList> m_names;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::shared_ptr<bool> m_reported = std::make_shared<bool>(true);
    int m_listings = 0;
};

class CableSearch {
public:
    using Lookup = std::function<std::optional<QString>()>;
    // Lookups after a change of the names before the search waits for the next change.
    static constexpr int kSettleLookups = 6;
    // Searches after which the lookup runs again, reported or not: 10 s at the cable
    // timer's 500 ms.
    static constexpr int kFullLookupEvery = 20;

    // Watching the device folders.
    explicit CableSearch(Lookup lookup, DeviceNameListing listing = DeviceNameListing());
    // Told by the system's device events.
    CableSearch(Lookup lookup, std::unique_ptr<DeviceEvents> events);
    ~CableSearch();

    std::optional<QString> find();
    int lookups() const { return m_lookups; }
    const DeviceNameListing& listing() const { return m_listing; }
    bool toldByEvents() const { return m_events != nullptr; }

private:
    bool namesSayLook();

    Lookup m_lookup;
    DeviceNameListing m_listing;
    std::unique_ptr<DeviceEvents> m_events;
    std::shared_ptr<bool> m_eventReported = std::make_shared<bool>(false);
    std::optional<QString> m_found;
    bool m_first = true;
    int m_settleLeft = 0;
    int m_lookups = 0;
    int m_searchesSinceLookup = 0;
};

// The search as the system allows: told by udev where it runs, else watching /dev.
std::unique_ptr<CableSearch> makeCableSearch(
    CableSearch::Lookup lookup, const QString& udevRunDir = QStringLiteral("/run/udev"),
    QList<DeviceFolder> folders = systemDeviceFolders());

// The cable search both programs use: the port list and, where installed, the D2XX
// driver (loaded at the first full lookup), through makeCableSearch; no lookup where the
// system can tell that no USB serial device is there.
std::function<std::optional<QString>()> SystemCablePortFinder();

}  // namespace zr58
