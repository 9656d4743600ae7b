/*
 * Lists the fields in which a settings file differs from what an editor shows. The layouts of the
 * two firmwares choose the path: within one layout the file is shown in a copy of the editor and
 * the two listings are compared; across layouts the file is converted onto the editor's settings
 * and each field's fate decides whether it becomes a change. The second path gathers its changes
 * as file to editor and swaps the sides at the end when the caller wants the other direction. The
 * caller's editor is const, so the work is done on copies.
 */
#include "settingscomparison.h"

#include <utility>

#include "core/settingsfile.h"
#include "settingsconversion.h"
#include "settingseditor.h"
#include "settingsvalues.h"

namespace zr58 {

namespace {

// Fields the user cannot edit stay in, unlike in settableFields of the conversion, so within one
// layout a difference in such a field is still listed.
QList<ListedField> settingsFields(const SettingsEditor& editor) {
    QList<ListedField> fields = listSettings(editor);
    fields.removeIf([](const ListedField& f) { return f.section != ListedSection::Settings; });
    return fields;
}

}  // namespace

namespace {

// The pointer leads into the given list, which must outlive it and stay unchanged; null when no
// field has the key.
const ListedField* findField(const QList<ListedField>& fields, const QString& key) {
    for (const ListedField& field : fields) {
        if (field.key == key) return &field;
    }
    return nullptr;
}

// A file of another layout against the editor: what differs once the file is carried
// onto the editor's settings, each side in its own firmware's words. A field left out is
// the file's alone, one kept the editor's alone.
FileComparison compareAcrossGenerations(const SettingsEditor& editor, const QByteArray& file,
                                        SettingsFileKind kind, uint16_t firmware) {
    FileComparison comparison;
    const uint16_t fileFw = firmware != 0 ? firmware : assumedFirmwareFor(kind);
    // The base is a headless editor, not the caller's: the caller's block is laid out for another
    // firmware, and its bytes would be misread under the file's.
    const std::optional<SettingsEditor> fileSide =
        editorForFile(file, fileFw, SettingsEditor::headless());
    if (!fileSide) return comparison;
    const SettingsConversion conversion = convertSettings(*fileSide, editor);
    const QList<ListedField> editorFields = settingsFields(editor);
    // Read after the carry, so these values are already in the editor's units and resolution and
    // can be set against editorFields directly.
    const QList<ListedField> carried = settingsFields(conversion.result);
    QList<FieldChange> changes;  // file → editor
    for (const ConvertedField& field : conversion.fields) {
        const ListedField* mine = findField(editorFields, field.key);
        switch (field.fate) {
            case FieldFate::Carried: {
                const ListedField* now = findField(carried, field.key);
                // A match in either form is enough. A file's whole "3" carried as "3,0" adds
                // nothing when the editor shows "3,0"; when it shows "3,5", the change reads "3"
                // to "3,5", the file's side in its own words. A travel point the carry removed is
                // missing from `carried`, so it is listed with an empty file side.
                if (mine && now && (now->json == mine->json || now->value == mine->value)) break;
                changes.append({field.key, field.label, field.before,
                                mine ? mine->value : QString(), mine ? mine->unit : field.unit});
                break;
            }
            case FieldFate::LeftOut:
                changes.append({field.key, field.label, field.before, QString(), field.unit});
                // The reason's text tells the cases apart: reasonOf falls back to this same line
                // when the carry gave no refusal for the key. A value refused with another line is
                // a change but not an absent key.
                if (field.reason == notKeptText(editor.state().FwVersion))
                    comparison.absentKeys << field.key;
                break;
            case FieldFate::Kept:
                changes.append({field.key, field.label, QString(), field.after, field.unit});
                break;
        }
    }
    comparison.changes = changes;
    // A history entry knows its firmware; a file only its generation.
    const QString made =
        firmware != 0
            ? QStringLiteral("Настройки сделаны на прошивке %1").arg(FirmwareVersionText(fileFw))
            : QStringLiteral("Настройки сделаны для прошивок %1 (взята прошивка %2)")
                  .arg(fileGenerationText(kind), FirmwareVersionText(fileFw));
    comparison.generationNote =
        made + QStringLiteral(
                   ", а в окне — для прошивки %1: сравнение через перенос настроек, каждая "
                   "сторона показана по своей прошивке; «—» — поля нет или оно не переносится")
                   .arg(FirmwareVersionText(editor.state().FwVersion));
    return comparison;
}

}  // namespace

std::optional<FileComparison> compareSettingsFile(const SettingsEditor& editor,
                                                  const QByteArray& file, uint16_t firmware,
                                                  ChangeDirection direction) {
    const std::optional<SettingsFileKind> kind = settingsFileKind(file);
    // Only a shortfall is refused here; a file longer than its kind needs passes this test.
    if (!kind || file.size() < settingsFileLength(*kind)) return std::nullopt;
    const uint16_t editorFw = editor.state().FwVersion;
    const SettingsFileKind editorKind = FirmwareRules(editorFw).fileKind();
    // A file read as the editor's own firmware when of its generation; 0 stays "not known".
    const uint16_t fileFw =
        firmware != 0 ? firmware : (*kind == editorKind ? editorFw : assumedFirmwareFor(*kind));
    if (crossesLayout(fileFw, editorFw)) {
        // The caller's `firmware` is passed on, not fileFw, so that 0 still reaches the note,
        // which then names the generation and the version assumed. An assumed version gets here
        // only when the kinds differ, and both functions take it from assumedFirmwareFor.
        FileComparison comparison = compareAcrossGenerations(editor, file, *kind, firmware);
        if (direction == ChangeDirection::EditorToFile) {
            for (FieldChange& change : comparison.changes) std::swap(change.before, change.after);
        }
        return comparison;
    }

    // Sections the file does not hold keep what the boxes hold, not an older image.
    QStringList messages;
    const std::optional<SettingsEditor> shown = editorForFile(file, fileFw, editor, &messages);
    if (!shown) return std::nullopt;

    FileComparison comparison;
    for (const QString& message : std::as_const(messages))
        comparison.fileMessages << message.trimmed();
    // The order of the arguments carries the direction, so no swap follows as it does across
    // layouts.
    comparison.changes = direction == ChangeDirection::FileToEditor
                             ? compareListings(settingsFields(*shown), settingsFields(editor))
                             : compareListings(settingsFields(editor), settingsFields(*shown));
    return comparison;
}

QString fileGenerationText(SettingsFileKind kind) {
    switch (kind) {
        case SettingsFileKind::Tariff:
            return QStringLiteral("до 2.5");
        case SettingsFileKind::Options:
            return QStringLiteral("2.5-2.x");
        case SettingsFileKind::Extra:
            break;
    }
    return QStringLiteral("3.0 и новее");
}

}  // namespace zr58
