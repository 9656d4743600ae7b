#pragma once
// The window's side of the taximeter: it owns the link, shows the port and device
// indicators, asks for the login password, runs the bring-up when the link has logged
// in, and turns the outcomes of saving, counter reset and password change into the
// boxes the technician sees. The exchanges themselves live in the operations layer.

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "link/cablefinder.h"
#include "link/cablesearch.h"
#include "link/devicelink.h"
#include "messagegateway.h"
#include "operations/bringup.h"
#include "windowoptions.h"

namespace zr58 {

class HistoryRecorder;
class TForm1;

class DeviceController : public QObject, public LinkPrompter {
    Q_OBJECT
public:
    DeviceController(TForm1& window, const WindowOptions& options);
    ~DeviceController() override;

    DeviceLink& link() { return m_link; }
    HistoryRecorder& history() { return *m_history; }

    void start();  // the first attempt to open the port, then every 500 ms
    void stop();   // at closing: the link stops while the port is open

    void save();
    void resetCounters();
    void changePassword();

    // LinkPrompter
    void showLoginMessage(const QString& text, const QString& caption) override;
    std::optional<QString> askPassword() override;

private:
    void bringUp();
    void failBringUp(quint64 resetsBefore, const QString& text, const QString& caption,
                     MessageIcon icon);
    void showLinkReset();
    void showPort(bool open, const QString& name);
    void showPortRefusal(const QString& port);
    void serialModeExit(const QString& serialText);
    bool deferredWhileBusy(void (DeviceController::*operation)());
    void saveWhenFree(bool askedWhileReady);
    void keepSettingsBeforeWrite();
    void showHistoryFailure(const QString& text);
    void showIdentNotice(const QString& text);

    TForm1& m_window;
    std::optional<QString> m_portPath;
    bool m_serialMode = false;
    DeviceLink m_link;
    HistoryRecorder* m_history = nullptr;
    QString m_historyNotice;
    QString m_identNotice;
};

}  // namespace zr58
