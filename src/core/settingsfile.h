#pragma once
// Byte format of settings files: "ZR", a kind character, then sections of the block.
//   '1': tariff (14)            17 bytes
//   '2': + options (8), travel points (16)   41 bytes
//   '3': + extra (12)           53 bytes

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "firmware.h"
#include "settingsblock.h"

namespace zr58 {

// What the technician is told of a settings file that does not load whole.
inline const QString kDamagedFileText = QStringLiteral("Файл поврежден");

QByteArray encodeSettingsFile(const SettingsBlock& block, uint16_t fw);

enum class DecodeStatus { Loaded, BadHeader, UnknownKind, Truncated };

// Puts the sections of the file into the block; bytes after the last section of its kind
// are ignored. A file shorter than its kind is damaged (Truncated): half a section would
// mix values nobody chose with the ones the block holds. On any status but Loaded the
// block and fw stay as they were. When fw is 0 it becomes the version the kind stands for.
DecodeStatus decodeSettingsFile(const QByteArray& file, SettingsBlock& block, uint16_t& fw);

// The kind a file's header names; nothing when the file does not start as a settings file.
std::optional<SettingsFileKind> settingsFileKind(const QByteArray& file);
// The bytes a whole file of the kind holds, its header included.
qsizetype settingsFileLength(SettingsFileKind kind);

}  // namespace zr58
