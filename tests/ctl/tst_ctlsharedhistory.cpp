// One history folder for several benches: two processes store 1,000 entries each for the
// same taximeters into one folder at the same time; every entry is there, whole and
// once, and zr58ctl history --history-dir lists them newest first.

#include <QtTest>

#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "ctl_fixture.h"
#include "storage/settingshistory.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Passed to each storer and expected back on its standard output. The run makes 2 * 1000 = 2000
// entries in all.
constexpr int kEntriesPerBench = 1000;
// The order counts: history.serials() is compared with this list as it stands, and a serial's
// index is also the first n stored for it.
const QStringList kSerials = {"810001", "810002", "810003"};

// As the storer makes them.
QByteArray storedBytes(int mark, int n) {
    // The mark tells the two processes apart and n tells one process's entries apart, so no two
    // calls of the test give equal bytes. n must stay within 16 bits.
    SettingsBlock block;
    block.setU8(Field::NightStartHour, uint8_t(mark));
    block.setU16(Field::WaitPrice, uint16_t(n));
    return encodeSettingsFile(block, 0x0401);
}

}  // namespace

class TestCtlSharedHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Benches that store the same settings of one taximeter at the same moment keep one
    // entry between them.
    void sameSettingsFromSeveralBenchesKeptOnce() {
        CtlFixture f;
        QVERIFY(f.isValid());
        const QString root = f.path(QStringLiteral("share/history"));
        constexpr int kBenches = 4;
        QProcess benches[kBenches];
        for (QProcess& bench : benches) {
            bench.setProgram(QStringLiteral(HISTORYSTORER_PATH));
            bench.setArguments({root, QStringLiteral("-7"), QStringLiteral("5"), kSerials[0]});
        }
        for (QProcess& bench : benches) bench.start();
        int stored = 0;
        for (QProcess& bench : benches) {
            QVERIFY(bench.waitForFinished(kProcessWaitMs));
            QVERIFY2(bench.exitStatus() == QProcess::NormalExit && bench.exitCode() == 0,
                     bench.readAllStandardError().constData());
            stored += bench.readAllStandardOutput().trimmed().toInt();
        }
        QCOMPARE(stored, 1);
        QCOMPARE(SettingsHistory(root).entries(kSerials[0]).size(), 1);
        QCOMPARE(QDir(root + u'/' + kSerials[0]).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void twoBenchesStoreIntoOneFolder() {
        CtlFixture f;
        QVERIFY(f.isValid());
        const QString root = f.path(QStringLiteral("share/history"));
        QProcess benches[2];
        for (int mark = 1; mark <= 2; ++mark) {
            QProcess& bench = benches[mark - 1];
            bench.setProgram(QStringLiteral(HISTORYSTORER_PATH));
            bench.setArguments(
                QStringList{root, QString::number(mark), QString::number(kEntriesPerBench)} +
                kSerials);
            // Both processes are started before either is waited for, otherwise their writes to
            // the folder would not overlap.
            bench.start();
        }
        for (QProcess& bench : benches) {
            QVERIFY(bench.waitForFinished(kProcessWaitMs));
            // An exit code means something only after a normal exit, so the status is tested
            // first.
            QVERIFY2(bench.exitStatus() == QProcess::NormalExit && bench.exitCode() == 0,
                     bench.readAllStandardError().constData());
            QCOMPARE(bench.readAllStandardOutput().trimmed(), QByteArray::number(kEntriesPerBench));
        }

        // Every entry, whole and once: the settings each stored, and nothing else.
        const SettingsHistory history(root);
        QCOMPARE(history.serials(), kSerials);
        int listed = 0;
        for (int s = 0; s < kSerials.size(); ++s) {
            QSet<QByteArray> expected;
            for (int mark = 1; mark <= 2; ++mark) {
                // Entry n belongs to serial n % 3. Serial 0 gets n = 0, 3, ... 999, which is 334
                // entries per bench, and the other two get 333 each. Over both benches that is 668
                // + 666 + 666 = 2000.
                for (int n = s; n < kEntriesPerBench; n += int(kSerials.size()))
                    expected.insert(storedBytes(mark, n));
            }
            const QList<HistoryEntry> entries = history.entries(kSerials[s]);
            // The set alone would hide an entry listed twice. With the list and the set both of
            // the expected size, there are no duplicates.
            QCOMPARE(entries.size(), expected.size());
            QSet<QByteArray> found;
            for (const HistoryEntry& entry : entries) found.insert(entryBytes(entry));
            QCOMPARE(found.size(), expected.size());
            QVERIFY(found == expected);
            listed += int(entries.size());
        }
        QCOMPARE(listed, 2 * kEntriesPerBench);
        // No temporary file left behind.
        for (const QString& serial : kSerials) {
            // QDir::Hidden brings dot files into the count, so a leftover under a hidden name
            // fails the comparison too.
            QCOMPARE(QDir(root + u'/' + serial).entryList(QDir::Files | QDir::Hidden).size(),
                     history.entries(serial).size());
        }

        // zr58ctl lists them all, newest first.
        const CtlRun run = f.run({"history", "--json", "--history-dir", root});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QString error;
        const std::optional<QJsonObject> json = jsonObjectOf(run.out, &error);
        QVERIFY2(json, qPrintable(error));
        const QJsonArray taximeters = json->value(QStringLiteral("taximeters")).toArray();
        QCOMPARE(taximeters.size(), kSerials.size());
        int shown = 0;
        for (const QJsonValue& taximeter : taximeters) {
            const QJsonArray entries = taximeter[QStringLiteral("entries")].toArray();
            // Starts invalid for each taximeter, so the order is checked within one taximeter and
            // not across them.
            QDateTime previous;
            for (const QJsonValue& entry : entries) {
                const QDateTime when = QDateTime::fromString(
                    entry[QStringLiteral("time")].toString(), Qt::ISODateWithMs);
                QVERIFY(when.isValid());
                // Equal times are accepted, since two processes can store within the same
                // millisecond.
                if (previous.isValid()) QVERIFY(when <= previous);
                previous = when;
            }
            shown += int(entries.size());
        }
        QCOMPARE(shown, 2 * kEntriesPerBench);
    }
};

QTEST_GUILESS_MAIN(TestCtlSharedHistory)
#include "tst_ctlsharedhistory.moc"
