#pragma once
// The settings as a list of fields in the window's own words: label, value as the window
// shows it, unit, plus a stable key and a typed value for machines, made from the settings'
// values (settingsvalues.h) in their firmware's own terms; an editor is listed through its
// values. Only the fields the firmware shows are listed. Two listings compare field by field; a
// field is changed by its key the way the window's control would take the change, so every check
// and error line stays the editor's.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <cstdint>

namespace zr58 {

class SettingsBlock;
class SettingsEditor;
struct SettingsValues;

enum class ListedSection { Identification, Settings, Counters };

struct ListedField {
    QString key;    // stable: "wait_price", "travel_point_2"
    QString label;  // the window's words: "Цена простоя"
    QString value;  // as the window shows it: "3,0"
    QString unit;   // "руб./мин.", or empty
    QJsonValue json;
    ListedSection section = ListedSection::Settings;
    bool editable = false;  // shown and enabled: a user could change it
    friend bool operator==(const ListedField&, const ListedField&) = default;
};

// What a listing shows beside the settings' values: the identification as the taximeter
// answered it, and what the block counts (the measured impulses, the fiscal counters).
struct ListedReadings {
    QString serial;  // the digits, or "отсутствует"; empty where none was read (a file)
    QString crc;
    uint16_t measuredImpulses = 0;  // per km
    uint32_t counterPrice = 0;      // in the firmware's own unit (tenths where it counts them)
    uint16_t counterHours = 0;
    uint8_t counterMinutes = 0;
    uint8_t counterSeconds = 0;
    uint32_t counterDistance = 0;  // tenths of a km
    uint16_t counterTrips = 0;
    friend bool operator==(const ListedReadings&, const ListedReadings&) = default;
};
// The block's counters and measured impulses, with the identification given.
ListedReadings readingsOf(const SettingsBlock& block, const QString& serial = {},
                          const QString& crc = {});

// The fields the window shows for the values' firmware, in the window's order, each value
// in the firmware's own terms (its resolution, its coefficients, its currency).
QList<ListedField> listSettings(const SettingsValues& values, const ListedReadings& readings);
// The same for what an editor holds: its values (valuesOf), its identification boxes and
// its block's counters.
QList<ListedField> listSettings(const SettingsEditor& editor);

// "Цена простоя: 3,0 руб./мин."
QString listingLine(const ListedField& field);

// The fields grouped by section, as {"identification": {...}, "settings": {...},
// "counters": {...}}; empty sections are left out.
QJsonObject listingJson(const QList<ListedField>& fields);

struct FieldChange {
    QString key;
    QString label;
    QString before;  // empty: the field is not there on this side
    QString after;
    QString unit;
    friend bool operator==(const FieldChange&, const FieldChange&) = default;
};

// Fields whose values differ (compared as values, so that "3.0" and "3,0" are equal; a
// unit alone does not count: the currency field tells a new currency), and fields that
// are there on one side only, in the order of `after` (then the fields only `before` has).
QList<FieldChange> compareListings(const QList<ListedField>& before,
                                   const QList<ListedField>& after);

// "Цена простоя: 3,0 → 4,5 руб./мин."; "—" stands for a missing side.
QString changeLine(const FieldChange& change);

// Every key that can be listed, with its label, whatever the firmware.
struct ListedKey {
    QString key;
    QString label;
    bool settable;
};
QList<ListedKey> listedKeys();
// A key of some field (whatever the firmware) or of a travel point.
bool isListedKey(const QString& key);
// "travel_point_N": the one key whose empty value means something (the point goes).
bool isTravelPointKey(const QString& key);
// The key of travel point `row` (1 to 5): "travel_point_2".
QString travelPointKey(int row);

enum class SetOutcome { Done, UnknownKey, NotEditable, BadValue };
struct SetResult {
    SetOutcome outcome = SetOutcome::Done;
    QString message;  // for all but Done
};

// Changes one field as the window's control would: a text is typed in, a check box or a
// choice is clicked (the resolution rescales prices like a user's switch, the currency
// brings its unit), a travel point goes through the travel point dialog's checks. Values
// are only checked for their form here; the limits are checked when the editor builds
// the image. Travel points: "KM:PRICE" edits or appends a row, an empty value deletes it.
SetResult setListedField(SettingsEditor& editor, const QString& key, const QString& value);

}  // namespace zr58
