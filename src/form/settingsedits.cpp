/*
 * Decides whether two forms hold the same settings by walking the settable rows of the shared row
 * table, then comparing the radio choices, the currency and the travel points directly.
 */
#include "settingsedits.h"

#include "core/numbertext.h"
#include "settingrows.h"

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

}  // namespace zr58
