// Settings files on disk: what a save writes for each firmware, what a load takes from
// whole, short and foreign files, and that a failed save never damages an existing file.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <csignal>
#endif

#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "storage/settingsfileio.h"

using namespace zr58;

// Saves and loads settings files in a temporary folder, then compares the bytes on disk, the
// outcome, and the block and version the caller passed in. patterned() fills blocks so that two
// seeds differ at each offset, which lets a load test tell bytes taken from the file from bytes
// left alone. sectionsOfKind() states independently which sections a file kind carries, and
// offsetsOutside() gives the rest, which a load must not touch. The tests share m_dir, and
// cleanup() empties it after each data row, so a listing of the folder also shows whether a save
// left a stray file.
Q_DECLARE_METATYPE(zr58::LoadOutcome)
Q_DECLARE_METATYPE(zr58::Region)

namespace {

SettingsBlock patterned(uint8_t seed) {
    SettingsBlock block;
    // Each byte is the seed plus 7 times its offset, modulo 256: seed 11 gives 11, 18, 25 and so
    // on. Neighbours differ, so a section read one byte off is noticed.
    for (int i = 0; i < kBlockSize; ++i) block.setU8(i, static_cast<uint8_t>(seed + 7 * i));
    return block;
}

// Sections in the order they lie in the file; anything but '1' and '2' is taken as kind 3. After
// the three-byte heading, the lengths 17, 41 and 53 tested below mean 14 bytes for Tariff, 24 for
// Option and TravelPoints together, and 12 for Extra.
QList<Region> sectionsOfKind(char kind) {
    if (kind == '1') return {Regions::Tariff};
    if (kind == '2') return {Regions::Tariff, Regions::Option, Regions::TravelPoints};
    return {Regions::Tariff, Regions::Option, Regions::TravelPoints, Regions::Extra};
}

// Gives an empty array both for an empty file and for one that cannot be opened, so callers
// compare with a known size or content.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing empties an existing file first. The file is closed on return, so the next
// step finds the bytes on disk.
bool writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Offsets of the block that lie in none of the regions.
QList<int> offsetsOutside(const QList<Region>& regions) {
    QList<int> offsets;
    for (int i = 0; i < kBlockSize; ++i) {
        bool inside = false;
        // The end is exclusive: a region at offset 10 with size 4 covers 10 to 13, and 14 is
        // already outside.
        for (const Region& r : regions) inside = inside || (i >= r.offset && i < r.offset + r.size);
        if (!inside) offsets.append(i);
    }
    return offsets;
}

QStringList entriesOf(const QString& folder) {
    // Hidden names are listed too, so a temporary file starting with a dot would be found. Leaving
    // out the dot entries matters for cleanup(), which removes every name it gets.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

// Holds one temporary folder for all tests. They reuse fixed file names, which works only because
// the folder is emptied between them.
class TestSettingsFileIo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Stops a test before it starts if the temporary folder could not be made.
    void init() { QVERIFY(m_dir.isValid()); }
    // Qt Test calls this after each data row, also after a failed one, so leftovers of one row
    // cannot affect the next.
    void cleanup() {
        for (const QString& name : entriesOf(m_dir.path())) {
            QFileInfo info(m_dir.filePath(name));
            // A folder goes with everything in it, as QFile::remove takes only files.
            if (info.isDir())
                QDir(info.filePath()).removeRecursively();
            else
                QFile::remove(info.filePath());
        }
    }

    // The rows stand on both sides of each change of kind: 0x0204 and 0x0205, then 0x02FF and
    // 0x0300. The high byte is the major version and the low byte the minor one.
    void saveWritesTheKindOfTheFirmware_data() {
        QTest::addColumn<int>("fw");
        QTest::addColumn<char>("kind");
        QTest::addColumn<int>("length");
        QTest::newRow("0x0204") << 0x0204 << '1' << 17;
        QTest::newRow("0x0205") << 0x0205 << '2' << 41;
        QTest::newRow("0x02FF") << 0x02FF << '2' << 41;
        QTest::newRow("0x0300") << 0x0300 << '3' << 53;
        QTest::newRow("0x0401") << 0x0401 << '3' << 53;
    }
    void saveWritesTheKindOfTheFirmware() {
        QFETCH(int, fw);
        QFETCH(char, kind);
        QFETCH(int, length);
        const SettingsBlock block = patterned(11);
        const QString path = m_dir.filePath("out.zrs");

        QVERIFY(SaveSettingsFile(path, block, static_cast<uint16_t>(fw)));

        const QByteArray file = readAll(path);
        QCOMPARE(file.size(), length);
        QCOMPARE(file.left(3), QByteArray("ZR") + kind);
        // Starts behind the heading, "ZR" and the kind, and moves on by each section's size. For
        // kind 1 it ends at 3 + 14 = 17, the whole file, so no byte goes unchecked.
        int at = 3;
        for (const Region& section : sectionsOfKind(kind)) {
            QCOMPARE(file.mid(at, section.size), block.region(section));
            at += section.size;
        }
    }

    // Takes the same firmware rows; their length column is simply not fetched here.
    void saveAndLoadRoundTrip_data() { saveWritesTheKindOfTheFirmware_data(); }
    void saveAndLoadRoundTrip() {
        QFETCH(int, fw);
        QFETCH(char, kind);
        const SettingsBlock saved = patterned(11);
        // Differs from the saved block at every offset, so a byte that kept its value cannot be
        // mistaken for one that was loaded.
        const SettingsBlock before = patterned(200);
        const QString path = m_dir.filePath("trip.zrs");
        QVERIFY(SaveSettingsFile(path, saved, static_cast<uint16_t>(fw)));

        SettingsBlock loaded = before;
        // Already known, so the load must leave it as it is; unknown versions are tested
        // separately below.
        uint16_t version = static_cast<uint16_t>(fw);
        QCOMPARE(LoadSettingsFile(path, loaded, version), LoadOutcome::Loaded);

        QCOMPARE(version, static_cast<uint16_t>(fw));
        const QList<Region> carried = sectionsOfKind(kind);
        for (const Region& section : carried)
            QCOMPARE(loaded.region(section), saved.region(section));
        // Counters, password, firmware word and sections the kind lacks keep their values.
        for (int offset : offsetsOutside(carried)) QCOMPARE(loaded.u8(offset), before.u8(offset));
    }

    void saveReplacesALongerFile() {
        const QString path = m_dir.filePath("old.zrs");
        // Longer than any settings file: a save that only wrote over the beginning would leave 83
        // of these bytes behind the 17 new ones.
        QVERIFY(writeRaw(path, QByteArray(100, 'x')));

        QVERIFY(SaveSettingsFile(path, patterned(3), 0x0204));

        const QByteArray file = readAll(path);
        QCOMPARE(file.size(), 17);
        QVERIFY(file.startsWith("ZR1"));
        // Only the target may be there; a temporary file left by the save would be a second name.
        QCOMPARE(entriesOf(m_dir.path()), QStringList{"old.zrs"});
    }

    // A file that ends early is damaged at every length: refused, block and version as
    // they were.
    void loadRefusesACutFile_data() {
        QTest::addColumn<uint16_t>("fwOfKind");
        QTest::addColumn<int>("length");
        for (const uint16_t fw : {uint16_t(0x0204), uint16_t(0x0206), uint16_t(0x0401)}) {
            // The encoder gives the whole length for each kind: 17, 41 and 53 bytes.
            const int whole = int(encodeSettingsFile(patterned(5), fw).size());
            // Starts at 3, a complete heading with no data, and ends one byte short of whole. That
            // makes 14, 38 and 50 rows for the three kinds.
            for (int length = 3; length < whole; ++length)
                QTest::addRow("%04x, %d of %d", fw, length, whole) << fw << length;
        }
    }
    void loadRefusesACutFile() {
        QFETCH(uint16_t, fwOfKind);
        QFETCH(int, length);
        const QString full = m_dir.filePath("full.zrs");
        QVERIFY(SaveSettingsFile(full, patterned(5), fwOfKind));
        const QString path = m_dir.filePath("short.zrs");
        QVERIFY(writeRaw(path, readAll(full).left(length)));

        const SettingsBlock before = patterned(99);
        SettingsBlock block = before;
        // Zero stands for an unknown version, which a successful load would fill in; finding it
        // still zero shows that the refusal changed nothing.
        uint16_t fw = 0;
        QCOMPARE(LoadSettingsFile(path, block, fw), LoadOutcome::Corrupt);
        QCOMPARE(block, before);
        QCOMPARE(fw, uint16_t(0));
        // Inspecting the file must agree with loading it, so a cut file is not reported as
        // complete.
        QVERIFY(!inspectSettingsFile(path).complete());
    }

    void loadIgnoresBytesAfterTheLastSection() {
        const QString path = m_dir.filePath("long.zrs");
        QVERIFY(SaveSettingsFile(path, patterned(5), 0x0204));
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // The 17 bytes grow to 77, more than the 53 of the longest kind. A load that chose its
        // sections by file size instead of by kind would change bytes outside Tariff.
        file.write(QByteArray(60, '\x55'));
        // Closed before loading, so the added bytes are no longer in this object's buffer but in
        // the file.
        file.close();

        const SettingsBlock before = patterned(99);
        SettingsBlock block = before;
        uint16_t fw = 0x0401;
        QCOMPARE(LoadSettingsFile(path, block, fw), LoadOutcome::Loaded);
        QCOMPARE(block.region(Regions::Tariff), patterned(5).region(Regions::Tariff));
        for (int offset : offsetsOutside({Regions::Tariff}))
            QCOMPARE(block.u8(offset), before.u8(offset));
    }

    void loadRefusesForeignFiles_data() {
        QTest::addColumn<QByteArray>("content");
        // With a three-byte heading this makes 53 bytes, enough for any kind, so those rows can be
        // refused only for the heading.
        const QByteArray body(50, '\x21');
        // The letters of the heading must be capitals, both of them, as the next row shows.
        QTest::newRow("small magic") << QByteArray("zr1") + body;
        QTest::newRow("half small magic") << QByteArray("Zr2") + body;
        QTest::newRow("kind 0") << QByteArray("ZR0") + body;
        QTest::newRow("kind 4") << QByteArray("ZR4") + body;
        // Too short to hold a kind, like the two rows after it; the load must not read past the
        // end.
        QTest::newRow("magic only") << QByteArray("ZR");
        QTest::newRow("one byte") << QByteArray("Z");
        QTest::newRow("empty") << QByteArray();
    }
    void loadRefusesForeignFiles() {
        QFETCH(QByteArray, content);
        const QString path = m_dir.filePath("foreign.zrs");
        QVERIFY(writeRaw(path, content));

        const SettingsBlock before = patterned(42);
        SettingsBlock block = before;
        uint16_t fw = 0;
        QCOMPARE(LoadSettingsFile(path, block, fw), LoadOutcome::Corrupt);
        QCOMPARE(block, before);
        QCOMPARE(fw, uint16_t(0));
    }

    // A file tells its kind but not the exact version, so a load can only assume one when the
    // caller has none: 0x0108, 0x0206 or 0x0401 for kinds 1, 2 and 3. That is why a file saved for
    // 0x0205 comes back as 0x0206.
    void loadAssumesFirmwareOnlyWhenUnknown_data() {
        QTest::addColumn<int>("savedWith");
        QTest::addColumn<int>("fwBefore");
        QTest::addColumn<int>("fwAfter");
        QTest::newRow("kind 1, unknown") << 0x0204 << 0 << 0x0108;
        QTest::newRow("kind 2, unknown") << 0x0205 << 0 << 0x0206;
        QTest::newRow("kind 3, unknown") << 0x0300 << 0 << 0x0401;
        // A version the caller already knows wins, even where that firmware would save another
        // kind.
        QTest::newRow("kind 1, known 4.1") << 0x0204 << 0x0401 << 0x0401;
        QTest::newRow("kind 3, known 2.6") << 0x0401 << 0x0206 << 0x0206;
    }
    void loadAssumesFirmwareOnlyWhenUnknown() {
        QFETCH(int, savedWith);
        QFETCH(int, fwBefore);
        QFETCH(int, fwAfter);
        const QString path = m_dir.filePath("fw.zrs");
        QVERIFY(SaveSettingsFile(path, patterned(1), static_cast<uint16_t>(savedWith)));

        SettingsBlock block = patterned(77);
        uint16_t fw = static_cast<uint16_t>(fwBefore);
        QCOMPARE(LoadSettingsFile(path, block, fw), LoadOutcome::Loaded);
        QCOMPARE(fw, static_cast<uint16_t>(fwAfter));
        // The firmware word inside the block is never part of a file.
        QCOMPARE(block.firmwareWord(), patterned(77).firmwareWord());
    }

    void loadReportsAFileThatCannotBeOpened_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("makeFolder");
        QTest::newRow("missing") << "missing.zrs" << false;
        // The name exists but cannot be opened as a file, so the outcome is CannotOpen and not
        // Corrupt.
        QTest::newRow("a folder") << "folder.zrs" << true;
    }
    void loadReportsAFileThatCannotBeOpened() {
        QFETCH(QString, name);
        QFETCH(bool, makeFolder);
        if (makeFolder) QVERIFY(QDir(m_dir.path()).mkdir(name));

        const SettingsBlock before = patterned(8);
        SettingsBlock block = before;
        uint16_t fw = 0;
        QCOMPARE(LoadSettingsFile(m_dir.filePath(name), block, fw), LoadOutcome::CannotOpen);
        QCOMPARE(block, before);
        QCOMPARE(fw, uint16_t(0));
    }

    // Two ways to make the target impossible: a path that leads through a plain file, and a target
    // that is itself a folder.
    void saveFailsWhenTheFileCannotBeCreated_data() {
        QTest::addColumn<bool>("targetIsFolder");
        QTest::newRow("parent is a file") << false;
        QTest::newRow("target is a folder") << true;
    }
    void saveFailsWhenTheFileCannotBeCreated() {
        QFETCH(bool, targetIsFolder);
        const QString blocker = m_dir.filePath("blocker");
        QString target;
        if (targetIsFolder) {
            QVERIFY(QDir(m_dir.path()).mkdir("blocker"));
            // Something inside the folder shows whether the failed save removed or replaced it.
            QVERIFY(writeRaw(blocker + "/inside", "kept"));
            target = blocker;
        } else {
            QVERIFY(writeRaw(blocker, "kept"));
            target = blocker + "/settings.zrs";
        }

        QVERIFY(!SaveSettingsFile(target, patterned(1), 0x0401));

        QCOMPARE(readAll(targetIsFolder ? blocker + "/inside" : blocker), QByteArray("kept"));
        QCOMPARE(QFileInfo(blocker).isDir(), targetIsFolder);
        // The failed save must not leave a temporary file beside the blocker either.
        QCOMPARE(entriesOf(m_dir.path()), QStringList{"blocker"});
    }

#ifdef Q_OS_UNIX
    // A write that stops half-way (here: the file size limit) must not replace the old file.
    void failedWriteKeepsTheOldFile() {
        const QString path = m_dir.filePath("keep.zrs");
        QVERIFY(SaveSettingsFile(path, patterned(1), 0x0204));
        const QByteArray old = readAll(path);
        // The old file, 17 bytes, fits under the limit of 20 set below, while the new one needs
        // 53; the write therefore fails on size and not on opening.
        QCOMPARE(old.size(), 17);

        // By default this signal ends the process. Ignored, it lets the write that passes the
        // limit return an error the save can report.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        // Only the soft limit is lowered; the hard one stays, so the process may raise it again
        // without special rights.
        small.rlim_cur = 20;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // Nothing may be logged to a file while the limit holds: collect, restore, then check.
        const bool savedOk = SaveSettingsFile(path, patterned(2), 0x0401);
        // Restored before any check, because a failing check returns at once and would leave the
        // limit on for the rest of the run. The signal stays ignored until the limit is gone.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!savedOk);
        QCOMPARE(readAll(path), old);
        QCOMPARE(entriesOf(m_dir.path()), QStringList{"keep.zrs"});
    }
#endif

    // A dot anywhere in the file name itself, even at its end, counts as a suffix and is
    // respected; a dot in a folder name does not. An empty name stays empty instead of becoming a
    // bare ".zrs".
    void suffixIsAddedOnlyToBareNames_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("completed");
        QTest::newRow("bare") << "taxi"
                              << "taxi.zrs";
        QTest::newRow("bare in folder") << "/home/u/taxi"
                                        << "/home/u/taxi.zrs";
        QTest::newRow("dotted folder") << "/home/u.v/taxi"
                                       << "/home/u.v/taxi.zrs";
        QTest::newRow("own suffix") << "/home/u/taxi.zrs"
                                    << "/home/u/taxi.zrs";
        QTest::newRow("other suffix") << "/home/u/taxi.txt"
                                      << "/home/u/taxi.txt";
        QTest::newRow("two dots") << "taxi.old.bak"
                                  << "taxi.old.bak";
        QTest::newRow("trailing dot") << "taxi."
                                      << "taxi.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void suffixIsAddedOnlyToBareNames() {
        QFETCH(QString, typed);
        QFETCH(QString, completed);
        QCOMPARE(withSettingsFileSuffix(typed), completed);
    }

    // A taximeter without a serial number is named by its firmware, never by the words
    // its serial box shows.
    void proposedNameTellsTheTaximeter_data() {
        // Without a serial the firmware is written as major.minor, so 0x0108 becomes 1.8 and
        // 0x0307 becomes 3.7. Blanks around a serial are dropped, and its leading zeros stay.
        QTest::addColumn<QString>("serialBox");
        QTest::addColumn<int>("fw");
        QTest::addColumn<QString>("name");
        QTest::newRow("serial") << "004100" << 0x0401 << "004100_2027-01-04.zrs";
        QTest::newRow("serial with blanks") << " 004100 " << 0x0401 << "004100_2027-01-04.zrs";
        QTest::newRow("absent") << "отсутствует" << 0x0108 << "zr58_1.8_2027-01-04.zrs";
        QTest::newRow("unreadable") << "ошибка" << 0x0307 << "zr58_3.7_2027-01-04.zrs";
        QTest::newRow("nothing read") << "" << 0x0401 << "zr58_4.1_2027-01-04.zrs";
    }
    void proposedNameTellsTheTaximeter() {
        QFETCH(QString, serialBox);
        QFETCH(int, fw);
        QFETCH(QString, name);
        // The date is passed in, so the expected names do not depend on the day the test runs.
        QCOMPARE(proposedSettingsFileName(serialBox, uint16_t(fw), QDate(2027, 1, 4)), name);
    }

private:
    // Made together with the test object and removed, with whatever is still in it, when that
    // object is destroyed.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSettingsFileIo)
#include "tst_settingsfileio.moc"
