#include "settingslisting.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "core/firmware.h"
#include "core/numbertext.h"
#include "settingrows.h"
#include "settingseditor.h"
#include "settingsvalues.h"
#include "tariffrules.h"

namespace zr58 {

namespace {

constexpr auto kSettings = ListedSection::Settings;

// travelPointRow spells out the same prefix in its pattern, so the two must change together.
const QString kTravelPointKey = QStringLiteral("travel_point_");
const QString kTravelPointLabel = QStringLiteral("Точка пути №");
const QString kMissing = QStringLiteral("—");

// An empty row label marks the wait price, whose caption follows the firmware and therefore lives
// in the gating.
QString labelOf(const SettingRow& row, const FormGating& gating) {
    return row.label.isEmpty() ? gating.lblWaitPrice : row.label;
}

// shownBy points to a switch in FormGating; null means that no switch hides the row.
bool shown(const SettingRow& row, const FormGating& gating) {
    return !row.shownBy || gating.*row.shownBy;
}
// A row can be off at three levels: hidden, in a disabled group, or disabled itself. A null group
// or control switch counts as enabled.
bool rowEnabled(const SettingRow& row, const FormGating& gating) {
    return shown(row, gating) && (!row.groupEnabledBy || gating.*row.groupEnabledBy) &&
           (!row.enabledBy || gating.*row.enabledBy);
}

// The rows a key can name: a travel point's place is no key of its own.
bool keyed(const SettingRow& row) { return row.kind != ListedKind::TravelPoints; }

QString yesNo(bool on) { return on ? QStringLiteral("да") : QStringLiteral("нет"); }

// A number field always gives a number, or null where the box holds none (the boarding
// price "нет" of a firmware that keeps no boarding price): no strings among numbers.
QJsonValue numberJson(const QString& text, ListedKind kind) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return QJsonValue(QJsonValue::Null);
    if (kind == ListedKind::Integer) {
        if (const std::optional<qint64> value = parseInteger(trimmed)) return QJsonValue(*value);
        return QJsonValue(QJsonValue::Null);
    }
    // The text is tested before it is parsed, so a word such as "нет" becomes null and not some
    // number.
    return isDecimalText(trimmed) ? QJsonValue(ParseDecimal(trimmed))
                                  : QJsonValue(QJsonValue::Null);
}

const QString kCeilText = QStringLiteral("Округлять в большую сторону");
const QString kRoundText = QStringLiteral("Округлять арифметически");
const QString kTimeOnlyText = QStringLiteral("Только время в пути");
const QString kDistanceAndWaitText = QStringLiteral("Расстояние и время простоя");

// --- the listing of values ---------------------------------------------------------------

const QString kRubles = QStringLiteral("руб.");

// What the window shows the values under: its gating, resolution and currency unit.
struct ShownValues {
    const SettingsValues& values;
    const ListedReadings& readings;
    FirmwareRules rules;
    FormGating gating;
    bool isOnes = false;
    bool hundredths = false;
    QString currencyUnit;

    ShownValues(const SettingsValues& v, const ListedReadings& r)
        : values(v), readings(r), rules(v.firmware), gating(gatingFor(v.firmware)) {
        isOnes = values.has(QStringLiteral("resolution"))
                     ? values.value(QStringLiteral("resolution")) != 1
                     : rules.resolution() == Resolution::ForcedOnes;
        hundredths = rules.fineCoefficients() && !isOnes;
        // The rounding switches follow the rounding check box.
        const bool rounding = on(QStringLiteral("rounding"));
        gating.editRoundFactor = rounding;
        gating.radioCeil = rounding && !rules.roundingOnlyArithmetic();
        gating.radioRound = rounding;
        // Whole units lock the mode switch off where the firmware says so.
        if (switchLockedOff()) gating.chkChangeMode = false;
        const CurrencyChoice choice =
            currencyFor(static_cast<uint8_t>(values.value(QStringLiteral("currency"))), rules);
        currencyUnit = choice.unit.value_or(kRubles);
    }
    bool on(const QString& key) const { return values.value(key) != 0; }
    bool switchLockedOff() const { return rules.modeSwitchOffWithWholeUnits() && isOnes; }
};

QString unitOf(const SettingRow& row, const QString& currencyUnit) {
    switch (row.unit) {
        case ListedUnit::None:
            return {};
        case ListedUnit::Currency:
            return currencyUnit;
        case ListedUnit::PerKm:
            return currencyUnit + QStringLiteral("/км");
        case ListedUnit::PerMinute:
            return currencyUnit + QStringLiteral("/мин.");
        case ListedUnit::Fixed:
            return row.fixedUnit;
    }
    return {};
}

// The row of the firmware's layout that keeps the listed row's field, if any.
const SettingRow* storedRow(const SettingRow& listed, const FirmwareRules& rules) {
    for (const SettingRow& row : settingRows()) {
        if (std::strcmp(row.widget, listed.widget) == 0 && rowStored(row, rules)) return &row;
    }
    return nullptr;
}

// The row of the firmware's layout with a place the firmware does not keep: what its box
// shows then.
const SettingRow* absentRow(const SettingRow& listed, const FirmwareRules& rules) {
    for (const SettingRow& row : settingRows()) {
        if (std::strcmp(row.widget, listed.widget) == 0 && row.width > 0 && rowInLayout(row, rules))
            return &row;
    }
    return nullptr;
}

// A field's text and typed value.
struct Shown {
    QString text;
    QJsonValue json;
};

// A number as the row's box shows it, from the value in the key's unit; the typed value
// is the exact decimal of the text.
Shown numberShown(const SettingRow& row, qint64 value, bool hundredths) {
    const auto stored = static_cast<uint32_t>(value / unitsPerStep(row, hundredths));
    const QString text = rowText(row, stored, hundredths);
    if (row.kind == ListedKind::Integer) return {text, QJsonValue(qint64{stored})};
    const auto exact = static_cast<uint32_t>(value);
    if (row.scale == Scale::Coefficient) return {text, HundredthsValue(exact)};
    if (isPriceRow(row) || row.scale != Scale::Whole) return {text, TenthsValue(exact)};
    return {text, double(exact)};
}

// The identification, the measured impulses and the counters.
Shown readingShown(const SettingRow& row, const ShownValues& view) {
    const ListedReadings& r = view.readings;
    const QLatin1String key(row.key);
    if (key == QLatin1String("counter_price")) {
        if (view.rules.fiscalPriceInTenths())
            return {FormatTenths(r.counterPrice), TenthsValue(r.counterPrice)};
        return {formatInteger(r.counterPrice), double(r.counterPrice)};
    }
    if (key == QLatin1String("counter_time")) {
        const QString text = FormatTripTime(r.counterHours, r.counterMinutes, r.counterSeconds);
        return {text, text};
    }
    if (key == QLatin1String("counter_distance"))
        return {FormatTenths(r.counterDistance), TenthsValue(r.counterDistance)};
    if (key == QLatin1String("counter_trips"))
        return {formatInteger(r.counterTrips), QJsonValue(qint64{r.counterTrips})};
    if (key == QLatin1String("measured_impulses_per_km"))
        return {formatInteger(r.measuredImpulses), QJsonValue(qint64{r.measuredImpulses})};
    if (key == QLatin1String("serial")) return {r.serial, r.serial};
    return {r.crc, r.crc};
}

// What a box shows that the firmware keeps nothing for: its design text.
Shown designShown(const SettingRow& row) {
    const QString design = SettingsForm{}.*row.textBox;
    return {design, numberJson(design, row.kind)};
}

Shown textShown(const SettingRow& row, const ShownValues& view) {
    if (!row.settable) return readingShown(row, view);
    const QString key = QString::fromLatin1(row.key);
    if (const SettingRow* stored = storedRow(row, view.rules))
        return numberShown(*stored, view.values.value(key), view.hundredths);
    if (row.width == 0) {
        // Packed its own way: the impulses, the wait speed, the rounding step (0 where
        // rounding is off).
        const bool step = key == QLatin1String("rounding_step") && view.rules.roundingStep();
        if (!view.values.has(key) && !step) return designShown(row);
        const qint64 value = view.values.value(key);
        return {formatInteger(value), QJsonValue(value)};
    }
    const SettingRow* absent = absentRow(row, view.rules);
    switch (absent ? absent->absent : Absent::Kept) {
        case Absent::Zero: {
            const QString zero = rowText(*absent, 0, false);
            return {zero, numberJson(zero, row.kind)};
        }
        case Absent::No:
            return {QStringLiteral("нет"), QJsonValue(QJsonValue::Null)};
        case Absent::Kept:
            break;
    }
    return designShown(row);
}

bool checkShown(const SettingRow& row, const ShownValues& view) {
    const QString key = QString::fromLatin1(row.key);
    if (row.checkBox == &SettingsForm::chkChangeMode) {
        if (view.switchLockedOff()) return false;
        if (!storedRow(row, view.rules)) {
            switch (view.rules.countMode()) {
                case CountMode::Disabled:
                    return false;
                case CountMode::SwitchForcedOn:
                    return true;
                case CountMode::Full:
                    break;
            }
        }
    }
    if (view.values.has(key)) return view.on(key);
    if (row.width == 0) return false;  // rounding where the firmware has none
    const SettingRow* absent = absentRow(row, view.rules);
    if (absent && absent->absent == Absent::Zero) return false;
    return SettingsForm{}.*row.checkBox;
}

QString currencyShown(const ShownValues& view, int index) {
    const QStringList& items = view.gating.comboCurrencyItems;
    if (index < items.size()) return items.at(index);
    return QStringLiteral("валюта №%1").arg(index);
}

ListedField listedOf(const SettingRow& row, const ShownValues& view) {
    const FormGating& gating = view.gating;
    const QString key = QString::fromLatin1(row.key);
    ListedField field;
    field.key = key;
    field.label = labelOf(row, gating);
    field.unit = unitOf(row, view.currencyUnit);
    field.section = row.section;
    field.editable = row.settable && rowEnabled(row, gating);
    switch (row.kind) {
        case ListedKind::Decimal:
        case ListedKind::Integer:
        case ListedKind::Text: {
            const Shown shown = textShown(row, view);
            field.value = shown.text;
            field.json = shown.json;
            break;
        }
        case ListedKind::Check: {
            const bool checked = checkShown(row, view);
            field.value = yesNo(checked);
            field.json = checked;
            break;
        }
        case ListedKind::Resolution:
            field.value = view.isOnes ? QStringLiteral("1") : FormatTenths(1);
            field.json = view.isOnes ? 1.0 : 0.1;
            break;
        case ListedKind::Currency: {
            const int index =
                currencyFor(static_cast<uint8_t>(view.values.value(key)), view.rules).index;
            field.value = currencyShown(view, index);
            field.json = index;
            break;
        }
        case ListedKind::CountMode: {
            const bool timeOnly = view.on(key);
            field.value = timeOnly ? kTimeOnlyText : kDistanceAndWaitText;
            field.json =
                timeOnly ? QStringLiteral("time_only") : QStringLiteral("distance_and_wait");
            break;
        }
        case ListedKind::RoundingMode: {
            bool up = view.values.has(key) ? view.on(key) : SettingsForm{}.radioCeil;
            if (view.on(QStringLiteral("rounding")) && view.rules.roundingOnlyArithmetic())
                up = false;
            field.value = up ? kCeilText : kRoundText;
            field.json = up ? QStringLiteral("up") : QStringLiteral("arithmetic");
            break;
        }
        case ListedKind::TravelPoints:
            break;
    }
    return field;
}

void appendTravelPoints(const ShownValues& view, QList<ListedField>& fields) {
    if (!view.gating.pnlTravelPoints) return;
    const bool isOnes = view.isOnes;
    for (qsizetype i = 0; i < view.values.travel.size(); ++i) {
        const TravelValue& point = view.values.travel.at(i);
        const uint32_t price = isOnes ? point.price / 10 : point.price;
        const QString number = QString::number(i + 1);
        ListedField field;
        field.key = kTravelPointKey + number;
        field.label = kTravelPointLabel + number;
        field.value = QStringLiteral("от %1 км, %2")
                          .arg(FormatTenths(point.from), FormatPrice(price, isOnes));
        field.unit = view.currencyUnit + QStringLiteral("/км");
        field.json = QJsonObject{{QStringLiteral("from_km"), TenthsValue(point.from)},
                                 {QStringLiteral("price_per_km"), PriceValue(price, isOnes)}};
        field.section = kSettings;
        field.editable = true;
        fields.append(field);
    }
}

const char* SectionName(ListedSection section) {
    switch (section) {
        case ListedSection::Identification:
            return "identification";
        case ListedSection::Settings:
            return "settings";
        case ListedSection::Counters:
            return "counters";
    }
    return "settings";
}

// Words are trimmed and lowercased first, so " Да " reads as true. An unknown word gives nullopt,
// which lets the caller tell a bad value from a plain "no".
std::optional<bool> parseBool(const QString& text) {
    static const QStringList yes = {QStringLiteral("1"), QStringLiteral("true"),
                                    QStringLiteral("yes"), QStringLiteral("on"),
                                    QStringLiteral("да")};
    static const QStringList no = {QStringLiteral("0"), QStringLiteral("false"),
                                   QStringLiteral("no"), QStringLiteral("off"),
                                   QStringLiteral("нет")};
    const QString word = text.trimmed().toLower();
    if (yes.contains(word)) return true;
    if (no.contains(word)) return false;
    return std::nullopt;
}

// The row of a travel point key ("travel_point_2" -> 2).
std::optional<int> travelPointRow(const QString& key) {
    static const QRegularExpression travelKey(QStringLiteral("^travel_point_(\\d+)$"));
    const QRegularExpressionMatch match = travelKey.match(key);
    if (!match.hasMatch()) return std::nullopt;
    // Digits too long for an int make toInt return 0, which setTravelPoint then refuses as out of
    // range.
    return match.captured(1).toInt();
}

SetResult refused(SetOutcome outcome, const QString& message) { return {outcome, message}; }

SetResult badValue(const QString& label, const QString& value, const QString& expected) {
    return refused(SetOutcome::BadValue,
                   QStringLiteral("«%1»: значение «%2» не подходит, ожидается %3")
                       .arg(label, value, expected));
}

// The messages the editor gave for the change; none means it was taken.
SetResult editorVerdict(SettingsEditor& editor) {
    // A single message is enough to turn the result into BadValue; several are joined, one to a
    // line.
    const QStringList messages = editor.takeMessages();
    if (messages.isEmpty()) return {};
    return refused(SetOutcome::BadValue, messages.join(QLatin1Char('\n')).trimmed());
}

// Deletes, edits or appends one point, depending on the value and on where the row stands. The
// number's range is checked first, so the grid is not asked about a row outside it.
SetResult setTravelPoint(SettingsEditor& editor, int row, const QString& value) {
    SettingsForm& form = editor.form();
    const QString label = kTravelPointLabel + QString::number(row);
    // Used below as the number of the first free row. With points 1 and 2 in use it is 3: rows 1
    // and 2 are edited, 3 is appended and 4 is refused.
    const int firstUnused = form.TravelGrid.travelRowCount();
    if (row < 1 || row > TravelTable::kMaxRows) {
        return refused(
            SetOutcome::UnknownKey,
            QStringLiteral("Точки пути нумеруются от 1 до %1").arg(TravelTable::kMaxRows));
    }
    if (value.trimmed().isEmpty()) {
        // Deleting a point that is not there is reported as an error and not passed over in
        // silence.
        if (!form.TravelGrid.inUse(row)) {
            return refused(SetOutcome::BadValue, QStringLiteral("«%1» нет").arg(label));
        }
        editor.deleteTravelRow(row);
        return editorVerdict(editor);
    }
    // A gap would hide the later points, since appendTravelPoints stops at the first unused row.
    if (row > firstUnused) {
        return refused(SetOutcome::BadValue,
                       QStringLiteral("«%1»: точки пути добавляются по порядку, следующая — №%2")
                           .arg(label)
                           .arg(firstUnused));
    }
    // The colon leaves the decimal comma free: "3,0:12,5" splits into "3,0" and "12,5". A missing
    // or an extra colon gives a different number of parts and is refused before any number is
    // read.
    const QStringList parts = value.split(QLatin1Char(':'));
    if (parts.size() != 2) {
        return badValue(label, value, QStringLiteral("КМ:ЦЕНА, например 3,0:12,5"));
    }
    // Both halves are checked before anything is written, so a bad price cannot leave a new
    // distance behind. If both fail, both messages are returned.
    const TravelPointCheck check = checkTravelPoint(parts[0], parts[1], editor.state().IsOnes);
    if (!check.distance.ok() || !check.price.ok()) {
        return refused(SetOutcome::BadValue,
                       (check.distance.message + check.price.message).trimmed());
    }
    // Reading the values is allowed only after both ok() tests above. The narrowing to 16 bits
    // relies on the limits checkTravelPoint applies.
    const auto distance = static_cast<uint16_t>(*check.distance.value);
    const auto price = static_cast<uint16_t>(*check.price.value);
    if (row == firstUnused) {
        editor.appendTravelPoint(distance, price);
    } else {
        editor.editTravelPoint(row, distance, price);
    }
    return editorVerdict(editor);
}

SetResult setChoice(SettingsEditor& editor, const SettingRow& row, const QString& label,
                    const QString& value) {
    SettingsForm& form = editor.form();
    const QString word = value.trimmed().toLower();
    switch (row.kind) {
        case ListedKind::Resolution: {
            int item;
            if (word == QLatin1String("1")) {
                item = SettingsForm::kWholeUnitsItem;
            } else if (word == QLatin1String("0.1") || word == QLatin1String("0,1")) {
                item = SettingsForm::kTenthsItem;
            } else {
                return badValue(label, value, QStringLiteral("0,1 или 1"));
            }
            if (form.radioTarifResolution == item) return {};
            form.radioTarifResolution = item;
            editor.UpdateTariffResolution();  // a user's switch: prices follow
            return editorVerdict(editor);
        }
        case ListedKind::Currency: {
            static const QStringList codes = {QStringLiteral("rub"), QStringLiteral("kzt"),
                                              QStringLiteral("uzs")};
            const QStringList& items = form.gating.comboCurrencyItems;
            qsizetype index = codes.indexOf(word);
            if (index < 0) {
                for (int i = 0; i < items.size(); ++i) {
                    if (items[i].toLower() == word) index = i;
                }
            }
            if (index < 0) {
                bool ok = false;
                const int number = word.toInt(&ok);
                if (ok) index = number;
            }
            if (index < 0 || index >= items.size()) {
                return badValue(
                    label, value,
                    QStringLiteral("одно из: %1").arg(items.join(QStringLiteral(", "))));
            }
            editor.ApplyCurrency(static_cast<uint8_t>(index));
            return editorVerdict(editor);
        }
        case ListedKind::CountMode:
            if (word == QLatin1String("time_only")) {
                form.radioTimeOnly = true;
            } else if (word == QLatin1String("distance_and_wait")) {
                form.radioTimeOnly = false;
            } else {
                return badValue(label, value, QStringLiteral("distance_and_wait или time_only"));
            }
            return {};
        case ListedKind::RoundingMode:
            if (word == QLatin1String("up")) {
                if (!form.gating.radioCeil) {
                    return refused(SetOutcome::NotEditable,
                                   QStringLiteral("«%1»: таксометр с прошивкой %2 округляет только "
                                                  "арифметически")
                                       .arg(label, FirmwareVersionText(editor.state().FwVersion)));
                }
                form.radioCeil = true;
            } else if (word == QLatin1String("arithmetic")) {
                form.radioCeil = false;
            } else {
                return badValue(label, value, QStringLiteral("up или arithmetic"));
            }
            return {};
        default:
            return {};
    }
}

}  // namespace

ListedReadings readingsOf(const SettingsBlock& block, const QString& serial, const QString& crc) {
    ListedReadings readings;
    readings.serial = serial;
    readings.crc = crc;
    readings.measuredImpulses = block.u16(Field::MeasuredImpulsesPerKm);
    readings.counterPrice = block.u32(Field::FiscCntPrice);
    readings.counterHours = block.u16(Field::FiscCntHours);
    readings.counterMinutes = block.u8(Field::FiscCntMinutes);
    readings.counterSeconds = block.u8(Field::FiscCntSeconds);
    readings.counterDistance = block.u32(Field::FiscCntDist);
    readings.counterTrips = block.u16(Field::FiscCntTrips);
    return readings;
}

QList<ListedField> listSettings(const SettingsValues& values, const ListedReadings& readings) {
    const ShownValues view(values, readings);
    QList<ListedField> fields;
    for (const SettingRow& row : settingRows()) {
        if (row.kind == ListedKind::TravelPoints) appendTravelPoints(view, fields);
        if (!keyed(row) || rowRepeatsControl(row) || !shown(row, view.gating)) continue;
        // The CRC box only says "отсутствует" where the firmware has none.
        if (QLatin1String(row.key) == QLatin1String("crc") && !view.rules.crcShown()) continue;
        ListedField field = listedOf(row, view);
        // What the firmware keeps nothing for and what a settings file does not identify
        // is not listed.
        if (field.value.isEmpty()) continue;
        fields.append(field);
    }
    return fields;
}

QList<ListedField> listSettings(const SettingsEditor& editor) {
    const SettingsForm& form = editor.form();
    QList<Refusal> refusals;
    const SettingsValues values = valuesOf(editor, &refusals);
    QList<ListedField> fields =
        listSettings(values, readingsOf(editor.state().settings, form.editSerialNum, form.editCRC));
    // A box whose text its check refuses holds no value to list: it is listed as typed,
    // as the window shows it.
    QSet<QString> refused;
    for (const Refusal& refusal : std::as_const(refusals)) {
        for (const QString& key : refusal.keys) refused.insert(key);
    }
    for (ListedField& field : fields) {
        if (!refused.contains(field.key)) continue;
        for (const SettingRow& row : settingRows()) {
            if (QLatin1String(row.key) != field.key || !row.textBox || !shown(row, form.gating))
                continue;
            field.value = form.*row.textBox;
            field.json = numberJson(field.value, row.kind);
            break;
        }
    }
    return fields;
}

QString listingLine(const ListedField& field) {
    QString line = field.label + QStringLiteral(": ") + field.value;
    if (!field.unit.isEmpty()) line += QLatin1Char(' ') + field.unit;
    return line;
}

QJsonObject listingJson(const QList<ListedField>& fields) {
    QHash<QString, QJsonObject> sections;
    for (const ListedField& field : fields) {
        // A section comes into being with its first field, which is why empty ones do not appear.
        // If a key occurs twice in a section, the later field replaces the earlier.
        sections[QString::fromLatin1(SectionName(field.section))].insert(field.key, field.json);
    }
    QJsonObject result;
    // The hash's random order does no harm, since QJsonObject keeps its keys sorted.
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) result.insert(it.key(), *it);
    return result;
}

QList<FieldChange> compareListings(const QList<ListedField>& before,
                                   const QList<ListedField>& after) {
    // Holds pointers into `before`, which stays unchanged while they are in use.
    QHash<QString, const ListedField*> old;
    for (const ListedField& field : before) old.insert(field.key, &field);
    QList<FieldChange> changes;
    for (const ListedField& field : after) {
        // take() also removes the entry, so what is left in the hash after this loop is on the
        // `before` side only. For a key it does not hold it returns null, which marks a new field.
        const ListedField* was = old.take(field.key);
        // Values, not texts: "3.0" and "3,0" are one price. A new currency changes the
        // prices' unit, not their values: the currency field itself says so.
        if (was && (was->json == field.json || was->value == field.value)) continue;
        changes.append(
            {field.key, field.label, was ? was->value : QString(), field.value, field.unit});
    }
    // Walks the list and not the hash, so that removed fields come out in their listed order.
    for (const ListedField& field : before) {
        if (old.contains(field.key)) {
            changes.append({field.key, field.label, field.value, QString(), field.unit});
        }
    }
    return changes;
}

QString changeLine(const FieldChange& change) {
    // The unit follows each value that is there.
    const auto side = [&change](const QString& value) {
        if (value.isEmpty()) return kMissing;
        return change.unit.isEmpty() ? value : value + QLatin1Char(' ') + change.unit;
    };
    // With both values there, the unit is written once, after the second. With one missing, it
    // goes to the value that exists, as in "3,0 руб./мин. → —". Passing all three texts to one
    // arg() call keeps a "%1" inside a value from being replaced.
    if (!change.before.isEmpty() && !change.after.isEmpty()) {
        return QStringLiteral("%1: %2 → %3").arg(change.label, change.before, side(change.after));
    }
    return QStringLiteral("%1: %2 → %3").arg(change.label, side(change.before), side(change.after));
}

QList<ListedKey> listedKeys() {
    QList<ListedKey> keys;
    for (const SettingRow& row : settingRows()) {
        if (!keyed(row)) {
            // No editor is at hand to tell which points are in use, so every possible number is
            // listed.
            for (int number = 1; number <= TravelTable::kMaxRows; ++number) {
                keys.append({kTravelPointKey + QString::number(number),
                             kTravelPointLabel + QString::number(number), true});
            }
            continue;
        }
        const QString key = QString::fromLatin1(row.key);
        // The first row with a key supplies its label and its settable flag; later rows with that
        // key add nothing.
        const bool known = std::any_of(keys.cbegin(), keys.cend(),
                                       [&](const ListedKey& listed) { return listed.key == key; });
        if (known) continue;  // the boarding price of either layout, another firmware's place
        // Without a form there is no gating to ask for the caption, so the gating's default text
        // is used.
        keys.append(
            {key, row.label.isEmpty() ? QStringLiteral("Цена простоя") : row.label, row.settable});
    }
    return keys;
}

bool isTravelPointKey(const QString& key) { return travelPointRow(key).has_value(); }

QString travelPointKey(int row) { return kTravelPointKey + QString::number(row); }

bool isListedKey(const QString& key) {
    if (travelPointRow(key)) return true;
    return std::any_of(settingRows().cbegin(), settingRows().cend(), [&key](const SettingRow& row) {
        return keyed(row) && QLatin1String(row.key) == key;
    });
}

// Refusals run from the general to the particular: unknown key, not shown, read-only, disabled,
// bad value. A setting row's control is written only after the first four are ruled out.
SetResult setListedField(SettingsEditor& editor, const QString& key, const QString& value) {
    const QString fw = FirmwareVersionText(editor.state().FwVersion);
    SettingsForm& form = editor.form();
    if (const std::optional<int> row = travelPointRow(key)) {
        if (!form.gating.pnlTravelPoints) {
            return refused(SetOutcome::NotEditable,
                           QStringLiteral("Точек пути нет у таксометра с прошивкой %1").arg(fw));
        }
        return setTravelPoint(editor, *row, value);
    }
    // Several rows may share a key, such as the boarding price in its two layouts. The loop
    // therefore goes on past a hidden match: `known` records that the key exists at all, `found`
    // the row this firmware shows.
    const SettingRow* found = nullptr;
    bool known = false;
    for (const SettingRow& row : settingRows()) {
        if (!keyed(row) || QLatin1String(row.key) != key) continue;
        known = true;
        if (shown(row, form.gating)) found = &row;
    }
    if (!known) {
        return refused(SetOutcome::UnknownKey, QStringLiteral("Неизвестный ключ «%1»").arg(key));
    }
    if (!found) {
        return refused(SetOutcome::NotEditable,
                       QStringLiteral("Ключа «%1» нет у таксометра с прошивкой %2").arg(key, fw));
    }
    const SettingRow& row = *found;
    const QString label = labelOf(row, form.gating);
    if (!row.settable) {
        return refused(SetOutcome::NotEditable,
                       QStringLiteral("«%1» только для чтения").arg(label));
    }
    if (!rowEnabled(row, form.gating)) {
        return refused(SetOutcome::NotEditable,
                       QStringLiteral("«%1» не изменяется при этих настройках таксометра с "
                                      "прошивкой %2")
                           .arg(label, fw));
    }
    switch (row.kind) {
        case ListedKind::Decimal:
        case ListedKind::Integer:
        case ListedKind::Text:
            // The text is stored just as given, spaces included; numberJson trims it when the
            // field is listed.
            form.*row.textBox = value;
            return {};
        case ListedKind::Check: {
            const std::optional<bool> on = parseBool(value);
            if (!on) return badValue(label, value, QStringLiteral("да или нет (1 или 0)"));
            form.*row.checkBox = *on;
            // Comes after the new value is stored, because the editor gets no argument and has to
            // find the box's state in the form.
            if (row.checkBox == &SettingsForm::chkIsRound) editor.UpdateRoundingControls();
            return {};
        }
        default:
            return setChoice(editor, row, label, value);
    }
}

}  // namespace zr58
