/*
 * Filters the setting rows into two lists, one of text boxes and one of check boxes, pairing each
 * control name with its form member.
 */
#include "settingsform.h"

#include "settingrows.h"

namespace zr58 {

// Every box and check box of the setting rows, once each.
const QList<FormTextBox>& FormTextBoxes() {
    // Built on the first call and then kept, so the returned reference stays valid.
    static const QList<FormTextBox> boxes = [] {
        QList<FormTextBox> list;
        for (const SettingRow& row : settingRows()) {
            if (row.textBox && !rowRepeatsControl(row)) list.append({row.widget, row.textBox});
        }
        return list;
    }();
    return boxes;
}

const QList<FormCheckBox>& FormCheckBoxes() {
    static const QList<FormCheckBox> boxes = [] {
        QList<FormCheckBox> list;
        for (const SettingRow& row : settingRows()) {
            if (row.checkBox && !rowRepeatsControl(row)) list.append({row.widget, row.checkBox});
        }
        return list;
    }();
    return boxes;
}

}  // namespace zr58
