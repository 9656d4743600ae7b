// The recent-files list: order and the eight-entry cap, duplicates and the caption
// substring rule, removal of a clicked entry with the digits it leaves behind.

#include <QSignalSpy>
#include <QtTest>

#include "storage/recentfiles.h"

using namespace zr58;

namespace {

// Drives a RecentFiles through add() and removeClicked() and compares the captions, paths and
// digits it then lists. Each test builds its own list, so no state passes from one to the next.
// The helpers turn file numbers into paths and entries into captions, which lets an expected list
// be written as digits plus file numbers. Where a QSignalSpy is attached, it counts changed(), so
// a test can tell a real change from a call that did nothing.
QStringList captionsOf(const RecentFiles& recent) {
    QStringList captions;
    for (const RecentEntry& entry : recent.entries()) captions.append(entry.caption());
    return captions;
}

QString fileNo(int n) { return QString("/data/taxi%1.zrs").arg(n); }

// Number 1 goes in first and so ends up lowest: a count of 4 lists taxi4, taxi3, taxi2, taxi1.
void addFiles(RecentFiles& recent, int count) {
    for (int n = 1; n <= count; ++n) recent.add(fileNo(n));
}

}  // namespace

class TestRecentFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A new list has no separator, so this also shows that an ignored path does not switch it on.
    void emptyPathIsIgnored() {
        RecentFiles recent;
        QSignalSpy changed(&recent, &RecentFiles::changed);
        recent.add(QString());
        QVERIFY(recent.entries().isEmpty());
        QVERIFY(!recent.separatorShown());
        QCOMPARE(changed.count(), 0);
    }

    // The captions go up to eight, but storedPaths() stops at seven: after eight adds, "&8" with
    // taxi1 is listed and yet absent from the stored column.
    void newestIsOnTopAndTheListKeepsEight_data() {
        QTest::addColumn<int>("added");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("stored");
        QStringList eight;
        for (int n = 8, d = 1; n >= 1; --n, ++d) eight << QString("&%1 %2").arg(d).arg(fileNo(n));
        QStringList nine;
        // The loop ends at 2 because the ninth add pushes taxi1 out: "&1" is taxi9 and "&8" is
        // taxi2.
        for (int n = 9, d = 1; n >= 2; --n, ++d) nine << QString("&%1 %2").arg(d).arg(fileNo(n));
        QTest::newRow("one") << 1 << QStringList{"&1 " + fileNo(1)} << QStringList{fileNo(1)};
        QTest::newRow("three") << 3
                               << QStringList{"&1 " + fileNo(3), "&2 " + fileNo(2),
                                              "&3 " + fileNo(1)}
                               << QStringList{fileNo(3), fileNo(2), fileNo(1)};
        QTest::newRow("eight") << 8 << eight
                               << QStringList{fileNo(8), fileNo(7), fileNo(6), fileNo(5),
                                              fileNo(4), fileNo(3), fileNo(2)};
        QTest::newRow("nine drops the oldest")
            << 9 << nine << QStringList{fileNo(9), fileNo(8), fileNo(7), fileNo(6),
                                        fileNo(5), fileNo(4), fileNo(3)};
    }
    void newestIsOnTopAndTheListKeepsEight() {
        QFETCH(int, added);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, stored);
        RecentFiles recent;
        QSignalSpy changed(&recent, &RecentFiles::changed);
        addFiles(recent, added);
        QCOMPARE(captionsOf(recent), captions);
        QCOMPARE(recent.storedPaths(), stored);
        QVERIFY(recent.separatorShown());
        // One signal per add, also for the ninth, which both inserts an entry and drops one.
        QCOMPARE(changed.count(), added);
    }

    // The list is 4, 3, 2, 1 before the repeated add. Entry 2 leaves third place for the top, 4
    // and 3 each move down one digit, and 1 keeps "&4".
    void anExistingPathMovesToTheTop() {
        RecentFiles recent;
        addFiles(recent, 4);
        recent.add(fileNo(2));
        QCOMPARE(captionsOf(recent), (QStringList{"&1 " + fileNo(2), "&2 " + fileNo(4),
                                                  "&3 " + fileNo(3), "&4 " + fileNo(1)}));
    }

    // Every entry whose caption contains the new path goes, not only an equal one.
    void entriesContainingThePathAreDropped_data() {
        QTest::addColumn<QStringList>("before");  // added in this order
        QTest::addColumn<QString>("added");
        QTest::addColumn<QStringList>("paths");  // afterwards, top first
        // "/d/a.zrs.bak" contains "/d/a.zrs" and goes, although it names another file.
        QTest::newRow("further extension") << QStringList{"/d/a.zrs.bak", "/d/b.zrs"} << "/d/a.zrs"
                                           << QStringList{"/d/a.zrs", "/d/b.zrs"};
        // Both files below "/d/x" contain that path, so a single add removes two entries.
        QTest::newRow("folder prefix") << QStringList{"/d/x/a.zrs", "/e/b.zrs", "/d/x/c.zrs"}
                                       << "/d/x" << QStringList{"/d/x", "/e/b.zrs"};
        QTest::newRow("letter case counts")
            << QStringList{"/D/A.ZRS"} << "/d/a.zrs" << QStringList{"/d/a.zrs", "/D/A.ZRS"};
        // "&2 /d/b.zrs" contains "2 /d/b" although its path does not.
        QTest::newRow("digit and blank of the caption")
            << QStringList{"/d/b.zrs", "/d/a.zrs"} << "2 /d/b" << QStringList{"2 /d/b", "/d/a.zrs"};
        // The test runs one way: the old caption must contain the new path. "&1 /d/a" does not
        // contain "/d/a.zrs", so it stays.
        QTest::newRow("shorter path kept")
            << QStringList{"/d/a"} << "/d/a.zrs" << QStringList{"/d/a.zrs", "/d/a"};
    }
    void entriesContainingThePathAreDropped() {
        QFETCH(QStringList, before);
        QFETCH(QString, added);
        QFETCH(QStringList, paths);
        RecentFiles recent;
        for (const QString& path : before) recent.add(path);
        recent.add(added);
        QStringList now;
        QList<int> digits;
        for (const RecentEntry& entry : recent.entries()) {
            now.append(entry.path);
            digits.append(entry.digit);
        }
        QCOMPARE(now, paths);
        // After an add the digits run from 1 without a gap, wherever in the list entries were
        // dropped.
        QList<int> expectedDigits;
        for (int d = 1; d <= paths.size(); ++d) expectedDigits.append(d);
        QCOMPARE(digits, expectedDigits);
    }

    void aClickedEntryGoesAndTheOthersKeepTheirDigits() {
        RecentFiles recent;
        addFiles(recent, 5);  // &1 taxi5 ... &5 taxi1
        // Attached after the five adds, so that the count of 1 below belongs to the removal alone.
        QSignalSpy changed(&recent, &RecentFiles::changed);

        // Held as a copy, because the removal takes this very entry out of the list.
        const RecentEntry third = recent.entries().at(2);
        QCOMPARE(third.caption(), "&3 " + fileNo(3));
        QVERIFY(recent.removeClicked(third));

        QCOMPARE(captionsOf(recent), (QStringList{"&1 " + fileNo(5), "&2 " + fileNo(4),
                                                  "&4 " + fileNo(2), "&5 " + fileNo(1)}));
        // Stored paths carry no digits, so the gap at "&3" does not show here.
        QCOMPARE(recent.storedPaths(), (QStringList{fileNo(5), fileNo(4), fileNo(2), fileNo(1)}));
        QCOMPARE(changed.count(), 1);

        // The next add numbers the list afresh and closes the gap: taxi5 goes from "&1" to "&2"
        // and taxi4 from "&2" to "&3", while taxi2 and taxi1 land on the digits they already had.
        recent.add(fileNo(9));
        QCOMPARE(captionsOf(recent),
                 (QStringList{"&1 " + fileNo(9), "&2 " + fileNo(5), "&3 " + fileNo(4),
                              "&4 " + fileNo(2), "&5 " + fileNo(1)}));
    }

    // The caption is matched ignoring letter case, but its digit still picks the entry.
    void clickRemovalIgnoresCaseButNotTheDigit() {
        RecentFiles recent;
        recent.add("/d/a.zrs");
        // Differs from the first path in letter case only. add() minds the case, so both stay
        // listed.
        recent.add("/D/A.zrs");  // &1 /D/A.zrs, &2 /d/a.zrs
        QCOMPARE(recent.entries().size(), 2);

        // Ignoring case, this path fits both entries; the digit 2 makes it the lower one.
        QVERIFY(recent.removeClicked(RecentEntry{2, "/d/A.ZRS"}));
        QCOMPARE(captionsOf(recent), QStringList{"&1 /D/A.zrs"});

        // The path now equals the remaining entry exactly, but that entry has digit 1, so nothing
        // is removed.
        QVERIFY(!recent.removeClicked(RecentEntry{2, "/D/A.zrs"}));
        QCOMPARE(recent.entries().size(), 1);
    }

    void removingAnUnknownEntryChangesNothing() {
        RecentFiles recent;
        addFiles(recent, 2);
        QSignalSpy changed(&recent, &RecentFiles::changed);
        // Digit 1 is in use, but by taxi2: a matching digit without a matching path removes
        // nothing.
        QVERIFY(!recent.removeClicked(RecentEntry{1, fileNo(7)}));
        QCOMPARE(recent.entries().size(), 2);
        QCOMPARE(changed.count(), 0);
    }

    // The separator appears with the first entry and is not taken back when the last one goes.
    void separatorStaysWhenTheListEmpties() {
        RecentFiles recent;
        recent.add(fileNo(1));
        QVERIFY(recent.removeClicked(recent.entries().first()));
        QVERIFY(recent.entries().isEmpty());
        QVERIFY(recent.separatorShown());
    }

    void menuTextShowsAmpersandsOfThePath() {
        const RecentEntry entry{3, "/d/R&D/a.zrs"};
        QCOMPARE(entry.caption(), QString("&3 /d/R&D/a.zrs"));
        // Qt menus read a single ampersand as the shortcut mark, so the one in the path is doubled
        // to be displayed, while the one before the digit stays single and makes 3 the shortcut
        // key.
        QCOMPARE(entry.menuText(), QString("&3 /d/R&&D/a.zrs"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include must follow because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
