#pragma once
// The queue in front of a history and ledger on a server. Every store goes to the server;
// what it does not take because it cannot be reached waits in a local folder, one file
// per item, each whole or not there at all, and is sent later in the order stored: before
// the next store, and whenever sendWaiting() is called (a timer in the window).
//   record / keep / append --> server (nothing waits) --> stored
//                          \-> server away, or items wait --> <folder>/0000000001.item
//   sendWaiting: oldest item first --> server keep (by the item's own id) --> item removed
// An item is sent by its id (an entry's SettingsHistory::entryId, a record's hash id), so
// an item left behind after the server took it (a crash between the two steps) comes back
// Unchanged and is only removed: nothing is stored twice. Processes that share the folder
// (two zr58ctl runs on one PC) take turns by a lock file, so no item is sent by two.
// A server that answers but refuses an item for good has it moved to <folder>/refused,
// where it is kept and counted, and the items behind it go on. The server counts as away
// when its store says why it cannot be used (problem() not empty) after the failure.
// While the server is away the listings include what waits, and a record appended meanwhile
// names the newest record known (waiting here, else the last the server gave, kept in
// <folder>/heads), so that the chain may branch but never breaks.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "historystore.h"
#include "historystores.h"
#include "serviceledger.h"

class QTimer;

namespace zr58 {

class SettingsBlock;

class StoreQueue : public QObject {
    Q_OBJECT
public:
    // The queue of the stores in folder (created once something has to wait).
    StoreQueue(std::unique_ptr<HistoryStore> history, std::unique_ptr<LedgerStore> ledger,
               QString folder, QObject* parent = nullptr);
    ~StoreQueue() override;

    // The user's queue folder of a server: <queues>/<hash of the URL without its password>
    // in ZR58_QUEUE_DIR when set, else in <data>/zr58-config/queue; empty when the system
    // names no data folder.
    static QString defaultFolder(const QString& location);

    QString folder() const { return m_folder; }
    // The server's stores, for what must not wait (an import reports what it could not move).
    HistoryStore& remoteHistory() const { return *m_history; }
    LedgerStore& remoteLedger() const { return *m_ledger; }

    // Items waiting to be sent, by any process sharing the folder.
    int waiting() const;
    // Items the server refused, kept in <folder>/refused.
    int refused() const;
    // Items this process put into the queue, and those of its sends the server refused.
    int queuedHere() const { return m_queuedHere; }
    int refusedHere() const { return m_refusedHere; }

    // Sends what waits, oldest first, until the server is away; true when nothing waits.
    bool sendWaiting();
    // Calls sendWaiting() this often while something waits; while the server stays away
    // each retry waits twice as long as the last, up to kLongestRetry, so that a server
    // behind a network that drops everything (each try costs the connect timeout) seldom
    // holds up the caller's thread. A send that gets through starts again at interval.
    void retryEvery(std::chrono::milliseconds interval);
    static constexpr std::chrono::milliseconds kLongestRetry = std::chrono::minutes(10);
    // The wait before the next retry; zero when none is set.
    std::chrono::milliseconds retryInterval() const;

Q_SIGNALS:
    // The number of waiting items changed (after a store or a send of this process).
    void waitingChanged(int waiting);

private:
    friend class QueuedHistory;
    friend class QueuedLedger;
    struct Item;
    class Turn;

    RecordOutcome record(const QString& serial, const SettingsBlock& block, uint16_t fw,
                         HistoryEvent event, const QDateTime& when);
    RecordOutcome keepEntry(const HistoryEntry& entry, const QByteArray& bytes);
    std::optional<LedgerRecord> append(LedgerRecord record);
    RecordOutcome keepRecord(const LedgerRecord& record);

    // What waits, for the listings: newest first, as the stores list them.
    static bool newerEntryFirst(const HistoryEntry& a, const HistoryEntry& b);
    static bool newerRecordFirst(const LedgerRecord& a, const LedgerRecord& b);
    QList<HistoryEntry> waitingEntries(const QString& serial) const;
    std::optional<HistoryEntry> waitingEntry(const QString& entryId) const;
    std::optional<QByteArray> waitingBytes(const QString& entryId) const;
    QList<LedgerRecord> waitingRecords(const QString& serial) const;
    // The waiting record whose id starts with idStart; nothing when none does, or several.
    std::optional<LedgerRecord> waitingRecord(const QString& idStart) const;
    // The serials of waiting entries (or records).
    QStringList waitingSerials(bool entries) const;
    QList<Item> items() const;
    QStringList itemNames(const QString& folder) const;
    std::optional<Item> item(const QString& name) const;

    bool sendWaitingLocked();
    RecordOutcome send(const Item& item);
    RecordOutcome sendUnderOwnName(const Item& item);
    bool away(const Item& item) const;
    bool enqueue(const QByteArray& bytes);
    void setAside(const QString& name);
    // The newest record the server gave for its serial; kept for the next process too
    // unless keep is false (a listing of many serials writes nothing).
    void noteHead(const LedgerRecord& record, bool keep = true);
    std::optional<LedgerRecord> head(const QString& serial) const;
    void tellWaiting();

    std::unique_ptr<HistoryStore> m_history;
    std::unique_ptr<LedgerStore> m_ledger;
    QString m_folder;
    QTimer* m_retry = nullptr;
    std::chrono::milliseconds m_retryBase{0};
    QMutex m_turn;  // this process's sends and stores, one at a time
    mutable QMutex m_cacheLock;
    mutable QHash<QString, std::shared_ptr<const Item>> m_cache;  // items never change
    // The newest entry known per serial (stored here, or by an earlier process of this
    // PC): the next entry's "Unchanged" while the server is away.
    struct Stored {
        uint16_t firmware = 0;
        QByteArray digest;  // SHA-256 of the settings file
        QDateTime when;
    };
    std::optional<Stored> lastStored(const QString& serial) const;
    void noteStored(const QString& serial, const Stored& stored);
    QHash<QString, Stored> m_lastStored;
    mutable QHash<QString, LedgerRecord> m_heads;
    int m_queuedHere = 0;
    int m_refusedHere = 0;
    int m_toldWaiting = -1;
};

// The server's stores behind the queue in folder; the folder's stores as they are.
HistoryStores withQueue(HistoryStores remote, const QString& folder);

// "Не отправлено на сервер истории: 3 (ждут в очереди <folder>)"; empty for none waiting.
// Without a folder the part in brackets is left out (the status bar).
QString queueText(int waiting, const QString& folder = {});
// "Отклонено сервером истории: 1 (сохранено в <folder>)"; empty for none.
QString refusedText(int refused, const QString& folder);
// What zr58ctl tells on standard error after a command: the lines above, when the command
// put something into the queue or had something refused; empty otherwise.
QString queueNotice(const StoreQueue& queue);

}  // namespace zr58
