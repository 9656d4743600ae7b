#pragma once
// Settings files on disk: loading puts a file's sections into the settings image,
// saving writes the sections that the firmware version calls for. The byte format is
// the core codec's; this module adds the file handling. Nothing here shows a message:
// the window turns the outcomes into its boxes.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/firmware.h"

namespace zr58 {

class SettingsBlock;

inline constexpr char kSettingsFileSuffix[] = "zrs";

enum class LoadOutcome {
    Loaded,      // every section of the file's kind is in the block
    CannotOpen,  // block and version untouched
    Corrupt,     // wrong magic or kind character, or shorter than its kind; untouched
};

// LoadSettingsFile: when fw is 0 it becomes the version the file's kind stands for.
LoadOutcome LoadSettingsFile(const QString& path, SettingsBlock& block, uint16_t& fw);

// What a settings file is before it is loaded: its kind, and whether it holds every byte
// of that kind (a short file is damaged and refused by every load).
struct SettingsFileCheck {
    LoadOutcome outcome = LoadOutcome::CannotOpen;
    std::optional<SettingsFileKind> kind;  // when Loaded
    qint64 size = 0;                       // bytes in the file
    qint64 kindLength = 0;                 // bytes a file of its kind holds
    QString error;                         // why it could not be opened, in the user's words
    QByteArray bytes;  // what was read: use these rather than reading the file again
    bool complete() const { return outcome == LoadOutcome::Loaded && size >= kindLength; }
};
SettingsFileCheck inspectSettingsFile(const QString& path);
// The same of bytes read elsewhere (a history entry of a database); empty bytes could
// not be read (CannotOpen).
SettingsFileCheck inspectSettingsBytes(const QByteArray& bytes);

// SaveSettingsFile: the file is replaced only once every byte is written, and on
// failure keeps its old content; in a folder without write permission an existing
// writable file is rewritten in place.
bool SaveSettingsFile(const QString& path, const SettingsBlock& block, uint16_t fw);

// Appends ".zrs" to a file name typed without any suffix; other names are kept.
QString withSettingsFileSuffix(const QString& path);

// A new settings file's name: the serial number and the date ("004100_2027-01-04.zrs");
// a taximeter without one ("отсутствует", "ошибка", nothing) is named by its firmware
// instead ("zr58_4.1_2027-01-04.zrs").
QString proposedSettingsFileName(const QString& serialBox, uint16_t firmware, const QDate& date);

}  // namespace zr58
