// zr58ctl moving settings between firmware layouts of one generation, as real processes
// against zr58-sim: write, batch and restore carry a file or entry of another layout value
// by value over what the taximeter holds, convert fills what the file lacks with the
// target's own defaults, the fleet check calls equal values equal, set offers nothing 3.7
// does not keep, and JSON numbers are the window's decimals. Afterwards the simulator's
// memory is read back: every value means what the file meant and every other byte is what
// the taximeter held.

#include <QJsonArray>
#include <QtTest>
#include <memory>

#include "core/settingsfile.h"
#include "ctl_fixture.h"
#include "form/settingsvalues.h"
#include "storage/settingshistory.h"

using namespace zr58;
using namespace zr58::test;

namespace {

SettingsBlock simMemory(const QString& firmware) {
    SimSetup setup;
    setup.firmware = firmware;
    return defaultSimMemory(setup);
}

// A 2.6 file of 25,0 руб./км from the start (prices in tenths, no resolution bit).
SettingsBlock fileOf26() {
    SettingsBlock block = simMemory(QStringLiteral("2.6"));
    block.setU16(Field::BasePrice, 250);
    block.setU16(Field::WaitPrice, 35);
    return block;
}

// A 3.0 file: coefficient 1,3 in tenths (whole units chosen), a delay of 30 s in byte 64.
SettingsBlock fileOf30() {
    SettingsBlock block = simMemory(QStringLiteral("3.0"));
    block.setU8(Field::OptionFlags, block.u8(Field::OptionFlags) & ~kTenthsResolutionBit);
    block.setU8(Field::ZagDistKoeff, 13);
    block.setU8(Field::NightDistKoeff, 15);
    block.setU8(Field::PreStandstillSec, 30);
    return block;
}

// The taximeter's memory holds the file's values where its firmware keeps the field and
// its own values elsewhere; counters, password and identification bytes are untouched.
void verifyCarried(const SettingsBlock& memory, const SettingsBlock& start, uint16_t targetFw,
                   const SettingsBlock& file, uint16_t fileFw) {
    const SettingsValues now = decodeSettings(memory, targetFw);
    const SettingsValues was = decodeSettings(start, targetFw);
    const SettingsValues meant = decodeSettings(file, fileFw);
    for (auto it = now.fields.cbegin(); it != now.fields.cend(); ++it) {
        const qint64 expected = meant.has(it.key()) ? meant.value(it.key()) : was.value(it.key());
        QVERIFY2(
            it.value() == expected,
            qPrintable(
                QStringLiteral("%1: %2, expected %3").arg(it.key()).arg(it.value()).arg(expected)));
    }
    QCOMPARE(now.travel, meant.travel);
    for (const Region region : {Regions::Counter, Regions::password}) {
        QCOMPARE(memory.region(region), start.region(region));
    }
    QCOMPARE(memory.bytes(Field::MeasuredImpulsesPerKm, 4),
             start.bytes(Field::MeasuredImpulsesPerKm, 4));
}

}  // namespace

class TestCtlLayouts : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<CtlFixture> f;

    SettingsHistory history() const { return SettingsHistory(f->historyRoot()); }

private Q_SLOTS:
    void init() {
        f = std::make_unique<CtlFixture>();
        QVERIFY(f->isValid());
    }
    void cleanup() { f.reset(); }

    // write and batch with --firmware carry a file of another layout of the taximeter's
    // generation: 25,0 руб./км stays 25,0 on a 2.8, a coefficient 1,3 and a delay of 30 s
    // stay so on a 4.1, whose minimum trip prices stay its own.
    void writeCarriesAnotherLayout_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("fileFirmware");
        QTest::addColumn<QString>("taximeter");
        for (const QString& command : {QStringLiteral("write"), QStringLiteral("batch")}) {
            QTest::addRow("%s 2.6 onto 2.8", qPrintable(command)) << command << "2.6"
                                                                  << "2.8";
            QTest::addRow("%s 3.0 onto 4.1", qPrintable(command)) << command << "3.0"
                                                                  << "4.1";
        }
    }
    void writeCarriesAnotherLayout() {
        QFETCH(QString, command);
        QFETCH(QString, fileFirmware);
        QFETCH(QString, taximeter);
        const uint16_t fileFw = firmwareWord(fileFirmware);
        const uint16_t targetFw = firmwareWord(taximeter);
        const SettingsBlock file = fileFw == 0x0206 ? fileOf26() : fileOf30();
        const QString path = f->writeSettingsFile(QStringLiteral("f.zrs"), file, fileFw);
        SimSetup setup;
        setup.firmware = taximeter;
        SettingsBlock memory = defaultSimMemory(setup);
        memory.setU16(Field::MinTripPriceGor, 500);
        memory.setU16(Field::MinTripPriceZag, 700);
        setup.memory = memory;
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const SettingsBlock start = f->startMemory();

        QStringList arguments{command, path, "--firmware", fileFirmware};
        if (command == QLatin1String("batch"))
            arguments << "--report" << f->path(QStringLiteral("report.csv")) << "--count"
                      << "1";
        const CtlRun run = f->run(arguments << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QVERIFY2(run.outText().contains(QStringLiteral("Перенос настроек с прошивки %1 на "
                                                       "прошивку %2")
                                            .arg(fileFirmware, taximeter)),
                 qPrintable(run.describe()));
        const std::optional<SettingsBlock> written = f->memory();
        QVERIFY(written);
        verifyCarried(*written, start, targetFw, file, fileFw);
        if (targetFw == 0x0401) {
            QCOMPARE(written->u16(Field::MinTripPriceGor), uint16_t(500));
            QCOMPARE(written->u16(Field::MinTripPriceZag), uint16_t(700));
            QCOMPARE(decodeSettings(*written, targetFw).value("coef_out_of_town_km"), 130);
            QCOMPARE(decodeSettings(*written, targetFw).value("standstill_delay"), 30);
        } else {
            QCOMPARE(decodeSettings(*written, targetFw).travel.value(0).price, uint32_t(250));
        }
    }

    // A kind 2 file on 2.7-2.9 whose prices two layouts of its generation read differently
    // (25,0 in tenths on 2.5-2.6, 250 in whole units by the resolution bit of 2.7-2.9) is
    // not guessed at: without --firmware nothing is written and both choices are named,
    // as the window asks. A file both layouts read alike goes in as before.
    void ambiguousKindTwoFileNeedsItsFirmware_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("wholeUnitsBit");
        QTest::addColumn<int>("status");
        for (const QString& command :
             {QStringLiteral("write"), QStringLiteral("batch"), QStringLiteral("diff")}) {
            QTest::addRow("%s, prices read two ways", qPrintable(command))
                << command << true << (command == QLatin1String("batch") ? 5 : 3);
            QTest::addRow("%s, prices read alike", qPrintable(command))
                << command << false << (command == QLatin1String("diff") ? 1 : 0);
        }
    }
    void ambiguousKindTwoFileNeedsItsFirmware() {
        QFETCH(QString, command);
        QFETCH(bool, wholeUnitsBit);
        QFETCH(int, status);
        SettingsBlock file = fileOf26();
        const uint8_t flags = file.u8(Field::OptionFlags);
        file.setU8(Field::OptionFlags,
                   wholeUnitsBit ? flags & ~kTenthsResolutionBit : flags | kTenthsResolutionBit);
        const QString path = f->writeSettingsFile(QStringLiteral("f.zrs"), file, 0x0206);
        SimSetup setup;
        setup.firmware = QStringLiteral("2.8");
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const SettingsBlock start = f->startMemory();
        QStringList arguments{command, path};
        if (command == QLatin1String("batch"))
            arguments << "--report" << f->path(QStringLiteral("report.csv")) << "--count"
                      << "1";
        const CtlRun run = f->run(arguments << f->portOptions());
        QVERIFY2(run.endedWith(status), qPrintable(run.describe()));
        const QString both = QStringLiteral("--firmware 2.6");
        if (wholeUnitsBit) {
            QVERIFY2((run.errText() + run.outText()).contains(both), qPrintable(run.describe()));
            QVERIFY(f->memoryIs(start));
        } else if (command != QLatin1String("diff")) {
            const std::optional<SettingsBlock> written = f->memory();
            QVERIFY(written);
            QCOMPARE(decodeSettings(*written, 0x0208).travel.value(0).price, uint32_t(250));
        }
    }

    // A --firmware of another generation than the file's is refused before anything is
    // written, by every command that writes.
    void firmwareOfAnotherGenerationRefused_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("write") << "write";
        QTest::newRow("batch") << "batch";
        QTest::newRow("diff") << "diff";
    }
    void firmwareOfAnotherGenerationRefused() {
        QFETCH(QString, command);
        const QString path =
            f->writeSettingsFile(QStringLiteral("f.zrs"), simMemory("4.1"), 0x0401);
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        QStringList arguments{command, path, "--firmware", "2.6"};
        if (command == QLatin1String("batch"))
            arguments << "--report" << f->path(QStringLiteral("report.csv")) << "--count"
                      << "1";
        const CtlRun run = f->run(arguments << f->portOptions());
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY2(run.errText().contains(QStringLiteral("другого поколения")),
                 qPrintable(run.describe()));
        QVERIFY(f->memoryIs(f->startMemory()));
    }

    // A 3.0 entry restored after the taximeter went to 4.1: its values carried, the 4.1's
    // own minimum trip prices kept (no --convert needed within a generation).
    void restoreCarriesAnEntryOfAnotherLayout() {
        SimSetup setup;
        SettingsBlock memory = defaultSimMemory(setup);
        memory.setU16(Field::MinTripPriceGor, 500);
        memory.setU16(Field::MinTripPriceZag, 700);
        setup.memory = memory;
        const SettingsBlock entry = fileOf30();
        QCOMPARE(history().record(setup.serial, entry, 0x0300, HistoryEvent::Read),
                 RecordOutcome::Stored);
        const QString id = SettingsHistory::entryId(history().entries(setup.serial).at(0));
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const SettingsBlock start = f->startMemory();
        const CtlRun run = f->run(QStringList{"restore", id} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const std::optional<SettingsBlock> written = f->memory();
        QVERIFY(written);
        verifyCarried(*written, start, 0x0401, entry, 0x0300);
        QCOMPARE(written->u16(Field::MinTripPriceGor), uint16_t(500));
        QCOMPARE(written->u16(Field::MinTripPriceZag), uint16_t(700));
    }

    // What convert's file lacks holds the target firmware's defaults in its own units: a
    // coefficient 1,0 on 2.5, a wait price of 3 in halves on 1.8, the town price 10; and
    // a legacy file carries to 2.5-3.5.
    void convertFillsWithTheTargetsDefaults_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("4.1 to 2.5") << "4.1"
                                    << "2.5";
        QTest::newRow("4.1 to 1.8") << "4.1"
                                    << "1.8";
        QTest::newRow("1.8 to 2.5") << "1.8"
                                    << "2.5";
        QTest::newRow("1.8 to 3.5") << "1.8"
                                    << "3.5";
        QTest::newRow("2.6 to 3.0") << "2.6"
                                    << "3.0";
    }
    void convertFillsWithTheTargetsDefaults() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const uint16_t fromFw = firmwareWord(from);
        const uint16_t toFw = firmwareWord(to);
        const SettingsBlock source = simMemory(from);
        const QString path = f->writeSettingsFile(QStringLiteral("in.zrs"), source, fromFw);
        const QString out = f->path(QStringLiteral("out.zrs"));
        const CtlRun run = f->run({"convert", path, "--firmware", from, "--to", to, "-o", out});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        SettingsBlock carried;
        uint16_t fw = toFw;
        QCOMPARE(decodeSettingsFile(f->readFile(QStringLiteral("out.zrs")), carried, fw),
                 DecodeStatus::Loaded);
        const SettingsValues now = decodeSettings(carried, toFw);
        const SettingsValues meant = decodeSettings(source, fromFw);
        const SettingsValues defaults = decodeSettings(defaultSettingsFor(toFw), toFw);
        for (auto it = now.fields.cbegin(); it != now.fields.cend(); ++it) {
            const qint64 expected =
                meant.has(it.key()) ? meant.value(it.key()) : defaults.value(it.key());
            QVERIFY2(it.value() == expected, qPrintable(it.key()));
        }
        if (FirmwareRules(toFw).currentLayout() && !FirmwareRules(fromFw).fineCoefficients()) {
            QVERIFY(now.value("coef_night_min") <= 100);
        }
        if (toFw == 0x0108) QCOMPARE(now.value("price_town"), qint64(100));
    }

    // 3.7 keeps no rounding step: set offers none, prints no change it cannot store, and
    // writes nothing.
    void setRoundingOn37Refused() {
        SimSetup setup;
        setup.firmware = QStringLiteral("3.7");
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const CtlRun run =
            f->run(QStringList{"set", "rounding=1", "rounding_step=9"} << f->portOptions());
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY2(run.changeLines().isEmpty(), qPrintable(run.describe()));
        QVERIFY(f->memoryIs(f->startMemory()));
    }

    // A taximeter whose 3.0 entry holds exactly the 4.1 tariff's values matches it; one
    // whose coefficient is another differs, named with both values.
    void fleetComparesValuesAcrossLayouts() {
        SettingsBlock tariff = simMemory(QStringLiteral("4.1"));
        tariff.setU8(Field::OptionFlags, tariff.u8(Field::OptionFlags) | kTenthsResolutionBit);
        tariff.setU8(Field::ZagDistKoeff, 150);          // 1,50
        tariff.setU16(Field::PreStandstillSecWide, 30);  // a 3.0 keeps up to 60 s
        const QString path = f->writeSettingsFile(QStringLiteral("tariff.zrs"), tariff, 0x0401);
        // The same values as a 3.0 keeps them: coefficients in tenths.
        const CarriedSettings same =
            carrySettings(decodeSettings(tariff, 0x0401), simMemory(QStringLiteral("3.0")), 0x0300);
        QVERIFY(same.ok());
        SettingsBlock other = same.block;
        other.setU8(Field::ZagDistKoeff, 14);
        const QString root = f->path(QStringLiteral("fleet"));
        QCOMPARE(SettingsHistory(root).record("100001", same.block, 0x0300, HistoryEvent::Read),
                 RecordOutcome::Stored);
        QCOMPARE(SettingsHistory(root).record("100002", other, 0x0300, HistoryEvent::Read),
                 RecordOutcome::Stored);
        const CtlRun run = f->run({"history", "--check", path, "--history-dir", root, "--json"});
        QVERIFY2(run.endedWith(1), qPrintable(run.describe()));
        QString error;
        const std::optional<QJsonObject> json = jsonObjectOf(run.out, &error);
        QVERIFY2(json, qPrintable(error));
        QVERIFY2(json->value("matches").toInt() == 1, qPrintable(run.outText()));
        QCOMPARE(json->value("differs").toInt(), 1);
        for (const QJsonValue& taximeter : json->value("taximeters").toArray()) {
            const QJsonObject object = taximeter.toObject();
            if (object.value("serial").toString() != QLatin1String("100002")) continue;
            const QJsonArray fields = object.value("fields").toArray();
            QCOMPARE(fields.size(), 1);
            QCOMPARE(fields.at(0)["key"].toString(), QStringLiteral("coef_out_of_town_km"));
            QCOMPARE(
                fields.at(0)["taximeter"].toString().replace(QLatin1Char(','), QLatin1Char('.')),
                QStringLiteral("1.4"));
        }
    }

    // JSON numbers are the decimals the window shows: 0.7, never 0.7000000000000001.
    void jsonNumbersAreExactDecimals() {
        SettingsBlock block = simMemory(QStringLiteral("4.1"));
        block.setU8(Field::OptionFlags, block.u8(Field::OptionFlags) | kTenthsResolutionBit);
        block.setU16(Field::BasePrice, 7);
        block.setU16(travelStartDistOffset(0), 7);
        block.setU16(travelPriceOffset(0), 7);
        block.setU16(travelStartDistOffset(1), 0);
        const QString path = f->writeSettingsFile(QStringLiteral("j.zrs"), block, 0x0401);
        const CtlRun run = f->run({"show", path, "--json"});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QVERIFY2(!run.outText().contains(QStringLiteral("0000000")), qPrintable(run.outText()));
        QVERIFY2(run.outText().contains(QStringLiteral("\"from_km\": 0.7")),
                 qPrintable(run.outText()));
        QVERIFY2(run.outText().contains(QStringLiteral("\"price_per_km\": 0.7")),
                 qPrintable(run.outText()));
    }
};

QTEST_GUILESS_MAIN(TestCtlLayouts)
#include "tst_ctllayouts.moc"
