#pragma once
// What the main window shows of the settings, as a value: every box's text, every check
// box and radio choice, the travel points, the resolution and currency choice, and which
// groups, boxes and choices are visible or enabled with their captions. Members are
// named after the window's controls, so each maps to its box; the tables below list
// them by control name for code that moves them to and from widgets.

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "traveltable.h"

namespace zr58 {

// The window's visible and enabled switches and the captions that follow the firmware.
struct FormGating {
    // False until a firmware's gating is applied: the window keeps its design state.
    bool firmwareApplied = false;
    // Visible
    bool grpSerialNum = true;
    bool pnlTravelPoints = true;  // current layout: travel points, coefficients, night...
    bool grpGorzag = false;       // ...or the legacy prices
    bool grpKoeff = true;
    bool pnlAltBoarding = true;
    bool btnCalcWaitPrice = false;
    bool lblPriceWaitStepText = false;
    bool grpNightBounds = true;
    bool grpDetails = true;
    bool tabCounters = true;
    bool groupTimePrice = true;
    bool groupPreStandstill = true;
    bool groupRound = true;
    bool lblRoundNote = false;  // why the rounding group offers nothing (3.7)
    bool groupSetMinPrice = true;
    // Enabled
    bool btnChangePassword = true;  // also the menu item
    bool editPriceBoarding = true;
    bool radioTarifResolution = true;
    bool groupMode = true;
    bool radioDistAndWaitTime = true;
    bool radioTimeOnly = true;
    bool chkChangeMode = true;
    bool comboCurrency = true;
    bool chkIsRound = true;
    bool editRoundFactor = true;
    bool radioCeil = true;
    bool radioRound = true;
    bool editMinTravelPriceZag = true;
    bool editMinTravelPriceFreeDistanceZag = true;
    // Captions and lists
    QString lblWaitPrice = QStringLiteral("Цена простоя");
    QStringList comboCurrencyItems = {QStringLiteral("Рубли"), QStringLiteral("Тенге"),
                                      QStringLiteral("Сумы")};

    friend bool operator==(const FormGating&, const FormGating&) = default;
};

// Every member starts as the window's design shows its control, so that a program without
// a window starts from the same settings as the window does (what a firmware does not
// show is built from these).
struct SettingsForm {
    static constexpr int kTenthsItem = 0;      // radioTarifResolution "0,1"
    static constexpr int kWholeUnitsItem = 1;  // radioTarifResolution "1"

    // Counter and identification
    QString editCount = QStringLiteral("6000");
    QString editCountMeas;
    QString editWaitSpeed = QStringLiteral("18");
    bool chkPullup = true;
    QString editSerialNum;
    QString editCRC;
    // Legacy prices (firmware before 2.5)
    QString editPriceGorod = QStringLiteral("10");
    QString editPriceZagorod = QStringLiteral("10");
    QString editPriceBoarding = QStringLiteral("0");
    QString lblPriceWaitStepText = QStringLiteral("(с шагом 0,5)");
    // Wait price, boarding and travel points
    QString editPriceWait = QStringLiteral("3,0");
    QString editAltPriceBoarding = QStringLiteral("0");
    TravelTable TravelGrid;
    // Coefficients
    QString editZagDistKoeff = QStringLiteral("1,0");
    QString editNightDistKoeff = QStringLiteral("1,0");
    QString editZagTimeKoeff = QStringLiteral("1,0");
    QString editNightTimeKoeff = QStringLiteral("1,0");
    // Night and receipt
    QString editNightStartHour = QStringLiteral("23");
    QString editDayStartHour = QStringLiteral("6");
    bool chkHideTravelPrice = false;
    bool chkSummaryOnly = false;
    // Rounding, resolution, currency and count mode
    bool chkIsRound = false;
    QString editRoundFactor = QStringLiteral("5");
    bool radioCeil = true;  // radioRound otherwise
    int radioTarifResolution = kTenthsItem;
    // The currency list's item, or an index 3-7 a taximeter reported that has no item.
    uint8_t comboCurrency = 0;
    bool radioTimeOnly = false;  // radioDistAndWaitTime otherwise
    bool chkChangeMode = false;
    // Time price, standstill delay and minimum trip
    QString editPriceTime = QStringLiteral("3,0");
    QString editPreStandstillWaitSec = QStringLiteral("0");
    QString editMinTravelPriceGor = QStringLiteral("0");
    QString editMinTravelPriceFreeDistanceGor = QStringLiteral("0,0");
    bool chkIncludeWaitPriceToMinTravelPrice = false;
    QString editMinTravelPriceZag = QStringLiteral("0");
    QString editMinTravelPriceFreeDistanceZag = QStringLiteral("0,0");
    // Fiscal counters
    QString editFiscCntPrice = QStringLiteral("0,0");
    QString editFiscCntTime = QStringLiteral("000:00:00");
    QString editFiscCntDist = QStringLiteral("0,0");
    QString editFiscCntCount = QStringLiteral("0");

    FormGating gating;

    bool wholeUnits() const { return radioTarifResolution == kWholeUnitsItem; }
    friend bool operator==(const SettingsForm&, const SettingsForm&) = default;
};

// The form's text boxes and check boxes by control name.
struct FormTextBox {
    const char* name;
    QString SettingsForm::*member;
};
struct FormCheckBox {
    const char* name;
    bool SettingsForm::*member;
};
const QList<FormTextBox>& FormTextBoxes();
const QList<FormCheckBox>& FormCheckBoxes();

// A check that refused a value at building, by the setting it concerns: the key of the
// setting or travel point it names first, then the other settings it was checked with
// (the coefficients of a maximum price, the other night hour); the line as the error box
// lists it.
struct Refusal {
    QStringList keys;
    QString line;
    QString key() const { return keys.value(0); }
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// A box's check at building: accepted or rejected (shown red).
struct FieldMark {
    QString name;  // control name
    bool accepted;
    friend bool operator==(const FieldMark&, const FieldMark&) = default;
};

}  // namespace zr58
