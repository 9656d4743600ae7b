/*
 * Carries the settings of one editor onto a copy of another, which may run different firmware, and
 * records for each field whether it was carried, left out with a reason, or kept from the target.
 * Values go through setListedField as if typed, then a trial build finds those a save would
 * refuse, and these return to the target's own value. The outcome is read from the target's
 * listing after a final build and show, because only the target knows which fields it has. The
 * rest loads a settings file into an editor copy and turns a conversion into report lines.
 */
#include "settingsconversion.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <cmath>

#include "core/settingsfile.h"
#include "settingrows.h"
#include "settingslisting.h"

namespace zr58 {

namespace {

const QString kTravelPointPrefix = QStringLiteral("travel_point_");
// Settings that change how other values read are carried first: the resolution rescales
// prices, the currency names their unit.
const QStringList kCarriedFirst = {QStringLiteral("resolution"), QStringLiteral("currency"),
                                   QStringLiteral("count_mode")};
// Each round that continues has removed at least one carried field, so the rounds would end by
// themselves; this caps the number of trial builds.
constexpr int kMaxCheckRounds = 8;

// Only what the editor can set at this moment is listed, so a field that another setting has
// switched off is missing here.
QList<ListedField> settableFields(const SettingsEditor& editor) {
    QList<ListedField> fields = listSettings(editor);
    fields.removeIf(
        [](const ListedField& f) { return f.section != ListedSection::Settings || !f.editable; });
    return fields;
}

bool isTravelPoint(const QString& key) { return key.startsWith(kTravelPointPrefix); }

// A number as the target's box takes it whatever its scale: "3" rather than "3,0" for a
// box of whole units, "2.5" for one of tenths or halves.
QString numberText(double value) {
    // A whole value goes through an integer so that no decimal part appears. Otherwise ten
    // significant digits hide binary noise: 0.30000000000000004 gives "0.3".
    if (value == std::floor(value)) return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 10);
}

// The value as setListedField takes it back, in no unit's own format.
QString settableText(const ListedField& field) {
    // Numbers come from the JSON value, not from the shown text, so the source's scale and decimal
    // sign do not reach the target. A travel point with from_km 3 and price_per_km 12.5 becomes
    // "3:12.5". Strings other than the two modes fall through to the shown text.
    if (field.json.isDouble()) return numberText(field.json.toDouble());
    if (field.json.isString() &&
        (field.key == QLatin1String("count_mode") || field.key == QLatin1String("rounding_mode")))
        return field.json.toString();
    if (field.json.isObject()) {
        const QJsonObject point = field.json.toObject();
        return numberText(point.value(QStringLiteral("from_km")).toDouble()) + QLatin1Char(':') +
               numberText(point.value(QStringLiteral("price_per_km")).toDouble());
    }
    return field.value;
}

const ListedField* find(const QList<ListedField>& fields, const QString& key) {
    for (const ListedField& field : fields) {
        if (field.key == key) return &field;
    }
    return nullptr;
}

// The key of the setting a control belongs to.
QString keyOfWidget(const QString& widget) {
    // The travel points row is skipped because it stands for the whole table, while listed points
    // have numbered keys of their own. An unmatched control gives an empty key, which checkAsSave
    // then passes over.
    for (const SettingRow& row : settingRows()) {
        if (QLatin1String(row.widget) == widget && row.kind != ListedKind::TravelPoints)
            return QString::fromLatin1(row.key);
    }
    return {};
}

// The rounding choices live beside the rounding step; a firmware that keeps no step (3.7)
// shows rounding off after every read: none of them is kept there.
bool keptByFirmware(const QString& key, uint16_t fw) {
    if (key.startsWith(QLatin1String("rounding"))) return FirmwareRules(fw).roundingStep();
    return true;
}

// Whether the build's error lines name the field, by its check's title.
bool namedIn(const QString& lines, const QString& key, uint16_t fw) {
    const FirmwareRules rules(fw);
    for (const SettingRow& row : settingRows()) {
        // Several rows can share a key, so only those in the target's layout count, and a row
        // without a title cannot be recognised in the error lines.
        if (QLatin1String(row.key) != key || row.title.isEmpty() || !rowInLayout(row, rules))
            continue;
        if (lines.contains(row.title)) return true;
    }
    return false;
}

QString notInTarget(uint16_t to) {
    return QStringLiteral("нет у прошивки %1").arg(FirmwareVersionText(to));
}

// Performs one conversion per object. m_source and m_target are snapshots taken at construction,
// while m_result is the working copy that every step changes. The order in run() matters: values
// are carried, then checked, then built and shown, and only then can the listing tell which of
// them the target really keeps.
class Converter {
public:
    Converter(const SettingsEditor& source, const SettingsEditor& target)
        : m_source(settableFields(source)),
          m_target(settableFields(target)),
          m_from(source.state().FwVersion),
          m_to(target.state().FwVersion),
          m_result(target) {
        // Values the source shows but does not keep are dropped here, before any pointer into
        // m_source is taken; later removals would leave m_carried pointing at the wrong elements.
        m_source.removeIf([this](const ListedField& f) { return !keptByFirmware(f.key, m_from); });
    }

    SettingsConversion run() {
        // Messages and marks left in the copy of the target are discarded, so that they are not
        // taken for results of this conversion.
        m_result.takeMessages();
        m_result.takeMarks();
        carryInOrder();
        carryTravelPoints();
        checkAsSave();
        showBuilt();
        dropUnkept();
        return finish();
    }

private:
    void carryInOrder() {
        for (const QString& key : kCarriedFirst) {
            if (const ListedField* field = find(m_source, key)) carry(*field);
        }
        // What the first ones switch on or off (the mode switch with whole units) follows
        // once the target shows them.
        showBuilt();
        for (const ListedField& field : m_source) {
            if (!kCarriedFirst.contains(field.key) && !isTravelPoint(field.key)) carry(field);
        }
    }

    // The target's boxes built into its image (every accepted field) and shown again.
    void showBuilt() {
        // The build starts from the current image, so whatever it does not write keeps its bytes.
        // Showing the image again refreshes which fields are available after a switch has changed.
        SettingsBlock work = m_result.state().settings;
        m_result.buildWorkCopy(work);
        m_result.state().settings = work;
        m_result.ShowSettingsBlock();
        m_result.takeMessages();
        m_result.takeMarks();
    }

    // A field the target took but keeps no value for, or offers no choice of (3.7 rounds
    // arithmetically only, keeps no rounding step), is not carried.
    void dropUnkept() {
        const QList<ListedField> now = listSettings(m_result);
        // The loop walks m_source and not m_carried because entries are removed from the hash on
        // the way; it also keeps the left-out fields in listing order.
        for (const ListedField& field : m_source) {
            if (!m_carried.contains(field.key)) continue;
            const ListedField* there = find(now, field.key);
            if (there && there->editable) continue;
            m_carried.remove(field.key);
            leaveOut(field, notInTarget(m_to));
        }
    }

    // Whether the target has the field is the target's own answer: a field another field
    // switches on (the rounding step) is there once the switch has been carried.
    void carry(const ListedField& field) {
        if (!keptByFirmware(field.key, m_to)) {
            leaveOut(field, notInTarget(m_to));
            return;
        }
        const SetResult set = setListedField(m_result, field.key, settableText(field));
        m_result.takeMessages();
        if (set.outcome == SetOutcome::NotEditable || set.outcome == SetOutcome::UnknownKey) {
            // If the target listed the field as settable at the start, the firmware does have it
            // and the setter's own message explains the refusal; otherwise the firmware is given
            // as the reason.
            leaveOut(field, find(m_target, field.key) ? set.message : notInTarget(m_to));
            return;
        }
        if (set.outcome != SetOutcome::Done) {
            leaveOut(field, set.message);
            return;
        }
        m_carried.insert(field.key, &field);
    }

    // The travel table goes whole: the target's rows give way to the source's.
    void carryTravelPoints() {
        QList<const ListedField*> points;
        for (const ListedField& field : m_source) {
            if (isTravelPoint(field.key)) points << &field;
        }
        if (points.isEmpty()) return;
        // The first point stands for the whole table: a target that does not list it takes no
        // travel points, and all of them are left out.
        if (!find(m_target, points.front()->key)) {
            for (const ListedField* point : points) leaveOut(*point, notInTarget(m_to));
            return;
        }
        int targetRows = 0;
        while (find(m_target, kTravelPointPrefix + QString::number(targetRows + 1))) ++targetRows;
        // Rows are cleared from the last down to the second, so no gap opens in the middle, and
        // the first is overwritten in place. With five target rows and three source points, rows
        // 5, 4, 3 and 2 are cleared, and 5 and 4 are recorded as removed since nothing replaces
        // them.
        for (int row = targetRows; row > 1; --row) {
            setListedField(m_result, kTravelPointPrefix + QString::number(row), QString());
            if (row > points.size()) m_removedPoints << row;
        }
        for (const ListedField* point : points) {
            const SetResult set = setListedField(m_result, point->key, settableText(*point));
            m_result.takeMessages();
            // One refused point ends the table: if the second of three is refused, the first stays
            // carried and the second and third are left out.
            if (set.outcome != SetOutcome::Done) {
                leaveOut(*point, set.message);
                // Later points cannot follow a point that is missing.
                for (qsizetype i = points.indexOf(point) + 1; i < points.size(); ++i)
                    leaveOut(*points[i], QStringLiteral("следует за пропущенной точкой"));
                break;
            }
            m_carried.insert(point->key, point);
        }
    }

    // What a save would refuse goes back to the target's own value and is left out.
    void checkAsSave() {
        for (int round = 0; round < kMaxCheckRounds; ++round) {
            // The build goes into a throwaway copy, since only its error lines and marks are
            // wanted here.
            SettingsBlock work = m_result.state().settings;
            const QString lines = m_result.buildWorkCopy(work);
            const QList<FieldMark> marks = m_result.takeMarks();
            m_result.takeMessages();
            if (lines.isEmpty()) return;
            QSet<QString> refused;
            for (const FieldMark& mark : marks) {
                if (!mark.accepted) refused.insert(keyOfWidget(mark.name));
            }
            // A box whose line leaves its colour alone (the legacy wait price) is named.
            for (auto it = m_carried.cbegin(); it != m_carried.cend(); ++it) {
                if (namedIn(lines, it.key(), m_to)) refused.insert(it.key());
            }
            bool undone = false;
            for (const QString& key : std::as_const(refused)) {
                // A refused control whose field was not carried gives null here and is skipped,
                // because its value is the target's own and there is nothing to undo.
                const ListedField* field = m_carried.value(key);
                if (!field) continue;
                m_carried.remove(key);
                if (const ListedField* own = find(m_target, key))
                    setListedField(m_result, key, settableText(*own));
                m_result.takeMessages();
                leaveOut(*field, QStringLiteral("не укладывается в пределы прошивки %1")
                                     .arg(FirmwareVersionText(m_to)));
                undone = true;
            }
            // The remaining error lines concern no carried field, so another round would change
            // nothing. After an undo the build is repeated, because the restored values may alter
            // what the other checks find.
            if (!undone) return;
        }
    }

    SettingsConversion finish() {
        // The image is shown again only if the build succeeded, so the listing below reads the
        // values as the block holds them.
        if (m_result.BuildSettingsBlock()) m_result.ShowSettingsBlock();
        m_result.takeMessages();
        m_result.takeMarks();
        const QList<ListedField> after = listSettings(m_result);
        // The result is copied here, so every change to m_result has to be made before this point.
        SettingsConversion conversion{m_from, m_to, {}, m_result};
        // Going through m_source gives the report the listing's order, which a walk over the hash
        // would not.
        for (const ListedField& field : m_source) {
            if (!m_carried.contains(field.key)) continue;
            const ListedField* now = find(after, field.key);
            conversion.fields.append({field.key,
                                      now ? now->label : field.label,
                                      field.value,
                                      now ? now->value : QString(),
                                      now ? now->unit : field.unit,
                                      FieldFate::Carried,
                                      {}});
        }
        for (const int row : m_removedPoints) {
            // The deleted row is looked up in the snapshot, as the result no longer has it. The
            // lookup cannot fail, because the row numbers were counted from this same list.
            const ListedField* was = find(m_target, kTravelPointPrefix + QString::number(row));
            conversion.fields.append({was->key, was->label, QString(), QString(), was->unit,
                                      FieldFate::Carried, QStringLiteral("удалена")});
        }
        conversion.fields.append(m_leftOut);
        // When the source brought travel points, its table replaced the target's whole, so points
        // still in the result are not reported as kept.
        const bool sourcePoints = find(m_source, kTravelPointPrefix + QLatin1Char('1')) != nullptr;
        for (const ListedField& field : after) {
            if (!field.editable || field.section != ListedSection::Settings ||
                find(m_source, field.key) || (sourcePoints && isTravelPoint(field.key)) ||
                !keptByFirmware(field.key, m_to))
                continue;
            conversion.fields.append(
                {field.key, field.label, QString(), field.value, field.unit, FieldFate::Kept, {}});
        }
        return conversion;
    }

    void leaveOut(const ListedField& field, const QString& reason) {
        m_leftOut.append({field.key, field.label, field.value, QString(), field.unit,
                          FieldFate::LeftOut, reason});
    }

    QList<ListedField> m_source;
    QList<ListedField> m_target;
    uint16_t m_from;
    uint16_t m_to;
    SettingsEditor m_result;
    // Values point into m_source, which must not be altered once carrying has begun.
    QHash<QString, const ListedField*> m_carried;
    QList<ConvertedField> m_leftOut;
    // Row numbers of the target's travel table beyond the source's last point, highest first.
    QList<int> m_removedPoints;
};

}  // namespace

QList<ConvertedField> SettingsConversion::withFate(FieldFate fate) const {
    QList<ConvertedField> chosen;
    for (const ConvertedField& field : fields) {
        if (field.fate == fate) chosen << field;
    }
    return chosen;
}

QStringList SettingsConversion::keys(FieldFate fate) const {
    QStringList chosen;
    for (const ConvertedField& field : withFate(fate)) chosen << field.key;
    return chosen;
}

SettingsConversion convertSettings(const SettingsEditor& source, const SettingsEditor& target) {
    return Converter(source, target).run();
}

std::optional<SettingsEditor> editorForFile(const QByteArray& file, uint16_t fw,
                                            const SettingsEditor& base, QStringList* messages) {
    SettingsEditor shown = base;
    SettingsBlock work = shown.state().settings;
    // The base's boxes are built under its own firmware before the version is changed below.
    // Sections the file does not hold then keep what the boxes show, and a failed decode costs
    // only this copy.
    shown.buildWorkCopy(work);
    WindowState& state = shown.state();
    state.settings = work;
    state.FwVersion = fw;
    if (decodeSettingsFile(file, state.settings, state.FwVersion) != DecodeStatus::Loaded)
        return std::nullopt;
    shown.ShowSettingsBlock();
    shown.takeMarks();
    // The messages are taken even when the caller does not want them, so the returned editor does
    // not carry them along.
    const QStringList said = shown.takeMessages();
    if (messages) *messages = said;
    return shown;
}

bool crossesGeneration(SettingsFileKind kind, uint16_t fw) {
    return FirmwareRules(fw).fileKind() != kind;
}

QList<uint16_t> firmwaresOfKind(SettingsFileKind kind) {
    QList<uint16_t> versions;
    // Walks the version words upwards and skips those that are no valid version, so the list comes
    // out in ascending order.
    for (uint16_t word = 0x0101; word <= kNewestSupported; ++word) {
        if (IsValidFirmwareVersion(word) && FirmwareRules(word).fileKind() == kind)
            versions << word;
    }
    return versions;
}

QString conversionLine(const ConvertedField& field) {
    const auto withUnit = [&field](const QString& value) {
        return field.unit.isEmpty() ? value : value + QLatin1Char(' ') + field.unit;
    };
    switch (field.fate) {
        case FieldFate::Carried:
            // An empty "before" is how finish() records a deleted travel row, so the reason is
            // printed in place of two values.
            if (field.before.isEmpty())
                return QStringLiteral("%1: %2").arg(field.label, field.reason);
            // The unit follows the new value only: "3,0" carried as "3" with the unit "км" reads
            // "3,0 → 3 км".
            return QStringLiteral("%1: %2 → %3")
                .arg(field.label, field.before, withUnit(field.after));
        case FieldFate::LeftOut:
            return QStringLiteral("%1: %2 — %3")
                .arg(field.label, withUnit(field.before), field.reason);
        case FieldFate::Kept:
            return QStringLiteral("%1: %2").arg(field.label, withUnit(field.after));
    }
    return {};
}

QStringList conversionReport(const SettingsConversion& conversion) {
    QStringList lines;
    lines << QStringLiteral("Перенос настроек с прошивки %1 на прошивку %2")
                 .arg(FirmwareVersionText(conversion.from), FirmwareVersionText(conversion.to));
    const struct {
        FieldFate fate;
        QString heading;
    } groups[] = {{FieldFate::Carried, QStringLiteral("Переносятся:")},
                  {FieldFate::LeftOut, QStringLiteral("Не переносятся:")},
                  {FieldFate::Kept, QStringLiteral("Остаются как были:")}};
    // Groups appear in this fixed order, and one without fields gets no heading; a conversion with
    // no fields at all gives the title line alone.
    for (const auto& group : groups) {
        const QList<ConvertedField> fields = conversion.withFate(group.fate);
        if (fields.isEmpty()) continue;
        lines << group.heading;
        for (const ConvertedField& field : fields)
            lines << QStringLiteral("  ") + conversionLine(field);
    }
    return lines;
}

}  // namespace zr58
