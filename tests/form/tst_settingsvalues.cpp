// The settings as values without a window: a block decoded under its firmware gives each
// setting in its own unit, values encoded under another firmware land in that firmware's
// bytes or are refused by key, and a carry between layouts keeps what the technician meant
// and, where the source says nothing or the target cannot hold it, the target's own.

#include <QLocale>
#include <QTest>

#include "core/firmware.h"
#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "form/settingsconversion.h"
#include "form/settingseditor.h"
#include "form/settingsvalues.h"
#include "sim/defaultmemory.h"

using namespace zr58;

namespace {

SettingsBlock memoryOf(uint16_t fw) {
    sim::Options options;
    options.firmware = fw;
    return sim::defaultMemory(options);
}

// The bytes of a block that differ from another's, by offset.
QList<int> differingBytes(const SettingsBlock& a, const SettingsBlock& b) {
    QList<int> offsets;
    for (int offset = 0; offset < kDeviceBytes; ++offset) {
        if (a.u8(offset) != b.u8(offset)) offsets << offset;
    }
    return offsets;
}

QStringList refusedKeys(const QList<Refusal>& refusals) {
    QStringList keys;
    for (const Refusal& refusal : refusals) keys << refusal.key();
    return keys;
}

}  // namespace

class SettingsValuesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // One price, coefficient and delay as each layout keeps them: the value is the same
    // whatever bytes held it.
    void decodeReadsEachLayoutInItsOwnUnits_data() {
        QTest::addColumn<uint16_t>("fw");
        QTest::addColumn<QByteArray>("patch");  // offset, byte pairs
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("value");
        // 2.6 keeps prices in tenths with no resolution bit; 2.8 by the bit.
        QTest::newRow("2.6 base price 25,0")
            << uint16_t(0x0206) << QByteArray("\x08\xFA\x09\x00", 4) << "travel_point_1"
            << qint64(250);
        QTest::newRow("2.8 whole units 25")
            << uint16_t(0x0208) << QByteArray("\x08\x19\x09\x00\x18\x00", 6) << "travel_point_1"
            << qint64(250);
        QTest::newRow("3.0 coefficient 1,3 in tenths")
            << uint16_t(0x0300) << QByteArray("\x12\x0D", 2) << "coef_out_of_town_km"
            << qint64(130);
        QTest::newRow("4.1 coefficient 1,30 in hundredths")
            << uint16_t(0x0401) << QByteArray("\x12\x82\x18\x10", 4) << "coef_out_of_town_km"
            << qint64(130);
        QTest::newRow("3.0 delay in byte 64")
            << uint16_t(0x0300) << QByteArray("\x40\x1E", 2) << "standstill_delay" << qint64(30);
        QTest::newRow("4.1 delay in bytes 74-75")
            << uint16_t(0x0401) << QByteArray("\x4A\x1E\x4B\x00", 4) << "standstill_delay"
            << qint64(30);
        QTest::newRow("1.8 wait price in halves")
            << uint16_t(0x0108) << QByteArray("\x06\x07\x07\x00", 4) << "wait_price" << qint64(35);
        QTest::newRow("1.5 wait price in whole units")
            << uint16_t(0x0105) << QByteArray("\x06\x03\x07\x00", 4) << "wait_price" << qint64(30);
        QTest::newRow("3.4 minimum trip 10 (105 tenths)")
            << uint16_t(0x0304) << QByteArray("\x41\x69\x42\x00", 4) << "min_trip_price_town"
            << qint64(10);
    }

    void decodeReadsEachLayoutInItsOwnUnits() {
        QFETCH(uint16_t, fw);
        QFETCH(QByteArray, patch);
        QFETCH(QString, key);
        QFETCH(qint64, value);
        SettingsBlock block = memoryOf(fw);
        for (qsizetype i = 0; i + 1 < patch.size(); i += 2)
            block.setU8(uint8_t(patch[i]), uint8_t(patch[i + 1]));
        const SettingsValues values = decodeSettings(block, fw);
        QCOMPARE(values.firmware, fw);
        if (key.startsWith(QLatin1String("travel_point_"))) {
            QCOMPARE(qint64(values.travel.value(0).price), value);
        } else {
            QCOMPARE(values.value(key), value);
        }
    }

    // What a firmware keeps: nothing more is decoded, and legacy firmware has no travel
    // points; 3.7 keeps no rounding step.
    void decodeGivesTheFirmwaresOwnFields() {
        QVERIFY(decodeSettings(memoryOf(0x0108), 0x0108).travel.isEmpty());
        QVERIFY(decodeSettings(memoryOf(0x0108), 0x0108).has("price_town"));
        QVERIFY(!decodeSettings(memoryOf(0x0206), 0x0206).has("resolution"));
        QVERIFY(decodeSettings(memoryOf(0x0207), 0x0207).has("resolution"));
        QVERIFY(!keptKeys(0x0307).contains("rounding_step"));
        QVERIFY(keptKeys(0x0308).contains("rounding_step"));
        QVERIFY(!keptKeys(0x0303).contains("min_trip_price_out_of_town"));
        QVERIFY(keptKeys(0x0304).contains("min_trip_price_out_of_town"));
        for (const uint16_t fw : {0x0108, 0x0206, 0x0209, 0x0300, 0x0307, 0x0401}) {
            const SettingsValues values = decodeSettings(memoryOf(fw), fw);
            const QSet<QString> decoded(values.fields.keyBegin(), values.fields.keyEnd());
            QVERIFY2(keptKeys(fw).contains(decoded), qPrintable(FirmwareVersionText(fw)));
        }
    }

    // A block decoded and encoded under its own firmware comes back byte for byte.
    void encodeOfTheDecodedIsTheSameBlock() {
        for (const uint16_t fw : {0x0105, 0x0108, 0x0205, 0x0208, 0x0209, 0x0300, 0x0304, 0x0306,
                                  0x0307, 0x0308, 0x0401}) {
            SettingsBlock block = memoryOf(fw);
            // 3.0 turns the mode switch off with whole units: a state a save cannot keep.
            if (fw == 0x0300)
                block.setU8(Field::OptionFlags,
                            block.u8(Field::OptionFlags) | kTenthsResolutionBit);
            const EncodedSettings encoded = encodeSettings(decodeSettings(block, fw), fw, block);
            QVERIFY2(encoded.ok(), qPrintable(FirmwareVersionText(fw)));
            const QList<int> differ = differingBytes(encoded.block, block);
            QVERIFY2(differ.isEmpty(),
                     qPrintable(FirmwareVersionText(fw) + QStringLiteral(": byte ") +
                                QString::number(differ.value(0))));
        }
    }

    // Checks come back by key, the line as the error box shows it; a value the layout has
    // no step for is refused before any check.
    void encodeRefusesByKey_data() {
        QTest::addColumn<uint16_t>("fw");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("refusedKey");
        QTest::newRow("boarding above 65 on 2.5")
            << uint16_t(0x0205) << "boarding_price" << qint64(100) << "boarding_price";
        QTest::newRow("tenths wait price on 1.5")
            << uint16_t(0x0105) << "wait_price" << qint64(35) << "wait_price";
        QTest::newRow("3,3 on halves")
            << uint16_t(0x0108) << "wait_price" << qint64(33) << "wait_price";
        QTest::newRow("hundredths onto tenths")
            << uint16_t(0x0300) << "coef_night_km" << qint64(125) << "coef_night_km";
        QTest::newRow("delay above 60")
            << uint16_t(0x0303) << "standstill_delay" << qint64(500) << "standstill_delay";
        QTest::newRow("night hour 24")
            << uint16_t(0x0401) << "night_start_hour" << qint64(24) << "night_start_hour";
    }

    void encodeRefusesByKey() {
        QFETCH(uint16_t, fw);
        QFETCH(QString, key);
        QFETCH(qint64, value);
        QFETCH(QString, refusedKey);
        const SettingsBlock block = memoryOf(fw);
        SettingsValues values = decodeSettings(block, fw);
        values.fields.insert(key, value);
        const EncodedSettings encoded = encodeSettings(values, fw, block);
        QCOMPARE(refusedKeys(encoded.refusals), QStringList{refusedKey});
        QVERIFY(!encoded.refusals.constFirst().line.isEmpty());
    }

    // The maximum price with coefficients names the travel point it refuses.
    void maximumPriceNamesItsTravelPoint() {
        const uint16_t fw = 0x0205;
        const SettingsBlock block = memoryOf(fw);
        SettingsValues values = decodeSettings(block, fw);
        values.travel = {{0, 100}, {50, 300}};
        values.fields.insert("coef_out_of_town_km", 300);
        values.fields.insert("coef_night_km", 100);
        const EncodedSettings encoded = encodeSettings(values, fw, block);
        QCOMPARE(refusedKeys(encoded.refusals), QStringList{"travel_point_2"});
        QVERIFY(encoded.refusals.constFirst().keys.contains("coef_out_of_town_km"));
        QVERIFY(encoded.refusals.constFirst().line.contains(QStringLiteral("(часть 2)")));
    }

    // The week's complaints, as carries: each value keeps its meaning, each field the
    // source lacks keeps the target's own bytes.
    void carryKeepsTheMeaning() {
        {  // 2.6 file of 25,0 руб./км onto a 2.8 in tenths
            SettingsBlock file = memoryOf(0x0206);
            file.setU16(Field::BasePrice, 250);
            const SettingsBlock target = memoryOf(0x0208);
            const CarriedSettings carry =
                carrySettings(decodeSettings(file, 0x0206), target, 0x0208);
            QVERIFY(carry.ok());
            QCOMPARE(decodeSettings(carry.block, 0x0208).travel.value(0).price, uint32_t(250));
        }
        {  // 3.0 coefficient 1,3 and delay 30 onto 4.1, whose minimum trip prices stay
            SettingsBlock file = memoryOf(0x0300);
            file.setU8(Field::ZagDistKoeff, 13);
            file.setU8(Field::PreStandstillSec, 30);
            SettingsBlock target = memoryOf(0x0401);
            target.setU16(Field::MinTripPriceGor, 500);
            target.setU16(Field::MinTripPriceZag, 700);
            const CarriedSettings carry =
                carrySettings(decodeSettings(file, 0x0300), target, 0x0401);
            QVERIFY(carry.ok());
            const SettingsValues now = decodeSettings(carry.block, 0x0401);
            QCOMPARE(now.value("coef_out_of_town_km"), qint64(130));
            QCOMPARE(now.value("standstill_delay"), qint64(30));
            QCOMPARE(carry.block.u16(Field::MinTripPriceGor), uint16_t(500));
            QCOMPARE(carry.block.u16(Field::MinTripPriceZag), uint16_t(700));
            QVERIFY(!carry.carried.contains("min_trip_price_town"));
        }
    }

    // A value the target cannot hold is left out with its line and the target keeps its
    // own; the rest is carried.
    void carryLeavesOutWhatTheTargetRefuses() {
        SettingsBlock file = memoryOf(0x0401);
        file.setU16(Field::BoardingWord, uint16_t(100 * kBoardingPriceScale));
        const SettingsBlock target = memoryOf(0x0205);
        const CarriedSettings carry = carrySettings(decodeSettings(file, 0x0401), target, 0x0205);
        QVERIFY(carry.ok());
        QVERIFY(refusedKeys(carry.leftOut).contains("boarding_price"));
        QCOMPARE(BoardingPriceOf(carry.block.u16(Field::BoardingWord)),
                 BoardingPriceOf(target.u16(Field::BoardingWord)));
        QVERIFY(carry.carried.contains("wait_price"));
        QVERIFY(refusedKeys(carry.leftOut).contains("min_trip_price_town"));
    }

    // 3.7 keeps no rounding step: a carry onto it leaves byte 25 and the rounding direction
    // as the taximeter holds them.
    void roundingByteSurvivesOn37() {
        SettingsBlock target = memoryOf(0x0307);
        target.setU8(Field::RoundFactor, 5);
        target.setU8(Field::OptionFlags, target.u8(Field::OptionFlags) | kRoundUpBit);
        SettingsBlock file = memoryOf(0x0401);
        file.setU8(Field::RoundFactor, 9);
        const CarriedSettings carry = carrySettings(decodeSettings(file, 0x0401), target, 0x0307);
        QVERIFY(carry.ok());
        QCOMPARE(carry.block.u8(Field::RoundFactor), uint8_t(5));
        QVERIFY(carry.block.optionFlag(kRoundUpBit));
        QVERIFY(refusedKeys(carry.leftOut).contains("rounding_step"));
    }

    // A 4.1 travel point that breaks 2.5's "меньше 65,5" with its coefficients is left out
    // by key, named with its line, and the rest builds: the window's preview and zr58ctl
    // share this conversion. Nothing is found by searching the line or a control name.
    void conversionLeavesOutWhatTheTargetRefuses() {
        SettingsBlock file = memoryOf(0x0401);
        file.setU8(Field::OptionFlags, kTenthsResolutionBit);
        for (const int offset : {Field::ZagDistKoeff, Field::NightDistKoeff})
            file.setU8(offset, 150);  // 1,50
        file.setU8(Field::ZagTimeKoeff, 100);
        file.setU8(Field::NightTimeKoeff, 100);
        file.setU16(Field::BasePrice, 100);
        file.setU16(travelStartDistOffset(0), 50);
        file.setU16(travelPriceOffset(0), 300);  // 30,0 × 1,5 × 1,5 > 65,5
        file.setU16(travelStartDistOffset(1), 0);
        const std::optional<SettingsEditor> source =
            editorForFile(encodeSettingsFile(file, 0x0401), 0x0401, SettingsEditor::headless());
        QVERIFY(source);
        SettingsEditor target = SettingsEditor::headless();
        target.state().FwVersion = 0x0205;
        target.state().settings = memoryOf(0x0205);
        target.ShowSettingsBlock();
        target.takeMessages();
        const SettingsConversion conversion = convertSettings(*source, target);
        QVERIFY(conversion.ok());
        QVERIFY(conversion.keys(FieldFate::LeftOut).contains("travel_point_2"));
        QVERIFY(conversion.keys(FieldFate::Carried).contains("travel_point_1"));
        QVERIFY(conversion.keys(FieldFate::Carried).contains("coef_out_of_town_km"));
        for (const ConvertedField& field : conversion.withFate(FieldFate::LeftOut)) {
            if (field.key == QLatin1String("travel_point_2"))
                QVERIFY2(field.reason.contains(QStringLiteral("(часть 2)")),
                         qPrintable(field.reason));
        }
        SettingsEditor result = conversion.result;
        QVERIFY(result.BuildSettingsBlock());
    }

    // A file made for a firmware holds that firmware's defaults in its own units: a
    // coefficient 1,0 in tenths, the legacy wait price of 3 in halves, the town price 10.
    void defaultsInTheFirmwaresOwnUnits() {
        const SettingsBlock on25 = defaultSettingsFor(0x0205);
        QCOMPARE(on25.u8(Field::ZagDistKoeff), uint8_t(10));
        QCOMPARE(decodeSettings(on25, 0x0205).value("wait_price"), qint64(30));
        const SettingsBlock on18 = defaultSettingsFor(0x0108);
        QCOMPARE(on18.u16(Field::WaitPrice), uint16_t(6));
        QCOMPARE(on18.u16(Field::BasePrice), uint16_t(10));
        const SettingsBlock on41 = defaultSettingsFor(0x0401);
        QCOMPARE(on41.u8(Field::ZagDistKoeff), uint8_t(100));
        QVERIFY(on41.optionFlag(kTenthsResolutionBit));
    }
};

QTEST_GUILESS_MAIN(SettingsValuesTest)
#include "tst_settingsvalues.moc"
