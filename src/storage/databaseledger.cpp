/*
 * Keeps service records as rows of a PostgreSQL table, where each record names the one before it
 * for the same serial, and checks the chains this makes. A new record gets its link, time and id
 * while the serial's turn is held; a finished one is taken over only if its id fits its content.
 * When records are read back, they are made from the stored canonical text and id, while the other
 * columns serve to select and order rows. Rows that make no record are left out of the lists, but
 * verify() reports them.
 */
#include "databaseledger.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>

#include "databaseconnection.h"
#include "settingshistory.h"

namespace zr58 {

namespace {

// Shared by append() and the readers, so that they agree on which record is newest. The bench and
// then the id settle equal times, which leaves no two rows in an undecided order.
const QString kNewestFirst = QStringLiteral("ORDER BY recorded DESC, bench DESC, id DESC");

// A row as it was read, not parsed yet. The serial is the column's, so verify() can tell which
// chain a row belongs to even when its canonical text makes no record.
struct StoredRecord {
    QString id;
    QString serial;
    QByteArray canonical;
};

// The record the stored text and id make, read the way a record's file is.
std::optional<LedgerRecord> recordOf(const StoredRecord& stored) {
    // The splicing below replaces the first character, so it has to be the opening brace.
    if (!stored.canonical.startsWith('{') || !isRecordId(stored.id)) return std::nullopt;
    // Puts the id in as the first member: {"a":1} with the id X becomes {"id":"X","a":1}. For {}
    // no comma is added, which gives {"id":"X"}.
    QByteArray bytes = "{\"id\":\"" + stored.id.toLatin1() + "\"";
    if (stored.canonical != "{}") bytes += ',';
    bytes += stored.canonical.mid(1) + '\n';
    return recordOfFileBytes(bytes);
}

// Hashes the stored bytes as they stand, not a text made again from the parsed record, so that a
// difference between the two is not lost before verifyChain() gets the result. Lower-case hex.
QString contentId(const QByteArray& canonical) {
    return QString::fromLatin1(
        QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex());
}

}  // namespace

DatabaseLedger::DatabaseLedger(std::shared_ptr<const DatabaseConnection> connection)
    : m_connection(std::move(connection)) {}

QString DatabaseLedger::location() const { return m_connection->location(); }

// Asks for the connection afresh instead of repeating the last call's failure, so it is empty
// again once the server can be reached.
QString DatabaseLedger::problem() const {
    return m_connection->reach() == DatabaseConnection::Reach::Reached ? QString()
                                                                       : m_connection->problem();
}

namespace {

// Stores the whole record unless one of its id is there: nothing when the statement
// failed, false when the record was there already.
std::optional<bool> insertRecord(DatabaseConnection::Work& work, const LedgerRecord& record) {
    // Eleven placeholders, one of them inside the time expression put in for %1. The columns and
    // the canonical text are filled from the same record, and a row already stored under the id is
    // left untouched.
    const std::optional<QSqlQuery> stored = work.query(
        QStringLiteral("INSERT INTO zr58.ledger_records (id, previous, serial, recorded, bench, "
                       "operation, technician, workshop, reason, firmware, canonical) "
                       "VALUES (?, ?, ?, %1, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING")
            .arg(kSqlTimeOfMs),
        {record.id, record.previous, record.serial, record.when.toMSecsSinceEpoch(), record.bench,
         operationName(record.operation), record.technician, record.workshop, record.reason,
         int(record.firmware), canonicalText(record)});
    if (!stored) return std::nullopt;
    return stored->numRowsAffected() == 1;
}

}  // namespace

// Adds the record at the end of its serial's chain. Its previous, when and id are settled here,
// whatever the caller set, and the record returned is the one stored, with these filled in.
std::optional<LedgerRecord> DatabaseLedger::append(LedgerRecord record) {
    const bool done = m_connection->run([&](DatabaseConnection::Work& work) {
        // The turn comes before the newest record is looked up and lasts until the commit. Without
        // it two benches could find the same newest record and both name it as their previous,
        // which would split the chain.
        if (!work.begin() ||
            !work.query(kSqlTakeTurn, {QStringLiteral("zr58.ledger:") + record.serial}))
            return false;
        // Reads the columns only, so a new record can be linked to the newest row whatever its
        // canonical text holds.
        std::optional<QSqlQuery> newest =
            work.query(QStringLiteral("SELECT id, %1 FROM zr58.ledger_records WHERE serial = ? ")
                               .arg(sqlMsOf(QStringLiteral("recorded"))) +
                           kNewestFirst + QStringLiteral(" LIMIT 1"),
                       {record.serial});
        if (!newest) return false;
        // An invalid time stands for now. Cut to milliseconds in UTC, as the column is read back,
        // so that the comparison below is between like times.
        QDateTime when = QDateTime::fromMSecsSinceEpoch(
            (record.when.isValid() ? record.when : QDateTime::currentDateTimeUtc())
                .toMSecsSinceEpoch(),
            Qt::UTC);
        // The first record of a serial keeps this empty.
        record.previous.clear();
        if (newest->next()) {
            record.previous = newest->value(0).toString();
            // A record is later than the one it names, also where benches' clocks differ.
            const QDateTime previous =
                QDateTime::fromMSecsSinceEpoch(newest->value(1).toLongLong(), Qt::UTC);
            // With the newest record at 1000 ms, a clock showing 990 or 1000 gives 1001, while
            // 1200 stays as it is. The new record therefore sorts first under kNewestFirst,
            // whatever its bench and id.
            if (!(previous < when)) when = previous.addMSecs(1);
        }
        record.when = when;
        // Only after previous and when are final: an id taken earlier would not fit the record
        // stored, and keep() in another store of this kind would refuse it.
        record.id = recordId(record);
        // A record of that id is this very record: stored already is stored.
        return insertRecord(work, record).has_value() && work.commit();
    });
    if (!done) return std::nullopt;
    return record;
}

// Takes over a finished record unchanged. The id must be well formed and equal to the one worked
// out from the content, which is checked before the database is asked. The record named as
// previous is not looked for, so the records of a chain may come in any order.
RecordOutcome DatabaseLedger::keep(const LedgerRecord& record) {
    if (!isRecordId(record.id) || recordId(record) != record.id) return RecordOutcome::Failed;
    RecordOutcome outcome = RecordOutcome::Failed;
    const bool done = m_connection->run([&](DatabaseConnection::Work& work) {
        const std::optional<bool> stored = insertRecord(work, record);
        if (!stored) return false;
        if (*stored) {
            outcome = RecordOutcome::Stored;
            return true;
        }
        std::optional<QSqlQuery> held = work.query(
            QStringLiteral("SELECT canonical FROM zr58.ledger_records WHERE id = ?"), {record.id});
        if (!held) return false;
        // The id is taken, so the stored text decides: the same bytes are Unchanged, others
        // Failed, and the row is not overwritten.
        outcome = held->next() && held->value(0).toByteArray() == canonicalText(record)
                      ? RecordOutcome::Unchanged
                      : RecordOutcome::Failed;
        return true;
    });
    return done ? outcome : RecordOutcome::Failed;
}

namespace {

// The rows a statement selects as (id, serial, canonical).
std::optional<QList<StoredRecord>> storedRecords(const DatabaseConnection& connection,
                                                 const QString& sql, const QVariantList& values) {
    // A failed read returns nothing and a read without rows an empty list; verify() depends on
    // that difference.
    QList<StoredRecord> found;
    const bool done = connection.run([&](DatabaseConnection::Work& work) {
        found.clear();
        std::optional<QSqlQuery> rows = work.query(sql, values);
        if (!rows) return false;
        while (rows->next()) {
            found << StoredRecord{rows->value(0).toString(), rows->value(1).toString(),
                                  rows->value(2).toByteArray()};
        }
        return true;
    });
    if (!done) return std::nullopt;
    return found;
}

// Keeps the order of the rows and drops those that make no record. A failed read becomes an empty
// list here, so callers that must tell it from no rows use storedRecords() directly.
QList<LedgerRecord> recordsOf(const std::optional<QList<StoredRecord>>& stored) {
    QList<LedgerRecord> found;
    for (const StoredRecord& each : stored.value_or(QList<StoredRecord>())) {
        if (std::optional<LedgerRecord> record = recordOf(each)) found << *record;
    }
    return found;
}

}  // namespace

QList<LedgerRecord> DatabaseLedger::records(const QString& serial) const {
    return recordsOf(storedRecords(
        *m_connection,
        QStringLiteral("SELECT id, serial, canonical FROM zr58.ledger_records WHERE serial = ? ") +
            kNewestFirst,
        {serial}));
}

std::optional<LedgerRecord> DatabaseLedger::newest(const QString& serial) const {
    const QList<LedgerRecord> found = recordsOf(storedRecords(
        *m_connection,
        QStringLiteral("SELECT id, serial, canonical FROM zr58.ledger_records WHERE serial = ? ") +
            kNewestFirst + QStringLiteral(" LIMIT 1"),
        {serial}));
    // The newest row is no record only where the database was changed behind the tool.
    if (found.isEmpty()) {
        // The whole chain is read, newest first, and the first row that makes a record is taken. A
        // serial without records comes this way too and gives nothing.
        const QList<LedgerRecord> all = records(serial);
        if (all.isEmpty()) return std::nullopt;
        return all.first();
    }
    return found.first();
}

QStringList DatabaseLedger::serials() const {
    // The table has a row for each record, so a serial would otherwise appear once for each of its
    // records.
    return m_connection->sortedTexts(
        QStringLiteral("SELECT DISTINCT serial FROM zr58.ledger_records"));
}

// Finds a record by its full id or by the first 16 or more of its digits, in either case of
// letters.
std::optional<LedgerRecord> DatabaseLedger::find(const QString& id) const {
    const QString wanted = id.toLower();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{16,64}$"));
    if (!hex.match(wanted).hasMatch()) return std::nullopt;
    // Ids are small hex digits in the C order: those starting so lie below the prefix
    // with a 'g' after it.
    const QList<LedgerRecord> found = recordsOf(
        storedRecords(*m_connection,
                      QStringLiteral("SELECT id, serial, canonical FROM zr58.ledger_records "
                                     "WHERE id >= ? AND id < ? ORDER BY id LIMIT 2"),
                      {wanted, wanted + u'g'}));
    // Two rows are enough to show that a prefix is ambiguous, which gives nothing rather than one
    // picked by order.
    if (found.size() != 1) return std::nullopt;
    return found.first();
}

// Checks one serial's chain, or those of all serials when none is given.
LedgerCheck DatabaseLedger::verify(const std::optional<QString>& serial) const {
    const std::optional<QList<StoredRecord>> stored =
        serial ? storedRecords(*m_connection,
                               QStringLiteral("SELECT id, serial, canonical "
                                              "FROM zr58.ledger_records WHERE serial = ?"),
                               {*serial})
               : storedRecords(*m_connection,
                               QStringLiteral("SELECT id, serial, canonical "
                                              "FROM zr58.ledger_records ORDER BY serial"),
                               {});
    LedgerCheck all;
    // A ledger that could not be read must not pass for an empty one without problems, so the
    // failure is itself reported as a problem.
    if (!stored) {
        ChainProblem unread{
            ChainProblem::Kind::Unreadable,
            serial.value_or(QString()),
            {},
            {},
            QStringLiteral("Журнал %1 не читается: %2").arg(location(), m_connection->problem())};
        all.problems << unread;
        return all;
    }
    // Grouped by the serial column; the map then goes through the chains in the order of their
    // serials.
    QMap<QString, QList<StoredRecord>> bySerial;
    for (const StoredRecord& each : *stored) bySerial[each.serial] << each;
    for (auto chain = bySerial.cbegin(); chain != bySerial.cend(); ++chain) {
        QList<LedgerRecord> records;
        QStringList contentIds;
        QList<ChainProblem> unreadable;
        for (const StoredRecord& each : chain.value()) {
            // Both lists grow together, so the content id at an index belongs to the record at
            // that index. A row that makes no record enters neither.
            if (std::optional<LedgerRecord> record = recordOf(each)) {
                records << *record;
                contentIds << contentId(each.canonical);
                continue;
            }
            // Named by its column values, since there is no parsed record to take them from.
            unreadable << ChainProblem{ChainProblem::Kind::Changed,
                                       chain.key(),
                                       each.id,
                                       {},
                                       QStringLiteral("Журнал %1: запись %2 изменена")
                                           .arg(serialTitle(chain.key()), shortId(each.id))};
        }
        LedgerCheck check = verifyChain(chain.key(), records, contentIds);
        // Counts the rows stored, including those that made no record: five rows with one
        // unreadable count as five, though verifyChain() gets four.
        all.records += int(chain.value().size());
        all.problems << unreadable << check.problems;
    }
    return all;
}

}  // namespace zr58
