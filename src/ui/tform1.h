#pragma once
// The main window. It owns the program's settings image, the firmware version assumed
// for the window and the travel points, and moves values between the image and its
// controls:
//   image --ShowSettingsBlock--> gating, boxes, grid      (a device read, a file load)
//   boxes, grid --BuildSettingsBlock--> checked image     (before a save, at start-up)
// Gating asks FirmwareRules; checks come from the core validators; every box the user
// sees goes through the message gateway. The work lives in gating.cpp,
// settingsview.cpp, settingsbuilder.cpp, resolution.cpp and travelgrid.cpp.

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/settingsblock.h"
#include "traveltable.h"
#include "windowoptions.h"

class QFileDialog;
#include <QStringList>

namespace Ui {
class TForm1;
}

namespace zr58 {

class DeviceController;
class FileController;
class TfrmChangePassword;
class TfrmEditTrPoint;
class TfrmEnterPassword;

inline const QString kApplicationTitle = QStringLiteral("Настройка ZR-58Э");

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Clears ConvertFlag while the program itself changes or follows the resolution:
    //   { TForm1::ProgramChange change(window.ConvertFlag); ... }
    class ProgramChange {
    public:
        explicit ProgramChange(bool& flag) : m_flag(flag) { m_flag = false; }
        ~ProgramChange() { m_flag = true; }
        ProgramChange(const ProgramChange&) = delete;
        ProgramChange& operator=(const ProgramChange&) = delete;

    private:
        bool& m_flag;
    };

    explicit TForm1(const WindowOptions& options = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::TForm1* form() const { return m_ui.get(); }
    DeviceController& device() const { return *m_device; }
    FileController& files() const { return *m_files; }

    // Window state that the device, file and preference code share.
    uint16_t FwVersion = 0;   // firmware of the connected or assumed taximeter
    bool IsOnes = false;      // tariffs in whole units rather than tenths
    QString CurrencyUnit;     // "руб.", "тенге" or "сумов"
    bool ConvertFlag = true;  // clear only while the program itself changes the resolution

    SettingsBlock& settings() { return m_settings; }
    const SettingsBlock& settings() const { return m_settings; }
    uint8_t TravelRowCount() const { return m_travel.travelRowCount(); }
    const TravelTable& travelTable() const { return m_travel; }

    TfrmEditTrPoint* frmEditTrPoint() const { return m_frmEditTrPoint; }
    // The password dialogs are built at their first use and then kept, hidden, with
    // their texts; building them at start-up only delayed the window.
    TfrmEnterPassword* frmEnterPassword() const;
    TfrmChangePassword* frmChangePassword() const;
    // The file dialogs are built at their first use, never at start-up: a dialog watches
    // and scans its folder. dropFileDialogs() lets them go after a use.
    QFileDialog* dlgOpenFile();
    QFileDialog* dlgSaveFile();
    void dropFileDialogs();

    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;

    // Start-up: FormCreate runs at the end of construction, FormShow at the first show,
    // FormClose when the window closes.
    void FormCreate();
    void FormShow();
    void FormClose();

    void ApplyFirmwareGating();

    void ShowSettingsBlock();
    void ShowCurrentLayout();
    void ShowCounters();

    // Checks every box; on success the checked image replaces the settings, otherwise
    // one error box lists every rejected field and the settings stay as they were.
    bool BuildSettingsBlock();
    // Writes every accepted field into work (a copy of the settings); the error lines.
    QString BuildWorkCopy(SettingsBlock& work);

    void UpdateTariffResolution();
    void ApplyCurrency(uint8_t index);
    void UpdateRoundingControls();
    // The currency list's item, or the unlisted index 3-7 a taximeter reported.
    uint8_t chosenCurrencyIndex() const;

    // Travel points; distance in km and price in currency units, as real numbers.
    bool SetTravelRow(int row, const QString& comment, double distance, double price);
    void AppendTravelRow(const QString& comment, double distance, double price);
    void FillTravelGrid(const SettingsBlock& block);
    // 1-based row of the grid's selection (the first data row when nothing is chosen).
    int selectedTravelRow() const;

public Q_SLOTS:
    // Hooks for the device and file operations.
    virtual void btnSaveClick();
    virtual void Button1Click();
    virtual void btnChangePasswordClick();
    virtual void mnuOpenFileClick();
    virtual void mnuSaveFileClick();

    void btnCalcWaitPriceClick();
    void btnAddTrPointClick();
    void btnEditTrPointClick();
    void btnDelTrPointClick();
    void TravelGridDblClick();
    void mnuAboutClick();
    void btnExitClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setUpDesignState();
    void setUpTravelGrid();
    void reservePageRoom();
    QFileDialog* makeFileDialog(const QString& name, const QString& title);
    void connectControls();

    void setResolutionByProgram(int item);
    void showSettingsBlock();
    QString BuildCurrentLayout(SettingsBlock& work);
    void showCoefficients(bool hundredths);
    bool refuseFineResolution();
    void followForcedTenths();
    void renderTravelGrid();
    // Showing a block fills the travel table up to three times; a refused travel
    // point is reported once, when the showing ends.
    void holdTravelOrderMessage();
    void releaseTravelOrderMessage();
    void reportTravelOrder();
    void showError(const QString& text);

    void radioTarifResolutionClick();
    void comboCurrencyChange(int index);
    void chkIsRoundClick();

    std::unique_ptr<Ui::TForm1> m_ui;
    SettingsBlock m_settings;
    TravelTable m_travel;
    // A currency index 3-7 read from a taximeter has no list item; it is written back
    // unchanged until the user picks a currency.
    std::optional<uint8_t> m_unlistedCurrency;
    bool m_shown = false;
    int m_travelOrderHeld = 0;
    bool m_travelOrderRefused = false;

    DeviceController* m_device = nullptr;
    FileController* m_files = nullptr;
    TfrmEditTrPoint* m_frmEditTrPoint = nullptr;
    mutable TfrmEnterPassword* m_frmEnterPassword = nullptr;
    mutable TfrmChangePassword* m_frmChangePassword = nullptr;
    QFileDialog* m_dlgOpenFile = nullptr;
    QFileDialog* m_dlgSaveFile = nullptr;
};

}  // namespace zr58
