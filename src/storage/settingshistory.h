#pragma once
// The settings history: what each taximeter held whenever the tool read or wrote it,
// kept per serial number under one root folder (ZR58_HISTORY_DIR, else the user's data
// folder, or a folder given). An entry is a settings file of the usual format, so it
// never holds the fiscal counters or the password code; its name carries the rest:
//   <root>/<serial folder>/20261214-160233-123_fw0401_read_bench1-9f3a05c2.zrs (UTC)
// The last part names the bench (host name and a random part per process), so that
// several benches can share one folder, say on a network share, without two ever
// choosing the same name; entries named before it was added ("..._read.zrs") stay
// entries. An entry takes its name only once it is whole on the disk.
// The serial comes from the taximeter: every character but a Latin letter or a digit is
// written as "_XX" (its code in hex), so that no serial can leave its folder, and a
// taximeter without a serial number goes to the folder "no-serial", which no serial can
// become. An entry whose settings equal the taximeter's latest is not stored again.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "historystore.h"

namespace zr58 {

class SettingsBlock;

inline constexpr char kNoSerialFolder[] = "no-serial";
inline const QString kEmptyHistoryText = QStringLiteral("История настроек пуста");

class SettingsHistory : public HistoryStore {
public:
    // ZR58_HISTORY_DIR when set, else the user's folder: zr58-config/history in the
    // generic data location ($XDG_DATA_HOME, else ~/.local/share; the local application
    // data on Windows); empty when the system names none, and an empty root stores
    // nothing.
    static QString defaultRoot();
    // This process's part of the names it stores: "<host>-<8 hex digits>".
    static QString benchTag();

    explicit SettingsHistory(QString root = defaultRoot());
    QString root() const { return m_root; }

    // The folder of a serial, relative to the root.
    static QString folderName(const QString& serial);

    QString location() const override;
    // Stores the settings sections of block as the taximeter's newest entry, unless
    // they and the firmware equal its latest entry.
    RecordOutcome record(const QString& serial, const SettingsBlock& block, uint16_t fw,
                         HistoryEvent event,
                         const QDateTime& when = QDateTime::currentDateTimeUtc()) const override;
    // The entry under its own name; Unchanged when a file of that name holds these bytes,
    // Failed when it holds others.
    RecordOutcome keep(const HistoryEntry& entry, const QByteArray& bytes) const override;

    // The taximeter's entries, newest first; links, and files too short to be whole
    // entries, are left out. Nothing of a file is read for it.
    QList<HistoryEntry> entries(const QString& serial) const override;
    QStringList damagedEntries(const QString& serial) const override;
    // The taximeter's newest whole entry, as entries() would list it first; only names are
    // read, and one file's size.
    std::optional<HistoryEntry> newestEntry(const QString& serial) const override;
    // Serials with at least one folder in the history, sorted; "" for no serial.
    QStringList serials() const override;
    QByteArray entryBytes(const HistoryEntry& entry) const override;
    QString problem() const override { return rootProblem(); }
    QString problemText() const override { return rootProblemText(); }
    // Why the history cannot be listed at all: no folder there, not a folder, or not
    // readable; empty when it can (an empty history is no problem).
    QString rootProblem() const;
    // The line that tells of rootProblem(); empty when there is none.
    QString rootProblemText() const;

    // The names of the history's folders and files. A name is taken only in the very form
    // these functions write: parsing a name and writing it again gives the same name.
    // The serial a folder name stands for; nothing for a name folderName never gives.
    static std::optional<QString> serialOfFolderName(const QString& folder);
    // "<time>_fw<word>_<read|written>[_<sequence>][_<bench>].zrs" from the entry's time
    // (UTC, years 1000 to 9999), firmware, event, sequence and bench.
    static QString entryFileName(const HistoryEntry& entry);
    // The time, firmware, event and sequence a file name gives; no path and no serial.
    static std::optional<HistoryEntry> entryOfFileName(const QString& fileName);

    // How an entry is named on a command line: its serial folder and file name, without
    // the suffix ("580123/20261214-160233-123_fw0401_read").
    static QString entryId(const HistoryEntry& entry);
    // The entry an id or a path names; nothing unless it is a whole entry of this
    // history (a path that leads out of the root, also by a link, names none).
    std::optional<HistoryEntry> find(const QString& idOrPath) const override;

private:
    QString folderPath(const QString& serial) const;
    // The whole entries of a serial's folder, unsorted; the ids of those cut short go to
    // damaged when asked for.
    QList<HistoryEntry> scan(const QString& serial, QStringList* damaged) const;

    QString m_root;
};

// The settings file an entry holds; empty when it cannot be read.
QByteArray entryBytes(const HistoryEntry& entry);

// "001234", or the words for a taximeter without a serial number.
QString serialTitle(const QString& serial);
// "14.12.2026 16:02:33" in local time, the firmware, "Чтение" or "Запись".
QStringList entryColumns(const HistoryEntry& entry);

}  // namespace zr58
