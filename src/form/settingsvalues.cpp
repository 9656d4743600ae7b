#include "settingsvalues.h"

#include <algorithm>

#include "core/numbertext.h"
#include "settingrows.h"
#include "settingseditor.h"
#include "settingslisting.h"
#include "tariffrules.h"

namespace zr58 {

namespace {

const QString kImpulses = QStringLiteral("impulses_per_km");
const QString kWaitSpeed = QStringLiteral("wait_speed");
const QString kResolution = QStringLiteral("resolution");
const QString kCurrency = QStringLiteral("currency");
const QString kCountMode = QStringLiteral("count_mode");
const QString kRounding = QStringLiteral("rounding");
const QString kRoundingStep = QStringLiteral("rounding_step");
const QString kRoundingMode = QStringLiteral("rounding_mode");
constexpr qint64 kTenthsStep = 1;       // resolution "0,1"
constexpr qint64 kWholeUnitsStep = 10;  // resolution "1"
constexpr int kMaxCarryRounds = 16;
constexpr uint8_t kCurrencyBits = 0x07;

// The rows that hold a value of their own in the block: the setting rows a user sets.
bool valueRow(const SettingRow& row, const FirmwareRules& rules) {
    return row.settable && row.kind != ListedKind::TravelPoints && rowStored(row, rules);
}

uint32_t capacityOf(const SettingRow& row) {
    if (row.mask != 0) return row.mask;
    return row.width == 1 ? 0xFFU : 0xFFFFU;
}

uint16_t placeOf(const SettingRow& row, const SettingsBlock& block) {
    return row.width == 1 ? block.u8(row.offset) : block.u16(row.offset);
}

// Tariffs in tenths rather than whole units: always on 2.5-2.6, by the option bit later.
bool tenthsResolution(const SettingsBlock& block, const FirmwareRules& rules) {
    return !rules.extendedOptionFlags() || block.optionFlag(kTenthsResolutionBit);
}

bool hundredthsCoefficients(const SettingsBlock& block, const FirmwareRules& rules) {
    return rules.fineCoefficients() && tenthsResolution(block, rules);
}

QList<TravelValue> travelOf(const SettingsBlock& block, const FirmwareRules& rules) {
    const uint32_t unit = tenthsResolution(block, rules) ? 1 : 10;
    QList<TravelValue> travel{{0, block.u16(Field::BasePrice) * unit}};
    for (int entry = 0; entry < kTravelPointCount; ++entry) {
        const uint16_t from = block.u16(travelStartDistOffset(entry));
        if (from == 0) break;
        // A point out of order is left out, as the travel table leaves it out.
        if (from <= travel.constLast().from) continue;
        travel.append({from, block.u16(travelPriceOffset(entry)) * unit});
    }
    return travel;
}

QString valueText(const SettingRow& row, qint64 value) {
    if (row.scale == Scale::Coefficient) return FormatHundredths(static_cast<uint32_t>(value));
    if (isPriceRow(row) || row.scale == Scale::Tenths)
        return FormatTenths(static_cast<uint32_t>(value));
    return formatInteger(value);
}

QString notHeldLine(const QString& label, const QString& value, uint16_t fw) {
    return QStringLiteral("%1: %2 не хранится в таксометре с прошивкой %3")
        .arg(label, value, FirmwareVersionText(fw));
}

QString labelOf(const SettingRow& row) {
    return row.label.isEmpty() ? QStringLiteral("Цена простоя") : row.label;
}

// Writes one row's value unless the block holds it already; a value the row cannot hold
// is refused.
void placeRow(const SettingRow& row, qint64 value, bool hundredths, uint16_t fw,
              SettingsBlock& block, QList<Refusal>& refusals) {
    const QString key = QString::fromLatin1(row.key);
    if (row.checkBox) {
        storeRow(row, value != 0 ? 1 : 0, block);
        return;
    }
    const qint64 per = unitsPerStep(row, hundredths);
    const qint64 raw = value / per;
    if (value < 0 || value % per != 0 || raw * row.factor > capacityOf(row)) {
        QStringList keys{key};
        if (row.scale == Scale::Coefficient) keys << kResolution;
        refusals.append({keys, notHeldLine(labelOf(row), valueText(row, value), fw)});
        return;
    }
    storeRow(row, raw, block);
}

void placeTravel(const QList<TravelValue>& travel, bool tenths, uint16_t fw, SettingsBlock& block,
                 QList<Refusal>& refusals) {
    const uint32_t unit = tenths ? 1 : 10;
    for (qsizetype i = 0; i < travel.size(); ++i) {
        const TravelValue& point = travel.at(i);
        const QString key = travelPointKey(static_cast<int>(i) + 1);
        const bool ordered = i == 0 ? point.from == 0 : point.from > travel.at(i - 1).from;
        if (!ordered || i > kTravelPointCount || point.price % unit != 0 ||
            point.price / unit > 0xFFFF) {
            refusals.append(
                {{key, kResolution},
                 notHeldLine(QStringLiteral("Точка пути №%1").arg(i + 1),
                             QStringLiteral("от %1 км, %2")
                                 .arg(FormatTenths(point.from), FormatTenths(point.price)),
                             fw)});
            return;
        }
    }
    block.setU16(Field::BasePrice, static_cast<uint16_t>(travel.value(0).price / unit));
    for (int entry = 0; entry < kTravelPointCount; ++entry) {
        const TravelValue point = travel.value(entry + 1);
        block.setU16(travelStartDistOffset(entry), point.from);
        block.setU16(travelPriceOffset(entry), static_cast<uint16_t>(point.price / unit));
    }
}

void placeOptions(const SettingsValues& values, const SettingsValues& now, uint16_t fw,
                  SettingsBlock& block, QList<Refusal>& refusals) {
    const FirmwareRules rules(fw);
    const auto valueOf = [&](const QString& key) {
        return values.has(key) ? values.value(key) : now.value(key);
    };
    uint8_t flags = block.u8(Field::OptionFlags);
    const auto setBit = [&flags](uint8_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; };
    const qint64 currency = valueOf(kCurrency);
    if (currency < 0 || currency > kCurrencyBits) {
        refusals.append(
            {{kCurrency}, notHeldLine(QStringLiteral("Валюта"), formatInteger(currency), fw)});
    } else {
        flags = static_cast<uint8_t>((flags & ~(kCurrencyBits << kCurrencyIndexShift)) |
                                     (currency << kCurrencyIndexShift));
    }
    setBit(kTimeOnlyBit, valueOf(kCountMode) != 0);
    if (rules.roundingStep()) {
        setBit(kRoundUpBit, valueOf(kRoundingMode) != 0);
        if (valueOf(kRounding) == 0) {
            block.setU8(Field::RoundFactor, 0);
        } else if (const qint64 step = values.has(kRoundingStep) ? values.value(kRoundingStep)
                                                                 : now.value(kRoundingStep);
                   step > 0 && step <= 0xFF) {
            block.setU8(Field::RoundFactor, static_cast<uint8_t>(step));
        } else {
            refusals.append({{kRoundingStep, kRounding},
                             notHeldLine(QStringLiteral("Округлять до"), formatInteger(step), fw)});
        }
    }
    block.setU8(Field::OptionFlags, flags);
}

// The carried fields whose value the built block does not read back.
QList<Refusal> silentlyChanged(const SettingsValues& meant, const QStringList& carried,
                               const SettingsBlock& built, uint16_t fw) {
    const SettingsValues now = decodeSettings(built, fw);
    QList<Refusal> refusals;
    for (const QString& key : carried) {
        if (!meant.has(key) || now.value(key) == meant.value(key)) continue;
        const auto row =
            std::find_if(settingRows().cbegin(), settingRows().cend(),
                         [&key](const SettingRow& r) { return key == QLatin1String(r.key); });
        const QString label = row != settingRows().cend() ? labelOf(*row) : key;
        const QString value = row != settingRows().cend() ? valueText(*row, meant.value(key))
                                                          : formatInteger(meant.value(key));
        refusals.append({{key}, notHeldLine(label, value, fw)});
    }
    return refusals;
}

QStringList travelKeys(qsizetype count) {
    QStringList keys;
    for (qsizetype i = 0; i < count; ++i) keys << travelPointKey(static_cast<int>(i) + 1);
    return keys;
}

// "travel_point_3" -> 2, the place of its point in the list.
qsizetype travelIndexOf(const QString& key) {
    return travelKeys(kTravelPointCount + 1).indexOf(key);
}

bool wholePrices(const QList<TravelValue>& travel) {
    return std::all_of(travel.cbegin(), travel.cend(),
                       [](const TravelValue& point) { return point.price % 10 == 0; });
}

}  // namespace

// An editor showing the block under fw, as a window would after reading it.
SettingsEditor shownEditor(const SettingsBlock& block, uint16_t fw) {
    SettingsEditor editor = SettingsEditor::headless();
    editor.state().FwVersion = fw;
    editor.state().settings = block;
    editor.ShowSettingsBlock();
    editor.takeMessages();
    editor.takeMarks();
    editor.takeRefusals();
    return editor;
}

QStringList SettingsValues::keys() const {
    return QStringList(fields.keys()) + travelKeys(travel.size());
}

QSet<QString> keptKeys(uint16_t fw) {
    const FirmwareRules rules(fw);
    QSet<QString> keys{kImpulses, kWaitSpeed};
    for (const SettingRow& row : settingRows()) {
        if (valueRow(row, rules)) keys.insert(QString::fromLatin1(row.key));
    }
    if (rules.extendedOptionFlags()) {
        keys << kResolution << kCurrency << kCountMode;
        if (rules.roundingStep()) keys << kRounding << kRoundingStep << kRoundingMode;
    }
    return keys;
}

bool keepsTravelPoints(uint16_t fw) { return FirmwareRules(fw).currentLayout(); }

SettingsValues decodeSettings(const SettingsBlock& block, uint16_t fw,
                              const SettingsOrigin& origin) {
    const FirmwareRules rules(fw);
    SettingsValues values;
    values.firmware = fw;
    values.origin = origin;
    QMap<QString, qint64>& fields = values.fields;
    const uint32_t impulses = ImpulsesPerKm(block);
    fields.insert(kImpulses, impulses);
    fields.insert(kWaitSpeed, WaitSpeedOf(block.u16(Field::WaitSpeedCode), impulses));
    const bool hundredths = hundredthsCoefficients(block, rules);
    for (const SettingRow& row : settingRows()) {
        if (!valueRow(row, rules)) continue;
        uint16_t raw = placeOf(row, block);
        const QString key = QString::fromLatin1(row.key);
        if (row.checkBox) {
            fields.insert(key, ((raw & row.mask) != 0) != row.inverted ? 1 : 0);
            continue;
        }
        if (row.mask != 0) raw &= row.mask;
        fields.insert(key, qint64{raw / row.factor} * unitsPerStep(row, hundredths));
    }
    if (rules.currentLayout()) values.travel = travelOf(block, rules);
    if (rules.extendedOptionFlags()) {
        fields.insert(kResolution, tenthsResolution(block, rules) ? kTenthsStep : kWholeUnitsStep);
        fields.insert(kCurrency, currencyFor(block.currencyIndex(), rules).index);
        fields.insert(kCountMode, block.optionFlag(kTimeOnlyBit) ? 1 : 0);
        if (rules.roundingStep()) {
            const uint8_t factor = block.u8(Field::RoundFactor);
            fields.insert(kRounding, factor > 0 ? 1 : 0);
            if (factor > 0) fields.insert(kRoundingStep, factor);
            fields.insert(kRoundingMode, block.optionFlag(kRoundUpBit) ? 1 : 0);
        }
    }
    return values;
}

PlacedSettings placeSettings(const SettingsValues& values, uint16_t fw, const SettingsBlock& base) {
    const FirmwareRules rules(fw);
    PlacedSettings placed{base, {}};
    SettingsBlock& block = placed.block;
    // The resolution first: it decides what the other bytes mean.
    if (rules.extendedOptionFlags() && values.has(kResolution)) {
        const qint64 step = values.value(kResolution);
        if (step == kTenthsStep || step == kWholeUnitsStep) {
            uint8_t flags = block.u8(Field::OptionFlags);
            flags =
                step == kTenthsStep ? flags | kTenthsResolutionBit : flags & ~kTenthsResolutionBit;
            block.setU8(Field::OptionFlags, flags);
        } else {
            placed.refusals.append({{kResolution},
                                    notHeldLine(QStringLiteral("Точность установки тарифов"),
                                                formatInteger(step), fw)});
        }
    }
    const SettingsValues now = decodeSettings(block, fw);
    const bool hundredths = hundredthsCoefficients(block, rules);
    for (const SettingRow& row : settingRows()) {
        const QString key = QString::fromLatin1(row.key);
        if (!valueRow(row, rules) || !values.has(key) || values.value(key) == now.value(key))
            continue;
        placeRow(row, values.value(key), hundredths, fw, block, placed.refusals);
    }
    if (rules.currentLayout() && !values.travel.isEmpty() && values.travel != now.travel)
        placeTravel(values.travel, tenthsResolution(block, rules), fw, block, placed.refusals);
    if (rules.extendedOptionFlags()) placeOptions(values, now, fw, block, placed.refusals);

    const qint64 impulses = values.has(kImpulses) ? values.value(kImpulses) : now.value(kImpulses);
    if (impulses != now.value(kImpulses)) {
        if (impulses < 1 || impulses > 0xFFFF) {
            placed.refusals.append(
                {{kImpulses},
                 notHeldLine(labelOf(rowOfWidget("editCount")), formatInteger(impulses), fw)});
        } else {
            SetImpulsesPerKm(block, static_cast<uint32_t>(impulses));
        }
    }
    // The code counts impulses: a new count keeps the speed only with a new code.
    const qint64 speed = values.has(kWaitSpeed) ? values.value(kWaitSpeed) : now.value(kWaitSpeed);
    if (ImpulsesPerKm(block) != ImpulsesPerKm(base) || speed != now.value(kWaitSpeed)) {
        if (speed < 0 || speed > 0xFFFF) {
            placed.refusals.append(
                {{kWaitSpeed},
                 notHeldLine(labelOf(rowOfWidget("editWaitSpeed")), formatInteger(speed), fw)});
        } else {
            block.setU16(Field::WaitSpeedCode,
                         WaitSpeedCodeFor(impulsesSum(block), static_cast<uint32_t>(speed)));
        }
    }
    return placed;
}

EncodedSettings encodeSettings(const SettingsValues& values, uint16_t fw,
                               const SettingsBlock& base) {
    const PlacedSettings placed = placeSettings(values, fw, base);
    SettingsEditor editor = shownEditor(placed.block, fw);
    EncodedSettings encoded{placed.block, placed.refusals};
    editor.buildWorkCopy(encoded.block);
    encoded.refusals.append(editor.takeRefusals());
    return encoded;
}

SettingsValues valuesOf(const SettingsEditor& editor, QList<Refusal>* refused) {
    SettingsEditor built = editor;
    SettingsBlock work = built.state().settings;
    built.buildWorkCopy(work);
    if (refused) *refused = built.takeRefusals();
    return decodeSettings(work, built.state().FwVersion);
}

CarriedSettings carrySettings(const SettingsValues& source, const SettingsBlock& target,
                              uint16_t fw) {
    const SettingsValues own = decodeSettings(target, fw);
    const QSet<QString> kept = keptKeys(fw);
    CarriedSettings carry;
    SettingsValues& result = carry.values;
    result = own;
    result.origin = source.origin;
    for (auto it = source.fields.cbegin(); it != source.fields.cend(); ++it) {
        if (kept.contains(it.key())) {
            result.fields.insert(it.key(), it.value());
            carry.carried << it.key();
        } else {
            carry.leftOut.append({{it.key()}, notKeptText(fw)});
        }
    }
    if (!source.travel.isEmpty()) {
        const QStringList points = travelKeys(source.travel.size());
        if (keepsTravelPoints(fw)) {
            result.travel = source.travel;
            carry.carried << points;
            // Prices in tenths need the tenths where the source says no resolution.
            if (!source.has(kResolution) && kept.contains(kResolution) &&
                !wholePrices(source.travel))
                result.fields.insert(kResolution, kTenthsStep);
        } else {
            for (const QString& key : points) carry.leftOut.append({{key}, notKeptText(fw)});
        }
    }

    const QString beyond =
        QStringLiteral("не укладывается в пределы прошивки %1: ").arg(FirmwareVersionText(fw));
    for (int round = 0; round < kMaxCarryRounds; ++round) {
        EncodedSettings encoded = encodeSettings(result, fw, target);
        if (encoded.ok()) {
            // A carried value the built block reads otherwise (a currency the target has
            // no item for, a switch its resolution turns off) was not held after all.
            encoded.refusals = silentlyChanged(result, carry.carried, encoded.block, fw);
            if (encoded.ok()) {
                carry.block = encoded.block;
                return carry;
            }
        }
        bool undone = false;
        for (const Refusal& refusal : encoded.refusals) {
            const auto carriedKey =
                std::find_if(refusal.keys.cbegin(), refusal.keys.cend(),
                             [&carry](const QString& key) { return carry.carried.contains(key); });
            if (carriedKey == refusal.keys.cend()) continue;
            undone = true;
            const QString& key = *carriedKey;
            if (isTravelPointKey(key)) {
                // Later points cannot follow a point that is missing; without the first
                // the table is the target's own.
                const qsizetype keep = std::max<qsizetype>(travelIndexOf(key), 0);
                for (qsizetype i = keep; i < result.travel.size(); ++i) {
                    const QString point = travelPointKey(static_cast<int>(i) + 1);
                    carry.carried.removeAll(point);
                    carry.leftOut.append({{point}, beyond + refusal.line});
                }
                if (keep == 0) {
                    result.travel = own.travel;
                } else {
                    result.travel = result.travel.mid(0, keep);
                }
                break;  // the table has changed: the refusals that follow may be gone
            }
            carry.carried.removeAll(key);
            carry.leftOut.append({{key}, beyond + refusal.line});
            if (own.has(key)) {
                result.fields.insert(key, own.value(key));
            } else {
                result.fields.remove(key);
            }
        }
        if (!undone) {
            carry.refusals = encoded.refusals;
            carry.block = target;
            return carry;
        }
    }
    carry.refusals.append({{}, QStringLiteral("Настройки не переносятся")});
    carry.block = target;
    return carry;
}

SettingsBlock defaultSettingsFor(uint16_t fw) {
    SettingsValues defaults =
        decodeSettings(SettingsEditor::headless().state().settings, kDefaultFirmware);
    // The legacy prices per km share their bytes with the newer layout's: their design
    // values come from their boxes.
    const SettingsForm design;
    for (const SettingRow& row : settingRows()) {
        if (row.layout != RowLayout::Legacy || !row.textBox || !isPriceRow(row)) continue;
        if (const auto whole = parseInteger(design.*row.textBox))
            defaults.fields.insert(QString::fromLatin1(row.key), *whole * 10);
    }
    const CarriedSettings carried = carrySettings(defaults, SettingsBlock{}, fw);
    return carried.block;
}

QString notKeptText(uint16_t fw) {
    return QStringLiteral("нет у прошивки %1").arg(FirmwareVersionText(fw));
}

}  // namespace zr58
