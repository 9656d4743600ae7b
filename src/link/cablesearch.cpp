/*
 * Decides at each search whether the costly cable lookup must run or the last answer will do.
 * CableSearch::find takes its news either from a flag that device events set or from
 * DeviceNameListing, which compares the sorted device names with those of the previous listing.
 * Both flags are set by signals, so the thread's event loop must run between searches for news to
 * arrive. makeCableSearch picks the source, and SystemCablePortFinder supplies the real lookup and
 * wraps it all in a copyable function.
 */
#include "cablesearch.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <algorithm>
#include <cstring>
#include <utility>

#include "cablefinder.h"

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

namespace zr58 {

QList<DeviceFolder> systemDeviceFolders() {
#ifdef Q_OS_UNIX
    return {{QStringLiteral("/dev"), {"tty", "cu.", "rfcomm"}},
            {QStringLiteral("/dev/serial/by-id"), {}}};
#else
    return {};
#endif
}

DeviceNameListing::DeviceNameListing(QList<DeviceFolder> folders) : m_folders(std::move(folders)) {
    if (m_folders.isEmpty()) return;
    m_watcher = std::make_unique<QFileSystemWatcher>();
    // The lambda holds the shared flag and not this, so the connection stays valid when the
    // listing is moved; it ends with the watcher, which is its context object.
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(),
                     [reported = m_reported] { *reported = true; });
    watchFolders();
}

// The destructor and the moves are defined here because the header only declares
// QFileSystemWatcher, and unique_ptr needs the complete type to delete it.
DeviceNameListing::~DeviceNameListing() = default;
DeviceNameListing::DeviceNameListing(DeviceNameListing&&) noexcept = default;
DeviceNameListing& DeviceNameListing::operator=(DeviceNameListing&&) noexcept = default;

// A folder that is missing now (/dev/serial/by-id before the first USB serial device)
// is watched once it is there; until then the nearest folder above it that is there is
// watched, so that its making (udev makes /dev/serial, then by-id, then the link) is
// reported whatever folder of the path came first.
void DeviceNameListing::watchFolders() {
    const QStringList watched = m_watcher->directories();
    for (const DeviceFolder& folder : std::as_const(m_folders)) {
        QString path = folder.path;
        while (!QFileInfo(path).isDir()) {
            const QString above = QFileInfo(path).path();
            // The root is its own parent, which would otherwise keep the loop going for ever.
            if (above == path) break;
            path = above;
        }
        if (!watched.contains(path) && QFileInfo(path).isDir()) m_watcher->addPath(path);
    }
}

bool DeviceNameListing::changed() {
    const bool watching = m_watcher && !m_watcher->directories().isEmpty();
    if (watching && !*m_reported) return false;
    *m_reported = false;
    // The watches are renewed before the names are read, so a device that appears after the
    // reading falls under a watch already in place.
    if (m_watcher) watchFolders();
    QStringList names = list();
    // m_names is empty before the first listing, so the first call reports a change even when no
    // device is there.
    if (m_names && *m_names == names) return false;
    m_names = std::move(names);
    return true;
}

// readdir without a stat per entry: the names are all that count.
QStringList DeviceNameListing::list() {
    ++m_listings;
    QStringList names;
#ifdef Q_OS_UNIX
    for (const DeviceFolder& folder : m_folders) {
        DIR* dir = ::opendir(QFile::encodeName(folder.path).constData());
        if (!dir) continue;  // a folder that is not there has no devices
        const QList<QByteArray>& prefixes = folder.namePrefixes;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            const bool counts =
                prefixes.isEmpty() ||
                std::any_of(prefixes.cbegin(), prefixes.cend(), [name](const QByteArray& prefix) {
                    return std::strncmp(name, prefix.constData(), size_t(prefix.size())) == 0;
                });
            if (counts) names << folder.path + QLatin1Char('/') + QFile::decodeName(name);
        }
        ::closedir(dir);
    }
    // readdir promises no order; without sorting, the same names in another order would count as a
    // change.
    names.sort();
#endif
    return names;
}

CableSearch::CableSearch(Lookup lookup, DeviceNameListing listing)
    : m_lookup(std::move(lookup)), m_listing(std::move(listing)) {}

// The listing gets no folders and so makes no watcher. If events is null, the listing counts as
// unusable and every search runs the lookup.
CableSearch::CableSearch(Lookup lookup, std::unique_ptr<DeviceEvents> events)
    : m_lookup(std::move(lookup)), m_listing(QList<DeviceFolder>{}), m_events(std::move(events)) {
    if (!m_events) return;
    QObject::connect(m_events.get(), &DeviceEvents::devicesChanged, m_events.get(),
                     [reported = m_eventReported] { *reported = true; });
}

CableSearch::~CableSearch() = default;

bool CableSearch::namesSayLook() {
    const bool changed = !m_listing.usable() || m_listing.changed();
    // The first search gets one lookup, a later change six: this search uses the first and leaves
    // five for the searches after it. A new change starts the count again.
    if (changed) m_settleLeft = m_first ? 1 : kSettleLookups;
    if (m_settleLeft == 0) return false;
    --m_settleLeft;
    return true;
}

std::optional<QString> CableSearch::find() {
    // The flag is taken before m_first is tested, so a word that came before the first search does
    // not cause a second lookup.
    bool look = m_events ? std::exchange(*m_eventReported, false) || m_first : namesSayLook();
    // Cleared only now, because namesSayLook reads it to choose the number of lookups.
    m_first = false;
    // The counter rises only on searches with no other reason to look: after a lookup, 19 quiet
    // searches repeat the answer and the 20th looks again.
    look = look || ++m_searchesSinceLookup >= kFullLookupEvery;
    if (look) {
        m_searchesSinceLookup = 0;
        ++m_lookups;
        m_found = m_lookup ? m_lookup() : std::nullopt;
        // The cable is found, so the remaining lookups after a change are not needed.
        if (m_found) m_settleLeft = 0;
    }
    return m_found;
}

std::unique_ptr<CableSearch> makeCableSearch(CableSearch::Lookup lookup, const QString& udevRunDir,
                                             QList<DeviceFolder> folders) {
    if (std::unique_ptr<DeviceEvents> events = systemDeviceEvents(udevRunDir))
        return std::make_unique<CableSearch>(std::move(lookup), std::move(events));
    return std::make_unique<CableSearch>(std::move(lookup), DeviceNameListing(std::move(folders)));
}

std::function<std::optional<QString>()> SystemCablePortFinder() {
    // std::function needs a callable that can be copied, hence the shared_ptr around the
    // unique_ptr. The library object is made at the first lookup that sees a USB serial device and
    // then kept, even if loading failed.
    auto d2xx = std::make_shared<std::unique_ptr<D2xxLibrary>>();
    std::shared_ptr<CableSearch> search = makeCableSearch([d2xx]() -> std::optional<QString> {
        if (!usbSerialDevicePresent()) return std::nullopt;
        if (!*d2xx) *d2xx = std::make_unique<D2xxLibrary>();
        return FindCablePort(d2xx->get());
    });
    // Copies of the returned function share one search, and with it the last answer and the
    // counters.
    return [search] { return search->find(); };
}

}  // namespace zr58
