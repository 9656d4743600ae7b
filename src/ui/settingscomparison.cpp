#include "settingscomparison.h"

#include "form/settingseditor.h"
#include "storage/settingsfileio.h"

namespace zr58 {

namespace {

QList<ListedField> SettingsFields(const SettingsEditor& editor) {
    QList<ListedField> fields = ListSettings(editor);
    fields.removeIf([](const ListedField& f) { return f.section != ListedSection::Settings; });
    return fields;
}

}  // namespace

std::optional<QList<FieldChange>> FileChanges(const SettingsEditor& shown, const QString& path) {
    SettingsEditor file = shown;
    // Sections the file does not hold keep what the window's boxes hold, not an older image.
    SettingsBlock work = file.state().settings;
    file.BuildWorkCopy(work);
    file.state().settings = work;
    WindowState& state = file.state();
    if (LoadSettingsFile(path, state.settings, state.FwVersion) != LoadOutcome::Loaded)
        return std::nullopt;
    file.ShowSettingsBlock();
    file.takeMessages();
    file.takeMarks();
    return CompareListings(SettingsFields(file), SettingsFields(shown));
}

}  // namespace zr58
