// The settings history on disk: what an entry holds, that equal settings do not pile up,
// the order of the listing, folders named safely after any serial, and that a damaged
// or foreign file in a folder is left out without hiding the good entries.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "storage/filereplace.h"
#include "storage/settingsfileio.h"
#include "storage/settingshistory.h"

using namespace zr58;

namespace {

const QDateTime kNoon(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);

SettingsBlock patterned(uint8_t seed) {
    SettingsBlock block;
    for (int i = 0; i < kBlockSize; ++i) block.setU8(i, static_cast<uint8_t>(seed + 7 * i));
    return block;
}

bool writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList filesUnder(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
    return files;
}

}  // namespace

class TestSettingsHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An entry is a settings file: counters, password code and firmware word stay out.
    void entryHoldsSettingsOnly() {
        QTemporaryDir dir;
        const SettingsHistory history(dir.path());
        const SettingsBlock block = patterned(3);
        QCOMPARE(history.record(QStringLiteral("001234"), block, 0x0401, HistoryEvent::Read, kNoon),
                 RecordOutcome::Stored);
        const QList<HistoryEntry> entries = history.entries(QStringLiteral("001234"));
        QCOMPARE(entries.size(), 1);
        const HistoryEntry& entry = entries.constFirst();
        QCOMPARE(entry.when, kNoon);
        QCOMPARE(entry.firmware, uint16_t(0x0401));
        QCOMPARE(entry.event, HistoryEvent::Read);
        QCOMPARE(entry.serial, QStringLiteral("001234"));
        QVERIFY(entry.path.startsWith(dir.path() + QStringLiteral("/001234/")));
        QCOMPARE(entryBytes(entry), encodeSettingsFile(block, 0x0401));
        SettingsBlock loaded;
        uint16_t fw = 0x0401;
        QCOMPARE(LoadSettingsFile(entry.path, loaded, fw), LoadOutcome::Loaded);
        QCOMPARE(loaded.region(Regions::Counter), QByteArray(Regions::Counter.size, '\0'));
        QCOMPARE(loaded.region(Regions::password), QByteArray(Regions::password.size, '\0'));
        QCOMPARE(loaded.region(Regions::Tariff), block.region(Regions::Tariff));
        QCOMPARE(loaded.region(Regions::Extra), block.region(Regions::Extra));
    }

    // Only a change of the settings (or of the firmware) makes a new entry; counters and
    // the password code are no change. Going back to older settings is one.
    void equalSettingsDoNotPileUp() {
        QTemporaryDir dir;
        const SettingsHistory history(dir.path());
        const QString serial = QStringLiteral("001234");
        const SettingsBlock first = patterned(3);
        SettingsBlock countersOnly = first;
        countersOnly.setU8(Field::FiscCntTrips, 99);
        countersOnly.setU8(Field::PasswordField, 0x55);
        SettingsBlock changed = first;
        changed.setU16(Field::WaitPrice, 45);
        const auto at = [](int s) { return kNoon.addSecs(s); };
        QCOMPARE(history.record(serial, first, 0x0401, HistoryEvent::Read, at(0)),
                 RecordOutcome::Stored);
        QCOMPARE(history.record(serial, first, 0x0401, HistoryEvent::Read, at(1)),
                 RecordOutcome::Unchanged);
        QCOMPARE(history.record(serial, countersOnly, 0x0401, HistoryEvent::Written, at(2)),
                 RecordOutcome::Unchanged);
        QCOMPARE(history.entries(serial).size(), 1);
        QCOMPARE(history.record(serial, changed, 0x0401, HistoryEvent::Written, at(3)),
                 RecordOutcome::Stored);
        QCOMPARE(history.record(serial, first, 0x0401, HistoryEvent::Written, at(4)),
                 RecordOutcome::Stored);
        QCOMPARE(history.record(serial, first, 0x0400, HistoryEvent::Read, at(5)),
                 RecordOutcome::Stored);
        QCOMPARE(history.entries(serial).size(), 4);
        // Another taximeter's equal settings are its own first entry.
        QCOMPARE(history.record(QStringLiteral("000007"), first, 0x0401, HistoryEvent::Read, at(6)),
                 RecordOutcome::Stored);
    }

    // Newest first, whatever order the files were stored in; entries of the same
    // millisecond keep the order they were stored in.
    void listedNewestFirst() {
        QTemporaryDir dir;
        const SettingsHistory history(dir.path());
        const QString serial = QStringLiteral("001234");
        const QList<int> seconds = {10, 30, 20, 30, 0};
        for (int i = 0; i < seconds.size(); ++i) {
            QCOMPARE(history.record(serial, patterned(uint8_t(i)), 0x0401,
                                    i % 2 ? HistoryEvent::Written : HistoryEvent::Read,
                                    kNoon.addSecs(seconds.at(i))),
                     RecordOutcome::Stored);
        }
        QList<int> order;
        for (const HistoryEntry& entry : history.entries(serial)) {
            for (int i = 0; i < seconds.size(); ++i) {
                if (entryBytes(entry) == encodeSettingsFile(patterned(uint8_t(i)), 0x0401))
                    order << i;
            }
            QCOMPARE(entry.event, order.last() % 2 ? HistoryEvent::Written : HistoryEvent::Read);
        }
        QCOMPARE(order, (QList<int>{3, 1, 2, 0, 4}));
    }

    // The serial comes from the taximeter: no serial may name a folder outside the root
    // or a file the system refuses, and each keeps a folder of its own.
    void serialsNameSafeFolders_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("folder");
        QTest::newRow("digits") << "001234"
                                << "001234";
        QTest::newRow("nibbles above 9") << "12:<?>"
                                         << "12_3a_3c_3f_3e";
        QTest::newRow("parent folder") << "../../x"
                                       << "_2e_2e_2f_2e_2e_2fx";
        QTest::newRow("absolute path") << "/etc/passwd"
                                       << "_2fetc_2fpasswd";
        QTest::newRow("backslash and dot") << "a\\b."
                                           << "a_5cb_2e";
        QTest::newRow("escape character") << "_41"
                                          << "_5f41";
        QTest::newRow("the no-serial name") << "no-serial"
                                            << "no_2dserial";
        QTest::newRow("no serial") << ""
                                   << "no-serial";
        QTest::newRow("byte-order mark first") << QStringLiteral(u"\uFEFF12") << "_ef_bb_bf12";
    }
    void serialsNameSafeFolders() {
        QFETCH(QString, serial);
        QFETCH(QString, folder);
        QCOMPARE(SettingsHistory::folderName(serial), folder);
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("a/history"));
        const SettingsHistory history(root);
        QCOMPARE(history.record(serial, patterned(1), 0x0401, HistoryEvent::Read, kNoon),
                 RecordOutcome::Stored);
        const QStringList files = filesUnder(dir.path());
        QCOMPARE(files.size(), 1);
        QVERIFY2(files.constFirst().startsWith(QStringLiteral("a/history/") + folder + u'/'),
                 qPrintable(files.constFirst()));
        QCOMPARE(history.serials(), QStringList{serial});
        QCOMPARE(history.entries(serial).size(), 1);
        QCOMPARE(history.entries(serial).constFirst().serial, serial);
    }

    // A serial too long for a folder name is cut at a whole character, so that the
    // folder still names the start of that serial.
    void longSerialCutAtAWholeCharacter() {
        const QString face = QStringLiteral(u"\U0001F600");
        const QString serial = QStringLiteral("123456789") + face.repeated(20);
        const QString folder = SettingsHistory::folderName(serial);
        QCOMPARE(folder, QStringLiteral("123456789") + QStringLiteral("_f0_9f_98_80").repeated(15));
        QCOMPARE(SettingsHistory::serialOfFolderName(folder),
                 std::optional<QString>(QStringLiteral("123456789") + face.repeated(15)));
    }

    // File names are taken only in the form the history writes them, so that a name read
    // and written again is the same name.
    void entryNamesOnlyInTheirOwnForm_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::newRow("plain") << "20261214-120000-000_fw0401_read.zrs" << true;
        QTest::newRow("sequence") << "20261214-120000-000_fw0401_written_12.zrs" << true;
        QTest::newRow("sequence 0") << "20261214-120000-000_fw0401_read_0.zrs" << false;
        QTest::newRow("sequence with a leading zero")
            << "20261214-120000-000_fw0401_read_07.zrs" << false;
        QTest::newRow("year below 1000") << "09991214-120000-000_fw0401_read.zrs" << false;
        QTest::newRow("bench") << "20261214-120000-000_fw0401_read_bench7-0a1b2c3d.zrs" << true;
        QTest::newRow("sequence and bench")
            << "20261214-120000-000_fw0401_written_3_pc-ffffffff.zrs" << true;
        QTest::newRow("bench before the sequence")
            << "20261214-120000-000_fw0401_read_pc-ffffffff_3.zrs" << false;
        QTest::newRow("bench in capitals")
            << "20261214-120000-000_fw0401_read_PC-ffffffff.zrs" << false;
        QTest::newRow("bench with a short random part")
            << "20261214-120000-000_fw0401_read_pc-fff.zrs" << false;
        QTest::newRow("bench without a host")
            << "20261214-120000-000_fw0401_read_-ffffffff.zrs" << false;
    }
    void entryNamesOnlyInTheirOwnForm() {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        const std::optional<HistoryEntry> entry = SettingsHistory::entryOfFileName(name);
        QCOMPARE(entry.has_value(), taken);
        if (entry) QCOMPARE(SettingsHistory::entryFileName(*entry), name);
    }

    // Every taximeter of the history, each once; folders no serial gives are not one.
    void serialsListed() {
        QTemporaryDir dir;
        const SettingsHistory history(dir.path());
        for (const QString& serial : {QStringLiteral("000900"), QString(), QStringLiteral("000100"),
                                      QStringLiteral("../up")}) {
            QCOMPARE(history.record(serial, patterned(1), 0x0401, HistoryEvent::Read, kNoon),
                     RecordOutcome::Stored);
        }
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("stray_zz")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Stray")));  // names "Stray"
        QCOMPARE(history.serials(),
                 (QStringList{QString(), QStringLiteral("../up"), QStringLiteral("000100"),
                              QStringLiteral("000900"), QStringLiteral("Stray")}));
        QVERIFY(history.entries(QStringLiteral("Stray")).isEmpty());
        QVERIFY(history.entries(QStringLiteral("555555")).isEmpty());
    }

    // A damaged entry is left out; the others are listed, and the latest whole entry is
    // what a new one is compared with.
    void damagedEntriesLeftOut_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray whole = encodeSettingsFile(patterned(9), 0x0401);
        QTest::newRow("not a settings file")
            << "20261214-130000-000_fw0401_read.zrs" << QByteArray("garbage");
        QTest::newRow("empty") << "20261214-130000-000_fw0401_read.zrs" << QByteArray();
        QTest::newRow("cut short") << "20261214-130000-000_fw0401_written.zrs" << whole.left(30);
        QTest::newRow("kind of another firmware")
            << "20261214-130000-000_fw0401_read.zrs" << encodeSettingsFile(patterned(9), 0x0108);
        QTest::newRow("unknown firmware") << "20261214-130000-000_fw0999_read.zrs" << whole;
        QTest::newRow("impossible time") << "20261399-250000-000_fw0401_read.zrs" << whole;
        QTest::newRow("foreign name") << "settings.zrs" << whole;
        QTest::newRow("time without milliseconds") << "20261214-130000_fw0401_read.zrs" << whole;
        QTest::newRow("sign in the time") << "2026121+-130000-000_fw0401_read.zrs" << whole;
        QTest::newRow("firmware in capitals") << "20261214-130000-000_FW0401_read.zrs" << whole;
        QTest::newRow("unknown event") << "20261214-130000-000_fw0401_erased.zrs" << whole;
        QTest::newRow("empty sequence") << "20261214-130000-000_fw0401_read_.zrs" << whole;
        QTest::newRow("sequence too long")
            << "20261214-130000-000_fw0401_read_1234567.zrs" << whole;
        QTest::newRow("another suffix") << "20261214-130000-000_fw0401_read.zrs.bak" << whole;
        QTest::newRow("folder with an entry's name")
            << "20261214-130000-000_fw0401_read.zrs" << QByteArray("/");
    }
    void damagedEntriesLeftOut() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const SettingsHistory history(dir.path());
        const QString serial = QStringLiteral("001234");
        const SettingsBlock good = patterned(4);
        QCOMPARE(history.record(serial, good, 0x0401, HistoryEvent::Read, kNoon),
                 RecordOutcome::Stored);
        const QString path = dir.filePath(QStringLiteral("001234/") + name);
        if (bytes == "/") {
            QVERIFY(QDir().mkpath(path));
        } else {
            QVERIFY(writeRaw(path, bytes));
        }
        const QList<HistoryEntry> entries = history.entries(serial);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.constFirst().when, kNoon);
        QCOMPARE(history.record(serial, good, 0x0401, HistoryEvent::Read, kNoon.addSecs(7200)),
                 RecordOutcome::Unchanged);
    }

    // A command line names an entry by its id (serial folder and name, with or without
    // the suffix) or by its file's path; nothing outside the root or not a whole entry is
    // taken for one, also when a name or a link leads out of it.
    void foundByIdOrPath_data() {
        QTest::addColumn<QString>("named");   // {root}: the history, {dir}: the scratch folder
        QTest::addColumn<QString>("serial");  // the entry's serial; "-": none found
        const QString name = QStringLiteral("20261214-120000-000_fw0401_read");
        QTest::newRow("id") << "580123/" + name << "580123";
        QTest::newRow("id with suffix") << "580123/" + name + ".zrs"
                                        << "580123";
        QTest::newRow("path") << "{root}/580123/" + name + ".zrs"
                              << "580123";
        QTest::newRow("path with dots") << "{root}/580123/../580123/" + name + ".zrs"
                                        << "580123";
        QTest::newRow("escaped serial") << "a_2fb/" + name << "a/b";
        QTest::newRow("no serial") << "no-serial/" + name << "";
        QTest::newRow("no such entry") << "580123/20261214-120000-001_fw0401_read"
                                       << "-";
        QTest::newRow("serial folder only") << "580123"
                                            << "-";
        QTest::newRow("empty") << ""
                               << "-";
        QTest::newRow("copy outside the root") << "{dir}/outside/580123/" + name + ".zrs"
                                               << "-";
        QTest::newRow("up and out") << "../outside/580123/" + name << "-";
        QTest::newRow("link to a file outside") << "580123/20261214-130000-000_fw0401_read"
                                                << "-";
        QTest::newRow("linked folder outside") << "777/" + name << "-";
        QTest::newRow("folder no serial names") << "_zz/" + name << "-";
        QTest::newRow("one folder too deep") << "580123/deeper/" + name << "-";
        QTest::newRow("damaged entry") << "580123/20261214-140000-000_fw0401_read"
                                       << "-";
    }
    void foundByIdOrPath() {
        QFETCH(QString, named);
        QFETCH(QString, serial);
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("history"));
        const SettingsHistory history(root);
        // Entries as they were named before names carried the bench: still entries.
        const QString name = QStringLiteral("20261214-120000-000_fw0401_read.zrs");
        const QByteArray whole = encodeSettingsFile(patterned(1), 0x0401);
        for (const QString& owner : {QStringLiteral("580123"), QStringLiteral("a/b"), QString()}) {
            const QString folder = root + u'/' + SettingsHistory::folderName(owner);
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(writeRaw(folder + u'/' + name, whole));
        }
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("outside/580123")));
        QVERIFY(QDir(root).mkpath(QStringLiteral("580123/deeper")));
        QVERIFY(writeRaw(dir.filePath(QStringLiteral("outside/580123/")) + name, whole));
        QVERIFY(writeRaw(root + QStringLiteral("/580123/deeper/") + name, whole));
        QVERIFY(QDir(root).mkpath(QStringLiteral("_zz")));
        QVERIFY(writeRaw(root + QStringLiteral("/_zz/") + name, whole));
        QVERIFY(writeRaw(root + QStringLiteral("/580123/20261214-140000-000_fw0401_read.zrs"),
                         whole.left(20)));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("outside/580123/")) + name,
                            root + QStringLiteral("/580123/20261214-130000-000_fw0401_read.zrs")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("outside/580123")),
                            root + QStringLiteral("/777")));

        named.replace(QStringLiteral("{root}"), root).replace(QStringLiteral("{dir}"), dir.path());
        const std::optional<HistoryEntry> entry = history.find(named);
        if (serial == QLatin1String("-")) {
            QVERIFY2(!entry, qPrintable(entry ? entry->path : QString()));
            return;
        }
        QVERIFY(entry);
        QCOMPARE(entry->serial, serial);
        QCOMPARE(entry->when, kNoon);
        QCOMPARE(entryBytes(*entry), whole);
        // The id a listing shows finds the same entry again.
        const QString id = SettingsHistory::entryId(*entry);
        QCOMPARE(id, SettingsHistory::folderName(serial) + QLatin1Char('/') + name.chopped(4));
        QCOMPARE(history.find(id)->path, entry->path);
    }

    // A listing names only what find() (and so restore) accepts: an entry that is a link,
    // or a serial folder that is one, is no entry, wherever it leads.
    void listingHoldsOnlyWhatIsFound_data() {
        QTest::addColumn<QString>("link");    // made in the history, relative to its root
        QTest::addColumn<QString>("target");  // {root}: the history, {dir}: the scratch folder
        const QString name = QStringLiteral("20261214-130000-000_fw0401_read.zrs");
        QTest::newRow("entry linked to a file outside")
            << "580123/" + name << "{dir}/outside/580123/" + name;
        QTest::newRow("entry linked to another taximeter's")
            << "580123/" + name << "{root}/000007/20261214-120000-000_fw0401_read.zrs";
        QTest::newRow("serial folder linked outside") << "777"
                                                      << "{dir}/outside/580123";
        QTest::newRow("serial folder linked to another's") << "778"
                                                           << "{root}/000007";
    }
    void listingHoldsOnlyWhatIsFound() {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("history"));
        const SettingsHistory history(root);
        for (const QString& owner : {QStringLiteral("580123"), QStringLiteral("000007")}) {
            QCOMPARE(history.record(owner, patterned(1), 0x0401, HistoryEvent::Read, kNoon),
                     RecordOutcome::Stored);
        }
        const QString name = QStringLiteral("20261214-130000-000_fw0401_read.zrs");
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("outside/580123")));
        QVERIFY(writeRaw(dir.filePath(QStringLiteral("outside/580123/")) + name,
                         encodeSettingsFile(patterned(2), 0x0401)));
        target.replace(QStringLiteral("{root}"), root).replace(QStringLiteral("{dir}"), dir.path());
#ifdef Q_OS_WIN
        // A link there is a shell shortcut: a file of its own, not a way to another one.
        if (link.endsWith(QLatin1String(".zrs"))) QSKIP("a file link is a shortcut file here");
#endif
        QVERIFY(QFile::link(target, root + u'/' + link));

        int listed = 0;
        for (const QString& serial : history.serials()) {
            for (const HistoryEntry& entry : history.entries(serial)) {
                ++listed;
                const std::optional<HistoryEntry> found =
                    history.find(SettingsHistory::entryId(entry));
                QVERIFY2(found, qPrintable(SettingsHistory::entryId(entry)));
                QCOMPARE(found->path, entry.path);
                QCOMPARE(found->serial, serial);
            }
        }
        QCOMPARE(listed, 2);
        QCOMPARE(history.serials(),
                 (QStringList{QStringLiteral("000007"), QStringLiteral("580123")}));
    }

    // Storing opens the newest whole entry only, however many older ones the taximeter
    // has: what is read shows in the files' access times (where the file system keeps
    // them). The time it takes at 100,000 entries is a row of the benchmark.
    void storingOpensTheNewestEntryOnly() {
        QTemporaryDir dir;
        const SettingsHistory history(dir.path());
        const QString serial = QStringLiteral("001234");
        const QDateTime longAgo = QDateTime::currentDateTimeUtc().addDays(-3);
        const auto setAccessed = [&](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) &&
                   file.setFileTime(longAgo, QFileDevice::FileAccessTime);
        };
        const auto accessed = [](const QString& path) {
            return QFileInfo(path).fileTime(QFileDevice::FileAccessTime).toUTC();
        };
        const QString probe = dir.filePath(QStringLiteral("probe"));
        QVERIFY(writeRaw(probe, "probe"));
        QVERIFY(setAccessed(probe));
        HistoryEntry probeEntry;
        probeEntry.path = probe;
        QVERIFY(!entryBytes(probeEntry).isEmpty());
        if (accessed(probe) < longAgo.addSecs(60))
            QSKIP("this file system does not keep access times");

        for (int i = 0; i < 5; ++i) {
            QCOMPARE(history.record(serial, patterned(uint8_t(i)), 0x0401, HistoryEvent::Read,
                                    kNoon.addSecs(i)),
                     RecordOutcome::Stored);
        }
        // The newest file is damaged: the one before it is the latest entry.
        QVERIFY(writeRaw(dir.filePath(QStringLiteral("001234/20261214-120010-000_fw0401_read.zrs")),
                         "damaged"));
        QList<HistoryEntry> entries = history.entries(serial);
        QCOMPARE(entries.size(), 5);
        for (const HistoryEntry& entry : std::as_const(entries)) QVERIFY(setAccessed(entry.path));

        QCOMPARE(
            history.record(serial, patterned(4), 0x0401, HistoryEvent::Read, kNoon.addSecs(60)),
            RecordOutcome::Unchanged);
        QCOMPARE(
            history.record(serial, patterned(9), 0x0401, HistoryEvent::Written, kNoon.addSecs(61)),
            RecordOutcome::Stored);
        QVERIFY(accessed(entries.at(0).path) > longAgo.addSecs(60));
        for (int i = 1; i < entries.size(); ++i) {
            QVERIFY2(accessed(entries.at(i).path) < longAgo.addSecs(60),
                     qPrintable(entries.at(i).path));
        }
        QCOMPARE(history.entries(serial).size(), 6);
    }

    // A history that cannot be written fails the store and leaves everything else alone.
    void unwritableRootFails() {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("history"));
        QVERIFY(writeRaw(root, "a file where the folder belongs"));
        const SettingsHistory history(root);
        QCOMPARE(history.record(QStringLiteral("001234"), patterned(1), 0x0401, HistoryEvent::Read,
                                kNoon),
                 RecordOutcome::Failed);
        QVERIFY(history.entries(QStringLiteral("001234")).isEmpty());
        QVERIFY(history.serials().isEmpty());
    }

    // Without a root nothing is stored, nor anything looked for in the working folder.
    void emptyRootStoresNothing() {
        QTemporaryDir dir;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const SettingsHistory history{QString()};
        QCOMPARE(history.record(QStringLiteral("001234"), patterned(1), 0x0401, HistoryEvent::Read,
                                kNoon),
                 RecordOutcome::Failed);
        QVERIFY(history.entries(QStringLiteral("001234")).isEmpty());
        QVERIFY(history.serials().isEmpty());
        QVERIFY(filesUnder(dir.path()).isEmpty());
        QVERIFY(QDir::setCurrent(before));
    }

    // The user's folder is the generic data location's, as the platform names it.
    // The newest entry alone is what listing all would give first: a damaged or linked
    // newer file is passed over.
    void newestEntryAsTheListingGivesIt() {
        QTemporaryDir dir;
        const SettingsHistory history(dir.path());
        const QString serial = QStringLiteral("001234");
        QVERIFY(!history.newestEntry(serial));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(
                history.record(serial, patterned(i), 0x0401, HistoryEvent::Read, kNoon.addSecs(i)),
                RecordOutcome::Stored);
        }
        const QString folder = dir.filePath(serial);
        QVERIFY(writeRaw(folder + QStringLiteral("/20261214-130000-000_fw0401_read.zrs"),
                         encodeSettingsFile(patterned(9), 0x0401).left(30)));
#ifndef Q_OS_WIN  // a link there is a shell shortcut: a file of its own, not a way to another
        QVERIFY(QFile::link(history.entries(serial).constLast().path,
                            folder + QStringLiteral("/20261214-140000-000_fw0401_read.zrs")));
#endif
        const std::optional<HistoryEntry> newest = history.newestEntry(serial);
        QVERIFY(newest);
        QCOMPARE(newest->path, history.entries(serial).constFirst().path);
        QCOMPARE(newest->when, kNoon.addSecs(2));
        QCOMPARE(newest->serial, serial);
    }

    // A folder chosen for the history (a share several benches use) wins over the user's.
    void chosenRootFromTheEnvironment() {
        qputenv("ZR58_HISTORY_DIR", QByteArray("/srv/benches/history"));
        const QString chosen = SettingsHistory::defaultRoot();
        qunsetenv("ZR58_HISTORY_DIR");
        QCOMPARE(chosen, QStringLiteral("/srv/benches/history"));
        QVERIFY(SettingsHistory::defaultRoot() != chosen);
    }

    // Entries stored now carry this bench's part, and are listed and found like any.
    void storedEntriesNameTheirBench() {
        QTemporaryDir dir;
        const SettingsHistory history(dir.path());
        QCOMPARE(history.record(QStringLiteral("001234"), patterned(2), 0x0401,
                                HistoryEvent::Written, kNoon),
                 RecordOutcome::Stored);
        const QList<HistoryEntry> entries = history.entries(QStringLiteral("001234"));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].bench, SettingsHistory::benchTag());
        QVERIFY2(QFileInfo(entries[0].path)
                     .fileName()
                     .endsWith(SettingsHistory::benchTag() + QStringLiteral(".zrs")),
                 qPrintable(entries[0].path));
        QCOMPARE(history.find(SettingsHistory::entryId(entries[0]))->path, entries[0].path);
    }

    // Another bench storing the very name at the same moment keeps its entry: a store
    // takes the next free name instead of replacing it, and leaves no temporary file.
    void nameTakenMeanwhileIsNotReplaced() {
        QTemporaryDir dir;
        const QByteArray theirs("their entry");
        const QByteArray ours("our entry");
        const auto nameAt = [&](int n) {
            const QString name = QStringLiteral("entry-%1").arg(n);
            // Taken by the other bench between the look and the store.
            if (n == 0) writeRaw(dir.filePath(name), theirs);
            return name;
        };
        const std::optional<QString> stored = storeNewFile(dir.path(), ours, nameAt);
        QCOMPARE(stored, std::optional<QString>(dir.filePath(QStringLiteral("entry-1"))));
        QFile first(dir.filePath(QStringLiteral("entry-0")));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), theirs);
        QFile second(*stored);
        QVERIFY(second.open(QIODevice::ReadOnly));
        QCOMPARE(second.readAll(), ours);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // Temporaries a killed store or replacement left (their pattern, an hour old) go with the
    // next store into their folder; a fresh one may be a store under way, and names only
    // like them are someone's files.
    void staleTemporariesRemovedByTheNextStore_data() {
        QTest::addColumn<bool>("history");  // a history store, else a file replaced
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("ageMinutes");
        QTest::addColumn<bool>("kept");
        QTest::newRow("history, stale") << true << ".new-Ab3xYz" << 120 << false;
        QTest::newRow("history, under way") << true << ".new-Ab3xYz" << 1 << true;
        QTest::newRow("history, other tail") << true << ".new-Ab3xY" << 120 << true;
        QTest::newRow("history, not hidden") << true << "new-Ab3xYz" << 120 << true;
        QTest::newRow("file, stale") << false << "out.zrs.q1W2e3" << 120 << false;
        QTest::newRow("file, under way") << false << "out.zrs.q1W2e3" << 1 << true;
        QTest::newRow("file, a backup") << false << "out.zrs.backup" << 120 << true;
        QTest::newRow("file, a copy") << false << "out.zrs.copy12" << 120 << true;
        QTest::newRow("file, another's") << false << "other.zrs.q1W2e3" << 120 << true;
        QTest::newRow("file, other tail") << false << "out.zrs.q1W2e" << 120 << true;
    }
    void staleTemporariesRemovedByTheNextStore() {
        QFETCH(bool, history);
        QFETCH(QString, name);
        QFETCH(int, ageMinutes);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        const QString folder =
            history ? dir.filePath(SettingsHistory::folderName(QStringLiteral("580123")))
                    : dir.path();
        QVERIFY(QDir().mkpath(folder));
        const QString left = QDir(folder).filePath(name);
        QVERIFY(writeRaw(left, "half a store"));
        QFile file(left);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * ageMinutes),
                                 QFileDevice::FileModificationTime));
        file.close();
        if (history) {
            QCOMPARE(
                SettingsHistory(dir.path())
                    .record(QStringLiteral("580123"), patterned(3), 0x0401, HistoryEvent::Read),
                RecordOutcome::Stored);
        } else {
            QVERIFY(replaceFileContent(dir.filePath(QStringLiteral("out.zrs")), "settings"));
        }
        QCOMPARE(QFileInfo::exists(left), kept);
    }

    void defaultRootInDataLocation() {
        qputenv("XDG_DATA_HOME", QDir::tempPath().toUtf8() + "/zr58-data-home");
        QCOMPARE(SettingsHistory::defaultRoot(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     QStringLiteral("/zr58-config/history"));
#ifdef Q_OS_LINUX
        QCOMPARE(SettingsHistory::defaultRoot(),
                 QDir::tempPath() + QStringLiteral("/zr58-data-home/zr58-config/history"));
#endif
    }
};

QTEST_GUILESS_MAIN(TestSettingsHistory)
#include "tst_settingshistory.moc"
