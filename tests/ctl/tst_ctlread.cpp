// zr58ctl's reading commands as real processes against zr58-sim: info, read (text, JSON,
// -o), show and diff. None of them may change the taximeter's memory.

#include <unistd.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include "core/firmware.h"
#include "core/settingsfile.h"
#include "ctl_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Every key of the settings a 4.1 taximeter shows.
const QStringList kKeys41 = {
    "impulses_per_km",
    "pullup_resistor",
    "boarding_price",
    "wait_speed",
    "wait_price",
    "travel_point_1",
    "coef_out_of_town_km",
    "coef_out_of_town_min",
    "coef_night_km",
    "coef_night_min",
    "night_start_hour",
    "day_start_hour",
    "hide_tariff_price",
    "summary_only",
    "rounding",
    "rounding_step",
    "rounding_mode",
    "resolution",
    "currency",
    "count_mode",
    "count_mode_switch",
    "time_price",
    "standstill_delay",
    "min_trip_price_town",
    "min_trip_price_out_of_town",
    "min_trip_distance_town",
    "min_trip_distance_out_of_town",
    "min_trip_includes_wait",
};
// The complement of kKeys41: readJson requires that none of these turn up under "settings". The
// serial number and measured impulses are looked for under "identification" instead, and the
// counter values under "counters".
const QStringList kReadOnlyKeys = {"serial",        "crc",          "measured_impulses_per_km",
                                   "counter_price", "counter_time", "counter_distance",
                                   "counter_trips"};

// Used in the failure message of readJson, so a stray key is reported together with the whole set
// it was found in.
QString keys(const QJsonObject& object) { return object.keys().join(QLatin1Char(' ')); }

}  // namespace

// QtTest calls init, then one test function with one data row, then cleanup, so a row works on its
// own fixture. Apart from show, which needs just a settings file, the tests start the simulator
// themselves, because most of them first choose its firmware, identification or memory.
class TestCtlRead : public QObject {
    Q_OBJECT
private:
    // Created in init and destroyed in cleanup, so it is valid for the whole of a test function
    // and must not be kept beyond it.
    std::unique_ptr<CtlFixture> f;

    // The memory file still holds what the simulator started with.
    bool memoryUntouched() const {
        // The memory is fetched anew at the time of the call, so call this after the commands
        // under test have ended. A memory that cannot be obtained counts as a failure, not as
        // unchanged.
        const std::optional<SettingsBlock> now = f->memory();
        if (!now) return false;
        // A bare QVERIFY on the result would say no more than "returned FALSE", so the differing
        // bytes go to the log first.
        if (*now != f->startMemory())
            qWarning("memory changed: %s", qPrintable(byteDifferences(f->startMemory(), *now)));
        return *now == f->startMemory();
    }

private Q_SLOTS:
    // A failed QVERIFY here makes QtTest leave out the test function, so the tests can rely on a
    // valid fixture.
    void init() {
        f = std::make_unique<CtlFixture>();
        QVERIFY(f->isValid());
    }
    // QtTest calls this also after a failed check, which returns early from the test function, so
    // the fixture is torn down on that path too.
    void cleanup() { f.reset(); }

    // Firmware, serial number and CRC where the firmware has them, and the port.
    void info_data() {
        // The rows carry just the version. What is expected of it comes from FirmwareRules, so the
        // words in the row names are labels and changing them changes no check.
        QTest::addColumn<QString>("firmware");
        QTest::newRow("4.1: serial") << "4.1";
        QTest::newRow("3.7: serial and CRC") << "3.7";
        QTest::newRow("2.6: serial, no CRC") << "2.6";
        QTest::newRow("1.8: neither") << "1.8";
    }
    void info() {
        QFETCH(QString, firmware);
        SimSetup setup;
        setup.firmware = firmware;
        // Both values are set for every row, including firmwares that do not show them. With the
        // values configured, their absence from the output is down to the firmware rules and not
        // to an empty setup.
        setup.serial = QStringLiteral("580123");
        setup.crc = QStringLiteral("0xBEEF");
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const CtlRun run = f->run(QStringList{"info"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const QString out = run.outText();
        const FirmwareRules rules(firmwareWord(firmware));
        QVERIFY2(out.contains(firmware), qPrintable(run.describe()));
        // Comparing two booleans checks both directions: the number must be printed where the
        // firmware shows it and must be missing where it does not. A plain contains() check would
        // miss the second case.
        QCOMPARE(out.contains(QStringLiteral("580123")), rules.serialNumberShown());
        QCOMPARE(out.contains(QStringLiteral("BEEF"), Qt::CaseInsensitive), rules.crcShown());
        // The port by the name --port takes: the path it was given.
        const QStringList ports =
            run.outLines().filter(QRegularExpression(QStringLiteral("^Порт: .+$")));
        // Exactly one such line is required, which also makes the call of first() below valid.
        QVERIFY2(ports.size() == 1, qPrintable(run.describe()));
        QCOMPARE(ports.first().mid(QStringLiteral("Порт: ").size()), f->link());

        // The JSON's identification holds the same, and nothing the firmware lacks.
        const CtlRun json = f->run(QStringList{"read", "--json"} << f->portOptions());
        QVERIFY2(json.endedWith(0), qPrintable(json.describe()));
        const std::optional<QJsonObject> object = jsonObjectOf(json.out, nullptr);
        QVERIFY2(object, qPrintable(json.describe()));
        QCOMPARE(object->value("firmware").toString(), firmware);
        const QJsonObject ident = object->value("identification").toObject();
        // The key itself must be absent on a firmware without a serial number; an empty or null
        // value under "serial" would fail here.
        QCOMPARE(ident.contains("serial"), rules.serialNumberShown());
        // Going through QVariant accepts the serial number as a JSON string or as a JSON number,
        // since both turn into the text 580123.
        if (rules.serialNumberShown())
            QCOMPARE(ident.value("serial").toVariant().toString(), QStringLiteral("580123"));
        QCOMPARE(ident.contains("crc"), rules.crcShown());
        if (rules.crcShown()) {
            // The CRC may be text containing BEEF in either letter case, or the number 48879
            // (0xBEEF). The halves do not disturb each other: toString() of a number is empty, and
            // toInt() of a string is 0.
            QVERIFY2(ident.value("crc").toString().contains(QStringLiteral("BEEF"),
                                                            Qt::CaseInsensitive) ||
                         ident.value("crc").toInt() == 0xBEEF,
                     qPrintable(json.describe()));
        }
        // Checked at the end, so it covers both the info run and the read run.
        QVERIFY(memoryUntouched());
    }

    // --port NAME without a folder is a port of the system (/dev/NAME), never a file of
    // the working folder; the name zr58ctl prints is one --port takes back.
    void portNames_data() {
        QTest::addColumn<QString>("port");  // @DEVICE: the simulator's, @DEV: a link in /dev
        QTest::addColumn<int>("status");
        QTest::newRow("the link's path") << "@LINK" << 0;
        QTest::newRow("the device's path") << "@DEVICE" << 0;
        QTest::newRow("a name of /dev") << "@DEV" << 0;
        // This row expects status 4, and portNames stops after checking it, because a run that
        // found no port has none to print.
        QTest::newRow("a name that is only a file of the working folder") << "mem.bin" << 4;
    }
    void portNames() {
        QFETCH(QString, port);
        QFETCH(int, status);
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        QString devLink;
        // An exact comparison, so "@DEVICE" does not enter this branch although it begins with the
        // same characters.
        if (port == QLatin1String("@DEV")) {
            // QSKIP leaves the function for this row alone; the other rows still run without root
            // rights.
            if (::geteuid() != 0) QSKIP("a link in /dev is made by root only");
            // The process id keeps the name apart from that of another test process running at the
            // same time, as /dev is shared by the whole system.
            port = QStringLiteral("zr58-test-%1").arg(QCoreApplication::applicationPid());
            devLink = QStringLiteral("/dev/") + port;
            QVERIFY(QFile::link(f->device(), devLink));
        }
        // Rows without a placeholder pass through unchanged: "mem.bin" and the /dev name made
        // above hold neither word.
        port.replace(QStringLiteral("@LINK"), f->link())
            .replace(QStringLiteral("@DEVICE"), f->device());
        // The row that must fail gets a timeout of 1 so that it cannot hold up the test for long,
        // while the others get 60 to allow for a slow machine.
        const CtlRun run = f->run({"info", "--port", port, "--timeout", status ? "1" : "60"});
        // The link goes before the first check, because a failing QVERIFY2 returns at once and
        // would leave it behind in /dev.
        if (!devLink.isEmpty()) QFile::remove(devLink);
        QVERIFY2(run.endedWith(status), qPrintable(run.describe()));
        if (status != 0) return;
        const QStringList ports =
            run.outLines().filter(QRegularExpression(QStringLiteral("^Порт: .+$")));
        QVERIFY2(ports.size() == 1, qPrintable(run.describe()));
        const QString printed = ports.first().mid(QStringLiteral("Порт: ").size());
        // The name comes back as it was given: a bare zr58-test-123 must not be printed as
        // /dev/zr58-test-123, nor as the device the link leads to.
        QCOMPARE(printed, port);
        // The first link was removed right after the first run, so the second run needs it again
        // under the same name.
        if (!devLink.isEmpty()) QVERIFY(QFile::link(f->device(), devLink));
        const CtlRun again = f->run({"info", "--port", printed, "--timeout", "60"});
        if (!devLink.isEmpty()) QFile::remove(devLink);
        QVERIFY2(again.endedWith(0), qPrintable(again.describe()));
        // The full outputs are compared, so the printed name must lead to the same taximeter and
        // not just to some port that answers.
        QCOMPARE(again.outLines(), run.outLines());
    }

    // stdout is the JSON object and nothing else; its numbers are the memory's.
    void readJson() {
        SimSetup setup;
        setup.serial = QStringLiteral("580123");
        // The block starts as the simulator's default memory and then gets four values of its own.
        // The unchanged defaults supply the remaining expected numbers below, so a change to
        // defaultSimMemory has to be followed here.
        SettingsBlock memory = defaultSimMemory(setup);
        memory.setU8(Field::NightStartHour, 21);
        memory.setU16(Field::WaitPrice, 47);  // 4,7 a minute
        // Index 0 is the price of travel_point_2, not of travel_point_1: the 175 tenths written
        // here are expected below as 17.5 at the second point, while the first point keeps 25.0.
        memory.setU16(travelPriceOffset(0), 175);
        memory.setU16(Field::FiscCntTrips, 4321);
        setup.memory = memory;
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const CtlRun run = f->run(QStringList{"read", "--json"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QString error;
        const std::optional<QJsonObject> json = jsonObjectOf(run.out, &error);
        QVERIFY2(json, qPrintable(error + QLatin1Char('\n') + run.describe()));
        QVERIFY2(run.errText().contains(QStringLiteral("Чтение настроек")), "progress on stderr");

        // QJsonObject::keys() is sorted, so the expected list has to be alphabetical. Comparing
        // the whole list makes an additional key fail as well as a missing one.
        QCOMPARE(json->keys(), (QStringList{"counters", "firmware", "identification",
                                            "ledger_findings", "port", "settings"}));
        // This is the bench's first read of the taximeter, so there is no earlier record to find a
        // difference from. That the key exists was settled by the comparison of the keys above.
        QCOMPARE(json->value("ledger_findings").toArray(), QJsonArray());
        QCOMPARE(json->value("firmware").toString(), QStringLiteral("4.1"));
        QCOMPARE(json->value("port").toString(), f->link());
        const QJsonObject ident = json->value("identification").toObject();
        QCOMPARE(ident.value("serial").toVariant().toString(), QStringLiteral("580123"));
        // The measured value differs from the configured 6000 impulses checked below, so mixing up
        // the two fields cannot go unnoticed.
        QCOMPARE(ident.value("measured_impulses_per_km").toDouble(), 5987.0);
        // A CRC only where the firmware has one.
        QCOMPARE(ident.contains("crc"), FirmwareRules(0x0401).crcShown());

        const QJsonObject s = json->value("settings").toObject();
        // This requires presence and does not forbid further keys: travel_point_2 and
        // travel_point_3 are not in the list but are in this memory, and are checked below.
        for (const QString& key : kKeys41) QVERIFY2(s.contains(key), qPrintable(key));
        // The two prices added here belong to firmware 1.8, where show_data expects them; a 4.1
        // listing uses travel points instead.
        for (const QString& key : kReadOnlyKeys + QStringList{"price_town", "price_out_of_town"})
            QVERIFY2(!s.contains(key), qPrintable(key + QStringLiteral(" in ") + keys(s)));
        QCOMPARE(s.value("impulses_per_km").toDouble(), 6000.0);
        QCOMPARE(s.value("pullup_resistor").toBool(true), true);
        QCOMPARE(s.value("wait_speed").toDouble(), 18.0);
        // The memory holds tenths and the JSON holds roubles: 47 becomes 4.7. The hours, such as
        // 21, are not scaled.
        QCOMPARE(s.value("wait_price").toDouble(), 4.7);
        QCOMPARE(s.value("night_start_hour").toDouble(), 21.0);
        QCOMPARE(s.value("day_start_hour").toDouble(), 6.0);
        QCOMPARE(s.value("coef_out_of_town_km").toDouble(), 1.5);
        QCOMPARE(s.value("coef_night_km").toDouble(), 1.2);
        // The argument of toBool is the result for a value that is not a boolean. It is the
        // opposite of what is expected here, so a value of the wrong type fails; the next two
        // lines do the same.
        QCOMPARE(s.value("summary_only").toBool(false), true);
        QCOMPARE(s.value("hide_tariff_price").toBool(true), false);
        QCOMPARE(s.value("rounding").toBool(false), true);
        QCOMPARE(s.value("rounding_step").toDouble(), 5.0);
        QCOMPARE(s.value("rounding_mode").toString(), QStringLiteral("arithmetic"));
        QCOMPARE(s.value("count_mode").toString(), QStringLiteral("distance_and_wait"));
        QCOMPARE(s.value("time_price").toDouble(), 10.0);
        QCOMPARE(s.value("standstill_delay").toDouble(), 120.0);
        QCOMPARE(s.value("min_trip_price_town").toDouble(), 100.0);
        QCOMPARE(s.value("min_trip_distance_town").toDouble(), 3.0);
        QCOMPARE(s.value("min_trip_price_out_of_town").toDouble(), 150.0);
        QCOMPARE(s.value("min_trip_distance_out_of_town").toDouble(), 5.0);
        QCOMPARE(s.value("min_trip_includes_wait").toBool(false), true);
        const QJsonObject first = s.value("travel_point_1").toObject();
        QCOMPARE(first.value("from_km").toDouble(-1), 0.0);
        QCOMPARE(first.value("price_per_km").toDouble(), 25.0);
        const QJsonObject second = s.value("travel_point_2").toObject();
        QCOMPARE(second.value("from_km").toDouble(), 10.0);
        QCOMPARE(second.value("price_per_km").toDouble(), 17.5);
        const QJsonObject third = s.value("travel_point_3").toObject();
        QCOMPARE(third.value("from_km").toDouble(), 30.0);
        QCOMPARE(third.value("price_per_km").toDouble(), 15.0);

        const QJsonObject counters = json->value("counters").toObject();
        QCOMPARE(counters.value("counter_trips").toDouble(), 4321.0);
        QCOMPARE(counters.value("counter_distance").toDouble(), 9876.5);
        // For these two counters just the presence is checked; the trips and the distance above
        // stand for the correct numbers.
        QVERIFY(counters.contains("counter_price"));
        QVERIFY(counters.contains("counter_time"));
        QVERIFY(memoryUntouched());
    }

    // --quiet leaves standard error empty on success; the result is the same.
    void quietHasNoProgress() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const CtlRun run = f->run(QStringList{"read", "--json", "--quiet"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        // Without --quiet the same command writes its progress to standard error, as readJson
        // checks, so the empty text here is the effect of the option.
        QCOMPARE(run.errText(), QString());
        QVERIFY2(jsonObjectOf(run.out, nullptr), qPrintable(run.describe()));
    }

    // The text listing: "Label: value unit", numbers with the locale's decimal separator.
    void readText_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("separator");
        QTest::newRow("C.UTF-8") << "C.UTF-8"
                                 << ".";
        QTest::newRow("ru_RU.UTF-8") << "ru_RU.UTF-8"
                                     << ",";
    }
    void readText() {
        QFETCH(QString, locale);
        QFETCH(QString, separator);
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        // LC_ALL takes precedence over LANG and the single LC_ variables, so the number format
        // follows the row and not the settings of the machine running the test.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("LC_ALL"), locale);
        const CtlRun run = f->run(QStringList{"read"} << f->portOptions(), {}, environment);
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const QStringList lines = run.outLines();
        // A lower bound, because the listing also has lines for the second and third travel
        // points, which kKeys41 does not name.
        QVERIFY2(lines.size() >= kKeys41.size(), qPrintable(run.describe()));
        for (const QString& line : lines) {
            QVERIFY2(line.contains(QStringLiteral(": ")), qPrintable(line));
        }
        const QString sep = separator;
        // The # stands for the decimal separator and is replaced by the row's own: with a comma
        // the line ends in "от 10,0 км, 20,0 руб./км".
        const QString second =
            QStringLiteral("Точка пути №2: от 10#0 км, 20#0 руб./км").replace('#', sep);
        // QStringList::contains compares whole lines, so an additional word or a different unit
        // fails.
        QVERIFY2(lines.contains(second), qPrintable(run.describe()));
        const QString third =
            QStringLiteral("Точка пути №3: от 30#0 км, 15#0 руб./км").replace('#', sep);
        QVERIFY2(lines.contains(third), qPrintable(run.describe()));
        // Hours and the wait price as the window shows them.
        QVERIFY2(run.outText().contains(QStringLiteral(": 23")), qPrintable(run.describe()));
        // The colon and space in front keep 15.0 from matching, and the space behind requires that
        // something, such as a unit, follows the number.
        QVERIFY2(run.outText().contains(QStringLiteral(": 5#0 ").replace('#', sep)),
                 qPrintable(run.describe()));
        // A message about waiting for the taximeter must not get into the listing on standard
        // output.
        QVERIFY(!run.outText().contains(QStringLiteral("Ожидание таксометра")));
        QVERIFY(memoryUntouched());
    }

    // -o saves the file the window's "Сохранить настройки в файл" would: the sections of
    // the taximeter's firmware, byte for byte.
    void readToFile_data() {
        QTest::addColumn<QString>("firmware");
        QTest::newRow("4.1") << "4.1";
        QTest::newRow("2.6") << "2.6";
        QTest::newRow("1.8") << "1.8";
    }
    void readToFile() {
        QFETCH(QString, firmware);
        SimSetup setup;
        setup.firmware = firmware;
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const QString file = f->path(QStringLiteral("saved.zrs"));
        const CtlRun run = f->run(QStringList{"read", "-o", file} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        // The expected bytes are encoded from the simulator's starting memory for the row's
        // firmware, so no sample file has to be kept in step with the format. The check shows that
        // zr58ctl agrees with encodeSettingsFile, not that the format itself is right.
        QCOMPARE(f->readFile(QStringLiteral("saved.zrs")),
                 encodeSettingsFile(f->startMemory(), firmwareWord(firmware)));
        QVERIFY(memoryUntouched());
    }

    // A settings file listed without a taximeter, for the firmware its kind stands for or
    // the one given.
    void show_data() {
        QTest::addColumn<QString>("fileFirmware");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        const QStringList current = {"travel_point_1", "night_start_hour", "coef_night_km"};
        QTest::newRow("kind 3") << "4.1" << QStringList{} << "4.1"
                                << (current + QStringList{"standstill_delay"})
                                << QStringList{"price_town", "counter_trips", "serial"};
        QTest::newRow("kind 2") << "2.6" << QStringList{} << "2.6" << current
                                << QStringList{"standstill_delay", "price_town"};
        QTest::newRow("kind 1") << "1.8" << QStringList{} << "1.8"
                                << QStringList{"price_town", "price_out_of_town"}
                                << QStringList{"travel_point_1", "night_start_hour"};
        // The same kind of file as in the first row, but with the firmware named by the option, so
        // the result must say 3.7 and no longer call it assumed.
        QTest::newRow("kind 3 as 3.7")
            << "4.1" << QStringList{"--firmware", "3.7"} << "3.7"
            << (current + QStringList{"standstill_delay"}) << QStringList{"price_town"};
    }
    void show() {
        QFETCH(QString, fileFirmware);
        QFETCH(QStringList, options);
        QFETCH(QString, firmware);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        SimSetup setup;
        setup.firmware = fileFirmware;
        SettingsBlock block = defaultSimMemory(setup);
        // The 1.8 row has no night start hour, so the field is written just for the current
        // layout. The value 20 differs from the default of 23, which proves that the listing comes
        // from the file.
        if (FirmwareRules(firmwareWord(fileFirmware)).currentLayout())
            block.setU8(Field::NightStartHour, 20);
        const QString file =
            f->writeSettingsFile(QStringLiteral("t.zrs"), block, firmwareWord(fileFirmware));

        // No simulator runs in this test and no port is given, so the command has to manage with
        // the file alone.
        const CtlRun json = f->run(QStringList{"show", file, "--json"} + options);
        QVERIFY2(json.endedWith(0), qPrintable(json.describe()));
        QString error;
        const std::optional<QJsonObject> object = jsonObjectOf(json.out, &error);
        QVERIFY2(object, qPrintable(error + QLatin1Char('\n') + json.describe()));
        // Unlike the output of read, this has no port, identification, counters or ledger
        // findings, as no taximeter took part.
        QCOMPARE(object->keys(), (QStringList{"firmware", "firmware_assumed", "settings"}));
        QCOMPARE(object->value("firmware").toString(), firmware);
        // A file keeps its generation, not its firmware: without --firmware it is assumed.
        QCOMPARE(object->value("firmware_assumed").toBool(), options.isEmpty());
        const QJsonObject s = object->value("settings").toObject();
        for (const QString& key : present) QVERIFY2(s.contains(key), qPrintable(key));
        for (const QString& key : absent) QVERIFY2(!s.contains(key), qPrintable(key));
        QCOMPARE(s.value("impulses_per_km").toDouble(), 6000.0);
        // The condition is for the 1.8 row. It cannot hide a missing key in the other rows,
        // because their list of present keys already demanded night_start_hour.
        if (s.contains("night_start_hour")) QCOMPARE(s.value("night_start_hour").toDouble(), 20.0);

        const CtlRun text = f->run(QStringList{"show", file} + options);
        QVERIFY2(text.endedWith(0), qPrintable(text.describe()));
        QVERIFY2(text.outText().contains(QStringLiteral(": 6000")), qPrintable(text.describe()));
        if (s.contains("night_start_hour"))
            QVERIFY2(text.outText().contains(QStringLiteral(": 20")), qPrintable(text.describe()));
        for (const QString& line : text.outLines()) {
            QVERIFY2(line.contains(QStringLiteral(": ")), qPrintable(line));
        }
    }

    // Equal: status 0 and no change lines. Different: status 1, each changed field named
    // with its old and new value.
    void diff() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const uint16_t fw = 0x0401;
        // The file is made from the simulator's own starting memory, so there is nothing to report
        // and the status must be 0.
        const QString same = f->writeSettingsFile(QStringLiteral("same.zrs"), f->startMemory(), fw);
        const CtlRun equal = f->run(QStringList{"diff", same} << f->portOptions());
        QVERIFY2(equal.endedWith(0), qPrintable(equal.describe()));
        QCOMPARE(equal.changeLines(), QStringList());

        SettingsBlock changed = f->startMemory();
        changed.setU8(Field::NightStartHour, 21);
        changed.setU16(Field::WaitPrice, 45);
        changed.setU16(Field::FiscCntTrips, 1);  // not in a file: must not count
        const QString other = f->writeSettingsFile(QStringLiteral("other.zrs"), changed, fw);
        const CtlRun differ = f->run(QStringList{"diff", other} << f->portOptions());
        // Status 1 is the answer "different" and not a failure, so scripts can tell the two
        // results apart without reading the text.
        QVERIFY2(differ.endedWith(1), qPrintable(differ.describe()));
        const QStringList lines = differ.changeLines();
        // Three values were changed but two lines are expected; a third line would mean that the
        // trip counter was compared.
        QVERIFY2(lines.size() == 2, qPrintable(lines.join(QLatin1Char('\n'))));
        // The label may be any text without a colon, and a unit may follow after a space. The
        // anchors and that space keep a value such as 210 from passing as 21.
        static const QRegularExpression hour(QStringLiteral("^[^:]+: 23 → 21( .*)?$"));
        static const QRegularExpression price(QStringLiteral("^[^:]+: 5\\.0 → 4\\.5( .*)?$"));
        // indexOf with a regular expression searches the whole list, so the order of the change
        // lines does not matter.
        QVERIFY2(lines.indexOf(hour) >= 0, qPrintable(differ.describe()));
        QVERIFY2(lines.indexOf(price) >= 0, qPrintable(differ.describe()));
        QVERIFY(memoryUntouched());
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, so no display is needed. The .moc file has to be
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCtlRead)
#include "tst_ctlread.moc"
