#include "settingsedits.h"

#include "core/numbertext.h"
#include "settingrows.h"
#include "settingseditor.h"

namespace zr58 {

namespace {

// A blank box equals only another blank one, so clearing "0" counts as an edit, while "3.0"
// against "3,0" does not.
bool sameText(const QString& a, const QString& b) {
    if (a.trimmed() == b.trimmed()) return true;
    // Only texts that are numbers compare as numbers: "1O" stays an edit of "10".
    return isDecimalText(a) && isDecimalText(b) && !a.trimmed().isEmpty() &&
           !b.trimmed().isEmpty() && ParseDecimal(a) == ParseDecimal(b);
}

}  // namespace

bool sameSettings(const SettingsForm& a, const SettingsForm& b) {
    for (const SettingRow& row : settingRows()) {
        if (!row.settable || rowRepeatsControl(row)) continue;
        if (row.textBox && !sameText(a.*row.textBox, b.*row.textBox)) return false;
        if (row.checkBox && a.*row.checkBox != b.*row.checkBox) return false;
    }
    return a.radioCeil == b.radioCeil && a.radioTimeOnly == b.radioTimeOnly &&
           a.radioTarifResolution == b.radioTarifResolution && a.comboCurrency == b.comboCurrency &&
           a.TravelGrid == b.TravelGrid;
}

SettingsValues formValues(const SettingsForm& form, uint16_t fw, bool isOnes) {
    SettingsEditor editor = SettingsEditor::headless();
    editor.state().FwVersion = fw;
    editor.state().IsOnes = isOnes;
    editor.form() = form;
    SettingsBlock work;
    editor.buildWorkCopy(work);
    return decodeSettings(work, fw, {SettingsOriginKind::Defaults, {}, {}, {}, true});
}

SettingsValues changedValues(const SettingsForm& base, const SettingsForm& edited, uint16_t fw,
                             bool isOnes) {
    const SettingsValues before = formValues(base, fw, isOnes);
    SettingsValues changed = formValues(edited, fw, isOnes);
    changed.fields.removeIf([&before](const QMap<QString, qint64>::iterator& it) {
        return before.has(it.key()) && before.value(it.key()) == it.value();
    });
    if (changed.travel == before.travel) changed.travel.clear();
    return changed;
}

}  // namespace zr58
