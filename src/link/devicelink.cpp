#include "devicelink.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstring>

#include "core/firmware.h"
#include "core/settingsblock.h"

Q_LOGGING_CATEGORY(lcLink, "zr58.link", QtWarningMsg)       // info lines on demand
Q_LOGGING_CATEGORY(lcWire, "zr58.link.wire", QtWarningMsg)  // byte trace, on demand

namespace zr58 {

namespace {
constexpr int kRxPortion = 128;  // bytes taken from the port at a time
// Three byte times at 19200 baud: a taximeter still sending an answer is never silent
// that long, so after it the line holds no byte of an earlier answer.
constexpr qint64 kQuietLineNs = 3 * 1'000'000'000LL * 10 / 19200;
// After an identification cut short the rest of the record may still come, and it need
// not come in one piece: a USB converter hands bytes over when its latency timer (16 ms
// by default) fires, and a simulator may be scheduled away in the middle. The line must
// then have been quiet for longer before the next command goes out.
constexpr qint64 kQuietAfterShortIdentNs = 20'000'000LL;
constexpr int kMemoryHeadBytes = 4;

// Hex bytes for the wire trace; bytes at memory offsets of the password field show as
// "**". memoryOffset: where in the settings memory the first byte belongs, -1 for none.
QString wireText(const QByteArray& bytes, int memoryOffset) {
    QStringList parts;
    for (int i = 0; i < bytes.size(); ++i) {
        const int at = memoryOffset < 0 ? -1 : memoryOffset + i;
        const bool secret = at >= Regions::password.offset &&
                            at < Regions::password.offset + Regions::password.size;
        parts << (secret ? QStringLiteral("**")
                         : QStringLiteral("%1").arg(uint8_t(bytes[i]), 2, 16, QLatin1Char('0')));
    }
    return parts.join(QLatin1Char(' '));
}

}  // namespace

int writeWaitMs(int n) { return (n * 34 + 9) / 10 + 50; }  // ceil(n * 3.4) + 50, exactly

DeviceLink::DeviceLink(QObject* parent, PortFactory factory)
    : QObject(parent), m_factory(std::move(factory)) {
    connect(&m_tmrFindCable, &PeriodKeepingTimer::timeout, this, [this] { OpenCablePort(); });
    connect(&m_tmrConnActions, &PeriodKeepingTimer::timeout, this, &DeviceLink::connActionsTick);
    connect(&m_tmrGetSettingsTO, &PeriodKeepingTimer::timeout, this, &DeviceLink::replyTimerTick);
    connect(&m_tmrWorkMonitor, &PeriodKeepingTimer::timeout, this, &DeviceLink::livenessProbe);
    connect(&m_tmrWriteTO, &PeriodKeepingTimer::timeout, this, [this] { m_writeWaitOver = true; });
    m_quietTimer.setSingleShot(true);
    m_quietTimer.setTimerType(Qt::PreciseTimer);  // only wakes the quiet-line wait
    connect(&m_quietTimer, &QTimer::timeout, this, [this] { m_quietLooked = true; });
}

DeviceLink::~DeviceLink() = default;

void DeviceLink::start() {
    m_tmrFindCable.setEnabled(true);
    OpenCablePort();
}

bool DeviceLink::OpenCablePort() {
    if (portOpen()) return true;
    const std::optional<QString> name = m_finder ? m_finder() : std::nullopt;
    if (!name) {
        setRefusedPort(QString());
        StopLink();
        return false;
    }
    if (!m_port) {
        m_port = m_factory();
        connect(m_port.get(), &SerialPortIo::readyRead, this, &DeviceLink::handleReadyRead);
        connect(m_port.get(), &SerialPortIo::deviceLost, this, &DeviceLink::handleDeviceLost,
                Qt::QueuedConnection);
    }
    if (!m_port->open(*name)) {
        m_portInUse = m_port->openError() == PortOpenError::InUse;
        const bool refused = m_port->openError() == PortOpenError::PermissionDenied;
        setRefusedPort(refused ? *name : QString());
        StopLink();
        return false;
    }
    setRefusedPort(QString());
    m_portInUse = false;
    m_portName = portDisplayName(*name);
    qCInfo(lcLink) << "port open" << *name;
    Q_EMIT portStateChanged(true, m_portName);
    m_port->clear();
    m_tmrConnActions.setEnabled(true);
    if (m_loginProbe) QTimer::singleShot(0, this, &DeviceLink::probeLogin);
    return true;
}

// The firmware word answers: never a hello byte, and a word the tool knows. A taximeter
// that is not logged in answers nothing but its hello, which then logs in as usual.
void DeviceLink::probeLogin() {
    if (!portOpen() || busy() || m_machine.state() != LinkState::WaitHello) return;
    std::array<uint8_t, kMemoryHeadBytes> answer{};
    m_probingLogin = true;
    const bool read =
        ReadBlockAt(kReadCommand, answer.data(), Field::FirmwareVersion, kMemoryHeadBytes);
    const bool cut = m_readCut;
    m_probingLogin = false;
    m_readCut = false;
    if (cut) return;
    const auto word = static_cast<uint16_t>(answer[0] << 8 | answer[1]);
    if (read && IsValidFirmwareVersion(word)) {
        qCInfo(lcLink) << "still logged in on" << m_portName;
        m_loginResumed = true;
        return;  // logged in: the next tick of tmrConnActions starts the bring-up
    }
    m_machine.reset();
}

void DeviceLink::setRefusedPort(const QString& port) {
    if (port == m_refusedPort) return;
    m_refusedPort = port;
    if (!port.isEmpty()) qCInfo(lcLink) << "no permission to open" << port;
    Q_EMIT portRefusalChanged(port);
}

bool DeviceLink::StopLink() {
    m_tmrConnActions.setEnabled(false);
    m_tmrWorkMonitor.setEnabled(false);
    if (portOpen()) ResetLink();
    Q_EMIT portStateChanged(false, QString());
    return true;
}

void DeviceLink::ResetLink() {
    ++m_resets;
    m_deviceReady = false;
    m_loginResumed = false;
    m_machine.reset();
    m_memoryHead.reset();
    // The login this reset drops leaves no period behind for the next one.
    if (m_readWaits == 0) m_tmrGetSettingsTO.setEnabled(false);
    Q_EMIT linkWasReset();
    if (m_port) m_port->clear();
    m_tmrWorkMonitor.setEnabled(false);
    m_tmrConnActions.setEnabled(true);
}

void DeviceLink::releasePort() {
    m_tmrFindCable.setEnabled(false);
    m_tmrConnActions.setEnabled(false);
    m_tmrWorkMonitor.setEnabled(false);
    if (m_port) m_port->close();
}

void DeviceLink::handleDeviceLost() {
    if (!portOpen()) return;
    qCInfo(lcLink) << "device lost on" << m_portName;
    ResetLink();
    m_port->close();
    m_portName.clear();
    m_tmrConnActions.setEnabled(false);
    Q_EMIT portStateChanged(false, QString());
}

void DeviceLink::setDeviceReady() {
    m_deviceReady = true;
    m_tmrWorkMonitor.setEnabled(true);
}

// Never nested: bytes that come while a byte's handling shows a dialog are taken
// after it returns.
void DeviceLink::handleReadyRead() {
    if (m_inRx) {
        m_rxPending = true;
        return;
    }
    m_inRx = true;
    do {
        m_rxPending = false;
        while (portOpen() && m_port->bytesAvailable() > 0) {
            const QByteArray portion = m_port->read(kRxPortion);
            if (portion.isEmpty()) break;
            m_lastRx.start();
            if (lcWire().isDebugEnabled()) traceReceived(portion);
            for (char byte : portion) {
                const auto b = static_cast<uint8_t>(byte);
                if (m_probingLogin && m_machine.state() == LinkState::ReceivingBlock &&
                    m_machine.rxCount() == 0 && (b == kHelloOpen || b == kHelloPassword)) {
                    // Not logged in: the probe ends and the hello is answered as usual.
                    m_probingLogin = false;
                    m_readCut = true;
                    m_machine.reset();
                    m_tmrGetSettingsTO.setEnabled(false);
                }
                m_machine.feed(b);
            }
        }
    } while (m_rxPending && portOpen());
    m_inRx = false;
}

// Bytes of a memory read's answer are traced with their memory offsets, so that the
// password field's bytes are masked.
void DeviceLink::traceReceived(const QByteArray& portion) {
    const bool receiving = m_machine.state() == LinkState::ReceivingBlock && m_rxMemoryOffset >= 0;
    const int answerBytes = receiving
                                ? static_cast<int>(qMin<qsizetype>(
                                      portion.size(), m_machine.rxExpected() - m_machine.rxCount()))
                                : 0;
    QString text = wireText(portion.left(answerBytes), m_rxMemoryOffset + m_machine.rxCount());
    if (answerBytes < portion.size()) {
        if (!text.isEmpty()) text += QLatin1Char(' ');
        text += wireText(portion.mid(answerBytes), -1);
    }
    qCDebug(lcWire).noquote() << "TX->PC" << text;
}

bool DeviceLink::send(const QByteArray& bytes) {
    if (portOpen() && m_port->write(bytes)) return true;
    qCInfo(lcLink) << "serial write failed";
    ResetLink();
    return false;
}

void DeviceLink::sendBytes(const QByteArray& bytes, bool secret) {
    if (secret) {
        qCDebug(lcWire) << "PC->TX <password code>";
    } else {
        qCDebug(lcWire).noquote() << "PC->TX" << wireText(bytes, -1);
    }
    if (portOpen() && m_port->write(bytes)) return;
    // The state machine is in the middle of a byte; reset once it is done with it.
    QMetaObject::invokeMethod(this, &DeviceLink::ResetLink, Qt::QueuedConnection);
}

void DeviceLink::connActionsTick() {
    if (!m_deviceReady && m_machine.state() == LinkState::LoggedIn && !busy()) Q_EMIT bringUpDue();
}

// Ticks while no read waits belong to a login that has ended: its period must not be
// left to the next wait.
void DeviceLink::replyTimerTick() {
    m_machine.replyTimerTick();
    if (m_readWaits == 0) m_tmrGetSettingsTO.setEnabled(false);
}

// The answer must be memory bytes 0-3 as last read or written: hellos of a taximeter
// that has rebooted can fill the four bytes too, and its login is gone.
void DeviceLink::livenessProbe() {
    if (!m_deviceReady || busy()) return;
    const std::optional<std::array<uint8_t, kMemoryHeadBytes>> expected = m_memoryHead;
    std::array<uint8_t, kMemoryHeadBytes> answer{};
    if (!ReadBlock(kReadCommand, answer.data(), kMemoryHeadBytes)) {
        ResetLink();
    } else if (expected && answer != *expected) {
        qCInfo(lcLink) << "probe answer is not the taximeter's memory: login lost";
        ResetLink();
    }
}

// Waits in the event loop; user input waits until the exchange is over, so that no
// command starts inside another one.
void DeviceLink::waitUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                        QEventLoop::ExcludeUserInputEvents);
    }
}

bool DeviceLink::ReadBlock(uint8_t command, uint8_t* destination, int n) {
    if (n < 1 || n > kRxBufferSize || (command == kReadCommand && n > 127)) return false;
    const bool memory = command == kReadCommand;
    const char first = char(memory ? kReadCommand + n : command);
    return readInto(QByteArray(1, first), destination, n, memory ? 0 : -1);
}

bool DeviceLink::ReadBlockAt(uint8_t command, uint8_t* destination, int offset, int n) {
    if (n < 1 || n > kRxBufferSize || offset < 0 || offset > 255) return false;
    QByteArray bytes;
    bytes.append(char(command)).append(char(offset)).append(char(n));
    return readInto(bytes, destination, n, command == kReadCommand ? offset : -1);
}

bool DeviceLink::readInto(const QByteArray& command, uint8_t* destination, int n, int offset) {
    ++m_waits;
    const bool monitor = m_tmrWorkMonitor.enabled();
    m_tmrWorkMonitor.setEnabled(false);
    waitForQuietLine();
    ++m_readWaits;
    m_machine.beginBlock(n);
    m_rxMemoryOffset = offset;
    qCDebug(lcWire).noquote() << "PC->TX" << wireText(command, -1);
    send(command);
    m_machine.armReplyTimeout();
    // A login that ends inside the wait may switch the timer off: no answer is coming then.
    waitUntil([&] {
        return m_machine.rxCount() >= n || m_machine.replyTimedOut() ||
               !m_tmrGetSettingsTO.enabled() || m_readCut;
    });
    const bool ok = !m_readCut && !m_machine.replyTimedOut() && m_machine.rxCount() >= n;
    m_answerMayGoOn = uint8_t(command.at(0)) == kIdentCommand && n < kIdentRecordBytes;
    if (ok) {
        std::memcpy(destination, m_machine.rxBytes().constData(), size_t(n));
        noteMemoryHead(offset, destination, n);
    }
    --m_readWaits;
    // After a hello cut the read short, the timer is the login's.
    if (!m_readCut) m_tmrGetSettingsTO.setEnabled(false);
    m_tmrWorkMonitor.setEnabled(monitor);
    --m_waits;
    return ok;
}

// An answer longer than the command asked for may still be coming in: its bytes belong
// to no command and are dropped here, so that they never start the next answer.
void DeviceLink::waitForQuietLine() {
    const qint64 quietNs = m_answerMayGoOn ? kQuietAfterShortIdentNs : kQuietLineNs;
    m_answerMayGoOn = false;
    // Only silence the link has watched counts. This thread may have been scheduled away
    // since the last byte was taken, and bytes sent meanwhile may still be on their way
    // (in the system's terminal buffers, or owed by a simulated line that shares this
    // thread). The wait ends when its timer fires after the silence: timers fire in the
    // order they fell due, so whatever was owed before has been handed over by then.
    QElapsedTimer watched;
    watched.start();
    for (;;) {
        // Inside the byte handling (a login dialog) no byte is taken until it returns.
        if (!portOpen() || m_inRx) break;
        if (!m_port->inputWaiting()) {
            const qint64 sinceRxNs = m_lastRx.isValid() ? m_lastRx.nsecsElapsed() : quietNs;
            const qint64 restNs = quietNs - std::min(sinceRxNs, watched.nsecsElapsed());
            if (restNs <= 0 && m_quietLooked) break;
            m_quietTimer.start(int((std::max<qint64>(restNs, 0) + 999'999) / 1'000'000));
        }
        m_quietLooked = false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                        QEventLoop::ExcludeUserInputEvents);
    }
    m_quietTimer.stop();
    m_quietLooked = false;
}

void DeviceLink::noteMemoryHead(int offset, const uint8_t* bytes, int n) {
    if (offset != 0 || n < kMemoryHeadBytes) return;
    std::array<uint8_t, kMemoryHeadBytes> head{};
    std::memcpy(head.data(), bytes, head.size());
    m_memoryHead = head;
}

bool DeviceLink::WriteBlock(const uint8_t* source, int n) {
    if (n < 1 || n > 64) return false;
    return writeVerified(QByteArray(1, char(n)), source, 0, n, false);
}

bool DeviceLink::WriteBlockAt(const uint8_t* source, int offset, int n) {
    if (n < 1 || n > 255 || offset < 0 || offset > 255) return false;
    QByteArray header;
    header.append('\0').append(char(offset)).append(char(n));
    return writeVerified(header, source, offset, n, true);
}

bool DeviceLink::writeVerified(const QByteArray& header, const uint8_t* source, int offset, int n,
                               bool extended) {
    ++m_waits;
    const bool monitor = m_tmrWorkMonitor.enabled();
    m_tmrWorkMonitor.setEnabled(false);
    const QByteArray frame = header + QByteArray(reinterpret_cast<const char*>(source), n);
    qCDebug(lcWire).noquote() << "PC->TX"
                              << wireText(header, -1) + QLatin1Char(' ') +
                                     wireText(frame.mid(header.size()), offset);
    if (send(frame)) noteMemoryHead(offset, source, n);
    m_writeWaitOver = false;
    m_tmrWriteTO.setInterval(writeWaitMs(n));
    m_tmrWriteTO.setEnabled(true);
    waitUntil([this] { return m_writeWaitOver; });
    m_tmrWriteTO.setEnabled(false);
    std::array<uint8_t, 256> readBack{};
    const bool read = extended ? ReadBlockAt(kReadCommand, readBack.data(), offset, n)
                               : ReadBlock(kReadCommand, readBack.data(), n);
    m_readBackAnswered = read;
    const bool ok = read && std::memcmp(readBack.data(), source, size_t(n)) == 0;
    m_tmrWorkMonitor.setEnabled(monitor);
    --m_waits;
    return ok;
}

}  // namespace zr58
