#pragma once
// The settings as values: one number per setting key in that setting's own unit, whatever
// firmware layout held them, with the firmware they were read under and where they came
// from. Every move of settings between firmware layouts goes through them:
//   block --decodeSettings--> values --carrySettings--> values of the target firmware
//   values --encodeSettings--> block, or the refusals {key, line} of its checks
// Units: prices per km and per minute in tenths of the currency unit, the boarding and
// minimum trip prices in whole units (as the window takes them), coefficients in
// hundredths, distances in tenths of a km, hours, seconds, km/h and impulses as they are,
// a check box 0 or 1, and a choice its number: the resolution 1 for "0,1" and 10 for "1"
// (its step in tenths), the count mode 1 for time only, the rounding mode 1 for up, the
// currency its index. The travel points are a list, the first from 0,0 km (the base price).
// Bytes are copied only between firmwares of one layout (FirmwareRules::sameSettingsLayout).

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "core/firmware.h"
#include "core/settingsblock.h"
#include "settingsform.h"
#include "settingsorigin.h"

namespace zr58 {

class SettingsEditor;

// One section of the trip: from a distance on (tenths of a km), a price per km (tenths of a
// currency unit).
struct TravelValue {
    uint16_t from = 0;
    uint32_t price = 0;
    friend bool operator==(const TravelValue&, const TravelValue&) = default;
};

struct SettingsValues {
    uint16_t firmware = kDefaultFirmware;  // whose layout they were read under
    SettingsOrigin origin;
    QMap<QString, qint64> fields;  // by setting key
    QList<TravelValue> travel;     // empty where the layout has no travel points

    bool has(const QString& key) const { return fields.contains(key); }
    qint64 value(const QString& key) const { return fields.value(key); }
    // Fields and travel points alike, as the listing names them ("travel_point_2").
    QStringList keys() const;
    friend bool operator==(const SettingsValues&, const SettingsValues&) = default;
};

// Keys of the settings a firmware keeps (travel points not included).
QSet<QString> keptKeys(uint16_t fw);
// Whether the firmware keeps travel points.
bool keepsTravelPoints(uint16_t fw);

// The values a block holds under a firmware's layout.
SettingsValues decodeSettings(const SettingsBlock& block, uint16_t fw,
                              const SettingsOrigin& origin = {});

// The values written over `base` under fw: each field fw keeps takes its value; one whose
// value fw's layout cannot hold (a step it has not, a byte too small) is refused and keeps
// base's bytes. No limit is checked here. Bytes of fields whose value base already holds
// stay as they are.
struct PlacedSettings {
    SettingsBlock block;
    QList<Refusal> refusals;
};
PlacedSettings placeSettings(const SettingsValues& values, uint16_t fw, const SettingsBlock& base);

// Placed, then checked and built as the window's save builds them: the block a save would
// write, or every refusal by key.
struct EncodedSettings {
    SettingsBlock block;
    QList<Refusal> refusals;
    bool ok() const { return refusals.isEmpty(); }
};
EncodedSettings encodeSettings(const SettingsValues& values, uint16_t fw,
                               const SettingsBlock& base);

// An editor showing the block under fw, as a window would after reading it.
SettingsEditor shownEditor(const SettingsBlock& block, uint16_t fw);

// The values an editor's boxes hold (every accepted field built into its image); what the
// checks refuse keeps the image's value and goes to `refused` when asked.
SettingsValues valuesOf(const SettingsEditor& editor, QList<Refusal>* refused = nullptr);

// Values of one layout carried onto another firmware over the target's own settings
// (`target`, a block of `fw`: the taximeter's, or defaults when a file is made): a field
// the target keeps takes the source's value where the source has it and the target can
// hold it; every other field keeps the target's own value. What a check of the target
// refuses goes back to the target's own value and is left out, named with its line.
struct CarriedSettings {
    SettingsValues values;    // under the target firmware
    SettingsBlock block;      // encoded; a save of it writes what was carried
    QStringList carried;      // keys, travel points as "travel_point_N"
    QList<Refusal> leftOut;   // the source's keys the target does not take, with the reason
    QList<Refusal> refusals;  // what still does not build: nothing is to be written
    bool ok() const { return refusals.isEmpty(); }
};
CarriedSettings carrySettings(const SettingsValues& source, const SettingsBlock& target,
                              uint16_t fw);

// The window's design values under a firmware, each in that firmware's own units: what a
// file made for a firmware holds where the source has nothing.
SettingsBlock defaultSettingsFor(uint16_t fw);

// "нет у прошивки 4.1"
QString notKeptText(uint16_t fw);

}  // namespace zr58
