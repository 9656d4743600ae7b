#include "settingslisting.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <optional>

#include "core/firmware.h"
#include "core/numbertext.h"
#include "settingrows.h"
#include "settingseditor.h"

namespace zr58 {

namespace {

constexpr auto kSettings = ListedSection::Settings;

const QString kTravelPointKey = QStringLiteral("travel_point_");
const QString kTravelPointLabel = QStringLiteral("Точка пути №");
const QString kMissing = QStringLiteral("—");

QString currencyUnitOf(const SettingsEditor& editor) {
    const QString& unit = editor.state().CurrencyUnit;
    return unit.isEmpty() ? QStringLiteral("руб.") : unit;
}

QString unitOf(const SettingRow& row, const SettingsEditor& editor) {
    switch (row.unit) {
        case ListedUnit::None:
            return {};
        case ListedUnit::Currency:
            return currencyUnitOf(editor);
        case ListedUnit::PerKm:
            return currencyUnitOf(editor) + QStringLiteral("/км");
        case ListedUnit::PerMinute:
            return currencyUnitOf(editor) + QStringLiteral("/мин.");
        case ListedUnit::Fixed:
            return row.fixedUnit;
    }
    return {};
}

QString labelOf(const SettingRow& row, const FormGating& gating) {
    return row.label.isEmpty() ? gating.lblWaitPrice : row.label;
}

bool shown(const SettingRow& row, const FormGating& gating) {
    return !row.shownBy || gating.*row.shownBy;
}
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
    return isDecimalText(trimmed) ? QJsonValue(ParseDecimal(trimmed))
                                  : QJsonValue(QJsonValue::Null);
}

QString currencyText(const SettingsForm& form) {
    const QStringList& items = form.gating.comboCurrencyItems;
    if (form.comboCurrency < items.size()) return items.at(form.comboCurrency);
    return QStringLiteral("валюта №%1").arg(form.comboCurrency);
}

const QString kCeilText = QStringLiteral("Округлять в большую сторону");
const QString kRoundText = QStringLiteral("Округлять арифметически");
const QString kTimeOnlyText = QStringLiteral("Только время в пути");
const QString kDistanceAndWaitText = QStringLiteral("Расстояние и время простоя");

ListedField listedOf(const SettingRow& row, const SettingsEditor& editor) {
    const SettingsForm& form = editor.form();
    ListedField field;
    field.key = QString::fromLatin1(row.key);
    field.label = labelOf(row, form.gating);
    field.unit = unitOf(row, editor);
    field.section = row.section;
    field.editable = row.settable && rowEnabled(row, form.gating);
    switch (row.kind) {
        case ListedKind::Decimal:
        case ListedKind::Integer:
            field.value = form.*row.textBox;
            field.json = numberJson(field.value, row.kind);
            break;
        case ListedKind::Text:
            field.value = form.*row.textBox;
            field.json = field.value;
            break;
        case ListedKind::Check:
            field.value = yesNo(form.*row.checkBox);
            field.json = form.*row.checkBox;
            break;
        case ListedKind::Resolution:
            field.value = form.wholeUnits() ? QStringLiteral("1") : FormatTenths(1);
            field.json = form.wholeUnits() ? 1.0 : 0.1;
            break;
        case ListedKind::Currency:
            field.value = currencyText(form);
            field.json = form.comboCurrency;
            break;
        case ListedKind::CountMode:
            field.value = form.radioTimeOnly ? kTimeOnlyText : kDistanceAndWaitText;
            field.json = form.radioTimeOnly ? QStringLiteral("time_only")
                                            : QStringLiteral("distance_and_wait");
            break;
        case ListedKind::RoundingMode:
            field.value = form.radioCeil ? kCeilText : kRoundText;
            field.json = form.radioCeil ? QStringLiteral("up") : QStringLiteral("arithmetic");
            break;
        case ListedKind::TravelPoints:
            break;
    }
    return field;
}

void appendTravelPoints(const SettingsEditor& editor, QList<ListedField>& fields) {
    const SettingsForm& form = editor.form();
    if (!form.gating.pnlTravelPoints) return;
    const bool isOnes = editor.state().IsOnes;
    for (int row = 1; form.TravelGrid.inUse(row); ++row) {
        const TravelPoint point = form.TravelGrid.row(row);
        ListedField field;
        field.key = kTravelPointKey + QString::number(row);
        field.label = kTravelPointLabel + QString::number(row);
        field.value = QStringLiteral("от %1 км, %2")
                          .arg(FormatTenths(point.distance), FormatPrice(point.price, isOnes));
        field.unit = currencyUnitOf(editor) + QStringLiteral("/км");
        field.json = QJsonObject{{QStringLiteral("from_km"), TenthsValue(point.distance)},
                                 {QStringLiteral("price_per_km"), PriceValue(point.price, isOnes)}};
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
    const QStringList messages = editor.takeMessages();
    if (messages.isEmpty()) return {};
    return refused(SetOutcome::BadValue, messages.join(QLatin1Char('\n')).trimmed());
}

SetResult setTravelPoint(SettingsEditor& editor, int row, const QString& value) {
    SettingsForm& form = editor.form();
    const QString label = kTravelPointLabel + QString::number(row);
    const int firstUnused = form.TravelGrid.travelRowCount();
    if (row < 1 || row > TravelTable::kMaxRows) {
        return refused(
            SetOutcome::UnknownKey,
            QStringLiteral("Точки пути нумеруются от 1 до %1").arg(TravelTable::kMaxRows));
    }
    if (value.trimmed().isEmpty()) {
        if (!form.TravelGrid.inUse(row)) {
            return refused(SetOutcome::BadValue, QStringLiteral("«%1» нет").arg(label));
        }
        editor.deleteTravelRow(row);
        return editorVerdict(editor);
    }
    if (row > firstUnused) {
        return refused(SetOutcome::BadValue,
                       QStringLiteral("«%1»: точки пути добавляются по порядку, следующая — №%2")
                           .arg(label)
                           .arg(firstUnused));
    }
    const QStringList parts = value.split(QLatin1Char(':'));
    if (parts.size() != 2) {
        return badValue(label, value, QStringLiteral("КМ:ЦЕНА, например 3,0:12,5"));
    }
    const TravelPointCheck check = checkTravelPoint(parts[0], parts[1], editor.state().IsOnes);
    if (!check.distance.ok() || !check.price.ok()) {
        return refused(SetOutcome::BadValue,
                       (check.distance.message + check.price.message).trimmed());
    }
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

QList<ListedField> listSettings(const SettingsEditor& editor) {
    const FormGating& gating = editor.form().gating;
    QList<ListedField> fields;
    for (const SettingRow& row : settingRows()) {
        if (row.kind == ListedKind::TravelPoints) appendTravelPoints(editor, fields);
        if (!keyed(row) || rowRepeatsControl(row) || !shown(row, gating)) continue;
        // The CRC box only says "отсутствует" where the firmware has none.
        if (row.textBox == &SettingsForm::editCRC &&
            !FirmwareRules(editor.state().FwVersion).crcShown()) {
            continue;
        }
        ListedField field = listedOf(row, editor);
        // Boxes the firmware keeps nothing for (the rounding step of 3.7) and identification
        // boxes a settings file leaves empty stay blank: there is nothing to list.
        if (field.value.isEmpty()) continue;
        fields.append(field);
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
        sections[QString::fromLatin1(SectionName(field.section))].insert(field.key, field.json);
    }
    QJsonObject result;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) result.insert(it.key(), *it);
    return result;
}

QList<FieldChange> compareListings(const QList<ListedField>& before,
                                   const QList<ListedField>& after) {
    QHash<QString, const ListedField*> old;
    for (const ListedField& field : before) old.insert(field.key, &field);
    QList<FieldChange> changes;
    for (const ListedField& field : after) {
        const ListedField* was = old.take(field.key);
        // Values, not texts: "3.0" and "3,0" are one price. A new currency changes the
        // prices' unit, not their values: the currency field itself says so.
        if (was && (was->json == field.json || was->value == field.value)) continue;
        changes.append(
            {field.key, field.label, was ? was->value : QString(), field.value, field.unit});
    }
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
    if (!change.before.isEmpty() && !change.after.isEmpty()) {
        return QStringLiteral("%1: %2 → %3").arg(change.label, change.before, side(change.after));
    }
    return QStringLiteral("%1: %2 → %3").arg(change.label, side(change.before), side(change.after));
}

QList<ListedKey> listedKeys() {
    QList<ListedKey> keys;
    for (const SettingRow& row : settingRows()) {
        if (!keyed(row)) {
            for (int number = 1; number <= TravelTable::kMaxRows; ++number) {
                keys.append({kTravelPointKey + QString::number(number),
                             kTravelPointLabel + QString::number(number), true});
            }
            continue;
        }
        const QString key = QString::fromLatin1(row.key);
        const bool known = std::any_of(keys.cbegin(), keys.cend(),
                                       [&](const ListedKey& listed) { return listed.key == key; });
        if (known) continue;  // the boarding price of either layout, another firmware's place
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
            form.*row.textBox = value;
            return {};
        case ListedKind::Check: {
            const std::optional<bool> on = parseBool(value);
            if (!on) return badValue(label, value, QStringLiteral("да или нет (1 или 0)"));
            form.*row.checkBox = *on;
            if (row.checkBox == &SettingsForm::chkIsRound) editor.UpdateRoundingControls();
            return {};
        }
        default:
            return setChoice(editor, row, label, value);
    }
}

}  // namespace zr58
