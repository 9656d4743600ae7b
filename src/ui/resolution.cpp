// Tariff resolution, currency and rounding controls. A user's switch of the resolution
// rescales the prices (and, from 3.6, the coefficients) kept in the settings image;
// a switch made by the program (ConvertFlag clear) only follows it.

#include "core/firmware.h"
#include "core/numbertext.h"
#include "messagegateway.h"
#include "tariffrules.h"
#include "tform1.h"
#include "tfrmedittrpoint.h"
#include "ui_tform1.h"

namespace zr58 {

namespace {
constexpr int kWholeUnitsItem = 1;
}

void TForm1::radioTarifResolutionClick() { UpdateTariffResolution(); }

void TForm1::UpdateTariffResolution() {
    const FirmwareRules rules(FwVersion);
    if (rules.resolution() == Resolution::ForcedTenths) {
        followForcedTenths();
        return;
    }
    if (!rules.resolutionSelectable()) return;
    const bool wholeUnits = m_ui->radioTarifResolution->itemIndex() == kWholeUnitsItem;
    if (ConvertFlag && !wholeUnits && rules.fineCoefficients() && refuseFineResolution()) return;

    IsOnes = wholeUnits;
    if (ConvertFlag) {
        RescaleTariffs(m_settings, IsOnes, rules.fineCoefficients());
        if (rules.fineCoefficients()) showCoefficients(!IsOnes);
    }
    FillTravelGrid(m_settings);
    if (rules.modeSwitchOffWithWholeUnits() && IsOnes) {
        m_ui->chkChangeMode->setEnabled(false);
        m_ui->chkChangeMode->setChecked(false);
    }
}

// Firmware 2.5 and 2.6 know prices in tenths only: the travel points follow the forced
// "0,1" whatever resolution an earlier taximeter or the preferences left, so that a
// price is neither shown nor typed ten times too large.
void TForm1::followForcedTenths() {
    if (!IsOnes) return;
    IsOnes = false;
    FillTravelGrid(m_settings);
}

// A coefficient above 2,5 has no hundredths form in its byte: the switch to "0,1" is
// refused rather than storing another coefficient. The choice goes back before the box
// is shown, and quietly, so the table keeps the rows the user has not saved yet.
bool TForm1::refuseFineResolution() {
    const QStringList lines = CoefficientsBeyondHundredths(m_settings);
    if (lines.isEmpty()) return false;
    {
        const QSignalBlocker quiet(m_ui->radioTarifResolution);
        m_ui->radioTarifResolution->setItemIndex(kWholeUnitsItem);
    }
    showError(lines.join(QLatin1Char('\n')) +
              QStringLiteral("\nТочность установки тарифов не изменена"));
    return true;
}

void TForm1::ApplyCurrency(uint8_t index) {
    const CurrencyChoice choice = CurrencyFor(index, FirmwareRules(FwVersion));
    if (choice.unit) CurrencyUnit = *choice.unit;
    Ui::TForm1* ui = m_ui.get();
    for (QLabel* label : {ui->lblRub, ui->lblRub2, ui->lblRub3, ui->lblRub4}) {
        label->setText(CurrencyUnit);
    }
    const QString perKm = CurrencyUnit + QStringLiteral("/км");
    const QString perMinute = CurrencyUnit + QStringLiteral("/мин.");
    ui->lblRubKm->setText(perKm);
    ui->lblRubKm2->setText(perKm);
    ui->lblRubMin->setText(perMinute);
    ui->lblRubMin2->setText(perMinute);
    m_frmEditTrPoint->setUnitText(perKm);
    if (QTableWidgetItem* header = ui->TravelGrid->horizontalHeaderItem(2)) {
        header->setText(QStringLiteral("Базовая цена, ") + perKm);
    }

    if (choice.index < ui->comboCurrency->count()) {
        m_unlistedCurrency.reset();
        ui->comboCurrency->setCurrentIndex(choice.index);
    } else {
        m_unlistedCurrency = choice.index;
        ui->comboCurrency->setCurrentIndex(-1);
    }
}

void TForm1::comboCurrencyChange(int index) {
    if (index >= 0) ApplyCurrency(static_cast<uint8_t>(index));
}

uint8_t TForm1::chosenCurrencyIndex() const {
    const int index = m_ui->comboCurrency->currentIndex();
    return index >= 0 ? static_cast<uint8_t>(index) : m_unlistedCurrency.value_or(0);
}

void TForm1::chkIsRoundClick() { UpdateRoundingControls(); }

void TForm1::UpdateRoundingControls() {
    Ui::TForm1* ui = m_ui.get();
    const bool on = ui->chkIsRound->isChecked();
    ui->editRoundFactor->setEnabled(on);
    ui->radioCeil->setEnabled(on);
    ui->radioRound->setEnabled(on);
    if (on && FirmwareRules(FwVersion).roundingOnlyArithmetic()) {
        ui->radioCeil->setEnabled(false);
        ui->radioRound->setChecked(true);
    }
}

}  // namespace zr58
