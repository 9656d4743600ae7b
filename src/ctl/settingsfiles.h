#pragma once
// Settings files for the command line: checked before use, so that a damaged, truncated
// or foreign file is refused with its reason instead of being half loaded.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "core/firmware.h"
#include "form/settingsconversion.h"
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
// The same of a settings file's bytes read elsewhere (a history entry of a database),
// named in the messages as name.
FileVerdict checkSettingsBytesForUse(const QByteArray& bytes, const QString& name);
// Two paths of one file, links (symbolic or hard) followed: what is written must never be
// the settings file read (a report, a converted file).
bool sameFile(const QString& a, const QString& b);
// Where -o writes a settings file: a path that exists keeps its name; a new name without a
// suffix gets ".zrs", as in the window's save dialog.
QString settingsOutputPath(const QString& requested);
// Why a taximeter of this firmware cannot take a file of this kind; empty when it can.
QString generationMismatch(const QString& path, SettingsFileKind kind, uint16_t fw);
// Loads a checked file into the editor as the window's file load does: its sections
// replace the image's, the rest stays, and the editor shows the result. The editor's
// messages (travel points out of order) come back: the file did not load whole.
QStringList loadIntoEditor(const FileVerdict& file, SettingsEditor& editor);

// The firmware a file is read as: the one named, else the one its kind stands for.
uint16_t fileFirmware(const FileVerdict& file, std::optional<uint16_t> named);
// The firmware a file is read as where a taximeter of firmware `taximeter` takes it: the
// one named, else the taximeter's own when the file is of its generation (as the window
// loads a file), else the one its kind stands for.
uint16_t fileFirmwareFor(const FileVerdict& file, std::optional<uint16_t> named,
                         uint16_t taximeter);
// Why a file cannot be read as a file of the firmware (another generation); empty when
// it can.
QString foreignFirmware(const QString& path, const FileVerdict& file, uint16_t fw);
// Why the firmware a file was made on must be named before it goes onto a taximeter of
// firmware `taximeter`: layouts of its generation read its bytes differently there (a
// kind 2 file on 2.7-2.9, as the window asks); empty when one was named or none is needed.
QString unnamedLayoutProblem(const FileVerdict& file, std::optional<uint16_t> named,
                             uint16_t taximeter);
// The line that says which firmware a file is read as when none was named.
QString assumedFirmwareLine(const FileVerdict& file, uint16_t fw);
// Puts a checked file read as firmware fileFw into the editor's settings: its sections as
// bytes where fileFw lays them out as the editor's firmware does, otherwise carried value
// by value over the editor's own (the report of the carry in *report). The lines why the
// file cannot be taken; empty when the editor now shows it.
QStringList moveFileInto(const FileVerdict& file, uint16_t fileFw, SettingsEditor& editor,
                         QStringList* report);
// An editor showing the file alone (over a fresh editor's defaults) under its firmware.
SettingsEditor fileEditor(const FileVerdict& file, uint16_t fw);
// The file's settings carried onto the target's firmware and settings, field by field.
SettingsConversion convertFile(const FileVerdict& file, uint16_t fw, const SettingsEditor& target);
// Why a conversion cannot be written: its refusals, one line each, then the verdict.
QStringList conversionRefusals(const SettingsConversion& conversion);
// The report for people, and for machines: {"from", "to", "carried": [...], "left_out": [...],
// "kept": [...]}.
QStringList conversionLines(const SettingsConversion& conversion);
QJsonObject conversionJson(const SettingsConversion& conversion);

}  // namespace zr58::ctl
