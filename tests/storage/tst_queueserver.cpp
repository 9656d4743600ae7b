// The queue in front of a real PostgreSQL server: the server stopped while entries and
// records are stored and again in the middle of sending them, then started: every entry
// and record arrives once, in order, and the chain verifies on the server; an item left
// in the queue after the server took it is not stored again; two processes share one
// queue folder.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "common/historysamples.h"
#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "pgserver.h"
#include "storage/historystores.h"
#include "storage/settingshistory.h"
#include "storage/storequeue.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Drives stores opened by openHistoryStores through outages of one local PostgreSQL server and
// compares what waits in the queue folder with what the server holds afterwards. The tests share
// the server process, while init() gives each a fresh database and puts its address in m_url. The
// usual path is to open the stores, stop the server, store entries and records, start it, call
// sendWaiting and read everything back. WatchedHistory and WatchedLedger stand between a queue and
// the server's stores, so a test can stop the server after an exact number of items.
const QString kSerial = QStringLiteral("580123");
// A fixed UTC time, so times can be compared exactly; tests add seconds to it to give entries and
// records a known order.
const QDateTime kNoon(QDate(2027, 1, 4), QTime(12, 0), Qt::UTC);
// Limits each wait for one process; two that hang in turn can take twice this, 240 seconds.
constexpr int kProcessWaitMs = 120000;
constexpr int kServerWaitMs = 60000;

// Expects the newest record first, as the ledger lists them, and walks backwards: records r2, r1,
// r0 give the reasons r0, r1, r2.
QStringList reasonsOldestFirst(const QList<LedgerRecord>& newestFirst) {
    QStringList reasons;
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) reasons << it->reason;
    return reasons;
}

// The server's stores, calling back after each keep they took (to stop the server then).
class WatchedHistory : public HistoryStore {
public:
    // Keeps only a reference to the real store, so whoever owns that store must outlive this
    // object.
    WatchedHistory(HistoryStore& real, std::function<void()> kept)
        : m_real(real), m_kept(std::move(kept)) {}
    QString location() const override { return m_real.location(); }
    // Passed on without calling m_kept: only keep() counts.
    RecordOutcome record(const QString& serial, const SettingsBlock& block, uint16_t fw,
                         HistoryEvent event, const QDateTime& when) const override {
        return m_real.record(serial, block, fw, event, when);
    }
    RecordOutcome keep(const HistoryEntry& entry, const QByteArray& bytes) const override {
        // The outcome is taken before the callback runs, so a callback that stops the server
        // cannot change the result of the item just kept. Any outcome but Failed counts.
        const RecordOutcome outcome = m_real.keep(entry, bytes);
        if (outcome != RecordOutcome::Failed) m_kept();
        return outcome;
    }
    QList<HistoryEntry> entries(const QString& serial) const override {
        return m_real.entries(serial);
    }
    std::optional<HistoryEntry> newestEntry(const QString& serial) const override {
        return m_real.newestEntry(serial);
    }
    QStringList serials() const override { return m_real.serials(); }
    std::optional<HistoryEntry> find(const QString& idOrPath) const override {
        return m_real.find(idOrPath);
    }
    QByteArray entryBytes(const HistoryEntry& entry) const override {
        return m_real.entryBytes(entry);
    }
    QString problem() const override { return m_real.problem(); }
    QString problemText() const override { return m_real.problemText(); }

private:
    HistoryStore& m_real;
    std::function<void()> m_kept;
};

// The ledger half of the same wrapper: keep() calls back unless it failed, and the other calls
// only pass through. Given the same callback as a WatchedHistory, both add to one count, whichever
// kind of item is sent.
class WatchedLedger : public LedgerStore {
public:
    WatchedLedger(LedgerStore& real, std::function<void()> kept)
        : m_real(real), m_kept(std::move(kept)) {}
    QString location() const override { return m_real.location(); }
    // The record comes by value and is moved on; what returns is the real ledger's own answer, and
    // the callback is not called.
    std::optional<LedgerRecord> append(LedgerRecord record) override {
        return m_real.append(std::move(record));
    }
    RecordOutcome keep(const LedgerRecord& record) override {
        const RecordOutcome outcome = m_real.keep(record);
        if (outcome != RecordOutcome::Failed) m_kept();
        return outcome;
    }
    QList<LedgerRecord> records(const QString& serial) const override {
        return m_real.records(serial);
    }
    std::optional<LedgerRecord> newest(const QString& serial) const override {
        return m_real.newest(serial);
    }
    QStringList serials() const override { return m_real.serials(); }
    QString problem() const override { return m_real.problem(); }
    std::optional<LedgerRecord> find(const QString& id) const override { return m_real.find(id); }
    LedgerCheck verify(const std::optional<QString>& serial) const override {
        return m_real.verify(serial);
    }

private:
    LedgerStore& m_real;
    std::function<void()> m_kept;
};

}  // namespace

// One server serves the whole class. Tests may stop it at will, since init() starts it again and
// makes a new database before the next one.
class TestQueueServer : public QObject {
    Q_OBJECT
    PgServer m_server;
    // Address of the current test's database, replaced by freshDatabase(); anything opened from it
    // belongs to that test only.
    QString m_url;
    // Raised before each use, so the names run zr58q1, zr58q2 and so on. It also numbers the role
    // in refusedRecordDoesNotBlock.
    int m_databases = 0;

    // A database of its own for each test, with the schema made.
    bool freshDatabase() {
        const QString name = QStringLiteral("zr58q%1").arg(++m_databases);
        if (!m_server.createDatabase(name)) return false;
        // Set only once the database exists, because initDatabase connects through this address to
        // make the schema.
        m_url = m_server.url(name);
        const DatabaseInit init = initDatabase(m_url);
        if (!init.ok) qWarning() << init.message;
        return init.ok;
    }
    // Leaves the other options at their defaults. Stores opened with the same folder share one
    // queue; a different folder gives a separate one.
    static StoreOptions queueIn(const QString& folder) {
        StoreOptions options;
        options.queueFolder = folder;
        return options;
    }

private Q_SLOTS:
    void initTestCase() {
        // A missing server fails the run instead of skipping it, and after a failure here Qt Test
        // runs none of the test functions.
        if (PgServer::binDir().isEmpty())
            QFAIL("no PostgreSQL server installed: scripts/deps.sh installs it");
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    }

    void init() {
        // A test that fails between stop() and start() leaves the server down; starting it here
        // keeps that failure from spreading to the next tests.
        if (!m_server.isRunning()) QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QVERIFY(freshDatabase());
    }

    // Stopped while a bench stores, and again after three items of the batch went: each
    // entry and record arrives once, in the order made, and the chain verifies.
    void serverStoppedMidBatch() {
        // Declared before the stores, so it is destroyed after them and the folder outlives every
        // queue that uses it.
        QTemporaryDir queueDir;
        const HistoryStores stores = openHistoryStores(m_url, queueIn(queueDir.path()));
        QVERIFY(stores.queue);
        QVERIFY2(stores.problem.isEmpty(), qPrintable(stores.problem));
        QCOMPARE(stores.history->record(kSerial, patternedSettings(0), 0x0401, HistoryEvent::Read,
                                        kNoon),
                 RecordOutcome::Stored);
        // Stored while the server runs; its id is needed below to check that the first record made
        // offline continues this chain.
        const std::optional<LedgerRecord> first =
            stores.ledger->append(benchOperation(kSerial, QStringLiteral("r0"), kNoon));
        QVERIFY(first);
        QCOMPARE(stores.queue->waiting(), 0);

        QVERIFY2(m_server.stop(), qPrintable(m_server.error()));
        QList<LedgerRecord> made;
        // Entries fall on even seconds and records on odd ones: 2, 3, 4, 5 up to 8 and 9. The two
        // kinds alternate, so stopping after three items leaves both kinds waiting.
        for (int n = 1; n <= 4; ++n) {
            // Stored is expected although the server is down: putting the entry in the queue
            // counts as storing it.
            QCOMPARE(stores.history->record(kSerial, patternedSettings(uint8_t(n)), 0x0401,
                                            HistoryEvent::Written, kNoon.addSecs(2 * n)),
                     RecordOutcome::Stored);
            const std::optional<LedgerRecord> record = stores.ledger->append(
                benchOperation(kSerial, QStringLiteral("r%1").arg(n), kNoon.addSecs(2 * n + 1)));
            QVERIFY(record);
            made << *record;
        }
        // Four entries and four records.
        QCOMPARE(stores.queue->waiting(), 8);
        // With the server away, the first queued record must still name r0 as the one before it,
        // or the chain would break once it is sent.
        QCOMPARE(made.at(0).previous, first->id);
        // A bench sees what it just did.
        QCOMPARE(stores.history->newestEntry(kSerial)->when, kNoon.addSecs(8));
        QCOMPARE(stores.ledger->newest(kSerial)->id, made.at(3).id);
        QVERIFY(!queueNotice(*stores.queue).isEmpty());

        // The batch: the server stops once it took three items.
        int taken = 0;
        // Captures taken by reference, so the copies held by both wrappers share one count. The
        // comparison is with exactly 3, so the server is stopped once and the later items, 4 to 8,
        // pass undisturbed.
        const auto kept = [&] {
            if (++taken == 3) QVERIFY(m_server.stop());
        };
        // A second set of stores on the same queue folder, whose sends go through the wrappers.
        // They refer to the remote stores of the first set, so stores must stay alive as long as
        // sender.
        const HistoryStores sender =
            withQueue({std::make_unique<WatchedHistory>(stores.queue->remoteHistory(), kept),
                       std::make_unique<WatchedLedger>(stores.queue->remoteLedger(), kept), nullptr,
                       QString()},
                      queueDir.path());
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        // False because items are still waiting when the server goes away in the middle of the
        // batch.
        QVERIFY(!sender.queue->sendWaiting());
        QCOMPARE(taken, 3);
        // Eight waiting less the three taken: an item leaves the queue only after the server has
        // it.
        QCOMPARE(sender.queue->waiting(), 5);

        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        // Repeated until it succeeds or the time runs out, since a server just started may not be
        // reachable on the first try.
        QTRY_VERIFY_WITH_TIMEOUT(sender.queue->sendWaiting(), kServerWaitMs);
        // Three from the first batch and five from this one; sending any item twice would make it
        // more than eight.
        QCOMPARE(taken, 8);
        // Asked of the first stores, not of sender, which shows that both see the same folder.
        QCOMPARE(stores.queue->waiting(), 0);

        // As another bench sees the server.
        const HistoryStores server = openHistoryStores(m_url, queueIn(queueDir.filePath("other")));
        const QList<HistoryEntry> entries = server.history->entries(kSerial);
        QCOMPARE(entries.size(), 5);
        for (int n = 0; n <= 4; ++n) {
            // Entries are listed newest first, so seed n is at index 4 - n: seed 0 is last, at
            // index 4.
            QCOMPARE(server.history->entryBytes(entries.at(4 - n)),
                     encodeSettingsFile(patternedSettings(uint8_t(n)), 0x0401));
        }
        const QList<LedgerRecord> records = server.ledger->records(kSerial);
        QCOMPARE(reasonsOldestFirst(records),
                 QStringList({QStringLiteral("r0"), QStringLiteral("r1"), QStringLiteral("r2"),
                              QStringLiteral("r3"), QStringLiteral("r4")}));
        // The id given while the server was away is the id the server holds; later records name
        // it, so it must not change on the way.
        QCOMPARE(records.at(0).id, made.at(3).id);
        const LedgerCheck check = server.ledger->verify(kSerial);
        // The count shows that the check really went through the records, as a check of none would
        // find no problems either.
        QCOMPARE(check.records, 5);
        QVERIFY2(check.problems.isEmpty(), qPrintable(check.problems.value(0).text));
    }

    // The process ended after the server took the items and before they left the queue:
    // the next one finds them on the server and stores nothing again.
    void crashBetweenSendAndRemove() {
        QTemporaryDir queueDir;
        {
            // The block ends these stores before the files are read, as the end of a process
            // would.
            const HistoryStores stores = openHistoryStores(m_url, queueIn(queueDir.path()));
            // Stopped after opening and before storing, so that both items have to wait as files.
            QVERIFY(m_server.stop());
            QCOMPARE(stores.history->record(kSerial, patternedSettings(1), 0x0401,
                                            HistoryEvent::Read, kNoon),
                     RecordOutcome::Stored);
            QVERIFY(stores.ledger->append(benchOperation(kSerial, QStringLiteral("r1"), kNoon)));
        }
        QDir folder(queueDir.path());
        const QStringList names = folder.entryList({QStringLiteral("*.item")}, QDir::Files);
        QCOMPARE(names.size(), 2);
        // Contents in the same order as names, so index i puts the right bytes back into the right
        // file.
        QList<QByteArray> left;
        for (const QString& name : names) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            left << file.readAll();
        }
        QVERIFY(m_server.start());
        {
            const HistoryStores stores = openHistoryStores(m_url, queueIn(queueDir.path()));
            QTRY_VERIFY_WITH_TIMEOUT(stores.queue->sendWaiting(), kServerWaitMs);
        }
        // Puts the files back under their old names with their old bytes, after the server took
        // both items: just what a process leaves when it ends before removing them.
        for (int i = 0; i < names.size(); ++i) {
            QFile file(folder.filePath(names.at(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file is closed at the end of each turn, so the bytes are written out before the
            // next stores read the folder.
            QCOMPARE(file.write(left.at(i)), left.at(i).size());
        }
        const HistoryStores stores = openHistoryStores(m_url, queueIn(queueDir.path()));
        QCOMPARE(stores.queue->waiting(), 2);
        QVERIFY(stores.queue->sendWaiting());
        QCOMPARE(stores.queue->waiting(), 0);
        // An item the server already holds counts as delivered, not as refused.
        QCOMPARE(stores.queue->refused(), 0);
        QCOMPARE(stores.history->entries(kSerial).size(), 1);
        QCOMPARE(stores.ledger->records(kSerial).size(), 1);
    }

    // A bench whose role may add entries but no ledger records: the server refuses the
    // record for good; it is kept aside and the entries behind it still arrive.
    void refusedRecordDoesNotBlock() {
        // Roles belong to the whole server and not to one database, so the name takes the number
        // of the current database to stay unique.
        const QString role = QStringLiteral("noledger%1").arg(m_databases);
        // Split at slashes, the address gives the scheme, an empty piece, the host and then, as
        // piece 3, the database with its options. Cutting at the question mark turns zr58q3?a=b
        // into zr58q3.
        const QString database = m_url.section(u'/', 3).section(u'?', 0, 0);
        // A grant on all tables covers only those that exist at that moment, so it must follow the
        // making of the schema in init(). Inserting is allowed on history_entries alone.
        QVERIFY2(m_server
                     .sql(QStringLiteral("CREATE ROLE %1 LOGIN; GRANT USAGE ON SCHEMA zr58 TO %1; "
                                         "GRANT SELECT ON ALL TABLES IN SCHEMA zr58 TO %1; "
                                         "GRANT INSERT ON zr58.history_entries TO %1;")
                              .arg(role),
                          database)
                     .has_value(),
                 qPrintable(m_server.error()));
        QTemporaryDir queueDir;
        const HistoryStores stores =
            openHistoryStores(m_server.url(database, role), queueIn(queueDir.path()));
        QVERIFY(stores.queue);
        QVERIFY(m_server.stop());
        QCOMPARE(stores.history->record(kSerial, patternedSettings(1), 0x0401, HistoryEvent::Read,
                                        kNoon),
                 RecordOutcome::Stored);
        // The record to be refused lies between two entries; a queue that stopped at it would
        // never deliver the second.
        QVERIFY(
            stores.ledger->append(benchOperation(kSerial, QStringLiteral("r1"), kNoon.addSecs(1))));
        QCOMPARE(stores.history->record(kSerial, patternedSettings(2), 0x0401,
                                        HistoryEvent::Written, kNoon.addSecs(2)),
                 RecordOutcome::Stored);
        QCOMPARE(stores.queue->waiting(), 3);
        QVERIFY(m_server.start());
        // True although one item was refused, since nothing is left that could still be sent.
        QTRY_VERIFY_WITH_TIMEOUT(stores.queue->sendWaiting(), kServerWaitMs);
        QCOMPARE(stores.queue->refused(), 1);
        QCOMPARE(stores.history->entries(kSerial).size(), 2);
        QVERIFY(stores.ledger->records(kSerial).isEmpty());
        QVERIFY(
            queueNotice(*stores.queue).contains(QStringLiteral("Отклонено сервером истории: 1")));
    }

    // Two zr58ctl runs of one PC store into one queue while the server is away, then two
    // send from it at once: every record arrives once and the chain verifies.
    void twoProcessesShareOneQueue() {
        QTemporaryDir queueDir;
        constexpr int kEach = 20;
        // Starts two processes in the given mode and returns how many ended normally with exit
        // code 0, so 2 is full success.
        const auto run = [&](const QString& mode, int count) {
            QProcess sharers[2];
            for (int b = 0; b < 2; ++b) {
                QStringList arguments = {m_url, queueDir.path(), mode};
                // Only storing needs a name, B0 or B1, and a number of records; a count of 0
                // leaves both out.
                if (count > 0) arguments << QStringLiteral("B%1").arg(b) << QString::number(count);
                sharers[b].setProgram(QStringLiteral(QUEUESHARER_PATH));
                sharers[b].setArguments(arguments);
            }
            // Both are started before either is waited for; otherwise they would run one after the
            // other and never meet in the queue.
            for (QProcess& sharer : sharers) sharer.start();
            int ok = 0;
            for (QProcess& sharer : sharers) {
                // The exit code means something only after a normal exit, so the status is checked
                // first.
                if (sharer.waitForFinished(kProcessWaitMs) &&
                    sharer.exitStatus() == QProcess::NormalExit && sharer.exitCode() == 0) {
                    ++ok;
                } else {
                    qWarning() << sharer.readAllStandardError();
                }
            }
            return ok;
        };
        QVERIFY(m_server.stop());
        QCOMPARE(run(QStringLiteral("store"), kEach), 2);
        // One file for each record; if the processes had picked the same file name, fewer than 40
        // would be left.
        QCOMPARE(QDir(queueDir.path()).entryList({QStringLiteral("*.item")}, QDir::Files).size(),
                 2 * kEach);
        QVERIFY(m_server.start());
        QCOMPARE(run(QStringLiteral("send"), 0), 2);
        const HistoryStores stores = openHistoryStores(m_url, queueIn(queueDir.path()));
        QCOMPARE(stores.queue->waiting(), 0);
        const QList<LedgerRecord> records = stores.ledger->records(kSerial);
        // Both processes sent from the same 40 items, so a record stored twice would show here as
        // a larger number.
        QCOMPARE(records.size(), 2 * kEach);
        QSet<QString> ids;
        for (const LedgerRecord& record : records) ids << record.id;
        QCOMPARE(ids.size(), 2 * kEach);
        const LedgerCheck check = stores.ledger->verify(kSerial);
        QVERIFY2(check.problems.isEmpty(), qPrintable(check.problems.value(0).text));
    }
};

// Runs with an application object without a GUI. The moc file is included below because the class
// with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestQueueServer)
#include "tst_queueserver.moc"
