// zr58ctl and the settings history, as real processes against zr58-sim: what reads and
// verified writes keep, the listing, an entry restored into its own taximeter (or into
// another only when forced), refusals made before any taximeter is waited for, and a
// history that cannot be kept stopping nothing.

#include <unistd.h>

#include <QtTest>
#include <memory>

#include "core/settingsfile.h"
#include "ctl_fixture.h"
#include "storage/settingshistory.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Runs the program against a simulated taximeter and compares three things: what the run printed,
// what the simulator's memory holds, and what SettingsHistory finds in the history folder. Tests
// of reading and writing let the program fill the history, while tests of listing and refusal
// store entries directly at fixed times. Those that restore take an entry's id from the history,
// pass it to a run and compare the whole memory afterwards. A simulator must be started before a
// run that has to reach a taximeter, and it is stopped before its memory is replaced.
constexpr uint16_t kFw41 = 0x0401;
// A fixed moment in UTC makes the entry names predictable: stored at this time, a read from
// firmware 4.1 is named 20261214-120000-000_fw0401_read, whatever the time zone of the machine.
const QDateTime kNoon(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);

// Entries are compared as complete file bytes, so the firmware counts as well as the settings. A
// block from firmware other than 4.1 needs its own version passed, as 0x0108 is for 1.8.
QByteArray fileOf(const SettingsBlock& block, uint16_t fw = kFw41) {
    return encodeSettingsFile(block, fw);
}

// An environment holding this one variable, which the tests hand to a run as its last argument.
QProcessEnvironment variable(const QString& name, const QString& value) {
    QProcessEnvironment environment;
    environment.insert(name, value);
    return environment;
}

}  // namespace

class TestCtlHistory : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<CtlFixture> f;

    // Opens the folder that the program uses when no --history-dir is given, so tests and program
    // see the same entries. A new object is made at each call, after whatever the last run wrote.
    SettingsHistory history() const { return SettingsHistory(f->historyRoot()); }
    // The newest entry comes first. An empty serial asks for the taximeters that have none.
    QList<HistoryEntry> entries(const QString& serial) const { return history().entries(serial); }

private Q_SLOTS:
    void init() {
        f = std::make_unique<CtlFixture>();
        QVERIFY(f->isValid());
    }
    void cleanup() { f.reset(); }

    // A read keeps what the taximeter holds, once however often it is read; a verified
    // write keeps what it holds afterwards, and the read before still holds what was.
    void readsAndWritesKept() {
        SimSetup setup;
        setup.serial = QStringLiteral("580123");
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const SettingsBlock start = f->startMemory();

        CtlRun run = f->run(QStringList{"read"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QList<HistoryEntry> kept = entries(setup.serial);
        QCOMPARE(kept.size(), 1);
        const HistoryEntry read = kept.constFirst();
        QCOMPARE(read.event, HistoryEvent::Read);
        QCOMPARE(read.firmware, kFw41);
        // The simulator's memory at the start, encoded as a file, must equal the entry byte for
        // byte.
        QCOMPARE(entryBytes(read), fileOf(start));

        // info reads the settings as well, but they equal the entry already kept, so the count
        // below stays at one.
        run = f->run(QStringList{"info"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QCOMPARE(entries(setup.serial).size(), 1);

        run = f->run(QStringList{"set", "wait_price=4,5"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const std::optional<SettingsBlock> written = f->memory();
        // Makes sure that the set changed something. With equal bytes the comparisons below could
        // not tell the new entry from the old one.
        QVERIFY(written && fileOf(*written) != fileOf(start));
        kept = entries(setup.serial);
        // The set also reads the taximeter before it writes. That reading equals the first entry,
        // so just the written state is added.
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept[0].event, HistoryEvent::Written);
        QCOMPARE(entryBytes(kept[0]), fileOf(*written));
        // The same path as before shows that the earlier entry was left in place and not stored
        // again under another name.
        QCOMPARE(kept[1].path, read.path);
        QCOMPARE(entryBytes(kept[1]), fileOf(start));
        QVERIFY2(!run.errText().contains(QStringLiteral("История настроек не сохранена")),
                 qPrintable(run.describe()));
    }

    // The listing: taximeters by serial, entries newest first with the ids restore takes;
    // one taximeter by its serial ("no-serial" for those without); the same as JSON.
    void listing() {
        // The entries are stored directly, so this test needs no simulator and can choose the
        // times: noon, a minute later and two minutes later.
        const SettingsHistory kept = history();
        SettingsBlock block = defaultSimMemory({});
        QCOMPARE(kept.record(QStringLiteral("580123"), block, kFw41, HistoryEvent::Read, kNoon),
                 RecordOutcome::Stored);
        block.setU16(Field::WaitPrice, 45);
        QCOMPARE(kept.record(QStringLiteral("580123"), block, kFw41, HistoryEvent::Written,
                             kNoon.addSecs(60)),
                 RecordOutcome::Stored);
        QCOMPARE(kept.record(QString(), block, kFw41, HistoryEvent::Read, kNoon.addSecs(120)),
                 RecordOutcome::Stored);
        const QList<HistoryEntry> serialEntries = kept.entries(QStringLiteral("580123"));
        const QList<HistoryEntry> anonymous = kept.entries(QString());
        QCOMPARE(serialEntries.size(), 2);
        QCOMPARE(anonymous.size(), 1);
        // Builds the line expected for an entry: two spaces in front, the columns two spaces
        // apart, and the id last.
        const auto lineOf = [](const HistoryEntry& entry) {
            return QStringLiteral("  %1  %2")
                .arg(entryColumns(entry).join(QStringLiteral("  ")),
                     SettingsHistory::entryId(entry));
        };

        CtlRun run = f->run({"history"});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        // Five lines: the group without a serial comes first with its single entry, then 580123
        // with the written entry above the read one.
        QCOMPARE(run.outLines(),
                 (QStringList{QStringLiteral("Таксометр без серийного номера:"),
                              lineOf(anonymous[0]), QStringLiteral("Таксометр 580123:"),
                              lineOf(serialEntries[0]), lineOf(serialEntries[1])}));
        QVERIFY2(run.outLines().at(3).contains(QStringLiteral("Запись")),
                 qPrintable(run.describe()));

        run = f->run({"history", "580123"});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        // A heading and two entries. The group without a serial must not appear when one taximeter
        // is asked for.
        QCOMPARE(run.outLines().size(), 3);
        QCOMPARE(run.outLines().at(1), lineOf(serialEntries[0]));
        run = f->run({"history", "no-serial"});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QCOMPARE(run.outLines().size(), 2);

        run = f->run({"history", "580123", "--json"});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QString error;
        const std::optional<QJsonObject> json = jsonObjectOf(run.out, &error);
        QVERIFY2(json, qPrintable(error));
        const QJsonArray taximeters = json->value(QStringLiteral("taximeters")).toArray();
        QCOMPARE(taximeters.size(), 1);
        const QJsonObject taximeter = taximeters.at(0).toObject();
        QCOMPARE(taximeter.value(QStringLiteral("serial")).toString(), QStringLiteral("580123"));
        const QJsonArray list = taximeter.value(QStringLiteral("entries")).toArray();
        QCOMPARE(list.size(), 2);
        const QJsonObject newest = list.at(0).toObject();
        QCOMPARE(newest.value(QStringLiteral("entry")).toString(),
                 SettingsHistory::entryId(serialEntries[0]));
        QCOMPARE(newest.value(QStringLiteral("event")).toString(), QStringLiteral("written"));
        QCOMPARE(newest.value(QStringLiteral("firmware")).toString(), QStringLiteral("4.1"));
        // The written entry was stored 60 seconds after noon, so the time must come back as
        // 12:01:00 UTC.
        QCOMPARE(QDateTime::fromString(newest.value(QStringLiteral("time")).toString(),
                                       Qt::ISODateWithMs),
                 kNoon.addSecs(60));
        QCOMPARE(list.at(1).toObject().value(QStringLiteral("event")).toString(),
                 QStringLiteral("read"));
    }

    // An entry that is a link is not listed: restore would refuse it.
    void linkedEntryNotListed() {
        const SettingsBlock block = defaultSimMemory({});
        QCOMPARE(
            history().record(QStringLiteral("580123"), block, kFw41, HistoryEvent::Read, kNoon),
            RecordOutcome::Stored);
        // The copy holds valid settings, so its contents give no ground for leaving it out; the
        // link itself has to be the ground.
        const QString outside = f->writeFile(QStringLiteral("copy.zrs"), fileOf(block));
        // The link has a well-formed name and a time of 13:00, an hour later than the real entry.
        // If it were accepted, it would stand first in the list.
        QVERIFY(QFile::link(
            outside, f->historyRoot() + QStringLiteral("/580123/"
                                                       "20261214-130000-000_fw0401_read.zrs")));
        const CtlRun run = f->run({"history"});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        // The heading and the one real entry. SettingsHistory is asked below as well and must
        // leave the link out in the same way.
        QCOMPARE(run.outLines().size(), 2);
        const QList<HistoryEntry> stored = history().entries(QStringLiteral("580123"));
        QCOMPARE(stored.size(), 1);
        QVERIFY2(stored[0].path.contains(QStringLiteral("20261214-120000-000_fw0401_read")),
                 qPrintable(stored[0].path));
        QVERIFY2(run.outLines().at(1).endsWith(SettingsHistory::entryId(stored[0])),
                 qPrintable(run.describe()));
    }

    void emptyHistory() {
        // The folder has to exist: an empty one is a normal state with status 0, while a missing
        // one ends with 3.
        QVERIFY(QDir().mkpath(f->historyRoot()));
        const CtlRun run = f->run({"history"});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QCOMPARE(run.outLines(), QStringList{QStringLiteral("История настроек пуста")});
    }

    // A history folder that is not there, is a file or cannot be read is told as such,
    // never as an empty history; so is it for the fleet check.
    void unreadableHistory_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("missing") << "missing"
                                 << "папки нет";
        QTest::newRow("a file") << "file"
                                << "это не папка";
        QTest::newRow("not readable") << "closed"
                                      << "нет прав на чтение";
    }
    void unreadableHistory() {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        // Nothing is created at this path for the "missing" row. The other two rows put a file or
        // a closed folder there.
        const QString root = f->path(QStringLiteral("benches"));
        if (kind == QLatin1String("file")) f->writeFile(QStringLiteral("benches"), "not a folder");
        if (kind == QLatin1String("closed")) {
            // The superuser is not held back by folder permissions, so the refusal expected here
            // would not come.
            if (::geteuid() == 0) QSKIP("root reads every folder");
            QVERIFY(QDir().mkpath(root));
            // Write permission alone: the owner can neither list the folder nor enter it.
            QVERIFY(QFile::setPermissions(root, QFileDevice::WriteOwner));
        }
        const SettingsBlock file = defaultSimMemory({});
        const QString zrs = f->writeSettingsFile(QStringLiteral("t.zrs"), file, 0x0401);
        // The settings file is sound, so the check can fail on the history folder alone, and both
        // commands must give the same reason.
        for (const QStringList& arguments :
             {QStringList{"history", "--history-dir", root},
              QStringList{"history", "--check", zrs, "--history-dir", root}}) {
            const CtlRun run = f->run(arguments);
            QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
            QVERIFY2(run.errText().contains(QStringLiteral("не читается: ") + said),
                     qPrintable(run.describe()));
            QVERIFY2(!run.outText().contains(QStringLiteral("пуста")) &&
                         !run.errText().contains(QStringLiteral("пуста")),
                     qPrintable(run.describe()));
        }
        // Gives the owner full access again, so that the scratch folder can be cleared away. In
        // the "missing" row there is nothing to change, and the result is not looked at.
        QFile::setPermissions(
            root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // What names no entry, or an entry that cannot serve, is refused before a taximeter
    // is waited for: no simulator runs, so a wait would end with 4.
    void refusedBeforeConnecting_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        const QString name = QStringLiteral("20261214-120000-000_fw0401_read");
        QTest::newRow("history of an unknown serial")
            << QStringList{"history", "999"} << "нет таксометра 999";
        QTest::newRow("restore of an unknown entry")
            << QStringList{"restore", "580123/20261214-110000-000_fw0401_read"}
            << "не является записью истории";
        // The copy has the right folder name, file name and contents, so its place outside the
        // history is the one thing that can refuse it.
        QTest::newRow("restore of a copy outside the history")
            << QStringList{"restore", "{dir}/copy/580123/" + name + ".zrs"}
            << "не является записью истории";
        // The test cuts this file to its first 30 bytes, so the name is well formed but the
        // contents are not.
        QTest::newRow("restore of a damaged entry")
            << QStringList{"restore", "580123/20261214-130000-000_fw0401_read"}
            << "не является записью истории";
        // Five steps up from home/.local/share/zr58-config/history lead to the scratch folder,
        // where the copy lies. The path therefore reaches an existing, valid file, and a refusal
        // cannot be due to a missing one.
        QTest::newRow("restore out of the history")
            << QStringList{"restore", "../../../../../copy/580123/" + name}
            << "не является записью истории";
    }
    void refusedBeforeConnecting() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        const SettingsBlock block = defaultSimMemory({});
        // One sound entry gives the serial a folder in the history, so the restore rows are
        // refused for the entry they name and not for an empty history.
        QCOMPARE(
            history().record(QStringLiteral("580123"), block, kFw41, HistoryEvent::Read, kNoon),
            RecordOutcome::Stored);
        const QString name = QStringLiteral("20261214-120000-000_fw0401_read.zrs");
        QVERIFY(QDir(f->dir()).mkpath(QStringLiteral("copy/580123")));
        f->writeFile(QStringLiteral("copy/580123/") + name, fileOf(block));
        f->writeFile(QStringLiteral("home/.local/share/zr58-config/history/580123/"
                                    "20261214-130000-000_fw0401_read.zrs"),
                     fileOf(block).left(30));
        // QtTest calls the data function before init(), when there is no fixture yet, so the rows
        // carry "{dir}" and the real folder is filled in here.
        arguments.replaceInStrings(QStringLiteral("{dir}"), f->dir());
        // Short: a right answer comes at once, a wrong one should not hold the suite up.
        arguments << QStringLiteral("--port") << f->link() << QStringLiteral("--timeout")
                  << QStringLiteral("5");
        const CtlRun run = f->run(arguments);
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY2(run.errText().contains(said), qPrintable(run.describe()));
        // Two files now lie in the folder of 580123, but the damaged one does not count as an
        // entry.
        QCOMPARE(history().entries(QStringLiteral("580123")).size(), 1);
    }

    // An entry goes back into its taximeter, read back verified: its settings return,
    // while the counters run up since and the password code stay as they are.
    void restoreIntoItsTaximeter() {
        SimSetup setup;
        setup.serial = QStringLiteral("580123");
        setup.password = QStringLiteral("4321");
        // The simulator asks for a password, so each run below is given it in the environment and
        // needs nobody to type it.
        const QProcessEnvironment password =
            variable(QStringLiteral("ZR58_PASSWORD"), setup.password);
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const SettingsBlock start = f->startMemory();
        CtlRun run = f->run(QStringList{"read"} << f->portOptions(), {}, password);
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        // Taken before the set, this entry holds the settings that the restore has to bring back.
        const HistoryEntry before = entries(setup.serial).constFirst();
        run =
            f->run(QStringList{"set", "wait_price=4,5", "night_start_hour=21"} << f->portOptions(),
                   {}, password);
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));

        // Trips since: the taximeter, restarted, has counted on.
        std::optional<SettingsBlock> driven = f->memory();
        QVERIFY(driven);
        driven->setU32(Field::FiscCntPrice, 123456);
        driven->setU16(Field::FiscCntTrips, 77);
        // The simulator is stopped first and then started with the changed memory, which it takes
        // from the setup.
        QVERIFY(f->stopSim());
        setup.memory = *driven;
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));

        run = f->run(QStringList{"restore", SettingsHistory::entryId(before)} << f->portOptions(),
                     {}, password);
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        // The driven memory with the file's sections taken from the start: this is how the
        // settings go back while the rest keeps its present value.
        const SettingsBlock expected = withFileSections(*driven, start, kFw41);
        QVERIFY(f->memoryIs(expected));
        // The whole memory was compared above. These two lines name the areas a restore must not
        // touch, so that a failure says which of them changed.
        QCOMPARE(f->memory()->region(Regions::Counter), driven->region(Regions::Counter));
        QCOMPARE(f->memory()->region(Regions::password), start.region(Regions::password));
        // One line for each setting that the set had altered: the wait price and the start of the
        // night tariff.
        QCOMPARE(run.changeLines().size(), 2);
        const QList<HistoryEntry> kept = entries(setup.serial);
        // The read, the set and the restore. The restore also read the taximeter with its new
        // counters, but counters alone do not make a new entry.
        QCOMPARE(kept.size(), 3);
        QCOMPARE(kept[0].event, HistoryEvent::Written);
        // The new entry equals the file of the start although the counters have moved on, so they
        // make no difference to these bytes.
        QCOMPARE(entryBytes(kept[0]), fileOf(start));
    }

    // An entry of another taximeter is refused unless --force says so; one of another
    // generation of firmware is refused even then. Nothing is written when refused.
    void restoreIntoAnotherTaximeter() {
        SimSetup older;
        older.firmware = QStringLiteral("2.6");
        SettingsBlock other = defaultSimMemory({});
        // One setting unlike the default, so that a restore which really wrote can be seen in the
        // memory.
        other.setU8(Field::NightStartHour, 21);
        QCOMPARE(
            history().record(QStringLiteral("100001"), other, kFw41, HistoryEvent::Read, kNoon),
            RecordOutcome::Stored);
        // Stored with the firmware number 0x0206 and a memory made for 2.6, so this entry is of
        // the other generation in contents as well as in name.
        QCOMPARE(history().record(QStringLiteral("100003"), defaultSimMemory(older), 0x0206,
                                  HistoryEvent::Read, kNoon),
                 RecordOutcome::Stored);
        const QString entry = SettingsHistory::entryId(entries(QStringLiteral("100001"))[0]);
        const QString olderKind = SettingsHistory::entryId(entries(QStringLiteral("100003"))[0]);
        SimSetup setup;
        setup.serial = QStringLiteral("100002");
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const SettingsBlock start = f->startMemory();

        CtlRun run = f->run(QStringList{"restore", entry} << f->portOptions());
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        // The message must name both taximeters, the entry's and the connected one, so that the
        // user can see which is wrong.
        QVERIFY2(run.errText().contains(QStringLiteral("для таксометра 100001, а подключен "
                                                       "таксометр 100002")),
                 qPrintable(run.describe()));
        QVERIFY(f->memoryIs(start));

        // --force lifts the check of the serial number but not that of the generation, so the
        // status is 3 again.
        run = f->run(QStringList{"restore", olderKind, "--force"} << f->portOptions());
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY(f->memoryIs(start));

        run = f->run(QStringList{"restore", entry, "--force"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        // The connected taximeter keeps its own values outside the file's sections, here too.
        QVERIFY(f->memoryIs(withFileSections(start, other, kFw41)));
        const QList<HistoryEntry> kept = entries(setup.serial);
        // Both entries belong to the connected taximeter: the state it had before and the one
        // written. The last line below checks that the entry's own taximeter gained nothing.
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept[0].event, HistoryEvent::Written);
        QCOMPARE(entryBytes(kept[1]), fileOf(start));
        QCOMPARE(entries(QStringLiteral("100001")).size(), 1);
    }

    // An entry the taximeter read when it had firmware 1.1 goes onto its 4.1 only with
    // --convert: carried from 1.1, the report first, exactly the carried values written.
    void restoreConvertCarriesAnotherGeneration() {
        SettingsBlock legacy;
        SetImpulsesPerKm(legacy, 5000);
        // The code is worked out from the impulses per kilometre as well as the speed, so it is
        // computed with the same 5000 that the line above sets.
        legacy.setU16(Field::WaitSpeedCode, WaitSpeedCodeFor(5000, 20));
        legacy.setU16(Field::WaitPrice, 3);
        legacy.setU16(Field::BasePrice, 20);
        legacy.setU16(Field::BoardingWord, kPullUpBit);
        SimSetup setup;
        // Filed under the serial of the taximeter that will be connected, so the generation is the
        // one reason left for the refusal below.
        QCOMPARE(history().record(setup.serial, legacy, 0x0101, HistoryEvent::Read, kNoon),
                 RecordOutcome::Stored);
        const QString entry = SettingsHistory::entryId(entries(setup.serial)[0]);
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const SettingsBlock start = f->startMemory();

        CtlRun run = f->run(QStringList{"restore", entry} << f->portOptions());
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY(f->memoryIs(start));

        run = f->run(QStringList{"restore", entry, "--convert"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QVERIFY2(run.outText().contains(QStringLiteral("Перенос настроек с прошивки 1.1")),
                 qPrintable(run.describe()));
        // Starts from the taximeter's own memory and sets just what is to change. BasePrice is not
        // among these lines, so the memory must hold its starting value after the write.
        SettingsBlock expected = start;
        SetImpulsesPerKm(expected, 5000);
        expected.setU16(Field::WaitSpeedCode, WaitSpeedCodeFor(5000, 20));
        // The old price of 3 becomes 30: the 4.1 firmware holds this price in tenths, just as
        // wait_price=4,5 is stored as 45.
        expected.setU16(Field::WaitPrice, 30);
        // The bit is added to the word the taximeter already has, so its other bits must survive
        // the carrying over.
        expected.setU16(Field::BoardingWord, start.u16(Field::BoardingWord) | kPullUpBit);
        QVERIFY(f->memoryIs(expected));
    }

    // An identification that went unanswered is told in one line; the settings are kept
    // under "no-serial" only when the firmware has no serial number.
    void identificationUnanswered_data() {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QStringList>("kept");
        // An empty list means that nothing was kept at all. The 1.8 row instead expects a list
        // with one empty serial, which is how the shared folder is reported.
        QTest::newRow("4.1") << "4.1" << QStringList();
        QTest::newRow("2.5") << "2.5" << QStringList();
        QTest::newRow("1.8, no serial number") << "1.8" << QStringList{QString()};
    }
    void identificationUnanswered() {
        QFETCH(QString, firmware);
        QFETCH(QStringList, kept);
        SimSetup setup;
        setup.firmware = firmware;
        setup.extra = {QStringLiteral("--ident-silent")};
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const CtlRun run = f->run(QStringList{"info"} << f->portOptions());
        // The missing identification does not fail the command: the settings were read, so info
        // still ends with 0.
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const QString told = QStringLiteral("Таксометр не ответил на запрос");
        QCOMPARE(run.errText().count(told), 1);
        QCOMPARE(history().serials(), kept);
    }

    // Taximeters without a serial number share one folder: none of its entries is written
    // without --force, whichever taximeter is connected (refused before connecting).
    void restoreOfSharedFolderNeedsForce() {
        SimSetup setup;
        // The firmware without a serial number, so what is read goes into the shared folder, which
        // the empty serial asks for below.
        setup.firmware = QStringLiteral("1.8");
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const SettingsBlock start = f->startMemory();
        CtlRun run = f->run(QStringList{"read"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const QList<HistoryEntry> kept = entries(QString());
        QCOMPARE(kept.size(), 1);
        run = f->run(QStringList{"set", "wait_price=4"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const std::optional<SettingsBlock> changed = f->memory();
        // Both sides are encoded as files of firmware 1.8. They must differ, or the refusal and
        // the restore below would leave the same memory and prove nothing.
        QVERIFY(changed && fileOf(*changed, 0x0108) != fileOf(start, 0x0108));

        const QString id = SettingsHistory::entryId(kept.constFirst());
        run = f->run(QStringList{"restore", id} << f->portOptions());
        // Refused even though the entry came from this very simulator: without a serial number the
        // program has no means of telling.
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY2(run.errText().contains(QStringLiteral("может относиться к другому таксометру")),
                 qPrintable(run.describe()));
        QVERIFY(f->memoryIs(*changed));

        run = f->run(QStringList{"restore", id, "--force"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        // With --force the settings of the first read are back, laid over the memory as the set
        // had left it.
        QVERIFY(f->memoryIs(withFileSections(*changed, start, 0x0108)));
    }

    // A history that cannot be kept is told once and stops neither the read nor the write;
    // nor does the write read the memory again for it (the bring-up's two readings of
    // 80 3f 0d only).
    void unwritableHistory() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        // A plain file stands where the data folder should be, so no history folder can be made
        // beneath it, whoever runs the test.
        const QString data = f->writeFile(QStringLiteral("data"), "a file, not a folder");
        const QString trace = f->path(QStringLiteral("wire.log"));
        const CtlRun run =
            f->run(QStringList{"set", "wait_price=4,5", "--trace", trace} << f->portOptions(), {},
                   variable(QStringLiteral("XDG_DATA_HOME"), data));
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        // The run has two occasions to keep something, the reading and the verified write, yet the
        // message must come a single time.
        QCOMPARE(run.errText().count(QStringLiteral("История настроек не сохранена")), 1);
        QCOMPARE(f->readFile(QStringLiteral("wire.log")).count("80 3f 0d"), 2);
        SettingsBlock expected = f->startMemory();
        // The price 4,5 is stored in tenths, as 45. Nothing else in the memory may change.
        expected.setU16(Field::WaitPrice, 45);
        QVERIFY(f->memoryIs(expected));
    }
};

QTEST_GUILESS_MAIN(TestCtlHistory)
#include "tst_ctlhistory.moc"
