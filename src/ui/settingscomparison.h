#pragma once
// A settings file (a history entry or a file the user chose) against the window, field
// by field in the window's own words. Each side is shown under its own firmware: the
// window's under the window's, the file's under the firmware it was made for (a history
// entry's own; for a file, the window's when the file is of the window's generation, else
// the one its kind stands for). Fields are compared by value, so "3.0" and "3,0" are
// equal, and a field one firmware does not show is missing on that side.

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "form/settingslisting.h"

namespace zr58 {

class SettingsEditor;

struct FileComparison {
    QList<FieldChange> changes;  // from the file (before) to the window (after)
    // Said above the table when the file is of another generation of firmware than the
    // window's settings; empty otherwise.
    QString generationNote;
};

// Nothing when the file is not a whole settings file (damaged or cut short: refused, not
// compared). `shown` is the window's editor holding the boxes as they are now;
// `firmware` the version the file was made for, 0 when unknown.
std::optional<FileComparison> CompareSettingsFile(const SettingsEditor& shown, const QString& path,
                                                  uint16_t firmware = 0);

}  // namespace zr58
