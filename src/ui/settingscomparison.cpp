/*
 * Compares a settings file with the window by loading the file into a copy of the window's editor
 * and listing both sides. The window's boxes are first built into the copy's image, then the file
 * is loaded over it and shown there, so both listings come from the same code. The editor passed
 * in is const and stays as it was.
 */
#include "settingscomparison.h"

#include "core/firmware.h"
#include "form/settingseditor.h"
#include "storage/settingsfileio.h"

namespace zr58 {

namespace {

QList<ListedField> SettingsFields(const SettingsEditor& editor) {
    QList<ListedField> fields = ListSettings(editor);
    fields.removeIf([](const ListedField& f) { return f.section != ListedSection::Settings; });
    return fields;
}

QString GenerationText(SettingsFileKind kind) {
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

}  // namespace

std::optional<FileComparison> CompareSettingsFile(const SettingsEditor& shown, const QString& path,
                                                  uint16_t firmware) {
    const SettingsFileCheck check = InspectSettingsFile(path);
    if (!check.complete()) return std::nullopt;
    const uint16_t windowFw = shown.state().FwVersion;
    const SettingsFileKind windowKind = FirmwareRules(windowFw).fileKind();
    // A file of the window's own kind is read under the window's exact version; for another kind 0
    // is passed on.
    if (firmware == 0 && check.kind == char(windowKind)) firmware = windowFw;

    SettingsEditor file = shown;
    // Sections the file does not hold keep what the window's boxes hold, not an older image.
    SettingsBlock work = file.state().settings;
    // The error text is ignored on purpose: a rejected box simply leaves the image's earlier
    // value.
    file.BuildWorkCopy(work);
    WindowState& state = file.state();
    state.settings = work;
    state.FwVersion = firmware;  // 0: the version the file's kind stands for
    if (LoadSettingsFile(path, state.settings, state.FwVersion) != LoadOutcome::Loaded)
        return std::nullopt;
    file.ShowSettingsBlock();
    // The copy is never displayed, so its messages and marks are discarded.
    file.takeMessages();
    file.takeMarks();

    FileComparison comparison;
    comparison.changes = CompareListings(SettingsFields(file), SettingsFields(shown));
    const SettingsFileKind fileKind = FirmwareRules(state.FwVersion).fileKind();
    if (fileKind != windowKind) {
        comparison.generationNote =
            QStringLiteral(
                "Настройки сделаны для прошивок %1, а в окне — для прошивки %2: "
                "наборы настроек различаются, каждая сторона показана по своей "
                "прошивке")
                .arg(GenerationText(fileKind), FirmwareVersionText(windowFw));
    }
    return comparison;
}

}  // namespace zr58
