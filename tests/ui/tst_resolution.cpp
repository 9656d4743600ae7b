// Tariff resolution, currency and rounding: a user's switch rescales the stored prices
// (and coefficients from 3.6), a switch by the program never does, a coefficient that
// cannot be kept in hundredths refuses the switch, and the unit labels follow the
// currency.

#include <QTemporaryDir>
#include <QtTest>

#include "ui/dialogforms.h"
#include "ui/tfrmedittrpoint.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Drives a real window through its controls and checks the settings block, the window state and
// the shown texts against each other. Each test starts with a fresh window, and most load a block
// from PricedBlock under a chosen firmware version, then switch the resolution by a button click
// or from code. Item 0 of the group is the fine resolution and item 1 whole units, mirrored by
// IsOnes; ConvertFlag decides whether a switch also rescales the stored numbers. Some tests then
// build a block back from the window, and the last ones cover currency units and rounding
// controls.
const std::array<int, 4> kCoefficients = {Field::ZagDistKoeff, Field::NightDistKoeff,
                                          Field::ZagTimeKoeff, Field::NightTimeKoeff};

// Both prices end in 5, so dividing them by ten shows whether the rest is cut or rounded. The
// flags replace the whole option byte: on 4.1, kTenthsResolutionBit makes 105 read as 10,5, while
// 0 makes it read as 105.
SettingsBlock PricedBlock(uint8_t coefficient, uint8_t flags) {
    SettingsBlock block = CurrentBlock();
    block.setU16(Field::BasePrice, 105);
    for (int offset : kCoefficients) block.setU8(offset, coefficient);
    block.setU16(TravelStartDistOffset(0), 10);
    block.setU16(TravelPriceOffset(0), 155);
    block.setU8(Field::OptionFlags, flags);
    return block;
}

}  // namespace

class ResolutionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts use a decimal comma, so the number format is set once, before the first
    // window opens.
    void initTestCase() { UseRussianNumbers(); }
    void init() { m_window = OpenWindow(); }
    void cleanup() { m_window.reset(); }

    void startUpNeutralCoefficients();
    void userSwitchRescalesOn41();
    void userSwitchOn30KeepsCoefficients();
    void programSwitchNeverRescales();
    void rescaleStopsAtUnusedPoint();
    void nothingBelow27();
    void coefficientAbove25RefusesFineResolution();
    void refusedSwitchKeepsUnsavedEdits();
    void coefficientOf25SwitchesToFine();
    void forcedTenthsTable_data();
    void forcedTenthsTable();
    void coefficientAbove25AllowedBelow36();
    void currencyUnits_data();
    void currencyUnits();
    void unlistedCurrencyKeepsUnit();
    void currencyChangeOnlyByUser();
    void roundingControls_data();
    void roundingControls();

private:
    Ui::TForm1* ui() { return m_window->form(); }
    // Goes through click(), which does nothing on a disabled button. Tests that need a switch made
    // by the program call setItemIndex instead.
    void userChooses(int item) { ui()->radioTarifResolution->button(item)->click(); }
    // Same order as kCoefficients. These are the texts in the boxes, which can differ from the
    // block after typing or when a switch leaves the boxes alone.
    QStringList coefficientTexts() {
        return {ui()->editZagDistKoeff->text(), ui()->editNightDistKoeff->text(),
                ui()->editZagTimeKoeff->text(), ui()->editNightTimeKoeff->text()};
    }
    std::unique_ptr<TForm1> m_window;
};

void ResolutionTest::startUpNeutralCoefficients() {
    QCOMPARE(ui()->radioTarifResolution->itemIndex(), 0);
    QVERIFY(!m_window->state().IsOnes);
    QVERIFY(m_window->state().ConvertFlag);
    // In the fine resolution a coefficient is kept in hundredths, so the neutral 1,00 is stored as
    // 100.
    QCOMPARE(coefficientTexts(), QStringList(4, QStringLiteral("1,00")));
    for (int offset : kCoefficients) QCOMPARE(m_window->settings().u8(offset), uint8_t{100});
}

void ResolutionTest::userSwitchRescalesOn41() {
    MessageLog log;
    // The version holds the major number in the high byte and the minor in the low one: 0x0401 is
    // 4.1.
    ShowBlock(*m_window, 0x0401, PricedBlock(125, kTenthsResolutionBit));
    QCOMPARE(coefficientTexts(), QStringList(4, QStringLiteral("1,25")));

    userChooses(1);
    // A reference, not a copy, so the checks after the second switch read the new values through
    // it. Tests that compare before and after copy the block instead.
    const SettingsBlock& s = m_window->settings();
    QVERIFY(m_window->state().IsOnes);
    // Division by ten cuts the rest: 105 becomes 10, 125 becomes 12 and 155 becomes 15, not 16.
    QCOMPARE(s.u16(Field::BasePrice), uint16_t{10});
    for (int offset : kCoefficients) QCOMPARE(s.u8(offset), uint8_t{12});
    QCOMPARE(s.u16(TravelPriceOffset(0)), uint16_t{15});
    QCOMPARE(coefficientTexts(), QStringList(4, QStringLiteral("1,2")));
    // Grid row 1 is the base price at distance 0, row 2 is travel point 0, and the row after the
    // last used point is blank.
    QCOMPARE(GridRows(*m_window).mid(0, 3), (QStringList{"1|0,0|10", "2|1,0|15", "||"}));

    userChooses(0);
    QVERIFY(!m_window->state().IsOnes);
    // Switching back multiplies by ten and cannot restore what was cut: 105 went to 10 and returns
    // as 100, and a coefficient of 1,25 returns as 1,20.
    QCOMPARE(s.u16(Field::BasePrice), uint16_t{100});
    for (int offset : kCoefficients) QCOMPARE(s.u8(offset), uint8_t{120});
    QCOMPARE(s.u16(TravelPriceOffset(0)), uint16_t{150});
    QCOMPARE(coefficientTexts(), QStringList(4, QStringLiteral("1,20")));
    QCOMPARE(GridRows(*m_window).mid(0, 2), (QStringList{"1|0,0|10,0", "2|1,0|15,0"}));
    QCOMPARE(log.count(), 0);
    QVERIFY(m_window->state().ConvertFlag);
}

void ResolutionTest::userSwitchOn30KeepsCoefficients() {
    ShowBlock(*m_window, 0x0300, PricedBlock(12, kTenthsResolutionBit));
    // A marker that no conversion could produce. If the switch rewrote the coefficient boxes on
    // this firmware, the text would be gone.
    ui()->editZagDistKoeff->setText(QStringLiteral("typed"));
    QVERIFY(ui()->chkChangeMode->isEnabled());
    ui()->chkChangeMode->setChecked(true);

    userChooses(1);
    const SettingsBlock& s = m_window->settings();
    QCOMPARE(s.u16(Field::BasePrice), uint16_t{10});
    QCOMPARE(s.u16(TravelPriceOffset(0)), uint16_t{15});
    for (int offset : kCoefficients) QCOMPARE(s.u8(offset), uint8_t{12});
    QCOMPARE(ui()->editZagDistKoeff->text(), QStringLiteral("typed"));
    // A user's switch clears and disables this box. Switching back does not bring it back; only
    // the next ApplyFirmwareGating enables it again, as the end of the test shows.
    QVERIFY(!ui()->chkChangeMode->isEnabled());
    QVERIFY(!ui()->chkChangeMode->isChecked());

    userChooses(0);
    QCOMPARE(s.u16(Field::BasePrice), uint16_t{100});
    QVERIFY(!ui()->chkChangeMode->isEnabled());
    QVERIFY(!ui()->chkChangeMode->isChecked());
    m_window->ApplyFirmwareGating();
    QVERIFY(ui()->chkChangeMode->isEnabled());
}

void ResolutionTest::programSwitchNeverRescales() {
    ShowBlock(*m_window, 0x0401, PricedBlock(125, kTenthsResolutionBit));
    const SettingsBlock before = m_window->settings();
    // With the flag off, the switch changes IsOnes and the way the grid prints prices but leaves
    // the bytes alone: the stored 105 was shown as 10,5 and now shows as 105.
    m_window->state().ConvertFlag = false;
    ui()->radioTarifResolution->setItemIndex(1);
    m_window->state().ConvertFlag = true;
    QVERIFY(m_window->state().IsOnes);  // the choice is followed, the values are not rescaled
    QCOMPARE(m_window->settings(), before);
    QCOMPARE(GridRows(*m_window).mid(0, 2), (QStringList{"1|0,0|105", "2|1,0|155"}));
}

void ResolutionTest::rescaleStopsAtUnusedPoint() {
    SettingsBlock block = PricedBlock(10, kTenthsResolutionBit);
    // A start distance of 0 marks the point as unused and ends the list. Point 2 has a distance
    // again, yet its 444 stays as it is because the rescale stops at point 1; only 155 before the
    // gap becomes 15.
    block.setU16(TravelStartDistOffset(1), 0);
    block.setU16(TravelPriceOffset(1), 333);
    block.setU16(TravelStartDistOffset(2), 30);
    block.setU16(TravelPriceOffset(2), 444);
    ShowBlock(*m_window, 0x0401, block);
    userChooses(1);
    const SettingsBlock& s = m_window->settings();
    QCOMPARE(s.u16(TravelPriceOffset(0)), uint16_t{15});
    QCOMPARE(s.u16(TravelPriceOffset(1)), uint16_t{333});
    QCOMPARE(s.u16(TravelPriceOffset(2)), uint16_t{444});
}

void ResolutionTest::nothingBelow27() {
    // The tenths bit is clear, which means whole units on 4.1, but this firmware has no choice and
    // stays in tenths. Forcing the group to item 1 and updating must change neither IsOnes nor the
    // block.
    ShowBlock(*m_window, 0x0206, PricedBlock(10, 0));
    const SettingsBlock before = m_window->settings();
    QVERIFY(!m_window->state().IsOnes);
    QVERIFY(!ui()->radioTarifResolution->isEnabled());
    ui()->radioTarifResolution->setItemIndex(1);  // not a user's click: the group is disabled
    m_window->UpdateTariffResolution();
    QVERIFY(!m_window->state().IsOnes);
    QCOMPARE(m_window->settings(), before);
}

void ResolutionTest::coefficientAbove25RefusesFineResolution() {
    SettingsBlock block = PricedBlock(10, 0);
    // In whole units coefficients are kept in tenths, so 26 is 2,6. In hundredths it would be 260
    // and 30 would be 300, both over the 255 a byte can hold.
    block.setU8(Field::ZagDistKoeff, 26);
    block.setU8(Field::NightTimeKoeff, 30);
    ShowBlock(*m_window, 0x0401, block);
    QCOMPARE(ui()->radioTarifResolution->itemIndex(), 1);
    const SettingsBlock before = m_window->settings();
    MessageLog log;
    userChooses(0);
    QCOMPARE(log.count(), 1);
    // One box names both coefficients that do not fit; the two left at 10 are not mentioned.
    QCOMPARE(log.last().text,
             QStringLiteral("Коэффициент для километров загородом 2,6 больше 2,55: в точности "
                            "0,1 его нельзя сохранить\nКоэффициент для минут ночью 3,0 больше "
                            "2,55: в точности 0,1 его нельзя сохранить\nТочность установки "
                            "тарифов не изменена"));
    QCOMPARE(log.last().caption, m_window->windowTitle());
    QCOMPARE(log.last().icon, MessageIcon::Error);
    QCOMPARE(ui()->radioTarifResolution->itemIndex(), 1);
    QVERIFY(ui()->radioTarifResolution->button(1)->isChecked());
    QVERIFY(m_window->state().IsOnes);
    QVERIFY(m_window->state().ConvertFlag);
    // The refusal must come before the first value is changed: prices that would fit are not
    // rescaled either.
    QCOMPARE(m_window->settings(), before);
    QCOMPARE(GridRows(*m_window).first(), QStringLiteral("1|0,0|105"));
}

// The refusal leaves the travel rows added since the block was shown, the coefficient
// boxes and the choice as they were; the choice is back on "1" while the box is open.
void ResolutionTest::refusedSwitchKeepsUnsavedEdits() {
    SettingsBlock block = PricedBlock(10, 0);
    block.setU8(Field::ZagDistKoeff, 26);
    ShowBlock(*m_window, 0x0401, block);
    {
        DialogScript script;
        // The answer is queued before the click because the dialog opens while the click is being
        // handled.
        script.then(AcceptTravelPoint(QStringLiteral("2,0"), QStringLiteral("77")));
        ui()->btnAddTrPoint->click();
    }
    ui()->editNightDistKoeff->setText(QStringLiteral("1,3"));
    const QStringList rows = GridRows(*m_window);
    QCOMPARE(rows.mid(0, 3), (QStringList{"1|0,0|105", "2|1,0|155", "3|2,0|77"}));
    const QStringList boxes = coefficientTexts();
    const SettingsBlock before = m_window->settings();

    QList<int> choiceDuringBox;
    QList<bool> wholeCheckedDuringBox;
    SetMessageInterceptor([&](const MessageRecord&) {
        choiceDuringBox << ui()->radioTarifResolution->itemIndex();
        wholeCheckedDuringBox << ui()->radioTarifResolution->button(1)->isChecked();
        return int(QMessageBox::Ok);
    });
    userChooses(0);
    // The interceptor refers to the two local lists, so it is removed before they go out of scope.
    SetMessageInterceptor({});

    // A single element in each list also proves that the box opened exactly once.
    QCOMPARE(choiceDuringBox, QList<int>{1});
    QCOMPARE(wholeCheckedDuringBox, QList<bool>{true});
    QCOMPARE(GridRows(*m_window), rows);
    QCOMPARE(m_window->TravelRowCount(), uint8_t{4});
    QCOMPARE(coefficientTexts(), boxes);
    QCOMPARE(ui()->radioTarifResolution->itemIndex(), 1);
    QVERIFY(!ui()->radioTarifResolution->button(0)->isChecked());
    QVERIFY(m_window->state().IsOnes);
    QVERIFY(m_window->state().ConvertFlag);
    QCOMPARE(m_window->settings(), before);

    // The kept row is what a save builds.
    ui()->editZagDistKoeff->setText(QStringLiteral("2,6"));
    QString errors;
    const SettingsBlock work = WorkCopy(*m_window, &errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    // Row 3 of the grid is travel point 1, since row 1 holds the base price. In whole units the
    // price 77 is stored as typed, while distance 2,0 becomes 20 and coefficient 1,3 becomes 13.
    QCOMPARE(work.u16(TravelStartDistOffset(1)), uint16_t{20});
    QCOMPARE(work.u16(TravelPriceOffset(1)), uint16_t{77});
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
    QTemporaryDir folder;
    if (fromPreferences) {
        QVERIFY(WriteFileBytes(folder.filePath(QStringLiteral("zr-58e_st.ini")),
                               "[settings]\ncnt_mode=0\nlang=0\nis_ones=1\n"));
        // Replaces the window from init, which was opened without this preferences file.
        m_window = OpenWindowIn(folder.path());
    } else {
        ShowBlock(*m_window, 0x0401, PricedBlock(10, 0));
    }
    // Precondition for both variants: the window must really be in whole units, or the forced
    // return to tenths below would prove nothing.
    QVERIFY(m_window->state().IsOnes);
    QCOMPARE(ui()->radioTarifResolution->itemIndex(), 1);

    MessageLog log;
    // The flags are 0 here too, so it is the firmware version and not the block that selects
    // tenths.
    ShowBlock(*m_window, uint16_t(fw), PricedBlock(10, 0));
    QVERIFY(!m_window->state().IsOnes);
    QCOMPARE(ui()->radioTarifResolution->itemIndex(), 0);
    QCOMPARE(GridRows(*m_window).mid(0, 3), (QStringList{"1|0,0|10,5", "2|1,0|15,5", "||"}));

    DialogScript script;
    script.then([](QDialog* dialog) {
        auto* point = qobject_cast<TfrmEditTrPoint*>(dialog);
        // The dialog must follow the forced resolution as well: its empty price already has a
        // decimal.
        QCOMPARE(point->form()->editPrice->text(), QStringLiteral("0,0"));
        point->form()->editDist->setText(QStringLiteral("2,0"));
        point->form()->editPrice->setText(QStringLiteral("10,5"));
        point->form()->btnOK->click();
    });
    // A price typed without a decimal still means whole currency units: 50 is shown as 50,0 and
    // built as 500.
    script.then(AcceptTravelPoint(QStringLiteral("3,0"), QStringLiteral("50")));
    ui()->btnAddTrPoint->click();
    ui()->btnAddTrPoint->click();
    QCOMPARE(log.count(), 0);
    QCOMPARE(GridRows(*m_window).mid(0, 5),
             (QStringList{"1|0,0|10,5", "2|1,0|15,5", "3|2,0|10,5", "4|3,0|50,0", "||"}));

    // Everything shown is now parsed back into the block, so a table that showed tenths but built
    // whole units would give 10 instead of 105.
    QVERIFY(m_window->BuildSettingsBlock());
    QCOMPARE(log.count(), 0);
    const SettingsBlock& s = m_window->settings();
    QCOMPARE(s.u16(Field::BasePrice), uint16_t{105});
    QCOMPARE(s.u16(TravelPriceOffset(0)), uint16_t{155});
    QCOMPARE(s.u16(TravelPriceOffset(1)), uint16_t{105});
    QCOMPARE(s.u16(TravelPriceOffset(2)), uint16_t{500});
}

void ResolutionTest::coefficientOf25SwitchesToFine() {
    // The largest coefficient that can be switched: 25 times ten is 250 and fits a byte, 26 would
    // give 260.
    ShowBlock(*m_window, 0x0306, PricedBlock(25, 0));
    MessageLog log;
    userChooses(0);
    QCOMPARE(log.count(), 0);
    for (int offset : kCoefficients) QCOMPARE(m_window->settings().u8(offset), uint8_t{250});
    QCOMPARE(coefficientTexts(), QStringList(4, QStringLiteral("2,50")));
}

void ResolutionTest::coefficientAbove25AllowedBelow36() {
    // Before 3.6 a switch does not rescale coefficients, so 30 cannot overflow and no refusal is
    // needed. The base price is still multiplied, from 105 to 1050.
    ShowBlock(*m_window, 0x0305, PricedBlock(30, 0));
    MessageLog log;
    userChooses(0);
    QCOMPARE(log.count(), 0);
    QCOMPARE(ui()->radioTarifResolution->itemIndex(), 0);
    QCOMPARE(m_window->settings().u8(Field::ZagDistKoeff), uint8_t{30});
    QCOMPARE(m_window->settings().u16(Field::BasePrice), uint16_t{1050});
}

void ResolutionTest::currencyUnits_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("shown");
    QTest::newRow("roubles") << 0x0401 << 0 << "руб." << 0;
    QTest::newRow("tenge") << 0x0301 << 1 << "тенге" << 1;
    // Index 2 is accepted only from 3.2 on. On 3.1 it falls back to roubles, and the list shows
    // item 0 instead of the requested 2.
    QTest::newRow("sums on 3.1 are roubles") << 0x0301 << 2 << "руб." << 0;
    QTest::newRow("sums on 3.2") << 0x0302 << 2 << "сумов" << 2;
}

void ResolutionTest::currencyUnits() {
    QFETCH(int, fw);
    QFETCH(int, index);
    QFETCH(QString, unit);
    QFETCH(int, shown);
    // The version and its gating come first, because the same currency index gives a different
    // unit on 3.1 and 3.2.
    m_window->state().FwVersion = static_cast<uint16_t>(fw);
    m_window->ApplyFirmwareGating();
    m_window->ApplyCurrency(static_cast<uint8_t>(index));
    QCOMPARE(m_window->state().CurrencyUnit, unit);
    QCOMPARE(ui()->comboCurrency->currentIndex(), shown);
    for (QLabel* label : {ui()->lblRub, ui()->lblRub2, ui()->lblRub3, ui()->lblRub4}) {
        QCOMPARE(label->text(), unit);
    }
    // The travel point dialog has its own unit label, which must change along with the window's.
    for (QLabel* label :
         {ui()->lblRubKm, ui()->lblRubKm2, m_window->frmEditTrPoint()->form()->lblRubKm}) {
        QCOMPARE(label->text(), unit + QStringLiteral("/км"));
    }
    QCOMPARE(ui()->lblRubMin->text(), unit + QStringLiteral("/мин."));
    QCOMPARE(ui()->lblRubMin2->text(), unit + QStringLiteral("/мин."));
    QCOMPARE(ui()->TravelGrid->horizontalHeaderItem(2)->text(),
             QStringLiteral("Базовая цена, ") + unit + QStringLiteral("/км"));
}

void ResolutionTest::unlistedCurrencyKeepsUnit() {
    m_window->ApplyCurrency(1);
    // Wrong texts are planted to show that an unknown index still rewrites the labels, with the
    // unit kept from the previous call. Only the list loses its selection.
    ui()->lblRub->setText(QStringLiteral("stale"));
    ui()->lblRubMin2->setText(QStringLiteral("stale"));
    m_window->ApplyCurrency(5);
    QCOMPARE(m_window->state().CurrencyUnit, QStringLiteral("тенге"));
    QCOMPARE(ui()->lblRub->text(), QStringLiteral("тенге"));
    QCOMPARE(ui()->lblRubMin2->text(), QStringLiteral("тенге/мин."));
    QCOMPARE(ui()->comboCurrency->currentIndex(), -1);
}

void ResolutionTest::currencyChangeOnlyByUser() {
    QComboBox* combo = ui()->comboCurrency;
    // setCurrentIndex does not emit activated, so a change from code leaves the unit alone. The
    // user's choice is imitated by setting the index and then emitting the signal by hand.
    combo->setCurrentIndex(1);
    QCOMPARE(m_window->state().CurrencyUnit, QStringLiteral("руб."));
    combo->setCurrentIndex(2);
    Q_EMIT combo->activated(2);
    QCOMPARE(m_window->state().CurrencyUnit, QStringLiteral("сумов"));
    QCOMPARE(ui()->lblRubKm->text(), QStringLiteral("сумов/км"));
}

void ResolutionTest::roundingControls_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<bool>("ceilEnabled");
    QTest::addColumn<bool>("ceilChecked");
    // Rounding up is missing on 3.7 but present on both 3.0 and 4.1, so a plain "from this version
    // on" test would not do.
    QTest::newRow("3.7 arithmetic only") << 0x0307 << false << false;
    QTest::newRow("4.1 both ways") << 0x0401 << true << true;
    QTest::newRow("3.0 both ways") << 0x0300 << true << true;
}

void ResolutionTest::roundingControls() {
    QFETCH(int, fw);
    QFETCH(bool, ceilEnabled);
    QFETCH(bool, ceilChecked);
    m_window->state().FwVersion = static_cast<uint16_t>(fw);
    m_window->ApplyFirmwareGating();
    ui()->PageControl1->setCurrentWidget(ui()->TabSheet2);
    // Rounding up is selected beforehand, so on 3.7 the test sees the choice move to arithmetic
    // rounding once rounding is turned on.
    ui()->radioCeil->setChecked(true);
    QVERIFY(!ui()->editRoundFactor->isEnabled());

    ui()->chkIsRound->click();
    QVERIFY(ui()->editRoundFactor->isEnabled());
    QVERIFY(ui()->radioRound->isEnabled());
    QCOMPARE(ui()->radioCeil->isEnabled(), ceilEnabled);
    QCOMPARE(ui()->radioCeil->isChecked(), ceilChecked);
    QCOMPARE(ui()->radioRound->isChecked(), !ceilChecked);

    // Turning rounding off disables all three controls, whatever the firmware allows.
    ui()->chkIsRound->click();
    QVERIFY(!ui()->editRoundFactor->isEnabled());
    QVERIFY(!ui()->radioCeil->isEnabled());
    QVERIFY(!ui()->radioRound->isEnabled());
}

QTEST_MAIN(ResolutionTest)
#include "tst_resolution.moc"
