#pragma once
// One row per setting of the window: its key and words for listings, its control, where
// the block keeps it and at what scale, how a typed value is checked, and the firmware
// rule and gating flags that show it. Showing a block, building one, listing, comparing
// and gating loop over these rows:
//   block --showRow--> the row's box text or check state    (SettingsEditor::ShowSettingsBlock)
//   box --checkRow--> value or error line --storeRow--> block (SettingsEditor::BuildSettingsBlock)
//   values --listSettings--> key, label, value, unit          (zr58ctl, JSON, comparisons)
// A field whose value the block packs its own way (impulses and wait speed, travel points,
// resolution, currency, rounding, counters) has a row for its words, control and check,
// and no place in the block (width 0): dedicated code in the editor moves its bytes.
// A row whose control repeats an earlier row's is another firmware generation's place of
// the same field (the wait price in whole units, in halves, in tenths); it is listed once.

#include <QList>
#include <QString>
#include <cstdint>

#include "core/firmware.h"
#include "core/validators.h"
#include "settingsform.h"
#include "settingslisting.h"

namespace zr58 {

class SettingsBlock;

enum class ListedKind : uint8_t {
    Decimal,
    Integer,
    Text,
    Check,
    Resolution,
    Currency,
    CountMode,
    RoundingMode,
    TravelPoints,  // the place of the travel points among the fields
};
enum class ListedUnit : uint8_t { None, Currency, PerKm, PerMinute, Fixed };

// The layout of the block a row belongs to; Any for both.
enum class RowLayout : uint8_t { Any, Legacy, Current };

// How the block's number reads in the box.
enum class Scale : uint8_t {
    Whole,        // 35 reads "35"
    Tenths,       // 35 reads "3,5"
    Halves,       // 7 reads "3,5"
    Coefficient,  // tenths, or hundredths when the fine resolution is in use
};

// How a typed value is checked before it is stored.
enum class RowCheck : uint8_t {
    None,         // shown only
    Integer,      // CheckInteger
    Tenths,       // checkTenthsExactly
    Hour,         // CheckHour
    Halves,       // halves of a unit; the fixed line leaves the box's colour as it is
    Coefficient,  // checkTenthsExactly, or checkHundredthsExactly up to 2,55 when fine
};

// What the box shows where the row's layout is shown but the firmware keeps no value.
enum class Absent : uint8_t {
    Kept,  // the box keeps its text
    Zero,  // the box shows 0 in the row's scale, a check box is cleared
    No,    // the box shows "нет"
};

// The order in which a build checks the boxes and gathers their error lines; dedicated
// steps (impulses, wait speed, the base price, price limits, travel points, the night
// order, the option bits) run between these.
enum class BuildStep : uint8_t {
    None,  // never written by the row loop
    BoardingWord,
    LegacyPrices,
    WaitPrice,
    DistanceCoefficients,
    TimeCoefficients,
    NightHours,
    TripDetails,
    TimePrice,
    Standstill,
    ModeSwitch,
    MinTripTown,
    MinTripOutOfTown,
};

using GatingFlag = bool FormGating::*;

struct SettingRow {
    // Listing
    const char* key = nullptr;  // stable: "wait_price"
    QString label{};            // the window's words; empty: the wait price label's caption
    ListedSection section = ListedSection::Settings;
    ListedKind kind = ListedKind::Integer;
    ListedUnit unit = ListedUnit::None;
    QString fixedUnit{};
    bool settable = true;
    // Control and the form's member for it
    const char* widget = nullptr;
    QString SettingsForm::*textBox = nullptr;
    bool SettingsForm::*checkBox = nullptr;
    GatingFlag shownBy = nullptr;         // the group that shows it; nullptr: always
    GatingFlag groupEnabledBy = nullptr;  // the group that enables it; nullptr: always
    GatingFlag enabledBy = nullptr;       // the control itself; nullptr: whenever shown
    // Block
    RowLayout layout = RowLayout::Any;
    FirmwareRule firmware = nullptr;  // nullptr: every firmware of the layout
    Absent absent = Absent::Kept;
    BuildStep step = BuildStep::None;
    int offset = 0;
    int width = 0;          // bytes, little-endian; 0: no place of its own
    uint16_t mask = 0;      // a check box's bit, or the bits a number takes; 0: all
    bool inverted = false;  // a check box whose bit is set while the box is clear
    Scale scale = Scale::Whole;
    uint16_t factor = 1;  // the block holds the typed number times this
    // Check
    RowCheck check = RowCheck::None;
    QString title{};  // as the error line names it
    uint16_t lower = 0;
    uint16_t upper = 0;
    FirmwareLimit upperBy = nullptr;  // the firmware's own upper limit instead
};

// Every setting in the window's order: main page, extra page, counters.
const QList<SettingRow>& settingRows();
// The row of a control; the first one where firmware generations keep it apart.
const SettingRow& rowOfWidget(const char* widget);

// Whether the row belongs to the firmware's layout, and whether the firmware keeps it.
bool rowInLayout(const SettingRow& row, const FirmwareRules& rules);
bool rowStored(const SettingRow& row, const FirmwareRules& rules);
// A later row for the same control (another generation's place): listed once.
bool rowRepeatsControl(const SettingRow& row);

// A price per km or per minute: its value is in tenths of the currency unit.
bool isPriceRow(const SettingRow& row);
// How many units of the row's value (settingsvalues.h) one step of its stored number is.
qint64 unitsPerStep(const SettingRow& row, bool hundredths);
// The text of the row's stored number as its box shows it; `hundredths` for coefficients.
QString rowText(const SettingRow& row, uint32_t stored, bool hundredths);
// The box text or check state of the block's value; `hundredths` for coefficients.
void showRow(const SettingRow& row, const SettingsBlock& block, bool hundredths,
             SettingsForm& form);
// The box as Absent says where the firmware keeps no value.
void showAbsentRow(const SettingRow& row, SettingsForm& form);
// The typed value checked; `fine` for coefficients in hundredths.
Checked checkRow(const SettingRow& row, const QString& text, const FirmwareRules& rules, bool fine);
// Writes an accepted value (a check box's state as 0 or 1) into the row's place.
void storeRow(const SettingRow& row, qint64 value, SettingsBlock& block);

// A visibility or enabled switch of the window and the firmware rule that sets it.
enum class SwitchKind : uint8_t { Visible, Enabled, TabVisible };
struct GatingSwitch {
    const char* widget;
    SwitchKind kind;
    GatingFlag flag;
    FirmwareRule firmware;        // nullptr: not the firmware's to decide
    bool beforeFirmware = false;  // applied from the design state on, as the form decides
};
const QList<GatingSwitch>& gatingSwitches();

}  // namespace zr58
