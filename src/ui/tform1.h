#pragma once
// The main window. It copies its widgets to and from the settings form that a
// SettingsEditor keeps and applies the form's gating; the editor decides what the window
// shows and checks (see form/settingseditor.h), the device and file controllers share its
// EditorState, and every box the user sees goes through the message gateway.
//   image --ShowSettingsBlock--> gating, boxes, grid      (a device read, a file load)
//   boxes, grid --BuildSettingsBlock--> checked image     (before a save, at start-up)

#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include "core/settingsblock.h"
#include "form/origintext.h"
#include "form/settingseditor.h"
#include "form/settingsform.h"
#include "form/settingsorigin.h"
#include "form/settingsvalues.h"
#include "windowoptions.h"

class QAction;
class QFileDialog;
class QLineEdit;

namespace Ui {
class TForm1;
}

namespace zr58 {

class StoreQueue;

class DeviceController;
class FileController;
class TfrmChangePassword;
class TfrmEditTrPoint;
class TfrmEnterPassword;

inline const QString kApplicationTitle = QStringLiteral("Настройка ZR-58Э");

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(const WindowOptions& options = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::TForm1* form() const { return m_ui.get(); }
    DeviceController& device() const { return *m_device; }

    // What the window, the device controller and the file controller share.
    EditorState& state() { return m_editor.state(); }
    const EditorState& state() const { return m_editor.state(); }
    SettingsBlock& settings() { return state().settings; }
    const SettingsBlock& settings() const { return state().settings; }

    // The form as the widgets hold it now.
    const SettingsForm& currentForm();
    // A copy of the editor holding the boxes as the widgets hold them now.
    SettingsEditor shownEditor();
    // Puts a changed form on the widgets.
    void showForm(const SettingsForm& form);

    // The password dialogs are built at their first use and then kept, hidden, with
    // their texts; building them at start-up only delayed the window.
    TfrmEnterPassword* frmEnterPassword() const;
    TfrmChangePassword* frmChangePassword() const;
    // The file dialogs are built at their first use, never at start-up: a dialog watches
    // and scans its folder. dropFileDialogs() lets them go after a use.
    QFileDialog* dlgOpenFile();
    QFileDialog* dlgSaveFile();
    QFileDialog* dlgHistoryFolder();
    void dropFileDialogs();

    // The caption as boxes take it: without the edit mark.
    QString caption() const { return m_caption; }

    // Panel 0 tells the link's state.
    void setPanelText(int panel, const QString& text);
    // Where the settings shown came from; panel 1 says it (while edits are pending it
    // says so instead, and tells the origin again once they are gone).
    void setOrigin(const SettingsOrigin& origin);
    SettingsOrigin origin() const;
    // What the window shows is now in a taximeter or a file: the comparison starts anew.
    void keepShownSettings();
    // Whether the window holds edits that are in no taximeter and no file.
    bool hasPendingEdits() const;
    // The settings the window would carry onto another taximeter, as values of the firmware
    // it shows them under: the fields edited since they were read from a taximeter, or all
    // of them when they came from elsewhere (a file, a history entry).
    SettingsValues pendingEdits() const;
    // The taximeter connected now holds what the window shows (read or verified), or the
    // settings `held` (a read kept out of the window); forgotten when the link drops.
    void keepTaximeterSettings(const QString& serial);
    void keepTaximeterSettings(const QString& serial, const SettingsForm& held);
    void forgetTaximeter();
    // The serial of the taximeter connected now (empty when it has none), or nothing.
    std::optional<QString> connectedSerial() const;
    // Whether the connected taximeter holds the settings the window shows.
    bool heldByTaximeter() const;
    // Whether the window holds settings that may be in no taximeter: pending edits, or a
    // file or history entry not written to the connected taximeter. A login asks before
    // its settings replace them.
    bool holdsUnwrittenSettings() const;
    // The next close asks nothing about pending edits (the system ends the program).
    void skipCloseQuestion() { m_closeUnasked = true; }
    // The device lamp and firmware label: lit with the firmware's text, or off.
    void showDevice(const std::optional<QString>& firmwareText);
    // The port lamp and label: lit with the port's name, or off.
    void showPort(const std::optional<QString>& portName);
    // A lasting notice in the status bar; empty clears it.
    void showNotice(const QString& text);
    // The count of what waits for the history server (none: a folder).
    void showHistoryQueue(StoreQueue* queue);
    QString notice() const;

    void ShowSettingsBlock();
    void ShowCounters();
    // The layout of the firmware now assumed, over the boxes as they are (edits kept).
    void showFirmwareLayout() { ApplyFirmwareGating(); }
    // The identification a bring-up read: serial number and CRC boxes, when given.
    void showIdentification(const std::optional<QString>& serial,
                            const std::optional<QString>& crc);

    // Checks every box; on success the checked image replaces the settings, otherwise
    // one error box lists every rejected field and the settings stay as they were.
    bool BuildSettingsBlock();

    // The window's size on a screen with this much room: the designed size, or the room
    // when that is smaller, widened by the scroll bar of pages that scroll.
    QSize sizeForScreen(const QSize& room) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void btnSaveClick();
    void Button1Click();
    void btnChangePasswordClick();
    void mnuOpenFileClick();
    void mnuSaveFileClick();
    void mnuHistoryClick();
    void mnuCompareFileClick();
    void mnuSaveSheetClick();
    void mnuSaveProtocolClick();
    // "Протокол работ (PDF)..." is offered once this session's taximeter has a ledger record.
    void updateProtocolAction();
    void mnuHistoryFolderClick();
    void mnuServicePersonClick();

    void btnCalcWaitPriceClick();
    void btnAddTrPointClick();
    void btnEditTrPointClick();
    void btnDelTrPointClick();
    void TravelGridDblClick();
    void mnuAboutClick();
    void btnExitClick();

private:
    // Start-up: FormCreate runs at the end of construction, FormShow at the first show,
    // FormClose when the window closes.
    void FormCreate();
    void FormShow();
    void FormClose();

    void ApplyFirmwareGating();
    void UpdateTariffResolution();
    void ApplyCurrency(uint8_t index);
    void UpdateRoundingControls();
    // 1-based row of the grid's selection (the first data row when nothing is chosen).
    int selectedTravelRow() const;

    void setUpDesignState();
    void setUpTravelGrid();
    void reservePageRoom();
    void scrollPagesOnSmallScreens();
    void fitScreen();
    void setUpKeyboard();
    void nameControlsForScreenReaders();
    QFileDialog* makeFileDialog(const QString& name, const QString& title);
    void connectControls();

    // Runs an editor step on the form as the widgets hold it, then shows the result:
    // the form, the marks of checked boxes and the messages.
    template <typename Step>
    auto edit(Step step);
    void readForm();
    void readFormInto(SettingsForm& f) const;
    SettingsForm widgetForm() const;
    void scheduleEditMark();
    void showEditMark();
    bool closeAsked(QCloseEvent* event);
    void renderForm();
    void applyGating(const FormGating& gating);
    void showCurrencyUnit();
    void renderTravelGrid();
    void showMarks();
    void showMarksAndMessages();
    void showFirstRejected();
    void recheckRejected(QLineEdit* edit);
    void showRecentFiles();
    void showError(const QString& text);

    void radioTarifResolutionClick();
    void comboCurrencyChange(int index);
    void chkIsRoundClick();

    std::unique_ptr<Ui::TForm1> m_ui;
    SettingsEditor m_editor;
    bool m_shown = false;
    QString m_caption;
    QSize m_designedSize;
    SettingsForm m_keptForm;
    SettingsOrigin m_origin;
    struct ConnectedTaximeter {
        QString serial;
        SettingsForm held;
    };
    std::optional<ConnectedTaximeter> m_taximeter;
    bool m_editMarkDue = false;
    bool m_closeUnasked = false;
    QString m_resolutionNotice;  // the values a resolution switch cut, while shown
    QString m_startFile;         // opened once shown (WindowOptions::file)
    QAction* m_recentSeparator = nullptr;
    QList<QAction*> m_recentActions;

    DeviceController* m_device = nullptr;
    FileController* m_files = nullptr;
    TfrmEditTrPoint* m_frmEditTrPoint = nullptr;
    mutable TfrmEnterPassword* m_frmEnterPassword = nullptr;
    mutable TfrmChangePassword* m_frmChangePassword = nullptr;
    QFileDialog* m_dlgOpenFile = nullptr;
    QFileDialog* m_dlgSaveFile = nullptr;
    QFileDialog* m_dlgHistoryFolder = nullptr;
};

template <typename Step>
auto TForm1::edit(Step step) {
    readForm();
    if constexpr (std::is_void_v<decltype(step())>) {
        step();
        renderForm();
        showMarksAndMessages();
    } else {
        auto result = step();
        renderForm();
        showMarksAndMessages();
        return result;
    }
}

}  // namespace zr58
