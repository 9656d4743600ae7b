#include "taximetersession.h"

#include <QEventLoop>
#include <QTimer>

#include "core/firmware.h"
#include "link/cablesearch.h"
#include "operations/confirmedread.h"

namespace zr58 {

namespace {

const QString kInitCaption = QStringLiteral("Инициализация");
const QString kSaveCaption = QStringLiteral("Сохранение");
const QString kResetCaption = QStringLiteral("Сброс счетчиков");
const QString kPasswordCaption = QStringLiteral("Изменение пароля");
const QString kSaveFailedText = QStringLiteral("Ошибка записи, попробуйте сохранить еще раз");
const QString kNoAnswerText = QStringLiteral("Устройство не отвечает");
const QString kNotWritten = QStringLiteral(", настройки не записаны.");
const QString kGarbledWriteText = QStringLiteral(
    "Ответ таксометра искажен: повторные чтения не совпали, ничего не записано.\n"
    "Проверьте кабель и попробуйте еще раз.");

QString oneLine(QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')); }

SessionMessage told(const QString& text, const QString& caption, Severity severity,
                    const QString& line = QString()) {
    return {text, caption, severity, line.isNull() ? oneLine(text) : line};
}

}  // namespace

SessionMessage saveMessage(WriteOutcome outcome) {
    switch (outcome) {
        case WriteOutcome::Verified:
            return told(QStringLiteral("Данные сохранены, можно отключить устройство"),
                        kSaveCaption, Severity::Information,
                        QStringLiteral("Данные сохранены и проверены, можно отключить устройство"));
        case WriteOutcome::Failed:
            return told(kSaveFailedText, kSaveCaption, Severity::Error,
                        QStringLiteral("Ошибка записи: записанное не подтвердилось чтением, "
                                       "попробуйте сохранить еще раз"));
        case WriteOutcome::Garbled:
            return told(kGarbledWriteText, kSaveCaption, Severity::Error);
        case WriteOutcome::OtherTaximeter:
            return told(kOtherTaximeterText + kNotWritten, kSaveCaption, Severity::Error);
        case WriteOutcome::NotReady:  // also when it went away during the read before it
            break;
    }
    return told(kSaveFailedText, kSaveCaption, Severity::Error,
                QStringLiteral("Таксометр отключился, настройки не записаны"));
}

SessionMessage unverifiedSaveMessage() {
    return told(QStringLiteral("Запись не подтверждена: связь с таксометром прервалась до "
                               "проверки.\nТаксометр может хранить новые настройки полностью "
                               "или частично. Следующее чтение таксометра покажет, что он "
                               "хранит (оно сохранится в истории)."),
                kSaveCaption, Severity::Error,
                QStringLiteral("Запись не подтверждена: связь прервалась до проверки, таксометр "
                               "может хранить новые настройки полностью или частично"));
}

SessionMessage resetMessage(WriteOutcome outcome) {
    switch (outcome) {
        case WriteOutcome::Verified:
            return told(QStringLiteral("Счетчики сброшены"), kResetCaption, Severity::Information);
        case WriteOutcome::Failed:
            return told(QStringLiteral("Ошибка записи, попробуйте еще раз"), kResetCaption,
                        Severity::Error);
        case WriteOutcome::Garbled:
            return told(kGarbledWriteText, kResetCaption, Severity::Error);
        case WriteOutcome::OtherTaximeter:
            return told(kOtherTaximeterText + QStringLiteral(", счетчики не сброшены."),
                        kResetCaption, Severity::Error);
        case WriteOutcome::NotReady:
            break;
    }
    return told(kNoAnswerText, kResetCaption, Severity::Error);
}

SessionMessage passwordMessage(PasswordOutcome outcome) {
    return told(passwordOutcomeText(outcome), kPasswordCaption,
                outcome == PasswordOutcome::Changed ? Severity::Information : Severity::Error);
}

TaximeterSession::TaximeterSession(SettingsEditor& editor, const Options& options, QObject* parent)
    : QObject(parent),
      m_editor(editor),
      m_port(options.port),
      m_historyFolder(options.historyFolder.isEmpty() ? SettingsHistory::defaultRoot()
                                                      : options.historyFolder),
      m_history(m_historyFolder) {
    if (m_port) {
        m_link.setPortFinder([this] { return m_port; });
    } else if (options.cableFinder) {
        m_link.setPortFinder(options.cableFinder);
    } else {
        m_link.setPortFinder(SystemCablePortFinder());
    }
    m_link.setLoginProbe(options.loginProbe);
    // Whatever took the taximeter away, what it holds is no longer known.
    connect(&m_link, &DeviceLink::linkWasReset, &m_history, &HistoryRecorder::deviceGone);
    connect(&m_history, &HistoryRecorder::failureChanged, this,
            &TaximeterSession::historyFailureChanged);
}

TaximeterSession::~TaximeterSession() {
    if (m_started) m_link.releasePort();
}

void TaximeterSession::start() {
    m_started = true;
    m_link.start();
}

void TaximeterSession::stop() {
    if (m_link.portOpen()) m_link.StopLink();
}

// Ends the wait under way; a program that asks for it keeps its own reason.
void TaximeterSession::stopWaiting() {
    m_stopped = true;
    if (m_loop) m_loop->quit();
}

bool TaximeterSession::waitForLogin(int timeoutMs) {
    m_stopped = false;
    bool due = false;
    bool timedOut = false;
    QEventLoop loop;
    m_loop = &loop;
    const QMetaObject::Connection dueConnection =
        connect(&m_link, &DeviceLink::bringUpDue, &loop, [&] {
            due = true;
            loop.quit();
        });
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    if (timeoutMs >= 0) timer.start(timeoutMs);
    while (!due && !timedOut && !m_stopped) loop.exec();
    m_loop = nullptr;
    disconnect(dueConnection);
    return due;
}

bool TaximeterSession::waitForDeparture() {
    m_stopped = false;
    QEventLoop loop;
    m_loop = &loop;
    const QMetaObject::Connection gone =
        connect(&m_link, &DeviceLink::linkWasReset, &loop, &QEventLoop::quit);
    while (m_link.deviceReady() && !m_stopped) loop.exec();
    m_loop = nullptr;
    disconnect(gone);
    return !m_stopped;
}

ReadOutcome TaximeterSession::readTaximeter(const std::function<void(const ReadOutcome&)>& show) {
    using Status = BringUpResult::Status;
    EditorState& state = m_editor.state();
    ReadOutcome outcome;
    outcome.resetsBefore = m_link.resetCount();
    m_identity.clear();
    outcome.bringUp = BringUpConfirmed(m_link, state.settings, state.FwVersion);
    const BringUpResult& result = outcome.bringUp;
    switch (result.status) {
        case Status::FirstReadFailed:
        case Status::SecondReadFailed:
        case Status::Garbled:
            outcome.message =
                told(bringUpFailureText(result.status), kInitCaption, Severity::Error);
            return outcome;
        case Status::DamagedBlock:
            outcome.message = told(bringUpFailureText(result.status), QString(), Severity::Warning);
            return outcome;
        case Status::Ready:
            break;
    }
    if (m_link.loginResumed() && m_resumedLoginCheck && !m_resumedLoginCheck(state.settings)) {
        // Logged in again, with this run's password, after the taximeter's next hello.
        outcome.status = ReadOutcome::Status::LoginNotOurs;
        m_link.ResetLink();
        return outcome;
    }
    outcome.status = ReadOutcome::Status::Ready;
    m_identity = result.ident;
    const FirmwareRules rules(state.FwVersion);
    const bool serialShown = rules.serialNumberShown();
    outcome.serialText = serialShown ? result.serialText : QString();
    if (!result.identified) outcome.identNotice = identUnansweredText(state.FwVersion);
    if (rules.newerThanSupported()) {
        outcome.newerFirmware = told(kNewerFirmwareText, QString(), Severity::Warning);
    }
    const SettingsBlock read = state.settings;
    if (show) show(outcome);
    m_link.setDeviceReady();
    // Kept once the taximeter is ready: a slow disk does not hold up the window. Only
    // taximeters whose firmware has no serial number share the folder "no-serial": one
    // whose serial number went unanswered is not kept at all.
    if (!serialShown || result.identified) {
        m_history.deviceRead(outcome.serialText, read, state.FwVersion);
    } else {
        m_history.deviceGone();
    }
    return outcome;
}

// When the link was reset since the read began (the cable was pulled), a new login may
// have brought the taximeter up again meanwhile: that link stays.
void TaximeterSession::finishFailedRead(const ReadOutcome& failed) {
    if (m_link.resetCount() == failed.resetsBefore) m_link.ResetLink();
}

// Before a write the taximeter's present settings are made an entry of its history. They
// are known to be its latest entry while every read and write since the bring-up was
// stored; otherwise they are read back first, with the bring-up's reads. A taximeter that
// does not answer that read does not hold up the write: the write tells of it.
void TaximeterSession::keepBeforeWrite() {
    const uint16_t fw = m_editor.state().FwVersion;
    m_history.keepBeforeWrite(fw, [this, fw](SettingsBlock& held) {
        return readDeviceSettings(m_link, held, fw) == Agreement::Agreed;
    });
}

std::optional<WriteOutcome> TaximeterSession::refuseOtherTaximeter() {
    if (!m_link.deviceReady()) return WriteOutcome::NotReady;
    switch (checkIdentity(m_link, m_identity)) {
        case IdentityCheck::Same:
            return std::nullopt;
        case IdentityCheck::Other:
            m_link.ResetLink();
            return WriteOutcome::OtherTaximeter;
        case IdentityCheck::Garbled:
            return WriteOutcome::Garbled;
        case IdentityCheck::NoAnswer:
            break;
    }
    return WriteOutcome::NotReady;
}

// The identification decides first whose history the read before the write goes to; when
// that read was made, it is asked once more right before the write.
std::optional<WriteOutcome> TaximeterSession::prepareWrite() {
    if (std::optional<WriteOutcome> refused = refuseOtherTaximeter()) return refused;
    if (!m_history.needsReadBeforeWrite()) return std::nullopt;
    keepBeforeWrite();
    return refuseOtherTaximeter();
}

WriteReport TaximeterSession::save() {
    const EditorState& state = m_editor.state();
    if (const std::optional<WriteOutcome> refused = prepareWrite()) {
        return {*refused, saveMessage(*refused)};
    }
    const WriteOutcome outcome = saveToDevice(m_link, state.settings, state.FwVersion);
    if (outcome == WriteOutcome::Verified) {
        m_history.deviceWritten(state.settings, state.FwVersion);
    } else {
        m_history.deviceUncertain();
    }
    const bool unverified = outcome == WriteOutcome::Failed && !m_link.readBackAnswered();
    return {outcome, unverified ? unverifiedSaveMessage() : saveMessage(outcome)};
}

WriteReport TaximeterSession::zeroCounters() {
    if (const std::optional<WriteOutcome> refused = prepareWrite()) {
        return {*refused, resetMessage(*refused)};
    }
    const WriteOutcome outcome = ResetCounters(m_link, m_editor.state().settings);
    // Bytes 0-62 went out as the image holds them, which may not be the latest entry.
    m_history.deviceUncertain();
    return {outcome, resetMessage(outcome)};
}

PasswordReport TaximeterSession::changePassword(const QString& oldPassword,
                                                const QString& newPassword, const QString& repeat) {
    const PasswordOutcome outcome = zr58::changePassword(
        m_link, m_editor.state().settings, oldPassword, newPassword, repeat, m_identity);
    // Another taximeter's login is not this one's: it is read anew.
    if (outcome == PasswordOutcome::OtherTaximeter) m_link.ResetLink();
    return {outcome, passwordMessage(outcome)};
}

}  // namespace zr58
