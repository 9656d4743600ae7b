#pragma once
// A settings file (a history entry, a file the user chose, or the file zr58ctl compares
// with a taximeter) against the settings an editor shows, field by field in the window's
// own words. Each side is shown under its own firmware: the editor's under the editor's,
// the file's under the firmware it was made for (a history entry's own; otherwise the
// editor's when the file is of the editor's generation, else the one its kind stands
// for). A file of the editor's layout is compared field by field, sections it does
// not hold keeping what the editor's boxes hold; one of another layout through the
// conversion (settingsconversion.h): a carried field differs when its carried value does,
// a field left out is the file's alone, a field kept the editor's alone. Fields are
// compared by value, so "3.0" and "3,0" are equal.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "core/firmware.h"
#include "settingslisting.h"

namespace zr58 {

class SettingsEditor;

// Which side is "before" in the changes: the window shows a file's way to the window,
// zr58ctl a taximeter's way to the file.
enum class ChangeDirection { FileToEditor, EditorToFile };

struct FileComparison {
    QList<FieldChange> changes;
    // Said above the table when the file is of another generation of firmware than the
    // editor's settings; empty otherwise.
    QString generationNote;
    // What showing the file complained of (travel points out of order), one line each:
    // the file did not show whole.
    QStringList fileMessages;
    // The file's fields the editor's firmware has no place for (among the changes).
    QStringList absentKeys;
};

// Nothing when the bytes are not a whole settings file (damaged or cut short: refused,
// not compared). `editor` holds the boxes as they are now; `firmware` is the version the
// file was made for, 0 when unknown.
std::optional<FileComparison> compareSettingsFile(
    const SettingsEditor& editor, const QByteArray& file, uint16_t firmware = 0,
    ChangeDirection direction = ChangeDirection::FileToEditor);

// The firmware a kind of settings file is made for: "до 2.5", "2.5-2.x", "3.0 и новее".
QString fileGenerationText(SettingsFileKind kind);

}  // namespace zr58
