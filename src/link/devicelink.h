#pragma once
// The link to the taximeter: the port, the five protocol timers, the receive state
// machine and the block commands.
//
// Bytes arrive through the port's readyRead and are fed one at a time to the state
// machine, never nested. Block commands are synchronous for their caller: they send,
// then wait in the event loop (user input held back until they end) until the answer
// is complete or a timer has fired. The owner learns of indicator changes through
// signals and answers password questions through LinkPrompter.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "linkstatemachine.h"
#include "periodkeepingtimer.h"
#include "serialportio.h"

namespace zr58 {

inline constexpr int kReadCommand = 0x80;
inline constexpr int kIdentCommand = 0xC1;
// The identification record: a taximeter may send all of it when asked for fewer bytes.
inline constexpr int kIdentRecordBytes = 8;

// ceil(n * 3.4) + 50 ms: the time the taximeter needs to store n bytes.
int writeWaitMs(int n);

class DeviceLink : public QObject {
    Q_OBJECT
public:
    using PortFinder = std::function<std::optional<QString>()>;
    using PortFactory = std::function<std::unique_ptr<SerialPortIo>()>;

    explicit DeviceLink(QObject* parent = nullptr, PortFactory factory = createQtSerialPort);
    ~DeviceLink() override;

    void setPortFinder(PortFinder finder) { m_finder = std::move(finder); }
    void setPrompter(LinkPrompter* prompter) { m_machine.setPrompter(prompter); }
    // On each port opened, first ask with one short memory read whether the taximeter is
    // still logged in (a program that ran just before left it so); if it answers, it is
    // read at once instead of after its idle time-out and the next hello.
    void setLoginProbe(bool on) { m_loginProbe = on; }

    // Starts the cable search: one attempt now, then every 500 ms.
    void start();
    bool OpenCablePort();
    bool StopLink();
    void ResetLink();
    // Closes the port without a word to the owner: the process is about to end.
    void releasePort();

    bool ReadBlock(uint8_t command, uint8_t* destination, int n);
    bool ReadBlockAt(uint8_t command, uint8_t* destination, int offset, int n);
    bool WriteBlock(const uint8_t* source, int n);
    bool WriteBlockAt(const uint8_t* source, int offset, int n);

    // Whether the last verified write's read-back came whole, so that it could be compared:
    // when it did not, the taximeter may hold what was sent, in whole or in part.
    bool readBackAnswered() const { return m_readBackAnswered; }
    bool deviceReady() const { return m_deviceReady; }
    // The login in force was found by the login probe, not made by this program: nobody
    // here gave its password.
    bool loginResumed() const { return m_loginResumed; }
    // Marks the taximeter identified and shown, and starts the liveness probe.
    void setDeviceReady();
    void setConnActions(bool on) { m_tmrConnActions.setEnabled(on); }
    bool portOpen() const { return m_port && m_port->isOpen(); }
    QString portName() const { return m_portName; }
    // The last attempt to open the port found it held by another program.
    bool portInUse() const { return m_portInUse; }
    bool busy() const { return m_waits > 0; }
    // Counts link resets: an exchange that ended in a failure resets the link only when
    // no reset (and so no new login) has happened since it began.
    quint64 resetCount() const { return m_resets; }
    LinkState state() const { return m_machine.state(); }

    PeriodKeepingTimer& tmrFindCable() { return m_tmrFindCable; }
    PeriodKeepingTimer& tmrConnActions() { return m_tmrConnActions; }
    PeriodKeepingTimer& tmrGetSettingsTO() { return m_tmrGetSettingsTO; }
    PeriodKeepingTimer& tmrWorkMonitor() { return m_tmrWorkMonitor; }
    PeriodKeepingTimer& tmrWriteTO() { return m_tmrWriteTO; }

Q_SIGNALS:
    void portStateChanged(bool open, const QString& name);  // the port indicator
    // The port the cable search or --port named was refused for lack of permission
    // (its path), or is no longer (empty): once when it starts, once when it ends.
    void portRefusalChanged(const QString& refusedPort);
    void linkWasReset();  // device indicator grey, status "Отключен", version cleared
    void bringUpDue();    // logged in and not yet ready: time to read the taximeter

private:
    // What the state machine sends.
    void sendBytes(const QByteArray& bytes, bool secret);

    void setRefusedPort(const QString& port);
    void handleReadyRead();
    void traceReceived(const QByteArray& portion);
    void handleDeviceLost();
    void connActionsTick();
    void replyTimerTick();
    void livenessProbe();
    void probeLogin();
    bool send(const QByteArray& bytes);
    // offset: where in the settings memory the answer starts; -1 when it is not memory.
    bool readInto(const QByteArray& command, uint8_t* destination, int n, int offset);
    void waitForQuietLine();
    void noteMemoryHead(int offset, const uint8_t* bytes, int n);
    bool writeVerified(const QByteArray& header, const uint8_t* source, int offset, int n,
                       bool extended);
    void waitUntil(const std::function<bool()>& done);

    PortFactory m_factory;
    PortFinder m_finder;
    std::unique_ptr<SerialPortIo> m_port;
    QString m_portName;
    bool m_portInUse = false;
    QString m_refusedPort;
    LinkStateMachine m_machine{
        {[this](const QByteArray& bytes, bool secret) { sendBytes(bytes, secret); },
         [this](bool on) { m_tmrGetSettingsTO.setEnabled(on); }}};
    bool m_deviceReady = false;
    bool m_readBackAnswered = true;
    bool m_writeWaitOver = false;
    bool m_inRx = false;
    bool m_loginProbe = false;
    bool m_probingLogin = false;  // the login probe waits for its first answer byte
    bool m_readCut = false;       // a hello came instead of the probe's answer
    bool m_loginResumed = false;
    bool m_rxPending = false;
    int m_waits = 0;
    int m_readWaits = 0;        // reads waiting for their answer
    int m_rxMemoryOffset = -1;  // memory offset of the awaited answer; -1: not memory
    // The last answer was an identification cut short: the rest of the record may follow.
    bool m_answerMayGoOn = false;
    quint64 m_resets = 0;
    QElapsedTimer m_lastRx;  // since the last byte came in
    QTimer m_quietTimer;
    bool m_quietLooked = false;  // the quiet timer fired since the wait last looked
    // Settings memory bytes 0-3 as last read or written: what a probe must see.
    std::optional<std::array<uint8_t, 4>> m_memoryHead;
    PeriodKeepingTimer m_tmrFindCable{QStringLiteral("tmrFindCable"), 500, this};
    PeriodKeepingTimer m_tmrConnActions{QStringLiteral("tmrConnActions"), 100, this};
    PeriodKeepingTimer m_tmrGetSettingsTO{QStringLiteral("tmrGetSettingsTO"), 800, this};
    PeriodKeepingTimer m_tmrWorkMonitor{QStringLiteral("tmrWorkMonitor"), 600, this};
    PeriodKeepingTimer m_tmrWriteTO{QStringLiteral("tmrWriteTO"), 500, this};
};

}  // namespace zr58
