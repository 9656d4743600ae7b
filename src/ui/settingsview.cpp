// Shows the settings image in the window: gating first, then the boxes of the layout
// that the firmware selects, the travel points and the counters. Showing never
// changes the image. Also the "V" button, which proposes a legacy wait price.

#include "core/firmware.h"
#include "core/numbertext.h"
#include "messagegateway.h"
#include "tariffrules.h"
#include "tform1.h"
#include "ui_tform1.h"

namespace zr58 {

namespace {
// Fills the boarding price box when the firmware has no such price.
const QString kNoBoardingPrice = QStringLiteral("нет");
constexpr int kTenthsItem = 0;
constexpr int kWholeUnitsItem = 1;
constexpr uint16_t kMinTripPriceScale = 10;  // kept in tenths, shown in whole units

QString Number(qint64 v) { return FormatInteger(v); }
}  // namespace

// The travel order message is held while the boxes are filled and released once at the end. The
// wrapper is separate because showSettingsBlock() returns early for the current layout, and the
// release must happen on both paths.
void TForm1::ShowSettingsBlock() {
    holdTravelOrderMessage();
    showSettingsBlock();
    releaseTravelOrderMessage();
}

void TForm1::showSettingsBlock() {
    ApplyFirmwareGating();
    const FirmwareRules rules(FwVersion);
    const SettingsBlock& s = m_settings;
    Ui::TForm1* ui = m_ui.get();

    const uint16_t boarding = s.u16(Field::BoardingWord);
    ui->chkPullup->setChecked((boarding & kPullUpBit) != 0);
    // Read before the wait speed, because the stored speed code can only be turned back into a
    // speed with the impulse count.
    const uint32_t impulses = ImpulsesPerKm(s);
    ui->editCount->setText(Number(impulses));
    ui->editCountMeas->setText(Number(s.u16(Field::MeasuredImpulsesPerKm)));
    ui->editWaitSpeed->setText(Number(WaitSpeedOf(s.u16(Field::WaitSpeedCode), impulses)));

    // The wait price label is set in each branch, as its step depends on the firmware and the
    // previous text could belong to another one.
    if (rules.currentLayout()) {
        ui->lblPriceWaitStepText->setText(QStringLiteral("(с шагом 0,1)"));
        ShowCurrentLayout();
        return;
    }

    ui->editPriceGorod->setText(Number(s.u16(Field::BasePrice)));
    // The older layout keeps the out-of-town price in TimePrice, matching what BuildWorkCopy()
    // writes.
    ui->editPriceZagorod->setText(Number(s.u16(Field::TimePrice)));
    const uint16_t waitPrice = s.u16(Field::WaitPrice);
    if (rules.legacyWaitPrice() == LegacyWaitPrice::WholeUnits) {
        ui->editPriceWait->setText(Number(waitPrice));
        ui->lblPriceWaitStepText->setText(QStringLiteral("(с шагом 1)"));
    } else {
        // Halves times five are tenths: a stored 25 becomes 125 and is shown as 12,5.
        ui->editPriceWait->setText(FormatTenths(uint32_t{waitPrice} * 5));
        ui->lblPriceWaitStepText->setText(QStringLiteral("(с шагом 0,5)"));
    }
    ui->editPriceBoarding->setText(rules.legacyBoardingPrice() ? Number(BoardingPriceOf(boarding))
                                                               : kNoBoardingPrice);
}

// Shows the fields of the newer layout. Fields the firmware lacks are mostly given neutral values
// so that nothing from an earlier image stays visible. The resolution choice is set before the
// coefficients, whose format depends on it.
void TForm1::ShowCurrentLayout() {
    const FirmwareRules rules(FwVersion);
    const SettingsBlock& s = m_settings;
    Ui::TForm1* ui = m_ui.get();

    ui->editPriceWait->setText(FormatTenths(s.u16(Field::WaitPrice)));
    FillTravelGrid(s);
    ui->editAltPriceBoarding->setText(Number(BoardingPriceOf(s.u16(Field::BoardingWord))));
    ui->editNightStartHour->setText(Number(s.u8(Field::NightStartHour)));
    ui->editDayStartHour->setText(Number(s.u8(Field::DayStartHour)));
    ui->chkHideTravelPrice->setChecked(s.optionFlag(kHideTravelPriceBit));
    ui->chkSummaryOnly->setChecked(s.optionFlag(kSummaryOnlyBit));

    if (!rules.extendedOptionFlags()) {
        ui->chkIsRound->setChecked(false);
        // setChecked() emits nothing when the box is already clear, so the dependent controls are
        // refreshed explicitly.
        UpdateRoundingControls();
        ApplyCurrency(0);
        ui->radioDistAndWaitTime->setChecked(true);
    } else {
        if (rules.roundingStep()) {
            const uint8_t factor = s.u8(Field::RoundFactor);
            ui->chkIsRound->setChecked(factor > 0);
            ui->editRoundFactor->setText(Number(factor));
            (s.optionFlag(kRoundUpBit) ? ui->radioCeil : ui->radioRound)->setChecked(true);
        } else {
            ui->chkIsRound->setChecked(false);
            UpdateRoundingControls();
        }
        // Goes through the program's own path because a user's switch of the resolution would
        // rescale the prices in m_settings, and these are already in the resolution the flag
        // states.
        setResolutionByProgram(s.optionFlag(kTenthsResolutionBit) ? kTenthsItem : kWholeUnitsItem);
        ApplyCurrency(s.currencyIndex());
        (s.optionFlag(kTimeOnlyBit) ? ui->radioTimeOnly : ui->radioDistAndWaitTime)
            ->setChecked(true);
    }

    // Hundredths are shown only if the firmware has them and the choice is not whole units;
    // otherwise the same bytes are read as tenths.
    showCoefficients(rules.fineCoefficients() &&
                     ui->radioTarifResolution->itemIndex() != kWholeUnitsItem);

    if (rules.timePrice()) ui->editPriceTime->setText(FormatTenths(s.u16(Field::TimePrice)));
    if (rules.preStandstill()) {
        // The delay has a word field and a byte field; this must pick the same one as
        // BuildCurrentLayout().
        const uint16_t delay = rules.wideStandstill() ? s.u16(Field::PreStandstillSecWide)
                                                      : s.u8(Field::PreStandstillSec);
        ui->editPreStandstillWaitSec->setText(Number(delay));
    }
    if (rules.modeSwitchBit()) {
        // Inverted: the box is ticked when the bit is clear.
        ui->chkChangeMode->setChecked((s.u16(Field::BoardingWord) & kNoModeSwitchBit) == 0);
    }

    if (rules.minTripTown()) {
        ui->editMinTravelPriceGor->setText(
            Number(s.u16(Field::MinTripPriceGor) / kMinTripPriceScale));
        ui->editMinTravelPriceFreeDistanceGor->setText(FormatTenths(s.u16(Field::MinTripDistGor)));
        ui->chkIncludeWaitPriceToMinTravelPrice->setChecked(
            (s.u8(Field::MinTripFlags) & kIncludeWaitPriceBit) != 0);
        ui->groupSetMinPrice->setVisible(true);
    } else {
        // Zeros replace whatever an earlier firmware left in the boxes before the group is hidden.
        ui->editMinTravelPriceGor->setText(Number(0));
        ui->editMinTravelPriceFreeDistanceGor->setText(FormatTenths(0));
        ui->chkIncludeWaitPriceToMinTravelPrice->setChecked(false);
        ui->groupSetMinPrice->setVisible(false);
    }
    // Town and out-of-town minimums depend on separate rules, so these boxes are disabled and
    // zeroed on their own.
    const bool outOfTown = rules.minTripOutOfTown();
    ui->editMinTravelPriceZag->setEnabled(outOfTown);
    ui->editMinTravelPriceFreeDistanceZag->setEnabled(outOfTown);
    ui->editMinTravelPriceZag->setText(
        Number(outOfTown ? s.u16(Field::MinTripPriceZag) / kMinTripPriceScale : 0));
    ui->editMinTravelPriceFreeDistanceZag->setText(
        FormatTenths(outOfTown ? s.u16(Field::MinTripDistZag) : 0));

    ShowCounters();
    // UpdateTariffResolution() rescales m_settings while ConvertFlag is set, so this call has to
    // count as the program's change. The guard must live until the call returns; otherwise merely
    // showing the settings would alter the prices.
    ProgramChange change(ConvertFlag);
    UpdateTariffResolution();
}

// Counters are only displayed; BuildWorkCopy() does not read these boxes back.
void TForm1::ShowCounters() {
    const FirmwareRules rules(FwVersion);
    const SettingsBlock& s = m_settings;
    const uint32_t price = s.u32(Field::FiscCntPrice);
    // The unit of the money counter depends on the firmware: 1234 is shown as 123,4 or as 1234.
    m_ui->editFiscCntPrice->setText(rules.fiscalPriceInTenths() ? FormatTenths(price)
                                                                : Number(price));
    m_ui->editFiscCntTime->setText(FormatTripTime(
        s.u16(Field::FiscCntHours), s.u8(Field::FiscCntMinutes), s.u8(Field::FiscCntSeconds)));
    m_ui->editFiscCntDist->setText(FormatTenths(s.u32(Field::FiscCntDist)));
    m_ui->editFiscCntCount->setText(Number(s.u16(Field::FiscCntTrips)));
}

// Needs both the wait speed and the town price as whole numbers, and proposes a price in the step
// the firmware accepts.
void TForm1::btnCalcWaitPriceClick() {
    const QString speedText = m_ui->editWaitSpeed->text();
    const QString priceText = m_ui->editPriceGorod->text();
    const auto speed = ParseInteger(speedText);
    const auto price = ParseInteger(priceText);
    if (!speed || !price) {
        // Names one box at a time: the speed if it is bad, otherwise the price.
        const QString& bad = speed ? priceText : speedText;
        ShowMessage(this, QStringLiteral("'%1' не является целым числом").arg(bad),
                    kApplicationTitle, MessageIcon::Error);
        return;
    }
    // Only the box changes. The proposal reaches the image when the settings are next built, and
    // passes the same checks as a typed price.
    m_ui->editPriceWait->setText(
        ProposedWaitPrice(*speed, *price, FirmwareRules(FwVersion).legacyWaitPrice()));
}

}  // namespace zr58
