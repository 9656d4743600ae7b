#pragma once
// One taximeter on the line, the same for the window and for zr58ctl: the link with its
// cable search or given port, the bring-up read into the settings editor, the settings
// history (what was read, and what was written once verified), saving, the counter reset
// and the password change. Every outcome comes back as a value with the texts the
// technician is told; the programs only present it: boxes in one, lines and exit statuses
// in the other.
//
//   login --bringUpDue--> readTaximeter(): bring-up read twice and confirmed (operations/
//     confirmedread.h), show (the program's), ready, history
//   save() / zeroCounters() / changePassword(): history keeps what was there before; the
//     identification is asked again (another taximeter is never written); then the write,
//     and the history keeps what was verified
//   every operation that reached the taximeter, and the first read of a taximeter by this
//     bench, appends a service ledger record (servicerecords.h): who, why, before, after;
//     a read is compared with the taximeter's last record and what changed is a finding

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "form/settingseditor.h"
#include "link/devicelink.h"
#include "operations/bringup.h"
#include "operations/deviceoperations.h"
#include "servicerecords.h"
#include "storage/historyrecorder.h"
#include "storage/historystores.h"

class QEventLoop;

namespace zr58 {

enum class Severity { Information, Warning, Error, Question };

// What the technician is told: the window's box (text, caption, icon) and zr58ctl's line.
struct SessionMessage {
    QString text;
    QString caption;  // empty: the window's own title
    Severity severity = Severity::Information;
    QString line;  // the text as one line for a terminal
};

struct ReadOutcome {
    enum class Status {
        Ready,        // read, shown and ready; kept in the history
        Failed,       // the bring-up failed: message says why; see finishFailedRead()
        LoginNotOurs  // a login another program left behind may not be used: dropped
    };
    Status status = Status::Failed;
    BringUpResult bringUp;
    QString serialText;                           // the digits where the firmware has a serial
    SessionMessage message;                       // the failure (Failed only)
    QString identNotice;                          // an unanswered identification, else empty
    std::optional<SessionMessage> newerFirmware;  // a firmware newer than this tool knows
    quint64 resetsBefore = 0;                     // the link's resets when the read began
    // What changed since the taximeter's last ledger record ("Изменено вне журнала: ...",
    // "Счетчики уменьшились", "Прошивка изменилась с 3.7 на 4.1"); each was recorded.
    QStringList ledgerFindings;
};

struct WriteReport {
    WriteOutcome outcome = WriteOutcome::NotReady;
    SessionMessage message;
};

struct PasswordReport {
    PasswordOutcome outcome = PasswordOutcome::NotReady;
    SessionMessage message;
};

// What the technician is told of each outcome.
SessionMessage saveMessage(WriteOutcome outcome);
// A save whose write went out and whose read-back never came whole: the taximeter may hold
// the new settings in whole or in part.
SessionMessage unverifiedSaveMessage();
SessionMessage resetMessage(WriteOutcome outcome);
SessionMessage passwordMessage(PasswordOutcome outcome);
// Told when a ledger record could not be stored at location (a folder or a URL).
QString ledgerFailureText(const QString& location);

class TaximeterSession : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> port;         // a given port instead of the cable search
        DeviceLink::PortFinder cableFinder;  // the cable search; the system's when empty
        // Where the history and the ledger are kept: a folder or a database URL; when empty
        // ZR58_HISTORY_URL, else the user's history folder (defaultHistoryLocation).
        QString historyLocation;
        // How the stores ask for a database's password; the values of an entry in the
        // window's terms are filled in by the session.
        StoreOptions storeOptions;
        bool loginProbe = false;  // read at once a taximeter another run left logged in
    };

    TaximeterSession(SettingsEditor& editor, const Options& options, QObject* parent = nullptr);
    ~TaximeterSession() override;

    DeviceLink& link() { return m_link; }
    SettingsEditor& editor() { return m_editor; }
    // The settings history, and the serial number of the taximeter being kept in it.
    const HistoryStore& history() const { return m_history.history(); }
    std::optional<QString> keptSerial() const { return m_history.connectedSerial(); }
    QString portName() const { return m_link.portName(); }
    void setPrompter(LinkPrompter* prompter) { m_link.setPrompter(prompter); }
    // Where the history and the ledger are kept from now on (a folder or a database URL);
    // empty: where the session was made to keep them. The same location again changes
    // nothing.
    void setHistoryLocation(const QString& location);
    // The location in use, as given (a URL as typed, without a password).
    const QString& historyLocation() const { return m_location; }
    // Why the location cannot be used at all (a URL this build cannot open, a password in
    // the URL); empty when it can.
    const QString& historyProblem() const { return m_stores.problem; }
    // Who serves the taximeters: written into every ledger record from now on.
    void setServicePerson(const ServicePerson& person) { m_person = person; }
    const ServicePerson& servicePerson() const { return m_person; }
    // The service ledger, where the history is.
    const LedgerStore& ledger() const { return *m_stores.ledger; }
    // What waits for a history server; none for a folder.
    StoreQueue* historyQueue() const { return m_stores.queue.get(); }
    // Whether writing the editor's image would need the taximeter verified again (the
    // distance calibration changes); told before the write.
    bool writeNeedsVerification() const;
    // Asked of a login the probe found: whether this run could have made it.
    void setResumedLoginCheck(std::function<bool(const SettingsBlock&)> check) {
        m_resumedLoginCheck = std::move(check);
    }

    void start();  // the first attempt to open the port, then every 500 ms
    void stop();   // at closing: the link stops while the port is open

    // Waits, running the event loop, until a taximeter has logged in (true), or the time
    // is up (negative: never), or stopWaiting() was called during the wait (false).
    bool waitForLogin(int timeoutMs);
    // Waits until the taximeter that was read has gone: unplugged, or its login lost.
    // False when stopWaiting() was called first.
    bool waitForDeparture();
    void stopWaiting();

    // Reads the taximeter that has just logged in into the editor's image. On success
    // show() runs (the program shows the image), the taximeter is made ready and what was
    // read joins its history. A failure leaves the link as it is, so that the program can
    // tell of it first (a box may run the event loop, and a new login another read, before
    // it closes); finishFailedRead() then drops the link.
    ReadOutcome readTaximeter(const std::function<void(const ReadOutcome&)>& show);
    void finishFailedRead(const ReadOutcome& failed);

    // Writes the editor's image with read-back verification; the ledger records it as the
    // intervention says.
    WriteReport save(const Intervention& intervention = {});
    // Zeroes the fiscal counters (bytes 0-62 go out as the image holds them).
    WriteReport zeroCounters(const QString& reason = {});
    PasswordReport changePassword(const QString& oldPassword, const QString& newPassword,
                                  const QString& repeat, const QString& reason = {});

Q_SIGNALS:
    // The history can no longer be kept (what to tell), or can again (empty).
    void historyFailureChanged(const QString& text);
    // A ledger record could not be stored (what to tell), or could again (empty).
    void ledgerFailureChanged(const QString& text);
    // setHistoryLocation() opened other stores: what shows them (a queue's count) follows.
    void historyLocationChanged();

private:
    void keepBeforeWrite();
    // Whether the taximeter on the cable is still the one read: nothing when the write may
    // go, else why it may not (another taximeter's link is reset, so that it is read anew).
    std::optional<WriteOutcome> refuseOtherTaximeter();
    // Both before a write: the identification checked, the present settings kept when
    // needed; nothing when the write may go.
    std::optional<WriteOutcome> prepareWrite();

    // The ledger's part of a read: the first read by this bench, and what changed since
    // the last record; the findings.
    QStringList recordRead(const SettingsBlock& read, uint16_t fw);
    LedgerRecord newRecord(LedgerOperation operation, const QString& reason, uint16_t fw) const;
    void recordChange(LedgerRecord record, const SettingsBlock& after, bool verified);
    std::optional<LedgerRecord> appendRecord(const LedgerRecord& record);

    SettingsEditor& m_editor;
    std::optional<QString> m_port;
    DeviceLink m_link;
    StoreOptions m_storeOptions;
    QString m_defaultLocation;
    QString m_location;
    HistoryStores m_stores;  // the ledger; the history is the recorder's
    HistoryRecorder m_history;
    std::function<bool(const SettingsBlock&)> m_resumedLoginCheck;
    QByteArray m_identity;  // the identification the confirmed bring-up read
    QString m_crc;          // the CRC text the read identified
    ServicePerson m_person;
    std::optional<QString> m_ledgerSerial;  // the taximeter whose records are kept
    std::optional<SettingsBlock> m_held;    // what the taximeter is known to hold
    QString m_ledgerFailure;
    QEventLoop* m_loop = nullptr;
    bool m_started = false;
    bool m_stopped = false;
};

}  // namespace zr58
