#include "settingsfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <filesystem>
#include <system_error>

#include "core/firmware.h"
#include "core/settingsfile.h"
#include "ctlstatus.h"
#include "form/settingscomparison.h"
#include "form/settingsconversion.h"
#include "storage/settingsfileio.h"

namespace zr58::ctl {

namespace {

QString generationText(SettingsFileKind kind) {
    return QStringLiteral("с прошивкой %1").arg(fileGenerationText(kind));
}

}  // namespace

bool sameFile(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (!first.exists() || !second.exists()) return false;
    if (first.canonicalFilePath() == second.canonicalFilePath()) return true;
    // A hard link is the same file under another name.
    const auto native = [](const QString& path) {
        return std::filesystem::path(reinterpret_cast<const char16_t*>(path.utf16()));
    };
    std::error_code error;
    return std::filesystem::equivalent(native(a), native(b), error) && !error;
}

QString settingsOutputPath(const QString& requested) {
    return QFileInfo::exists(requested) ? requested : withSettingsFileSuffix(requested);
}

namespace {

// A check of a file or of a history entry's bytes, named as shown.
FileVerdict verdictOf(const SettingsFileCheck& check, const QString& shown) {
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

}  // namespace

FileVerdict checkSettingsFileForUse(const QString& path) {
    return verdictOf(inspectSettingsFile(path), QDir::toNativeSeparators(path));
}

FileVerdict checkSettingsBytesForUse(const QByteArray& bytes, const QString& name) {
    return verdictOf(inspectSettingsBytes(bytes), name);
}

QString generationMismatch(const QString& path, SettingsFileKind kind, uint16_t fw) {
    const SettingsFileKind wanted = FirmwareRules(fw).fileKind();
    // Kinds are compared, not versions, so a file suits every firmware whose rules give the same
    // kind.
    if (kind == wanted) return {};
    return QStringLiteral(
               "Файл %1 сделан для таксометров %2, а у подключенного таксометра прошивка %3: "
               "наборы настроек различаются (нужен файл для таксометров %4)")
        .arg(QDir::toNativeSeparators(path), generationText(kind), FirmwareVersionText(fw),
             generationText(wanted));
}

QStringList loadIntoEditor(const FileVerdict& file, SettingsEditor& editor) {
    EditorState& state = editor.state();
    if (decodeSettingsFile(file.bytes, state.settings, state.FwVersion) != DecodeStatus::Loaded) {
        return {kDamagedFileText};
    }
    editor.ShowSettingsBlock();
    editor.takeMarks();
    QStringList messages;
    for (const QString& message : editor.takeMessages()) messages << message.trimmed();
    return messages;
}

uint16_t fileFirmware(const FileVerdict& file, std::optional<uint16_t> named) {
    return named.value_or(assumedFirmwareFor(file.kind));
}

uint16_t fileFirmwareFor(const FileVerdict& file, std::optional<uint16_t> named,
                         uint16_t taximeter) {
    if (named) return *named;
    return FirmwareRules(taximeter).fileKind() == file.kind ? taximeter
                                                            : assumedFirmwareFor(file.kind);
}

QString foreignFirmware(const QString& path, const FileVerdict& file, uint16_t fw) {
    if (FirmwareRules(fw).fileKind() == file.kind) return {};
    return QStringLiteral(
               "Файл %1 сделан для таксометров с прошивкой %2, а прошивка %3 — другого "
               "поколения (перенести настройки: zr58ctl convert)")
        .arg(QDir::toNativeSeparators(path), fileGenerationText(file.kind),
             FirmwareVersionText(fw));
}

QString unnamedLayoutProblem(const FileVerdict& file, std::optional<uint16_t> named,
                             uint16_t taximeter) {
    if (named) return {};
    const QList<FirmwareChoice> choices = fileLayoutChoices(file.bytes, file.kind, taximeter);
    if (choices.isEmpty()) return {};
    QStringList options;
    for (const FirmwareChoice& choice : choices) {
        options << QStringLiteral("%1 — --firmware %2")
                       .arg(choice.text, FirmwareVersionText(choice.firmware));
    }
    return QStringLiteral(
               "Файл хранит только поколение прошивок %1, а прошивки этого поколения читают "
               "его цены по-разному: %2. Укажите прошивку, на которой сделан файл; настройки "
               "не записаны")
        .arg(fileGenerationText(file.kind), options.join(QStringLiteral("; ")));
}

QString assumedFirmwareLine(const FileVerdict& file, uint16_t fw) {
    return QStringLiteral(
               "Файл хранит только поколение прошивок %1: он прочитан как файл "
               "прошивки %2 (другая — --firmware X.Y)")
        .arg(fileGenerationText(file.kind), FirmwareVersionText(fw));
}

QStringList conversionRefusals(const SettingsConversion& conversion) {
    QStringList lines;
    for (const Refusal& refusal : conversion.refusals) {
        for (const QString& line : refusal.line.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            lines << line.trimmed();
    }
    lines << QStringLiteral("Настройки не переносятся");
    return lines;
}

QStringList moveFileInto(const FileVerdict& file, uint16_t fileFw, SettingsEditor& editor,
                         QStringList* report) {
    if (!crossesLayout(fileFw, editor.state().FwVersion)) return loadIntoEditor(file, editor);
    const SettingsConversion conversion = convertFile(file, fileFw, editor);
    if (report) *report = conversionLines(conversion);
    if (!conversion.ok()) return conversionRefusals(conversion);
    editor = conversion.result;
    return {};
}

SettingsEditor fileEditor(const FileVerdict& file, uint16_t fw) {
    const SettingsEditor fresh = SettingsEditor::headless();
    // The fresh editor is both the base under the file's sections and the result when
    // editorForFile gives nothing.
    return editorForFile(file.bytes, fw, fresh).value_or(fresh);
}

SettingsConversion convertFile(const FileVerdict& file, uint16_t fw, const SettingsEditor& target) {
    return convertSettings(fileEditor(file, fw), target);
}

QStringList conversionLines(const SettingsConversion& conversion) {
    return conversionReport(conversion);
}

QJsonObject conversionJson(const SettingsConversion& conversion) {
    QJsonArray carried;
    QJsonArray leftOut;
    QJsonArray kept;
    for (const ConvertedField& field : conversion.fields) {
        QJsonObject object{{QStringLiteral("key"), field.key},
                           {QStringLiteral("label"), field.label},
                           {QStringLiteral("unit"), field.unit}};
        switch (field.fate) {
            case FieldFate::Carried:
                object.insert(QStringLiteral("before"), field.before);
                object.insert(QStringLiteral("after"), field.after);
                carried.append(object);
                break;
            case FieldFate::LeftOut:
                // A left-out field reports the source value and a kept one the target's, so
                // "value" is filled from before here and from after below.
                object.insert(QStringLiteral("value"), field.before);
                object.insert(QStringLiteral("reason"), field.reason);
                leftOut.append(object);
                break;
            case FieldFate::Kept:
                object.insert(QStringLiteral("value"), field.after);
                kept.append(object);
                break;
        }
    }
    return {{QStringLiteral("from"), FirmwareVersionText(conversion.from)},
            {QStringLiteral("to"), FirmwareVersionText(conversion.to)},
            {QStringLiteral("carried"), carried},
            {QStringLiteral("left_out"), leftOut},
            {QStringLiteral("kept"), kept}};
}

}  // namespace zr58::ctl
