#pragma once
// The settings memory a simulated taximeter starts with: plausible tariffs, options,
// counters and travel points laid out for its firmware, its firmware word in bytes
// 16-17 and its password code in bytes 56-63; optionally a settings file laid over it.

#include <QString>
#include <optional>

#include "core/settingsblock.h"
#include "sim/options.h"

namespace zr58::sim {

// Tariffs and options as a taximeter of this firmware would carry them.
SettingsBlock defaultMemory(const Options& options);

// The whole image kept in options.memoryFile when that file exists, else defaultMemory
// with the sections of options.settingsFile on top; nullopt when a file cannot be read,
// the memory file is not exactly one image or the settings file is not a settings file.
std::optional<SettingsBlock> initialMemory(const Options& options, QString* error = nullptr);

// Replaces the memory file with the whole image; a reader sees the old or the new one.
bool saveMemoryFile(const QString& path, const SettingsBlock& memory, QString* error = nullptr);

}  // namespace zr58::sim
