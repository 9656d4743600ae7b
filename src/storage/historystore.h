#pragma once
// Where the settings history and the service ledger are kept. The folder (SettingsHistory
// and FolderLedger under one root) is the default; a PostgreSQL database named by a URL
// ("postgresql://bench@server:5432/zr58?sslmode=require") keeps a fleet's every workshop in
// one place. Callers see only these interfaces: what a folder scan answered, a query
// answers for the database.
//
//   "/path/to/history" ---------------> SettingsHistory + FolderLedger
//   "postgresql://..." --> queue -----> the database's entries and records

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace zr58 {

class SettingsBlock;

enum class HistoryEvent { Read, Written };

struct HistoryEntry {
    QString path;    // the entry's file in a folder history; empty in a database
    QString serial;  // empty: the taximeter has no serial number
    QDateTime when;  // UTC
    uint16_t firmware = 0;
    HistoryEvent event = HistoryEvent::Read;
    int sequence = 0;  // tells apart entries of the same millisecond
    QString bench;     // the bench that stored it; empty in names without one
    // The settings file, where the store brought it along with the entry (a database's
    // newestEntries); empty: entryBytes reads it.
    QByteArray settings;
};

enum class RecordOutcome { Stored, Unchanged, Failed };

class HistoryStore {
public:
    virtual ~HistoryStore() = default;
    // For the person: the folder (native separators) or the URL, never with a password.
    virtual QString location() const = 0;

    // Stores the settings sections of block as the taximeter's newest entry, unless they
    // and the firmware equal its latest entry.
    virtual RecordOutcome record(const QString& serial, const SettingsBlock& block, uint16_t fw,
                                 HistoryEvent event,
                                 const QDateTime& when = QDateTime::currentDateTimeUtc()) const = 0;
    // An entry made elsewhere (an import, the queue), kept as it is: its time, bench,
    // sequence and bytes. Unchanged when the store holds that entry already (by its id).
    virtual RecordOutcome keep(const HistoryEntry& entry, const QByteArray& bytes) const = 0;

    // The taximeter's entries, newest first.
    virtual QList<HistoryEntry> entries(const QString& serial) const = 0;
    virtual std::optional<HistoryEntry> newestEntry(const QString& serial) const = 0;
    // Every taximeter's newest entry, sorted by serial; taximeters whose newest entry is
    // older than since are left out. A database brings the settings files along.
    virtual QList<HistoryEntry> newestEntries(const std::optional<QDateTime>& since = {}) const;
    // Serials with at least one entry, sorted; "" for no serial.
    virtual QStringList serials() const = 0;
    // The entry an id (SettingsHistory::entryId) names; the folder also takes a path.
    virtual std::optional<HistoryEntry> find(const QString& idOrPath) const = 0;
    // The settings file an entry holds; empty when it cannot be read.
    virtual QByteArray entryBytes(const HistoryEntry& entry) const = 0;
    // The ids of the taximeter's entries that entries() leaves out as not whole (a file
    // cut short); a store that keeps every entry whole has none.
    virtual QStringList damagedEntries(const QString& serial) const {
        Q_UNUSED(serial)
        return {};
    }

    // Why the history cannot be listed at all; empty when it can.
    virtual QString problem() const = 0;
    // The line that tells of problem(); empty when there is none.
    virtual QString problemText() const = 0;
};

}  // namespace zr58
