#pragma once
// SIGTERM, SIGINT and SIGHUP (the terminal closed) as an event: the signal itself only
// writes a byte to a socket, and `requested` is emitted on the event loop, where the
// program ends the way it chooses (the window closes as with its close button; a command
// finishes its taximeter first). A second signal while the first is handled ends the
// process at once. A wait outside the event loop (a prompt on the terminal) watches
// wakeDescriptor() and ends once it turns readable. On Windows the console's Ctrl+C,
// Ctrl+Break and close events take the signals' place.

#include <QObject>

namespace zr58 {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // false when the signals could not be caught (they then end the process as usual).
    bool install();

    // True once a signal has come since the program started.
    static bool wasRequested();
    // Readable from the moment a signal comes until the event loop has handled it; -1
    // when there is none (nothing installed, or Windows).
    static int wakeDescriptor();

Q_SIGNALS:
    void requested();
};

}  // namespace zr58
