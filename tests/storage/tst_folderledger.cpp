// The ledger in the history folder: records appended whole beside the taximeter's
// entries and listed newest first, each chain checked with its files (a changed byte, a
// removed record, two swapped, a file renamed, one unreadable), a folder that cannot be
// read told as such, and two benches appending at once losing no record.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "storage/folderledger.h"
#include "storage/settingshistory.h"

Q_DECLARE_METATYPE(zr58::ChainProblem::Kind)

using namespace zr58;

namespace {

const QDateTime kNoon(QDate(2027, 1, 4), QTime(12, 0), Qt::UTC);
const QString kSerial = QStringLiteral("580123");
constexpr int kProcessWaitMs = 240000;

LedgerRecord recordAt(const QDateTime& when, const QString& reason,
                      const QString& serial = kSerial) {
    LedgerRecord record;
    record.when = when;
    record.bench = QStringLiteral("bench1-9f3a05c2");
    record.technician = QStringLiteral("Иванов");
    record.reason = reason;
    record.operation = LedgerOperation::Write;
    record.serial = serial;
    record.firmware = 0x0401;
    record.after = {{QStringLiteral("wait_price"), QStringLiteral("Цена простоя"), reason,
                     QStringLiteral("руб./мин.")}};
    return record;
}

// Six records a minute apart; their files oldest first.
QStringList appendSix(FolderLedger& ledger) {
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        const std::optional<LedgerRecord> stored =
            ledger.append(recordAt(kNoon.addSecs(60 * i), QString::number(i)));
        if (!stored) return {};
        paths << ledger.pathOf(*stored);
    }
    return paths;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

}  // namespace

class TestFolderLedger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Appending fills previous and id, keeps each record later than the one it names
    // (also when the clock says otherwise), and lists newest first from files named by
    // the record alone, under <root>/<serial folder>/ledger/, apart from the history.
    void appendedRecordsFormTheChain() {
        QTemporaryDir dir;
        FolderLedger ledger(dir.path());
        QList<LedgerRecord> stored;
        for (int i = 0; i < 3; ++i) {
            // The same moment three times: the second and third are moved on by 1 ms.
            const std::optional<LedgerRecord> record =
                ledger.append(recordAt(kNoon, QString::number(i)));
            QVERIFY(record);
            stored << *record;
        }
        QCOMPARE(stored[0].previous, QString());
        QCOMPARE(stored[1].previous, stored[0].id);
        QCOMPARE(stored[2].previous, stored[1].id);
        QCOMPARE(stored[0].when, kNoon);
        QCOMPARE(stored[2].when, kNoon.addMSecs(2));
        for (const LedgerRecord& record : stored) QCOMPARE(recordId(record), record.id);

        QCOMPARE(ledger.records(kSerial), (QList<LedgerRecord>{stored[2], stored[1], stored[0]}));
        QCOMPARE(ledger.newest(kSerial), std::optional<LedgerRecord>(stored[2]));
        QCOMPARE(ledger.serials(), QStringList{kSerial});
        QCOMPARE(ledger.find(shortId(stored[1].id)), std::optional<LedgerRecord>(stored[1]));
        QCOMPARE(ledger.find(stored[1].id.toUpper()), std::optional<LedgerRecord>(stored[1]));
        QVERIFY(!ledger.find(stored[1].id.left(8)));
        QVERIFY(ledger.problem().isEmpty());

        const QString folder = dir.filePath(QStringLiteral("580123/ledger"));
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 (QStringList{FolderLedger::recordFileName(stored[0]),
                              FolderLedger::recordFileName(stored[1]),
                              FolderLedger::recordFileName(stored[2])}));
        QCOMPARE(FolderLedger::recordFileName(stored[0]),
                 QStringLiteral("20270104-120000-000_bench1-9f3a05c2_%1.json")
                     .arg(shortId(stored[0].id)));
        QCOMPARE(contentOf(ledger.pathOf(stored[1])), recordFileBytes(stored[1]));
        // The history's own listing does not take the ledger for entries or serials.
        const SettingsHistory history(dir.path());
        QVERIFY(history.entries(kSerial).isEmpty());
        QCOMPARE(history.serials(), QStringList{kSerial});
        QVERIFY(ledger.verify().problems.isEmpty());
        QCOMPARE(ledger.verify().records, 3);
    }

    // Taximeters keep chains of their own; one without a serial number its "no-serial" one.
    void eachTaximeterHasItsChain() {
        QTemporaryDir dir;
        FolderLedger ledger(dir.path());
        const std::optional<LedgerRecord> a = ledger.append(recordAt(kNoon, QStringLiteral("a")));
        const std::optional<LedgerRecord> b =
            ledger.append(recordAt(kNoon.addSecs(1), QStringLiteral("b"), QString()));
        QVERIFY(a && b);
        QCOMPARE(b->previous, QString());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("no-serial/ledger/")) +
                              FolderLedger::recordFileName(*b)));
        QCOMPARE(ledger.serials(), (QStringList{QString(), kSerial}));
        QCOMPARE(ledger.verify().records, 2);
        QVERIFY(ledger.verify().problems.isEmpty());
        QVERIFY(ledger.verify(QString()).problems.isEmpty());
    }

    // A bench that appended at the same moment as another (neither saw the other's record)
    // makes a branch: both name the same record. The branch verifies, the next append names
    // the newest record, and a change in either branch is still found.
    void branchesOfBenchesAtOnceVerify() {
        QTemporaryDir dir;
        FolderLedger ledger(dir.path());
        const std::optional<LedgerRecord> root =
            ledger.append(recordAt(kNoon, QStringLiteral("0")));
        const std::optional<LedgerRecord> mine =
            ledger.append(recordAt(kNoon.addSecs(10), QStringLiteral("mine")));
        QVERIFY(root && mine);
        LedgerRecord theirs = recordAt(kNoon.addSecs(11), QStringLiteral("theirs"));
        theirs.bench = QStringLiteral("bench2-00c0ffee");
        theirs.previous = root->id;  // the newest when that bench looked
        theirs.id = recordId(theirs);
        QVERIFY(writeRaw(ledger.pathOf(theirs), recordFileBytes(theirs)));
        const std::optional<LedgerRecord> next =
            ledger.append(recordAt(kNoon.addSecs(20), QStringLiteral("next")));
        QVERIFY(next);
        QCOMPARE(next->previous, theirs.id);
        QCOMPARE(ledger.records(kSerial).size(), 4);
        LedgerCheck check = ledger.verify(kSerial);
        QVERIFY2(check.problems.isEmpty(), qPrintable(check.problems.value(0).text));

        QVERIFY(QFile::remove(ledger.pathOf(*mine)));  // a branch's end: nothing names it
        QVERIFY(ledger.verify(kSerial).problems.isEmpty());
        QByteArray bytes = contentOf(ledger.pathOf(theirs));
        bytes.replace("theirs", "THEIRS");
        QVERIFY(writeRaw(ledger.pathOf(theirs), bytes));
        check = ledger.verify(kSerial);
        QVERIFY(!check.problems.isEmpty());
        QCOMPARE(check.problems.constFirst().recordId, theirs.id);
        QCOMPARE(check.problems.constFirst().kind, ChainProblem::Kind::Changed);
    }

    // Whatever is done to the files, the first record that is not what the chain says is
    // named with its file.
    void damageIsNamed_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("index");  // the record (0 oldest) damaged
        QTest::addColumn<ChainProblem::Kind>("kind");
        for (int i : {0, 2, 5}) {
            QTest::addRow("byte of record %d changed", i)
                << QStringLiteral("byte") << i << ChainProblem::Kind::Changed;
            QTest::addRow("record %d cut", i)
                << QStringLiteral("cut") << i << ChainProblem::Kind::Changed;
        }
        for (int i : {0, 2, 4}) {
            QTest::addRow("record %d removed", i)
                << QStringLiteral("remove") << i << ChainProblem::Kind::Missing;
        }
        QTest::newRow("records 1 and 3 swapped")
            << QStringLiteral("swap") << 1 << ChainProblem::Kind::OutOfOrder;
        QTest::newRow("record 2 renamed later")
            << QStringLiteral("rename") << 2 << ChainProblem::Kind::OutOfOrder;
        QTest::newRow("record 2 copied")
            << QStringLiteral("copy") << 2 << ChainProblem::Kind::OutOfOrder;
        QTest::newRow("record 3 unreadable")
            << QStringLiteral("unreadable") << 3 << ChainProblem::Kind::Unreadable;
    }
    void damageIsNamed() {
        QFETCH(QString, damage);
        QFETCH(int, index);
        QFETCH(ChainProblem::Kind, kind);
        QTemporaryDir dir;
        FolderLedger ledger(dir.path());
        const QStringList paths = appendSix(ledger);
        QCOMPARE(paths.size(), 6);
        const QList<LedgerRecord> records = ledger.records(kSerial);  // newest first
        const LedgerRecord& damaged = records[5 - index];
        const QString& path = paths[index];
        QString namedPath = path;
        if (damage == QLatin1String("byte")) {
            QByteArray bytes = contentOf(path);
            const qsizetype at = bytes.indexOf("Иванов") + 2;
            bytes[at] = char(bytes[at] ^ 0x01);
            QVERIFY(writeRaw(path, bytes));
        } else if (damage == QLatin1String("cut")) {
            QVERIFY(writeRaw(path, contentOf(path).chopped(20)));
        } else if (damage == QLatin1String("remove")) {
            QVERIFY(QFile::remove(path));
            namedPath = paths[index + 1];  // the record that names the removed one
        } else if (damage == QLatin1String("swap")) {
            const QByteArray one = contentOf(paths[1]);
            QVERIFY(writeRaw(paths[1], contentOf(paths[3])));
            QVERIFY(writeRaw(paths[3], one));
        } else if (damage == QLatin1String("rename")) {
            namedPath = QString(path).replace(QStringLiteral("-120200-000_"),
                                              QStringLiteral("-120230-000_"));
            QVERIFY(QFile::rename(path, namedPath));
        } else if (damage == QLatin1String("copy")) {
            namedPath =
                QString(path).replace(QStringLiteral("_bench1-"), QStringLiteral("_bench2-"));
            QVERIFY(QFile::copy(path, namedPath));
        } else if (damage == QLatin1String("unreadable")) {
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
            QFile probe(path);
            if (probe.open(QIODevice::ReadOnly)) QSKIP("this user reads every file");
        }

        const LedgerCheck check = ledger.verify(kSerial);
        QVERIFY(!check.problems.isEmpty());
        const ChainProblem& first = check.problems.constFirst();
        QCOMPARE(first.kind, kind);
        QCOMPARE(first.recordId, damaged.id);
        QCOMPARE(first.path, namedPath);
        QVERIFY2(first.text.contains(shortId(damaged.id)), qPrintable(first.text));
        // The other taximeters' chains and the whole ledger's check tell the same.
        QCOMPARE(ledger.verify().problems.constFirst().recordId, damaged.id);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // A missing or unreadable folder is a ledger that cannot be read, not an empty one.
    void unreadableLedgerIsAProblem() {
        QTemporaryDir dir;
        QVERIFY(!FolderLedger(dir.filePath(QStringLiteral("none"))).problem().isEmpty());
        // A file where a taximeter's ledger folder should be.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("580124")));
        QVERIFY(writeRaw(dir.filePath(QStringLiteral("580124/ledger")), "x"));
        QVERIFY(FolderLedger(dir.path()).problem().contains(QStringLiteral("не папка")));
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("580124/ledger"))));
        FolderLedger ledger(dir.path());
        QVERIFY(ledger.append(recordAt(kNoon, QStringLiteral("a"))));
        QVERIFY(ledger.problem().isEmpty());
        const QString folder = dir.filePath(QStringLiteral("580123/ledger"));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::WriteOwner));
        if (QDir(folder).entryList(QDir::Files).size() == 1) {
            QFile::setPermissions(
                folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("this user reads every folder");
        }
        const QString problem = ledger.problem();
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY2(problem.contains(QDir::toNativeSeparators(folder)), qPrintable(problem));
    }

    // Two benches appending 500 records each to one taximeter at the same moment: every
    // record is there once, no temporary is left, and the chain (branches and all) holds.
    void twoBenchesAppendingLoseNoRecord() {
        QTemporaryDir dir;
        constexpr int kEach = 500;
        QProcess benches[2];
        for (int b = 0; b < 2; ++b) {
            benches[b].setProgram(QStringLiteral(LEDGERAPPENDER_PATH));
            benches[b].setArguments(
                {dir.path(), kSerial, QString::number(b), QString::number(kEach)});
        }
        for (QProcess& bench : benches) bench.start();
        for (QProcess& bench : benches) {
            QVERIFY(bench.waitForFinished(kProcessWaitMs));
            QVERIFY2(bench.exitStatus() == QProcess::NormalExit && bench.exitCode() == 0,
                     bench.readAllStandardError().constData());
            QCOMPARE(bench.readAllStandardOutput().trimmed(), QByteArray::number(kEach));
        }
        const FolderLedger ledger(dir.path());
        const QList<LedgerRecord> records = ledger.records(kSerial);
        QSet<QString> reasons;
        for (const LedgerRecord& record : records) reasons.insert(record.reason);
        QCOMPARE(records.size(), 2 * kEach);
        QCOMPARE(reasons.size(), 2 * kEach);
        for (int b = 0; b < 2; ++b) {
            for (int n = 0; n < kEach; ++n)
                QVERIFY(reasons.contains(QStringLiteral("%1-%2").arg(b).arg(n)));
        }
        const QStringList files = QDir(dir.filePath(QStringLiteral("580123/ledger")))
                                      .entryList(QDir::Files | QDir::NoDotAndDotDot);
        QCOMPARE(files.size(), 2 * kEach);
        const LedgerCheck check = ledger.verify(kSerial);
        QCOMPARE(check.records, 2 * kEach);
        QVERIFY2(check.problems.isEmpty(), qPrintable(check.problems.value(0).text));
    }
};

QTEST_GUILESS_MAIN(TestFolderLedger)
#include "tst_folderledger.moc"
