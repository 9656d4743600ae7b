#pragma once
// The service ledger: the workshop's register of every intervention on a taximeter, kept
// by serial number beside its settings history. A record is appended whole or not at all,
// never rewritten or pruned by the tool. The records of one taximeter form a hash chain:
// each names the id (the SHA-256 of its canonical text) of the taximeter's newest record
// when it was appended, so a changed, removed or reordered record breaks the chain.
// Two benches appending at the same moment make a branch (two records naming the same
// previous record); verification accepts branches and still detects any change.
//
//   operation reached a taximeter --> LedgerRecord (before/after in the window's terms)
//       --> LedgerStore::append (fills previous and id) --> <root>/<serial folder>/ledger/
//   zr58ctl ledger verify --> verifyLedger(store.records(serial)) --> status 0 / 1 / 3

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "historystore.h"

namespace zr58 {

enum class LedgerOperation {
    FirstRead,       // this bench read the taximeter for the first time
    Write,           // a file or the window's settings written (window save, zr58ctl write)
    Set,             // zr58ctl set
    Batch,           // written by zr58ctl batch
    Restore,         // a history entry written back
    CounterReset,    // the fiscal counters zeroed
    PasswordChange,  // the password changed or removed
    Finding,         // what a read found changed since the last record
};
// "first-read", "write", ... as stored and shown by zr58ctl; and back.
QString operationName(LedgerOperation operation);
std::optional<LedgerOperation> operationOfName(const QString& name);
// The window's words: "Первое чтение", "Запись настроек", ...
QString operationTitle(LedgerOperation operation);

// One setting as the window shows it.
struct LedgerField {
    QString key;    // "wait_price", "travel_point_2"
    QString label;  // "Цена простоя"
    QString value;  // "3,0"
    QString unit;   // "руб./мин."
    friend bool operator==(const LedgerField&, const LedgerField&) = default;
};

// The fiscal counters as the window shows them.
struct LedgerCounters {
    QString price;     // "123456"
    QString time;      // "567:34:12"
    QString distance;  // "9876,5"
    QString trips;     // "890"
    friend bool operator==(const LedgerCounters&, const LedgerCounters&) = default;
};

inline const QString kReasonNotGiven = QStringLiteral("не указана");

struct LedgerRecord {
    QString id;        // filled by append: hex SHA-256 of canonicalText()
    QString previous;  // filled by append: the taximeter's newest record's id, "" for the first
    QDateTime when;    // UTC, to the millisecond
    QString bench;     // SettingsHistory::benchTag()
    QString technician;
    QString workshop;
    QString reason;  // kReasonNotGiven when none was given
    QString toolVersion;
    LedgerOperation operation = LedgerOperation::Write;
    QString serial;  // "" for a taximeter without a serial number
    QString crc;
    uint16_t firmware = 0;
    QList<LedgerField> before;  // what the taximeter held before ("" before a first read)
    QList<LedgerField> after;   // what it holds after (verified when `verified`)
    QString beforeImageHash;    // hex SHA-256 of the 78-byte image, "" when none
    QString afterImageHash;
    std::optional<LedgerCounters> countersBefore;
    std::optional<LedgerCounters> countersAfter;
    bool verified = false;           // the write's read-back matched
    bool needsVerification = false;  // "требуется поверка": calibration, counters, firmware
    QStringList findings;  // "Изменено вне журнала: ...", "Счетчики уменьшились", ...
    friend bool operator==(const LedgerRecord&, const LedgerRecord&) = default;
};

// The record as stored: UTF-8 JSON with its keys in a fixed order, `id` left out; the id
// is the SHA-256 of exactly these bytes.
QByteArray canonicalText(const LedgerRecord& record);
QString recordId(const LedgerRecord& record);
// The stored file: canonicalText plus the id; nothing when the bytes are not a record
// (also when its id is not 64 small hex digits, whether or not it is its hash).
QByteArray recordFileBytes(const LedgerRecord& record);
std::optional<LedgerRecord> recordOfFileBytes(const QByteArray& bytes);
// The short form printed on a protocol: the id's first 16 hex digits.
QString shortId(const QString& id);
// 64 small hex digits, as recordId makes them.
bool isRecordId(const QString& id);

// One setting whose value the record's operation changed, in the window's words.
struct LedgerChange {
    QString key;
    QString label;
    QString before;  // "" where the taximeter had no such setting
    QString after;   // "" where it has none now
    QString unit;
    friend bool operator==(const LedgerChange&, const LedgerChange&) = default;
};
// The settings that differ between before and after, in the order of after (then those
// only before had); none when there was no before (a first read).
QList<LedgerChange> changedFields(const LedgerRecord& record);

struct ChainProblem {
    enum class Kind { Changed, Missing, OutOfOrder, Unreadable };
    Kind kind = Kind::Changed;
    QString serial;
    QString recordId;  // the first record that is not what the chain says
    QString path;      // its file (folder store)
    QString text;      // one line for the technician
};
struct LedgerCheck {
    int records = 0;
    QList<ChainProblem> problems;  // empty: every chain is intact
};
// Checks one taximeter's records (any order): each id is its content's hash, each
// previous is a record of the chain older than it, one first record; branches allowed.
LedgerCheck verifyChain(const QString& serial, const QList<LedgerRecord>& records);
// The same for records whose content ids are known (contentIds[i] is the hash of
// records[i]'s canonical text): a store that read the bytes hashes them as they are.
LedgerCheck verifyChain(const QString& serial, const QList<LedgerRecord>& records,
                        const QStringList& contentIds);
// recordId of the record recordOfFileBytes makes of these bytes, from the bytes alone.
QString contentIdOfFileBytes(const QByteArray& bytes);

// Where records are kept: the history folder (FolderLedger) or a database.
class LedgerStore {
public:
    virtual ~LedgerStore() = default;
    // For the person: the folder (native separators) or the URL, never with a password.
    virtual QString location() const = 0;
    // Appends the record as its taximeter's newest: fills previous and id, stores it whole
    // (never replacing a record) and hands it back; nothing when it could not be stored.
    virtual std::optional<LedgerRecord> append(LedgerRecord record) = 0;
    // A record made elsewhere (an import, the queue), kept as it is, id and previous
    // included; Unchanged when the store holds a record of that id already, Failed when
    // the record is not whole (its id is not its content's hash) or cannot be stored.
    virtual RecordOutcome keep(const LedgerRecord& record) = 0;
    // A taximeter's records, newest first.
    virtual QList<LedgerRecord> records(const QString& serial) const = 0;
    virtual std::optional<LedgerRecord> newest(const QString& serial) const = 0;
    // Serials with at least one record, sorted.
    virtual QStringList serials() const = 0;
    // Why the ledger cannot be read at all; empty when it can.
    virtual QString problem() const = 0;
    // The record whose id is id or starts with it (at least the short id's 16 digits);
    // nothing when none is, or more than one.
    virtual std::optional<LedgerRecord> find(const QString& id) const = 0;
    // Every chain checked.
    virtual LedgerCheck verify(const std::optional<QString>& serial = std::nullopt) const = 0;
};

}  // namespace zr58
