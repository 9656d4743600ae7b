/*
 * Takes one taximeter from waiting through login to settings shown in the editor, then writes to
 * it and keeps its history informed. Waits run a local event loop that m_loop points to; link
 * signals, the timer, the password callbacks and interrupt() set flags and quit that loop, and the
 * flags then decide the outcome. save and resetCounters work on the image and firmware version
 * that waitAndRead left in the editor, so a successful waitAndRead has to come first.
 */
#include "session.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include "core/firmware.h"
#include "core/passwordcode.h"
#include "ctlstatus.h"
#include "link/cablefinder.h"
#include "link/cablesearch.h"
#include "operations/bringup.h"
#include "secretinput.h"

namespace zr58::ctl {

namespace {

const char kPasswordVariable[] = "ZR58_PASSWORD";

// A path as given, relative to the working folder; a bare name ("ttyUSB0", "COM5") is the
// serial port's name, unless the working folder holds a file of that name.
std::optional<QString> PortPathOf(const std::optional<QString>& port) {
    if (!port) return std::nullopt;
    const QFileInfo info(*port);
    if (port->contains(QLatin1Char('/')) || info.exists()) return info.absoluteFilePath();
    return port;
}

}  // namespace

TaximeterSession::TaximeterSession(const CtlArguments& arguments, const Console& console)
    : m_console(console),
      m_port(PortPathOf(arguments.port)),
      m_history(SettingsHistory::DefaultRoot()) {
    if (m_port) {
        m_link.setPortFinder([this] { return m_port; });
    } else {
        m_link.setPortFinder(SystemCablePortFinder());
    }
    m_link.setPrompter(this);
    // Runs follow each other in scripts: the taximeter the last run left logged in is
    // read at once.
    m_link.setLoginProbe(true);
    // These connections are made before the link starts, which happens in the first waitAndRead,
    // so its first signals are not missed.
    connect(&m_link, &DeviceLink::portStateChanged, this, &TaximeterSession::reportPort);
    connect(&m_link, &DeviceLink::linkWasReset, &m_history, &HistoryRecorder::deviceGone);
    connect(&m_link, &DeviceLink::portRefusalChanged, this, [this](const QString& port) {
        if (!port.isEmpty()) m_console.error(PortRefusalText(port));
    });
    m_editor = SettingsEditor::Headless();
    // The history is a safety net: a failure to keep it is told once and stops nothing.
    connect(&m_history, &HistoryRecorder::failureChanged, this, [this](const QString& text) {
        if (!text.isEmpty()) m_console.error(text);
    });
}

// The port is released only if waitAndRead ever started the link.
TaximeterSession::~TaximeterSession() {
    if (m_started) m_link.releasePort();
}

void TaximeterSession::reportPort(bool open, const QString& name) {
    if (open) {
        m_console.progress(QStringLiteral("Порт %1 открыт, ожидание таксометра...").arg(name));
    }
}

// m_loop is set only while a wait runs; at other times this does nothing and the caller's flag
// alone carries the news.
void TaximeterSession::stopWaiting() {
    if (m_loop) m_loop->quit();
}

// The flag is never cleared, so a wait begun after Ctrl+C ends without entering its loop.
void TaximeterSession::interrupt() {
    m_interrupted = true;
    stopWaiting();
}

void TaximeterSession::showLoginMessage(const QString& text, const QString& /*caption*/) {
    // The refusal leaves m_message empty; waitAndRead fills in the text when it sees the flag.
    if (text == kWrongPasswordMessage) {
        m_passwordRefused = true;
        stopWaiting();
    }
    // "Try again" only means something to a person at the terminal.
    if (text == kRetryPasswordMessage && m_passwordSource != PasswordSource::Terminal) return;
    m_console.error(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

// The first ask of a wait picks the source: the environment, then the fallback, then the terminal.
// The environment and the fallback are offered once, so a second ask means the password was wrong
// and ends the wait with kPasswordRefused. The terminal is asked again each time until it yields
// no line.
std::optional<QString> TaximeterSession::askPassword() {
    ++m_passwordAsks;
    if (m_passwordAsks == 1) {
        if (qEnvironmentVariableIsSet(kPasswordVariable)) {
            m_passwordSource = PasswordSource::Environment;
            return qEnvironmentVariable(kPasswordVariable);
        }
        // Tests for null, not empty: an empty fallback that was set on purpose is still offered.
        if (!m_fallbackPassword.isNull()) {
            m_passwordSource = PasswordSource::Fallback;
            return m_fallbackPassword;
        }
        if (StandardInputIsTerminal()) m_passwordSource = PasswordSource::Terminal;
    }
    if (m_passwordSource == PasswordSource::Terminal) {
        const std::optional<QString> typed =
            ReadSecretFromTerminal(QStringLiteral("Пароль таксометра: "));
        if (typed) return typed;
        m_message = QStringLiteral("Пароль не введен");
    } else if (m_passwordSource == PasswordSource::None) {
        m_message = QStringLiteral(
            "Таксометр защищен паролем: задайте его в переменной окружения ZR58_PASSWORD "
            "или запустите программу с терминала");
    } else {
        m_message = m_passwordSource == PasswordSource::Environment
                        ? QStringLiteral("Неправильный пароль (ZR58_PASSWORD)")
                        : QStringLiteral("Неправильный пароль");
    }
    m_passwordRefused = true;
    stopWaiting();
    return std::nullopt;
}

// Each call starts with fresh password state, while m_started and m_interrupted carry over from
// earlier calls.
int TaximeterSession::waitAndRead(int timeoutMs) {
    m_message.clear();
    m_serialText.clear();
    m_passwordAsks = 0;
    m_passwordSource = PasswordSource::None;
    m_passwordRefused = false;
    if (!m_started) {
        m_started = true;
        m_console.progress(m_port
                               ? QStringLiteral("Ожидание таксометра на порту %1...").arg(*m_port)
                               : QStringLiteral("Поиск кабеля \"%1\"...").arg(kCableDescription));
        m_link.start();
    }
    // The flags, not quit(), end the wait: one set before exec() keeps the loop from being
    // entered, and a quit without a flag only enters it again.
    bool due = false;
    bool timedOut = false;
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    m_loop = &loop;
    // The handler writes to locals by reference, so it is disconnected as soon as the wait is
    // over.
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
    // With a negative timeout the timer never starts, and only a login, a refusal or Ctrl+C ends
    // the wait.
    if (timeoutMs >= 0) timer.start(timeoutMs);
    while (!due && !timedOut && !m_interrupted && !m_passwordRefused) loop.exec();
    // The loop lives on this stack frame. From here Ctrl+C only sets its flag, so the read below
    // runs to its end.
    m_loop = nullptr;
    disconnect(dueConnection);

    // A refused password is reported ahead of everything else. After that a login that has come
    // wins over a timeout or Ctrl+C, since both are looked at only when nothing is due.
    if (m_passwordRefused) {
        if (m_message.isEmpty()) m_message = kWrongPasswordMessage;
        return kPasswordRefused;
    }
    if (!due) {
        if (m_interrupted) {
            m_message = QStringLiteral("Прервано");
            return kInterrupted;
        }
        // An open port means the cable was found but the taximeter stayed silent; otherwise no
        // port was opened at all.
        m_message = m_link.portOpen()
                        ? QStringLiteral("Таксометр не ответил на порту %1 за %2 с")
                              .arg(m_link.portName())
                              .arg(timeoutMs / 1000)
                        : QStringLiteral("Таксометр не найден за %1 с").arg(timeoutMs / 1000);
        return kNotFound;
    }

    m_console.progress(QStringLiteral("Чтение настроек..."));
    WindowState& state = m_editor.state();
    const BringUpResult result = BringUpDevice(m_link, state.settings, state.FwVersion);
    if (result.status == BringUpResult::Status::Ready && m_link.loginResumed() &&
        !mayUseResumedLogin(state.settings)) {
        // The login left by another run is not this run's to use: the taximeter is
        // dropped and logged in again, with this run's password, after its next hello.
        m_link.ResetLink();
        // The second wait gets only the time that is left: 30000 ms with 12000 used leaves 18000.
        // At least 1 ms is passed, because a negative rest would mean waiting for ever.
        return waitAndRead(timeoutMs < 0 ? timeoutMs : qMax(1, timeoutMs - int(waited.elapsed())));
    }
    // The boxes are filled before the status is judged, so whatever was read reaches the form even
    // when the bring-up failed.
    if (result.serialBox) m_editor.form().editSerialNum = *result.serialBox;
    if (result.crcBox) m_editor.form().editCRC = *result.crcBox;
    if (result.status != BringUpResult::Status::Ready) {
        m_message = BringUpFailureText(result.status).replace(QLatin1Char('\n'), QLatin1Char(' '));
        m_history.deviceGone();
        m_link.ResetLink();
        return kDeviceFailure;
    }
    const bool serialShown = FirmwareRules(state.FwVersion).serialNumberShown();
    m_serialText = serialShown ? result.serialText : QString();
    // "no-serial" holds taximeters without a serial number only.
    if (!serialShown || result.identified) {
        m_history.deviceRead(m_serialText, state.settings, state.FwVersion);
    } else {
        m_history.deviceGone();
    }
    // A missing identification is reported but does not fail the read; the run goes on to kDone.
    if (!result.identified) m_console.error(IdentUnansweredText(state.FwVersion));
    m_editor.ShowSettingsBlock();
    for (const QString& warning : m_editor.takeMessages()) m_console.error(warning.trimmed());
    m_editor.takeMarks();
    // waitForDeparture waits only while this state holds; without it that wait would return at
    // once.
    m_link.setDeviceReady();
    if (FirmwareRules(state.FwVersion).newerThanSupported()) {
        m_console.error(QString(kNewerFirmwareText).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    return kDone;
}

// A login another run left behind serves only a run that could have made it: the
// taximeter keeps no password, or the one this run would give is the one it keeps.
bool TaximeterSession::mayUseResumedLogin(const SettingsBlock& read) const {
    // The block holds the password in encoded form, so candidates are encoded the same way and
    // compared over kPasswordChars bytes.
    const QByteArray stored = read.bytes(Field::PasswordField, kPasswordChars);
    const auto codeOf = [](const QString& password) {
        const PasswordCode code = EncodePassword(password);
        return QByteArray(reinterpret_cast<const char*>(code.data()), kPasswordChars);
    };
    if (stored == codeOf(QString())) return true;
    // A set variable decides alone, and the fallback is not tried after it, the same precedence as
    // in askPassword. A password that would be typed at the terminal is not known yet, so such a
    // run drops the old login and asks.
    if (qEnvironmentVariableIsSet(kPasswordVariable)) {
        return stored == codeOf(qEnvironmentVariable(kPasswordVariable));
    }
    return !m_fallbackPassword.isNull() && stored == codeOf(m_fallbackPassword);
}

// The history gets a way to read the taximeter instead of the editor's image, which may already
// hold the new values when save() runs.
void TaximeterSession::keepBeforeWrite() {
    const uint16_t fw = m_editor.state().FwVersion;
    m_history.keepBeforeWrite(
        fw, [this, fw](SettingsBlock& held) { return ReadDeviceSettings(m_link, held, fw); });
}

// The old settings must be kept before SaveToDevice overwrites them. Only a verified write is
// recorded as the taximeter's new state; after any other outcome its content is not known, and the
// history is told so.
WriteOutcome TaximeterSession::save() {
    const WindowState& state = m_editor.state();
    keepBeforeWrite();
    const WriteOutcome outcome = SaveToDevice(m_link, state.settings, state.FwVersion);
    if (outcome == WriteOutcome::Verified) {
        m_history.deviceWritten(state.settings, state.FwVersion);
    } else {
        m_history.deviceUncertain();
    }
    return outcome;
}

// The history is told the state is uncertain whatever the outcome, so the editor's image is not
// recorded as what the taximeter now holds.
WriteOutcome TaximeterSession::resetCounters() {
    keepBeforeWrite();
    const WriteOutcome outcome = ResetCounters(m_link, m_editor.state().settings);
    m_history.deviceUncertain();
    return outcome;
}

// Returns at once when the link is no longer ready, so a taximeter that left before the call is
// not waited for.
bool TaximeterSession::waitForDeparture() {
    QEventLoop loop;
    m_loop = &loop;
    const QMetaObject::Connection gone =
        connect(&m_link, &DeviceLink::linkWasReset, &loop, &QEventLoop::quit);
    while (m_link.deviceReady() && !m_interrupted) loop.exec();
    m_loop = nullptr;
    disconnect(gone);
    return !m_interrupted;
}

}  // namespace zr58::ctl
