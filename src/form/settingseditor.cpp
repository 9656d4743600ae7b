#include "settingseditor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/numbertext.h"
#include "core/validators.h"
#include "tariffrules.h"

namespace zr58 {

namespace {

const QString kOrderMessage =
    QStringLiteral("Расстояние в таблице должно возрастать от записи к записи");
const QString kFullMessage = QStringLiteral("Достигнуто максимальное количество точек пути");
const QString kLastRowMessage = QStringLiteral("Минимум одна точка пути");
const QString kFirstRowMessage = QStringLiteral("Первый участок пути должен начинаться с 0,0 км");
const QString kNightOrderLine =
    QStringLiteral("Час начала ночи должен быть больше часа конца ночи");
const QString kNoBoardingPrice = QStringLiteral("нет");
const QStringList kCurrencyItems = {QStringLiteral("Рубли"), QStringLiteral("Тенге"),
                                    QStringLiteral("Сумы")};
constexpr int kTwoCurrencies = 2;

constexpr int kTenthsItem = SettingsForm::kTenthsItem;
constexpr int kWholeUnitsItem = SettingsForm::kWholeUnitsItem;
constexpr uint8_t kNeutralTenths = 10;       // coefficient 1,0
constexpr uint8_t kNeutralHundredths = 100;  // coefficient 1,00
constexpr double kFirstRowPrice = 10;        // currency units
constexpr uint16_t kMinTripPriceScale = 10;  // kept in tenths, shown in whole units
constexpr uint16_t kMaxWaitSpeed = 190;
constexpr uint16_t kMaxLegacyPrice = 100;
constexpr uint16_t kMaxLegacyHalves = 200;
constexpr uint16_t kMaxTenthsCoefficient = 100;
constexpr uint16_t kMinRoundFactor = 2;
constexpr uint16_t kMaxRoundFactor = 255;
constexpr uint16_t kMaxMinTripPrice = 6553;
constexpr uint16_t kMaxMinTripDistance = 999;
const QString kWaitSpeedTitle = QStringLiteral("Мин. скорость движения");
const QString kPriceGorodTitle = QStringLiteral("Цена в городе");

QString Number(qint64 v) { return FormatInteger(v); }

// In the locale's decimal mark, as every other limit line.
QString HalvesWaitPriceLine() {
    return QStringLiteral("Цена простоя - число от %1 до %2 с шагом %3\n")
        .arg(FormatTenths(0), FormatTenths(10 * kMaxLegacyPrice), FormatTenths(5));
}

// The legacy wait price in halves of a unit; the whole number of halves when valid.
std::optional<uint16_t> WaitPriceHalves(const QString& text) {
    if (!IsDecimalText(text) || !HoldsExactly(text, 1)) return std::nullopt;
    const double halves = 2 * ParseDecimal(text);
    if (halves != std::floor(halves) || halves < 0 || halves > kMaxLegacyHalves) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(halves);
}

uint16_t ToWord(double value) {
    return static_cast<uint16_t>(std::clamp<long long>(std::llround(value), 0, 0xFFFF));
}

TravelPoint PointOf(double distanceKm, double price, bool isOnes) {
    return {ToWord(distanceKm * 10), ToWord(isOnes ? price : price * 10)};
}

// The coefficient boxes in the order of Coefficients().
constexpr std::array<std::pair<const char*, QString SettingsForm::*>, 4> kCoefficientBoxes{{
    {"editZagDistKoeff", &SettingsForm::editZagDistKoeff},
    {"editNightDistKoeff", &SettingsForm::editNightDistKoeff},
    {"editZagTimeKoeff", &SettingsForm::editZagTimeKoeff},
    {"editNightTimeKoeff", &SettingsForm::editNightTimeKoeff},
}};

}  // namespace

FormGating GatingFor(uint16_t fw) {
    const FirmwareRules rules(fw);
    FormGating g;
    g.firmwareApplied = true;
    g.btnChangePassword = rules.passwordChange();
    g.editPriceBoarding = rules.legacyBoardingPrice();
    g.grpSerialNum = rules.serialNumberShown();

    const bool current = rules.currentLayout();
    g.pnlTravelPoints = current;
    g.grpGorzag = !current;
    g.grpKoeff = current;
    g.pnlAltBoarding = current;
    g.btnCalcWaitPrice = !current;
    g.lblPriceWaitStepText = !current;
    g.grpNightBounds = current;
    g.grpDetails = current;
    g.tabCounters = current;

    g.radioTarifResolution = rules.resolution() == Resolution::Selectable;
    g.groupTimePrice = rules.timePrice();
    g.lblWaitPrice = rules.waitPriceLabel();
    g.groupPreStandstill = rules.preStandstill();

    switch (rules.countMode()) {
        case CountMode::Disabled:
            g.groupMode = false;
            g.radioTimeOnly = false;
            g.chkChangeMode = false;
            break;
        case CountMode::SwitchForcedOn:
            g.chkChangeMode = false;
            break;
        case CountMode::Full:
            break;
    }

    g.comboCurrency = rules.currencySelectable();
    g.comboCurrencyItems = kCurrencyItems.mid(0, rules.sumCurrency() ? 3 : kTwoCurrencies);
    g.groupRound = rules.currencySelectable() && rules.roundingGroupShown();
    g.groupSetMinPrice = rules.minTripTown();
    g.editMinTravelPriceZag = rules.minTripOutOfTown();
    g.editMinTravelPriceFreeDistanceZag = rules.minTripOutOfTown();
    return g;
}

QStringList SettingsEditor::takeMessages() { return std::exchange(m_messages, {}); }

QList<FieldMark> SettingsEditor::takeMarks() { return std::exchange(m_marks, {}); }

void SettingsEditor::mark(const char* name, bool accepted) {
    m_marks.append({QString::fromLatin1(name), accepted});
}

// A checked box is marked accepted or rejected; its message line joins the errors.
std::optional<qint64> SettingsEditor::takeChecked(const char* name, const Checked& result,
                                                  QString& errors) {
    mark(name, result.ok());
    errors += result.message;
    return result.value;
}

void SettingsEditor::Create() {
    m_state.FwVersion = kDefaultFirmware;
    AppendTravelRow(0, kFirstRowPrice);
    BuildSettingsBlock();
    setResolutionByProgram(m_state.IsOnes ? kWholeUnitsItem : kTenthsItem);

    const bool hundredths = m_form.radioTarifResolution == kTenthsItem;
    for (const CoefficientField& field : Coefficients()) {
        m_state.settings.setU8(field.offset, hundredths ? kNeutralHundredths : kNeutralTenths);
    }
    showCoefficients(hundredths);
}

SettingsEditor SettingsEditor::Headless() {
    SettingsEditor editor;
    editor.Create();
    editor.takeMessages();
    editor.takeMarks();
    return editor;
}

// --- gating -----------------------------------------------------------------------------

void SettingsEditor::ApplyFirmwareGating() {
    const FirmwareRules rules(m_state.FwVersion);
    const FormGating before = m_form.gating;
    const FormGating fresh = GatingFor(m_state.FwVersion);
    m_form.gating = fresh;
    FormGating& g = m_form.gating;
    // The rounding switches follow the check box below; a list and a check box the
    // firmware does not offer stay as they were.
    g.editRoundFactor = before.editRoundFactor;
    g.radioCeil = before.radioCeil;
    g.radioRound = before.radioRound;
    if (!rules.currencySelectable()) {
        g.chkIsRound = before.chkIsRound;
        g.comboCurrencyItems = before.comboCurrencyItems;
    }

    switch (rules.resolution()) {
        case Resolution::ForcedOnes:
            setResolutionByProgram(kWholeUnitsItem);
            break;
        case Resolution::ForcedTenths:
            setResolutionByProgram(kTenthsItem);
            break;
        case Resolution::Selectable:
            break;
    }
    {
        ProgramChange change(m_state.ConvertFlag);
        UpdateTariffResolution();
    }

    // The count mode's switches, also after the resolution locked the mode switch.
    g.groupMode = fresh.groupMode;
    g.radioTimeOnly = fresh.radioTimeOnly;
    g.chkChangeMode = fresh.chkChangeMode;
    switch (rules.countMode()) {
        case CountMode::Disabled:
            m_form.chkChangeMode = false;
            break;
        case CountMode::SwitchForcedOn:
            m_form.chkChangeMode = true;
            break;
        case CountMode::Full:
            break;
    }

    // Taken before the list changes: a removed "Сумы" falls back to roubles.
    uint8_t currency = chosenCurrencyIndex();
    if (rules.currencySelectable()) {
        setRoundChecked(false);
        UpdateRoundingControls();
    } else {
        currency = 0;
    }
    ApplyCurrency(currency);
}

// --- showing ----------------------------------------------------------------------------

void SettingsEditor::ShowSettingsBlock() {
    if (m_travelOrderHeld++ == 0) m_travelOrderRefused = false;
    showSettingsBlock();
    if (--m_travelOrderHeld == 0 && std::exchange(m_travelOrderRefused, false)) {
        m_messages.append(kOrderMessage);
    }
}

void SettingsEditor::showSettingsBlock() {
    ApplyFirmwareGating();
    const FirmwareRules rules(m_state.FwVersion);
    const SettingsBlock& s = m_state.settings;
    SettingsForm& f = m_form;

    const uint16_t boarding = s.u16(Field::BoardingWord);
    f.chkPullup = (boarding & kPullUpBit) != 0;
    const uint32_t impulses = ImpulsesPerKm(s);
    f.editCount = Number(impulses);
    f.editCountMeas = Number(s.u16(Field::MeasuredImpulsesPerKm));
    f.editWaitSpeed = Number(WaitSpeedOf(s.u16(Field::WaitSpeedCode), impulses));

    if (rules.currentLayout()) {
        f.lblPriceWaitStepText = QStringLiteral("(с шагом 0,1)");
        ShowCurrentLayout();
        return;
    }

    f.editPriceGorod = Number(s.u16(Field::BasePrice));
    f.editPriceZagorod = Number(s.u16(Field::TimePrice));
    const uint16_t waitPrice = s.u16(Field::WaitPrice);
    if (rules.legacyWaitPrice() == LegacyWaitPrice::WholeUnits) {
        f.editPriceWait = Number(waitPrice);
        f.lblPriceWaitStepText = QStringLiteral("(с шагом 1)");
    } else {
        f.editPriceWait = FormatTenths(uint32_t{waitPrice} * 5);
        f.lblPriceWaitStepText = QStringLiteral("(с шагом 0,5)");
    }
    f.editPriceBoarding =
        rules.legacyBoardingPrice() ? Number(BoardingPriceOf(boarding)) : kNoBoardingPrice;
}

void SettingsEditor::ShowCurrentLayout() {
    const FirmwareRules rules(m_state.FwVersion);
    const SettingsBlock& s = m_state.settings;
    SettingsForm& f = m_form;

    f.editPriceWait = FormatTenths(s.u16(Field::WaitPrice));
    FillTravelGrid(s);
    f.editAltPriceBoarding = Number(BoardingPriceOf(s.u16(Field::BoardingWord)));
    f.editNightStartHour = Number(s.u8(Field::NightStartHour));
    f.editDayStartHour = Number(s.u8(Field::DayStartHour));
    f.chkHideTravelPrice = s.optionFlag(kHideTravelPriceBit);
    f.chkSummaryOnly = s.optionFlag(kSummaryOnlyBit);

    if (!rules.extendedOptionFlags()) {
        setRoundChecked(false);
        UpdateRoundingControls();
        ApplyCurrency(0);
        f.radioTimeOnly = false;
    } else {
        if (rules.roundingStep()) {
            const uint8_t factor = s.u8(Field::RoundFactor);
            setRoundChecked(factor > 0);
            f.editRoundFactor = Number(factor);
            f.radioCeil = s.optionFlag(kRoundUpBit);
        } else {
            setRoundChecked(false);
            UpdateRoundingControls();
        }
        setResolutionByProgram(s.optionFlag(kTenthsResolutionBit) ? kTenthsItem : kWholeUnitsItem);
        ApplyCurrency(s.currencyIndex());
        f.radioTimeOnly = s.optionFlag(kTimeOnlyBit);
    }

    showCoefficients(rules.fineCoefficients() && f.radioTarifResolution != kWholeUnitsItem);

    if (rules.timePrice()) f.editPriceTime = FormatTenths(s.u16(Field::TimePrice));
    if (rules.preStandstill()) {
        const uint16_t delay = rules.wideStandstill() ? s.u16(Field::PreStandstillSecWide)
                                                      : s.u8(Field::PreStandstillSec);
        f.editPreStandstillWaitSec = Number(delay);
    }
    if (rules.modeSwitchBit()) {
        f.chkChangeMode = (s.u16(Field::BoardingWord) & kNoModeSwitchBit) == 0;
    }

    if (rules.minTripTown()) {
        f.editMinTravelPriceGor = Number(s.u16(Field::MinTripPriceGor) / kMinTripPriceScale);
        f.editMinTravelPriceFreeDistanceGor = FormatTenths(s.u16(Field::MinTripDistGor));
        f.chkIncludeWaitPriceToMinTravelPrice =
            (s.u8(Field::MinTripFlags) & kIncludeWaitPriceBit) != 0;
    } else {
        f.editMinTravelPriceGor = Number(0);
        f.editMinTravelPriceFreeDistanceGor = FormatTenths(0);
        f.chkIncludeWaitPriceToMinTravelPrice = false;
    }
    const bool outOfTown = rules.minTripOutOfTown();
    f.editMinTravelPriceZag =
        Number(outOfTown ? s.u16(Field::MinTripPriceZag) / kMinTripPriceScale : 0);
    f.editMinTravelPriceFreeDistanceZag =
        FormatTenths(outOfTown ? s.u16(Field::MinTripDistZag) : 0);

    ShowCounters();
    ProgramChange change(m_state.ConvertFlag);
    UpdateTariffResolution();
}

void SettingsEditor::ShowCounters() {
    const FirmwareRules rules(m_state.FwVersion);
    const SettingsBlock& s = m_state.settings;
    const uint32_t price = s.u32(Field::FiscCntPrice);
    m_form.editFiscCntPrice = rules.fiscalPriceInTenths() ? FormatTenths(price) : Number(price);
    m_form.editFiscCntTime = FormatTripTime(s.u16(Field::FiscCntHours), s.u8(Field::FiscCntMinutes),
                                            s.u8(Field::FiscCntSeconds));
    m_form.editFiscCntDist = FormatTenths(s.u32(Field::FiscCntDist));
    m_form.editFiscCntCount = Number(s.u16(Field::FiscCntTrips));
}

void SettingsEditor::showCoefficients(bool hundredths) {
    auto text = [&](int offset) {
        const uint8_t v = m_state.settings.u8(offset);
        return hundredths ? FormatHundredths(v) : FormatTenths(v);
    };
    for (size_t i = 0; i < Coefficients().size(); ++i) {
        m_form.*kCoefficientBoxes[i].second = text(Coefficients()[i].offset);
    }
}

QString SettingsEditor::CalcWaitPrice() {
    const QString speedText = m_form.editWaitSpeed;
    const QString priceText = m_form.editPriceGorod;
    const auto speed = ParseInteger(speedText);
    const auto price = ParseInteger(priceText);
    if (!speed || !price) {
        const QString& bad = speed ? priceText : speedText;
        return QStringLiteral("'%1' не является целым числом").arg(bad);
    }
    const std::optional<QString> proposed =
        ProposedWaitPrice(*speed, *price, FirmwareRules(m_state.FwVersion).legacyWaitPrice());
    if (!proposed) {
        // Only numbers far outside their boxes' ranges get there: those boxes' own lines.
        return CheckInteger(speedText, kWaitSpeedTitle, 0, kMaxWaitSpeed).message +
               CheckInteger(priceText, kPriceGorodTitle, 0, kMaxLegacyPrice).message;
    }
    m_form.editPriceWait = *proposed;
    return {};
}

// --- building ---------------------------------------------------------------------------

bool SettingsEditor::BuildSettingsBlock() {
    SettingsBlock work = m_state.settings;
    const QString errors = BuildWorkCopy(work);
    if (!errors.isEmpty()) {
        m_messages.append(errors);
        return false;
    }
    m_state.settings = work;
    return true;
}

QString SettingsEditor::BuildWorkCopy(SettingsBlock& work) {
    const FirmwareRules rules(m_state.FwVersion);
    const SettingsForm& f = m_form;
    QString errors;
    auto take = [this](const char* name, const Checked& result, QString& lines) {
        return takeChecked(name, result, lines);
    };

    if (auto n = take("editCount",
                      CheckInteger(f.editCount, QStringLiteral("Количество импульсов на километр"),
                                   1, rules.impulsesMax()),
                      errors)) {
        SetImpulsesPerKm(work, static_cast<uint32_t>(*n));
    }
    if (auto speed =
            take("editWaitSpeed", CheckInteger(f.editWaitSpeed, kWaitSpeedTitle, 0, kMaxWaitSpeed),
                 errors)) {
        work.setU16(Field::WaitSpeedCode,
                    WaitSpeedCodeFor(ImpulsesSum(work), static_cast<uint32_t>(*speed)));
    }

    uint16_t boarding = f.chkPullup ? kPullUpBit : 0;
    if (rules.legacyBoardingPrice()) {
        const bool alt = rules.currentLayout();
        if (auto price = take(alt ? "editAltPriceBoarding" : "editPriceBoarding",
                              CheckInteger(alt ? f.editAltPriceBoarding : f.editPriceBoarding,
                                           QStringLiteral("Цена посадки"), 0, rules.boardingMax()),
                              errors)) {
            boarding = static_cast<uint16_t>(boarding + *price * kBoardingPriceScale);
        }
    }
    work.setU16(Field::BoardingWord, boarding);

    if (rules.currentLayout()) {
        errors += BuildCurrentLayout(work);
        return errors;
    }
    if (auto price =
            take("editPriceGorod",
                 CheckInteger(f.editPriceGorod, kPriceGorodTitle, 0, kMaxLegacyPrice), errors)) {
        work.setU16(Field::BasePrice, static_cast<uint16_t>(*price));
    }
    if (auto price = take(
            "editPriceZagorod",
            CheckInteger(f.editPriceZagorod, QStringLiteral("Цена загородом"), 0, kMaxLegacyPrice),
            errors)) {
        work.setU16(Field::TimePrice, static_cast<uint16_t>(*price));
    }
    if (rules.legacyWaitPrice() == LegacyWaitPrice::WholeUnits) {
        if (auto price = take(
                "editPriceWait",
                CheckInteger(f.editPriceWait, QStringLiteral("Цена простоя"), 0, kMaxLegacyPrice),
                errors)) {
            work.setU16(Field::WaitPrice, static_cast<uint16_t>(*price));
        }
    } else if (auto halves = WaitPriceHalves(f.editPriceWait)) {
        work.setU16(Field::WaitPrice, *halves);
    } else {
        errors += HalvesWaitPriceLine();
    }
    return errors;
}

QString SettingsEditor::BuildCurrentLayout(SettingsBlock& work) {
    const FirmwareRules rules(m_state.FwVersion);
    const uint16_t fw = m_state.FwVersion;
    const bool isOnes = m_state.IsOnes;
    const SettingsForm& f = m_form;
    const TravelTable& travel = f.TravelGrid;
    QString t;
    auto take = [&](const char* name, const Checked& result) {
        return takeChecked(name, result, t);
    };

    work.setU16(Field::BasePrice, travel.row(1).price);
    if (auto price = take("editPriceWait",
                          CheckTenthsExactly(f.editPriceWait, QStringLiteral("Цена простоя"), 0,
                                             rules.tenthsPriceMax()))) {
        work.setU16(Field::WaitPrice, static_cast<uint16_t>(*price));
    }

    const bool fine = rules.fineCoefficients() && f.radioTarifResolution == kTenthsItem;
    for (size_t i = 0; i < Coefficients().size(); ++i) {
        const CoefficientField& field = Coefficients()[i];
        const QString& text = f.*kCoefficientBoxes[i].second;
        const Checked checked =
            fine ? CheckHundredthsExactly(text, field.title, 0, kMaxHundredthsCoefficient)
                 : CheckTenthsExactly(text, field.title, 0, kMaxTenthsCoefficient);
        if (const auto value = take(kCoefficientBoxes[i].first, checked)) {
            work.setU8(field.offset, static_cast<uint8_t>(*value));
        }
    }

    const QString& unit = m_state.CurrencyUnit;
    const QString perKm = unit + QStringLiteral("/км");
    const uint8_t zagDist = work.u8(Field::ZagDistKoeff);
    const uint8_t nightDist = work.u8(Field::NightDistKoeff);
    if (t.isEmpty() && !fine) {
        t += CheckMaxPrice(fw, isOnes, work.u16(Field::BasePrice), zagDist, nightDist,
                           QStringLiteral("поездки (часть 1)"), perKm, false);
        t += CheckMaxPrice(fw, isOnes, work.u16(Field::WaitPrice), work.u8(Field::ZagTimeKoeff),
                           work.u8(Field::NightTimeKoeff), QStringLiteral("простоя"),
                           unit + QStringLiteral("/мин"), true);
    }

    for (int entry = 0; entry < kTravelPointCount; ++entry) {
        const int row = entry + 2;
        const TravelPoint point = travel.inUse(row) ? travel.row(row) : TravelPoint{};
        work.setU16(TravelStartDistOffset(entry), point.distance);
        work.setU16(TravelPriceOffset(entry), point.price);
        if (travel.inUse(row) && t.isEmpty()) {
            t += CheckMaxPrice(fw, isOnes, point.price, zagDist, nightDist,
                               QStringLiteral("поездки (часть %1)").arg(row), perKm, false);
        }
    }

    if (auto hour = take("editNightStartHour", CheckHour(f.editNightStartHour))) {
        work.setU8(Field::NightStartHour, static_cast<uint8_t>(*hour));
    }
    if (auto hour = take("editDayStartHour", CheckHour(f.editDayStartHour))) {
        work.setU8(Field::DayStartHour, static_cast<uint8_t>(*hour));
    }
    if (rules.nightOrderCheck() && work.u8(Field::NightStartHour) < work.u8(Field::DayStartHour)) {
        t += kNightOrderLine;
        mark("editNightStartHour", false);
        mark("editDayStartHour", false);
    }

    uint8_t flags = 0;
    if (f.chkHideTravelPrice) flags |= kHideTravelPriceBit;
    if (f.chkSummaryOnly) flags |= kSummaryOnlyBit;
    if (rules.extendedOptionFlags()) {
        uint8_t factor = 0;
        if (f.chkIsRound && rules.roundingStep()) {
            if (auto value =
                    take("editRoundFactor",
                         CheckInteger(f.editRoundFactor,
                                      QStringLiteral("Округление может производиться до числа"),
                                      kMinRoundFactor, kMaxRoundFactor))) {
                factor = static_cast<uint8_t>(*value);
            } else {
                factor = work.u8(Field::RoundFactor);
            }
        }
        work.setU8(Field::RoundFactor, factor);
        if (f.radioCeil) flags |= kRoundUpBit;
        if (f.radioTarifResolution == kTenthsItem) flags |= kTenthsResolutionBit;
        flags |= static_cast<uint8_t>((chosenCurrencyIndex() & 0x07) << kCurrencyIndexShift);
        if (f.radioTimeOnly) flags |= kTimeOnlyBit;
    }
    work.setU8(Field::OptionFlags, flags);

    if (rules.timePrice()) {
        if (auto price =
                take("editPriceTime",
                     CheckTenthsExactly(f.editPriceTime,
                                        QStringLiteral("Цена минуты пути в повременном режиме"), 0,
                                        rules.tenthsPriceMax()))) {
            work.setU16(Field::TimePrice, static_cast<uint16_t>(*price));
        }
    }

    if (rules.preStandstill()) {
        if (auto delay = take("editPreStandstillWaitSec",
                              CheckInteger(f.editPreStandstillWaitSec,
                                           QStringLiteral("Задержка перед включением простоя"), 0,
                                           rules.standstillMax()))) {
            if (rules.wideStandstill()) {
                work.setU16(Field::PreStandstillSecWide, static_cast<uint16_t>(*delay));
            } else {
                work.setU8(Field::PreStandstillSec, static_cast<uint8_t>(*delay));
            }
        }
    }
    if (rules.modeSwitchBit() && !f.chkChangeMode) {
        work.setU16(Field::BoardingWord, work.u16(Field::BoardingWord) | kNoModeSwitchBit);
    }

    if (rules.minTripTown()) {
        if (auto price = take("editMinTravelPriceGor",
                              CheckInteger(f.editMinTravelPriceGor,
                                           QStringLiteral("Цена минимальной поездки в городе"), 0,
                                           kMaxMinTripPrice))) {
            work.setU16(Field::MinTripPriceGor, static_cast<uint16_t>(*price * kMinTripPriceScale));
        }
        if (auto distance =
                take("editMinTravelPriceFreeDistanceGor",
                     CheckTenthsExactly(
                         f.editMinTravelPriceFreeDistanceGor,
                         QStringLiteral("Максимальный путь за минимальную цену поездки в городе"),
                         0, kMaxMinTripDistance))) {
            work.setU16(Field::MinTripDistGor, static_cast<uint16_t>(*distance));
        }
        work.setU8(Field::MinTripFlags,
                   f.chkIncludeWaitPriceToMinTravelPrice ? kIncludeWaitPriceBit : 0);
    }
    if (rules.minTripOutOfTown()) {
        if (auto price = take("editMinTravelPriceZag",
                              CheckInteger(f.editMinTravelPriceZag,
                                           QStringLiteral("Цена минимальной поездки загородом"), 0,
                                           kMaxMinTripPrice))) {
            work.setU16(Field::MinTripPriceZag, static_cast<uint16_t>(*price * kMinTripPriceScale));
        }
        if (auto distance =
                take("editMinTravelPriceFreeDistanceZag",
                     CheckTenthsExactly(
                         f.editMinTravelPriceFreeDistanceZag,
                         QStringLiteral("Максимальный путь за минимальную цену поездки загородом"),
                         0, kMaxMinTripDistance))) {
            work.setU16(Field::MinTripDistZag, static_cast<uint16_t>(*distance));
        }
    }
    return t;
}

// --- resolution, currency and rounding ----------------------------------------------------

// A change of the choice runs UpdateTariffResolution, as a click would, with ConvertFlag
// clear: the program follows the resolution without rescaling.
void SettingsEditor::setResolutionByProgram(int item) {
    if (m_form.radioTarifResolution == item) return;
    ProgramChange change(m_state.ConvertFlag);
    m_form.radioTarifResolution = item;
    UpdateTariffResolution();
}

void SettingsEditor::UpdateTariffResolution() {
    const FirmwareRules rules(m_state.FwVersion);
    if (rules.resolution() == Resolution::ForcedTenths) {
        followForcedTenths();
        return;
    }
    if (!rules.resolutionSelectable()) return;
    const bool wholeUnits = m_form.radioTarifResolution == kWholeUnitsItem;
    if (m_state.ConvertFlag && !wholeUnits && rules.fineCoefficients() && refuseFineResolution()) {
        return;
    }

    m_state.IsOnes = wholeUnits;
    if (m_state.ConvertFlag) {
        RescaleTariffs(m_state.settings, m_state.IsOnes, rules.fineCoefficients());
        if (rules.fineCoefficients()) showCoefficients(!m_state.IsOnes);
    }
    FillTravelGrid(m_state.settings);
    if (rules.modeSwitchOffWithWholeUnits() && m_state.IsOnes) {
        m_form.gating.chkChangeMode = false;
        m_form.chkChangeMode = false;
    }
}

// Firmware 2.5 and 2.6 know prices in tenths only: the travel points follow the forced
// "0,1" whatever resolution an earlier taximeter or the preferences left, so that a
// price is neither shown nor typed ten times too large.
void SettingsEditor::followForcedTenths() {
    if (!m_state.IsOnes) return;
    m_state.IsOnes = false;
    FillTravelGrid(m_state.settings);
}

// A coefficient above 2,5 has no hundredths form in its byte: the switch to "0,1" is
// refused rather than storing another coefficient. The choice goes back quietly, so the
// table keeps the rows the user has not saved yet.
bool SettingsEditor::refuseFineResolution() {
    const QStringList lines = CoefficientsBeyondHundredths(m_state.settings);
    if (lines.isEmpty()) return false;
    m_form.radioTarifResolution = kWholeUnitsItem;
    m_messages.append(lines.join(QLatin1Char('\n')) +
                      QStringLiteral("\nТочность установки тарифов не изменена"));
    return true;
}

void SettingsEditor::ApplyCurrency(uint8_t index) {
    const CurrencyChoice choice = CurrencyFor(index, FirmwareRules(m_state.FwVersion));
    if (choice.unit) m_state.CurrencyUnit = *choice.unit;
    m_form.comboCurrency = choice.index;
}

void SettingsEditor::setRoundChecked(bool checked) {
    if (m_form.chkIsRound == checked) return;
    m_form.chkIsRound = checked;
    UpdateRoundingControls();  // as the check box's toggle does
}

void SettingsEditor::UpdateRoundingControls() {
    FormGating& g = m_form.gating;
    const bool on = m_form.chkIsRound;
    g.editRoundFactor = on;
    g.radioCeil = on;
    g.radioRound = on;
    if (on && FirmwareRules(m_state.FwVersion).roundingOnlyArithmetic()) {
        g.radioCeil = false;
        m_form.radioCeil = false;
    }
}

// --- travel points ----------------------------------------------------------------------

void SettingsEditor::AppendTravelRow(double distance, double price) {
    const TravelPoint point = PointOf(distance, price, m_state.IsOnes);
    AppendTravelPoint(point.distance, point.price);
}

void SettingsEditor::AppendTravelPoint(uint16_t distance, uint16_t price) {
    switch (m_form.TravelGrid.append({distance, price})) {
        case TravelOutcome::TableFull:
            m_messages.append(kFullMessage);
            return;
        case TravelOutcome::OrderBroken:
            m_messages.append(kOrderMessage);
            return;
        default:
            return;
    }
}

void SettingsEditor::EditTravelPoint(int row, uint16_t distance, uint16_t price) {
    switch (m_form.TravelGrid.edit(row, {distance, price})) {
        case TravelOutcome::FirstRowNotAtZero:
            m_messages.append(kFirstRowMessage);
            break;
        case TravelOutcome::OrderBroken:
            m_messages.append(kOrderMessage);
            break;
        default:
            break;
    }
}

void SettingsEditor::DeleteTravelRow(int row) {
    if (m_form.TravelGrid.remove(row) == TravelOutcome::LastRowKept) {
        m_messages.append(kLastRowMessage);
    }
}

// Every travel point out of order is left out; the message is given once per filling,
// and once per showing of a block.
void SettingsEditor::FillTravelGrid(const SettingsBlock& block) {
    const bool isOnes = m_state.IsOnes;
    TravelTable& travel = m_form.TravelGrid;
    travel.clear();
    travel.append(PointOf(0, PriceValue(block.u16(Field::BasePrice), isOnes), isOnes));
    bool refused = false;
    for (int entry = 0; entry < kTravelPointCount; ++entry) {
        const uint16_t start = block.u16(TravelStartDistOffset(entry));
        if (start == 0) break;
        const TravelPoint point = PointOf(
            TenthsValue(start), PriceValue(block.u16(TravelPriceOffset(entry)), isOnes), isOnes);
        if (travel.append(point) == TravelOutcome::OrderBroken) refused = true;
    }
    if (refused) reportTravelOrder();
}

void SettingsEditor::reportTravelOrder() {
    if (m_travelOrderHeld > 0) {
        m_travelOrderRefused = true;
        return;
    }
    m_messages.append(kOrderMessage);
}

}  // namespace zr58
