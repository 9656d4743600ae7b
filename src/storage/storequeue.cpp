/*
 * Keeps writes to a history store and a ledger store from being lost while either cannot be
 * reached. A write goes straight to its store when nothing older waits; one held back by older
 * items or by an outage becomes a numbered JSON file in a queue folder. The next write or a retry
 * timer sends those files in number order, and what a reachable store refuses moves to a
 * subfolder. A Turn serialises senders and writers across threads and processes, while the reading
 * methods do without it. The newest entry and record of a serial are remembered, in memory and on
 * disk, so that items made offline can follow on from them.
 */
#include "storequeue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "core/settingsfile.h"
#include "filereplace.h"
#include "settingshistory.h"
#include "storagelog.h"

namespace zr58 {

namespace {

constexpr char kItemSuffix[] = ".item";
constexpr char kRefusedFolder[] = "refused";
constexpr char kHeadsFolder[] = "heads";
constexpr char kLockName[] = ".queue.lock";
// A store waits this long for another process's send; a timer's send does not wait.
constexpr int kStoreLockWaitMs = 5000;
// Wide enough for the largest int, 2147483647. The fixed width also makes the order of names the
// order of numbers, which itemNames relies on when it sorts strings.
constexpr int kNumberWidth = 10;
// Bounds the search in sendUnderOwnName, where a try can cost several calls to the store.
constexpr int kFreeSequenceTries = 100;

// 7 gives "0000000007.item". Also handed to storeNewFile as the way to make a name from a number,
// so it has to stay the inverse of numberOf.
QString itemName(int number) {
    return QStringLiteral("%1%2").arg(number, kNumberWidth, 10, QLatin1Char('0')).arg(kItemSuffix);
}

// The number in an item's name, or nothing for other files. "0000000012.item" gives 12; "12.item"
// fails on its length, and ten digits above 2147483647 fail in toInt.
std::optional<int> numberOf(const QString& name) {
    if (name.size() != kNumberWidth + int(sizeof(kItemSuffix)) - 1 ||
        !name.endsWith(QLatin1String(kItemSuffix)))
        return std::nullopt;
    bool ok = false;
    const int number = name.left(kNumberWidth).toInt(&ok);
    return ok && number >= 0 ? std::optional<int>(number) : std::nullopt;
}

// Milliseconds are kept because entries and records are ordered by them. The closing Z is plain
// text in this format, so times must be UTC before they are written with it.
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ");

// The settings file travels as base64 because a JSON string holds text, not raw bytes. It has to
// come back byte for byte: stores compare an entry's bytes to tell a repeat from a clash.
// entryOfItem reads this form, so the keys must change in both.
QByteArray entryItemBytes(const HistoryEntry& entry, const QByteArray& bytes) {
    const QJsonObject object{
        {QStringLiteral("kind"), QStringLiteral("entry")},
        {QStringLiteral("serial"), entry.serial},
        {QStringLiteral("when"), entry.when.toUTC().toString(kTimeFormat)},
        {QStringLiteral("firmware"), int(entry.firmware)},
        {QStringLiteral("event"),
         entry.event == HistoryEvent::Read ? QStringLiteral("read") : QStringLiteral("written")},
        {QStringLiteral("sequence"), entry.sequence},
        {QStringLiteral("bench"), entry.bench},
        {QStringLiteral("bytes"), QString::fromLatin1(bytes.toBase64())}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The record's own file form is nested as a string, so item() can hand it to recordOfFileBytes as
// it is, and the two forms need not be kept in step here.
QByteArray recordItemBytes(const LedgerRecord& record) {
    const QJsonObject object{
        {QStringLiteral("kind"), QStringLiteral("record")},
        {QStringLiteral("record"), QString::fromUtf8(recordFileBytes(record))}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The file of the newest ledger record known for a serial. folderName writes a dot in a serial as
// "_2E", so a serial ending in ".entry" cannot collide with the files of entryHeadPath.
QString headPath(const QString& folder, const QString& serial) {
    return QDir(QDir(folder).filePath(QLatin1String(kHeadsFolder)))
        .filePath(SettingsHistory::folderName(serial) + QStringLiteral(".json"));
}

// The file of the firmware, digest and time of the settings last stored for a serial, written by
// noteStored and read by lastStored.
QString entryHeadPath(const QString& folder, const QString& serial) {
    return QDir(QDir(folder).filePath(QLatin1String(kHeadsFolder)))
        .filePath(SettingsHistory::folderName(serial) + QStringLiteral(".entry.json"));
}

}  // namespace

// One queue file, parsed. isEntry tells which half counts: entry and bytes when true, record when
// false; the other half keeps its defaults.
struct StoreQueue::Item {
    QString name;
    bool isEntry = true;
    HistoryEntry entry;
    QByteArray bytes;  // an entry's settings file
    LedgerRecord record;
};

namespace {

// Reads what entryItemBytes wrote. A missing number turns into -1 and is rejected with the other
// range checks; a missing serial passes as "", the taximeter without one. *bytes is written only
// on success.
std::optional<HistoryEntry> entryOfItem(const QJsonObject& object, QByteArray* bytes) {
    HistoryEntry entry;
    entry.serial = object.value(QStringLiteral("serial")).toString();
    entry.when =
        QDateTime::fromString(object.value(QStringLiteral("when")).toString(), kTimeFormat);
    // The parser takes the text for local time, since the format names no zone. This relabels the
    // same clock reading as UTC instead of converting it.
    entry.when.setTimeSpec(Qt::UTC);
    const int firmware = object.value(QStringLiteral("firmware")).toInt(-1);
    const QString event = object.value(QStringLiteral("event")).toString();
    entry.sequence = object.value(QStringLiteral("sequence")).toInt(-1);
    entry.bench = object.value(QStringLiteral("bench")).toString();
    const auto decoded =
        QByteArray::fromBase64Encoding(object.value(QStringLiteral("bytes")).toString().toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    // Empty text is valid base64, so the decoder's status alone would let an entry without
    // settings through.
    if (!entry.when.isValid() || firmware < 0 || firmware > 0xffff || entry.sequence < 0 ||
        (event != QLatin1String("read") && event != QLatin1String("written")) || !decoded ||
        decoded.decoded.isEmpty())
        return std::nullopt;
    entry.firmware = uint16_t(firmware);
    entry.event = event == QLatin1String("read") ? HistoryEvent::Read : HistoryEvent::Written;
    *bytes = decoded.decoded;
    return entry;
}

}  // namespace

// This process's turn at the folder: the in-process mutex, and the lock file once the
// folder is there (a folder that is not there holds nothing to send).
class StoreQueue::Turn {
public:
    // NoFolder means nothing can be waiting, so a write may go direct. Held allows that once the
    // queue is drained. Busy means another process may still be sending older items, so a write
    // must queue behind them.
    enum class State { NoFolder, Held, Busy };
    // Waits for the mutex without limit, and for the lock file at most waitMs. The mutex is not
    // recursive: code that holds a Turn must not call a method that makes another.
    Turn(StoreQueue& queue, int waitMs)
        : m_locker(&queue.m_turn), m_lock(QDir(queue.m_folder).filePath(QLatin1String(kLockName))) {
        // A lock file cannot be made in a folder that does not exist, so the state stays NoFolder
        // until lockForStore creates it.
        if (queue.m_folder.isEmpty() || !QFileInfo(queue.m_folder).isDir()) return;
        lock(waitMs);
    }
    // The folder made and locked, for a store that has to wait.
    void lockForStore(const QString& folder) {
        // Does nothing in the other two states: Held has the lock already, and for Busy the
        // constructor has done the waiting.
        if (m_state == State::NoFolder && !folder.isEmpty() && QDir().mkpath(folder))
            lock(kStoreLockWaitMs);
    }
    State state() const { return m_state; }

private:
    void lock(int waitMs) {
        // Never stale by age: a send may wait on a slow server for long; a lock of a
        // process that ended is found stale all the same.
        m_lock.setStaleLockTime(0);
        m_state = m_lock.tryLock(waitMs) ? State::Held : State::Busy;
        if (m_state == State::Busy)
            qCWarning(lcStorage) << "queue folder busy:" << m_lock.fileName() << m_lock.error();
    }

    // Declared before m_lock so that it is destroyed after it: the lock file is released first,
    // and the next thread to get the mutex does not find it still held by this one.
    QMutexLocker<QMutex> m_locker;
    QLockFile m_lock;
    State m_state = State::NoFolder;
};

StoreQueue::StoreQueue(std::unique_ptr<HistoryStore> history, std::unique_ptr<LedgerStore> ledger,
                       QString folder, QObject* parent)
    : QObject(parent),
      m_history(std::move(history)),
      m_ledger(std::move(ledger)),
      m_folder(std::move(folder)) {}

StoreQueue::~StoreQueue() = default;

// The sequence decides between entries of the same millisecond: at equal times, sequence 1 sorts
// before sequence 0.
bool StoreQueue::newerEntryFirst(const HistoryEntry& a, const HistoryEntry& b) {
    if (a.when != b.when) return a.when > b.when;
    return a.sequence > b.sequence;
}

// Compares times only, so records of the same time count as equal; waitingRecords sorts stably to
// keep those in queue order.
bool StoreQueue::newerRecordFirst(const LedgerRecord& a, const LedgerRecord& b) {
    return a.when > b.when;
}

// Gives each history location a queue of its own, named by the first 16 hex digits of a SHA-256
// over its URL. The password is left out of the hash, so changing it still finds the items that
// wait; the user name stays in, so another user gets another folder.
QString StoreQueue::defaultFolder(const QString& location) {
    // Programs run by a test, or a bench whose data folder is not to hold it, name one.
    QString queues = qEnvironmentVariable("ZR58_QUEUE_DIR");
    if (queues.isEmpty()) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        // An empty folder name switches queueing off: enqueue then fails and the counts are zero.
        if (data.isEmpty()) return {};
        queues = data + QStringLiteral("/zr58-config/queue");
    }
    QUrl url(location);
    url.setPassword({});
    const QByteArray hash =
        QCryptographicHash::hash(url.toString(QUrl::RemovePassword | QUrl::FullyEncoded).toUtf8(),
                                 QCryptographicHash::Sha256);
    return queues + QLatin1Char('/') + QString::fromLatin1(hash.toHex().left(16));
}

// The items of a folder, oldest first. The numberOf test drops temporaries and whatever else lies
// there; subfolders such as the refused one are not files and do not show up.
QStringList StoreQueue::itemNames(const QString& folder) const {
    QStringList names;
    for (QDirIterator it(folder, QDir::Files | QDir::NoSymLinks); it.hasNext();) {
        it.next();
        if (numberOf(it.fileName())) names << it.fileName();
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Counts names without opening the files, so it includes items that cannot be parsed and can be
// larger than the size of items().
int StoreQueue::waiting() const { return m_folder.isEmpty() ? 0 : int(itemNames(m_folder).size()); }

int StoreQueue::refused() const {
    return m_folder.isEmpty()
               ? 0
               : int(itemNames(QDir(m_folder).filePath(QLatin1String(kRefusedFolder))).size());
}

// Nothing for a file that is gone, unreadable or malformed; sendWaitingLocked sets such a name
// aside. Successful parses are cached, because the lookups below go through the whole queue on
// each call. The cache lock is not held while the file is read, so two threads may parse the same
// item, which costs time but gives the same result.
std::optional<StoreQueue::Item> StoreQueue::item(const QString& name) const {
    {
        const QMutexLocker lock(&m_cacheLock);
        if (const auto cached = m_cache.value(name)) return *cached;
    }
    QFile file(QDir(m_folder).filePath(name));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    Item item;
    item.name = name;
    const QString kind = object.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("entry")) {
        std::optional<HistoryEntry> entry = entryOfItem(object, &item.bytes);
        if (!entry) return std::nullopt;
        item.entry = *entry;
    } else if (kind == QLatin1String("record")) {
        std::optional<LedgerRecord> record =
            recordOfFileBytes(object.value(QStringLiteral("record")).toString().toUtf8());
        if (!record) return std::nullopt;
        item.isEntry = false;
        item.record = *record;
    } else {
        return std::nullopt;
    }
    const QMutexLocker lock(&m_cacheLock);
    m_cache.insert(name, std::make_shared<const Item>(item));
    return item;
}

// Items in queue order. Those that cannot be parsed are skipped here but stay in the folder for
// the next send to deal with.
QList<StoreQueue::Item> StoreQueue::items() const {
    QList<Item> found;
    if (m_folder.isEmpty()) return found;
    for (const QString& name : itemNames(m_folder)) {
        if (std::optional<Item> each = item(name)) found << *each;
    }
    return found;
}

// Newest first, which record() relies on when it takes constFirst() as the newest waiting entry.
// An empty serial matches the entries of taximeters without one.
QList<HistoryEntry> StoreQueue::waitingEntries(const QString& serial) const {
    QList<HistoryEntry> found;
    for (const Item& each : items()) {
        if (each.isEntry && each.entry.serial == serial) found << each.entry;
    }
    std::sort(found.begin(), found.end(), newerEntryFirst);
    return found;
}

std::optional<QByteArray> StoreQueue::waitingBytes(const QString& entryId) const {
    for (const Item& each : items()) {
        if (each.isEntry && SettingsHistory::entryId(each.entry) == entryId) return each.bytes;
    }
    return std::nullopt;
}

// The serials of waiting entries, or of waiting records when entries is false. Each appears once,
// in the order it was first queued, not sorted.
QStringList StoreQueue::waitingSerials(bool entries) const {
    QStringList found;
    for (const Item& each : items()) {
        const QString& serial = each.isEntry ? each.entry.serial : each.record.serial;
        if (each.isEntry == entries && !found.contains(serial)) found << serial;
    }
    return found;
}

std::optional<HistoryEntry> StoreQueue::waitingEntry(const QString& entryId) const {
    for (const Item& each : items()) {
        if (each.isEntry && SettingsHistory::entryId(each.entry) == entryId) return each.entry;
    }
    return std::nullopt;
}

// Finds a record by the beginning of its id. With "ab12" and "ab34" waiting, "ab" is ambiguous and
// gives nothing, while "ab1" gives the first. The same record queued twice is no ambiguity, as
// only differing ids are.
std::optional<LedgerRecord> StoreQueue::waitingRecord(const QString& idStart) const {
    std::optional<LedgerRecord> found;
    for (const Item& each : items()) {
        if (each.isEntry || !each.record.id.startsWith(idStart)) continue;
        if (found && found->id != each.record.id) return std::nullopt;
        found = each.record;
    }
    return found;
}

QList<LedgerRecord> StoreQueue::waitingRecords(const QString& serial) const {
    QList<LedgerRecord> found;
    for (const Item& each : items()) {
        if (!each.isEntry && each.record.serial == serial) found << each.record;
    }
    std::stable_sort(found.begin(), found.end(), newerRecordFirst);
    return found;
}

// Writes one item behind all that wait; the callers take a Turn first. False means that nothing
// was queued, and the caller reports the write as failed.
bool StoreQueue::enqueue(const QByteArray& bytes) {
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder)) {
        qCWarning(lcStorage) << "cannot create queue folder" << m_folder;
        return false;
    }
    QStringList temporaries;
    for (QDirIterator it(m_folder, QDir::Files | QDir::Hidden); it.hasNext();) {
        it.next();
        if (isNewFileTemporary(it.fileName())) temporaries << it.fileName();
    }
    removeStaleTemporaries(m_folder, temporaries);
    // After the newest waiting item, never in a gap a sent item left.
    const QStringList names = itemNames(m_folder);
    // With items 3 and 5 waiting the next is 6, since 4 would be sent before 5. Only an empty
    // queue starts again at 1. The order matters for records, which name the one before them.
    const int next = names.isEmpty() ? 1 : *numberOf(names.constLast()) + 1;
    if (!storeNewFile(m_folder, bytes, itemName, next)) return false;
    ++m_queuedHere;
    return true;
}

// Tells an outage from a refusal: a store that reports a problem cannot be reached, so the item
// should wait; one without a problem has turned the item down.
bool StoreQueue::away(const Item& item) const {
    return item.isEntry ? !m_history->problem().isEmpty() : !m_ledger->problem().isEmpty();
}

// Sends one item. A failed entry may still go under another sequence number; a record has no such
// way out, because its id is computed from the record itself.
RecordOutcome StoreQueue::send(const Item& item) {
    if (item.isEntry) {
        const RecordOutcome outcome = m_history->keep(item.entry, item.bytes);
        return outcome == RecordOutcome::Failed ? sendUnderOwnName(item) : outcome;
    }
    const RecordOutcome outcome = m_ledger->keep(item.record);
    if (outcome != RecordOutcome::Failed) noteHead(item.record);
    return outcome;
}

// An entry whose id another entry of the server holds (this process stored one in the same
// millisecond before the server went away) takes the next sequence number that is free,
// or finds itself there already (sent so before the process ended).
RecordOutcome StoreQueue::sendUnderOwnName(const Item& item) {
    // Renaming helps only when other bytes hold the name. If the name is free, or already holds
    // these very bytes, the failure had another cause and is passed on.
    const std::optional<HistoryEntry> taken = m_history->find(SettingsHistory::entryId(item.entry));
    if (!taken || m_history->entryBytes(*taken) == item.bytes) return RecordOutcome::Failed;
    HistoryEntry entry = item.entry;
    for (int tries = 0; tries < kFreeSequenceTries; ++tries) {
        // If sequence 0 belongs to other settings and 1 already holds these bytes, the answer is
        // Unchanged and no second copy is made at 2. The first free number gets a single attempt,
        // whose outcome is returned as it is.
        ++entry.sequence;
        const std::optional<HistoryEntry> there = m_history->find(SettingsHistory::entryId(entry));
        if (!there) return m_history->keep(entry, item.bytes);
        if (m_history->entryBytes(*there) == item.bytes) return RecordOutcome::Unchanged;
    }
    return RecordOutcome::Failed;
}

// A refused item is kept, out of the way of those behind it.
void StoreQueue::setAside(const QString& name) {
    // The copy is written before the original is removed, so an interruption leaves the item in
    // both folders rather than in neither. When a step before the removal fails, the item stays in
    // the queue and a later send tries it again.
    const QString path = QDir(m_folder).filePath(name);
    const QString refusedFolder = QDir(m_folder).filePath(QLatin1String(kRefusedFolder));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !QDir().mkpath(refusedFolder)) return;
    const QByteArray bytes = file.readAll();
    file.close();
    // Refused items have their own numbering, so they get a new number here and do not clash with
    // earlier refusals.
    const QStringList refusedNames = itemNames(refusedFolder);
    const int next = refusedNames.isEmpty() ? 1 : *numberOf(refusedNames.constLast()) + 1;
    if (!storeNewFile(refusedFolder, bytes, itemName, next)) return;
    QFile::remove(path);
    ++m_refusedHere;
    qCWarning(lcStorage) << "queue item refused or unreadable, kept in" << refusedFolder;
}

// Needs a held Turn. Sends items oldest first and returns true only when none is left, which is
// what lets a caller write directly without overtaking older items.
bool StoreQueue::sendWaitingLocked() {
    // Names already tried in this call. Without it, an item that could be neither removed nor set
    // aside would be listed again forever.
    QSet<QString> handled;
    for (;;) {
        const QStringList names = itemNames(m_folder);
        bool progressed = false;
        for (const QString& name : names) {
            if (handled.contains(name)) continue;
            handled.insert(name);
            progressed = true;
            const std::optional<Item> each = item(name);
            if (!each) {
                setAside(name);
                continue;
            }
            RecordOutcome outcome = send(*each);
            // A failure while the server answers may be a connection that broke just then.
            if (outcome == RecordOutcome::Failed && !away(*each)) outcome = send(*each);
            if (outcome == RecordOutcome::Failed) {
                // Stops at the first item the store is away for, so that it and those behind it
                // keep their order until the next attempt.
                if (away(*each)) return false;
                setAside(name);
                continue;
            }
            if (!QFile::remove(QDir(m_folder).filePath(name)))
                qCWarning(lcStorage) << "sent queue item not removed:" << name;
            // Numbering restarts at 1 once the queue is empty, so a cached item left under this
            // name would be taken for the next one stored there.
            const QMutexLocker lock(&m_cacheLock);
            m_cache.remove(name);
        }
        // The folder is listed again until a pass meets no new name. Names still there were tried
        // and could not be moved or removed, so the queue does not count as drained.
        if (!progressed) return names.isEmpty();
    }
}

// Sends what waits, without waiting for another process that holds the folder; that case returns
// false. A missing folder counts as drained.
bool StoreQueue::sendWaiting() {
    bool drained = true;
    {
        Turn turn(*this, 0);
        if (turn.state() == Turn::State::Busy) {
            drained = false;
        } else if (turn.state() == Turn::State::Held) {
            drained = sendWaitingLocked();
        }
    }
    // Comes after the Turn has ended: a directly connected slot may call back into the queue, and
    // would deadlock on the mutex if it were still held.
    tellWaiting();
    return drained;
}

// Starts the retry timer, or gives a running one a new base interval. An attempt without progress
// doubles the wait: a base of 10 s goes to 20 s, then 40 s, up to kLongestRetry, or up to the base
// if that is longer. Sending even one item returns it to the base.
void StoreQueue::retryEvery(std::chrono::milliseconds interval) {
    if (!m_retry) {
        m_retry = new QTimer(this);
        connect(m_retry, &QTimer::timeout, this, [this] {
            if (waiting() == 0) return;
            const int before = waiting();
            const bool drained = sendWaiting();
            const std::chrono::milliseconds next =
                drained || waiting() < before
                    ? m_retryBase
                    : std::min(std::max(m_retry->intervalAsDuration() * 2, m_retryBase),
                               std::max(kLongestRetry, m_retryBase));
            // Starting a running timer restarts its countdown with the new interval, so this is
            // done only when the interval changes.
            if (next != m_retry->intervalAsDuration()) m_retry->start(next);
        });
    }
    m_retryBase = interval;
    m_retry->start(interval);
}

// Zero until retryEvery has been called.
std::chrono::milliseconds StoreQueue::retryInterval() const {
    return m_retry ? m_retry->intervalAsDuration() : std::chrono::milliseconds(0);
}

// Emits only when the count differs from the one last told, so callers can run it after each
// operation.
void StoreQueue::tellWaiting() {
    const int now = waiting();
    if (now == m_toldWaiting) return;
    m_toldWaiting = now;
    Q_EMIT waitingChanged(now);
}

// Stores settings directly if nothing older waits, else in the queue. Stored therefore means
// either place. Unlike keepEntry, it queues after any failed direct write, even if the history
// reports no problem.
RecordOutcome StoreQueue::record(const QString& serial, const SettingsBlock& block, uint16_t fw,
                                 HistoryEvent event, const QDateTime& when) {
    RecordOutcome outcome = RecordOutcome::Failed;
    {
        Turn turn(*this, kStoreLockWaitMs);
        const bool direct = turn.state() == Turn::State::NoFolder ||
                            (turn.state() == Turn::State::Held && sendWaitingLocked());
        const QByteArray bytes = encodeSettingsFile(block, fw);
        if (direct) outcome = m_history->record(serial, block, fw, event, when);
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        // Unchanged is noted too: the store's latest entry equals these settings, which is what a
        // later offline call has to compare with.
        if (outcome != RecordOutcome::Failed) {
            noteStored(serial, {fw, digest, when.toUTC()});
        } else {
            turn.lockForStore(m_folder);
            // The newest known: what waits, else what was stored last.
            const QList<HistoryEntry> waitingHere = waitingEntries(serial);
            std::optional<Stored> newest = lastStored(serial);
            // The waiting entry wins unless it is older than the one last stored; at equal times
            // it wins as well.
            if (!waitingHere.isEmpty() &&
                (!newest || !(waitingHere.constFirst().when < newest->when))) {
                const HistoryEntry& first = waitingHere.constFirst();
                newest =
                    Stored{first.firmware,
                           QCryptographicHash::hash(
                               waitingBytes(SettingsHistory::entryId(first)).value_or(QByteArray()),
                               QCryptographicHash::Sha256),
                           first.when};
            }
            // Compared with the newest alone, so settings that go from A to B and back to A give
            // three entries.
            if (newest && newest->firmware == fw && newest->digest == digest) {
                outcome = RecordOutcome::Unchanged;
            } else {
                HistoryEntry entry;
                entry.serial = serial;
                // If the newest known entry is at 12:00:00.500 and the clock now says
                // 12:00:00.480, this one is stamped 12:00:00.501.
                entry.when = when.toUTC();
                // Later than the entry before it, so that its id is its own.
                if (newest && !(newest->when < entry.when)) entry.when = newest->when.addMSecs(1);
                entry.firmware = fw;
                entry.event = event;
                entry.bench = SettingsHistory::benchTag();
                if (enqueue(entryItemBytes(entry, bytes))) {
                    outcome = RecordOutcome::Stored;
                    noteStored(serial, {fw, digest, entry.when});
                }
            }
        }
    }
    tellWaiting();
    return outcome;
}

// Stores an existing entry under its own time and name, so unlike record() it neither adjusts the
// time nor skips settings equal to the newest.
RecordOutcome StoreQueue::keepEntry(const HistoryEntry& entry, const QByteArray& bytes) {
    RecordOutcome outcome = RecordOutcome::Failed;
    {
        Turn turn(*this, kStoreLockWaitMs);
        const bool direct = turn.state() == Turn::State::NoFolder ||
                            (turn.state() == Turn::State::Held && sendWaitingLocked());
        if (direct) outcome = m_history->keep(entry, bytes);
        // Refused by a server that answers: the caller is told, nothing waits for it.
        if (outcome == RecordOutcome::Failed && (!direct || !m_history->problem().isEmpty())) {
            turn.lockForStore(m_folder);
            if (enqueue(entryItemBytes(entry, bytes))) outcome = RecordOutcome::Stored;
        }
    }
    tellWaiting();
    return outcome;
}

// Returns the record as it was stored or queued, with its id and predecessor filled in, or nothing
// when both ways failed.
std::optional<LedgerRecord> StoreQueue::append(LedgerRecord record) {
    std::optional<LedgerRecord> stored;
    {
        Turn turn(*this, kStoreLockWaitMs);
        const bool direct = turn.state() == Turn::State::NoFolder ||
                            (turn.state() == Turn::State::Held && sendWaitingLocked());
        if (direct) stored = m_ledger->append(record);
        if (stored) {
            noteHead(*stored);
        } else {
            // Made here as the server would: after the newest record known.
            turn.lockForStore(m_folder);
            // head() looks at waiting records too, so a second record appended offline names the
            // first one rather than the last one the server took.
            const std::optional<LedgerRecord> previous = head(record.serial);
            QDateTime when =
                record.when.isValid() ? record.when.toUTC() : QDateTime::currentDateTimeUtc();
            // Keeps times strictly rising along a serial's records: a predecessor at .250 and a
            // clock at .250 or earlier give .251. Without this, newerRecordFirst could not tell
            // which of them is the newest.
            if (previous && !(previous->when < when)) when = previous->when.addMSecs(1);
            record.when = when;
            record.previous = previous ? previous->id : QString();
            // Computed last, from the record as it will be queued. Changing a field the id depends
            // on after this would leave an id that no longer matches.
            record.id = recordId(record);
            if (enqueue(recordItemBytes(record))) stored = record;
        }
    }
    tellWaiting();
    return stored;
}

RecordOutcome StoreQueue::keepRecord(const LedgerRecord& record) {
    // Checked before the turn is taken: a record whose id does not match its content is neither
    // sent nor queued.
    if (!isRecordId(record.id) || recordId(record) != record.id) return RecordOutcome::Failed;
    RecordOutcome outcome = RecordOutcome::Failed;
    {
        Turn turn(*this, kStoreLockWaitMs);
        const bool direct = turn.state() == Turn::State::NoFolder ||
                            (turn.state() == Turn::State::Held && sendWaitingLocked());
        if (direct) outcome = m_ledger->keep(record);
        if (outcome != RecordOutcome::Failed) {
            // A queued record needs no such note, as head() finds it among the waiting ones and
            // send() notes it once it is delivered.
            noteHead(record);
        } else if (!direct || !m_ledger->problem().isEmpty()) {
            turn.lockForStore(m_folder);
            if (enqueue(recordItemBytes(record))) outcome = RecordOutcome::Stored;
        }
    }
    tellWaiting();
    return outcome;
}

// What was last stored for a serial, from memory, else from the file an earlier process left. A
// damaged file counts as unknown, so the worst outcome is an equal entry stored once more.
std::optional<StoreQueue::Stored> StoreQueue::lastStored(const QString& serial) const {
    if (m_lastStored.contains(serial)) return m_lastStored.value(serial);
    if (m_folder.isEmpty()) return std::nullopt;
    QFile file(entryHeadPath(m_folder, serial));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    Stored stored;
    const int firmware = object.value(QStringLiteral("firmware")).toInt(-1);
    stored.digest =
        QByteArray::fromHex(object.value(QStringLiteral("sha256")).toString().toLatin1());
    stored.when =
        QDateTime::fromString(object.value(QStringLiteral("when")).toString(), kTimeFormat);
    stored.when.setTimeSpec(Qt::UTC);
    // 32 bytes is the length of a SHA-256 digest; fromHex skips characters that are not hex, so
    // damaged text shows up as a wrong length.
    if (firmware < 0 || firmware > 0xffff || stored.digest.size() != 32 || !stored.when.isValid())
        return std::nullopt;
    stored.firmware = uint16_t(firmware);
    return stored;
}

// Kept for the next process as well: a zr58ctl run while the server is away stores no
// entry equal to the one before.
void StoreQueue::noteStored(const QString& serial, const Stored& stored) {
    // Equal settings update the time in memory but leave the file alone, which spares a disk write
    // on each repeated read; the file then keeps the earlier time.
    const auto known = m_lastStored.constFind(serial);
    const bool same = known != m_lastStored.constEnd() && known->firmware == stored.firmware &&
                      known->digest == stored.digest;
    m_lastStored.insert(serial, stored);
    if (same || m_folder.isEmpty()) return;
    const QString path = entryHeadPath(m_folder, serial);
    const QJsonObject object{{QStringLiteral("firmware"), int(stored.firmware)},
                             {QStringLiteral("sha256"), QString::fromLatin1(stored.digest.toHex())},
                             {QStringLiteral("when"), stored.when.toString(kTimeFormat)}};
    // Creating the heads folder creates the queue folder as well, so from then on a Turn finds a
    // folder and takes the lock file even if nothing has ever waited.
    if (QDir().mkpath(QFileInfo(path).path()))
        replaceFileContent(path, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The newest record of a serial this process knows of: waiting here, or the server's.
std::optional<LedgerRecord> StoreQueue::head(const QString& serial) const {
    std::optional<LedgerRecord> newest;
    // Replaces only for a strictly later time, so at equal times the source looked at first wins:
    // memory, then the file, then the queue.
    const auto consider = [&newest](const std::optional<LedgerRecord>& record) {
        if (record && (!newest || newest->when < record->when)) newest = record;
    };
    {
        const QMutexLocker lock(&m_cacheLock);
        if (m_heads.contains(serial)) newest = m_heads.value(serial);
    }
    // Another process of this PC may have seen a newer one.
    if (!m_folder.isEmpty()) {
        QFile file(headPath(m_folder, serial));
        std::optional<LedgerRecord> kept;
        if (file.open(QIODevice::ReadOnly)) kept = recordOfFileBytes(file.readAll());
        // The serial inside the file must match too, so that a record of another taximeter can
        // never become the predecessor here.
        if (kept && kept->serial == serial) consider(kept);
    }
    const QList<LedgerRecord> waitingHere = waitingRecords(serial);
    if (!waitingHere.isEmpty()) consider(waitingHere.constFirst());
    return newest;
}

// Kept for the next process as well: a record appended while the server is away names it.
void StoreQueue::noteHead(const LedgerRecord& record, bool keep) {
    {
        // An older record, such as one delivered late, does not move the head back, and one
        // already noted is not written again. With keep false only memory is updated.
        const QMutexLocker lock(&m_cacheLock);
        const auto known = m_heads.constFind(record.serial);
        if (known != m_heads.constEnd() && (known->id == record.id || record.when < known->when))
            return;
        m_heads.insert(record.serial, record);
    }
    if (!keep || m_folder.isEmpty()) return;
    const QString path = headPath(m_folder, record.serial);
    if (QDir().mkpath(QFileInfo(path).path())) replaceFileContent(path, recordFileBytes(record));
}

// The line shown for waiting items, empty when there are none; the folder is left out when its
// name is empty.
QString queueText(int waiting, const QString& folder) {
    if (waiting <= 0) return {};
    QString text = QStringLiteral("Не отправлено на сервер истории: %1").arg(waiting);
    if (!folder.isEmpty())
        text += QStringLiteral(" (ждут в очереди %1)").arg(QDir::toNativeSeparators(folder));
    return text;
}

QString refusedText(int refused, const QString& folder) {
    if (refused <= 0) return {};
    return QStringLiteral("Отклонено сервером истории: %1 (сохранено в %2)")
        .arg(refused)
        .arg(QDir::toNativeSeparators(QDir(folder).filePath(QLatin1String(kRefusedFolder))));
}

// Speaks up only if this process itself queued or set aside something, but the numbers cover the
// whole folder: with 4 items left by earlier runs and 1 added now it says 5, and with none added
// it says nothing. If what was queued has been sent since, that line is dropped.
QString queueNotice(const StoreQueue& queue) {
    QStringList lines;
    if (queue.queuedHere() > 0) {
        const QString waiting = queueText(queue.waiting(), queue.folder());
        if (!waiting.isEmpty()) lines << waiting;
    }
    if (queue.refusedHere() > 0) lines << refusedText(queue.refused(), queue.folder());
    return lines.join(QLatin1Char('\n'));
}

}  // namespace zr58
