#include "settingseditor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/numbertext.h"
#include "core/validators.h"
#include "settingrows.h"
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
const QStringList kCurrencyItems = {QStringLiteral("Рубли"), QStringLiteral("Тенге"),
                                    QStringLiteral("Сумы")};
constexpr int kTwoCurrencies = 2;

constexpr int kTenthsItem = SettingsForm::kTenthsItem;
constexpr int kWholeUnitsItem = SettingsForm::kWholeUnitsItem;
constexpr uint8_t kNeutralTenths = 10;       // coefficient 1,0
constexpr uint8_t kNeutralHundredths = 100;  // coefficient 1,00
constexpr double kFirstRowPrice = 10;        // currency units

QString number(qint64 value) { return formatInteger(value); }

// Rounds to the nearest integer and then limits it to 0..65535, so an oversized value cannot wrap
// in the 16-bit field: 70000 becomes 65535 and -3 becomes 0.
uint16_t toWord(double value) {
    return static_cast<uint16_t>(std::clamp<long long>(std::llround(value), 0, 0xFFFF));
}

// Distance is held in tenths of a kilometre in either resolution; only the price scale depends on
// isOnes. For 2.5 km at 10 units the point is {25, 10} in whole units and {25, 100} in tenths.
TravelPoint pointOf(double distanceKm, double price, bool isOnes) {
    return {toWord(distanceKm * 10), toWord(isOnes ? price : price * 10)};
}

// Steps are walked by numeric value, so the enumerators of BuildStep must be consecutive and stand
// in the order the build needs.
BuildStep nextStep(BuildStep step) {
    return static_cast<BuildStep>(static_cast<uint8_t>(step) + 1);
}

}  // namespace

FormGating gatingFor(uint16_t fw) {
    const FirmwareRules rules(fw);
    FormGating gating;
    gating.firmwareApplied = true;
    // An entry without a firmware rule is skipped and keeps the default from FormGating; such
    // switches depend on something other than the firmware alone.
    for (const GatingSwitch& entry : gatingSwitches()) {
        if (entry.firmware) gating.*entry.flag = (rules.*entry.firmware)();
    }
    gating.lblWaitPrice = rules.waitPriceLabel();
    // The list is cut from the front, so an item's position stays equal to its currency index
    // whether two or three items are offered.
    gating.comboCurrencyItems = kCurrencyItems.mid(0, rules.sumCurrency() ? 3 : kTwoCurrencies);
    return gating;
}

QStringList SettingsEditor::takeMessages() { return std::exchange(m_messages, {}); }

QList<FieldMark> SettingsEditor::takeMarks() { return std::exchange(m_marks, {}); }

QList<Refusal> SettingsEditor::takeRefusals() { return std::exchange(m_refusals, {}); }

void SettingsEditor::refuse(QStringList keys, const QString& line) {
    m_refusals.append({std::move(keys), line.trimmed()});
}

// The maximum price of a tariff with its coefficients; a refusal names the price first.
void SettingsEditor::checkMaxPrice(QString& lines, uint16_t price, int coefficientA,
                                   int coefficientB, const QString& title, const QString& unit,
                                   bool waiting, const QStringList& keys) {
    const QString line =
        CheckMaxPrice(m_state.FwVersion, m_state.IsOnes, price, static_cast<uint8_t>(coefficientA),
                      static_cast<uint8_t>(coefficientB), title, unit, waiting);
    if (line.isEmpty()) return;
    lines += line;
    refuse(keys, line);
}

void SettingsEditor::mark(const char* name, bool accepted) {
    m_marks.append({QString::fromLatin1(name), accepted});
}

// A checked box is marked accepted or rejected (but for the legacy wait price's fixed
// line); its message line joins the lines.
std::optional<qint64> SettingsEditor::takeRow(const SettingRow& row, QString& lines, bool fine) {
    const Checked result =
        checkRow(row, m_form.*row.textBox, FirmwareRules(m_state.FwVersion), fine);
    if (row.check != RowCheck::Halves) mark(row.widget, result.ok());
    if (!result.ok()) refuse({QString::fromLatin1(row.key)}, result.message);
    lines += result.message;
    return result.value;
}

// The rows of the steps from first to last that the firmware keeps, in step order: each
// box checked and, when accepted, stored; each check box stored.
QString SettingsEditor::buildRows(SettingsBlock& work, BuildStep first, BuildStep last, bool fine) {
    // Works on one contiguous range of steps, so the caller can put its own work between ranges. A
    // rejected box is not stored: its field in the work copy keeps what it held before, and later
    // steps that read the field see that earlier value.
    const FirmwareRules rules(m_state.FwVersion);
    QString lines;
    for (BuildStep step = first; step <= last; step = nextStep(step)) {
        for (const SettingRow& row : settingRows()) {
            // A row the firmware does not keep is neither checked nor written, so its bytes in the
            // work copy pass through unchanged.
            if (row.step != step || !rowStored(row, rules)) continue;
            if (row.checkBox) {
                storeRow(row, m_form.*row.checkBox ? 1 : 0, work);
            } else if (const std::optional<qint64> value = takeRow(row, lines, fine)) {
                storeRow(row, *value, work);
            }
        }
    }
    return lines;
}

void SettingsEditor::create() {
    m_state.FwVersion = kDefaultFirmware;
    // The first travel row must exist before the build, which reads row 1 for the base price. In
    // tenths, the starting price of 10 units is put in the table as 100.
    AppendTravelRow(0, kFirstRowPrice);
    // A failed build leaves the image as it was and only adds a message, so start-up continues
    // either way.
    BuildSettingsBlock();
    setResolutionByProgram(m_state.IsOnes ? kWholeUnitsItem : kTenthsItem);

    // The neutral factor needs a byte that matches the resolution: 10 read as tenths and 100 read
    // as hundredths both mean 1. The bytes go straight into the image, so they hold even when the
    // build above was refused.
    const bool hundredths = m_form.radioTarifResolution == kTenthsItem;
    for (const CoefficientField& field : coefficientFields()) {
        m_state.settings.setU8(field.offset, hundredths ? kNeutralHundredths : kNeutralTenths);
    }
    showCoefficients(hundredths);
}

SettingsEditor SettingsEditor::headless() {
    SettingsEditor editor;
    editor.create();
    editor.takeMessages();
    editor.takeMarks();
    return editor;
}

// --- gating -----------------------------------------------------------------------------

void SettingsEditor::ApplyFirmwareGating() {
    const FirmwareRules rules(m_state.FwVersion);
    // The whole gating is replaced below, so the old one is kept to put back the switches that
    // must not follow the firmware table.
    const FormGating before = m_form.gating;
    const FormGating fresh = gatingFor(m_state.FwVersion);
    m_form.gating = fresh;
    FormGating& gating = m_form.gating;
    // The rounding switches follow the check box below; a list and a check box the
    // firmware does not offer stay as they were.
    gating.editRoundFactor = before.editRoundFactor;
    gating.radioCeil = before.radioCeil;
    gating.radioRound = before.radioRound;
    if (!rules.currencySelectable()) {
        gating.chkIsRound = before.chkIsRound;
        gating.comboCurrencyItems = before.comboCurrencyItems;
    }

    // Forcing goes through setResolutionByProgram, so the stored tariffs are reinterpreted and not
    // rescaled. A selectable resolution leaves the present choice alone.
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
        // Needed although the switch above may already have run it: setResolutionByProgram returns
        // early when the choice does not change, while the rules of the new firmware still have to
        // be applied to that choice.
        ProgramChange change(m_state.ConvertFlag);
        UpdateTariffResolution();
    }

    // The count mode's switches, also after the resolution locked the mode switch.
    gating.groupMode = fresh.groupMode;
    gating.radioTimeOnly = fresh.radioTimeOnly;
    gating.chkChangeMode = fresh.chkChangeMode;
    // Where the firmware fixes the count mode, the check box is set to match, so a later build
    // does not store a choice left over from another firmware.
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
        // setRoundChecked does nothing when the box is already clear, so the explicit update after
        // it is what brings the restored rounding switches into line in that case.
        setRoundChecked(false);
        UpdateRoundingControls();
    } else {
        currency = 0;
    }
    ApplyCurrency(currency);
}

// --- showing ----------------------------------------------------------------------------

void SettingsEditor::ShowSettingsBlock() {
    // One showing can fill the travel table several times: from the gating, from a resolution
    // change and from the layout itself. The counter holds back the order message during all of
    // them, and only the outermost showing clears the flag and reports, so one bad table gives one
    // message.
    if (m_travelOrderHeld++ == 0) m_travelOrderRefused = false;
    gateAndShowBlock();
    if (--m_travelOrderHeld == 0 && std::exchange(m_travelOrderRefused, false)) {
        m_messages.append(kOrderMessage);
    }
}

// The gating, then every box of the firmware's layout; a misordered travel table is
// reported by the caller, once.
void SettingsEditor::gateAndShowBlock() {
    // Gating comes first because it may change the resolution and the currency; the values shown
    // afterwards then replace whatever it left in the boxes.
    ApplyFirmwareGating();
    const FirmwareRules rules(m_state.FwVersion);
    const SettingsBlock& block = m_state.settings;
    // The stored wait speed is a code that means a speed only together with the impulses per
    // kilometre, so the impulses are read first.
    const uint32_t impulses = ImpulsesPerKm(block);
    m_form.editCount = number(impulses);
    m_form.editWaitSpeed = number(WaitSpeedOf(block.u16(Field::WaitSpeedCode), impulses));
    showRows(RowLayout::Any, false);

    if (rules.currentLayout()) {
        m_form.lblPriceWaitStepText = QStringLiteral("(с шагом 0,1)");
        ShowCurrentLayout();
        return;
    }
    showRows(RowLayout::Legacy, false);
    m_form.lblPriceWaitStepText = rules.legacyWaitPrice() == LegacyWaitPrice::WholeUnits
                                      ? QStringLiteral("(с шагом 1)")
                                      : QStringLiteral("(с шагом 0,5)");
}

// Every row of the layout with a place in the block: its value, or what the box shows
// where the firmware keeps none.
void SettingsEditor::showRows(RowLayout layout, bool hundredths) {
    const FirmwareRules rules(m_state.FwVersion);
    for (const SettingRow& row : settingRows()) {
        // A row of width 0 has no place of its own in the block; its box is filled by the
        // dedicated code for impulses, wait speed or option choices.
        if (row.width == 0 || row.layout != layout) continue;
        if (rowStored(row, rules)) {
            showRow(row, m_state.settings, hundredths, m_form);
        } else {
            showAbsentRow(row, m_form);
        }
    }
}

void SettingsEditor::ShowCurrentLayout() {
    const FirmwareRules rules(m_state.FwVersion);
    // Fills the table under the resolution in force so far. If the block's option bits then select
    // the other one, setResolutionByProgram fills it again.
    FillTravelGrid(m_state.settings);
    showOptionChoices();
    // After the choices: the coefficients follow the block's resolution, and the mode
    // switch the block's bit rather than what the resolution left.
    showRows(RowLayout::Current,
             rules.fineCoefficients() && m_form.radioTarifResolution != kWholeUnitsItem);
    ShowCounters();
    // Showing the rows may have turned the mode switch on from the block's bit. This last pass
    // turns it off again and locks it where the firmware forbids it with whole units.
    ProgramChange change(m_state.ConvertFlag);
    UpdateTariffResolution();
}

// Rounding, resolution, currency and count mode from the option bits.
void SettingsEditor::showOptionChoices() {
    const FirmwareRules rules(m_state.FwVersion);
    const SettingsBlock& block = m_state.settings;
    // Without the extended flags the option byte carries none of these choices, so the form gets
    // fixed defaults instead of bits that would mean nothing.
    if (!rules.extendedOptionFlags()) {
        setRoundChecked(false);
        UpdateRoundingControls();
        ApplyCurrency(0);
        m_form.radioTimeOnly = false;
        return;
    }
    if (rules.roundingStep()) {
        const uint8_t factor = block.u8(Field::RoundFactor);
        // A stored step of 0 stands for rounding switched off, matching buildOptionChoices, which
        // writes 0 when the check box is clear.
        setRoundChecked(factor > 0);
        m_form.editRoundFactor = number(factor);
        m_form.radioCeil = block.optionFlag(kRoundUpBit);
    } else {
        setRoundChecked(false);
        UpdateRoundingControls();
    }
    // The block's prices are already in the resolution its bit names, so the change must go
    // through the program path; a user's change would rescale them.
    setResolutionByProgram(block.optionFlag(kTenthsResolutionBit) ? kTenthsItem : kWholeUnitsItem);
    ApplyCurrency(block.currencyIndex());
    m_form.radioTimeOnly = block.optionFlag(kTimeOnlyBit);
}

void SettingsEditor::ShowCounters() {
    const FirmwareRules rules(m_state.FwVersion);
    const SettingsBlock& block = m_state.settings;
    const uint32_t price = block.u32(Field::FiscCntPrice);
    // The same stored number reads differently by firmware: 1234 is 123.4 where the price is kept
    // in tenths and 1234 elsewhere.
    m_form.editFiscCntPrice = rules.fiscalPriceInTenths() ? FormatTenths(price) : number(price);
    m_form.editFiscCntTime =
        FormatTripTime(block.u16(Field::FiscCntHours), block.u8(Field::FiscCntMinutes),
                       block.u8(Field::FiscCntSeconds));
    m_form.editFiscCntDist = FormatTenths(block.u32(Field::FiscCntDist));
    m_form.editFiscCntCount = number(block.u16(Field::FiscCntTrips));
}

void SettingsEditor::showCoefficients(bool hundredths) {
    for (const SettingRow& row : settingRows()) {
        if (row.scale == Scale::Coefficient) showRow(row, m_state.settings, hundredths, m_form);
    }
}

QString SettingsEditor::calcWaitPrice() {
    const QString speedText = m_form.editWaitSpeed;
    const QString priceText = m_form.editPriceGorod;
    const auto speed = parseInteger(speedText);
    const auto price = parseInteger(priceText);
    if (!speed || !price) {
        // One box is named at a time: when neither text is a whole number, the wait speed is
        // reported first.
        const QString& bad = speed ? priceText : speedText;
        return QStringLiteral("'%1' не является целым числом").arg(bad);
    }
    const FirmwareRules rules(m_state.FwVersion);
    const std::optional<QString> proposed =
        proposedWaitPrice(*speed, *price, rules.legacyWaitPrice());
    if (!proposed) {
        // Only numbers far outside their boxes' ranges get there: those boxes' own lines.
        return checkRow(rowOfWidget("editWaitSpeed"), speedText, rules, false).message +
               checkRow(rowOfWidget("editPriceGorod"), priceText, rules, false).message;
    }
    // Only the form changes here. The proposal reaches the image through the next build, which
    // checks it like a typed value.
    m_form.editPriceWait = *proposed;
    return {};
}

// --- building ---------------------------------------------------------------------------

bool SettingsEditor::BuildSettingsBlock() {
    // Working on a copy makes the build all or nothing: fields accepted before a later box fails
    // never reach the image.
    SettingsBlock work = m_state.settings;
    const QString errors = buildWorkCopy(work);
    if (!errors.isEmpty()) {
        m_messages.append(errors);
        return false;
    }
    m_state.settings = work;
    return true;
}

QString SettingsEditor::buildWorkCopy(SettingsBlock& work) {
    const FirmwareRules rules(m_state.FwVersion);
    QString errors;
    // When the impulse box is rejected, the work copy keeps the former impulses, and the wait
    // speed below is still checked and coded against them, so a single build reports the errors of
    // both boxes.
    if (const auto count = takeRow(rowOfWidget("editCount"), errors)) {
        SetImpulsesPerKm(work, static_cast<uint32_t>(*count));
    }
    // The code depends on the impulses the work copy holds by now.
    if (const auto speed = takeRow(rowOfWidget("editWaitSpeed"), errors)) {
        work.setU16(Field::WaitSpeedCode,
                    WaitSpeedCodeFor(impulsesSum(work), static_cast<uint32_t>(*speed)));
    }
    work.setU16(Field::BoardingWord, 0);  // every bit follows from the boxes
    errors += buildRows(work, BuildStep::BoardingWord, BuildStep::BoardingWord, false);

    if (rules.currentLayout()) {
        errors += BuildCurrentLayout(work);
        return errors;
    }
    errors += buildRows(work, BuildStep::LegacyPrices, BuildStep::LegacyPrices, false);
    return errors;
}

QString SettingsEditor::BuildCurrentLayout(SettingsBlock& work) {
    const FirmwareRules rules(m_state.FwVersion);
    const TravelTable& travel = m_form.TravelGrid;

    work.setU16(Field::BasePrice, travel.row(1).price);
    const bool fine = rules.fineCoefficients() && m_form.radioTarifResolution == kTenthsItem;
    QString lines = buildRows(work, BuildStep::WaitPrice, BuildStep::TimeCoefficients, fine);

    // The price limits count only while every tariff box so far was accepted.
    const QString& unit = m_state.CurrencyUnit;
    const QString perKm = unit + QStringLiteral("/км");
    const uint8_t zagDist = work.u8(Field::ZagDistKoeff);
    const uint8_t nightDist = work.u8(Field::NightDistKoeff);
    const QStringList distanceKeys = {QStringLiteral("coef_out_of_town_km"),
                                      QStringLiteral("coef_night_km")};
    if (lines.isEmpty() && !fine) {
        checkMaxPrice(lines, work.u16(Field::BasePrice), zagDist, nightDist,
                      QStringLiteral("поездки (часть 1)"), perKm, false,
                      QStringList{travelPointKey(1)} + distanceKeys);
        checkMaxPrice(lines, work.u16(Field::WaitPrice), work.u8(Field::ZagTimeKoeff),
                      work.u8(Field::NightTimeKoeff), QStringLiteral("простоя"),
                      unit + QStringLiteral("/мин"), true,
                      {QStringLiteral("wait_price"), QStringLiteral("coef_out_of_town_min"),
                       QStringLiteral("coef_night_min")});
    }

    for (int entry = 0; entry < kTravelPointCount; ++entry) {
        const int row = entry + 2;
        const TravelPoint point = travel.inUse(row) ? travel.row(row) : TravelPoint{};
        work.setU16(travelStartDistOffset(entry), point.distance);
        work.setU16(travelPriceOffset(entry), point.price);
        if (travel.inUse(row) && lines.isEmpty()) {
            checkMaxPrice(lines, point.price, zagDist, nightDist,
                          QStringLiteral("поездки (часть %1)").arg(row), perKm, false,
                          QStringList{travelPointKey(row)} + distanceKeys);
        }
    }

    lines += buildRows(work, BuildStep::NightHours, BuildStep::NightHours, fine);
    if (rules.nightOrderCheck() && work.u8(Field::NightStartHour) < work.u8(Field::DayStartHour)) {
        lines += kNightOrderLine;
        refuse({QStringLiteral("night_start_hour"), QStringLiteral("day_start_hour")},
               kNightOrderLine);
        mark("editNightStartHour", false);
        mark("editDayStartHour", false);
    }

    buildOptionChoices(work, lines);
    if (rules.minTripTown()) work.setU8(Field::MinTripFlags, 0);  // its bit follows its box
    lines += buildRows(work, BuildStep::TripDetails, BuildStep::MinTripOutOfTown, fine);
    return lines;
}

// The option byte's choices (its two check boxes are rows) and the rounding step.
void SettingsEditor::buildOptionChoices(SettingsBlock& work, QString& lines) {
    const FirmwareRules rules(m_state.FwVersion);
    uint8_t flags = 0;
    if (rules.extendedOptionFlags()) {
        // A firmware that shows the rounding group but keeps no step (3.7): the window
        // cannot show byte 25, so a save keeps it as it is; without a step no firmware
        // shows the rounding direction, which keeps its bit.
        const bool roundingKept = rules.roundingWithoutStep();
        const bool directionKept = !rules.roundingStep();
        uint8_t factor = 0;
        if (roundingKept) {
            factor = work.u8(Field::RoundFactor);
        } else if (m_form.chkIsRound && rules.roundingStep()) {
            const std::optional<qint64> value = takeRow(rowOfWidget("editRoundFactor"), lines);
            factor = value ? static_cast<uint8_t>(*value) : work.u8(Field::RoundFactor);
        }
        work.setU8(Field::RoundFactor, factor);
        if (directionKept ? work.optionFlag(kRoundUpBit) : m_form.radioCeil) flags |= kRoundUpBit;
        if (m_form.radioTarifResolution == kTenthsItem) flags |= kTenthsResolutionBit;
        flags |= static_cast<uint8_t>((chosenCurrencyIndex() & 0x07) << kCurrencyIndexShift);
        if (m_form.radioTimeOnly) flags |= kTimeOnlyBit;
    }
    work.setU8(Field::OptionFlags, flags);
}

// --- resolution, currency and rounding ----------------------------------------------------

// A change of the choice runs UpdateTariffResolution, as a click would, with ConvertFlag
// clear: the program follows the resolution without rescaling.
void SettingsEditor::setResolutionByProgram(int item) {
    // Nothing follows when the choice is already the wanted one; a caller that needs the table or
    // IsOnes brought up to date regardless must call UpdateTariffResolution itself.
    if (m_form.radioTarifResolution == item) return;
    // The guard sets ConvertFlag to true when it ends and does not restore an earlier value, so
    // guards must not be nested: the inner one would switch rescaling back on for the rest of the
    // outer one.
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
    if (m_state.ConvertFlag && !wholeUnits && refuseFineResolution(rules.fineCoefficients())) {
        return;
    }

    m_state.IsOnes = wholeUnits;
    if (m_state.ConvertFlag) {
        rescaleTariffs(m_state.settings, m_state.IsOnes, rules.fineCoefficients());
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
    // Must be set before the refill, because FillTravelGrid reads it to interpret the stored
    // prices.
    m_state.IsOnes = false;
    FillTravelGrid(m_state.settings);
}

// A coefficient above 2,5 has no hundredths form in its byte: the switch to "0,1" is
// refused rather than storing another coefficient. The choice goes back quietly, so the
// table keeps the rows the user has not saved yet.
bool SettingsEditor::refuseFineResolution(bool coefficients) {
    // A price above 6553,5 has no tenths form in its word either.
    const QStringList lines =
        (coefficients ? coefficientsBeyondHundredths(m_state.settings) : QStringList()) +
        pricesBeyondTenths(m_state.settings, m_state.CurrencyUnit);
    if (lines.isEmpty()) return false;
    m_form.radioTarifResolution = kWholeUnitsItem;
    m_messages.append(lines.join(QLatin1Char('\n')) +
                      QStringLiteral("\nТочность установки тарифов не изменена"));
    return true;
}

void SettingsEditor::ApplyCurrency(uint8_t index) {
    const CurrencyChoice choice = currencyFor(index, FirmwareRules(m_state.FwVersion));
    // When the index brings no unit text, the previous CurrencyUnit stays in use for messages.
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
    // Where the firmware rounds only arithmetically, rounding up is both locked and cleared, so
    // that an earlier choice is not written into the option byte.
    if (on && FirmwareRules(m_state.FwVersion).roundingOnlyArithmetic()) {
        g.radioCeil = false;
        m_form.radioCeil = false;
    }
}

// --- travel points ----------------------------------------------------------------------

void SettingsEditor::AppendTravelRow(double distance, double price) {
    const TravelPoint point = pointOf(distance, price, m_state.IsOnes);
    appendTravelPoint(point.distance, point.price);
}

void SettingsEditor::appendTravelPoint(uint16_t distance, uint16_t price) {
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

void SettingsEditor::editTravelPoint(int row, uint16_t distance, uint16_t price) {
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

void SettingsEditor::deleteTravelRow(int row) {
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
    travel.append(pointOf(0, PriceValue(block.u16(Field::BasePrice), isOnes), isOnes));
    bool refused = false;
    for (int entry = 0; entry < kTravelPointCount; ++entry) {
        const uint16_t start = block.u16(travelStartDistOffset(entry));
        // A start distance of 0 ends the table; entries after it are not read, whatever they
        // contain.
        if (start == 0) break;
        const TravelPoint point = pointOf(
            TenthsValue(start), PriceValue(block.u16(travelPriceOffset(entry)), isOnes), isOnes);
        // The loop goes on after a refusal, so one bad point does not cost the rest: with starts
        // 50, 30, 80 the 30 is left out and 80 still follows 50.
        if (travel.append(point) == TravelOutcome::OrderBroken) refused = true;
    }
    if (refused) reportTravelOrder();
}

void SettingsEditor::reportTravelOrder() {
    // During a showing the refusal is only remembered; ShowSettingsBlock gives the message at its
    // end. Outside a showing, as after a user's change of resolution, it is given at once.
    if (m_travelOrderHeld > 0) {
        m_travelOrderRefused = true;
        return;
    }
    m_messages.append(kOrderMessage);
}

}  // namespace zr58
