#pragma once
// SIGTERM and SIGINT end the tool the way its close button does: the window closes
// (the link stops, the preferences are written), the event loop ends, and the port and
// its lock file are released as the window goes. The signal itself only writes a byte
// to a socket; everything else happens on the event loop.

#include <QObject>

class QWidget;

namespace zr58 {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // false when the signals could not be caught (they then end the process as usual).
    bool install();

private:
    void terminate();
};

}  // namespace zr58
