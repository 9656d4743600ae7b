// Fuzz target for the value texts of zr58ctl's set: the first input byte picks a firmware,
// the second a key, the rest is the value's UTF-8 text. The change goes through the
// settings listing as the command line sends it, then through the editor's checked build.
// Properties: a refused text never reaches the image (the image stays as built before);
// an accepted number shows back, from the built image, as the same number.

#include <QJsonValue>
#include <QList>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/firmware.h"
#include "core/numbertext.h"
#include "form/settingseditor.h"
#include "form/settingslisting.h"

using namespace zr58;

namespace {

void require(bool condition, const char* what, const QString& key, const QString& value) {
    if (condition) return;
    std::fprintf(stderr, "property violated: %s [%s=%s]\n", what, qUtf8Printable(key),
                 qUtf8Printable(value));
    std::abort();
}

const QList<uint16_t>& Firmwares() {
    static const QList<uint16_t> words = [] {
        QList<uint16_t> list;
        for (int word = 0x0100; word <= 0x0409; ++word) {
            const auto fw = static_cast<uint16_t>(word);
            if (IsValidFirmwareVersion(fw) && !FirmwareRules(fw).newerThanSupported()) {
                list << fw;
            }
        }
        return list;
    }();
    return words;
}

// Keys whose shown value is not the typed one by design: the taximeter keeps the wait
// speed as a code and the impulses as a pair, and choices show as words.
bool showsBackAsTyped(const QString& key) {
    return key != QLatin1String("wait_speed") && key != QLatin1String("impulses_per_km") &&
           key != QLatin1String("resolution") && key != QLatin1String("currency");
}

std::optional<ListedField> fieldOf(const SettingsEditor& editor, const QString& key) {
    for (const ListedField& field : listSettings(editor)) {
        if (field.key == key) return field;
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const QList<ListedKey> keys = listedKeys();
    const uint16_t fw = Firmwares().at(data[0] % Firmwares().size());
    const ListedKey& key = keys.at(data[1] % keys.size());
    const QString value =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    SettingsEditor editor = SettingsEditor::headless();
    editor.state().FwVersion = fw;
    editor.ShowSettingsBlock();
    editor.takeMessages();
    if (!editor.BuildSettingsBlock()) return 0;  // the design values do not fit this firmware
    editor.takeMarks();
    const SettingsBlock before = editor.state().settings;

    const SetResult result = setListedField(editor, key.key, value);
    const bool built = result.outcome == SetOutcome::Done && editor.BuildSettingsBlock();
    editor.takeMessages();
    editor.takeMarks();
    if (!built) {
        require(editor.state().settings == before, "a refused text reached the image", key.key,
                value);
        return 0;
    }
    if (!showsBackAsTyped(key.key) || !isDecimalText(value) || value.trimmed().isEmpty()) {
        return 0;
    }
    SettingsEditor shown = editor;
    shown.ShowSettingsBlock();
    shown.takeMessages();
    const std::optional<ListedField> field = fieldOf(shown, key.key);
    if (!field || !field->json.isDouble()) return 0;
    require(std::abs(field->json.toDouble() - ParseDecimal(value)) < 1e-9,
            "an accepted number shows back as another", key.key, value);
    return 0;
}
