#pragma once
// Whether the window holds edits that are in no taximeter and no file: the settings it
// shows now against those it last read, loaded or wrote. Every box a technician can
// change counts, by value ("3.0" and "3,0" are the same), every choice and the travel
// points; the identification, the counters and the gating do not.

#include "settingsform.h"
#include "settingsvalues.h"

namespace zr58 {

bool sameSettings(const SettingsForm& a, const SettingsForm& b);

// The settings a form holds, as values of firmware fw (its travel prices in whole units
// when isOnes): every box its check accepts, built as a save builds it.
SettingsValues formValues(const SettingsForm& form, uint16_t fw, bool isOnes);
// What the technician changed: the fields (and the travel table, whole) whose values in
// `edited` differ from those in `base`, the settings the edits were made on; nothing else.
SettingsValues changedValues(const SettingsForm& base, const SettingsForm& edited, uint16_t fw,
                             bool isOnes);

}  // namespace zr58
