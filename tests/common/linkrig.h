/*
 * Keeps both ends of a connection together with scripted password answers, so a test can drive a
 * login and compare the link's view with the taximeter's memory.
 */
#pragma once
// A DeviceLink on a real QSerialPort talking to an in-process simulated taximeter.

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "link/devicelink.h"
#include "sim/taximeter.h"

namespace zr58::test {

class RecordingPrompter : public LinkPrompter {
public:
    QStringList messages;
    QList<std::optional<QString>> answers;
    int dialogs = 0;
    void showLoginMessage(const QString& text, const QString& caption) override {
        messages << caption + QLatin1Char('|') + text;
    }
    // Answers are used up from the front, one per dialog; once the list is empty, the result is
    // "no password".
    std::optional<QString> askPassword() override {
        ++dialogs;
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

// Has to stay where it was built: the link gets the prompter's address and a port finder that
// captures `this`.
struct LinkRig {
    explicit LinkRig(sim::Options options = {}, bool useLink = false,
                     DeviceLink::PortFactory factory = createQtSerialPort);
    bool start();  // the taximeter, then the link's cable search
    bool waitLoggedIn(int timeoutMs = 15000);
    QByteArray memory(int offset, int n) const { return taximeter->memory().bytes(offset, n); }

    // Declared first and so destroyed last, after the simulator that may use a path in it.
    QTemporaryDir dir;
    std::unique_ptr<sim::Taximeter> taximeter;
    std::unique_ptr<DeviceLink> link;
    RecordingPrompter prompter;
};

}  // namespace zr58::test
