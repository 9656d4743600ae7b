#pragma once
// Settings files for the command line: checked before use, so that a damaged, truncated
// or foreign file is refused with its reason instead of being half loaded.

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "core/firmware.h"
#include "form/settingseditor.h"

namespace zr58::ctl {

struct FileVerdict {
    int status = 0;  // kDone, or kBadInput with the reason in message
    QString message;
    SettingsFileKind kind = SettingsFileKind::Extra;  // of a file fit for use
    QByteArray bytes;  // the file as it was checked: what gets loaded and written
};

// Reads the file once and checks it; a file that changes afterwards changes nothing.
FileVerdict checkSettingsFileForUse(const QString& path);
// Why a taximeter of this firmware cannot take a file of this kind; empty when it can.
QString generationMismatch(const QString& path, SettingsFileKind kind, uint16_t fw);
// Loads a checked file into the editor as the window's file load does: its sections
// replace the image's, the rest stays, and the editor shows the result. The editor's
// messages (travel points out of order) come back: the file did not load whole.
QStringList loadIntoEditor(const FileVerdict& file, SettingsEditor& editor);

}  // namespace zr58::ctl
