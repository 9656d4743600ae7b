#pragma once
// The window's settings logic without widgets. The editor keeps the settings image, the
// firmware assumed for it and the tariff resolution and currency carried between reads
// (EditorState), and the form the window shows (SettingsForm), and moves values between
// them:
//   image --ShowSettingsBlock--> gating, boxes, travel points   (a device read, a file load)
//   boxes, travel points --BuildSettingsBlock--> checked image  (before a save)
// Both loop over the setting rows (settingrows.h); only the fields the block packs its own
// way (impulses and wait speed, travel points, option choices, counters) have steps here.
// A window copies its widgets into form() before asking anything and shows form() and the
// messages taken with takeMessages() afterwards; it decides nothing itself.

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "core/firmware.h"
#include "core/settingsblock.h"
#include "core/validators.h"
#include "settingsform.h"

namespace zr58 {

struct SettingRow;
enum class RowLayout : uint8_t;
enum class BuildStep : uint8_t;

// What an editor keeps beside its form: the firmware, resolution and currency the
// settings are shown under, and the settings image (the window, the device side, the
// file side and zr58ctl each hold one).
struct EditorState {
    uint16_t FwVersion = kDefaultFirmware;  // firmware of the connected or assumed taximeter
    bool IsOnes = false;                    // tariffs in whole units rather than tenths
    QString CurrencyUnit;                   // "руб.", "тенге" or "сумов"
    bool ConvertFlag = true;  // clear only while the program itself changes the resolution
    SettingsBlock settings;   // the settings image
};

// The gating of a firmware: which groups, boxes and choices exist, with their captions.
// Rounding controls and the mode switch also follow the form's own choices (see
// SettingsEditor::UpdateRoundingControls and UpdateTariffResolution).
FormGating gatingFor(uint16_t fw);

class SettingsEditor {
public:
    EditorState& state() { return m_state; }
    const EditorState& state() const { return m_state; }
    SettingsForm& form() { return m_form; }
    const SettingsForm& form() const { return m_form; }

    // Error texts to show, one box each, in order; emptied by taking them.
    QStringList takeMessages();
    // Boxes checked by the last build, accepted or rejected, in order; emptied by taking.
    QList<FieldMark> takeMarks();
    // What the builds since the last take refused, by setting, in order; emptied by taking.
    QList<Refusal> takeRefusals();

    // Start-up after the preferences are applied: the first travel row, a first build of
    // the image from the form, the resolution and neutral coefficients.
    void create();
    // An editor without a window: created, with the first build's complaints about the
    // boxes a window would have filled in dropped. What it shows comes from a read or a
    // file.
    static SettingsEditor headless();

    void ApplyFirmwareGating();
    void ShowSettingsBlock();
    void ShowCounters();

    // Checks every box; on success the checked image replaces the settings, otherwise
    // the error lines become one message and the settings stay as they were.
    bool BuildSettingsBlock();
    // Writes every accepted field into work (a copy of the settings); the error lines.
    QString buildWorkCopy(SettingsBlock& work);

    // The resolution choice was changed (by the user when ConvertFlag is set).
    void UpdateTariffResolution();
    void ApplyCurrency(uint8_t index);
    void UpdateRoundingControls();

    // A point typed in the travel point dialog (tenths of a km; price in the resolution).
    void appendTravelPoint(uint16_t distance, uint16_t price);
    void editTravelPoint(int row, uint16_t distance, uint16_t price);
    void deleteTravelRow(int row);

    // The "V" button: proposes a legacy wait price from the wait speed and city price;
    // the error text when either is not a whole number.
    QString calcWaitPrice();

private:
    // Clears ConvertFlag while the program itself changes or follows the resolution:
    //   { SettingsEditor::ProgramChange change(state.ConvertFlag); ... }
    class ProgramChange {
    public:
        explicit ProgramChange(bool& flag) : m_flag(flag) { m_flag = false; }
        ~ProgramChange() { m_flag = true; }
        ProgramChange(const ProgramChange&) = delete;
        ProgramChange& operator=(const ProgramChange&) = delete;

    private:
        bool& m_flag;
    };

    void setResolutionByProgram(int item);
    // The chosen currency: the list's item, or the unlisted index 3-7 a taximeter reported.
    uint8_t chosenCurrencyIndex() const { return m_form.comboCurrency; }
    // Travel points; distance in km and price in currency units, as real numbers.
    void AppendTravelRow(double distance, double price);
    void FillTravelGrid(const SettingsBlock& block);

    void gateAndShowBlock();
    void showRows(RowLayout layout, bool hundredths);
    void ShowCurrentLayout();
    void showOptionChoices();
    QString BuildCurrentLayout(SettingsBlock& work);
    QString buildRows(SettingsBlock& work, BuildStep first, BuildStep last, bool fine);
    void buildOptionChoices(SettingsBlock& work, QString& lines);
    void showCoefficients(bool hundredths);
    bool refuseFineResolution(bool coefficients);
    void followForcedTenths();
    void reportTravelOrder();
    void mark(const char* name, bool accepted);
    void refuse(QStringList keys, const QString& line);
    void checkMaxPrice(QString& lines, uint16_t price, int coefficientA, int coefficientB,
                       const QString& title, const QString& unit, bool waiting,
                       const QStringList& keys);
    std::optional<qint64> takeRow(const SettingRow& row, QString& lines, bool fine = false);
    void setRoundChecked(bool checked);

    EditorState m_state;
    SettingsForm m_form;
    QStringList m_messages;
    QList<FieldMark> m_marks;
    QList<Refusal> m_refusals;
    int m_travelOrderHeld = 0;
    bool m_travelOrderRefused = false;
};

}  // namespace zr58
