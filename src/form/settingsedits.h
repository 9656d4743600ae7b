#pragma once
// Whether the window holds edits that are in no taximeter and no file: the settings it
// shows now against those it last read, loaded or wrote. Every box a technician can
// change counts, by value ("3.0" and "3,0" are the same), every choice and the travel
// points; the identification, the counters and the gating do not.

#include "settingsform.h"

namespace zr58 {

bool sameSettings(const SettingsForm& a, const SettingsForm& b);

}  // namespace zr58
