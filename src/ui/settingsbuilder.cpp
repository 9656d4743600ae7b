// Builds the settings image back from the window. A work copy of the image takes every
// field the firmware has, each checked by the core validators; all rejected fields are
// listed in one error box and only a fully accepted copy replaces the image.

#include <cmath>

#include "core/firmware.h"
#include "core/numbertext.h"
#include "editcheck.h"
#include "messagegateway.h"
#include "tariffrules.h"
#include "tform1.h"
#include "ui_tform1.h"

namespace zr58 {

namespace {
// Limits handed to the Edit... checks. Those used with EditInteger are in whole units; those used
// with EditTenths are in tenths.
constexpr uint16_t kMaxWaitSpeed = 190;
constexpr uint16_t kMaxLegacyPrice = 100;
// In halves, so 200 means 100,0: the same ceiling as kMaxLegacyPrice.
constexpr uint16_t kMaxLegacyHalves = 200;
constexpr uint16_t kMaxTenthsCoefficient = 100;
constexpr uint16_t kMinRoundFactor = 2;
constexpr uint16_t kMaxRoundFactor = 255;
// The highest price that survives scaling: 6553 * 10 = 65530 fits the 16-bit field, while 6554 *
// 10 = 65540 would wrap.
constexpr uint16_t kMaxMinTripPrice = 6553;
constexpr uint16_t kMaxMinTripDistance = 999;
constexpr uint16_t kMinTripPriceScale = 10;
constexpr int kTenthsItem = 0;

const QString kHalvesWaitPriceLine =
    QStringLiteral("Цена простоя - число от 0,0 до 100,0 с шагом 0,5\n");
const QString kNightOrderLine =
    QStringLiteral("Час начала ночи должен быть больше часа конца ночи");

// The legacy wait price in halves of a unit; the whole number of halves when valid.
std::optional<uint16_t> WaitPriceHalves(const QString& text) {
    // The text is checked first, so ParseDecimal() sees nothing but a decimal number.
    if (!IsDecimalText(text)) return std::nullopt;
    // Every multiple of 0,5 is exact in binary, so comparing with floor() is reliable: "12,5"
    // gives 25 and passes, "12,3" gives 24,6 and is refused. The range test must stay ahead of the
    // cast, because converting a double that does not fit uint16_t is undefined.
    const double halves = 2 * ParseDecimal(text);
    if (halves != std::floor(halves) || halves < 0 || halves > kMaxLegacyHalves) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(halves);
}
}  // namespace

bool TForm1::BuildSettingsBlock() {
    // The copy starts from the current image, so fields that this firmware's branches do not write
    // keep their values. On any error m_settings is left untouched.
    SettingsBlock work = m_settings;
    const QString errors = BuildWorkCopy(work);
    if (!errors.isEmpty()) {
        showError(errors);
        return false;
    }
    m_settings = work;
    return true;
}

// Fields are written into work as soon as each is accepted, so when the returned text is not empty
// work is a mixture of new and old values. The order matters: the impulses come before the wait
// speed, and the boarding word before BuildCurrentLayout(), which adds a bit to it.
QString TForm1::BuildWorkCopy(SettingsBlock& work) {
    const FirmwareRules rules(FwVersion);
    Ui::TForm1* ui = m_ui.get();
    QString errors;

    if (auto n = EditInteger(ui->editCount, QStringLiteral("Количество импульсов на километр"), 1,
                             rules.impulsesMax(), errors)) {
        SetImpulsesPerKm(work, static_cast<uint32_t>(*n));
    }
    // The stored code depends on the impulses as well as the speed, so it is computed from the
    // count just put into work. If that count was refused, the old one is used here, and the
    // collected error keeps the result out of m_settings.
    if (auto speed = EditInteger(ui->editWaitSpeed, QStringLiteral("Скорость простоя"), 0,
                                 kMaxWaitSpeed, errors)) {
        work.setU16(Field::WaitSpeedCode,
                    WaitSpeedCodeFor(ImpulsesSum(work), static_cast<uint32_t>(*speed)));
    }

    // The word is rebuilt from zero: pull-up bit, then the scaled price. Bits not set here are
    // dropped, including kNoModeSwitchBit, which BuildCurrentLayout() puts back when needed.
    // Firmware without this price gets a zero price part.
    uint16_t boarding = ui->chkPullup->isChecked() ? kPullUpBit : 0;
    if (rules.legacyBoardingPrice()) {
        QLineEdit* box = rules.currentLayout() ? ui->editAltPriceBoarding : ui->editPriceBoarding;
        if (auto price =
                EditInteger(box, QStringLiteral("Цена посадки"), 0, rules.boardingMax(), errors)) {
            boarding = static_cast<uint16_t>(boarding + *price * kBoardingPriceScale);
        }
    }
    work.setU16(Field::BoardingWord, boarding);

    if (rules.currentLayout()) {
        errors += BuildCurrentLayout(work);
    } else {
        if (auto price = EditInteger(ui->editPriceGorod, QStringLiteral("Цена в городе"), 0,
                                     kMaxLegacyPrice, errors)) {
            work.setU16(Field::BasePrice, static_cast<uint16_t>(*price));
        }
        // In this layout the TimePrice field carries the out-of-town price; BuildCurrentLayout()
        // uses the same field for the price of a minute. Its meaning therefore depends on
        // currentLayout().
        if (auto price = EditInteger(ui->editPriceZagorod, QStringLiteral("Цена загородом"), 0,
                                     kMaxLegacyPrice, errors)) {
            work.setU16(Field::TimePrice, static_cast<uint16_t>(*price));
        }
        // The unit of WaitPrice follows the firmware: a stored 12 is 12 units here but 6,0 in the
        // halves branch. ShowSettingsBlock() makes the same choice when reading, so both sides
        // must change together.
        if (rules.legacyWaitPrice() == LegacyWaitPrice::WholeUnits) {
            if (auto price = EditInteger(ui->editPriceWait, QStringLiteral("Цена простоя"), 0,
                                         kMaxLegacyPrice, errors)) {
                work.setU16(Field::WaitPrice, static_cast<uint16_t>(*price));
            }
        } else if (auto halves = WaitPriceHalves(ui->editPriceWait->text())) {
            work.setU16(Field::WaitPrice, *halves);
        } else {
            errors += kHalvesWaitPriceLine;
        }
    }
    return errors;
}

// Fills the fields of the newer layout and returns one line of text per rejected field, or an
// empty string. The combined price checks read values back from work, so they must follow the
// writes they depend on.
QString TForm1::BuildCurrentLayout(SettingsBlock& work) {
    const FirmwareRules rules(FwVersion);
    const uint16_t fw = FwVersion;
    Ui::TForm1* ui = m_ui.get();
    QString t;

    // Row 1 of the travel table is kept in BasePrice; rows 2 and up go to the travel point entries
    // below.
    work.setU16(Field::BasePrice, m_travel.row(1).price);
    if (auto price = EditTenths(ui->editPriceWait, QStringLiteral("Цена простоя"), 0,
                                rules.tenthsPriceMax(), t)) {
        work.setU16(Field::WaitPrice, static_cast<uint16_t>(*price));
    }

    // Selects the unit of the coefficient bytes: with hundredths 1,5 is stored as 150, with tenths
    // as 15. The byte alone does not tell which, so the resolution flag written further down has
    // to agree.
    const bool fine =
        rules.fineCoefficients() && ui->radioTarifResolution->itemIndex() == kTenthsItem;
    // Paired by index with Coefficients(), so the two lists must keep the same order and length.
    QLineEdit* const coefficientBoxes[] = {ui->editZagDistKoeff, ui->editNightDistKoeff,
                                           ui->editZagTimeKoeff, ui->editNightTimeKoeff};
    for (size_t i = 0; i < Coefficients().size(); ++i) {
        const CoefficientField& field = Coefficients()[i];
        const auto value =
            fine ? EditHundredths(coefficientBoxes[i], field.title, 0, kMaxHundredthsCoefficient, t)
                 : EditTenths(coefficientBoxes[i], field.title, 0, kMaxTenthsCoefficient, t);
        // A rejected box leaves the old byte in work; its error is already in t.
        if (value) work.setU8(field.offset, static_cast<uint8_t>(*value));
    }

    const QString perKm = CurrencyUnit + QStringLiteral("/км");
    const uint8_t zagDist = work.u8(Field::ZagDistKoeff);
    const uint8_t nightDist = work.u8(Field::NightDistKoeff);
    // The product of price and coefficient is judged only when every field so far was accepted,
    // since otherwise the check would mix typed values with old ones. Trip and wait are both
    // checked, so both can be reported.
    if (t.isEmpty() && !fine) {
        t += CheckMaxPrice(fw, IsOnes, work.u16(Field::BasePrice), zagDist, nightDist,
                           QStringLiteral("поездки (часть 1)"), perKm, false);
        t += CheckMaxPrice(fw, IsOnes, work.u16(Field::WaitPrice), work.u8(Field::ZagTimeKoeff),
                           work.u8(Field::NightTimeKoeff), QStringLiteral("простоя"),
                           CurrencyUnit + QStringLiteral("/мин"), true);
    }

    // Entry 0 belongs to table row 2. Unused rows are written too, as a default point, so that a
    // point removed from the table does not linger in the image.
    for (int entry = 0; entry < kTravelPointCount; ++entry) {
        const int row = entry + 2;
        const TravelPoint point = m_travel.inUse(row) ? m_travel.row(row) : TravelPoint{};
        work.setU16(TravelStartDistOffset(entry), point.distance);
        work.setU16(TravelPriceOffset(entry), point.price);
        // Once t holds an error the remaining points are still stored but no longer checked, so at
        // most one point is reported.
        if (m_travel.inUse(row) && t.isEmpty()) {
            t += CheckMaxPrice(fw, IsOnes, point.price, zagDist, nightDist,
                               QStringLiteral("поездки (часть %1)").arg(row), perKm, false);
        }
    }

    if (auto hour = EditHour(ui->editNightStartHour, t)) {
        work.setU8(Field::NightStartHour, static_cast<uint8_t>(*hour));
    }
    if (auto hour = EditHour(ui->editDayStartHour, t)) {
        work.setU8(Field::DayStartHour, static_cast<uint8_t>(*hour));
    }
    // Compares the hours as they stand in work, after both boxes were read: 22 and 6 pass, 5 and 6
    // do not. The fault lies in the pair, so both boxes are marked.
    if (rules.nightOrderCheck() && work.u8(Field::NightStartHour) < work.u8(Field::DayStartHour)) {
        t += kNightOrderLine;
        MarkEdit(ui->editNightStartHour, false);
        MarkEdit(ui->editDayStartHour, false);
    }

    // Built from zero, so each bit reflects a control now and none is inherited from the old
    // image.
    uint8_t flags = 0;
    if (ui->chkHideTravelPrice->isChecked()) flags |= kHideTravelPriceBit;
    if (ui->chkSummaryOnly->isChecked()) flags |= kSummaryOnlyBit;
    if (rules.extendedOptionFlags()) {
        // Zero means rounding is off; ShowCurrentLayout() ticks the box for any factor above zero.
        uint8_t factor = 0;
        if (ui->chkIsRound->isChecked() && rules.roundingStep()) {
            if (auto value = EditInteger(ui->editRoundFactor,
                                         QStringLiteral("Округление может производиться до числа"),
                                         kMinRoundFactor, kMaxRoundFactor, t)) {
                factor = static_cast<uint8_t>(*value);
            } else {
                factor = work.u8(Field::RoundFactor);
            }
        }
        work.setU8(Field::RoundFactor, factor);
        if (ui->radioCeil->isChecked()) flags |= kRoundUpBit;
        if (ui->radioTarifResolution->itemIndex() == kTenthsItem) flags |= kTenthsResolutionBit;
        // The mask keeps the index within its three bits so that it cannot spill into neighbouring
        // flags. chosenCurrencyIndex() also returns an index the list does not offer, so such a
        // currency is kept on saving.
        flags |= static_cast<uint8_t>((chosenCurrencyIndex() & 0x07) << kCurrencyIndexShift);
        if (ui->radioTimeOnly->isChecked()) flags |= kTimeOnlyBit;
    }
    work.setU8(Field::OptionFlags, flags);

    if (rules.timePrice()) {
        if (auto price = EditTenths(ui->editPriceTime,
                                    QStringLiteral("Цена минуты пути в повременном режиме"), 0,
                                    rules.tenthsPriceMax(), t)) {
            work.setU16(Field::TimePrice, static_cast<uint16_t>(*price));
        }
    }

    if (rules.preStandstill()) {
        if (auto delay = EditInteger(ui->editPreStandstillWaitSec,
                                     QStringLiteral("Задержка перед включением простоя"), 0,
                                     rules.standstillMax(), t)) {
            // The delay is a word or a byte depending on the firmware. The byte cast relies on
            // standstillMax() not exceeding 255 when wideStandstill() is false.
            if (rules.wideStandstill()) {
                work.setU16(Field::PreStandstillSecWide, static_cast<uint16_t>(*delay));
            } else {
                work.setU8(Field::PreStandstillSec, static_cast<uint8_t>(*delay));
            }
        }
    }
    // The bit is inverted: set means no mode switch. Nothing has to clear it for a ticked box,
    // because BuildWorkCopy() has just rebuilt the word without it.
    if (rules.modeSwitchBit() && !ui->chkChangeMode->isChecked()) {
        work.setU16(Field::BoardingWord, work.u16(Field::BoardingWord) | kNoModeSwitchBit);
    }

    if (rules.minTripTown()) {
        if (auto price = EditInteger(ui->editMinTravelPriceGor,
                                     QStringLiteral("Цена минимальной поездки в городе"), 0,
                                     kMaxMinTripPrice, t)) {
            // Typed in whole units and stored in tenths: 50 becomes 500.
            work.setU16(Field::MinTripPriceGor, static_cast<uint16_t>(*price * kMinTripPriceScale));
        }
        if (auto distance =
                EditTenths(ui->editMinTravelPriceFreeDistanceGor,
                           QStringLiteral("Максимальный путь за минимальную цену поездки в городе"),
                           0, kMaxMinTripDistance, t)) {
            work.setU16(Field::MinTripDistGor, static_cast<uint16_t>(*distance));
        }
        work.setU8(Field::MinTripFlags,
                   ui->chkIncludeWaitPriceToMinTravelPrice->isChecked() ? kIncludeWaitPriceBit : 0);
    }
    if (rules.minTripOutOfTown()) {
        if (auto price = EditInteger(ui->editMinTravelPriceZag,
                                     QStringLiteral("Цена минимальной поездки загородом"), 0,
                                     kMaxMinTripPrice, t)) {
            work.setU16(Field::MinTripPriceZag, static_cast<uint16_t>(*price * kMinTripPriceScale));
        }
        if (auto distance = EditTenths(
                ui->editMinTravelPriceFreeDistanceZag,
                QStringLiteral("Максимальный путь за минимальную цену поездки загородом"), 0,
                kMaxMinTripDistance, t)) {
            work.setU16(Field::MinTripDistZag, static_cast<uint16_t>(*distance));
        }
    }
    return t;
}

}  // namespace zr58
