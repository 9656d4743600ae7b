#pragma once
// One taximeter on the line, as the window has it: the link with its cable search or
// given port, the password asked when the taximeter wants one, the bring-up read, the
// settings editor that shows what was read, and the taximeter's settings history (what
// was read and what was written, kept as the window keeps it). Waits run the event loop
// until what they wait for has happened, the time is up or Ctrl+C came.

#include <QObject>
#include <QString>
#include <optional>

#include "console.h"
#include "ctlcommandline.h"
#include "form/settingseditor.h"
#include "link/devicelink.h"
#include "operations/deviceoperations.h"
#include "storage/historyrecorder.h"

class QEventLoop;

namespace zr58::ctl {

class TaximeterSession : public QObject, public LinkPrompter {
    Q_OBJECT
public:
    TaximeterSession(const CtlArguments& arguments, const Console& console);
    ~TaximeterSession() override;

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
    WriteOutcome save();
    // Zeroes the fiscal counters (bytes 0-62 go out as the image holds them).
    WriteOutcome resetCounters();

    DeviceLink& link() { return m_link; }
    SettingsEditor& editor() { return m_editor; }
    const QString& message() const { return m_message; }
    QString portName() const { return m_link.portName(); }
    // The serial number read, as its digits (empty when the firmware has none).
    const QString& serialText() const { return m_serialText; }

    // LinkPrompter
    void showLoginMessage(const QString& text, const QString& caption) override;
    std::optional<QString> askPassword() override;

private:
    enum class PasswordSource { None, Environment, Fallback, Terminal };
    void stopWaiting();
    void reportPort(bool open, const QString& name);
    void keepBeforeWrite();
    bool mayUseResumedLogin(const SettingsBlock& read) const;

    const Console& m_console;
    std::optional<QString> m_port;
    DeviceLink m_link;
    SettingsEditor m_editor;
    HistoryRecorder m_history;
    QEventLoop* m_loop = nullptr;
    QString m_message;
    QString m_serialText;
    QString m_fallbackPassword;
    PasswordSource m_passwordSource = PasswordSource::None;
    int m_passwordAsks = 0;
    bool m_passwordRefused = false;
    bool m_started = false;
    bool m_interrupted = false;
};

}  // namespace zr58::ctl
