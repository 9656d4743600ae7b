/*
 * Keeps settings files as rows of a PostgreSQL table, each under an id worked out from the entry's
 * own fields, and reads them back as HistoryEntry values. New settings are recorded in a
 * transaction that holds the serial's turn, so that comparing with the newest entry and inserting
 * belong together. An entry that exists already is kept by a single insert, where its id settles
 * duplicates. Lists of entries are read by one shared helper that counts on a fixed column order.
 * The work runs inside DatabaseConnection::run(), and an outcome noted there counts only when
 * run() returns true.
 */
#include "databasehistory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <algorithm>

#include "core/settingsfile.h"
#include "databaseconnection.h"
#include "settingshistory.h"

namespace zr58 {

namespace {

// find() cuts this ending off, matching upper and lower case exactly.
const QString kSuffix = QStringLiteral(".zrs");
// Tries at a free sequence number where another bench's entry took the one chosen.
constexpr int kSequenceTries = 100;

// entryOfRow() reads these by position, so a column added or moved here must change there too. The
// time is selected as whole milliseconds, which keeps the driver's time zone handling out of it.
QString columns() {
    return QStringLiteral("serial, %1, sequence, bench, firmware, event")
        .arg(sqlMsOf(QStringLiteral("recorded")));
}

// The row must stand on a record already, after a next() that returned true. No path is set, as an
// entry here has no file.
HistoryEntry entryOfRow(const QSqlQuery& row) {
    HistoryEntry entry;
    entry.serial = row.value(0).toString();
    entry.when = QDateTime::fromMSecsSinceEpoch(row.value(1).toLongLong(), Qt::UTC);
    entry.sequence = row.value(2).toInt();
    entry.bench = row.value(3).toString();
    entry.firmware = uint16_t(row.value(4).toUInt());
    // A text other than "written" counts as Read.
    entry.event = row.value(5).toString() == QLatin1String("written") ? HistoryEvent::Written
                                                                      : HistoryEvent::Read;
    return entry;
}

// entryOfRow() compares with these texts, so changing "written" would turn the rows already stored
// into reads.
QString eventName(HistoryEvent event) {
    return event == HistoryEvent::Written ? QStringLiteral("written") : QStringLiteral("read");
}

// The id an entry has in this store: from its fields, wherever it came from.
QString idOf(HistoryEntry entry) {
    // The parameter is a copy, so the caller's entry keeps its path.
    entry.path.clear();
    return SettingsHistory::entryId(entry);
}

// Makes a JSON array with one object for each field, in the order the describer gave them, for the
// settings_values column.
QVariant valuesText(const QList<LedgerField>& fields) {
    if (fields.isEmpty()) return QString();  // NULL: none known
    QJsonArray values;
    for (const LedgerField& field : fields) {
        values.append(QJsonObject{{QStringLiteral("key"), field.key},
                                  {QStringLiteral("label"), field.label},
                                  {QStringLiteral("value"), field.value},
                                  {QStringLiteral("unit"), field.unit}});
    }
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

// Stores the entry unless one of its id is there: nothing when the statement failed,
// false when an entry of that id was there already.
std::optional<bool> insertEntry(DatabaseConnection::Work& work, const HistoryEntry& entry,
                                const QByteArray& bytes, const QVariant& values) {
    // The time expression put in for %1 brings a placeholder of its own, which makes nine, in the
    // order of the values below. A conflict is no error here: an error would spoil the open
    // transaction in record(), which goes on to try the next sequence number. NULLIF is there
    // because an empty text cannot be cast to jsonb.
    const std::optional<QSqlQuery> stored = work.query(
        QStringLiteral("INSERT INTO zr58.history_entries (entry_id, serial, recorded, sequence, "
                       "bench, firmware, event, settings, settings_values) "
                       "VALUES (?, ?, %1, ?, ?, ?, ?, ?, CAST(NULLIF(?, '') AS jsonb)) "
                       "ON CONFLICT (entry_id) DO NOTHING")
            .arg(kSqlTimeOfMs),
        {idOf(entry), entry.serial, entry.when.toMSecsSinceEpoch(), entry.sequence, entry.bench,
         int(entry.firmware), eventName(entry.event), bytes, values});
    if (!stored) return std::nullopt;
    // One row for a new entry, none when the conflict clause skipped it.
    return stored->numRowsAffected() == 1;
}

// Gives a time the form entryOfRow() reads back, UTC in whole milliseconds, so that idOf() works
// from the same time before storing and after reading.
QDateTime toMilliseconds(const QDateTime& when) {
    return QDateTime::fromMSecsSinceEpoch(when.toMSecsSinceEpoch(), Qt::UTC);
}

}  // namespace

DatabaseHistory::DatabaseHistory(std::shared_ptr<const DatabaseConnection> connection,
                                 SettingsDescriber describeSettings)
    : m_connection(std::move(connection)), m_describeSettings(std::move(describeSettings)) {}

QString DatabaseHistory::location() const { return m_connection->location(); }

// Inserts without a transaction or a turn, since the one statement either adds the row or finds
// its id taken.
RecordOutcome DatabaseHistory::store(const HistoryEntry& entry, const QByteArray& bytes) const {
    const QVariant values = valuesText(
        m_describeSettings ? m_describeSettings(bytes, entry.firmware) : QList<LedgerField>());
    RecordOutcome outcome = RecordOutcome::Failed;
    const bool done = m_connection->run([&](DatabaseConnection::Work& work) {
        const std::optional<bool> stored = insertEntry(work, entry, bytes, values);
        if (!stored) return false;
        if (*stored) {
            outcome = RecordOutcome::Stored;
            return true;
        }
        // Reached only when the id is taken. Equal bytes mean the same entry came again; other
        // bytes are left as they are in the table and reported as Failed.
        std::optional<QSqlQuery> held = work.query(
            QStringLiteral("SELECT settings FROM zr58.history_entries WHERE entry_id = ?"),
            {idOf(entry)});
        if (!held) return false;
        outcome = held->next() && held->value(0).toByteArray() == bytes ? RecordOutcome::Unchanged
                                                                        : RecordOutcome::Failed;
        // True although the outcome may be Failed: the statements went through, and run() is told
        // only about those.
        return true;
    });
    return done ? outcome : RecordOutcome::Failed;
}

// Stores the settings unless they equal the serial's newest entry. Only that one is compared, so
// settings going from A to B and back to A make three entries. The event is not compared: writing
// what was just read gives Unchanged.
RecordOutcome DatabaseHistory::record(const QString& serial, const SettingsBlock& block,
                                      uint16_t fw, HistoryEvent event,
                                      const QDateTime& when) const {
    const QByteArray bytes = encodeSettingsFile(block, fw);
    HistoryEntry entry;
    entry.serial = serial;
    entry.when = toMilliseconds(when.isValid() ? when : QDateTime::currentDateTimeUtc());
    entry.firmware = fw;
    entry.event = event;
    entry.bench = SettingsHistory::benchTag();
    // Described before the transaction begins, so that other benches do not wait for the serial's
    // turn meanwhile.
    const QVariant values =
        valuesText(m_describeSettings ? m_describeSettings(bytes, fw) : QList<LedgerField>());
    RecordOutcome outcome = RecordOutcome::Failed;
    const bool done = m_connection->run([&](DatabaseConnection::Work& work) {
        // The turn must be taken before the newest entry is read; otherwise two benches could both
        // see the old one and both insert the same settings. The prefix keeps these turns apart
        // from the ledger's for the same serial.
        if (!work.begin() || !work.query(kSqlTakeTurn, {QStringLiteral("zr58.history:") + serial}))
            return false;
        std::optional<QSqlQuery> newest = work.query(
            QStringLiteral("SELECT firmware, settings FROM zr58.history_entries WHERE serial = ? "
                           "ORDER BY recorded DESC, sequence DESC, entry_id DESC LIMIT 1"),
            {serial});
        if (!newest) return false;
        if (newest->next() && newest->value(0).toUInt() == fw &&
            newest->value(1).toByteArray() == bytes) {
            outcome = RecordOutcome::Unchanged;
            // Nothing was written, but the commit ends the transaction and gives the turn back.
            return work.commit();
        }
        // Entries of the same millisecond keep their order by a sequence number.
        std::optional<QSqlQuery> same = work.query(
            QStringLiteral("SELECT coalesce(max(sequence) + 1, 0) FROM zr58.history_entries "
                           "WHERE serial = ? AND recorded = %1")
                .arg(kSqlTimeOfMs),
            {serial, entry.when.toMSecsSinceEpoch()});
        // The aggregate yields a row even without entries: 0 when the millisecond is free, 2 when
        // 0 and 1 are taken.
        if (!same || !same->next()) return false;
        entry.sequence = same->value(0).toInt();
        // keep() takes no turn, so its insert can still claim the chosen id. Starting at 2, the
        // numbers 2 to 101 are tried.
        for (int tries = 0; tries < kSequenceTries; ++tries, ++entry.sequence) {
            const std::optional<bool> stored = insertEntry(work, entry, bytes, values);
            if (!stored) return false;
            if (*stored) {
                // Set before the commit is known to succeed; if it fails, run() returns false and
                // the last line gives Failed instead.
                outcome = RecordOutcome::Stored;
                return work.commit();
            }
        }
        // Every number tried was taken. No statement failed, so the work returns true with the
        // outcome still Failed.
        work.rollback();
        return true;
    });
    return done ? outcome : RecordOutcome::Failed;
}

// Takes an entry with its own time, sequence and bench. It is not compared with the serial's
// newest, so it is stored even when the settings are the same. An invalid time or empty bytes are
// turned down before the database is asked.
RecordOutcome DatabaseHistory::keep(const HistoryEntry& entry, const QByteArray& bytes) const {
    if (!entry.when.isValid() || bytes.isEmpty()) return RecordOutcome::Failed;
    HistoryEntry kept = entry;
    kept.path.clear();
    kept.when = toMilliseconds(entry.when);
    return store(kept, bytes);
}

// The statement must select columns(), in that order. A failed statement gives an empty list, just
// as no rows do.
QList<HistoryEntry> DatabaseHistory::listed(const QString& sql, const QVariantList& values) const {
    QList<HistoryEntry> found;
    m_connection->run([&](DatabaseConnection::Work& work) {
        // Cleared inside the work, so that each run of it starts from an empty list.
        found.clear();
        std::optional<QSqlQuery> rows = work.query(sql, values);
        if (!rows) return false;
        while (rows->next()) found << entryOfRow(*rows);
        return true;
    });
    return found;
}

// Newest first; within one millisecond the higher sequence comes first, the same order by which
// record() picks the newest.
QList<HistoryEntry> DatabaseHistory::entries(const QString& serial) const {
    return listed(QStringLiteral("SELECT %1 FROM zr58.history_entries WHERE serial = ? "
                                 "ORDER BY recorded DESC, sequence DESC, entry_id DESC")
                      .arg(columns()),
                  {serial});
}

std::optional<HistoryEntry> DatabaseHistory::newestEntry(const QString& serial) const {
    const QList<HistoryEntry> found =
        listed(QStringLiteral("SELECT %1 FROM zr58.history_newest WHERE serial = ?").arg(columns()),
               {serial});
    if (found.isEmpty()) return std::nullopt;
    return found.first();
}

// The bound is inclusive: an entry recorded exactly at since is listed.
QList<HistoryEntry> DatabaseHistory::newestEntries(const std::optional<QDateTime>& since) const {
    QList<HistoryEntry> found =
        since ? listed(QStringLiteral("SELECT %1 FROM zr58.history_newest WHERE recorded >= %2")
                           .arg(columns(), kSqlTimeOfMs),
                       {since->toMSecsSinceEpoch()})
              : listed(QStringLiteral("SELECT %1 FROM zr58.history_newest").arg(columns()), {});
    // Sorted here by QString's own comparison, so the order does not depend on the database's
    // collation.
    std::sort(found.begin(), found.end(),
              [](const HistoryEntry& a, const HistoryEntry& b) { return a.serial < b.serial; });
    return found;
}

QStringList DatabaseHistory::serials() const {
    return m_connection->sortedTexts(QStringLiteral("SELECT serial FROM zr58.history_newest"));
}

std::optional<HistoryEntry> DatabaseHistory::find(const QString& idOrPath) const {
    QString id = idOrPath;
    if (id.endsWith(kSuffix)) id.chop(kSuffix.size());
    // A bare ".zrs" ends up here too.
    if (id.isEmpty()) return std::nullopt;
    const QList<HistoryEntry> found = listed(
        QStringLiteral("SELECT %1 FROM zr58.history_entries WHERE entry_id = ?").arg(columns()),
        {id});
    if (found.isEmpty()) return std::nullopt;
    return found.first();
}

// Looks the row up by the id worked out again from the entry's fields, so the path plays no part.
// Empty when there is no such row or the statement failed.
QByteArray DatabaseHistory::entryBytes(const HistoryEntry& entry) const {
    QByteArray bytes;
    m_connection->run([&](DatabaseConnection::Work& work) {
        std::optional<QSqlQuery> row = work.query(
            QStringLiteral("SELECT settings FROM zr58.history_entries WHERE entry_id = ?"),
            {idOf(entry)});
        if (!row) return false;
        if (row->next()) bytes = row->value(0).toByteArray();
        return true;
    });
    return bytes;
}

// Tries to open this thread's connection when it is not open, so the answer is about the server
// now, and may take as long as the connect timeout.
QString DatabaseHistory::problem() const {
    return m_connection->reach() == DatabaseConnection::Reach::Reached ? QString()
                                                                       : m_connection->problem();
}

QString DatabaseHistory::problemText() const {
    // Asked once and kept, since each call may try the server again.
    const QString why = problem();
    if (why.isEmpty()) return {};
    return QStringLiteral("История настроек %1 не читается: %2").arg(location(), why);
}

}  // namespace zr58
