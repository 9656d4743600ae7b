#include "devicecontroller.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "core/firmware.h"
#include "form/origintext.h"
#include "form/settingsconversion.h"
#include "form/settingsedits.h"
#include "form/settingslisting.h"
#include "historylocationdialog.h"
#include "messagegateway.h"
#include "servicedialogs.h"
#include "storage/storequeue.h"
#include "tform1.h"
#include "tform1form.h"
#include "tfrmchangepassword.h"
#include "tfrmenterpassword.h"

namespace zr58 {

namespace {

constexpr int kBusyRetryMs = 20;
const QString kNotConnectedText = QStringLiteral("Таксометр не подключен");
const QString kSaveCaption = QStringLiteral("Сохранение");
// The production mode's status when no serial number could be had (255 on POSIX).
constexpr int kSerialNotReadExit = -1;

TaximeterSession::Options sessionOptions(const WindowOptions& options, QWidget* window) {
    TaximeterSession::Options session;
    session.port = options.port;
    session.cableFinder = options.cableFinder;
    session.historyLocation = options.historyFolder;
    // A database's password, when neither PGPASSWORD nor .pgpass gives it: asked, never kept.
    session.storeOptions.askPassword = [window](const QString& prompt) {
        return askDatabasePassword(window, prompt);
    };
    return session;
}

// "Настройки из файла x.zrs" inside a sentence.
QString inSentence(QString phrase) {
    if (!phrase.isEmpty()) phrase[0] = phrase.at(0).toLower();
    return phrase;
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
      m_session(editor, sessionOptions(options, &window)) {
    m_session.setPrompter(this);
    showHistoryQueue();
    connect(&m_session, &TaximeterSession::historyLocationChanged, this,
            &DeviceController::showHistoryQueue);
    DeviceLink& link = m_session.link();
    connect(&m_session, &TaximeterSession::historyFailureChanged, this,
            &DeviceController::showHistoryFailure);
    connect(&m_session, &TaximeterSession::ledgerFailureChanged, this, [this](const QString& text) {
        // Where the history cannot be kept either, its notice tells of the folder.
        if (m_historyNotice.isEmpty()) {
            keepNotice(m_ledgerNotice, text);
        } else {
            m_ledgerNotice = text;
        }
    });
    connect(&link, &DeviceLink::bringUpDue, this, &DeviceController::readTaximeter);
    connect(&link, &DeviceLink::linkWasReset, this, &DeviceController::showLinkReset);
    connect(&link, &DeviceLink::portStateChanged, this, &DeviceController::showPort);
    connect(&link, &DeviceLink::portRefusalChanged, this, &DeviceController::showPortRefusal);
}

DeviceController::~DeviceController() = default;

// What waits for a history server, on the status bar; sent again every half minute.
void DeviceController::showHistoryQueue() {
    StoreQueue* queue = m_session.historyQueue();
    m_window.showHistoryQueue(queue);
    if (queue) queue->retryEvery(std::chrono::seconds(30));
}

void DeviceController::start() { m_session.start(); }

void DeviceController::stop() { m_session.stop(); }

void DeviceController::tell(const SessionMessage& message) {
    showMessage(&m_window, message.text,
                message.caption.isEmpty() ? m_window.caption() : message.caption,
                iconOf(message.severity));
}

void DeviceController::showLinkReset() {
    m_window.forgetTaximeter();
    m_window.showDevice(std::nullopt);
    m_window.setPanelText(0, QStringLiteral("Отключен"));
}

void DeviceController::showPort(bool open, const QString& name) {
    m_window.showPort(open ? std::optional<QString>(name) : std::nullopt);
}

// In the status bar: the history is a safety net, not the technician's task at hand.
void DeviceController::showHistoryFailure(const QString& text) {
    keepNotice(m_historyNotice, text);
}

void DeviceController::keepNotice(QString& kept, const QString& text) {
    if (!text.isEmpty()) {
        m_window.showNotice(text);
    } else if (!kept.isEmpty() && m_window.notice() == kept) {
        m_window.showNotice(QString());
    }
    kept = text;
}

// A taximeter changed since its last record is as a broken seal: the technician
// acknowledges it, and the status bar keeps it until the next read.
void DeviceController::showFindings(const QStringList& findings) {
    keepNotice(m_findingsNotice, findings.isEmpty() ? QString()
                                                    : QStringLiteral("Журнал обслуживания: ") +
                                                          findings.join(QStringLiteral("; ")));
    // The box is for a bench that keeps the register: one whose technician is set.
    if (findings.isEmpty() || m_session.servicePerson().technician.isEmpty()) return;
    showMessage(&m_window,
                QStringLiteral("Со времени последней записи журнала обслуживания:\n\n") +
                    findings.join(QLatin1Char('\n')) +
                    QStringLiteral("\n\nНаходка записана в журнал."),
                QStringLiteral("Журнал обслуживания"), MessageIcon::Warning);
}

std::optional<QString> DeviceController::askReason(const QString& action, const QString& notice) {
    if (m_session.servicePerson().technician.isEmpty()) {
        if (!notice.isEmpty()) m_window.showNotice(notice);
        return QString();
    }
    TfrmReason dialog(action, notice, &m_window);
    if (runModal(&dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.reason();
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
    dialog->setPort(m_session.portName());
    // The values behind the dialog are still the previous taximeter's: greyed while it asks.
    QWidget* pages = m_window.form()->PageControl1;
    pages->setEnabled(false);
    const int result = runModal(dialog);
    pages->setEnabled(true);
    if (result != QDialog::Accepted) return std::nullopt;
    const QString password = dialog->password();
    dialog->setPassword(QString());  // the password does not stay in the dialog
    return password;
}

// A failure is told before the link is dropped, so that no new login starts while its
// box is open.
void DeviceController::readTaximeter() {
    // Edits in no taximeter and no file are not read over unasked: the read goes into the
    // history, and into the window once the technician agrees.
    std::optional<SettingsBlock> heldBack;
    uint16_t heldBackFw = 0;
    const uint16_t shownFw = m_window.state().FwVersion;
    // Taken before the read: the edits against the settings they were made on.
    const SettingsValues edits = m_window.pendingEdits();
    const ReadOutcome outcome = m_session.readTaximeter([&](const ReadOutcome& read) {
        const bool keepEdits =
            !m_serialMode && m_window.holdsUnwrittenSettings() && !readHoldsEdits();
        m_window.showIdentification(read.bringUp.identity.serial, read.bringUp.identity.crc);
        m_window.showDevice(FirmwareVersionText(m_window.state().FwVersion));
        m_window.setPanelText(0, QStringLiteral("Подключен таксометр"));
        if (keepEdits) {
            heldBack = m_window.settings();
            heldBackFw = m_window.state().FwVersion;
            m_window.keepTaximeterSettings(read.serialText, formOfRead());
            // The counters are the taximeter's, never an edit.
            m_window.ShowCounters();
            if (heldBackFw != shownFw) m_window.showFirmwareLayout();
            return;
        }
        showRead(read.serialText);
    });
    switch (outcome.status) {
        case ReadOutcome::Status::Failed:
            m_window.showIdentification(outcome.bringUp.identity.serial,
                                        outcome.bringUp.identity.crc);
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
    showFindings(outcome.ledgerFindings);
    if (heldBack) settlePendingEdits(outcome, *heldBack, heldBackFw, edits);
    m_readSerial = outcome.serialText;
}

// Whether the taximeter just read already holds the window's edits (a save whose
// verification did not complete may have stored them): then nothing is lost.
bool DeviceController::readHoldsEdits() {
    return sameSettings(formOfRead(), m_window.shownEditor().form());
}

// The boxes as the settings just read would fill them.
SettingsForm DeviceController::formOfRead() {
    SettingsEditor read = m_window.shownEditor();
    read.ShowSettingsBlock();
    return read.form();
}

void DeviceController::showRead(const QString& serial) {
    m_window.ShowSettingsBlock();
    m_window.setOrigin(taximeterOrigin(serial));
    m_window.keepShownSettings();
    m_window.keepTaximeterSettings(serial);
    m_unsavedSerial.reset();
}

namespace {

// The window's words for a setting's key.
QString listedLabel(const QString& key) {
    for (const ListedKey& listed : listedKeys()) {
        if (listed.key == key) return listed.label;
    }
    return key;
}

// "1 поле", "3 поля", "5 полей".
QString fieldCount(qsizetype count) {
    const qsizetype tens = count % 100;
    const qsizetype ones = count % 10;
    const char* word = "полей";
    if (ones == 1 && tens != 11) {
        word = "поле";
    } else if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) {
        word = "поля";
    }
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(word));
}

}  // namespace

// The taximeter whose save was not verified keeps the edits for the next save; another
// one (or one without a serial number) asks before its settings replace them. Kept edits
// are the fields the technician changed, carried onto this taximeter's own settings.
void DeviceController::settlePendingEdits(const ReadOutcome& outcome, const SettingsBlock& read,
                                          uint16_t fw, const SettingsValues& edits) {
    const QString& serial = outcome.serialText;
    const bool sameTaximeter = !serial.isEmpty() && m_unsavedSerial == serial;
    const SettingsOrigin shown = m_window.origin();
    if (!sameTaximeter) {
        const QString who = serial.isEmpty()
                                ? QStringLiteral("Подключен таксометр.")
                                : QStringLiteral("Подключен таксометр %1.").arg(serial);
        const QString what =
            shown.edited ? QStringLiteral(
                               "В окне есть изменения, не записанные ни в таксометр, ни в "
                               "файл (%1).")
                               .arg(fieldCount(edits.keys().size()))
                         : QStringLiteral("Настройки в окне не записаны в этот таксометр (%1).")
                               .arg(inSentence(originPhrase(shown)));
        const int answer =
            showMessage(&m_window,
                        who + QLatin1Char('\n') + what +
                            QStringLiteral("\nЗаменить их настройками этого таксометра?\n«Нет» — "
                                           "перенести %1 на настройки этого таксометра.")
                                .arg(fieldCount(edits.keys().size())),
                        m_window.caption(), MessageIcon::Question,
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            m_window.settings() = read;
            m_window.state().FwVersion = fw;
            showRead(serial);
            return;
        }
    }
    // Settings the taximeter never held (a file, a history entry) of its own layout stay in
    // the boxes whole, as they are; edits of a taximeter's settings, and anything of another
    // layout, are carried onto this taximeter's own settings.
    if (shown.kind != SettingsOriginKind::Taximeter && !crossesLayout(edits.firmware, fw)) {
        const QString kept =
            shown.edited ? QStringLiteral("ваши изменения")
                         : QStringLiteral("настройки (%1)").arg(inSentence(originPhrase(shown)));
        showMessage(&m_window,
                    QStringLiteral("Настройки таксометра прочитаны в историю, а не в окно: в "
                                   "окне остались %1.\nЧтобы записать их в таксометр, "
                                   "нажмите «Сохранить».")
                        .arg(kept),
                    m_window.caption(), MessageIcon::Information);
        return;
    }
    showReadWithEdits(serial, read, fw, edits, sameTaximeter);
}

// The taximeter's own settings become what the edits are against; the edited fields are
// carried onto them and stay pending in the boxes, the image being what was read. A field
// this firmware cannot hold is named, not written.
void DeviceController::showReadWithEdits(const QString& serial, const SettingsBlock& read,
                                         uint16_t fw, const SettingsValues& edits,
                                         bool sameTaximeter) {
    const SettingsOrigin shown = m_window.origin();
    const CarriedSettings carried = carrySettings(edits, read, fw);
    m_window.settings() = read;
    m_window.state().FwVersion = fw;
    showRead(serial);
    if (carried.ok()) {
        m_window.settings() = carried.block;
        m_window.ShowSettingsBlock();
        m_window.settings() = read;
        // Still the settings of the file or entry they came from, carried.
        if (shown.kind != SettingsOriginKind::Taximeter) m_window.setOrigin(shown);
    }
    QStringList notCarried;
    for (const Refusal& refusal : carried.leftOut)
        notCarried << QStringLiteral("%1: %2").arg(listedLabel(refusal.key()), refusal.line);
    for (const Refusal& refusal : carried.refusals) notCarried << refusal.line;
    const QString kept =
        shown.kind == SettingsOriginKind::Taximeter || shown.edited
            ? QStringLiteral("ваши изменения")
            : QStringLiteral("настройки (%1)").arg(inSentence(originPhrase(shown)));
    QString text = sameTaximeter ? QStringLiteral(
                                       "Настройки таксометра прочитаны в историю, а не в окно: "
                                       "в окне остались %1.")
                                       .arg(kept)
                                 : QStringLiteral(
                                       "Настройки таксометра прочитаны в историю и в окно; %1 "
                                       "перенесены на них (%2) и еще не записаны.")
                                       .arg(kept, fieldCount(carried.carried.size()));
    text += QStringLiteral("\nЧтобы записать их в таксометр, нажмите «Сохранить».");
    if (!notCarried.isEmpty()) {
        text += QStringLiteral("\nНе переносятся на прошивку %1:\n").arg(FirmwareVersionText(fw)) +
                notCarried.join(QLatin1Char('\n'));
    }
    showMessage(&m_window, text, m_window.caption(), MessageIcon::Information);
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

void DeviceController::save(const std::function<void(bool verified)>& done) {
    saveWhenFree(m_session.link().deviceReady(), done);
}

// A save asked for while the taximeter was ready is answered, also when the exchange it
// waited for ended with the link dropped.
void DeviceController::saveWhenFree(bool askedWhileReady, const std::function<void(bool)>& done) {
    const DeviceLink& link = m_session.link();
    if (link.busy()) {
        QTimer::singleShot(kBusyRetryMs, this,
                           [this, askedWhileReady, done] { saveWhenFree(askedWhileReady, done); });
        return;
    }
    const auto finish = [&done](bool verified) {
        if (done) done(verified);
    };
    if (!link.deviceReady()) {
        tell(askedWhileReady ? saveMessage(WriteOutcome::NotReady)
                             : SessionMessage{kNotConnectedText, kSaveCaption, Severity::Warning,
                                              kNotConnectedText});
        finish(false);
        return;
    }
    if (!m_window.BuildSettingsBlock()) {
        finish(false);
        return;
    }
    const std::optional<QString> reason =
        askReason(QStringLiteral("Запись настроек в таксометр"),
                  m_session.writeNeedsVerification() ? kNeedsVerificationText : QString());
    if (!reason) {
        finish(false);
        return;
    }
    // A history entry loaded into the window and written back is a restore.
    const bool restore = m_window.origin().kind == SettingsOriginKind::HistoryEntry;
    const WriteReport report =
        m_session.save({restore ? LedgerOperation::Restore : LedgerOperation::Write, *reason});
    if (report.outcome == WriteOutcome::Verified) {
        m_window.keepShownSettings();
        m_window.setOrigin(taximeterOrigin(m_readSerial, QDateTime::currentDateTimeUtc()));
        m_window.keepTaximeterSettings(m_readSerial);
        m_unsavedSerial.reset();
    } else {
        m_unsavedSerial = m_readSerial;
    }
    tell(report.message);
    finish(report.outcome == WriteOutcome::Verified);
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
    const std::optional<QString> reason =
        askReason(QStringLiteral("Сброс фискальных счетчиков"),
                  QStringLiteral("После сброса счетчиков требуется поверка таксометра."));
    if (!reason) return;
    // "Да" always gets an answer, also when the taximeter went away while the question was open.
    const WriteReport report = m_session.zeroCounters(*reason);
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
    // The code of the empty password opens the taximeter to anyone: one forgotten field
    // and Enter must not do that unasked.
    const bool removal = input.newPassword.isEmpty() && input.newPasswordRepeat.isEmpty();
    const QString caption = passwordMessage(PasswordOutcome::Changed).caption;
    if (removal && showMessage(&m_window, QStringLiteral("Снять пароль с таксометра?"), caption,
                               MessageIcon::Question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    const std::optional<QString> reason = askReason(QStringLiteral("Изменение пароля"), QString());
    if (!reason) return;
    // Every outcome after "Принять" ends in a box, also when the taximeter went away while
    // the dialog was open.
    const PasswordReport report = m_session.changePassword(input.oldPassword, input.newPassword,
                                                           input.newPasswordRepeat, *reason);
    if (removal && report.outcome == PasswordOutcome::Changed) {
        showMessage(&m_window, QStringLiteral("Пароль снят"), caption, MessageIcon::Information);
        return;
    }
    tell(report.message);
}

}  // namespace zr58
