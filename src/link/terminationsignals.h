#pragma once
// SIGTERM and SIGINT as an event: the signal itself only writes a byte to a socket, and
// `requested` is emitted on the event loop, where the program ends the way it chooses
// (the window closes as with its close button; a command finishes its taximeter first).
// A second signal while the first is handled ends the process at once. On Windows the
// console's Ctrl+C, Ctrl+Break and close events take the signals' place.

#include <QObject>

namespace zr58 {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // false when the signals could not be caught (they then end the process as usual).
    bool install();

Q_SIGNALS:
    void requested();
};

}  // namespace zr58
