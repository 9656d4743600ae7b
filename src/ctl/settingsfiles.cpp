#include "settingsfiles.h"

#include <QDir>

#include "core/firmware.h"
#include "core/settingsfile.h"
#include "ctlstatus.h"
#include "form/settingscomparison.h"
#include "storage/settingsfileio.h"

namespace zr58::ctl {

namespace {

QString generationText(SettingsFileKind kind) {
    return QStringLiteral("с прошивкой %1").arg(fileGenerationText(kind));
}

}  // namespace

FileVerdict checkSettingsFileForUse(const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    const SettingsFileCheck check = inspectSettingsFile(path);
    const auto refused = [](const QString& message) {
        FileVerdict verdict;
        verdict.status = kBadInput;
        verdict.message = message;
        return verdict;
    };
    switch (check.outcome) {
        case LoadOutcome::CannotOpen:
            return refused(
                QStringLiteral("Не удалось открыть файл %1: %2").arg(shown, check.error));
        case LoadOutcome::Corrupt:
            return refused(
                QStringLiteral("Файл поврежден: %1 не является файлом настроек ZR-58").arg(shown));
        case LoadOutcome::Loaded:
            break;
    }
    if (!check.complete()) {
        return refused(QStringLiteral("Файл поврежден: %1 обрезан (%2 байт из %3)")
                           .arg(shown)
                           .arg(check.size)
                           .arg(check.kindLength));
    }
    return {kDone, {}, *check.kind, check.bytes};
}

QString generationMismatch(const QString& path, SettingsFileKind kind, uint16_t fw) {
    const SettingsFileKind wanted = FirmwareRules(fw).fileKind();
    if (kind == wanted) return {};
    return QStringLiteral(
               "Файл %1 сделан для таксометров %2, а у подключенного таксометра прошивка %3: "
               "наборы настроек различаются (нужен файл для таксометров %4)")
        .arg(QDir::toNativeSeparators(path), generationText(kind), FirmwareVersionText(fw),
             generationText(wanted));
}

QStringList loadIntoEditor(const FileVerdict& file, SettingsEditor& editor) {
    WindowState& state = editor.state();
    if (decodeSettingsFile(file.bytes, state.settings, state.FwVersion) != DecodeStatus::Loaded) {
        return {kDamagedFileText};
    }
    editor.ShowSettingsBlock();
    editor.takeMarks();
    QStringList messages;
    for (const QString& message : editor.takeMessages()) messages << message.trimmed();
    return messages;
}

}  // namespace zr58::ctl
