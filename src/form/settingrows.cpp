#include "settingrows.h"

#include <cmath>
#include <cstring>

#include "core/numbertext.h"
#include "core/settingsblock.h"
#include "tariffrules.h"

namespace zr58 {

namespace {

constexpr auto kIdentification = ListedSection::Identification;
constexpr auto kCounters = ListedSection::Counters;
constexpr uint16_t kBoardingPriceBits = 0xFFF0;  // the price times 5 above the flag bits
// Counted in whole units, also for the wait price kept in halves, where checkHalves doubles it:
// 100 allows up to 200 halves.
constexpr uint16_t kMaxLegacyPrice = 100;
// Applies only while coefficients are entered in tenths; checkRow uses kMaxHundredthsCoefficient
// in its place when fine is set.
constexpr uint16_t kMaxTenthsCoefficient = 100;
constexpr uint16_t kMinTripPriceScale = 10;  // kept in tenths, shown in whole units
// The largest price that still fits a 16-bit word after scaling: 6553 * 10 = 65530, while 6554 *
// 10 = 65540 would wrap to 4 in storeRow.
constexpr uint16_t kMaxMinTripPrice = 6553;
constexpr uint16_t kMaxMinTripDistance = 999;

// The legacy wait price's one line, in the locale's decimal mark as every other limit line.
QString halvesLine(const QString& title, uint16_t upper) {
    // FormatTenths takes its numbers in tenths, so an upper limit of 100 is passed as 1000 and the
    // step of one half as 5.
    return QStringLiteral("%1 - число от %2 до %3 с шагом %4\n")
        .arg(title, FormatTenths(0), FormatTenths(10U * upper), FormatTenths(5));
}

Checked checkHalves(const QString& text, const QString& title, uint16_t upper) {
    Checked refused{std::nullopt, halvesLine(title, upper)};
    if (!isDecimalText(text) || !holdsExactly(text, 1)) return refused;
    const double halves = 2 * ParseDecimal(text);
    if (halves != std::floor(halves) || halves < 0 || halves > 2 * upper) return refused;
    return {static_cast<qint64>(halves), QString()};
}

// Width 1 means a byte; any other width, 0 included, reads a word. Rows without a place of their
// own must therefore be held back by rowStored before they get here.
uint16_t readPlace(const SettingRow& row, const SettingsBlock& block) {
    return row.width == 1 ? block.u8(row.offset) : block.u16(row.offset);
}

void writePlace(const SettingRow& row, uint16_t value, SettingsBlock& block) {
    if (row.width == 1) {
        // The cast keeps only the low byte, so 300 would be stored as 44. The value has to be held
        // within a byte before it gets here.
        block.setU8(row.offset, static_cast<uint8_t>(value));
    } else {
        block.setU16(row.offset, value);
    }
}

}  // namespace

// Returns the one table that the functions below walk. Order matters: rowOfWidget and
// rowRepeatsControl give precedence to the first row of a widget. A key can appear more than once
// where firmwares keep the setting differently: wait_price has three rows, in whole units, halves
// and tenths, all at Field::WaitPrice, and layout and firmware condition select among them. Pass
// these rows on by reference and not as copies, because rowRepeatsControl compares addresses.
const QList<SettingRow>& settingRows() {
    using F = SettingsForm;
    using G = FormGating;
    using R = FirmwareRules;
    // Designated initializers must follow the order in which SettingRow declares its fields, and a
    // field left out takes its default. A row with a width needs a textBox or a checkBox, because
    // showRow and storeRow work through one of them. Places can be shared: boarding price, pull-up
    // and mode switch all lie in BoardingWord, each with a mask for its own bits, while
    // Field::TimePrice holds the out-of-town price in the legacy layout and the minute price in
    // the current one.
    static const QList<SettingRow> rows = {
        {.key = "serial",
         .label = QStringLiteral("Серийный номер"),
         .section = kIdentification,
         .kind = ListedKind::Text,
         .settable = false,
         .widget = "editSerialNum",
         .textBox = &F::editSerialNum,
         .shownBy = &G::grpSerialNum},
        {.key = "crc",
         .label = QStringLiteral("CRC"),
         .section = kIdentification,
         .kind = ListedKind::Text,
         .settable = false,
         .widget = "editCRC",
         .textBox = &F::editCRC},
        {.key = "measured_impulses_per_km",
         .label = QStringLiteral("Датчик, измерено"),
         .section = kIdentification,
         .kind = ListedKind::Integer,
         .unit = ListedUnit::Fixed,
         .fixedUnit = QStringLiteral("имп./км"),
         .settable = false,
         .widget = "editCountMeas",
         .textBox = &F::editCountMeas,
         .offset = Field::MeasuredImpulsesPerKm,
         .width = 2},
        {.key = "price_town",
         .label = QStringLiteral("Цены, город"),
         .kind = ListedKind::Decimal,
         .unit = ListedUnit::PerKm,
         .widget = "editPriceGorod",
         .textBox = &F::editPriceGorod,
         .shownBy = &G::grpGorzag,
         .layout = RowLayout::Legacy,
         .step = BuildStep::LegacyPrices,
         .offset = Field::BasePrice,
         .width = 2,
         .check = RowCheck::Integer,
         .title = QStringLiteral("Цена в городе"),
         .upper = kMaxLegacyPrice},
        {.key = "price_out_of_town",
         .label = QStringLiteral("Цены, загород"),
         .kind = ListedKind::Decimal,
         .unit = ListedUnit::PerKm,
         .widget = "editPriceZagorod",
         .textBox = &F::editPriceZagorod,
         .shownBy = &G::grpGorzag,
         .layout = RowLayout::Legacy,
         .step = BuildStep::LegacyPrices,
         .offset = Field::TimePrice,
         .width = 2,
         .check = RowCheck::Integer,
         .title = QStringLiteral("Цена загородом"),
         .upper = kMaxLegacyPrice},
        {.key = "boarding_price",
         .label = QStringLiteral("Посадка"),
         .kind = ListedKind::Decimal,
         .unit = ListedUnit::Currency,
         .widget = "editPriceBoarding",
         .textBox = &F::editPriceBoarding,
         .shownBy = &G::grpGorzag,
         .enabledBy = &G::editPriceBoarding,
         .layout = RowLayout::Legacy,
         .firmware = &R::legacyBoardingPrice,
         .absent = Absent::No,
         .step = BuildStep::BoardingWord,
         .offset = Field::BoardingWord,
         .width = 2,
         .mask = kBoardingPriceBits,
         .factor = kBoardingPriceScale,
         .check = RowCheck::Integer,
         .title = QStringLiteral("Цена посадки"),
         .upperBy = &R::boardingMax},
        {.key = "wait_speed",
         .label = QStringLiteral("Мин. скорость движения"),
         .kind = ListedKind::Integer,
         .unit = ListedUnit::Fixed,
         .fixedUnit = QStringLiteral("км/ч"),
         .widget = "editWaitSpeed",
         .textBox = &F::editWaitSpeed,
         .check = RowCheck::Integer,
         .title = QStringLiteral("Мин. скорость движения"),
         .upper = 190},
        {.key = "travel_point_",
         .kind = ListedKind::TravelPoints,
         .widget = "TravelGrid",
         .shownBy = &G::pnlTravelPoints},
        {.key = "wait_price",
         .kind = ListedKind::Decimal,
         .unit = ListedUnit::PerMinute,
         .widget = "editPriceWait",
         .textBox = &F::editPriceWait,
         .layout = RowLayout::Legacy,
         .firmware = &R::legacyWholeWaitPrice,
         .step = BuildStep::LegacyPrices,
         .offset = Field::WaitPrice,
         .width = 2,
         .check = RowCheck::Integer,
         .title = QStringLiteral("Цена простоя"),
         .upper = kMaxLegacyPrice},
        {.key = "wait_price",
         .kind = ListedKind::Decimal,
         .unit = ListedUnit::PerMinute,
         .widget = "editPriceWait",
         .textBox = &F::editPriceWait,
         .layout = RowLayout::Legacy,
         .firmware = &R::legacyHalvesWaitPrice,
         .step = BuildStep::LegacyPrices,
         .offset = Field::WaitPrice,
         .width = 2,
         .scale = Scale::Halves,
         .check = RowCheck::Halves,
         .title = QStringLiteral("Цена простоя"),
         .upper = kMaxLegacyPrice},
        {.key = "wait_price",
         .kind = ListedKind::Decimal,
         .unit = ListedUnit::PerMinute,
         .widget = "editPriceWait",
         .textBox = &F::editPriceWait,
         .layout = RowLayout::Current,
         .step = BuildStep::WaitPrice,
         .offset = Field::WaitPrice,
         .width = 2,
         .scale = Scale::Tenths,
         .check = RowCheck::Tenths,
         .title = QStringLiteral("Цена простоя"),
         .upperBy = &R::tenthsPriceMax},
        {.key = "boarding_price",
         .label = QStringLiteral("Посадка"),
         .kind = ListedKind::Decimal,
         .unit = ListedUnit::Currency,
         .widget = "editAltPriceBoarding",
         .textBox = &F::editAltPriceBoarding,
         .shownBy = &G::pnlAltBoarding,
         .layout = RowLayout::Current,
         .firmware = &R::legacyBoardingPrice,
         .step = BuildStep::BoardingWord,
         .offset = Field::BoardingWord,
         .width = 2,
         .mask = kBoardingPriceBits,
         .factor = kBoardingPriceScale,
         .check = RowCheck::Integer,
         .title = QStringLiteral("Цена посадки"),
         .upperBy = &R::boardingMax},
        {.key = "coef_out_of_town_km",
         .label = QStringLiteral("Коэффициент, загород, для километров"),
         .kind = ListedKind::Decimal,
         .widget = "editZagDistKoeff",
         .textBox = &F::editZagDistKoeff,
         .shownBy = &G::grpKoeff,
         .layout = RowLayout::Current,
         .step = BuildStep::DistanceCoefficients,
         .offset = Field::ZagDistKoeff,
         .width = 1,
         .scale = Scale::Coefficient,
         .check = RowCheck::Coefficient,
         .title = QStringLiteral("Коэффициент для километров загородом"),
         .upper = kMaxTenthsCoefficient},
        {.key = "coef_out_of_town_min",
         .label = QStringLiteral("Коэффициент, загород, для минут"),
         .kind = ListedKind::Decimal,
         .widget = "editZagTimeKoeff",
         .textBox = &F::editZagTimeKoeff,
         .shownBy = &G::grpKoeff,
         .layout = RowLayout::Current,
         .step = BuildStep::TimeCoefficients,
         .offset = Field::ZagTimeKoeff,
         .width = 1,
         .scale = Scale::Coefficient,
         .check = RowCheck::Coefficient,
         .title = QStringLiteral("Коэффициент для минут загородом"),
         .upper = kMaxTenthsCoefficient},
        {.key = "coef_night_km",
         .label = QStringLiteral("Коэффициент, ночь, для километров"),
         .kind = ListedKind::Decimal,
         .widget = "editNightDistKoeff",
         .textBox = &F::editNightDistKoeff,
         .shownBy = &G::grpKoeff,
         .layout = RowLayout::Current,
         .step = BuildStep::DistanceCoefficients,
         .offset = Field::NightDistKoeff,
         .width = 1,
         .scale = Scale::Coefficient,
         .check = RowCheck::Coefficient,
         .title = QStringLiteral("Коэффициент для километров ночью"),
         .upper = kMaxTenthsCoefficient},
        {.key = "coef_night_min",
         .label = QStringLiteral("Коэффициент, ночь, для минут"),
         .kind = ListedKind::Decimal,
         .widget = "editNightTimeKoeff",
         .textBox = &F::editNightTimeKoeff,
         .shownBy = &G::grpKoeff,
         .layout = RowLayout::Current,
         .step = BuildStep::TimeCoefficients,
         .offset = Field::NightTimeKoeff,
         .width = 1,
         .scale = Scale::Coefficient,
         .check = RowCheck::Coefficient,
         .title = QStringLiteral("Коэффициент для минут ночью"),
         .upper = kMaxTenthsCoefficient},
        {.key = "time_price",
         .label = QStringLiteral("Повременный режим, цена пути"),
         .kind = ListedKind::Decimal,
         .unit = ListedUnit::PerMinute,
         .widget = "editPriceTime",
         .textBox = &F::editPriceTime,
         .shownBy = &G::groupTimePrice,
         .layout = RowLayout::Current,
         .firmware = &R::timePrice,
         .step = BuildStep::TimePrice,
         .offset = Field::TimePrice,
         .width = 2,
         .scale = Scale::Tenths,
         .check = RowCheck::Tenths,
         .title = QStringLiteral("Цена минуты пути в повременном режиме"),
         .upperBy = &R::tenthsPriceMax},
        {.key = "min_trip_price_town",
         .label = QStringLiteral("Минимальная цена поездки, город"),
         .kind = ListedKind::Integer,
         .unit = ListedUnit::Currency,
         .widget = "editMinTravelPriceGor",
         .textBox = &F::editMinTravelPriceGor,
         .shownBy = &G::groupSetMinPrice,
         .layout = RowLayout::Current,
         .firmware = &R::minTripTown,
         .absent = Absent::Zero,
         .step = BuildStep::MinTripTown,
         .offset = Field::MinTripPriceGor,
         .width = 2,
         .factor = kMinTripPriceScale,
         .check = RowCheck::Integer,
         .title = QStringLiteral("Цена минимальной поездки в городе"),
         .upper = kMaxMinTripPrice},
        {.key = "min_trip_price_out_of_town",
         .label = QStringLiteral("Минимальная цена поездки, загород"),
         .kind = ListedKind::Integer,
         .unit = ListedUnit::Currency,
         .widget = "editMinTravelPriceZag",
         .textBox = &F::editMinTravelPriceZag,
         .shownBy = &G::groupSetMinPrice,
         .enabledBy = &G::editMinTravelPriceZag,
         .layout = RowLayout::Current,
         .firmware = &R::minTripOutOfTown,
         .absent = Absent::Zero,
         .step = BuildStep::MinTripOutOfTown,
         .offset = Field::MinTripPriceZag,
         .width = 2,
         .factor = kMinTripPriceScale,
         .check = RowCheck::Integer,
         .title = QStringLiteral("Цена минимальной поездки загородом"),
         .upper = kMaxMinTripPrice},
        {.key = "min_trip_distance_town",
         .label = QStringLiteral("Путь за минимальн. цену поездки, город"),
         .kind = ListedKind::Decimal,
         .unit = ListedUnit::Fixed,
         .fixedUnit = QStringLiteral("км"),
         .widget = "editMinTravelPriceFreeDistanceGor",
         .textBox = &F::editMinTravelPriceFreeDistanceGor,
         .shownBy = &G::groupSetMinPrice,
         .layout = RowLayout::Current,
         .firmware = &R::minTripTown,
         .absent = Absent::Zero,
         .step = BuildStep::MinTripTown,
         .offset = Field::MinTripDistGor,
         .width = 2,
         .scale = Scale::Tenths,
         .check = RowCheck::Tenths,
         .title = QStringLiteral("Максимальный путь за минимальную цену поездки в городе"),
         .upper = kMaxMinTripDistance},
        {.key = "min_trip_distance_out_of_town",
         .label = QStringLiteral("Путь за минимальн. цену поездки, загород"),
         .kind = ListedKind::Decimal,
         .unit = ListedUnit::Fixed,
         .fixedUnit = QStringLiteral("км"),
         .widget = "editMinTravelPriceFreeDistanceZag",
         .textBox = &F::editMinTravelPriceFreeDistanceZag,
         .shownBy = &G::groupSetMinPrice,
         .enabledBy = &G::editMinTravelPriceFreeDistanceZag,
         .layout = RowLayout::Current,
         .firmware = &R::minTripOutOfTown,
         .absent = Absent::Zero,
         .step = BuildStep::MinTripOutOfTown,
         .offset = Field::MinTripDistZag,
         .width = 2,
         .scale = Scale::Tenths,
         .check = RowCheck::Tenths,
         .title = QStringLiteral("Максимальный путь за минимальную цену поездки загородом"),
         .upper = kMaxMinTripDistance},
        {.key = "min_trip_includes_wait",
         .label = QStringLiteral("Включить цену времени простоя в минимальную цену поездки"),
         .kind = ListedKind::Check,
         .widget = "chkIncludeWaitPriceToMinTravelPrice",
         .checkBox = &F::chkIncludeWaitPriceToMinTravelPrice,
         .shownBy = &G::groupSetMinPrice,
         .layout = RowLayout::Current,
         .firmware = &R::minTripTown,
         .absent = Absent::Zero,
         .step = BuildStep::MinTripTown,
         .offset = Field::MinTripFlags,
         .width = 1,
         .mask = kIncludeWaitPriceBit},
        {.key = "night_start_hour",
         .label = QStringLiteral("Ночь с"),
         .kind = ListedKind::Integer,
         .unit = ListedUnit::Fixed,
         .fixedUnit = QStringLiteral("ч."),
         .widget = "editNightStartHour",
         .textBox = &F::editNightStartHour,
         .shownBy = &G::grpNightBounds,
         .layout = RowLayout::Current,
         .step = BuildStep::NightHours,
         .offset = Field::NightStartHour,
         .width = 1,
         .check = RowCheck::Hour},
        {.key = "day_start_hour",
         .label = QStringLiteral("Ночь до"),
         .kind = ListedKind::Integer,
         .unit = ListedUnit::Fixed,
         .fixedUnit = QStringLiteral("ч."),
         .widget = "editDayStartHour",
         .textBox = &F::editDayStartHour,
         .shownBy = &G::grpNightBounds,
         .layout = RowLayout::Current,
         .step = BuildStep::NightHours,
         .offset = Field::DayStartHour,
         .width = 1,
         .check = RowCheck::Hour},
        {.key = "hide_tariff_price",
         .label = QStringLiteral("Скрыть цену тарифа в пути"),
         .kind = ListedKind::Check,
         .widget = "chkHideTravelPrice",
         .checkBox = &F::chkHideTravelPrice,
         .shownBy = &G::grpDetails,
         .layout = RowLayout::Current,
         .step = BuildStep::TripDetails,
         .offset = Field::OptionFlags,
         .width = 1,
         .mask = kHideTravelPriceBit},
        {.key = "summary_only",
         .label = QStringLiteral("Только общая информация о всей поездке"),
         .kind = ListedKind::Check,
         .widget = "chkSummaryOnly",
         .checkBox = &F::chkSummaryOnly,
         .shownBy = &G::grpDetails,
         .layout = RowLayout::Current,
         .step = BuildStep::TripDetails,
         .offset = Field::OptionFlags,
         .width = 1,
         .mask = kSummaryOnlyBit},
        {.key = "resolution",
         .label = QStringLiteral("Точность установки тарифов"),
         .kind = ListedKind::Resolution,
         .widget = "radioTarifResolution",
         .enabledBy = &G::radioTarifResolution},
        {.key = "count_mode",
         .label = QStringLiteral("Режим счета"),
         .kind = ListedKind::CountMode,
         .widget = "groupMode",
         .groupEnabledBy = &G::groupMode,
         .enabledBy = &G::radioTimeOnly},
        {.key = "count_mode_switch",
         .label = QStringLiteral("Переключать с таксометра"),
         .kind = ListedKind::Check,
         .widget = "chkChangeMode",
         .checkBox = &F::chkChangeMode,
         .groupEnabledBy = &G::groupMode,
         .enabledBy = &G::chkChangeMode,
         .layout = RowLayout::Current,
         .firmware = &R::modeSwitchBit,
         .step = BuildStep::ModeSwitch,
         .offset = Field::BoardingWord,
         .width = 2,
         .mask = kNoModeSwitchBit,
         .inverted = true},
        {.key = "impulses_per_km",
         .label = QStringLiteral("Датчик, установлено"),
         .kind = ListedKind::Integer,
         .unit = ListedUnit::Fixed,
         .fixedUnit = QStringLiteral("имп./км"),
         .widget = "editCount",
         .textBox = &F::editCount,
         .check = RowCheck::Integer,
         .title = QStringLiteral("Количество импульсов на километр"),
         .lower = 1,
         .upperBy = &R::impulsesMax},
        {.key = "pullup_resistor",
         .label = QStringLiteral("Подтягивающий резистор"),
         .kind = ListedKind::Check,
         .widget = "chkPullup",
         .checkBox = &F::chkPullup,
         .step = BuildStep::BoardingWord,
         .offset = Field::BoardingWord,
         .width = 2,
         .mask = kPullUpBit},
        {.key = "currency",
         .label = QStringLiteral("Валюта"),
         .kind = ListedKind::Currency,
         .widget = "comboCurrency",
         .enabledBy = &G::comboCurrency},
        {.key = "rounding",
         .label = QStringLiteral("Округление окончательной стоимости"),
         .kind = ListedKind::Check,
         .widget = "chkIsRound",
         .checkBox = &F::chkIsRound,
         .shownBy = &G::groupRound,
         .enabledBy = &G::chkIsRound},
        {.key = "rounding_step",
         .label = QStringLiteral("Округлять до"),
         .kind = ListedKind::Integer,
         .widget = "editRoundFactor",
         .textBox = &F::editRoundFactor,
         .shownBy = &G::groupRound,
         .enabledBy = &G::editRoundFactor,
         .check = RowCheck::Integer,
         .title = QStringLiteral("Округление может производиться до числа"),
         .lower = 2,
         .upper = 255},
        // radioCeil is only ever enabled together with radioRound.
        {.key = "rounding_mode",
         .label = QStringLiteral("Способ округления"),
         .kind = ListedKind::RoundingMode,
         .widget = "radioCeil",
         .shownBy = &G::groupRound,
         .enabledBy = &G::radioRound},
        {.key = "standstill_delay",
         .label = QStringLiteral("Задержка перед включением простоя"),
         .kind = ListedKind::Integer,
         .unit = ListedUnit::Fixed,
         .fixedUnit = QStringLiteral("сек."),
         .widget = "editPreStandstillWaitSec",
         .textBox = &F::editPreStandstillWaitSec,
         .shownBy = &G::groupPreStandstill,
         .layout = RowLayout::Current,
         .firmware = &R::narrowStandstill,
         .step = BuildStep::Standstill,
         .offset = Field::PreStandstillSec,
         .width = 1,
         .check = RowCheck::Integer,
         .title = QStringLiteral("Задержка перед включением простоя"),
         .upperBy = &R::standstillMax},
        {.key = "standstill_delay",
         .label = QStringLiteral("Задержка перед включением простоя"),
         .kind = ListedKind::Integer,
         .unit = ListedUnit::Fixed,
         .fixedUnit = QStringLiteral("сек."),
         .widget = "editPreStandstillWaitSec",
         .textBox = &F::editPreStandstillWaitSec,
         .shownBy = &G::groupPreStandstill,
         .layout = RowLayout::Current,
         .firmware = &R::wideStandstill,
         .step = BuildStep::Standstill,
         .offset = Field::PreStandstillSecWide,
         .width = 2,
         .check = RowCheck::Integer,
         .title = QStringLiteral("Задержка перед включением простоя"),
         .upperBy = &R::standstillMax},
        {.key = "counter_price",
         .label = QStringLiteral("Счетчик, цена"),
         .section = kCounters,
         .kind = ListedKind::Decimal,
         .unit = ListedUnit::Currency,
         .settable = false,
         .widget = "editFiscCntPrice",
         .textBox = &F::editFiscCntPrice,
         .shownBy = &G::tabCounters},
        {.key = "counter_time",
         .label = QStringLiteral("Счетчик, время в пути"),
         .section = kCounters,
         .kind = ListedKind::Text,
         .unit = ListedUnit::Fixed,
         .fixedUnit = QStringLiteral("ччч:мм:сс"),
         .settable = false,
         .widget = "editFiscCntTime",
         .textBox = &F::editFiscCntTime,
         .shownBy = &G::tabCounters},
        {.key = "counter_distance",
         .label = QStringLiteral("Счетчик, расстояние"),
         .section = kCounters,
         .kind = ListedKind::Decimal,
         .unit = ListedUnit::Fixed,
         .fixedUnit = QStringLiteral("км"),
         .settable = false,
         .widget = "editFiscCntDist",
         .textBox = &F::editFiscCntDist,
         .shownBy = &G::tabCounters},
        {.key = "counter_trips",
         .label = QStringLiteral("Счетчик, поездок"),
         .section = kCounters,
         .kind = ListedKind::Integer,
         .unit = ListedUnit::Fixed,
         .fixedUnit = QStringLiteral("шт."),
         .settable = false,
         .widget = "editFiscCntCount",
         .textBox = &F::editFiscCntCount,
         .shownBy = &G::tabCounters},
    };
    return rows;
}

// Finds a row by the text of its widget name. Where several rows share a widget the first one
// wins, whatever the firmware: editPreStandstillWaitSec gives the one-byte row even on a firmware
// that keeps the delay in a word. Take from the result only what such rows have in common, such as
// the text box or the label, and not the offset, width or scale.
const SettingRow& rowOfWidget(const char* widget) {
    const QList<SettingRow>& rows = settingRows();
    for (const SettingRow& row : rows) {
        if (std::strcmp(row.widget, widget) == 0) return row;
    }
    // An unknown name is a programming error and stops a debug build. Where asserts are compiled
    // out, the first row of the table, the serial number, comes back instead.
    Q_ASSERT_X(false, "rowOfWidget", widget);
    return rows.front();
}

bool isPriceRow(const SettingRow& row) {
    return row.unit == ListedUnit::PerKm || row.unit == ListedUnit::PerMinute;
}

qint64 unitsPerStep(const SettingRow& row, bool hundredths) {
    switch (row.scale) {
        case Scale::Coefficient:
            return hundredths ? 1 : 10;
        case Scale::Halves:
            return 5;
        case Scale::Tenths:
            return 1;
        case Scale::Whole:
            break;
    }
    return isPriceRow(row) ? 10 : 1;
}

QString rowText(const SettingRow& row, uint32_t stored, bool hundredths) {
    switch (row.scale) {
        case Scale::Whole:
            return formatInteger(stored);
        case Scale::Tenths:
            return FormatTenths(stored);
        case Scale::Halves:
            return FormatTenths(stored * 5);
        case Scale::Coefficient:
            return hundredths ? FormatHundredths(stored) : FormatTenths(stored);
    }
    return {};
}

// Tells whether the row belongs to the block layout of this firmware. That alone does not mean the
// setting is there: rowStored adds the tests for a place and for the row's own firmware condition.
bool rowInLayout(const SettingRow& row, const FirmwareRules& rules) {
    switch (row.layout) {
        case RowLayout::Any:
            return true;
        case RowLayout::Legacy:
            return rules.legacyLayout();
        case RowLayout::Current:
            return rules.currentLayout();
    }
    // Reached only by a layout without a case above, so an enumerator added later belongs to no
    // firmware until it gets one.
    return false;
}

// Three things must hold: the row has a place in the block, its layout is the firmware's, and its
// own condition is met, where a null pointer means no further condition. The two standstill_delay
// rows pass the first two tests alike, so narrowStandstill and wideStandstill decide between the
// byte and the word. The width test comes first and keeps out rows such as currency and rounding,
// which have no place in this table.
bool rowStored(const SettingRow& row, const FirmwareRules& rules) {
    return row.width > 0 && rowInLayout(row, rules) && (!row.firmware || (rules.*row.firmware)());
}

// True when an earlier row already names the same widget. The walk ends at the row itself,
// recognised by its address, so of the three editPriceWait rows the first gives false and the
// other two give true. A copy of a row matches no address; the walk would then meet the original's
// widget name and answer true even for a first row.
bool rowRepeatsControl(const SettingRow& row) {
    for (const SettingRow& earlier : settingRows()) {
        if (&earlier == &row) return false;
        if (std::strcmp(earlier.widget, row.widget) == 0) return true;
    }
    return false;
}

void showRow(const SettingRow& row, const SettingsBlock& block, bool hundredths,
             SettingsForm& form) {
    uint16_t value = readPlace(row, block);
    if (row.checkBox) {
        form.*row.checkBox = ((value & row.mask) != 0) != row.inverted;
        return;
    }
    if (row.mask != 0) value &= row.mask;
    form.*row.textBox = rowText(row, value / row.factor, hundredths);
}

void showAbsentRow(const SettingRow& row, SettingsForm& form) {
    switch (row.absent) {
        case Absent::Kept:
            return;
        case Absent::Zero:
            if (row.checkBox) {
                form.*row.checkBox = false;
            } else {
                form.*row.textBox = rowText(row, 0, false);
            }
            return;
        case Absent::No:
            form.*row.textBox = QStringLiteral("нет");
            return;
    }
}

// Turns the text of a box into the number that storeRow takes, or into the line that explains the
// limits. The number is in the row's own unit and not yet multiplied by the factor: a minimum trip
// price of 50 stays 50 here and becomes 500 in storeRow. Text has to pass through here first,
// because storeRow tests no limits.
Checked checkRow(const SettingRow& row, const QString& text, const FirmwareRules& rules,
                 bool fine) {
    // A limit that depends on the firmware wins over the fixed one, so a row that sets upperBy
    // need not set upper.
    const uint16_t upper = row.upperBy ? (rules.*row.upperBy)() : row.upper;
    switch (row.check) {
        // Check boxes and other rows without a check end in the empty result at the bottom, so
        // they have no number to pass on from here.
        case RowCheck::None:
            break;
        case RowCheck::Integer:
            return CheckInteger(text, row.title, row.lower, upper);
        case RowCheck::Tenths:
            return checkTenthsExactly(text, row.title, row.lower, upper);
        case RowCheck::Hour:
            return CheckHour(text);
        case RowCheck::Halves:
            return checkHalves(text, row.title, upper);
        case RowCheck::Coefficient:
            // The fine flag has to agree with the hundredths flag given to showRow: the byte 15
            // means 0.15 in one unit and 1.5 in the other, and nothing in the byte tells which.
            // The fine branch has its own upper limit, so the row's upper counts only for tenths.
            return fine ? checkHundredthsExactly(text, row.title, row.lower,
                                                 kMaxHundredthsCoefficient)
                        : checkTenthsExactly(text, row.title, row.lower, upper);
    }
    return {};
}

// Merges one checked value into the block in place. The old contents are read first because
// several rows can share a place: each masked row changes only its own bits, so the rows of
// BoardingWord can be written in any order without undoing one another. For a check box any
// nonzero value means ticked. As with showRow, the row must be one that rowStored accepts.
void storeRow(const SettingRow& row, qint64 value, SettingsBlock& block) {
    const uint16_t before = readPlace(row, block);
    if (row.checkBox) {
        // The comparison of showRow run backwards: ticking chkChangeMode gives true != true, so
        // kNoModeSwitchBit is cleared, and unticking it sets the bit.
        const bool bitSet = (value != 0) != row.inverted;
        writePlace(row, bitSet ? before | row.mask : before & ~row.mask, block);
        return;
    }
    // The product is cut to 16 bits without a warning, so the limit used in checkRow has to leave
    // room for the factor.
    const auto stored = static_cast<uint16_t>(value * row.factor);
    // With the mask 0xFFF0 the low four bits come from the old word and the rest from the product:
    // 0x1235 and a product of 0x0500 give 0x0505. Product bits outside the mask are dropped.
    // Without a mask the product replaces the whole place.
    writePlace(row, row.mask != 0 ? (before & ~row.mask) | (stored & row.mask) : stored, block);
}

// Every box and check box of the rows, once each, for code that moves them to and from
// widgets.
const QList<FormTextBox>& FormTextBoxes() {
    // Built on the first call and kept for the life of the program. Widgets are compared, not
    // keys: editPriceWait appears once despite its three rows, while editPriceBoarding and
    // editAltPriceBoarding both appear although they share the key boarding_price.
    static const QList<FormTextBox> boxes = [] {
        QList<FormTextBox> list;
        // The loop has to take rows by reference: a copy would fail the address test in
        // rowRepeatsControl, count as a repeat and drop out of the list.
        for (const SettingRow& row : settingRows()) {
            // Rows shown by other kinds of control, such as TravelGrid or comboCurrency, have no
            // textBox and are skipped, so code that relies on this list has to move them
            // separately.
            if (row.textBox && !rowRepeatsControl(row)) list.append({row.widget, row.textBox});
        }
        return list;
    }();
    return boxes;
}

// The counterpart of FormTextBoxes for check boxes, built by the same rule. Each check box has a
// single row in the table, so the repeat test takes effect only once a second row names the same
// box.
const QList<FormCheckBox>& FormCheckBoxes() {
    static const QList<FormCheckBox> boxes = [] {
        QList<FormCheckBox> list;
        for (const SettingRow& row : settingRows()) {
            if (row.checkBox && !rowRepeatsControl(row)) list.append({row.widget, row.checkBox});
        }
        return list;
    }();
    return boxes;
}

const QList<GatingSwitch>& gatingSwitches() {
    using G = FormGating;
    using R = FirmwareRules;
    constexpr auto kVisible = SwitchKind::Visible;
    constexpr auto kEnabled = SwitchKind::Enabled;
    static const QList<GatingSwitch> switches = {
        {"btnChangePassword", kEnabled, &G::btnChangePassword, &R::passwordChange},
        {"editPriceBoarding", kEnabled, &G::editPriceBoarding, &R::legacyBoardingPrice},
        {"grpSerialNum", kVisible, &G::grpSerialNum, &R::serialNumberShown},
        {"pnlTravelPoints", kVisible, &G::pnlTravelPoints, &R::currentLayout},
        {"grpGorzag", kVisible, &G::grpGorzag, &R::legacyLayout},
        {"grpKoeff", kVisible, &G::grpKoeff, &R::currentLayout},
        {"pnlAltBoarding", kVisible, &G::pnlAltBoarding, &R::currentLayout},
        {"btnCalcWaitPrice", kVisible, &G::btnCalcWaitPrice, &R::legacyLayout},
        {"lblPriceWaitStepText", kVisible, &G::lblPriceWaitStepText, &R::legacyLayout},
        {"grpNightBounds", kVisible, &G::grpNightBounds, &R::currentLayout},
        {"grpDetails", kVisible, &G::grpDetails, &R::currentLayout},
        {"tabCounters", SwitchKind::TabVisible, &G::tabCounters, &R::currentLayout},
        {"radioTarifResolution", kEnabled, &G::radioTarifResolution, &R::resolutionSelectable},
        {"groupTimePrice", kVisible, &G::groupTimePrice, &R::timePrice},
        {"groupPreStandstill", kVisible, &G::groupPreStandstill, &R::preStandstill},
        {"groupMode", kEnabled, &G::groupMode, &R::countModeChoice},
        {"radioDistAndWaitTime", kEnabled, &G::radioDistAndWaitTime, nullptr},
        {"radioTimeOnly", kEnabled, &G::radioTimeOnly, &R::countModeChoice},
        {"chkChangeMode", kEnabled, &G::chkChangeMode, &R::modeSwitchBit, true},
        {"comboCurrency", kEnabled, &G::comboCurrency, &R::currencySelectable},
        {"chkIsRound", kEnabled, &G::chkIsRound, &R::roundingStep},
        {"groupRound", kVisible, &G::groupRound, &R::roundingOffered},
        {"lblRoundNote", kVisible, &G::lblRoundNote, &R::roundingWithoutStep},
        {"groupSetMinPrice", kVisible, &G::groupSetMinPrice, &R::minTripTown},
        {"editMinTravelPriceZag", kEnabled, &G::editMinTravelPriceZag, &R::minTripOutOfTown},
        {"editMinTravelPriceFreeDistanceZag", kEnabled, &G::editMinTravelPriceFreeDistanceZag,
         &R::minTripOutOfTown},
        {"editRoundFactor", kEnabled, &G::editRoundFactor, nullptr, true},
        {"radioCeil", kEnabled, &G::radioCeil, nullptr, true},
        {"radioRound", kEnabled, &G::radioRound, nullptr, true},
    };
    return switches;
}

}  // namespace zr58
