// The queue in front of a server: what the server does not take waits, whole, and is sent
// in the order stored and once only when it answers again; listings show what waits;
// a record made while the server is away keeps the chain; a refused item is kept aside
// without holding up the rest; two processes share one queue folder.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "common/historysamples.h"
#include "common/switchedstores.h"
#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "storage/storequeue.h"

using namespace zr58;
using namespace zr58::test;

namespace {

const QString kSerial = QStringLiteral("580123");
const QString kOther = QStringLiteral("580124");
const QDateTime kNoon(QDate(2027, 1, 4), QTime(12, 0), Qt::UTC);
constexpr int kProcessWaitMs = 120000;

// A server folder, a queue folder and the queued stores between them.
struct Rig {
    QTemporaryDir server;
    QTemporaryDir queueDir;
    std::shared_ptr<ServerState> state = std::make_shared<ServerState>();
    HistoryStores stores;

    Rig() { open(); }
    void open() { stores = withQueue(switchedStores(server.path(), state), queueFolder()); }
    QString queueFolder() const { return queueDir.filePath(QStringLiteral("queue")); }
    StoreQueue& queue() const { return *stores.queue; }
    RecordOutcome record(uint8_t seed, const QDateTime& when, const QString& serial = kSerial) {
        return stores.history->record(serial, patternedSettings(seed), 0x0401, HistoryEvent::Read,
                                      when);
    }
    std::optional<LedgerRecord> append(const QString& reason, const QDateTime& when,
                                       const QString& serial = kSerial) {
        return stores.ledger->append(benchOperation(serial, reason, when));
    }
    // What the server holds, looked at with the server's own stores.
    QList<LedgerRecord> serverRecords(const QString& serial = kSerial) const {
        return FolderLedger(server.path()).records(serial);
    }
    QList<HistoryEntry> serverEntries(const QString& serial = kSerial) const {
        return SettingsHistory(server.path()).entries(serial);
    }
    QStringList itemFiles() const {
        return QDir(queueFolder()).entryList({QStringLiteral("*.item")}, QDir::Files, QDir::Name);
    }
};

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QStringList reasonsOldestFirst(const QList<LedgerRecord>& newestFirst) {
    QStringList reasons;
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) reasons << it->reason;
    return reasons;
}

}  // namespace

class TestStoreQueue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // While the server answers, everything goes straight to it and nothing waits.
    void serverAnsweringTakesEverything() {
        Rig rig;
        QCOMPARE(rig.record(1, kNoon), RecordOutcome::Stored);
        QVERIFY(rig.append(QStringLiteral("a"), kNoon));
        QCOMPARE(rig.state->stored.size(), 2);
        QCOMPARE(rig.queue().waiting(), 0);
        QVERIFY(rig.itemFiles().isEmpty());
        QVERIFY(queueNotice(rig.queue()).isEmpty());
    }

    // Away: entries and records wait, the listings show them; back: sent oldest first,
    // each once, and the count falls to nothing.
    void waitsWhileAwayAndArrivesInOrder() {
        Rig rig;
        const std::optional<LedgerRecord> first = rig.append(QStringLiteral("r0"), kNoon);
        QVERIFY(first);
        rig.state->away = true;
        QSignalSpy counts(rig.stores.queue.get(), &StoreQueue::waitingChanged);
        QCOMPARE(rig.record(1, kNoon.addSecs(1)), RecordOutcome::Stored);
        const std::optional<LedgerRecord> r1 = rig.append(QStringLiteral("r1"), kNoon.addSecs(2));
        QCOMPARE(rig.record(2, kNoon.addSecs(3)), RecordOutcome::Stored);
        QCOMPARE(rig.record(3, kNoon.addSecs(4), kOther), RecordOutcome::Stored);
        const std::optional<LedgerRecord> r2 = rig.append(QStringLiteral("r2"), kNoon.addSecs(5));
        QVERIFY(r1 && r2);
        // The record names the newest known, and its id is fixed now.
        QCOMPARE(r1->previous, first->id);
        QCOMPARE(r2->previous, r1->id);
        QCOMPARE(r2->id, recordId(*r2));
        QCOMPARE(rig.queue().waiting(), 5);
        QCOMPARE(counts.size(), 5);
        QCOMPARE(counts.constLast().at(0).toInt(), 5);
        QCOMPARE(queueNotice(rig.queue()),
                 QStringLiteral("Не отправлено на сервер истории: 5 (ждут в очереди %1)")
                     .arg(QDir::toNativeSeparators(rig.queueFolder())));

        // What a bench just did is seen while the server is away.
        const QList<HistoryEntry> entries = rig.stores.history->entries(kSerial);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).when, kNoon.addSecs(3));
        QCOMPARE(rig.stores.history->entryBytes(entries.at(0)),
                 encodeSettingsFile(patternedSettings(2), 0x0401));
        QCOMPARE(rig.stores.history->newestEntry(kSerial)->when, kNoon.addSecs(3));
        QCOMPARE(rig.stores.history->serials(), QStringList({kSerial, kOther}));
        QCOMPARE(rig.stores.history->newestEntries().size(), 2);
        QVERIFY(rig.stores.history->find(SettingsHistory::entryId(entries.at(1))));
        QCOMPARE(rig.stores.ledger->newest(kSerial)->id, r2->id);
        QCOMPARE(rig.stores.ledger->records(kSerial).size(), 2);
        QCOMPARE(rig.stores.ledger->find(shortId(r1->id))->id, r1->id);

        rig.state->away = false;
        QVERIFY(rig.queue().sendWaiting());
        QCOMPARE(rig.queue().waiting(), 0);
        QCOMPARE(counts.constLast().at(0).toInt(), 0);
        QVERIFY(rig.itemFiles().isEmpty());
        QCOMPARE(rig.state->stored.size(), 6);
        QCOMPARE(rig.state->stored.at(2), r1->id);
        QCOMPARE(rig.state->stored.at(5), r2->id);
        QCOMPARE(rig.state->unchanged, 0);
        QCOMPARE(reasonsOldestFirst(rig.serverRecords()),
                 QStringList({QStringLiteral("r0"), QStringLiteral("r1"), QStringLiteral("r2")}));
        QCOMPARE(rig.serverEntries().size(), 2);
        QCOMPARE(rig.serverEntries(kOther).size(), 1);
        QCOMPARE(rig.serverEntries().at(0).bench, SettingsHistory::benchTag());
        const LedgerCheck check = FolderLedger(rig.server.path()).verify(kSerial);
        QVERIFY2(check.problems.isEmpty(), qPrintable(check.problems.value(0).text));
        // Nothing is sent again.
        QVERIFY(rig.queue().sendWaiting());
        QCOMPARE(rig.state->stored.size(), 6);
    }

    // The next store sends what waits before itself, so the server gets them in order.
    void nextStoreSendsWaitingFirst() {
        Rig rig;
        rig.state->away = true;
        QVERIFY(rig.append(QStringLiteral("r1"), kNoon));
        QVERIFY(rig.append(QStringLiteral("r2"), kNoon.addSecs(1)));
        rig.state->away = false;
        const std::optional<LedgerRecord> r3 = rig.append(QStringLiteral("r3"), kNoon.addSecs(2));
        QVERIFY(r3);
        QCOMPARE(rig.queue().waiting(), 0);
        QCOMPARE(reasonsOldestFirst(rig.serverRecords()),
                 QStringList({QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")}));
        QCOMPARE(r3->previous, rig.serverRecords().at(1).id);
    }

    // Settings equal to what waits (or what was stored last) are not queued again.
    void equalSettingsDoNotPileUpWhileAway() {
        Rig rig;
        QCOMPARE(rig.record(1, kNoon), RecordOutcome::Stored);
        rig.state->away = true;
        QCOMPARE(rig.record(1, kNoon.addSecs(1)), RecordOutcome::Unchanged);
        QCOMPARE(rig.record(2, kNoon.addSecs(2)), RecordOutcome::Stored);
        QCOMPARE(rig.record(2, kNoon.addSecs(3)), RecordOutcome::Unchanged);
        QCOMPARE(rig.record(1, kNoon.addSecs(4)), RecordOutcome::Stored);
        QCOMPARE(rig.queue().waiting(), 2);
    }

    // A new process (the next zr58ctl run) while the server is away knows the newest entry
    // and record an earlier one stored: no second equal entry, no taximeter taken for new.
    void nextProcessKnowsTheNewest() {
        Rig rig;
        QCOMPARE(rig.record(1, kNoon), RecordOutcome::Stored);
        const std::optional<LedgerRecord> first = rig.append(QStringLiteral("r0"), kNoon);
        QVERIFY(first);
        rig.open();
        rig.state->away = true;
        QCOMPARE(rig.stores.ledger->newest(kSerial)->id, first->id);
        QVERIFY(!rig.stores.ledger->newest(kOther));
        QCOMPARE(rig.record(1, kNoon.addSecs(1)), RecordOutcome::Unchanged);
        QCOMPARE(rig.record(2, kNoon.addSecs(2)), RecordOutcome::Stored);
        rig.open();
        QCOMPARE(rig.record(2, kNoon.addSecs(3)), RecordOutcome::Unchanged);
        QCOMPARE(rig.queue().waiting(), 1);
    }

    // A run that only read a taximeter (asked its newest record, appended none) is enough
    // for a later run while the server is away to continue the chain.
    void readingTheNewestKeepsItForLater() {
        Rig rig;
        const std::optional<LedgerRecord> first =
            FolderLedger(rig.server.path())
                .append(benchOperation(kSerial, QStringLiteral("r0"), kNoon));
        QVERIFY(first);
        QCOMPARE(rig.stores.ledger->newest(kSerial)->id, first->id);
        rig.open();
        rig.state->away = true;
        const std::optional<LedgerRecord> queued =
            rig.append(QStringLiteral("r1"), kNoon.addSecs(1));
        QVERIFY(queued);
        QCOMPARE(queued->previous, first->id);
    }

    // Two entries of one millisecond while away get ids of their own, in their order.
    void entriesOfOneMomentKeepTheirOrder() {
        Rig rig;
        QCOMPARE(rig.record(1, kNoon), RecordOutcome::Stored);
        rig.state->away = true;
        QCOMPARE(rig.record(2, kNoon), RecordOutcome::Stored);
        QCOMPARE(rig.record(3, kNoon), RecordOutcome::Stored);
        rig.state->away = false;
        QVERIFY(rig.queue().sendWaiting());
        const QList<HistoryEntry> entries = rig.serverEntries();
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entryBytes(entries.at(0)), encodeSettingsFile(patternedSettings(3), 0x0401));
        QCOMPARE(entryBytes(entries.at(2)), encodeSettingsFile(patternedSettings(1), 0x0401));
    }

    // An entry of the same moment as one this process stored before another queue (or
    // the server itself) took it keeps its own name on the server: the next sequence.
    void entryOfATakenNameKeepsItsOwn() {
        Rig rig;
        QCOMPARE(SettingsHistory(rig.server.path())
                     .record(kSerial, patternedSettings(1), 0x0401, HistoryEvent::Read, kNoon),
                 RecordOutcome::Stored);
        rig.state->away = true;
        QCOMPARE(rig.record(2, kNoon), RecordOutcome::Stored);
        const QString item = QDir(rig.queueFolder()).filePath(rig.itemFiles().value(0));
        const QByteArray left = fileBytes(item);
        rig.state->away = false;
        QVERIFY(rig.queue().sendWaiting());
        QCOMPARE(rig.queue().refused(), 0);
        QCOMPARE(rig.serverEntries().size(), 2);
        QCOMPARE(entryBytes(rig.serverEntries().at(0)),
                 encodeSettingsFile(patternedSettings(2), 0x0401));
        // Left in the queue after that send, it is found there under the name it took.
        QVERIFY(writeFile(item, left));
        rig.open();
        QVERIFY(rig.queue().sendWaiting());
        QCOMPARE(rig.queue().refused(), 0);
        QCOMPARE(rig.serverEntries().size(), 2);
    }

    // The server goes away in the middle of a batch: what it took is gone from the queue,
    // the rest waits in order and arrives once when it is back.
    void serverLostMidBatch() {
        Rig rig;
        rig.state->away = true;
        for (int n = 0; n < 6; ++n) {
            if (n % 2 == 0) {
                QCOMPARE(rig.record(uint8_t(n + 1), kNoon.addSecs(n)), RecordOutcome::Stored);
            } else {
                QVERIFY(rig.append(QStringLiteral("r%1").arg(n), kNoon.addSecs(n)));
            }
        }
        rig.state->away = false;
        rig.state->storesBeforeAway = 2;
        QVERIFY(!rig.queue().sendWaiting());
        QCOMPARE(rig.queue().waiting(), 4);
        QCOMPARE(rig.state->stored.size(), 2);
        rig.state->away = false;
        QVERIFY(rig.queue().sendWaiting());
        QCOMPARE(rig.state->stored.size(), 6);
        QCOMPARE(rig.state->unchanged, 0);
        QCOMPARE(QSet<QString>(rig.state->stored.begin(), rig.state->stored.end()).size(), 6);
        QCOMPARE(reasonsOldestFirst(rig.serverRecords()),
                 QStringList({QStringLiteral("r1"), QStringLiteral("r3"), QStringLiteral("r5")}));
        QCOMPARE(rig.serverEntries().size(), 3);
    }

    void crashBetweenSendAndRemove_data() {
        QTest::addColumn<bool>("entry");
        QTest::newRow("history entry") << true;
        QTest::newRow("ledger record") << false;
    }
    // An item the server took but the queue still holds (the process ended in between) is
    // found on the server by its id and only removed: stored once.
    void crashBetweenSendAndRemove() {
        QFETCH(bool, entry);
        Rig rig;
        rig.state->away = true;
        if (entry) {
            QCOMPARE(rig.record(1, kNoon), RecordOutcome::Stored);
        } else {
            QVERIFY(rig.append(QStringLiteral("r1"), kNoon));
        }
        const QString item = QDir(rig.queueFolder()).filePath(rig.itemFiles().value(0));
        const QByteArray left = fileBytes(item);
        rig.state->away = false;
        QVERIFY(rig.queue().sendWaiting());
        QCOMPARE(rig.state->stored.size(), 1);
        // The item as the crash left it; a new process finds it.
        QVERIFY(writeFile(item, left));
        rig.open();
        QCOMPARE(rig.queue().waiting(), 1);
        QVERIFY(rig.queue().sendWaiting());
        QCOMPARE(rig.queue().waiting(), 0);
        QCOMPARE(rig.state->stored.size(), 1);
        QCOMPARE(rig.state->unchanged, 1);
        QCOMPARE(entry ? rig.serverEntries().size() : rig.serverRecords().size(), 1);
    }

    void refusedItemIsKeptAside_data() {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("refused by the server") << false;
        QTest::newRow("damaged item file") << true;
    }
    // The server refuses one item for good: the others go on, it is kept (not lost) in
    // the refused folder, counted and told.
    void refusedItemIsKeptAside() {
        QFETCH(bool, damaged);
        Rig rig;
        rig.state->away = true;
        QVERIFY(rig.append(QStringLiteral("r1"), kNoon));
        const std::optional<LedgerRecord> r2 = rig.append(QStringLiteral("r2"), kNoon.addSecs(1));
        QVERIFY(rig.append(QStringLiteral("r3"), kNoon.addSecs(2)));
        const QString second = QDir(rig.queueFolder()).filePath(rig.itemFiles().value(1));
        if (damaged) {
            QVERIFY(writeFile(second, "{\"kind\":\"record\",\"rec"));
            rig.open();  // a new process: nothing read of it before
        } else {
            rig.state->refused.insert(r2->id);
        }
        rig.state->away = false;
        QVERIFY(rig.queue().sendWaiting());
        QCOMPARE(rig.queue().waiting(), 0);
        QCOMPARE(rig.queue().refused(), 1);
        QCOMPARE(reasonsOldestFirst(rig.serverRecords()),
                 QStringList({QStringLiteral("r1"), QStringLiteral("r3")}));
        const QStringList refused =
            QDir(rig.queueFolder() + QStringLiteral("/refused")).entryList(QDir::Files);
        QCOMPARE(refused.size(), 1);
        QVERIFY(queueNotice(rig.queue())
                    .contains(QStringLiteral("Отклонено сервером истории: 1 (сохранено в ")));
        if (!damaged) {
            // Kept whole: the record as it was made.
            QVERIFY(fileBytes(rig.queueFolder() + QStringLiteral("/refused/") + refused.at(0))
                        .contains(r2->id.toUtf8()));
        }
    }

    void chainWhileAway_data() {
        QTest::addColumn<QString>("known");
        QTest::newRow("this process saw the newest") << QStringLiteral("process");
        QTest::newRow("an earlier process saw it") << QStringLiteral("earlier");
        QTest::newRow("another bench appended meanwhile") << QStringLiteral("branch");
        QTest::newRow("the newest is ahead of this clock") << QStringLiteral("ahead");
    }
    // A record appended while away names the newest record known, is later than it, and
    // the server's chain verifies once it arrives (a branch where another bench appended).
    void chainWhileAway() {
        QFETCH(QString, known);
        Rig rig;
        const QDateTime firstTime = known == QLatin1String("ahead") ? kNoon.addSecs(3600) : kNoon;
        const std::optional<LedgerRecord> first = rig.append(QStringLiteral("r0"), firstTime);
        QVERIFY(first);
        if (known == QLatin1String("earlier")) rig.open();
        if (known == QLatin1String("branch")) {
            QVERIFY(FolderLedger(rig.server.path())
                        .append(benchOperation(kSerial, QStringLiteral("elsewhere"),
                                               kNoon.addSecs(1))));
        }
        rig.state->away = true;
        const std::optional<LedgerRecord> queued =
            rig.append(QStringLiteral("r1"), kNoon.addSecs(2));
        QVERIFY(queued);
        QCOMPARE(queued->previous, first->id);
        QVERIFY(first->when < queued->when);
        rig.state->away = false;
        QVERIFY(rig.queue().sendWaiting());
        QCOMPARE(rig.serverRecords().size(), known == QLatin1String("branch") ? 3 : 2);
        const LedgerCheck check = FolderLedger(rig.server.path()).verify(kSerial);
        QVERIFY2(check.problems.isEmpty(), qPrintable(check.problems.value(0).text));
    }

    // The chain is checked with what waits while the server is away.
    void verifyIncludesWaitingRecords() {
        Rig rig;
        QVERIFY(rig.append(QStringLiteral("r0"), kNoon));
        rig.state->away = true;
        QVERIFY(rig.append(QStringLiteral("r1"), kNoon.addSecs(1)));
        rig.state->away = false;
        rig.state->storesBeforeAway = -1;
        // The server answers listings but the queue was not sent yet.
        const LedgerCheck check = rig.stores.ledger->verify(kSerial);
        QCOMPARE(check.records, 2);
        QVERIFY2(check.problems.isEmpty(), qPrintable(check.problems.value(0).text));
    }

    // Two processes store into one queue folder at once, then two send from it at once:
    // every item arrives, none twice.
    void twoProcessesShareOneQueue() {
        QTemporaryDir server;
        QTemporaryDir queueDir;
        constexpr int kEach = 25;
        const auto run = [&](const QStringList& mode, int count) {
            QProcess sharers[2];
            for (int b = 0; b < 2; ++b) {
                sharers[b].setProgram(QStringLiteral(QUEUESHARER_PATH));
                QStringList arguments = {server.path(), queueDir.path()};
                arguments << mode;
                if (count > 0) arguments << QStringLiteral("B%1").arg(b) << QString::number(count);
                sharers[b].setArguments(arguments);
            }
            for (QProcess& sharer : sharers) sharer.start();
            QList<QByteArray> outputs;
            for (QProcess& sharer : sharers) {
                if (!sharer.waitForFinished(kProcessWaitMs)) return outputs;
                if (sharer.exitStatus() != QProcess::NormalExit || sharer.exitCode() != 0) {
                    qWarning() << sharer.readAllStandardError();
                    return outputs;
                }
                outputs << sharer.readAllStandardOutput().trimmed();
            }
            return outputs;
        };
        const QList<QByteArray> stored = run({QStringLiteral("store")}, kEach);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(QDir(queueDir.path()).entryList({QStringLiteral("*.item")}, QDir::Files).size(),
                 2 * kEach);
        const QList<QByteArray> sent = run({QStringLiteral("send")}, 0);
        QCOMPARE(sent.size(), 2);
        int taken = 0;
        for (const QByteArray& line : sent) {
            const QList<QByteArray> counts = line.split(' ');
            QCOMPARE(counts.size(), 2);
            taken += counts.at(0).toInt();
            QCOMPARE(counts.at(1), QByteArray("0"));  // nothing found there already
        }
        QCOMPARE(taken, 2 * kEach);
        QVERIFY(QDir(queueDir.path()).entryList({QStringLiteral("*.item")}, QDir::Files).isEmpty());
        const FolderLedger ledger(server.path());
        QCOMPARE(ledger.records(kSerial).size(), 2 * kEach);
        const LedgerCheck check = ledger.verify(kSerial);
        QVERIFY2(check.problems.isEmpty(), qPrintable(check.problems.value(0).text));
        // Each process's records in the order it made them.
        for (int b = 0; b < 2; ++b) {
            QStringList mine;
            for (const QString& reason : reasonsOldestFirst(ledger.records(kSerial))) {
                if (reason.startsWith(QStringLiteral("B%1-").arg(b))) mine << reason;
            }
            QCOMPARE(mine.size(), kEach);
            for (int n = 0; n < kEach; ++n)
                QCOMPARE(mine.at(n), QStringLiteral("B%1-%2").arg(b).arg(n));
        }
    }

    // The queue of a server is the user's, one per server; the password takes no part.
    void defaultFolderPerServer() {
        const QString folder =
            StoreQueue::defaultFolder(QStringLiteral("postgresql://bench@db/zr58"));
        QVERIFY(folder.contains(QStringLiteral("/zr58-config/queue/")));
        QCOMPARE(StoreQueue::defaultFolder(QStringLiteral("postgresql://bench:secret@db/zr58")),
                 folder);
        QVERIFY(StoreQueue::defaultFolder(QStringLiteral("postgresql://bench@db2/zr58")) != folder);
    }

    void texts_data() {
        QTest::addColumn<int>("waiting");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << QStringLiteral("/q") << QString();
        QTest::newRow("status bar")
            << 3 << QString() << QStringLiteral("Не отправлено на сервер истории: 3");
        QTest::newRow("standard error")
            << 1 << QStringLiteral("/q")
            << QStringLiteral("Не отправлено на сервер истории: 1 (ждут в очереди %1)")
                   .arg(QDir::toNativeSeparators(QStringLiteral("/q")));
    }
    void texts() {
        QFETCH(int, waiting);
        QFETCH(QString, folder);
        QFETCH(QString, text);
        QCOMPARE(queueText(waiting, folder), text);
    }
};

QTEST_GUILESS_MAIN(TestStoreQueue)
#include "tst_storequeue.moc"
