#pragma once
// The window's side of the taximeter: it presents the taximeter session (see
// session/taximetersession.h) in the window. It shows the port and device indicators,
// asks for the login password, shows what a read brought, and turns the session's
// outcomes of reading, saving, counter reset and password change into boxes.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "form/settingsform.h"
#include "form/settingsvalues.h"
#include "link/devicelink.h"
#include "messagegateway.h"
#include "session/taximetersession.h"
#include "windowoptions.h"

namespace zr58 {

class TForm1;

class DeviceController : public QObject, public LinkPrompter {
    Q_OBJECT
public:
    DeviceController(TForm1& window, SettingsEditor& editor, const WindowOptions& options);
    ~DeviceController() override;

    DeviceLink& link() { return m_session.link(); }
    const TaximeterSession& session() const { return m_session; }

    void start();  // the first attempt to open the port, then every 500 ms
    void stop();   // at closing: the link stops while the port is open

    // Where the user chose to keep the history and the ledger: a folder or a database URL
    // (empty: the usual folder).
    void useHistoryLocation(const QString& location) { m_session.setHistoryLocation(location); }
    // Who serves the taximeters: written into the ledger. Once a technician is set, every
    // write, counter reset and password change asks why.
    void useServicePerson(const ServicePerson& person) { m_session.setServicePerson(person); }
    // As the button does; `done` learns whether the taximeter holds the window's settings
    // verified (false also when nothing was written).
    void save(const std::function<void(bool verified)>& done = {});
    void zeroCounters();
    void changePassword();

    // LinkPrompter
    void showLoginMessage(const QString& text, const QString& caption) override;
    std::optional<QString> askPassword() override;

private:
    void showHistoryQueue();
    void readTaximeter();
    void tell(const SessionMessage& message);
    void showLinkReset();
    void showPort(bool open, const QString& name);
    void showPortRefusal(const QString& port);
    void serialModeExit(const QString& serialText);
    bool deferredWhileBusy(void (DeviceController::*operation)());
    // The reason for the ledger: nothing when the technician cancelled; an empty one when
    // no technician is set (recorded as not given).
    std::optional<QString> askReason(const QString& action, const QString& notice);
    // The status bar's notice from now on: text, or when empty the notice it replaced no
    // longer shown.
    void keepNotice(QString& kept, const QString& text);
    void showFindings(const QStringList& findings);
    void saveWhenFree(bool askedWhileReady, const std::function<void(bool)>& done);
    bool readHoldsEdits();
    SettingsForm formOfRead();
    void showRead(const QString& serial);
    void settlePendingEdits(const ReadOutcome& outcome, const SettingsBlock& read, uint16_t fw,
                            const SettingsValues& edits);
    void showReadWithEdits(const QString& serial, const SettingsBlock& read, uint16_t fw,
                           const SettingsValues& edits, bool sameTaximeter);
    void showHistoryFailure(const QString& text);
    void showIdentNotice(const QString& text);

    TForm1& m_window;
    bool m_serialMode = false;
    TaximeterSession m_session;
    QString m_historyNotice;
    QString m_ledgerNotice;    // a ledger record could not be stored
    QString m_findingsNotice;  // what the last read found changed since the last record
    QString m_identNotice;
    // The taximeter last read, and the one whose save was not verified: a login of the
    // latter keeps the window's edits for the next save.
    QString m_readSerial;
    std::optional<QString> m_unsavedSerial;
};

}  // namespace zr58
