#pragma once
// The taximeter session (session/taximetersession.h) on a terminal: progress and errors
// as lines, the login password from ZR58_PASSWORD, the password command's old password or
// the terminal, and every wait ended by its time, Ctrl+C or a refused password.

#include <QObject>
#include <QString>
#include <optional>

#include "console.h"
#include "ctlcommandline.h"
#include "form/settingseditor.h"
#include "link/devicelink.h"
#include "session/taximetersession.h"

namespace zr58::ctl {

// --port: a name without a folder is a port of the system ("ttyUSB0" is /dev/ttyUSB0); a
// path, relative to the working folder or not, is the file it names. Windows takes every
// name as it is ("COM5", "\\.\COM12").
QString portPathOf(const QString& port);
// The name of a port path that --port takes back: "ttyUSB0", "/dev/pts/2", "COM5".
QString portArgumentName(const QString& path);

class ConsoleSession : public QObject, public LinkPrompter {
    Q_OBJECT
public:
    ConsoleSession(const CtlArguments& arguments, const Console& console);
    ~ConsoleSession() override;

    // The password that logs in when ZR58_PASSWORD is not set (the password command's
    // old password).
    void setFallbackPassword(const QString& password) { m_fallbackPassword = password; }

    // Waits up to timeoutMs (negative: for ever) for a login, reads the taximeter as the
    // window's bring-up does and shows it in the editor. An exit status: kDone when the
    // taximeter is ready; the reason is in message() otherwise.
    int waitAndRead(int timeoutMs);
    // Waits until the taximeter that was read has gone: unplugged, or rebooted (its
    // login lost). False when Ctrl+C came first.
    bool waitForDeparture();
    // Ctrl+C: ends a wait for a taximeter; an exchange under way is finished first.
    void interrupt();
    bool interrupted() const { return m_interrupted; }

    // Writes what the editor's image holds, with read-back verification; the history
    // keeps what the taximeter held before and, once verified, what it holds now.
    // The ledger records it as the command's operation, with --reason.
    WriteReport save();
    // Zeroes the fiscal counters (bytes 0-62 go out as the image holds them).
    WriteReport zeroCounters();
    PasswordReport changePassword(const QString& oldPassword, const QString& newPassword,
                                  const QString& repeat);
    // What the last read found changed since the taximeter's last ledger record.
    const QStringList& ledgerFindings() const { return m_findings; }

    SettingsEditor& editor() { return m_editor; }
    // Where the history and the ledger are kept, and why they cannot be (empty: they can).
    const HistoryStore& history() const { return m_session.history(); }
    const LedgerStore& ledger() const { return m_session.ledger(); }
    const QString& historyProblem() const { return m_session.historyProblem(); }
    const QString& message() const { return m_message; }
    // The port as --port takes it back.
    QString portName() const;
    // The serial number read, as its digits (empty when the firmware has none).
    const QString& serialText() const { return m_serialText; }
    // Tells one failed read from another: the same taximeter failing again while it stays
    // on the cable gives the same key; a port opened anew, or other identification digits
    // (unconfirmed: never reported), make another. Empty after a read that did not fail.
    const QString& failedReadKey() const { return m_failedReadKey; }
    // The serial and CRC texts of the taximeter read.
    const TaximeterIdentity& identity() const { return m_identity; }

    // LinkPrompter
    void showLoginMessage(const QString& text, const QString& caption) override;
    std::optional<QString> askPassword() override;

Q_SIGNALS:
    void portOpened();

private:
    enum class PasswordSource { None, Environment, Fallback, Terminal };
    void reportPort(bool open, const QString& name);
    void showIdentity(const TaximeterIdentity& identity);
    bool mayUseResumedLogin(const SettingsBlock& read) const;
    // The reason a write is recorded with; a run without one is told so once.
    QString reason() const;

    const Console& m_console;
    std::optional<QString> m_port;
    SettingsEditor m_editor;
    TaximeterSession m_session;
    QString m_message;
    QString m_command;
    std::optional<QString> m_reason;
    QStringList m_findings;
    QString m_serialText;
    QString m_failedReadKey;
    int m_portOpenings = 0;
    TaximeterIdentity m_identity;
    QString m_fallbackPassword;
    PasswordSource m_passwordSource = PasswordSource::None;
    int m_passwordAsks = 0;
    bool m_passwordRefused = false;
    bool m_started = false;
    bool m_interrupted = false;
};

}  // namespace zr58::ctl
