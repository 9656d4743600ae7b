#include "settingscomparison.h"

#include "core/settingsfile.h"
#include "settingseditor.h"

namespace zr58 {

namespace {

QList<ListedField> settingsFields(const SettingsEditor& editor) {
    QList<ListedField> fields = listSettings(editor);
    fields.removeIf([](const ListedField& f) { return f.section != ListedSection::Settings; });
    return fields;
}

}  // namespace

std::optional<FileComparison> compareSettingsFile(const SettingsEditor& editor,
                                                  const QByteArray& file, uint16_t firmware,
                                                  ChangeDirection direction) {
    const std::optional<SettingsFileKind> kind = settingsFileKind(file);
    if (!kind || file.size() < settingsFileLength(*kind)) return std::nullopt;
    const uint16_t editorFw = editor.state().FwVersion;
    const SettingsFileKind editorKind = FirmwareRules(editorFw).fileKind();
    if (firmware == 0 && *kind == editorKind) firmware = editorFw;

    SettingsEditor shown = editor;
    // Sections the file does not hold keep what the boxes hold, not an older image.
    SettingsBlock work = shown.state().settings;
    shown.buildWorkCopy(work);
    WindowState& state = shown.state();
    state.settings = work;
    state.FwVersion = firmware;  // 0: the version the file's kind stands for
    if (decodeSettingsFile(file, state.settings, state.FwVersion) != DecodeStatus::Loaded)
        return std::nullopt;
    shown.ShowSettingsBlock();
    shown.takeMarks();

    FileComparison comparison;
    for (const QString& message : shown.takeMessages())
        comparison.fileMessages << message.trimmed();
    comparison.changes = direction == ChangeDirection::FileToEditor
                             ? compareListings(settingsFields(shown), settingsFields(editor))
                             : compareListings(settingsFields(editor), settingsFields(shown));
    const SettingsFileKind fileKind = FirmwareRules(state.FwVersion).fileKind();
    if (fileKind != editorKind) {
        comparison.generationNote =
            QStringLiteral(
                "Настройки сделаны для прошивок %1, а в окне — для прошивки %2: "
                "наборы настроек различаются, каждая сторона показана по своей "
                "прошивке")
                .arg(fileGenerationText(fileKind), FirmwareVersionText(editorFw));
    }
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
