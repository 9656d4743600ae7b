#pragma once
// A simulated ZR-58 taximeter on a pseudo-terminal. It runs on the Qt event loop of the
// thread that owns it (socket notifiers on the pty master, precise timers), so it keeps
// answering while code under test waits in nested event loops.
//
// Bytes from the PC -> login state: hello every interval until 0x82 arrives; for a
// password hello it then takes 8-byte codes (0x85 accepted, 0x65 rejected) -> logged in:
// CommandParser turns bytes into reads and writes of the 76-byte memory -> answers go out
// at once or at the 19200-baud byte rate. Faults bend the answers on demand.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>

#include "core/settingsblock.h"
#include "sim/commandparser.h"
#include "sim/options.h"
#include "sim/pseudoterminal.h"
#include "sim/wiretrace.h"

class QSocketNotifier;

namespace zr58::sim {

inline constexpr uint8_t kHelloOpen = 0xA5;
inline constexpr uint8_t kHelloPassword = 0xAB;
inline constexpr uint8_t kHelloAnswer = 0x82;
inline constexpr uint8_t kPasswordAccepted = 0x85;
inline constexpr uint8_t kPasswordRejected = 0x65;
inline constexpr int kCodeSize = 8;

class Taximeter : public QObject {
    Q_OBJECT
public:
    explicit Taximeter(Options options, QObject* parent = nullptr);
    ~Taximeter() override;

    // Loads the memory, opens the pty (and the link), starts saying hello.
    bool start(QString* error = nullptr);
    // Closes the pty and removes the link, without signals; the program calls it on exit.
    void stop();

    const Options& options() const { return m_options; }
    QString devicePath() const;  // the link when one is kept, else the slave device
    QString slavePath() const { return m_pty.slavePath(); }
    bool pluggedIn() const { return m_pty.isOpen(); }

    SettingsBlock memory() const { return m_memory; }
    // Memory set before start() replaces the default, the memory file and the settings file.
    void setMemory(const SettingsBlock& memory);
    bool passwordSet() const;
    bool loggedIn() const { return m_login == Login::LoggedIn; }

    QByteArray receivedFromPc() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    int readCount() const { return m_reads; }  // identification included
    int writeCount() const { return m_writes; }

    // --- faults ---------------------------------------------------------------------
    // The next `reads` reads are answered, later ones not; kNoLimit answers all again.
    void stopAnsweringAfter(int reads);
    void setShortAnswers(bool on);  // every answer one byte short
    void shortenNextAnswer();
    // The first read after the next write has its last byte inverted.
    void corruptNextReadBack();
    void setCorruptReadBacks(bool on);  // the same after every write
    // One more bit inverted in a later answer (the count includes answers already sent).
    void addBitFlip(const BitFlip& flip) { m_flips.append(flip); }
    // Another taximeter's identification from now on, as if swapped unseen on the cable.
    void setSerial(const QString& serial) { m_options.serial = serial; }
    void reboot();
    // Closes the pty and removes the link; a new pty comes back after replugAfterMs,
    // or on replug() when it is negative.
    void unplug(int replugAfterMs);
    bool replug();
    void sendGarbage(const QByteArray& bytes);
    void setHelloEnabled(bool on);

Q_SIGNALS:
    void loginChanged(bool loggedIn);
    void readServed(int offset, int count);  // a memory read was answered
    void writeStored(int offset, int count);
    void pcByte(uint8_t byte);
    void unplugged();
    void replugged(const QString& slavePath);

private:
    enum class Login { Hello, AwaitCode, LoggedIn };

    bool openPty(QString* error);
    void closePty();
    bool placeLink(QString* error);
    void removeLink();
    void scheduleFaults();

    void readFromPc();
    void handleByte(uint8_t byte);
    void handleCode(uint8_t byte);
    void execute(const Command& command);
    void answerRead(const Command& command);
    void storeWrite(const Command& command);
    bool takeReadAllowance();
    void applyFlips(BitFlip::Answer kind, int nth, QByteArray& answer);

    void enterHello();
    void setLogin(Login login);
    void sayHello();

    void send(const QByteArray& bytes);
    void flushOutput();
    void sendPaced();

    Options m_options;
    SettingsBlock m_memory;
    PseudoTerminal m_pty;
    WireTrace m_trace;
    QElapsedTimer m_clock;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer m_helloTimer;
    QTimer m_idleTimer;
    QTimer m_codeTimer;
    QTimer m_paceTimer;
    QTimer m_replugTimer;

    Login m_login = Login::Hello;
    CommandParser m_parser;
    QByteArray m_code;
    QByteArray m_received;
    QByteArray m_output;
    qint64 m_nextByteNs = 0;
    bool m_helloEnabled = true;
    bool m_linkPlaced = false;
    bool m_memoryGiven = false;
    int m_ptyGeneration = 0;
    int m_reads = 0;
    int m_writes = 0;
    int m_memoryAnswers = 0;
    int m_identAnswers = 0;
    QList<BitFlip> m_flips;

    int m_readsLeft = kNoLimit;
    bool m_shortAnswers = false;
    bool m_shortenNext = false;
    bool m_corruptAlways = false;
    bool m_corruptArmed = false;
    bool m_corruptPending = false;
};

}  // namespace zr58::sim
