// Adapts the window to the firmware in FwVersion: which groups are shown or enabled,
// the forced resolution, the count mode, the currency list and the rounding group.
// Every decision comes from FirmwareRules; values are filled in by the showing code.

#include "core/firmware.h"
#include "tform1.h"
#include "ui_tform1.h"

namespace zr58 {

namespace {
const QString kSumItem = QStringLiteral("Сумы");
// The sum entry counts as present when the list holds more than two items, so both changes to the
// list below test against this number.
constexpr int kTwoCurrencies = 2;
// Position the sum entry gets when addItem appends it to a list of two, and so the one to remove.
constexpr int kSumIndex = 2;
}  // namespace

// FwVersion is read once at the top, so it must hold the new version before this is called. The
// steps set both the on and the off state of the groups, which lets the method run again after
// each change of firmware.
void TForm1::ApplyFirmwareGating() {
    Ui::TForm1* ui = m_ui.get();
    const FirmwareRules rules(FwVersion);

    ui->btnChangePassword->setEnabled(rules.passwordChange());
    ui->mnuChangePassword->setEnabled(rules.passwordChange());
    ui->editPriceBoarding->setEnabled(rules.legacyBoardingPrice());
    ui->grpSerialNum->setVisible(rules.serialNumberShown());

    // One flag drives two opposite sets of controls: a group shown for the current layout is
    // hidden for the other and the reverse. A new layout-dependent control belongs to one of the
    // two sets.
    const bool current = rules.currentLayout();
    ui->pnlTravelPoints->setVisible(current);
    ui->grpGorzag->setVisible(!current);
    ui->grpKoeff->setVisible(current);
    ui->pnlAltBoarding->setVisible(current);
    ui->btnCalcWaitPrice->setVisible(!current);
    ui->lblPriceWaitStepText->setVisible(!current);
    ui->grpNightBounds->setVisible(current);
    ui->grpDetails->setVisible(current);
    // setTabVisible hides the tab but keeps its page in the widget, so indexOf still finds it on
    // the next run.
    ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(ui->tabCounters), current);

    // The forced cases lock the radio group and also set its value, 1 for ones and 0 for tenths.
    // Selectable only unlocks it and leaves the value as it stands.
    switch (rules.resolution()) {
        case Resolution::ForcedOnes:
            ui->radioTarifResolution->setEnabled(false);
            setResolutionByProgram(1);
            break;
        case Resolution::ForcedTenths:
            ui->radioTarifResolution->setEnabled(false);
            setResolutionByProgram(0);
            break;
        case Resolution::Selectable:
            ui->radioTarifResolution->setEnabled(true);
            break;
    }
    {
        // The inner block ends the life of change right after UpdateTariffResolution, so it does
        // not cover the steps below.
        ProgramChange change(ConvertFlag);
        UpdateTariffResolution();
    }

    ui->groupTimePrice->setVisible(rules.timePrice());
    ui->lblWaitPrice->setText(rules.waitPriceLabel());
    ui->groupPreStandstill->setVisible(rules.preStandstill());

    switch (rules.countMode()) {
        case CountMode::Disabled:
            ui->groupMode->setEnabled(false);
            ui->radioDistAndWaitTime->setEnabled(true);
            ui->radioTimeOnly->setEnabled(false);
            ui->chkChangeMode->setEnabled(false);
            ui->chkChangeMode->setChecked(false);
            break;
        case CountMode::SwitchForcedOn:
            ui->groupMode->setEnabled(true);
            ui->radioDistAndWaitTime->setEnabled(true);
            ui->radioTimeOnly->setEnabled(true);
            ui->chkChangeMode->setEnabled(false);
            ui->chkChangeMode->setChecked(true);
            break;
        // Unlike the other two cases, this one leaves the tick alone: after SwitchForcedOn the box
        // becomes editable and is still ticked.
        case CountMode::Full:
            ui->groupMode->setEnabled(true);
            ui->radioDistAndWaitTime->setEnabled(true);
            ui->radioTimeOnly->setEnabled(true);
            ui->chkChangeMode->setEnabled(true);
            break;
    }

    // Taken before the list changes: a removed "Сумы" falls back to roubles.
    uint8_t currency = chosenCurrencyIndex();
    QComboBox* combo = ui->comboCurrency;
    if (rules.currencySelectable()) {
        combo->setEnabled(true);
        // Both tests look at the count first, so repeated runs neither add the entry twice nor
        // remove a missing one: 2 items grow to 3, and on the next run 3 <= 2 is false.
        if (rules.sumCurrency() && combo->count() <= kTwoCurrencies) combo->addItem(kSumItem);
        if (!rules.sumCurrency() && combo->count() > kTwoCurrencies) combo->removeItem(kSumIndex);
        ui->chkIsRound->setEnabled(true);
        ui->chkIsRound->setChecked(false);
        ui->groupRound->setVisible(rules.roundingGroupShown());
        UpdateRoundingControls();
    } else {
        combo->setEnabled(false);
        combo->setCurrentIndex(0);
        // Replaces the index read earlier, so that ApplyCurrency gets the same entry 0 as the
        // locked list shows.
        currency = 0;
        ui->groupRound->setVisible(false);
    }
    ApplyCurrency(currency);

    ui->PageControl1->setCurrentWidget(ui->tabMain);
}

}  // namespace zr58
