/*
 * Carries settings from one firmware's layout to another's and reports what became of each field.
 * Both editors are listed, carrySettings moves the source's settable values into a block built
 * from the target's boxes, and that block is shown in a copy of the target. Matching the listings
 * by key then sorts the fields into carried, left out and kept, which the report functions turn
 * into lines. The rest puts a settings file into an editor and tells which firmwares a file may
 * come from and when a conversion is needed.
 */
#include "settingsconversion.h"

#include "core/settingsfile.h"
#include "settingrows.h"
#include "settingslisting.h"
#include "settingsvalues.h"

namespace zr58 {

namespace {

QList<ListedField> settableFields(const SettingsEditor& editor) {
    QList<ListedField> fields = listSettings(editor);
    fields.removeIf(
        [](const ListedField& f) { return f.section != ListedSection::Settings || !f.editable; });
    return fields;
}

// Null when the key is not listed, which callers use as the test for a field being present. The
// pointer is good only while the list lives unchanged.
const ListedField* find(const QList<ListedField>& fields, const QString& key) {
    for (const ListedField& field : fields) {
        if (field.key == key) return &field;
    }
    return nullptr;
}

// The source's values a user of its window could set: what its boxes hold, without the
// fields its firmware or its own choices keep from the user (the mode switch with whole
// units on 3.0).
SettingsValues settableValues(const SettingsEditor& source, const QList<ListedField>& fields) {
    SettingsValues values = valuesOf(source);
    values.fields.removeIf([&fields](const QMap<QString, qint64>::iterator& it) {
        return find(fields, it.key()) == nullptr;
    });
    // Travel points are held apart from the keyed fields, so the filter above does not reach them.
    // The first point's key stands for the whole table.
    if (!find(fields, travelPointKey(1))) values.travel.clear();
    return values;
}

// The reason the carry gave for leaving out a key.
QString reasonOf(const CarriedSettings& carry, const QString& key, uint16_t to) {
    // The first refusal with the key gives the reason. Without one the field counts as not kept by
    // the target firmware, and compareAcrossGenerations relies on that exact text.
    for (const Refusal& refusal : carry.leftOut) {
        if (refusal.key() == key) return refusal.line;
    }
    return notKeptText(to);
}

// Counts upward from point 1 and stops at the first missing key, so the points must be numbered
// without gaps.
int travelRows(const QList<ListedField>& fields) {
    int rows = 0;
    while (find(fields, travelPointKey(rows + 1))) ++rows;
    return rows;
}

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
    const uint16_t from = source.state().FwVersion;
    const uint16_t to = target.state().FwVersion;
    const QList<ListedField> sourceFields = settableFields(source);
    const QList<ListedField> targetFields = settableFields(target);

    // The target's own settings are what its boxes hold, built.
    SettingsEditor own = target;
    // The build starts from the target's stored image and runs on a copy, as `target` is const.
    SettingsBlock base = own.state().settings;
    own.buildWorkCopy(base);
    const CarriedSettings carry = carrySettings(settableValues(source, sourceFields), base, to);

    // The members are filled by position, so this list must follow their order in
    // SettingsConversion.
    SettingsConversion conversion{from, to, {}, target, carry.refusals};
    SettingsEditor& result = conversion.result;
    result.state().settings = carry.block;
    result.ShowSettingsBlock();
    // What showing the block left in the editor is taken out and dropped; the refusals that decide
    // ok() are those of the carry, stored above.
    result.takeMessages();
    result.takeMarks();
    result.takeRefusals();

    // Listed from the carried block itself rather than from the boxes, so the report gives the
    // values as the block holds them under the target firmware.
    const QList<ListedField> after =
        listSettings(decodeSettings(carry.block, to),
                     readingsOf(carry.block, result.form().editSerialNum, result.form().editCRC));
    for (const ListedField& field : sourceFields) {
        if (!carry.carried.contains(field.key)) continue;
        const ListedField* now = find(after, field.key);
        conversion.fields.append({field.key,
                                  now ? now->label : field.label,
                                  field.value,
                                  now ? now->value : QString(),
                                  now ? now->unit : field.unit,
                                  FieldFate::Carried,
                                  {}});
    }
    // The travel table goes whole: the target's points beyond the carried ones go.
    if (carry.carried.contains(travelPointKey(1))) {
        const int carriedRows = travelRows(after);
        // With three points carried onto a target that had five, rows 4 and 5 are added as
        // "удалена" with both values empty. The lookup below cannot fail, because travelRows
        // counted these same keys in the same list.
        for (int row = carriedRows + 1; row <= travelRows(targetFields); ++row) {
            const ListedField* was = find(targetFields, travelPointKey(row));
            conversion.fields.append({was->key, was->label, QString(), QString(), was->unit,
                                      FieldFate::Carried, QStringLiteral("удалена")});
        }
    }
    // A second pass over the same fields, so that those left out follow all the carried ones, as
    // the order of `fields` promises.
    for (const ListedField& field : sourceFields) {
        if (carry.carried.contains(field.key)) continue;
        conversion.fields.append({field.key, field.label, field.value, QString(), field.unit,
                                  FieldFate::LeftOut, reasonOf(carry, field.key, to)});
    }
    const bool sourcePoints = find(sourceFields, travelPointKey(1)) != nullptr;
    // Whatever the target lists and the source does not is kept. When the source has points, the
    // target's are skipped here, since the table is carried as a whole and not point by point.
    for (const ListedField& field : after) {
        if (!field.editable || field.section != ListedSection::Settings ||
            find(sourceFields, field.key) || (sourcePoints && isTravelPointKey(field.key)))
            continue;
        conversion.fields.append(
            {field.key, field.label, QString(), field.value, field.unit, FieldFate::Kept, {}});
    }
    return conversion;
}

std::optional<SettingsEditor> editorForFile(const QByteArray& file, uint16_t fw,
                                            const SettingsEditor& base, QStringList* messages) {
    SettingsEditor shown = base;
    SettingsBlock work = shown.state().settings;
    // The boxes are built before the firmware is switched below, while the editor still has the
    // version they were filled under. The file is then decoded over this image.
    shown.buildWorkCopy(work);
    EditorState& state = shown.state();
    state.settings = work;
    state.FwVersion = fw;
    if (decodeSettingsFile(file, state.settings, state.FwVersion) != DecodeStatus::Loaded)
        return std::nullopt;
    shown.ShowSettingsBlock();
    shown.takeMarks();
    const QStringList said = shown.takeMessages();
    if (messages) *messages = said;
    return shown;
}

bool crossesGeneration(SettingsFileKind kind, uint16_t fw) {
    return FirmwareRules(fw).fileKind() != kind;
}

bool crossesLayout(uint16_t from, uint16_t to) {
    return !FirmwareRules(from).sameSettingsLayout(FirmwareRules(to));
}

QList<uint16_t> firmwaresOfKind(SettingsFileKind kind) {
    QList<uint16_t> versions;
    // The high byte is the major version and the low byte the minor, so 0x0206 is 2.6. Many words
    // in the range are no release and are filtered out. The loop ends only while kNewestSupported
    // is below 0xFFFF, where the counter would wrap.
    for (uint16_t word = 0x0101; word <= kNewestSupported; ++word) {
        if (IsValidFirmwareVersion(word) && FirmwareRules(word).fileKind() == kind)
            versions << word;
    }
    return versions;
}

QList<FirmwareChoice> fileLayoutChoices(const QByteArray& file, SettingsFileKind kind,
                                        uint16_t fw) {
    // The question arises only for a file of this one kind, on a firmware of the same generation
    // that lets the resolution be chosen; otherwise there is nothing to ask.
    if (kind != SettingsFileKind::Options || crossesGeneration(kind, fw) ||
        !FirmwareRules(fw).resolutionSelectable())
        return {};
    constexpr uint16_t kForcedTenths = 0x0206;
    SettingsBlock block;
    uint16_t unused = fw;
    if (decodeSettingsFile(file, block, unused) != DecodeStatus::Loaded) return {};
    const SettingsValues asOwn = decodeSettings(block, fw);
    const SettingsValues asTenths = decodeSettings(block, kForcedTenths);
    // The same bytes are decoded under both firmwares and only the travel points are compared. If
    // they agree, no choice is offered.
    if (asOwn.travel == asTenths.travel) return {};
    return {{kForcedTenths, QStringLiteral("2.5–2.6 (цены в десятых)")},
            {fw, QStringLiteral("2.7–2.9 (точность из файла)")}};
}

QString conversionLine(const ConvertedField& field) {
    const auto withUnit = [&field](const QString& value) {
        return field.unit.isEmpty() ? value : value + QLatin1Char(' ') + field.unit;
    };
    switch (field.fate) {
        case FieldFate::Carried:
            // A carried field with no earlier value is a removed travel point, so its reason is
            // printed in place of the two values.
            if (field.before.isEmpty())
                return QStringLiteral("%1: %2").arg(field.label, field.reason);
            // Only the new value gets the unit, because field.unit is the target's here: "3 → 3,0
            // руб./мин.".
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
    for (const auto& group : groups) {
        const QList<ConvertedField> fields = conversion.withFate(group.fate);
        // A fate with no fields gets no heading, so a conversion without fields gives the title
        // line alone.
        if (fields.isEmpty()) continue;
        lines << group.heading;
        for (const ConvertedField& field : fields)
            lines << QStringLiteral("  ") + conversionLine(field);
    }
    return lines;
}

}  // namespace zr58
