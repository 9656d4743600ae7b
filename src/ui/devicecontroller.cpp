#include "devicecontroller.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "core/firmware.h"
#include "messagegateway.h"
#include "operations/bringup.h"
#include "operations/deviceoperations.h"
#include "storage/historyrecorder.h"
#include "tform1.h"
#include "tfrmchangepassword.h"
#include "tfrmenterpassword.h"

namespace zr58 {

namespace {

const QString kInitCaption = QStringLiteral("Инициализация");
const QString kSaveCaption = QStringLiteral("Сохранение");
const QString kSaveFailedText = QStringLiteral("Ошибка записи, попробуйте сохранить еще раз");
const QString kResetCaption = QStringLiteral("Сброс счетчиков");
const QString kPasswordCaption = QStringLiteral("Изменение пароля");
const QString kNoAnswerText = QStringLiteral("Устройство не отвечает");
constexpr int kBusyRetryMs = 20;
// The production mode's status when no serial number could be had (255 on POSIX).
constexpr int kSerialNotReadExit = -1;

}  // namespace

DeviceController::DeviceController(TForm1& window, const WindowOptions& options)
    : QObject(&window),
      m_window(window),
      m_portPath(options.port),
      m_serialMode(options.serialMode) {
    if (m_portPath) {
        m_link.setPortFinder([this] { return m_portPath; });
    } else if (options.cableFinder) {
        m_link.setPortFinder(options.cableFinder);
    } else {
        m_link.setPortFinder(SystemCablePortFinder());
    }
    m_link.setPrompter(this);
    m_history = new HistoryRecorder(
        options.historyFolder.isEmpty() ? SettingsHistory::DefaultRoot() : options.historyFolder,
        this);
    connect(m_history, &HistoryRecorder::failureChanged, this,
            &DeviceController::showHistoryFailure);
    connect(&m_link, &DeviceLink::bringUpDue, this, &DeviceController::bringUp);
    connect(&m_link, &DeviceLink::linkWasReset, this, &DeviceController::showLinkReset);
    connect(&m_link, &DeviceLink::portStateChanged, this, &DeviceController::showPort);
    connect(&m_link, &DeviceLink::portRefusalChanged, this, &DeviceController::showPortRefusal);
}

DeviceController::~DeviceController() = default;

void DeviceController::start() { m_link.start(); }

void DeviceController::stop() {
    if (m_link.portOpen()) m_link.StopLink();
}

void DeviceController::showLinkReset() {
    m_history->deviceGone();
    m_window.showDevice(std::nullopt);
    m_window.setPanelText(0, QStringLiteral("Отключен"));
}

void DeviceController::showPort(bool open, const QString& name) {
    m_window.showPort(open ? std::optional<QString>(name) : std::nullopt);
}

// In the status bar: the history is a safety net, not the technician's task at hand.
void DeviceController::showHistoryFailure(const QString& text) {
    if (!text.isEmpty()) {
        m_window.showNotice(text);
    } else if (m_window.notice() == m_historyNotice) {
        m_window.showNotice(QString());
    }
    m_historyNotice = text;
}

// In the status bar: the taximeter is read and ready all the same.
void DeviceController::showIdentNotice(const QString& text) {
    if (!text.isEmpty()) {
        m_window.showNotice(text);
    } else if (!m_identNotice.isEmpty() && m_window.notice() == m_identNotice) {
        m_window.showNotice(QString());
    }
    m_identNotice = text;
}

// In the status bar rather than a box: the search retries every 500 ms.
void DeviceController::showPortRefusal(const QString& port) {
    m_window.showNotice(port.isEmpty() ? QString() : PortRefusalText(port));
}

void DeviceController::showLoginMessage(const QString& text, const QString& caption) {
    ShowMessage(&m_window, text, caption, MessageIcon::Error);
}

std::optional<QString> DeviceController::askPassword() {
    TfrmEnterPassword* dialog = m_window.frmEnterPassword();
    if (dialog->isVisible()) dialog->hide();
    dialog->setPassword(QString());
    if (RunModal(dialog) != QDialog::Accepted) return std::nullopt;
    const QString password = dialog->password();
    dialog->setPassword(QString());  // the password does not stay in the dialog
    return password;
}

void DeviceController::bringUp() {
    using Status = BringUpResult::Status;
    const quint64 resets = m_link.resetCount();
    WindowState& state = m_window.state();
    const BringUpResult result = BringUpDevice(m_link, state.settings, state.FwVersion);
    m_window.showIdentification(result.serialBox, result.crcBox);
    switch (result.status) {
        case Status::FirstReadFailed:
        case Status::SecondReadFailed:
            failBringUp(resets, BringUpFailureText(result.status), kInitCaption,
                        MessageIcon::Error);
            return;
        case Status::DamagedBlock:
            failBringUp(resets, BringUpFailureText(result.status), m_window.windowTitle(),
                        MessageIcon::Warning);
            return;
        case Status::Ready:
            break;
    }
    const SettingsBlock read = state.settings;
    m_window.showDevice(FirmwareVersionText(state.FwVersion));
    m_window.setPanelText(0, QStringLiteral("Подключен таксометр"));
    m_window.ShowSettingsBlock();
    m_window.setPanelText(1, QStringLiteral("Настройки из таксометра"));
    m_link.setDeviceReady();
    // Kept once the taximeter is ready: a slow disk does not hold up the window. Only
    // taximeters whose firmware has no serial number share the folder "no-serial": one
    // whose serial number went unanswered is not kept at all.
    const bool serialShown = FirmwareRules(state.FwVersion).serialNumberShown();
    if (!serialShown || result.identified) {
        m_history->deviceRead(serialShown ? result.serialText : QString(), read, state.FwVersion);
    } else {
        m_history->deviceGone();
    }
    showIdentNotice(result.identified ? QString() : IdentUnansweredText(state.FwVersion));
    if (m_serialMode) {
        // The process ends, with the serial number or with the failure status.
        serialModeExit(result.serialText);
        return;
    }
    if (FirmwareRules(state.FwVersion).newerThanSupported()) {
        ShowMessage(&m_window, kNewerFirmwareText, m_window.windowTitle(), MessageIcon::Warning);
    }
}

// The link is reset after the box, so that no new login starts while it is open. When
// it was reset since the bring-up began (the cable was pulled), a new login may have
// brought the taximeter up again behind the box: that link stays.
void DeviceController::failBringUp(quint64 resetsBefore, const QString& text,
                                   const QString& caption, MessageIcon icon) {
    ShowMessage(&m_window, text, caption, icon);
    if (m_link.resetCount() == resetsBefore) m_link.ResetLink();
}

// Production lines read the serial number from standard output: POSIX keeps only the
// low 8 bits of the exit code. The process ends here, without tearing the window down:
// nothing of the close handling runs in this mode. The port is closed first, which also
// removes its lock file.
void DeviceController::serialModeExit(const QString& serialText) {
    const std::optional<int> code = SerialExitCode(serialText);
    if (!code) {
        ShowMessage(&m_window,
                    QStringLiteral("«%1» не является целым числом: серийный номер не прочитан")
                        .arg(serialText),
                    kApplicationTitle, MessageIcon::Error);
        QCoreApplication::exit(kSerialNotReadExit);
        return;
    }
    std::fprintf(stdout, "%s\n", qPrintable(serialText));
    std::fflush(stdout);
    m_link.releasePort();
    std::fflush(stderr);
    std::_Exit(*code);
}

// An operation started while another exchange waits runs once that one has ended,
// never inside its wait.
bool DeviceController::deferredWhileBusy(void (DeviceController::*operation)()) {
    if (!m_link.busy()) return false;
    QTimer::singleShot(kBusyRetryMs, this, operation);
    return true;
}

// Before a write the taximeter's present settings are made an entry of its history. They
// are known to be its latest entry while every read and write since the bring-up was
// stored; otherwise they are read back first, with the bring-up's reads. A taximeter that
// does not answer that read does not hold up the write: the write tells of it.
void DeviceController::keepSettingsBeforeWrite() {
    const uint16_t fw = m_window.state().FwVersion;
    m_history->keepBeforeWrite(
        fw, [this, fw](SettingsBlock& held) { return ReadDeviceSettings(m_link, held, fw); });
}

void DeviceController::save() { saveWhenFree(m_link.deviceReady()); }

// A save asked for while the taximeter was ready is answered, also when the exchange it
// waited for ended with the link dropped.
void DeviceController::saveWhenFree(bool askedWhileReady) {
    if (m_link.busy()) {
        QTimer::singleShot(kBusyRetryMs, this,
                           [this, askedWhileReady] { saveWhenFree(askedWhileReady); });
        return;
    }
    if (!m_link.deviceReady()) {
        if (askedWhileReady)
            ShowMessage(&m_window, kSaveFailedText, kSaveCaption, MessageIcon::Error);
        return;
    }
    if (!m_window.BuildSettingsBlock()) return;
    const uint16_t fw = m_window.state().FwVersion;
    keepSettingsBeforeWrite();
    const WriteOutcome outcome = SaveToDevice(m_link, m_window.settings(), fw);
    if (outcome == WriteOutcome::Verified) {
        m_history->deviceWritten(m_window.settings(), fw);
    } else {
        m_history->deviceUncertain();
    }
    switch (outcome) {
        case WriteOutcome::Verified:
            ShowMessage(&m_window, QStringLiteral("Данные сохранены, можно отключить устройство"),
                        kSaveCaption, MessageIcon::Information);
            break;
        case WriteOutcome::Failed:
        case WriteOutcome::NotReady:  // the taximeter went away during the read before it
            ShowMessage(&m_window, kSaveFailedText, kSaveCaption, MessageIcon::Error);
            break;
    }
}

void DeviceController::resetCounters() {
    if (deferredWhileBusy(&DeviceController::resetCounters)) return;
    if (!m_link.deviceReady()) return;
    // The fiscal counters cannot be restored once the taximeter has zeroed them.
    const int answer = ShowMessage(
        &m_window,
        QStringLiteral("Сбросить фискальные счетчики таксометра?\nОтменить сброс будет нельзя."),
        kResetCaption, MessageIcon::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    keepSettingsBeforeWrite();
    const WriteOutcome outcome = ResetCounters(m_link, m_window.settings());
    // Bytes 0-62 went out as the image holds them, which may not be the latest entry.
    m_history->deviceUncertain();
    // "Да" always gets an answer, also when the taximeter went away while the question was open.
    switch (outcome) {
        case WriteOutcome::Verified:
            ShowMessage(&m_window, QStringLiteral("Счетчики сброшены"), kResetCaption,
                        MessageIcon::Information);
            m_window.ShowCounters();
            break;
        case WriteOutcome::Failed:
            ShowMessage(&m_window, QStringLiteral("Ошибка записи, попробуйте еще раз"),
                        kResetCaption, MessageIcon::Error);
            break;
        case WriteOutcome::NotReady:
            ShowMessage(&m_window, kNoAnswerText, kResetCaption, MessageIcon::Error);
            break;
    }
}

void DeviceController::changePassword() {
    if (deferredWhileBusy(&DeviceController::changePassword)) return;
    if (!m_link.deviceReady()) return;
    TfrmChangePassword* dialog = m_window.frmChangePassword();
    dialog->clearFields();
    if (RunModal(dialog) != QDialog::Accepted) return;
    const PasswordChangeInput input = dialog->values();
    dialog->clearFields();  // passwords do not stay in the dialog
    const PasswordOutcome outcome = ChangePassword(m_link, m_window.settings(), input.oldPassword,
                                                   input.newPassword, input.newPasswordRepeat);
    // Every outcome after "Принять" ends in a box, also when the taximeter went away while
    // the dialog was open.
    const MessageIcon icon =
        outcome == PasswordOutcome::Changed ? MessageIcon::Information : MessageIcon::Error;
    ShowMessage(&m_window, PasswordOutcomeText(outcome), kPasswordCaption, icon);
}

}  // namespace zr58
