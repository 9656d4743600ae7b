// Tariff resolution, currency and rounding in the form: a user's switch rescales the
// stored prices (and coefficients from 3.6), a switch by the program never does, a
// coefficient that cannot be kept in hundredths refuses the switch, and the currency
// unit follows the choice.

#include <QtTest>

#include "editor_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Switches the tariff resolution, currency and rounding through EditorRig and compares the stored
// block with what the boxes and the travel grid show. A test usually builds a block with
// pricedBlock(), shows it under a firmware number, and then calls userChooses() for a user's
// switch or programChooses() for one made by the program. Shown edits stay in the form until
// build() or workCopy() turns them into a block. The rig is shared through m_rig and replaced
// before each test, so no state passes from one to the next.
const std::array<int, 4> kCoefficients = {Field::ZagDistKoeff, Field::NightDistKoeff,
                                          Field::ZagTimeKoeff, Field::NightTimeKoeff};

// The prices 105 and 155 end in 5 so that a division by ten visibly loses a digit. With flags of 0
// the block is in whole units from 2.7 on; kTenthsResolutionBit makes it tenths. The coefficient
// byte is read by the same choice on 4.1: 125 is 1,25 in tenths and 12 is 1,2 in whole units.
SettingsBlock pricedBlock(uint8_t coefficient, uint8_t flags) {
    SettingsBlock block = currentBlock();
    block.setU16(Field::BasePrice, 105);
    for (int offset : kCoefficients) block.setU8(offset, coefficient);
    // Block point 0 appears as the grid's second row, starting at 1,0 km; the first row is the
    // base price at 0,0.
    block.setU16(travelStartDistOffset(0), 10);
    block.setU16(travelPriceOffset(0), 155);
    block.setU8(Field::OptionFlags, flags);
    return block;
}

}  // namespace

class ResolutionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }
    // Qt Test calls this before each test function and each data row, so a row may leave the rig
    // in any state.
    void init() { m_rig = EditorRig(); }

    void startUpNeutralCoefficients();
    void userSwitchRescalesOn41();
    void userSwitchOn30KeepsCoefficients();
    void programSwitchNeverRescales();
    void rescaleStopsAtUnusedPoint();
    void nothingBelow27();
    void coefficientAbove25RefusesFineResolution();
    void priceAbove6553RefusesTenths();
    void refusedSwitchKeepsUnsavedEdits();
    void coefficientOf25SwitchesToFine();
    void forcedTenthsTable_data();
    void forcedTenthsTable();
    void coefficientAbove25AllowedBelow36();
    void currencyUnits_data();
    void currencyUnits();
    void unlistedCurrencyKeepsUnit();
    void roundingControls_data();
    void roundingControls();

private:
    // Fetched anew at each use, so it also follows m_rig when a test replaces the rig halfway.
    SettingsForm& f() { return m_rig.form(); }
    void userChooses(int item) { m_rig.userChooses(item); }
    // Lists the boxes in the order of kCoefficients, so texts and stored bytes can be compared
    // side by side.
    QStringList coefficientTexts() {
        return {f().editZagDistKoeff, f().editNightDistKoeff, f().editZagTimeKoeff,
                f().editNightTimeKoeff};
    }
    EditorRig m_rig;
};

void ResolutionTest::startUpNeutralCoefficients() {
    QCOMPARE(f().radioTarifResolution, 0);
    QVERIFY(!m_rig.state().IsOnes);
    // ConvertFlag is expected to be set at rest; the tests below look for it again after a
    // completed switch and after a refused one.
    QVERIFY(m_rig.state().ConvertFlag);
    QCOMPARE(coefficientTexts(), QStringList(4, QStringLiteral("1,00")));
    for (int offset : kCoefficients) QCOMPARE(m_rig.settings().u8(offset), uint8_t{100});
}

void ResolutionTest::userSwitchRescalesOn41() {
    m_rig.show(0x0401, pricedBlock(125, kTenthsResolutionBit));
    QCOMPARE(coefficientTexts(), QStringList(4, QStringLiteral("1,25")));

    // Going to whole units divides by ten and drops the remainder: 105 becomes 10, 155 becomes 15
    // and a coefficient of 125 becomes 12.
    userChooses(1);
    // A reference into the rig's settings, so the checks after the second switch read the new
    // values through it.
    const SettingsBlock& s = m_rig.settings();
    QVERIFY(m_rig.state().IsOnes);
    QCOMPARE(s.u16(Field::BasePrice), uint16_t{10});
    for (int offset : kCoefficients) QCOMPARE(s.u8(offset), uint8_t{12});
    QCOMPARE(s.u16(travelPriceOffset(0)), uint16_t{15});
    QCOMPARE(coefficientTexts(), QStringList(4, QStringLiteral("1,2")));
    QCOMPARE(m_rig.gridRows().mid(0, 3), (QStringList{"1|0,0|10", "2|1,0|15", "||"}));

    // Going back multiplies what is left, so the lost digits do not return: 10 becomes 100, not
    // 105, and 12 becomes 120.
    userChooses(0);
    QVERIFY(!m_rig.state().IsOnes);
    QCOMPARE(s.u16(Field::BasePrice), uint16_t{100});
    for (int offset : kCoefficients) QCOMPARE(s.u8(offset), uint8_t{120});
    QCOMPARE(s.u16(travelPriceOffset(0)), uint16_t{150});
    QCOMPARE(coefficientTexts(), QStringList(4, QStringLiteral("1,20")));
    QCOMPARE(m_rig.gridRows().mid(0, 2), (QStringList{"1|0,0|10,0", "2|1,0|15,0"}));
    QCOMPARE(m_rig.messages(), QStringList());
    QVERIFY(m_rig.state().ConvertFlag);
}

void ResolutionTest::userSwitchOn30KeepsCoefficients() {
    m_rig.show(0x0300, pricedBlock(12, kTenthsResolutionBit));
    // Text that is no number shows whether the switch redraws the coefficient boxes; below 3.6 it
    // must leave them alone.
    f().editZagDistKoeff = QStringLiteral("typed");
    QVERIFY(f().gating.chkChangeMode);
    f().chkChangeMode = true;

    userChooses(1);
    const SettingsBlock& s = m_rig.settings();
    QCOMPARE(s.u16(Field::BasePrice), uint16_t{10});
    QCOMPARE(s.u16(travelPriceOffset(0)), uint16_t{15});
    for (int offset : kCoefficients) QCOMPARE(s.u8(offset), uint8_t{12});
    QCOMPARE(f().editZagDistKoeff, QStringLiteral("typed"));
    // Whole units take the mode switch away on 3.0: the box is both disabled and unticked, so the
    // earlier tick cannot reach a save.
    QVERIFY(!f().gating.chkChangeMode);
    QVERIFY(!f().chkChangeMode);

    userChooses(0);
    QCOMPARE(s.u16(Field::BasePrice), uint16_t{100});
    // Returning to tenths does not enable the box by itself; that takes another gating pass for
    // the firmware, as the gate() call below shows.
    QVERIFY(!f().gating.chkChangeMode);
    QVERIFY(!f().chkChangeMode);
    m_rig.gate(m_rig.state().FwVersion);
    QVERIFY(f().gating.chkChangeMode);
}

void ResolutionTest::programSwitchNeverRescales() {
    m_rig.show(0x0401, pricedBlock(125, kTenthsResolutionBit));
    const SettingsBlock before = m_rig.settings();
    m_rig.programChooses(1);
    QVERIFY(m_rig.state().IsOnes);  // the choice is followed, the values are not rescaled
    QCOMPARE(m_rig.settings(), before);
    // The grid is redrawn under the new choice with unscaled numbers, so the stored 105 reads as
    // 105 and no longer as 10,5.
    QCOMPARE(m_rig.gridRows().mid(0, 2), (QStringList{"1|0,0|105", "2|1,0|155"}));
}

void ResolutionTest::rescaleStopsAtUnusedPoint() {
    SettingsBlock block = pricedBlock(10, kTenthsResolutionBit);
    // A start distance of 0 marks a point as unused and ends the table. Point 2 has a valid start
    // of 30 but lies behind the gap, so its price of 444 must stay unscaled like the 333.
    block.setU16(travelStartDistOffset(1), 0);
    block.setU16(travelPriceOffset(1), 333);
    block.setU16(travelStartDistOffset(2), 30);
    block.setU16(travelPriceOffset(2), 444);
    m_rig.show(0x0401, block);
    userChooses(1);
    const SettingsBlock& s = m_rig.settings();
    QCOMPARE(s.u16(travelPriceOffset(0)), uint16_t{15});
    QCOMPARE(s.u16(travelPriceOffset(1)), uint16_t{333});
    QCOMPARE(s.u16(travelPriceOffset(2)), uint16_t{444});
}

void ResolutionTest::nothingBelow27() {
    m_rig.show(0x0206, pricedBlock(10, 0));
    const SettingsBlock before = m_rig.settings();
    // The flags of 0 would mean whole units on a later firmware; 2.6 stays in tenths regardless.
    QVERIFY(!m_rig.state().IsOnes);
    QVERIFY(!f().gating.radioTarifResolution);
    userChooses(1);  // only a step of the program can reach the disabled choice
    QVERIFY(!m_rig.state().IsOnes);
    QCOMPARE(m_rig.settings(), before);
}

void ResolutionTest::coefficientAbove25RefusesFineResolution() {
    SettingsBlock block = pricedBlock(10, 0);
    // In tenths resolution 4.1 keeps coefficients as hundredths in one byte: 26 would become 260
    // and 30 would become 300, both past 255. The other two coefficients, at 10, would fit and are
    // not named in the message.
    block.setU8(Field::ZagDistKoeff, 26);
    block.setU8(Field::NightTimeKoeff, 30);
    m_rig.show(0x0401, block);
    QCOMPARE(f().radioTarifResolution, 1);
    const SettingsBlock before = m_rig.settings();
    userChooses(0);
    // Both coefficients are named in a single message box, followed by the line saying that
    // nothing was changed.
    QCOMPARE(m_rig.messages().size(), 1);
    QCOMPARE(m_rig.messages().last(),
             QStringLiteral("Коэффициент для километров загородом 2,6 больше 2,55: в точности "
                            "0,1 его нельзя сохранить\nКоэффициент для минут ночью 3,0 больше "
                            "2,55: в точности 0,1 его нельзя сохранить\nТочность установки "
                            "тарифов не изменена"));
    QCOMPARE(f().radioTarifResolution, 1);
    QVERIFY(m_rig.state().IsOnes);
    QVERIFY(m_rig.state().ConvertFlag);
    QCOMPARE(m_rig.settings(), before);
    QCOMPARE(m_rig.gridRows().first(), QStringLiteral("1|0,0|105"));
}

// A price of 7000 whole units has no tenths form in its word: times 10 it would wrap to
// 446,4. The switch to "0,1" is refused naming the price, and nothing changes.
void ResolutionTest::priceAbove6553RefusesTenths() {
    SettingsBlock block = pricedBlock(10, 0);
    block.setU16(Field::BasePrice, 7000);
    block.setU8(Field::ZagDistKoeff, 10);
    block.setU8(Field::NightDistKoeff, 10);
    // 3.0 does not rescale coefficients, so the price alone can cause this refusal.
    m_rig.show(0x0300, block);
    QCOMPARE(f().radioTarifResolution, 1);
    const SettingsBlock before = m_rig.settings();
    userChooses(0);
    QCOMPARE(m_rig.messages().size(), 1);
    QVERIFY2(m_rig.messages().last().startsWith(
                 QStringLiteral("Цена поездки (часть 1) 7000 руб./км больше 6553,5 в десятых")),
             qPrintable(m_rig.messages().last()));
    QVERIFY(
        m_rig.messages().last().endsWith(QStringLiteral("Точность установки тарифов не изменена")));
    QCOMPARE(f().radioTarifResolution, 1);
    QVERIFY(m_rig.state().IsOnes);
    QCOMPARE(m_rig.settings(), before);
}

// The refusal leaves the travel rows added since the block was shown, the coefficient
// boxes and the choice as they were; the choice is back on "1" while the box is open.
void ResolutionTest::refusedSwitchKeepsUnsavedEdits() {
    SettingsBlock block = pricedBlock(10, 0);
    block.setU8(Field::ZagDistKoeff, 26);
    m_rig.show(0x0401, block);
    // The new point lives in the grid and not yet in the block, so restoring the form by showing
    // the block again would lose it.
    m_rig.addPoint(20, 77);
    f().editNightDistKoeff = QStringLiteral("1,3");
    const QStringList rows = m_rig.gridRows();
    QCOMPARE(rows.mid(0, 3), (QStringList{"1|0,0|105", "2|1,0|155", "3|2,0|77"}));
    const QStringList boxes = coefficientTexts();
    const SettingsBlock before = m_rig.settings();

    userChooses(0);

    QCOMPARE(m_rig.messages().size(), 1);
    QCOMPARE(m_rig.gridRows(), rows);
    // The count is 4 with three rows in use.
    QCOMPARE(m_rig.travelRowCount(), uint8_t{4});
    QCOMPARE(coefficientTexts(), boxes);
    QCOMPARE(f().radioTarifResolution, 1);
    QVERIFY(m_rig.state().IsOnes);
    QVERIFY(m_rig.state().ConvertFlag);
    QCOMPARE(m_rig.settings(), before);

    // The kept row is what a save builds.
    f().editZagDistKoeff = QStringLiteral("2,6");
    QString errors;
    const SettingsBlock work = m_rig.workCopy(&errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    // The third grid row becomes block point 1, because the first row is the base price. The
    // distance 20 is 2,0 km, and 77 is stored as it stands in whole units.
    QCOMPARE(work.u16(travelStartDistOffset(1)), uint16_t{20});
    QCOMPARE(work.u16(travelPriceOffset(1)), uint16_t{77});
    QCOMPARE(work.u8(Field::NightDistKoeff), uint8_t{13});
}

// Firmware 2.5 and 2.6 keep travel prices in tenths: the table shows, takes and builds
// tenths even when an earlier block or the preferences chose whole units.
void ResolutionTest::forcedTenthsTable_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<bool>("fromPreferences");
    QTest::newRow("2.5 after a 4.1 block in 1") << 0x0205 << false;
    QTest::newRow("2.6 after a 4.1 block in 1") << 0x0206 << false;
    QTest::newRow("2.5 after a start with is_ones=1") << 0x0205 << true;
    QTest::newRow("2.6 after a start with is_ones=1") << 0x0206 << true;
}

void ResolutionTest::forcedTenthsTable() {
    QFETCH(int, fw);
    QFETCH(bool, fromPreferences);
    if (fromPreferences) {
        // Starts the rig as the preference is_ones=1 does; the other branch reaches whole units by
        // showing a 4.1 block. Both must have the choice on "1" before the older block is shown,
        // or the test would prove nothing.
        m_rig = EditorRig(true);
    } else {
        m_rig.show(0x0401, pricedBlock(10, 0));
    }
    QVERIFY(m_rig.state().IsOnes);
    QCOMPARE(f().radioTarifResolution, 1);

    m_rig.show(uint16_t(fw), pricedBlock(10, 0));
    QVERIFY(!m_rig.state().IsOnes);
    QCOMPARE(f().radioTarifResolution, 0);
    // The stored 105 is shown as 10,5 although the block's flags are 0 and the choice stood on
    // whole units a moment ago.
    QCOMPARE(m_rig.gridRows().mid(0, 3), (QStringList{"1|0,0|10,5", "2|1,0|15,5", "||"}));

    // The dialog hands over tenths: 10,5 and 50,0.
    m_rig.addPoint(20, 105);
    m_rig.addPoint(30, 500);
    QCOMPARE(m_rig.messages(), QStringList());
    QCOMPARE(m_rig.gridRows().mid(0, 5),
             (QStringList{"1|0,0|10,5", "2|1,0|15,5", "3|2,0|10,5", "4|3,0|50,0", "||"}));

    QVERIFY(m_rig.build());
    QCOMPARE(m_rig.messages(), QStringList());
    const SettingsBlock& s = m_rig.settings();
    // The build must write back the same numbers: a leftover whole-unit choice must not scale them
    // by ten in either direction.
    QCOMPARE(s.u16(Field::BasePrice), uint16_t{105});
    QCOMPARE(s.u16(travelPriceOffset(0)), uint16_t{155});
    QCOMPARE(s.u16(travelPriceOffset(1)), uint16_t{105});
    QCOMPARE(s.u16(travelPriceOffset(2)), uint16_t{500});
}

// The upper edge of what fits, on the first firmware that rescales coefficients: 25 * 10 = 250 is
// within a byte, and 26 is refused above.
void ResolutionTest::coefficientOf25SwitchesToFine() {
    m_rig.show(0x0306, pricedBlock(25, 0));
    userChooses(0);
    QCOMPARE(m_rig.messages(), QStringList());
    for (int offset : kCoefficients) QCOMPARE(m_rig.settings().u8(offset), uint8_t{250});
    QCOMPARE(coefficientTexts(), QStringList(4, QStringLiteral("2,50")));
}

// On 3.5 the coefficient byte stays 30 through the switch, so there is no overflow to refuse,
// while the base price still goes from 105 to 1050.
void ResolutionTest::coefficientAbove25AllowedBelow36() {
    m_rig.show(0x0305, pricedBlock(30, 0));
    userChooses(0);
    QCOMPARE(m_rig.messages(), QStringList());
    QCOMPARE(f().radioTarifResolution, 0);
    QCOMPARE(m_rig.settings().u8(Field::ZagDistKoeff), uint8_t{30});
    QCOMPARE(m_rig.settings().u16(Field::BasePrice), uint16_t{1050});
}

void ResolutionTest::currencyUnits_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("shown");
    QTest::newRow("roubles") << 0x0401 << 0 << "руб." << 0;
    QTest::newRow("tenge") << 0x0301 << 1 << "тенге" << 1;
    // 3.1 does not offer sums, so index 2 falls back to the first list item; an index that no
    // firmware here lists, such as 5, is kept instead.
    QTest::newRow("sums on 3.1 are roubles") << 0x0301 << 2 << "руб." << 0;
    QTest::newRow("sums on 3.2") << 0x0302 << 2 << "сумов" << 2;
}

void ResolutionTest::currencyUnits() {
    QFETCH(int, fw);
    QFETCH(int, index);
    QFETCH(QString, unit);
    QFETCH(int, shown);
    // Gating comes first because the meaning of the index depends on the firmware: 2 is roubles on
    // 3.1 and sums on 3.2.
    m_rig.gate(static_cast<uint16_t>(fw));
    m_rig.applyCurrency(static_cast<uint8_t>(index));
    QCOMPARE(m_rig.state().CurrencyUnit, unit);
    QCOMPARE(int(f().comboCurrency), shown);
}

// An unlisted index keeps the unit of the last listed one and chooses no list item.
void ResolutionTest::unlistedCurrencyKeepsUnit() {
    // The first call gives the unit a value other than the rouble, so the check can tell a kept
    // unit from a reset one.
    m_rig.applyCurrency(1);
    m_rig.applyCurrency(5);
    QCOMPARE(m_rig.state().CurrencyUnit, QStringLiteral("тенге"));
    QCOMPARE(int(f().comboCurrency), 5);
    QVERIFY(f().comboCurrency >= f().gating.comboCurrencyItems.size());
}

void ResolutionTest::roundingControls_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<bool>("ceilEnabled");
    QTest::addColumn<bool>("ceilChecked");
    QTest::newRow("3.7 arithmetic only") << 0x0307 << false << false;
    QTest::newRow("4.1 both ways") << 0x0401 << true << true;
    QTest::newRow("3.0 both ways") << 0x0300 << true << true;
}

void ResolutionTest::roundingControls() {
    QFETCH(int, fw);
    QFETCH(bool, ceilEnabled);
    QFETCH(bool, ceilChecked);
    m_rig.gate(static_cast<uint16_t>(fw));
    // Rounding up is chosen beforehand to see whether switching rounding on keeps it. 3.7 must
    // clear it, as it rounds arithmetically only; 3.0 and 4.1 must leave it.
    f().radioCeil = true;
    QVERIFY(!f().gating.editRoundFactor);

    m_rig.setRound(true);
    QVERIFY(f().gating.editRoundFactor);
    QVERIFY(f().gating.radioRound);
    QCOMPARE(f().gating.radioCeil, ceilEnabled);
    QCOMPARE(f().radioCeil, ceilChecked);

    // Switching rounding off disables the step and both ways of rounding, whichever of them the
    // firmware had enabled.
    m_rig.setRound(false);
    QVERIFY(!f().gating.editRoundFactor);
    QVERIFY(!f().gating.radioCeil);
    QVERIFY(!f().gating.radioRound);
}

QTEST_GUILESS_MAIN(ResolutionTest)
#include "tst_resolution.moc"
