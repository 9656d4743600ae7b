// The stores a caller of a server gets: every store through the queue, every listing the
// server's with what waits in the queue (a bench sees what it just did while the server
// is away).

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <utility>

#include "settingshistory.h"
#include "storequeue.h"

namespace zr58 {

namespace {

// The serials of both, sorted, each once.
QStringList joined(QStringList serials, const QStringList& more) {
    for (const QString& serial : more) {
        // The search runs over the list as it grows, so a serial that more holds twice is still
        // added once: B with A, B, A gives A, B.
        if (!serials.contains(serial)) serials << serial;
    }
    std::sort(serials.begin(), serials.end());
    return serials;
}

}  // namespace

// The history as its caller sees it: the server's entries and those waiting here.
class QueuedHistory : public HistoryStore {
public:
    explicit QueuedHistory(std::shared_ptr<StoreQueue> queue) : m_queue(std::move(queue)) {}

    QString location() const override { return remote().location(); }
    // Both writes go to the queue and return its outcome; this class never calls the remote
    // store's own record or keep.
    RecordOutcome record(const QString& serial, const SettingsBlock& block, uint16_t fw,
                         HistoryEvent event, const QDateTime& when) const override {
        return m_queue->record(serial, block, fw, event, when);
    }
    RecordOutcome keep(const HistoryEntry& entry, const QByteArray& bytes) const override {
        return m_queue->keepEntry(entry, bytes);
    }
    // Starts from the server's entries and adds the waiting ones whose id is not among them. An
    // entry that has reached the server but still waits here is therefore listed once, in the
    // server's form.
    QList<HistoryEntry> entries(const QString& serial) const override {
        QList<HistoryEntry> found = remote().entries(serial);
        QSet<QString> ids;
        for (const HistoryEntry& entry : std::as_const(found))
            ids << SettingsHistory::entryId(entry);
        for (const HistoryEntry& entry : m_queue->waitingEntries(serial)) {
            if (!ids.contains(SettingsHistory::entryId(entry))) found << entry;
        }
        // The sort is stable, so of entries that compare equal the server's stay ahead of the
        // waiting ones.
        std::stable_sort(found.begin(), found.end(), StoreQueue::newerEntryFirst);
        return found;
    }
    std::optional<HistoryEntry> newestEntry(const QString& serial) const override {
        return newer(remote().newestEntry(serial), m_queue->waitingEntries(serial));
    }
    // One entry for each serial, the newer of the server's and the waiting one. place holds
    // indexes into found; they stay good because the loop only replaces entries in place or
    // appends behind them. An appended serial is not entered in place, which relies on
    // waitingSerials naming each serial once.
    QList<HistoryEntry> newestEntries(const std::optional<QDateTime>& since) const override {
        QList<HistoryEntry> found = remote().newestEntries(since);
        QHash<QString, qsizetype> place;
        for (qsizetype i = 0; i < found.size(); ++i) place.insert(found[i].serial, i);
        for (const QString& serial : waitingSerials()) {
            // With no entry to compare against, newer returns the first waiting entry, or none
            // when nothing waits for the serial.
            const std::optional<HistoryEntry> waiting = newer({}, m_queue->waitingEntries(serial));
            // The limit is inclusive: a waiting entry made exactly at since is kept, one a
            // millisecond older is skipped.
            if (!waiting || (since && waiting->when < *since)) continue;
            if (!place.contains(serial)) {
                found << *waiting;
            } else if (StoreQueue::newerEntryFirst(*waiting, found[place.value(serial)])) {
                found[place.value(serial)] = *waiting;
            }
        }
        // Serials known only to the queue were appended at the end; this puts the whole list back
        // in order of serial.
        std::stable_sort(
            found.begin(), found.end(),
            [](const HistoryEntry& a, const HistoryEntry& b) { return a.serial < b.serial; });
        return found;
    }
    QStringList serials() const override { return joined(remote().serials(), waitingSerials()); }
    // The server gets the text as given. The queue knows ids only, so a trailing ".zrs" is cut
    // first: "abc.zrs" is looked up as "abc".
    std::optional<HistoryEntry> find(const QString& idOrPath) const override {
        if (std::optional<HistoryEntry> entry = remote().find(idOrPath)) return entry;
        QString id = idOrPath;
        if (id.endsWith(QLatin1String(".zrs"))) id.chop(4);
        return m_queue->waitingEntry(id);
    }
    // Only an entry without a path is looked for in the queue. One with a path, or one the queue
    // has no bytes for, is read from the server.
    QByteArray entryBytes(const HistoryEntry& entry) const override {
        if (entry.path.isEmpty()) {
            if (std::optional<QByteArray> bytes =
                    m_queue->waitingBytes(SettingsHistory::entryId(entry)))
                return *bytes;
        }
        return remote().entryBytes(entry);
    }
    // Tells the server's state alone; stores that wait in the queue do not show here.
    QString problem() const override { return remote().problem(); }
    QString problemText() const override { return remote().problemText(); }

private:
    HistoryStore& remote() const { return m_queue->remoteHistory(); }
    QStringList waitingSerials() const { return m_queue->waitingSerials(true); }
    // Takes the first waiting entry as the newest, so the list must come newest first. On a tie
    // the entry passed in wins, since newerEntryFirst is a strict order.
    static std::optional<HistoryEntry> newer(std::optional<HistoryEntry> entry,
                                             const QList<HistoryEntry>& waiting) {
        if (!waiting.isEmpty() &&
            (!entry || StoreQueue::newerEntryFirst(waiting.constFirst(), *entry)))
            return waiting.constFirst();
        return entry;
    }

    // Shared with QueuedLedger and the HistoryStores that withQueue returns. The queue owns the
    // server's stores, so the reference from remote() is good only while the queue lives.
    std::shared_ptr<StoreQueue> m_queue;
};

// The ledger as its caller sees it: the server's records and those waiting here.
class QueuedLedger : public LedgerStore {
public:
    explicit QueuedLedger(std::shared_ptr<StoreQueue> queue) : m_queue(std::move(queue)) {}

    QString location() const override { return remote().location(); }
    std::optional<LedgerRecord> append(LedgerRecord record) override {
        return m_queue->append(std::move(record));
    }
    RecordOutcome keep(const LedgerRecord& record) override { return m_queue->keepRecord(record); }
    QList<LedgerRecord> records(const QString& serial) const override {
        QList<LedgerRecord> found = remote().records(serial);
        // Hands the server's newest record to the queue, the source of newest() while the server
        // is away. This counts on the server listing its records newest first.
        if (!found.isEmpty()) m_queue->noteHead(found.constFirst(), false);
        QSet<QString> ids;
        for (const LedgerRecord& record : std::as_const(found)) ids << record.id;
        for (const LedgerRecord& record : m_queue->waitingRecords(serial)) {
            if (!ids.contains(record.id)) found << record;
        }
        std::stable_sort(found.begin(), found.end(), StoreQueue::newerRecordFirst);
        return found;
    }
    std::optional<LedgerRecord> newest(const QString& serial) const override {
        std::optional<LedgerRecord> found = remote().newest(serial);
        // Asked of one taximeter at its bring-up: kept for a later run while the server is
        // away, whose first record then names it.
        if (found) m_queue->noteHead(*found);
        // Away: the newest known, so that a bring-up does not take the taximeter for new.
        if (!found && !remote().problem().isEmpty()) return m_queue->head(serial);
        // Reached when the server gave a record or reports no problem. A waiting record wins only
        // when it is strictly later; at equal times the server's record stands.
        const QList<LedgerRecord> waiting = m_queue->waitingRecords(serial);
        if (!waiting.isEmpty() && (!found || found->when < waiting.constFirst().when))
            return waiting.constFirst();
        return found;
    }
    QStringList serials() const override { return joined(remote().serials(), waitingSerials()); }
    QString problem() const override { return remote().problem(); }
    std::optional<LedgerRecord> find(const QString& id) const override {
        if (std::optional<LedgerRecord> record = remote().find(id)) return record;
        // The queue is asked only for 16 to 64 hex digits, from the short form shortId gives up to
        // a whole id. Capitals are accepted because the id is lowered first; other text ends the
        // search here.
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{16,64}$"));
        const QString wanted = id.toLower();
        if (!hex.match(wanted).hasMatch()) return std::nullopt;
        return m_queue->waitingRecord(wanted);
    }
    // A chain with records waiting is checked whole: the server's part and what waits.
    LedgerCheck verify(const std::optional<QString>& serial) const override {
        // A serial with nothing waiting is left to the server's own check. Otherwise records()
        // merges both parts and verifyChain recomputes each id from them, so a waiting record is
        // checked against the server's record it names.
        const QStringList waiting = waitingSerials();
        if (serial) {
            return waiting.contains(*serial) ? verifyChain(*serial, records(*serial))
                                             : remote().verify(serial);
        }
        if (waiting.isEmpty()) return remote().verify(serial);
        LedgerCheck all;
        for (const QString& each : serials()) {
            // Calls this method again with a serial set, so each taximeter takes the shorter way
            // that fits it and the call goes one level deeper at most.
            const LedgerCheck check = verify(each);
            all.records += check.records;
            all.problems << check.problems;
        }
        return all;
    }

private:
    LedgerStore& remote() const { return m_queue->remoteLedger(); }
    QStringList waitingSerials() const { return m_queue->waitingSerials(false); }

    std::shared_ptr<StoreQueue> m_queue;
};

// When either store is missing, remote comes back as it was and no queue is made. Otherwise the
// queue takes ownership of both stores, and the two wrappers share that one queue, so that history
// and ledger see the same waiting work.
HistoryStores withQueue(HistoryStores remote, const QString& folder) {
    if (!remote.history || !remote.ledger) return remote;
    HistoryStores stores;
    stores.problem = remote.problem;
    stores.queue =
        std::make_shared<StoreQueue>(std::move(remote.history), std::move(remote.ledger), folder);
    stores.history = std::make_unique<QueuedHistory>(stores.queue);
    stores.ledger = std::make_unique<QueuedLedger>(stores.queue);
    return stores;
}

}  // namespace zr58
