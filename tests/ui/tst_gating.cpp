// The window adapts to each firmware generation: one row per version range, every
// column of the gating table checked, plus the transitions between generations.

#include <QtTest>

#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// States of the resolution choice: fixed on "1", fixed on "0,1", or left to the user. In the fixed
// states the control is disabled and its index must match.
enum class Res { OnesOff, TenthsOff, Free };
// GroupOff disables the mode group as a whole, SwitchForced keeps chkChangeMode checked and
// disabled while the two radio buttons stay open, and AllOn leaves the three controls to the user.
enum class Mode { GroupOff, SwitchForced, AllOn };
// RoublesOff is a disabled list standing on its first item; Two and Three give the number of items
// in an enabled list.
enum class Money { RoublesOff, Two, Three };

// Tells a control hidden by gating from one that is merely out of sight on another page, which
// isVisible would not.
bool Shown(const QWidget* w) { return !w->isHidden(); }

}  // namespace

// Makes the enums usable as column types for addColumn and QFETCH. The macro has to stand at
// global scope, so it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Res)
Q_DECLARE_METATYPE(Mode)
Q_DECLARE_METATYPE(Money)

class GatingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UseRussianNumbers(); }

    // Qt Test pairs the two by the _data suffix and runs versionRanges once for each row, so each
    // version starts from a window of its own.
    void versionRanges_data();
    void versionRanges();
    void firstShowIsNewestLayout();
    void currencyListFollowsFirmware();
    void resolutionChoiceKeptFrom27();
    void countModeComesBackFrom30();
    void changeModeStateLeftFrom30();
    void forcedResolutionNeverRescales();
};

void GatingTest::versionRanges_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("boarding");
    QTest::addColumn<bool>("serial");
    // One column for nine controls that switch together at 2.5; three of them, the ones of the
    // older layout, are expected in the opposite state.
    QTest::addColumn<bool>("current");
    QTest::addColumn<Res>("resolution");
    QTest::addColumn<bool>("timePrice");
    QTest::addColumn<QString>("waitLabel");
    QTest::addColumn<bool>("preStandstill");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<Money>("currency");
    QTest::addColumn<bool>("round");

    const QString wait = QStringLiteral("Цена простоя");
    const QString waitOrTravel = QStringLiteral("Цена простоя/ пути");
    // A row is filled by position, so the parameters, the chain of << and the addColumn calls must
    // keep the same order. The parameter types also fix what is streamed, which has to match the
    // type of each column.
    auto row = [&](const char* name, int fw, bool pw, bool board, bool serial, bool cur, Res res,
                   bool time, const QString& label, bool pre, Mode mode, Money money, bool round) {
        QTest::newRow(name) << fw << pw << board << serial << cur << res << time << label << pre
                            << mode << money << round;
    };
    using enum Res;
    using enum Mode;
    using enum Money;
    // Rows stand on both sides of each change in the table, so a limit that moves by one version
    // fails at least one of them.
    row("1.1 below 1.6", 0x0101, false, false, false, false, OnesOff, false, wait, false, GroupOff,
        RoublesOff, false);
    row("1.5 below 1.6", 0x0105, false, false, false, false, OnesOff, false, wait, false, GroupOff,
        RoublesOff, false);
    row("1.6", 0x0106, true, false, false, false, OnesOff, false, wait, false, GroupOff, RoublesOff,
        false);
    row("1.7", 0x0107, true, true, false, false, OnesOff, false, wait, false, GroupOff, RoublesOff,
        false);
    row("2.0", 0x0200, true, true, false, false, OnesOff, false, wait, false, GroupOff, RoublesOff,
        false);
    // The serial number group does not follow a simple limit: below 2.5 it is there on 2.1 and 2.3
    // but not on 2.0, 2.2 or 2.4. From 2.5 on each row has it.
    row("2.1", 0x0201, true, true, true, false, OnesOff, false, wait, false, GroupOff, RoublesOff,
        false);
    row("2.2", 0x0202, true, true, false, false, OnesOff, false, wait, false, GroupOff, RoublesOff,
        false);
    row("2.3", 0x0203, true, true, true, false, OnesOff, false, wait, false, GroupOff, RoublesOff,
        false);
    row("2.4", 0x0204, true, true, false, false, OnesOff, false, wait, false, GroupOff, RoublesOff,
        false);
    // 2.5 brings the newer layout, and the resolution changes from fixed on "1" to fixed on "0,1".
    row("2.5", 0x0205, true, true, true, true, TenthsOff, false, wait, false, GroupOff, RoublesOff,
        false);
    row("2.6", 0x0206, true, true, true, true, TenthsOff, false, wait, false, GroupOff, RoublesOff,
        false);
    // From 2.7 the user chooses the resolution and the currency, and rounding appears. The longer
    // wait label belongs to 2.7 and 2.8 alone.
    row("2.7", 0x0207, true, true, true, true, Free, false, waitOrTravel, false, SwitchForced, Two,
        true);
    row("2.8", 0x0208, true, true, true, true, Free, false, waitOrTravel, false, SwitchForced, Two,
        true);
    // The separate time price arrives with 2.9, and the wait label goes back to its short form.
    row("2.9", 0x0209, true, true, true, true, Free, true, wait, false, SwitchForced, Two, true);
    // The highest number below 3.0 still belongs to the 2.9 range, which shows that the limit is
    // 0x0300 itself.
    row("0x02FF", 0x02FF, true, true, true, true, Free, true, wait, false, SwitchForced, Two, true);
    row("3.0", 0x0300, true, true, true, true, Free, true, wait, true, AllOn, Two, true);
    row("3.1", 0x0301, true, true, true, true, Free, true, wait, true, AllOn, Two, true);
    // The third currency starts here; 3.1 above still has two.
    row("3.2", 0x0302, true, true, true, true, Free, true, wait, true, AllOn, Three, true);
    row("3.5", 0x0305, true, true, true, true, Free, true, wait, true, AllOn, Three, true);
    // Rounding is not a simple limit either: it is hidden on 3.6, back on 3.7 and 3.8, and hidden
    // again from 3.9 until 4.0.
    row("3.6", 0x0306, true, true, true, true, Free, true, wait, true, AllOn, Three, false);
    row("3.7", 0x0307, true, true, true, true, Free, true, wait, true, AllOn, Three, true);
    row("3.8", 0x0308, true, true, true, true, Free, true, wait, true, AllOn, Three, true);
    row("3.9", 0x0309, true, true, true, true, Free, true, wait, true, AllOn, Three, false);
    row("0x03FF", 0x03FF, true, true, true, true, Free, true, wait, true, AllOn, Three, false);
    row("4.0", 0x0400, true, true, true, true, Free, true, wait, true, AllOn, Three, true);
    row("4.1", 0x0401, true, true, true, true, Free, true, wait, true, AllOn, Three, true);
    row("4.2", 0x0402, true, true, true, true, Free, true, wait, true, AllOn, Three, false);
    // A version far above the others gets the same layout as 4.2, so unknown newer firmware falls
    // into the last range.
    row("9.9", 0x0909, true, true, true, true, Free, true, wait, true, AllOn, Three, false);
}

void GatingTest::versionRanges() {
    QFETCH(int, fw);
    QFETCH(bool, password);
    QFETCH(bool, boarding);
    QFETCH(bool, serial);
    QFETCH(bool, current);
    QFETCH(Res, resolution);
    QFETCH(bool, timePrice);
    QFETCH(QString, waitLabel);
    QFETCH(bool, preStandstill);
    QFETCH(Mode, mode);
    QFETCH(Money, currency);
    QFETCH(bool, round);

    auto window = OpenWindow();
    Ui::TForm1* ui = window->form();
    // Leaves tabMain so that the last check of this test can show that gating brings it back to
    // the front.
    ui->PageControl1->setCurrentWidget(ui->TabSheet2);
    // The version is written straight into the state, with no block shown, so what follows is the
    // work of ApplyFirmwareGating alone. The window has opened as 4.1, which makes each row a
    // change from that layout.
    window->state().FwVersion = static_cast<uint16_t>(fw);
    window->ApplyFirmwareGating();

    QCOMPARE(ui->btnChangePassword->isEnabled(), password);
    QCOMPARE(ui->mnuChangePassword->isEnabled(), password);
    QCOMPARE(ui->editPriceBoarding->isEnabled(), boarding);
    QCOMPARE(Shown(ui->grpSerialNum), serial);

    QCOMPARE(Shown(ui->pnlTravelPoints), current);
    // The older group and the newer panels exclude each other: exactly one of the two layouts may
    // be on the form.
    QCOMPARE(Shown(ui->grpGorzag), !current);
    QCOMPARE(Shown(ui->grpKoeff), current);
    QCOMPARE(Shown(ui->pnlAltBoarding), current);
    QCOMPARE(Shown(ui->btnCalcWaitPrice), !current);
    QCOMPARE(Shown(ui->lblPriceWaitStepText), !current);
    QCOMPARE(Shown(ui->grpNightBounds), current);
    QCOMPARE(Shown(ui->grpDetails), current);
    QCOMPARE(ui->PageControl1->isTabVisible(ui->PageControl1->indexOf(ui->tabCounters)), current);

    switch (resolution) {
        case Res::OnesOff:
            QVERIFY(!ui->radioTarifResolution->isEnabled());
            QCOMPARE(ui->radioTarifResolution->itemIndex(), 1);
            break;
        case Res::TenthsOff:
            QVERIFY(!ui->radioTarifResolution->isEnabled());
            QCOMPARE(ui->radioTarifResolution->itemIndex(), 0);
            break;
        case Res::Free:
            QVERIFY(ui->radioTarifResolution->isEnabled());
            QCOMPARE(ui->radioTarifResolution->itemIndex(), 0);  // as it was at start
            break;
    }
    // Fixing the resolution changes the choice from code, which must not rescale prices. The flag
    // has to be set again afterwards, or the user's next click would not convert them.
    QVERIFY(window->state().ConvertFlag);

    QCOMPARE(Shown(ui->groupTimePrice), timePrice);
    QCOMPARE(ui->lblWaitPrice->text(), waitLabel);
    QCOMPARE(Shown(ui->groupPreStandstill), preStandstill);

    switch (mode) {
        case Mode::GroupOff:
            QVERIFY(!ui->groupMode->isEnabled());
            // With the group off, isEnabled would be false for its controls in any case.
            // isEnabledTo shows their own state: counting by distance stays available, the other
            // two do not.
            QVERIFY(ui->radioDistAndWaitTime->isEnabledTo(ui->groupMode));
            QVERIFY(!ui->radioTimeOnly->isEnabledTo(ui->groupMode));
            QVERIFY(!ui->chkChangeMode->isEnabledTo(ui->groupMode));
            QVERIFY(!ui->chkChangeMode->isChecked());
            break;
        case Mode::SwitchForced:
            QVERIFY(ui->groupMode->isEnabled());
            QVERIFY(ui->radioDistAndWaitTime->isEnabled());
            QVERIFY(ui->radioTimeOnly->isEnabled());
            QVERIFY(!ui->chkChangeMode->isEnabled());
            // Checked and disabled together: the user can see that the switch is on but cannot
            // turn it off.
            QVERIFY(ui->chkChangeMode->isChecked());
            break;
        // Nothing is said about chkChangeMode being checked, because from 3.0 gating leaves it as
        // it was; changeModeStateLeftFrom30 tests that.
        case Mode::AllOn:
            QVERIFY(ui->groupMode->isEnabled());
            QVERIFY(ui->radioDistAndWaitTime->isEnabled());
            QVERIFY(ui->radioTimeOnly->isEnabled());
            QVERIFY(ui->chkChangeMode->isEnabled());
            break;
    }

    switch (currency) {
        case Money::RoublesOff:
            QVERIFY(!ui->comboCurrency->isEnabled());
            // The index falls back to the first item even though the list keeps the three it had
            // when the window opened.
            QCOMPARE(ui->comboCurrency->currentIndex(), 0);
            QCOMPARE(ui->comboCurrency->count(), 3);  // the list is left alone
            break;
        case Money::Two:
            QVERIFY(ui->comboCurrency->isEnabled());
            QCOMPARE(ui->comboCurrency->count(), 2);
            break;
        case Money::Three:
            QVERIFY(ui->comboCurrency->isEnabled());
            QCOMPARE(ui->comboCurrency->count(), 3);
            QCOMPARE(ui->comboCurrency->itemText(2), QStringLiteral("Сумы"));
            break;
    }
    QCOMPARE(window->state().CurrencyUnit, QStringLiteral("руб."));
    QCOMPARE(Shown(ui->groupRound), round);
    // Rows with the currency fixed at roubles are left out, so no state of the rounding box is
    // claimed for them.
    if (currency != Money::RoublesOff) QVERIFY(!ui->chkIsRound->isChecked());
    QCOMPARE(ui->PageControl1->currentWidget(), ui->tabMain);
}

void GatingTest::firstShowIsNewestLayout() {
    auto window = OpenWindow();
    Ui::TForm1* ui = window->form();
    QCOMPARE(window->state().FwVersion, uint16_t{0x0401});
    QCOMPARE(ui->PageControl1->currentWidget(), ui->tabMain);
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->pnlTravelPoints, ui->grpKoeff, ui->pnlAltBoarding, ui->groupTimePrice,
             ui->groupSetMinPrice, ui->grpSerialNum, ui->grpNightBounds, ui->grpDetails,
             ui->groupCrc, ui->GroupBox3, ui->grpCurrency, ui->groupRound, ui->groupPreStandstill,
             ui->radioTarifResolution, ui->groupMode}) {
        // The object name goes into the failure message; without it a failure in the loop would
        // not tell which widget is missing.
        QVERIFY2(Shown(w), qPrintable(w->objectName()));
    }
    QVERIFY(ui->PageControl1->isTabVisible(ui->PageControl1->indexOf(ui->tabCounters)));
    QCOMPARE(ui->comboCurrency->count(), 3);
    QCOMPARE(ui->comboCurrency->itemText(0), QStringLiteral("Рубли"));
    QCOMPARE(ui->comboCurrency->itemText(1), QStringLiteral("Тенге"));
    QCOMPARE(ui->comboCurrency->itemText(2), QStringLiteral("Сумы"));
    QCOMPARE(ui->lblRubKm->text(), QStringLiteral("руб./км"));
    QCOMPARE(ui->TravelGrid->horizontalHeaderItem(2)->text(),
             QStringLiteral("Базовая цена, руб./км"));
}

void GatingTest::currencyListFollowsFirmware() {
    auto window = OpenWindow();
    Ui::TForm1* ui = window->form();
    // Starts from the third currency, the one 3.1 lacks, so the next step has to take away the
    // item that is chosen.
    window->ApplyCurrency(2);
    QCOMPARE(window->state().CurrencyUnit, QStringLiteral("сумов"));

    window->state().FwVersion = 0x0301;
    window->ApplyFirmwareGating();
    QCOMPARE(ui->comboCurrency->count(), 2);
    // When the chosen item goes, the choice falls back to roubles at index 0, not to the nearest
    // item left, and the unit follows it.
    QCOMPARE(ui->comboCurrency->currentIndex(), 0);
    QCOMPARE(window->state().CurrencyUnit, QStringLiteral("руб."));

    window->state().FwVersion = 0x0302;
    // Applied twice on the same version: the third item must be added once, so a second run still
    // gives three items and not four.
    window->ApplyFirmwareGating();
    window->ApplyFirmwareGating();
    QCOMPARE(ui->comboCurrency->count(), 3);
    QCOMPARE(ui->comboCurrency->itemText(2), QStringLiteral("Сумы"));

    // Below 2.7 the list is not touched, only disabled at roubles.
    window->state().FwVersion = 0x0301;
    // Goes through 3.1 to get a list of two. On 2.6 that count must stay, just as versionRanges
    // sees three stay when the window comes from 4.1.
    window->ApplyFirmwareGating();
    window->state().FwVersion = 0x0206;
    window->ApplyFirmwareGating();
    QCOMPARE(ui->comboCurrency->count(), 2);
    QVERIFY(!ui->comboCurrency->isEnabled());
}

void GatingTest::resolutionChoiceKeptFrom27() {
    auto window = OpenWindow();
    Ui::TForm1* ui = window->form();
    // 2.4 is used to move the choice to "1" without a click, so the next step can show that 2.7
    // frees the control but does not put the choice back.
    window->state().FwVersion = 0x0204;
    window->ApplyFirmwareGating();
    QCOMPARE(ui->radioTarifResolution->itemIndex(), 1);
    window->state().FwVersion = 0x0207;
    window->ApplyFirmwareGating();
    QVERIFY(ui->radioTarifResolution->isEnabled());
    QCOMPARE(ui->radioTarifResolution->itemIndex(), 1);
    QVERIFY(window->state().IsOnes);  // taken from the choice from 2.7 on

    window->state().FwVersion = 0x0206;
    window->ApplyFirmwareGating();
    QVERIFY(!ui->radioTarifResolution->isEnabled());
    QCOMPARE(ui->radioTarifResolution->itemIndex(), 0);
    QVERIFY(!window->state().IsOnes);  // 2.5 and 2.6 know tenths only: the forced "0,1" holds

    // 2.6 has just moved the choice to "0,1", so the way to 2.7 leads through 2.4 again to have
    // IsOnes set before the last step.
    window->state().FwVersion = 0x0204;
    window->ApplyFirmwareGating();
    window->state().FwVersion = 0x0207;
    window->ApplyFirmwareGating();
    QVERIFY(window->state().IsOnes);
    window->state().FwVersion = 0x0204;
    window->ApplyFirmwareGating();
    QVERIFY(window->state().IsOnes);  // the legacy layout has no travel points: it keeps its value
}

void GatingTest::countModeComesBackFrom30() {
    auto window = OpenWindow();
    Ui::TForm1* ui = window->form();
    // Chosen before the switch to 2.4, where the button is not available, so the test can follow
    // one choice through a firmware that disables it.
    ui->radioTimeOnly->setChecked(true);
    window->state().FwVersion = 0x0204;
    window->ApplyFirmwareGating();
    // Measured against the group, because the group itself is disabled on 2.4 and would make
    // isEnabled false on its own.
    QVERIFY(!ui->radioTimeOnly->isEnabledTo(ui->groupMode));
    QVERIFY(ui->radioTimeOnly->isChecked());  // the chosen button is not changed here
    window->state().FwVersion = 0x0300;
    window->ApplyFirmwareGating();
    // Plain isEnabled is enough here: it is true only when the button and its parents are enabled.
    QVERIFY(ui->radioTimeOnly->isEnabled());
    QVERIFY(ui->groupMode->isEnabled());
}

void GatingTest::changeModeStateLeftFrom30() {
    auto window = OpenWindow();
    Ui::TForm1* ui = window->form();
    // The order matters: false comes last, so the box is clear when 2.8 is applied below and its
    // check mark there can only come from the gating.
    for (bool checked : {true, false}) {
        ui->chkChangeMode->setChecked(checked);
        window->state().FwVersion = 0x0300;
        window->ApplyFirmwareGating();
        QCOMPARE(ui->chkChangeMode->isChecked(), checked);
    }
    window->state().FwVersion = 0x0208;
    window->ApplyFirmwareGating();
    QVERIFY(ui->chkChangeMode->isChecked());
}

void GatingTest::forcedResolutionNeverRescales() {
    auto window = OpenWindow();
    SettingsBlock block = CurrentBlock();
    // Values that a rescale would change either way: to whole units 105 would become 10, to tenths
    // 1050.
    block.setU16(Field::BasePrice, 105);
    block.setU8(Field::ZagDistKoeff, 125);
    block.setU16(TravelStartDistOffset(0), 10);
    block.setU16(TravelPriceOffset(0), 155);
    // Written straight into the live block and not shown through the form, so the comparison in
    // the loop is with exactly these bytes.
    window->settings() = block;
    // The order forces the choice both ways: 2.4 moves it from "0,1" to "1", 2.5 moves it back,
    // 4.1 leaves it alone, and 1.8 moves it to "1" once more.
    for (uint16_t fw : {uint16_t{0x0204}, uint16_t{0x0205}, uint16_t{0x0401}, uint16_t{0x0108}}) {
        window->state().FwVersion = fw;
        window->ApplyFirmwareGating();
        // The whole block is compared after each step, so gating may not touch any other setting
        // either.
        QCOMPARE(window->settings(), block);
    }
}

QTEST_MAIN(GatingTest)
#include "tst_gating.moc"
