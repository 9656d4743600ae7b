#pragma once
// A settings file (a history entry or a file the user chose) against the window, field
// by field in the window's own words. The file is loaded into a copy of the window's
// editor exactly as the window would load it: its sections over the window's, shown
// with the window's firmware; both sides are then listed and compared.

#include <QList>
#include <QString>
#include <optional>

#include "form/settingslisting.h"

namespace zr58 {

class SettingsEditor;

// Changes from the file (before) to the window (after); nothing when the file is not a
// settings file. `shown` is the window's editor holding the boxes as they are now.
std::optional<QList<FieldChange>> FileChanges(const SettingsEditor& shown, const QString& path);

}  // namespace zr58
