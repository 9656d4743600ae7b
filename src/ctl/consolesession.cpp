/*
 * Runs a taximeter session for a command-line run, turning its signals, prompts and outcomes into
 * console lines and exit statuses. A run goes through waitAndRead, which starts the link on its
 * first call, waits for a login, reads the settings into the editor and returns a status; save,
 * zeroCounters and changePassword then pass the work to the session along with the reason. During
 * the wait the session calls back into askPassword and showLoginMessage, and these leave
 * m_passwordRefused, m_interrupted and m_message for waitAndRead to turn into a result. The
 * notices that several cables could repeat are guarded by function-level statics, shared by all
 * the sessions of the process.
 */
#include "consolesession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <atomic>

#include "core/firmware.h"
#include "core/passwordcode.h"
#include "ctlstatus.h"
#include "historyaccess.h"
#include "link/cablefinder.h"
#include "secretinput.h"
#include "storage/storequeue.h"

namespace zr58::ctl {

namespace {

const char kPasswordVariable[] = "ZR58_PASSWORD";

// Both separators are tested because Windows accepts either one in a path; elsewhere the two tests
// are the same.
bool hasFolder(const QString& port) {
    return port.contains(QLatin1Char('/')) || port.contains(QDir::separator());
}

}  // namespace

QString portPathOf(const QString& port) {
#ifdef Q_OS_WIN
    // The system takes a port by its name ("COM5") or its device path ("\\.\COM12").
    return port;
#else
    // "./link" becomes an absolute path under the working folder, while a bare "ttyUSB0" falls
    // through to "/dev/ttyUSB0".
    if (hasFolder(port)) return QFileInfo(port).absoluteFilePath();
    return QStringLiteral("/dev/") + port;
#endif
}

QString portArgumentName(const QString& path) {
    // Only a direct child of /dev is shortened. "/dev/ttyUSB0" gives "ttyUSB0", but "/dev/pts/2"
    // leaves "pts/2", which portPathOf would take as relative to the working folder, so the whole
    // path is returned.
    QString inDev = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : QString();
    if (!inDev.isEmpty() && !hasFolder(inDev)) return inDev;
    return QDir::toNativeSeparators(path);
}

TaximeterSession::Options sessionOptions(const std::optional<QString>& port,
                                         const CtlArguments& arguments, const Console& console) {
    TaximeterSession::Options options;
    options.port = port;
    options.historyLocation = historyLocation(arguments);
    options.storeOptions = ctlStoreOptions(console);
    // Runs follow each other in scripts: the taximeter the last run left logged in is
    // read at once.
    options.loginProbe = true;
    return options;
}

// The order of the members matters here: m_port and m_editor are declared before m_session and so
// exist when it is built from them. The console is kept by reference and must outlive this object.
ConsoleSession::ConsoleSession(const CtlArguments& arguments, const Console& console)
    : m_console(console),
      m_port(arguments.port ? std::optional<QString>(portPathOf(*arguments.port)) : std::nullopt),
      m_editor(SettingsEditor::headless()),
      m_session(m_editor, sessionOptions(m_port, arguments, console)),
      m_command(arguments.command),
      m_reason(arguments.reason) {
    m_session.setPrompter(this);
    m_session.setServicePerson({arguments.technician, arguments.workshop});
    m_session.setResumedLoginCheck(
        [this](const SettingsBlock& read) { return mayUseResumedLogin(read); });
    DeviceLink& link = m_session.link();
    connect(&link, &DeviceLink::portStateChanged, this, &ConsoleSession::reportPort);
    connect(&link, &DeviceLink::portRefusalChanged, this, [this](const QString& port) {
        if (!port.isEmpty()) m_console.error(portRefusalText(port));
    });
    // The history is a safety net: a failure to keep it is told once and stops nothing;
    // the cables of a batch share one folder, so once for them all.
    connect(&m_session, &TaximeterSession::historyFailureChanged, this,
            [this](const QString& text) {
                static QMutex lock;
                static QString told;
                const QMutexLocker locked(&lock);
                // A repeated text is dropped, whichever cable it comes from. An empty text clears
                // the memory, so a failure that comes back after a recovery is told again.
                if (!text.isEmpty() && text != told) m_console.error(text);
                told = text;
            });
    connect(&m_session, &TaximeterSession::ledgerFailureChanged, this, [this](const QString& text) {
        static QMutex lock;
        static QString told;
        const QMutexLocker locked(&lock);
        if (!text.isEmpty() && text != told) m_console.error(text);
        told = text;
    });
}

QString ConsoleSession::reason() const {
    if (m_reason) return *m_reason;
    // Once for the run, whatever the number of taximeters or cables.
    static std::atomic_bool told = false;
    // exchange hands back the old value in one atomic step, so when several cables ask at once
    // exactly one of them sees false and prints.
    if (!told.exchange(true)) {
        m_console.error(QStringLiteral("Причина работы не задана (--reason): в журнал "
                                       "обслуживания записано «%1»")
                            .arg(kReasonNotGiven));
    }
    // The empty string stands for no reason given; the text shown in the notice is not what is
    // returned.
    return QString();
}

WriteReport ConsoleSession::save() {
    // Write covers the write command and each command not named below.
    LedgerOperation operation = LedgerOperation::Write;
    if (m_command == QLatin1String("set")) operation = LedgerOperation::Set;
    if (m_command == QLatin1String("batch")) operation = LedgerOperation::Batch;
    if (m_command == QLatin1String("restore")) operation = LedgerOperation::Restore;
    return m_session.save({operation, reason()});
}

WriteReport ConsoleSession::zeroCounters() { return m_session.zeroCounters(reason()); }

PasswordReport ConsoleSession::changePassword(const QString& oldPassword,
                                              const QString& newPassword, const QString& repeat) {
    return m_session.changePassword(oldPassword, newPassword, repeat, reason());
}

ConsoleSession::~ConsoleSession() {
    // The body of the destructor runs before the members are destroyed, so the session and its
    // queue can still be asked. A session may have no queue.
    if (StoreQueue* queue = m_session.historyQueue()) {
        const QString notice = queueNotice(*queue);
        if (!notice.isEmpty()) m_console.error(notice);
    }
}

void ConsoleSession::reportPort(bool open, const QString& name) {
    if (!open) return;
    // The count goes into failedReadKey, which is how a failure after replugging is told from the
    // same failure repeated.
    ++m_portOpenings;
    m_console.progress(QStringLiteral("Порт %1 открыт, ожидание таксометра...").arg(name));
    Q_EMIT portOpened();
}

void ConsoleSession::interrupt() {
    // The flag is set before the wait is stopped, so that waitAndRead finds it when the wait
    // returns. It is never cleared: later waits of this session end at once.
    m_interrupted = true;
    m_session.stopWaiting();
}

void ConsoleSession::showLoginMessage(const QString& text, const QString& /*caption*/) {
    // A wrong password ends the wait instead of letting the login go round again. m_message stays
    // empty here, and waitAndRead fills it in.
    if (text == kWrongPasswordMessage) {
        m_passwordRefused = true;
        m_session.stopWaiting();
    }
    // "Try again" only means something to a person at the terminal.
    if (text == kRetryPasswordMessage && m_passwordSource != PasswordSource::Terminal) return;
    // Line breaks become spaces to keep the message on one line of standard error.
    m_console.error(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

std::optional<QString> ConsoleSession::askPassword() {
    ++m_passwordAsks;
    // The source is chosen at the first ask of each wait and kept for the later ones. The variable
    // comes first, even when it is set to an empty text, then the fallback password, then the
    // terminal.
    if (m_passwordAsks == 1) {
        if (qEnvironmentVariableIsSet(kPasswordVariable)) {
            m_passwordSource = PasswordSource::Environment;
            return qEnvironmentVariable(kPasswordVariable);
        }
        // isNull, not isEmpty: an empty password that was set on purpose is still an answer.
        if (!m_fallbackPassword.isNull()) {
            m_passwordSource = PasswordSource::Fallback;
            return m_fallbackPassword;
        }
        if (standardInputIsTerminal()) m_passwordSource = PasswordSource::Terminal;
    }
    if (m_passwordSource == PasswordSource::Terminal) {
        // Several cables may ask at once: one question on the terminal at a time.
        static QMutex terminal;
        const QMutexLocker lock(&terminal);
        const SecretLine typed = readSecretFromTerminal(QStringLiteral("Пароль таксометра: "));
        if (typed.end == SecretLine::End::Typed) return typed.text;
        if (typed.end == SecretLine::End::Interrupted) {
            // Ctrl+C at the prompt ends the run as it ends a wait.
            interrupt();
            return std::nullopt;
        }
        m_message = QStringLiteral("Пароль не введен");
    } else if (m_passwordSource == PasswordSource::None) {
        m_message = QStringLiteral(
            "Таксометр защищен паролем: задайте его в переменной окружения ZR58_PASSWORD "
            "или запустите программу с терминала");
    } else {
        // A second ask with the variable or the fallback as source means the one password there
        // was has been refused. Giving it again would change nothing, so the wait ends with an
        // error.
        m_message = m_passwordSource == PasswordSource::Environment
                        ? QStringLiteral("Неправильный пароль (ZR58_PASSWORD)")
                        : QStringLiteral("Неправильный пароль");
    }
    // Reached by each path without a password except Ctrl+C, which must end as interrupted and not
    // as refused.
    m_passwordRefused = true;
    m_session.stopWaiting();
    return std::nullopt;
}

// Each call starts with clean results and a new password choice, but the link is started once and
// stays up, so a batch can call this for one taximeter after another.
int ConsoleSession::waitAndRead(int timeoutMs) {
    m_message.clear();
    m_serialText.clear();
    m_failedReadKey.clear();
    m_passwordAsks = 0;
    m_passwordSource = PasswordSource::None;
    m_passwordRefused = false;
    if (!m_started) {
        m_started = true;
        m_console.progress(m_port
                               ? QStringLiteral("Ожидание таксометра на порту %1...").arg(*m_port)
                               : QStringLiteral("Поиск кабеля \"%1\"...").arg(kCableDescription));
        m_session.start();
    }
    QElapsedTimer waited;
    waited.start();
    const bool due = !m_interrupted && m_session.waitForLogin(timeoutMs);
    // Tested before the login result, because stopWaiting also makes the wait fail and the run
    // would otherwise report that no taximeter was found. An interruption outranks a refusal.
    if (m_passwordRefused && !m_interrupted) {
        if (m_message.isEmpty()) m_message = kWrongPasswordMessage;
        return kPasswordRefused;
    }
    if (!due) {
        if (m_interrupted) {
            m_message = QStringLiteral("Прервано");
            return kInterrupted;
        }
        const DeviceLink& link = m_session.link();
        // An open port means that the cable is there and the taximeter is silent. A busy port is
        // reported only when --port named it.
        if (link.portOpen()) {
            m_message = QStringLiteral("Таксометр не ответил на порту %1 за %2 с")
                            .arg(portName())
                            .arg(timeoutMs / 1000);
        } else if (link.portInUse() && m_port) {
            m_message = QStringLiteral("Порт %1 занят другой программой (%2 с)")
                            .arg(portArgumentName(*m_port))
                            .arg(timeoutMs / 1000);
        } else {
            m_message = QStringLiteral("Таксометр не найден за %1 с").arg(timeoutMs / 1000);
        }
        return kNotFound;
    }

    m_console.progress(QStringLiteral("Чтение настроек..."));
    // The callback shows what was read while the bring-up is still running. The identity goes into
    // the form before the settings are shown, and the editor's marks are taken and dropped, as
    // only its messages are printed.
    const ReadOutcome outcome = m_session.readTaximeter([this](const ReadOutcome& read) {
        if (!read.identNotice.isEmpty()) m_console.error(read.identNotice);
        showIdentity(read.bringUp.identity);
        m_editor.ShowSettingsBlock();
        for (const QString& warning : m_editor.takeMessages()) m_console.error(warning.trimmed());
        m_editor.takeMarks();
    });
    switch (outcome.status) {
        case ReadOutcome::Status::LoginNotOurs:
            // The login left by another run is not this run's to use: the taximeter is
            // logged in again, with this run's password, after its next hello.
            return waitAndRead(timeoutMs < 0 ? timeoutMs
                                             : qMax(1, timeoutMs - int(waited.elapsed())));
        case ReadOutcome::Status::Failed:
            m_message = outcome.message.line;
            // A failure on the second opening of the port ends in "|2" where the first ended in
            // "|1", so the keys differ even with the same message and serial.
            m_failedReadKey = QStringLiteral("%1|%2|%3")
                                  .arg(m_message, outcome.bringUp.serialText)
                                  .arg(m_portOpenings);
            m_session.finishFailedRead(outcome);
            return outcome.bringUp.status == BringUpResult::Status::Garbled ? kGarbledAnswer
                                                                            : kDeviceFailure;
        case ReadOutcome::Status::Ready:
            break;
    }
    m_serialText = outcome.serialText;
    if (outcome.newerFirmware) m_console.error(outcome.newerFirmware->line);
    m_findings = outcome.ledgerFindings;
    for (const QString& finding : m_findings) {
        m_console.error(QStringLiteral("Внимание: %1").arg(finding));
    }
    return kDone;
}

// The identification is listed with the settings, as the window shows it in its boxes.
void ConsoleSession::showIdentity(const TaximeterIdentity& identity) {
    if (identity.serial) m_identity.serial = identity.serial;
    if (identity.crc) m_identity.crc = identity.crc;
    SettingsForm& form = m_editor.form();
    form.editSerialNum = m_identity.serial.value_or(QString());
    form.editCRC = m_identity.crc.value_or(QString());
}

// A login another run left behind serves only a run that could have made it: the
// taximeter keeps no password, or the one this run would give is the one it keeps.
bool ConsoleSession::mayUseResumedLogin(const SettingsBlock& read) const {
    // The passwords are compared as codes: a candidate is encoded and its kPasswordChars bytes are
    // matched with those read from the taximeter.
    const QByteArray stored = read.bytes(Field::PasswordField, kPasswordChars);
    const auto codeOf = [](const QString& password) {
        const PasswordCode code = EncodePassword(password);
        return QByteArray(reinterpret_cast<const char*>(code.data()), kPasswordChars);
    };
    if (stored == codeOf(QString())) return true;
    // The same precedence as in askPassword: once the variable is set it decides alone. A password
    // that would have to be typed is not asked for here; the answer is then false and waitAndRead
    // logs in again.
    if (qEnvironmentVariableIsSet(kPasswordVariable)) {
        return stored == codeOf(qEnvironmentVariable(kPasswordVariable));
    }
    return !m_fallbackPassword.isNull() && stored == codeOf(m_fallbackPassword);
}

QString ConsoleSession::portName() const {
    if (m_port) return portArgumentName(*m_port);
    // A cable found is a port of /dev (shown without it) or of Windows.
    const QString shown = m_session.portName();
    // A found port such as "pts/2" gets its /dev/ back, since --port would read it as a relative
    // path; "ttyUSB1" is returned as it is.
    return hasFolder(shown) ? QStringLiteral("/dev/") + shown : shown;
}

// Tested first, so that an interruption that has already come does not start another wait.
bool ConsoleSession::waitForDeparture() { return !m_interrupted && m_session.waitForDeparture(); }

}  // namespace zr58::ctl
