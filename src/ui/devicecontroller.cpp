#include "devicecontroller.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "core/firmware.h"
#include "messagegateway.h"
#include "tform1.h"
#include "tfrmchangepassword.h"
#include "tfrmenterpassword.h"

namespace zr58 {

namespace {

constexpr int kBusyRetryMs = 20;
// The production mode's status when no serial number could be had (255 on POSIX).
constexpr int kSerialNotReadExit = -1;

TaximeterSession::Options sessionOptions(const WindowOptions& options) {
    TaximeterSession::Options session;
    session.port = options.port;
    session.cableFinder = options.cableFinder;
    session.historyFolder = options.historyFolder;
    return session;
}

MessageIcon iconOf(Severity severity) {
    switch (severity) {
        case Severity::Information:
            return MessageIcon::Information;
        case Severity::Warning:
            return MessageIcon::Warning;
        case Severity::Question:
            return MessageIcon::Question;
        case Severity::Error:
            break;
    }
    return MessageIcon::Error;
}

}  // namespace

DeviceController::DeviceController(TForm1& window, SettingsEditor& editor,
                                   const WindowOptions& options)
    : QObject(&window),
      m_window(window),
      m_serialMode(options.serialMode),
      m_session(editor, sessionOptions(options)) {
    m_session.setPrompter(this);
    DeviceLink& link = m_session.link();
    connect(&m_session, &TaximeterSession::historyFailureChanged, this,
            &DeviceController::showHistoryFailure);
    connect(&link, &DeviceLink::bringUpDue, this, &DeviceController::readTaximeter);
    connect(&link, &DeviceLink::linkWasReset, this, &DeviceController::showLinkReset);
    connect(&link, &DeviceLink::portStateChanged, this, &DeviceController::showPort);
    connect(&link, &DeviceLink::portRefusalChanged, this, &DeviceController::showPortRefusal);
}

DeviceController::~DeviceController() = default;

void DeviceController::start() { m_session.start(); }

void DeviceController::stop() { m_session.stop(); }

void DeviceController::tell(const SessionMessage& message) {
    showMessage(&m_window, message.text,
                message.caption.isEmpty() ? m_window.windowTitle() : message.caption,
                iconOf(message.severity));
}

void DeviceController::showLinkReset() {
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
    m_window.showNotice(port.isEmpty() ? QString() : portRefusalText(port));
}

void DeviceController::showLoginMessage(const QString& text, const QString& caption) {
    showMessage(&m_window, text, caption, MessageIcon::Error);
}

std::optional<QString> DeviceController::askPassword() {
    TfrmEnterPassword* dialog = m_window.frmEnterPassword();
    if (dialog->isVisible()) dialog->hide();
    dialog->setPassword(QString());
    if (runModal(dialog) != QDialog::Accepted) return std::nullopt;
    const QString password = dialog->password();
    dialog->setPassword(QString());  // the password does not stay in the dialog
    return password;
}

// A failure is told before the link is dropped, so that no new login starts while its
// box is open.
void DeviceController::readTaximeter() {
    const ReadOutcome outcome = m_session.readTaximeter([this](const ReadOutcome& read) {
        m_window.showIdentification(read.bringUp.serialBox, read.bringUp.crcBox);
        m_window.showDevice(FirmwareVersionText(m_window.state().FwVersion));
        m_window.setPanelText(0, QStringLiteral("Подключен таксометр"));
        m_window.ShowSettingsBlock();
        m_window.setPanelText(1, QStringLiteral("Настройки из таксометра"));
    });
    switch (outcome.status) {
        case ReadOutcome::Status::Failed:
            m_window.showIdentification(outcome.bringUp.serialBox, outcome.bringUp.crcBox);
            tell(outcome.message);
            m_session.finishFailedRead(outcome);
            return;
        case ReadOutcome::Status::LoginNotOurs:  // the window never probes for a login
            return;
        case ReadOutcome::Status::Ready:
            break;
    }
    showIdentNotice(outcome.identNotice);
    if (m_serialMode) {
        // The process ends, with the serial number or with the failure status.
        serialModeExit(outcome.bringUp.serialText);
        return;
    }
    if (outcome.newerFirmware) tell(*outcome.newerFirmware);
}

// Production lines read the serial number from standard output: POSIX keeps only the
// low 8 bits of the exit code. The process ends here, without tearing the window down:
// nothing of the close handling runs in this mode. The port is closed first, which also
// removes its lock file.
void DeviceController::serialModeExit(const QString& serialText) {
    const std::optional<int> code = serialExitCode(serialText);
    if (!code) {
        showMessage(&m_window,
                    QStringLiteral("«%1» не является целым числом: серийный номер не прочитан")
                        .arg(serialText),
                    kApplicationTitle, MessageIcon::Error);
        QCoreApplication::exit(kSerialNotReadExit);
        return;
    }
    std::fprintf(stdout, "%s\n", qPrintable(serialText));
    std::fflush(stdout);
    m_session.link().releasePort();
    std::fflush(stderr);
    std::_Exit(*code);
}

// An operation started while another exchange waits runs once that one has ended,
// never inside its wait.
bool DeviceController::deferredWhileBusy(void (DeviceController::*operation)()) {
    if (!m_session.link().busy()) return false;
    QTimer::singleShot(kBusyRetryMs, this, operation);
    return true;
}

void DeviceController::save() { saveWhenFree(m_session.link().deviceReady()); }

// A save asked for while the taximeter was ready is answered, also when the exchange it
// waited for ended with the link dropped.
void DeviceController::saveWhenFree(bool askedWhileReady) {
    const DeviceLink& link = m_session.link();
    if (link.busy()) {
        QTimer::singleShot(kBusyRetryMs, this,
                           [this, askedWhileReady] { saveWhenFree(askedWhileReady); });
        return;
    }
    if (!link.deviceReady()) {
        if (askedWhileReady) tell(saveMessage(WriteOutcome::NotReady));
        return;
    }
    if (!m_window.BuildSettingsBlock()) return;
    tell(m_session.save().message);
}

void DeviceController::zeroCounters() {
    if (deferredWhileBusy(&DeviceController::zeroCounters)) return;
    if (!m_session.link().deviceReady()) return;
    // The fiscal counters cannot be restored once the taximeter has zeroed them.
    const int answer = showMessage(
        &m_window,
        QStringLiteral("Сбросить фискальные счетчики таксометра?\nОтменить сброс будет нельзя."),
        resetMessage(WriteOutcome::Verified).caption, MessageIcon::Question,
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    // "Да" always gets an answer, also when the taximeter went away while the question was open.
    const WriteReport report = m_session.zeroCounters();
    tell(report.message);
    if (report.outcome == WriteOutcome::Verified) m_window.ShowCounters();
}

void DeviceController::changePassword() {
    if (deferredWhileBusy(&DeviceController::changePassword)) return;
    if (!m_session.link().deviceReady()) return;
    TfrmChangePassword* dialog = m_window.frmChangePassword();
    dialog->clearFields();
    if (runModal(dialog) != QDialog::Accepted) return;
    const PasswordChangeInput input = dialog->values();
    dialog->clearFields();  // passwords do not stay in the dialog
    // Every outcome after "Принять" ends in a box, also when the taximeter went away while
    // the dialog was open.
    tell(m_session.changePassword(input.oldPassword, input.newPassword, input.newPasswordRepeat)
             .message);
}

}  // namespace zr58
