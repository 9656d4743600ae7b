// The settings form's tariff decisions: the "V" wait price, the rescaling of stored
// prices on a resolution switch, the coefficients that have no hundredths form, and
// the currency units by firmware.

#include <QLocale>
#include <QtTest>

#include "form/tariffrules.h"

using namespace zr58;

// These tests call the tariff functions directly, without a form: each one sets up plain numbers
// or a block, makes the call and compares the returned value or the whole changed block. They
// cover the same rules that the form relies on, so a failure here points at the arithmetic and not
// at the display.
class TariffRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Texts are expected with a decimal comma, which comes from the default locale, so it is set
    // before any test formats a number.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void proposedWaitPrice_data();
    void proposedWaitPrice();
    void rescaleBothWays();
    void rescaleWithoutCoefficients();
    void coefficientsBeyondHundredths();
    void currencies_data();
    void currencies();
};

// Speed times price is divided by 60 and rounded down to the step: 270 / 60 = 4.5 stays 4,5 in
// halves but drops to 4 in whole units.
void TariffRulesTest::proposedWaitPrice_data() {
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("price");
    QTest::addColumn<bool>("halves");
    QTest::addColumn<QString>("text");
    QTest::newRow("18 x 10 halves") << 18 << 10 << true << "3";
    QTest::newRow("27 x 10 halves") << 27 << 10 << true << "4,5";
    QTest::newRow("29 x 10 halves") << 29 << 10 << true << "4,5";
    QTest::newRow("30 x 7 halves") << 30 << 7 << true << "3,5";
    QTest::newRow("0 halves") << 0 << 10 << true << "0";
    // 60000 * 100 / 60 = 100000 would normally get a thousands separator in the Russian locale;
    // the text for the box must have none.
    QTest::newRow("large, no grouping") << 60000 << 100 << true << "100000";
    QTest::newRow("27 x 10 whole") << 27 << 10 << false << "4";
    // 59 / 60 is just below one, so rounding down gives 0.
    QTest::newRow("59 x 1 whole") << 59 << 1 << false << "0";
}

void TariffRulesTest::proposedWaitPrice() {
    QFETCH(int, speed);
    QFETCH(int, price);
    QFETCH(bool, halves);
    QFETCH(QString, text);
    // The namespace is spelled out because the test method of the same name hides the free
    // function inside this class.
    QCOMPARE(zr58::proposedWaitPrice(
                 speed, price, halves ? LegacyWaitPrice::Halves : LegacyWaitPrice::WholeUnits),
             std::optional<QString>(text));
}

// The second argument picks the direction, true for tenths to whole units, and the third includes
// the coefficients. Going down divides by 10 and drops the remainder, so going back up cannot
// restore it: 105 becomes 10 and then 100.
void TariffRulesTest::rescaleBothWays() {
    SettingsBlock block;
    block.setU16(Field::BasePrice, 105);
    block.setU8(Field::ZagDistKoeff, 125);
    block.setU8(Field::NightDistKoeff, 9);
    block.setU8(Field::ZagTimeKoeff, 100);
    block.setU8(Field::NightTimeKoeff, 255);
    block.setU16(travelStartDistOffset(0), 10);
    block.setU16(travelPriceOffset(0), 155);
    block.setU16(travelStartDistOffset(1), 20);
    block.setU16(travelPriceOffset(1), 999);
    // Point 2 has a price but no start distance, which ends the list before it. Its 70 must
    // survive both conversions.
    block.setU16(travelPriceOffset(2), 70);  // after the end of the list
    // The copy also keeps the fields that must not move, such as the start distances 10 and 20,
    // under comparison.
    SettingsBlock expected = block;

    rescaleTariffs(block, true, true);
    expected.setU16(Field::BasePrice, 10);
    expected.setU8(Field::ZagDistKoeff, 12);
    // A value below 10 vanishes entirely: 9 becomes 0 and stays 0 on the way back.
    expected.setU8(Field::NightDistKoeff, 0);
    expected.setU8(Field::ZagTimeKoeff, 10);
    expected.setU8(Field::NightTimeKoeff, 25);
    expected.setU16(travelPriceOffset(0), 15);
    expected.setU16(travelPriceOffset(1), 99);
    QCOMPARE(block, expected);

    rescaleTariffs(block, false, true);
    expected.setU16(Field::BasePrice, 100);
    expected.setU8(Field::ZagDistKoeff, 120);
    expected.setU8(Field::NightDistKoeff, 0);
    expected.setU8(Field::ZagTimeKoeff, 100);
    // 25 * 10 = 250 still fits in the byte. From 26 on it would not, which is the limit tested in
    // coefficientsBeyondHundredths.
    expected.setU8(Field::NightTimeKoeff, 250);
    expected.setU16(travelPriceOffset(0), 150);
    expected.setU16(travelPriceOffset(1), 990);
    QCOMPARE(block, expected);
}

// With the third argument false the price is still multiplied, 12 to 120, but the coefficient byte
// stays as it was.
void TariffRulesTest::rescaleWithoutCoefficients() {
    SettingsBlock block;
    block.setU16(Field::BasePrice, 12);
    block.setU8(Field::ZagDistKoeff, 12);
    rescaleTariffs(block, false, false);
    QCOMPARE(block.u16(Field::BasePrice), uint16_t{120});
    QCOMPARE(block.u8(Field::ZagDistKoeff), uint8_t{12});
}

// A coefficient stored in tenths needs ten times its number in hundredths, and a byte ends at 255.
// So 25 passes as 250, while 26 would need 260 and 100 would need 1000; each of these gives one
// line, in field order.
void TariffRulesTest::coefficientsBeyondHundredths() {
    SettingsBlock block;
    block.setU8(Field::ZagDistKoeff, 25);
    block.setU8(Field::NightDistKoeff, 26);
    block.setU8(Field::ZagTimeKoeff, 100);
    block.setU8(Field::NightTimeKoeff, 0);
    const QStringList lines = zr58::coefficientsBeyondHundredths(block);
    QCOMPARE(lines,
             (QStringList{"Коэффициент для километров ночью 2,6 больше 2,55: в точности 0,1 его "
                          "нельзя сохранить",
                          "Коэффициент для минут загородом 10,0 больше 2,55: в точности 0,1 его "
                          "нельзя сохранить"}));
    // Both offenders are lowered to the last value that fits, and the list must then be empty.
    block.setU8(Field::NightDistKoeff, 25);
    block.setU8(Field::ZagTimeKoeff, 25);
    QVERIFY(zr58::coefficientsBeyondHundredths(block).isEmpty());
}

// Index 2 needs 3.2 and falls back to 0 below it. Indexes 3 and 7 are kept as chosen but bring no
// unit text.
void TariffRulesTest::currencies_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("unit");  // empty: unchanged
    QTest::newRow("0") << 0x0401 << 0 << 0 << "руб.";
    QTest::newRow("1") << 0x0207 << 1 << 1 << "тенге";
    QTest::newRow("2 on 3.1") << 0x0301 << 2 << 0 << "руб.";
    QTest::newRow("2 on 3.2") << 0x0302 << 2 << 2 << "сумов";
    QTest::newRow("3") << 0x0401 << 3 << 3 << "";
    QTest::newRow("7") << 0x0401 << 7 << 7 << "";
}

void TariffRulesTest::currencies() {
    QFETCH(int, fw);
    QFETCH(int, index);
    QFETCH(int, shown);
    QFETCH(QString, unit);
    const CurrencyChoice choice =
        currencyFor(static_cast<uint8_t>(index), FirmwareRules(static_cast<uint16_t>(fw)));
    QCOMPARE(int(choice.index), shown);
    QCOMPARE(choice.unit.value_or(QString()), unit);
    // The comparison above treats a missing unit and an empty one alike, so this one checks that a
    // unit is really absent.
    QCOMPARE(choice.unit.has_value(), !unit.isEmpty());
}

QTEST_GUILESS_MAIN(TariffRulesTest)
#include "tst_tariffrules.moc"
