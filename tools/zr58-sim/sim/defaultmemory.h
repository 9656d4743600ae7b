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
SettingsBlock DefaultMemory(const Options& options);

// DefaultMemory with the sections of options.settingsFile on top; nullopt when the file
// cannot be read or is not a settings file.
std::optional<SettingsBlock> InitialMemory(const Options& options, QString* error = nullptr);

}  // namespace zr58::sim
