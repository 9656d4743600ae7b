#include "settingslisting.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <optional>

#include "core/firmware.h"
#include "core/numbertext.h"
#include "settingseditor.h"

namespace zr58 {

namespace {

enum class Kind { Decimal, Integer, Text, Check, Resolution, Currency, CountMode, RoundingMode };
enum class Unit { None, Currency, PerKm, PerMinute, Fixed };

using GatingTest = bool (*)(const FormGating&);

struct FieldDef {
    const char* key;
    QString label{};  // empty: the gating's wait price caption
    ListedSection section;
    Kind kind;
    QString SettingsForm::*text = nullptr;
    bool SettingsForm::*check = nullptr;
    Unit unit = Unit::None;
    QString fixedUnit{};
    GatingTest shown = nullptr;    // nullptr: always
    GatingTest enabled = nullptr;  // nullptr: whenever shown
    bool settable = true;
};

constexpr auto kIdentification = ListedSection::Identification;
constexpr auto kSettings = ListedSection::Settings;
constexpr auto kCounters = ListedSection::Counters;

const QString kTravelPointKey = QStringLiteral("travel_point_");
const QString kTravelPointLabel = QStringLiteral("Точка пути №");
const QString kMissing = QStringLiteral("—");

// Every field in the window's order: main page, extra page, counters. Labels join a
// group's caption and a box's own words where the box alone would not say what it is.
const QList<FieldDef>& Fields() {
    using F = SettingsForm;
    static const QList<FieldDef> fields = {
        {.key = "serial",
         .label = QStringLiteral("Серийный номер"),
         .section = kIdentification,
         .kind = Kind::Text,
         .text = &F::editSerialNum,
         .shown = [](const FormGating& g) { return g.grpSerialNum; },
         .settable = false},
        {.key = "crc",
         .label = QStringLiteral("CRC"),
         .section = kIdentification,
         .kind = Kind::Text,
         .text = &F::editCRC,
         .settable = false},
        {.key = "measured_impulses_per_km",
         .label = QStringLiteral("Датчик, измерено"),
         .section = kIdentification,
         .kind = Kind::Integer,
         .text = &F::editCountMeas,
         .unit = Unit::Fixed,
         .fixedUnit = QStringLiteral("имп./км"),
         .settable = false},
        {.key = "price_town",
         .label = QStringLiteral("Цены, город"),
         .section = kSettings,
         .kind = Kind::Decimal,
         .text = &F::editPriceGorod,
         .unit = Unit::PerKm,
         .shown = [](const FormGating& g) { return g.grpGorzag; }},
        {.key = "price_out_of_town",
         .label = QStringLiteral("Цены, загород"),
         .section = kSettings,
         .kind = Kind::Decimal,
         .text = &F::editPriceZagorod,
         .unit = Unit::PerKm,
         .shown = [](const FormGating& g) { return g.grpGorzag; }},
        {.key = "boarding_price",
         .label = QStringLiteral("Посадка"),
         .section = kSettings,
         .kind = Kind::Decimal,
         .text = &F::editPriceBoarding,
         .unit = Unit::Currency,
         .shown = [](const FormGating& g) { return g.grpGorzag; },
         .enabled = [](const FormGating& g) { return g.editPriceBoarding; }},
        {.key = "wait_speed",
         .label = QStringLiteral("Мин. скорость движения"),
         .section = kSettings,
         .kind = Kind::Integer,
         .text = &F::editWaitSpeed,
         .unit = Unit::Fixed,
         .fixedUnit = QStringLiteral("км/ч")},
        {.key = "wait_price",
         .label = QString(),
         .section = kSettings,
         .kind = Kind::Decimal,
         .text = &F::editPriceWait,
         .unit = Unit::PerMinute},
        {.key = "boarding_price",
         .label = QStringLiteral("Посадка"),
         .section = kSettings,
         .kind = Kind::Decimal,
         .text = &F::editAltPriceBoarding,
         .unit = Unit::Currency,
         .shown = [](const FormGating& g) { return g.pnlAltBoarding; }},
        {.key = "coef_out_of_town_km",
         .label = QStringLiteral("Коэффициент, загород, для километров"),
         .section = kSettings,
         .kind = Kind::Decimal,
         .text = &F::editZagDistKoeff,
         .shown = [](const FormGating& g) { return g.grpKoeff; }},
        {.key = "coef_out_of_town_min",
         .label = QStringLiteral("Коэффициент, загород, для минут"),
         .section = kSettings,
         .kind = Kind::Decimal,
         .text = &F::editZagTimeKoeff,
         .shown = [](const FormGating& g) { return g.grpKoeff; }},
        {.key = "coef_night_km",
         .label = QStringLiteral("Коэффициент, ночь, для километров"),
         .section = kSettings,
         .kind = Kind::Decimal,
         .text = &F::editNightDistKoeff,
         .shown = [](const FormGating& g) { return g.grpKoeff; }},
        {.key = "coef_night_min",
         .label = QStringLiteral("Коэффициент, ночь, для минут"),
         .section = kSettings,
         .kind = Kind::Decimal,
         .text = &F::editNightTimeKoeff,
         .shown = [](const FormGating& g) { return g.grpKoeff; }},
        {.key = "time_price",
         .label = QStringLiteral("Повременный режим, цена пути"),
         .section = kSettings,
         .kind = Kind::Decimal,
         .text = &F::editPriceTime,
         .unit = Unit::PerMinute,
         .shown = [](const FormGating& g) { return g.groupTimePrice; }},
        {.key = "min_trip_price_town",
         .label = QStringLiteral("Минимальная цена поездки, город"),
         .section = kSettings,
         .kind = Kind::Integer,
         .text = &F::editMinTravelPriceGor,
         .unit = Unit::Currency,
         .shown = [](const FormGating& g) { return g.groupSetMinPrice; }},
        {.key = "min_trip_price_out_of_town",
         .label = QStringLiteral("Минимальная цена поездки, загород"),
         .section = kSettings,
         .kind = Kind::Integer,
         .text = &F::editMinTravelPriceZag,
         .unit = Unit::Currency,
         .shown = [](const FormGating& g) { return g.groupSetMinPrice; },
         .enabled = [](const FormGating& g) { return g.editMinTravelPriceZag; }},
        {.key = "min_trip_distance_town",
         .label = QStringLiteral("Путь за минимальн. цену поездки, город"),
         .section = kSettings,
         .kind = Kind::Decimal,
         .text = &F::editMinTravelPriceFreeDistanceGor,
         .unit = Unit::Fixed,
         .fixedUnit = QStringLiteral("км"),
         .shown = [](const FormGating& g) { return g.groupSetMinPrice; }},
        {.key = "min_trip_distance_out_of_town",
         .label = QStringLiteral("Путь за минимальн. цену поездки, загород"),
         .section = kSettings,
         .kind = Kind::Decimal,
         .text = &F::editMinTravelPriceFreeDistanceZag,
         .unit = Unit::Fixed,
         .fixedUnit = QStringLiteral("км"),
         .shown = [](const FormGating& g) { return g.groupSetMinPrice; },
         .enabled = [](const FormGating& g) { return g.editMinTravelPriceFreeDistanceZag; }},
        {.key = "min_trip_includes_wait",
         .label = QStringLiteral("Включить цену времени простоя в минимальную цену поездки"),
         .section = kSettings,
         .kind = Kind::Check,
         .check = &F::chkIncludeWaitPriceToMinTravelPrice,
         .shown = [](const FormGating& g) { return g.groupSetMinPrice; }},
        {.key = "night_start_hour",
         .label = QStringLiteral("Ночь с"),
         .section = kSettings,
         .kind = Kind::Integer,
         .text = &F::editNightStartHour,
         .unit = Unit::Fixed,
         .fixedUnit = QStringLiteral("ч."),
         .shown = [](const FormGating& g) { return g.grpNightBounds; }},
        {.key = "day_start_hour",
         .label = QStringLiteral("Ночь до"),
         .section = kSettings,
         .kind = Kind::Integer,
         .text = &F::editDayStartHour,
         .unit = Unit::Fixed,
         .fixedUnit = QStringLiteral("ч."),
         .shown = [](const FormGating& g) { return g.grpNightBounds; }},
        {.key = "hide_tariff_price",
         .label = QStringLiteral("Скрыть цену тарифа в пути"),
         .section = kSettings,
         .kind = Kind::Check,
         .check = &F::chkHideTravelPrice,
         .shown = [](const FormGating& g) { return g.grpDetails; }},
        {.key = "summary_only",
         .label = QStringLiteral("Только общая информация о всей поездке"),
         .section = kSettings,
         .kind = Kind::Check,
         .check = &F::chkSummaryOnly,
         .shown = [](const FormGating& g) { return g.grpDetails; }},
        {.key = "resolution",
         .label = QStringLiteral("Точность установки тарифов"),
         .section = kSettings,
         .kind = Kind::Resolution,
         .enabled = [](const FormGating& g) { return g.radioTarifResolution; }},
        {.key = "count_mode",
         .label = QStringLiteral("Режим счета"),
         .section = kSettings,
         .kind = Kind::CountMode,
         .enabled = [](const FormGating& g) { return g.groupMode && g.radioTimeOnly; }},
        {.key = "count_mode_switch",
         .label = QStringLiteral("Переключать с таксометра"),
         .section = kSettings,
         .kind = Kind::Check,
         .check = &F::chkChangeMode,
         .enabled = [](const FormGating& g) { return g.groupMode && g.chkChangeMode; }},
        {.key = "impulses_per_km",
         .label = QStringLiteral("Датчик, установлено"),
         .section = kSettings,
         .kind = Kind::Integer,
         .text = &F::editCount,
         .unit = Unit::Fixed,
         .fixedUnit = QStringLiteral("имп./км")},
        {.key = "pullup_resistor",
         .label = QStringLiteral("Подтягивающий резистор"),
         .section = kSettings,
         .kind = Kind::Check,
         .check = &F::chkPullup},
        {.key = "currency",
         .label = QStringLiteral("Валюта"),
         .section = kSettings,
         .kind = Kind::Currency,
         .enabled = [](const FormGating& g) { return g.comboCurrency; }},
        {.key = "rounding",
         .label = QStringLiteral("Округление окончательной стоимости"),
         .section = kSettings,
         .kind = Kind::Check,
         .check = &F::chkIsRound,
         .shown = [](const FormGating& g) { return g.groupRound; },
         .enabled = [](const FormGating& g) { return g.chkIsRound; }},
        {.key = "rounding_step",
         .label = QStringLiteral("Округлять до"),
         .section = kSettings,
         .kind = Kind::Integer,
         .text = &F::editRoundFactor,
         .shown = [](const FormGating& g) { return g.groupRound; },
         .enabled = [](const FormGating& g) { return g.editRoundFactor; }},
        {.key = "rounding_mode",
         .label = QStringLiteral("Способ округления"),
         .section = kSettings,
         .kind = Kind::RoundingMode,
         .shown = [](const FormGating& g) { return g.groupRound; },
         .enabled = [](const FormGating& g) { return g.radioCeil || g.radioRound; }},
        {.key = "standstill_delay",
         .label = QStringLiteral("Задержка перед включением простоя"),
         .section = kSettings,
         .kind = Kind::Integer,
         .text = &F::editPreStandstillWaitSec,
         .unit = Unit::Fixed,
         .fixedUnit = QStringLiteral("сек."),
         .shown = [](const FormGating& g) { return g.groupPreStandstill; }},
        {.key = "counter_price",
         .label = QStringLiteral("Счетчик, цена"),
         .section = kCounters,
         .kind = Kind::Decimal,
         .text = &F::editFiscCntPrice,
         .unit = Unit::Currency,
         .shown = [](const FormGating& g) { return g.tabCounters; },
         .settable = false},
        {.key = "counter_time",
         .label = QStringLiteral("Счетчик, время в пути"),
         .section = kCounters,
         .kind = Kind::Text,
         .text = &F::editFiscCntTime,
         .unit = Unit::Fixed,
         .fixedUnit = QStringLiteral("ччч:мм:сс"),
         .shown = [](const FormGating& g) { return g.tabCounters; },
         .settable = false},
        {.key = "counter_distance",
         .label = QStringLiteral("Счетчик, расстояние"),
         .section = kCounters,
         .kind = Kind::Decimal,
         .text = &F::editFiscCntDist,
         .unit = Unit::Fixed,
         .fixedUnit = QStringLiteral("км"),
         .shown = [](const FormGating& g) { return g.tabCounters; },
         .settable = false},
        {.key = "counter_trips",
         .label = QStringLiteral("Счетчик, поездок"),
         .section = kCounters,
         .kind = Kind::Integer,
         .text = &F::editFiscCntCount,
         .unit = Unit::Fixed,
         .fixedUnit = QStringLiteral("шт."),
         .shown = [](const FormGating& g) { return g.tabCounters; },
         .settable = false},
    };
    return fields;
}

// Where the travel points go in the listing: before the wait group, as on the main page.
constexpr int kTravelPointsAfter = 6;

QString CurrencyUnitOf(const SettingsEditor& editor) {
    const QString& unit = editor.state().CurrencyUnit;
    return unit.isEmpty() ? QStringLiteral("руб.") : unit;
}

QString UnitOf(const FieldDef& def, const SettingsEditor& editor) {
    switch (def.unit) {
        case Unit::None:
            return {};
        case Unit::Currency:
            return CurrencyUnitOf(editor);
        case Unit::PerKm:
            return CurrencyUnitOf(editor) + QStringLiteral("/км");
        case Unit::PerMinute:
            return CurrencyUnitOf(editor) + QStringLiteral("/мин.");
        case Unit::Fixed:
            return def.fixedUnit;
    }
    return {};
}

QString LabelOf(const FieldDef& def, const FormGating& gating) {
    return def.label.isEmpty() ? gating.lblWaitPrice : def.label;
}

bool Shown(const FieldDef& def, const FormGating& g) { return !def.shown || def.shown(g); }
bool Enabled(const FieldDef& def, const FormGating& g) {
    return Shown(def, g) && (!def.enabled || def.enabled(g));
}

QString YesNo(bool on) { return on ? QStringLiteral("да") : QStringLiteral("нет"); }

// A number field always gives a number, or null where the box holds none (the boarding
// price "нет" of a firmware that keeps no boarding price): no strings among numbers.
QJsonValue NumberJson(const QString& text, Kind kind) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return QJsonValue(QJsonValue::Null);
    if (kind == Kind::Integer) {
        if (const std::optional<qint64> value = ParseInteger(trimmed)) return QJsonValue(*value);
        return QJsonValue(QJsonValue::Null);
    }
    return IsDecimalText(trimmed) ? QJsonValue(ParseDecimal(trimmed))
                                  : QJsonValue(QJsonValue::Null);
}

QString CurrencyText(const SettingsForm& form) {
    const QStringList& items = form.gating.comboCurrencyItems;
    if (form.comboCurrency < items.size()) return items.at(form.comboCurrency);
    return QStringLiteral("валюта №%1").arg(form.comboCurrency);
}

const QString kCeilText = QStringLiteral("Округлять в большую сторону");
const QString kRoundText = QStringLiteral("Округлять арифметически");
const QString kTimeOnlyText = QStringLiteral("Только время в пути");
const QString kDistanceAndWaitText = QStringLiteral("Расстояние и время простоя");

ListedField ListedOf(const FieldDef& def, const SettingsEditor& editor) {
    const SettingsForm& form = editor.form();
    ListedField field;
    field.key = QString::fromLatin1(def.key);
    field.label = LabelOf(def, form.gating);
    field.unit = UnitOf(def, editor);
    field.section = def.section;
    field.editable = def.settable && Enabled(def, form.gating);
    switch (def.kind) {
        case Kind::Decimal:
        case Kind::Integer:
            field.value = form.*def.text;
            field.json = NumberJson(field.value, def.kind);
            break;
        case Kind::Text:
            field.value = form.*def.text;
            field.json = field.value;
            break;
        case Kind::Check:
            field.value = YesNo(form.*def.check);
            field.json = form.*def.check;
            break;
        case Kind::Resolution:
            field.value = form.wholeUnits() ? QStringLiteral("1") : FormatTenths(1);
            field.json = form.wholeUnits() ? 1.0 : 0.1;
            break;
        case Kind::Currency:
            field.value = CurrencyText(form);
            field.json = form.comboCurrency;
            break;
        case Kind::CountMode:
            field.value = form.radioTimeOnly ? kTimeOnlyText : kDistanceAndWaitText;
            field.json = form.radioTimeOnly ? QStringLiteral("time_only")
                                            : QStringLiteral("distance_and_wait");
            break;
        case Kind::RoundingMode:
            field.value = form.radioCeil ? kCeilText : kRoundText;
            field.json = form.radioCeil ? QStringLiteral("up") : QStringLiteral("arithmetic");
            break;
    }
    return field;
}

void AppendTravelPoints(const SettingsEditor& editor, QList<ListedField>& fields) {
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
        field.unit = CurrencyUnitOf(editor) + QStringLiteral("/км");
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

std::optional<bool> ParseBool(const QString& text) {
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
std::optional<int> TravelPointRow(const QString& key) {
    static const QRegularExpression travelKey(QStringLiteral("^travel_point_(\\d+)$"));
    const QRegularExpressionMatch match = travelKey.match(key);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toInt();
}

SetResult Refused(SetOutcome outcome, const QString& message) { return {outcome, message}; }

SetResult BadValue(const QString& label, const QString& value, const QString& expected) {
    return Refused(SetOutcome::BadValue,
                   QStringLiteral("«%1»: значение «%2» не подходит, ожидается %3")
                       .arg(label, value, expected));
}

// The messages the editor gave for the change; none means it was taken.
SetResult EditorVerdict(SettingsEditor& editor) {
    const QStringList messages = editor.takeMessages();
    if (messages.isEmpty()) return {};
    return Refused(SetOutcome::BadValue, messages.join(QLatin1Char('\n')).trimmed());
}

SetResult SetTravelPoint(SettingsEditor& editor, int row, const QString& value) {
    SettingsForm& form = editor.form();
    const QString label = kTravelPointLabel + QString::number(row);
    const int firstUnused = form.TravelGrid.travelRowCount();
    if (row < 1 || row > TravelTable::kMaxRows) {
        return Refused(
            SetOutcome::UnknownKey,
            QStringLiteral("Точки пути нумеруются от 1 до %1").arg(TravelTable::kMaxRows));
    }
    if (value.trimmed().isEmpty()) {
        if (!form.TravelGrid.inUse(row)) {
            return Refused(SetOutcome::BadValue, QStringLiteral("«%1» нет").arg(label));
        }
        editor.DeleteTravelRow(row);
        return EditorVerdict(editor);
    }
    if (row > firstUnused) {
        return Refused(SetOutcome::BadValue,
                       QStringLiteral("«%1»: точки пути добавляются по порядку, следующая — №%2")
                           .arg(label)
                           .arg(firstUnused));
    }
    const QStringList parts = value.split(QLatin1Char(':'));
    if (parts.size() != 2) {
        return BadValue(label, value, QStringLiteral("КМ:ЦЕНА, например 3,0:12,5"));
    }
    const TravelPointCheck check = CheckTravelPoint(parts[0], parts[1], editor.state().IsOnes);
    if (!check.distance.ok() || !check.price.ok()) {
        return Refused(SetOutcome::BadValue,
                       (check.distance.message + check.price.message).trimmed());
    }
    const auto distance = static_cast<uint16_t>(*check.distance.value);
    const auto price = static_cast<uint16_t>(*check.price.value);
    if (row == firstUnused) {
        editor.AppendTravelPoint(distance, price);
    } else {
        editor.EditTravelPoint(row, distance, price);
    }
    return EditorVerdict(editor);
}

SetResult SetChoice(SettingsEditor& editor, const FieldDef& def, const QString& label,
                    const QString& value) {
    SettingsForm& form = editor.form();
    const QString word = value.trimmed().toLower();
    switch (def.kind) {
        case Kind::Resolution: {
            int item;
            if (word == QLatin1String("1")) {
                item = SettingsForm::kWholeUnitsItem;
            } else if (word == QLatin1String("0.1") || word == QLatin1String("0,1")) {
                item = SettingsForm::kTenthsItem;
            } else {
                return BadValue(label, value, QStringLiteral("0,1 или 1"));
            }
            if (form.radioTarifResolution == item) return {};
            form.radioTarifResolution = item;
            editor.UpdateTariffResolution();  // a user's switch: prices follow
            return EditorVerdict(editor);
        }
        case Kind::Currency: {
            static const QStringList codes = {QStringLiteral("rub"), QStringLiteral("kzt"),
                                              QStringLiteral("uzs")};
            const QStringList& items = form.gating.comboCurrencyItems;
            int index = codes.indexOf(word);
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
                return BadValue(
                    label, value,
                    QStringLiteral("одно из: %1").arg(items.join(QStringLiteral(", "))));
            }
            editor.ApplyCurrency(static_cast<uint8_t>(index));
            return EditorVerdict(editor);
        }
        case Kind::CountMode:
            if (word == QLatin1String("time_only")) {
                form.radioTimeOnly = true;
            } else if (word == QLatin1String("distance_and_wait")) {
                form.radioTimeOnly = false;
            } else {
                return BadValue(label, value, QStringLiteral("distance_and_wait или time_only"));
            }
            return {};
        case Kind::RoundingMode:
            if (word == QLatin1String("up")) {
                if (!form.gating.radioCeil) {
                    return Refused(SetOutcome::NotEditable,
                                   QStringLiteral("«%1»: таксометр с прошивкой %2 округляет только "
                                                  "арифметически")
                                       .arg(label, FirmwareVersionText(editor.state().FwVersion)));
                }
                form.radioCeil = true;
            } else if (word == QLatin1String("arithmetic")) {
                form.radioCeil = false;
            } else {
                return BadValue(label, value, QStringLiteral("up или arithmetic"));
            }
            return {};
        default:
            return {};
    }
}

}  // namespace

QList<ListedField> ListSettings(const SettingsEditor& editor) {
    const FormGating& gating = editor.form().gating;
    QList<ListedField> fields;
    int index = 0;
    for (const FieldDef& def : Fields()) {
        if (index++ == kTravelPointsAfter) AppendTravelPoints(editor, fields);
        if (!Shown(def, gating)) continue;
        // The CRC box only says "отсутствует" where the firmware has none.
        if (def.text == &SettingsForm::editCRC &&
            !FirmwareRules(editor.state().FwVersion).crcShown()) {
            continue;
        }
        ListedField field = ListedOf(def, editor);
        // Boxes the firmware keeps nothing for (the rounding step of 3.7) and identification
        // boxes a settings file leaves empty stay blank: there is nothing to list.
        if (field.value.isEmpty()) continue;
        fields.append(field);
    }
    return fields;
}

QString ListingLine(const ListedField& field) {
    QString line = field.label + QStringLiteral(": ") + field.value;
    if (!field.unit.isEmpty()) line += QLatin1Char(' ') + field.unit;
    return line;
}

QJsonObject ListingJson(const QList<ListedField>& fields) {
    QHash<QString, QJsonObject> sections;
    for (const ListedField& field : fields) {
        sections[QString::fromLatin1(SectionName(field.section))].insert(field.key, field.json);
    }
    QJsonObject result;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) result.insert(it.key(), *it);
    return result;
}

QList<FieldChange> CompareListings(const QList<ListedField>& before,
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

QString ChangeLine(const FieldChange& change) {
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

QList<ListedKey> ListedKeys() {
    QList<ListedKey> keys;
    int index = 0;
    for (const FieldDef& def : Fields()) {
        if (index++ == kTravelPointsAfter) {
            for (int row = 1; row <= TravelTable::kMaxRows; ++row) {
                keys.append({kTravelPointKey + QString::number(row),
                             kTravelPointLabel + QString::number(row), true});
            }
        }
        const QString key = QString::fromLatin1(def.key);
        const bool known = std::any_of(keys.cbegin(), keys.cend(),
                                       [&](const ListedKey& listed) { return listed.key == key; });
        if (known) continue;  // the boarding price of either layout
        keys.append(
            {key, def.label.isEmpty() ? QStringLiteral("Цена простоя") : def.label, def.settable});
    }
    return keys;
}

bool IsTravelPointKey(const QString& key) { return TravelPointRow(key).has_value(); }

bool IsListedKey(const QString& key) {
    if (TravelPointRow(key)) return true;
    return std::any_of(Fields().cbegin(), Fields().cend(),
                       [&key](const FieldDef& def) { return QLatin1String(def.key) == key; });
}

SetResult SetListedField(SettingsEditor& editor, const QString& key, const QString& value) {
    const QString fw = FirmwareVersionText(editor.state().FwVersion);
    SettingsForm& form = editor.form();
    if (const std::optional<int> row = TravelPointRow(key)) {
        if (!form.gating.pnlTravelPoints) {
            return Refused(SetOutcome::NotEditable,
                           QStringLiteral("Точек пути нет у таксометра с прошивкой %1").arg(fw));
        }
        return SetTravelPoint(editor, *row, value);
    }
    const FieldDef* found = nullptr;
    bool known = false;
    for (const FieldDef& def : Fields()) {
        if (QLatin1String(def.key) != key) continue;
        known = true;
        if (Shown(def, form.gating)) found = &def;
    }
    if (!known) {
        return Refused(SetOutcome::UnknownKey, QStringLiteral("Неизвестный ключ «%1»").arg(key));
    }
    if (!found) {
        return Refused(SetOutcome::NotEditable,
                       QStringLiteral("Ключа «%1» нет у таксометра с прошивкой %2").arg(key, fw));
    }
    const FieldDef& def = *found;
    const QString label = LabelOf(def, form.gating);
    if (!def.settable) {
        return Refused(SetOutcome::NotEditable,
                       QStringLiteral("«%1» только для чтения").arg(label));
    }
    if (!Enabled(def, form.gating)) {
        return Refused(SetOutcome::NotEditable,
                       QStringLiteral("«%1» не изменяется при этих настройках таксометра с "
                                      "прошивкой %2")
                           .arg(label, fw));
    }
    switch (def.kind) {
        case Kind::Decimal:
        case Kind::Integer:
        case Kind::Text:
            form.*def.text = value;
            return {};
        case Kind::Check: {
            const std::optional<bool> on = ParseBool(value);
            if (!on) return BadValue(label, value, QStringLiteral("да или нет (1 или 0)"));
            form.*def.check = *on;
            if (def.check == &SettingsForm::chkIsRound) editor.UpdateRoundingControls();
            return {};
        }
        default:
            return SetChoice(editor, def, label, value);
    }
}

}  // namespace zr58
