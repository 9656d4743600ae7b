/*
 * Plays the taximeter on the master side of a pseudo-terminal, driven by timers and socket
 * notifiers on the event loop. Bytes from the PC go through readFromPc to handleByte, which acts
 * on the login state: hello, waiting for a password code, or logged in, where the parser turns
 * bytes into commands that read or change m_memory. Answers pass through the fault steps into
 * m_output, which is written at once or at the pace of a serial line. setLogin is the common way
 * between login states, and openPty and closePty bracket one life of the cable. start() must
 * succeed before anything is sent.
 */
#include "sim/taximeter.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>

#include "core/passwordcode.h"
#include "sim/defaultmemory.h"

namespace zr58::sim {

namespace {

// Ten bits at 19200 baud take 520833 ns, so a tick of 1 ms covers about two bytes.
constexpr qint64 kByteNs = 1'000'000'000LL * 10 / 19200;  // start, 8 data and stop bits
constexpr int kPaceTickMs = 1;

QByteArray Bytes(std::initializer_list<uint8_t> bytes) {
    QByteArray out;
    for (uint8_t b : bytes) out.append(static_cast<char>(b));
    return out;
}

}  // namespace

// The faults are copied into members because the fault methods change them at run time, while
// m_options stays as given. The default memory set here serves until start() or setMemory()
// replaces it.
Taximeter::Taximeter(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {
    m_memory = defaultMemory(m_options);
    m_readsLeft = m_options.stopAnsweringAfter;
    m_shortAnswers = m_options.shortAnswers;
    m_corruptAlways = m_options.corruptReadBacks;
    m_flips = m_options.flips;
    // Qt's default coarse timers may be off by some percent, which is too much for the 1 ms pace
    // tick.
    for (QTimer* timer : {&m_helloTimer, &m_idleTimer, &m_codeTimer, &m_paceTimer, &m_replugTimer})
        timer->setTimerType(Qt::PreciseTimer);
    m_idleTimer.setSingleShot(true);
    m_codeTimer.setSingleShot(true);
    m_replugTimer.setSingleShot(true);
    m_helloTimer.setInterval(m_options.helloIntervalMs);
    m_idleTimer.setInterval(m_options.idleDropMs);
    m_codeTimer.setInterval(m_options.codeWaitMs);
    m_paceTimer.setInterval(kPaceTickMs);
    connect(&m_helloTimer, &QTimer::timeout, this, &Taximeter::sayHello);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        m_trace.event(QStringLiteral("idle, login dropped"));
        enterHello();
    });
    connect(&m_codeTimer, &QTimer::timeout, this, [this] {
        m_trace.event(QStringLiteral("no password code, hello again"));
        enterHello();
    });
    connect(&m_paceTimer, &QTimer::timeout, this, &Taximeter::sendPaced);
    connect(&m_replugTimer, &QTimer::timeout, this, [this] { replug(); });
}

Taximeter::~Taximeter() { stop(); }

// On failure it returns false with the reason in error, if given. Hellos begin only after the pty
// is open, since enterHello sends the first one at once.
bool Taximeter::start(QString* error) {
    const QString problem = checkOptions(m_options);
    if (!problem.isEmpty()) {
        if (error) *error = problem;
        return false;
    }
    // Memory handed over by setMemory wins over the memory and settings files, which are then not
    // read.
    if (!m_memoryGiven) {
        const std::optional<SettingsBlock> memory = initialMemory(m_options, error);
        if (!memory) return false;
        m_memory = *memory;
    }
    // Runs before the trace is opened, which is given a pointer to this clock; send() uses the
    // same clock for pacing.
    m_clock.start();
    if (!m_options.traceFile.isEmpty() && !m_trace.open(m_options.traceFile, &m_clock)) {
        if (error) *error = QStringLiteral("cannot write %1").arg(m_options.traceFile);
        return false;
    }
    if (!openPty(error)) return false;
    scheduleFaults();
    enterHello();
    return true;
}

// Sets m_login directly and not through setLogin, so no loginChanged goes out, not even when the
// destructor calls this. closePty stops the remaining pace timer. Calling it twice does no harm.
void Taximeter::stop() {
    for (QTimer* timer : {&m_helloTimer, &m_idleTimer, &m_codeTimer, &m_replugTimer}) timer->stop();
    m_login = Login::Hello;
    closePty();
}

void Taximeter::setMemory(const SettingsBlock& memory) {
    m_memory = memory;
    m_memoryGiven = true;
}

// The link path stays the same across replugs, whereas the slave path belongs to one pty.
QString Taximeter::devicePath() const {
    return m_options.linkPath.isEmpty() ? m_pty.slavePath() : m_options.linkPath;
}

// Looks at the live memory and not at options.password, so a code written by the PC counts from
// the next hello on. No password means that the field equals the encoding of an empty text.
bool Taximeter::passwordSet() const {
    const PasswordCode empty = EncodePassword(QString());
    for (int i = 0; i < kCodeSize; ++i) {
        if (m_memory.u8(Field::PasswordField + i) != empty[i]) return true;
    }
    return false;
}

// --- pty and link ------------------------------------------------------------------

bool Taximeter::openPty(QString* error) {
    if (!m_pty.open(error)) return false;
    // Lets readFromPc notice that the pty it was reading has been replaced in the meantime.
    ++m_ptyGeneration;
    m_readNotifier = new QSocketNotifier(m_pty.masterFd(), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &Taximeter::readFromPc);
    m_writeNotifier = new QSocketNotifier(m_pty.masterFd(), QSocketNotifier::Write, this);
    // A pty is writable nearly all the time, so this notifier would fire without pause; it is
    // enabled only while output is stuck.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] {
        if (m_options.pace) {
            sendPaced();
        } else {
            flushOutput();
        }
    });
    m_trace.event(QStringLiteral("pty %1").arg(m_pty.slavePath()));
    if (!placeLink(error)) {
        closePty();
        return false;
    }
    return true;
}

void Taximeter::closePty() {
    // Later, not now: we may be inside the notifier's own signal.
    for (QSocketNotifier** notifier : {&m_readNotifier, &m_writeNotifier}) {
        if (!*notifier) continue;
        (*notifier)->setEnabled(false);
        (*notifier)->deleteLater();
        *notifier = nullptr;
    }
    // Must come before the pty is closed, because removeLink compares the link's target with the
    // current slave path.
    removeLink();
    m_pty.close();
    // Output not yet written is lost with the cable and must not turn up on the next pty.
    m_output.clear();
    m_paceTimer.stop();
}

bool Taximeter::placeLink(QString* error) {
    const QString link = m_options.linkPath;
    if (link.isEmpty()) return true;
    const QFileInfo existing(link);
    // A regular file or a directory at this path is refused. A symlink is replaced, also one whose
    // target is gone, for which exists() is false.
    if (existing.exists() && !existing.isSymLink()) {
        if (error) *error = QStringLiteral("%1 exists and is not a symlink").arg(link);
        return false;
    }
    // A fresh link renamed over the old one, so that the path never goes missing.
    const QByteArray target = QFile::encodeName(m_pty.slavePath());
    const QByteArray path = QFile::encodeName(link);
    const QByteArray temporary = path + ".new";
    ::unlink(temporary.constData());
    // symlink() fails when the name is taken, hence the unlink of a leftover before it; rename()
    // then swaps the new link in as one step.
    if (::symlink(target.constData(), temporary.constData()) != 0 ||
        ::rename(temporary.constData(), path.constData()) != 0) {
        ::unlink(temporary.constData());
        if (error) *error = QStringLiteral("cannot place the link %1").arg(link);
        return false;
    }
    m_linkPlaced = true;
    return true;
}

void Taximeter::removeLink() {
    if (!m_linkPlaced) return;
    m_linkPlaced = false;
    // Only our own link goes: someone may have pointed the path elsewhere meanwhile.
    const QFileInfo link(m_options.linkPath);
    if (link.isSymLink() && link.symLinkTarget() == m_pty.slavePath())
        QFile::remove(m_options.linkPath);
}

// Each time counts from start(), and a negative one, such as kNoLimit, leaves the fault out. These
// shots are not cancelled by stop(), but with the pty closed reboot sends nothing, unplug returns
// at once and garbage is dropped.
void Taximeter::scheduleFaults() {
    if (m_options.rebootAtMs >= 0)
        QTimer::singleShot(m_options.rebootAtMs, Qt::PreciseTimer, this, [this] { reboot(); });
    if (m_options.unplugAtMs >= 0) {
        QTimer::singleShot(m_options.unplugAtMs, Qt::PreciseTimer, this,
                           [this] { unplug(m_options.replugAfterMs); });
    }
    if (m_options.garbageAtMs >= 0) {
        QTimer::singleShot(m_options.garbageAtMs, Qt::PreciseTimer, this,
                           [this] { sendGarbage(garbageBytes(m_options.garbageCount)); });
    }
}

// --- from the PC -------------------------------------------------------------------

void Taximeter::readFromPc() {
    // A slot of ours may run a nested event loop; bytes must still be taken in order.
    if (m_readNotifier) m_readNotifier->setEnabled(false);
    bool healthy = true;
    // Remembered so that the loop below can tell its own pty from one opened by a replug during a
    // slot.
    const int generation = m_ptyGeneration;
    char buffer[256];
    while (m_pty.isOpen()) {
        // Reading goes on until the pty has nothing more, which shows as EAGAIN; that and EINTR
        // are the normal ways out.
        const ssize_t n = ::read(m_pty.masterFd(), buffer, sizeof buffer);
        if (n <= 0) {
            // Our own slave end keeps EIO away; should it come, the notifier would spin.
            healthy = n < 0 && (errno == EAGAIN || errno == EINTR);
            if (!healthy) m_trace.event(QStringLiteral("pty read failed"));
            break;
        }
        const QByteArray chunk(buffer, static_cast<int>(n));
        m_trace.fromPc(chunk);
        m_received.append(chunk);
        for (char b : chunk) {
            // A slot of pcByte may unplug us; later bytes then fall on the floor.
            if (!m_pty.isOpen() || generation != m_ptyGeneration) return;
            Q_EMIT pcByte(static_cast<uint8_t>(b));
            handleByte(static_cast<uint8_t>(b));
        }
    }
    // After a read failure the notifier stays off for this pty; a replug creates a new one.
    if (m_readNotifier && healthy) m_readNotifier->setEnabled(true);
}

void Taximeter::handleByte(uint8_t byte) {
    switch (m_login) {
        case Login::Hello:
            // Before login only the hello answer has a meaning; other bytes are ignored and the
            // hellos go on.
            if (byte != kHelloAnswer) return;
            if (passwordSet()) {
                setLogin(Login::AwaitCode);
            } else {
                setLogin(Login::LoggedIn);
            }
            return;
        case Login::AwaitCode:
            handleCode(byte);
            return;
        case Login::LoggedIn:
            // Each byte from the PC restarts the silence count, even in the middle of a command.
            // Bytes sent to the PC do not.
            m_idleTimer.start();
            if (const std::optional<Command> command = m_parser.feed(byte)) execute(*command);
            return;
    }
}

void Taximeter::handleCode(uint8_t byte) {
    // The wait counts from the latest byte of the code, not from its first.
    m_codeTimer.start();
    m_code.append(static_cast<char>(byte));
    if (m_code.size() < kCodeSize) return;
    // Compared with the code in memory once all its bytes are in. A wrong code is answered with a
    // rejection and the state stays AwaitCode, so the PC may send another at once.
    const bool match = m_code == m_memory.bytes(Field::PasswordField, kCodeSize);
    m_code.clear();
    send(Bytes({match ? kPasswordAccepted : kPasswordRejected}));
    if (match) setLogin(Login::LoggedIn);
}

void Taximeter::execute(const Command& command) {
    switch (command.kind) {
        case Command::Kind::Read:
        case Command::Kind::Identify:
            answerRead(command);
            return;
        case Command::Kind::Write:
            storeWrite(command);
            return;
    }
}

// Counts the read and says whether it may be answered. With an allowance of 2 the first two reads
// pass and the third finds 0, which stays 0, so silence lasts until stopAnsweringAfter is called
// again.
bool Taximeter::takeReadAllowance() {
    ++m_reads;
    if (m_readsLeft == kNoLimit) return true;
    if (m_readsLeft == 0) return false;
    --m_readsLeft;
    return true;
}

void Taximeter::answerRead(const Command& command) {
    const bool identify = command.kind == Command::Kind::Identify;
    // The allowance is taken first, so an identification uses up one read even when identSilent
    // leaves it unanswered.
    if (!takeReadAllowance() || (identify && m_options.identSilent)) {
        m_trace.event(QStringLiteral("read left unanswered"));
        return;
    }
    QByteArray answer;
    if (identify) {
        answer = identAnswer(m_options);
    } else {
        // Past the end of the memory the taximeter reads zeros.
        answer = QByteArray(command.count, '\0');
        const QByteArray stored = m_memory.bytes(command.offset, kDeviceBytes - command.offset);
        for (int i = 0; i < command.count && i < stored.size(); ++i) answer[i] = stored[i];
    }
    // The faults apply in this order: shorten, corrupt, flip. Later steps therefore see the
    // shortened answer, and a flip aimed at the byte cut off has no effect.
    if (m_shortAnswers || m_shortenNext) {
        answer.chop(1);
        m_shortenNext = false;
    }
    // Identifications are passed over, so the damage waits for the first memory read after the
    // write. It inverts the last byte left, for example 0x12 to 0xED.
    if (!identify && m_corruptPending && !answer.isEmpty()) {
        answer.back() = static_cast<char>(~answer.back());
        m_corruptPending = false;
        m_trace.event(QStringLiteral("read-back corrupted"));
    }
    if (identify) {
        // Counted only here, past the early return, so reads left unanswered do not move the n-th
        // answer that a flip refers to.
        applyFlips(BitFlip::Answer::Ident, ++m_identAnswers, answer);
    } else {
        applyFlips(BitFlip::Answer::Read, ++m_memoryAnswers, answer);
    }
    send(answer);
    // Reports the range the PC asked for, not the number of bytes sent.
    if (!identify) Q_EMIT readServed(command.offset, command.count);
}

void Taximeter::applyFlips(BitFlip::Answer kind, int nth, QByteArray& answer) {
    for (const BitFlip& flip : std::as_const(m_flips)) {
        if (flip.answer != kind || flip.nth != nth || flip.offset >= answer.size()) continue;
        // XOR with a single bit: for read1:16:0 a byte 16 of 0x41 becomes 0x40. The same flip
        // given twice cancels itself.
        answer[flip.offset] = static_cast<char>(answer.at(flip.offset) ^ (1 << flip.bit));
        m_trace.event(
            QStringLiteral("bit %1 of answer byte %2 flipped").arg(flip.bit).arg(flip.offset));
    }
}

// Sends nothing back to the PC, which can check a write only by reading the range again.
void Taximeter::storeWrite(const Command& command) {
    ++m_writes;
    // Bytes past the end of the memory are dropped: with 4 bytes of room a write of 10 stores the
    // first 4. The max turns an offset beyond the end into a count of 0.
    const int count = std::max(0, std::min<int>(command.count, kDeviceBytes - command.offset));
    m_memory.setBytes(command.offset, command.data.left(count));
    // An armed fault becomes pending only with a write, so reads before it stay intact. The armed
    // flag serves once; m_corruptAlways sets the fault again at each write.
    if (m_corruptAlways || m_corruptArmed) {
        m_corruptPending = true;
        m_corruptArmed = false;
    }
    m_trace.event(QStringLiteral("stored %1 bytes at %2").arg(count).arg(command.offset));
    if (!m_options.memoryFile.isEmpty()) {
        QString error;
        // The new bytes stay in m_memory even when the file cannot be saved; the failure is traced
        // and logged, and the PC is not told.
        if (!saveMemoryFile(m_options.memoryFile, m_memory, &error)) {
            m_trace.event(error);
            qWarning("zr58-sim: %s", qUtf8Printable(error));
        }
    }
    Q_EMIT writeStored(command.offset, count);
}

// --- login -------------------------------------------------------------------------

void Taximeter::enterHello() {
    setLogin(Login::Hello);
    // Tested after setLogin, whose signal may have led a slot to unplug.
    if (!m_helloEnabled || !m_pty.isOpen()) return;
    m_helloTimer.start();
    // The first hello goes out now and not after a whole interval.
    sayHello();
}

void Taximeter::setLogin(Login login) {
    const bool wasLoggedIn = m_login == Login::LoggedIn;
    m_login = login;
    // A half-received command or code must not run into the next session, so both are dropped at
    // every change.
    m_parser.reset();
    m_code.clear();
    m_idleTimer.stop();
    m_codeTimer.stop();
    // On the way to Hello the timer is left alone: enterHello starts it, and unplug stops it
    // itself.
    if (login != Login::Hello) m_helloTimer.stop();
    if (login == Login::AwaitCode) m_codeTimer.start();
    if (login == Login::LoggedIn) m_idleTimer.start();
    // Moving between Hello and AwaitCode is no login change and stays silent. The signal comes
    // last, so that slots find state and timers settled.
    if (wasLoggedIn == loggedIn()) return;
    m_trace.event(loggedIn() ? QStringLiteral("login") : QStringLiteral("logout"));
    Q_EMIT loginChanged(loggedIn());
}

void Taximeter::sayHello() {
    if (m_login != Login::Hello || !m_pty.isOpen()) return;
    // Bytes the PC has not read yet stay on the line, as on a real one.
    send(Bytes({passwordSet() ? kHelloPassword : kHelloOpen}));
}

void Taximeter::setHelloEnabled(bool on) {
    m_helloEnabled = on;
    if (!on) {
        m_helloTimer.stop();
    } else if (m_login == Login::Hello && !m_helloTimer.isActive()) {
        enterHello();
    }
}

// --- faults ------------------------------------------------------------------------

void Taximeter::stopAnsweringAfter(int reads) { m_readsLeft = reads < 0 ? kNoLimit : reads; }

void Taximeter::setShortAnswers(bool on) { m_shortAnswers = on; }

void Taximeter::shortenNextAnswer() { m_shortenNext = true; }

void Taximeter::corruptNextReadBack() { m_corruptArmed = true; }

void Taximeter::setCorruptReadBacks(bool on) {
    m_corruptAlways = on;
    // Also cancels damage that is already waiting for the next read.
    if (!on) m_corruptPending = false;
}

// Drops unsent output and the login but keeps the pty, the link and the memory, so the PC sees
// only fresh hellos.
void Taximeter::reboot() {
    m_trace.event(QStringLiteral("reboot"));
    m_output.clear();
    m_paceTimer.stop();
    enterHello();
}

void Taximeter::unplug(int replugAfterMs) {
    if (!m_pty.isOpen()) return;
    m_trace.event(QStringLiteral("unplug"));
    m_helloTimer.stop();
    // Logs out while the pty is still open, so loginChanged reaches listeners before unplugged
    // does.
    setLogin(Login::Hello);
    closePty();
    Q_EMIT unplugged();
    // A negative delay leaves the cable out until replug() is called.
    if (replugAfterMs >= 0) m_replugTimer.start(replugAfterMs);
}

// Returns true without a signal when the pty is already open. A failure is traced and not tried
// again by itself.
bool Taximeter::replug() {
    m_replugTimer.stop();
    if (m_pty.isOpen()) return true;
    QString error;
    if (!openPty(&error)) {
        m_trace.event(QStringLiteral("replug failed: %1").arg(error));
        return false;
    }
    m_trace.event(QStringLiteral("replug"));
    enterHello();
    Q_EMIT replugged(m_pty.slavePath());
    return true;
}

void Taximeter::sendGarbage(const QByteArray& bytes) {
    m_trace.event(QStringLiteral("garbage"));
    send(bytes);
}

// --- to the PC ---------------------------------------------------------------------

void Taximeter::send(const QByteArray& bytes) {
    if (!m_pty.isOpen() || bytes.isEmpty()) return;
    m_output.append(bytes);
    if (!m_options.pace) {
        flushOutput();
        return;
    }
    // A running tick picks up the appended bytes, so starting anew would only disturb the timing.
    if (m_paceTimer.isActive()) return;
    // After a pause the first byte is due now; right after an earlier answer it waits until that
    // answer's last byte has had its time.
    m_nextByteNs = std::max(m_nextByteNs, m_clock.nsecsElapsed());
    sendPaced();
}

void Taximeter::flushOutput() {
    while (!m_output.isEmpty() && m_pty.isOpen()) {
        const ssize_t n = ::write(m_pty.masterFd(), m_output.constData(), m_output.size());
        if (n > 0) {
            m_trace.toPc(m_output.left(static_cast<int>(n)));
            m_output.remove(0, static_cast<int>(n));
            // A write may take only part of the buffer; the loop tries the rest at once.
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
        m_trace.event(QStringLiteral("pty write failed, output dropped"));
        m_output.clear();
    }
    // Whatever the pty would not take now is sent when the notifier reports room, and an empty
    // buffer switches it off.
    if (m_writeNotifier) m_writeNotifier->setEnabled(!m_output.isEmpty());
}

void Taximeter::sendPaced() {
    const qint64 now = m_clock.nsecsElapsed();
    // Every byte keeps its time on the line, counted from the answer's first: a late tick
    // (the simulator scheduled away) sends at once what a wire would have delivered by now.
    bool blocked = false;
    while (!m_output.isEmpty() && m_pty.isOpen() && m_nextByteNs <= now) {
        const ssize_t n = ::write(m_pty.masterFd(), m_output.constData(), 1);
        if (n != 1) {
            blocked = n < 0 && (errno == EAGAIN || errno == EINTR);
            if (!blocked) m_output.clear();
            break;
        }
        m_trace.toPc(m_output.left(1));
        m_output.remove(0, 1);
        // Added to the due time and not to now, so lateness does not build up. With the last byte
        // due at 0 ms and the next tick at 3 ms, the five bytes due from 0.52 to 2.60 ms go out
        // together.
        m_nextByteNs += kByteNs;
    }
    if (m_writeNotifier) m_writeNotifier->setEnabled(blocked);
    // While the pty is full the notifier takes over from the tick. Once there is room it calls
    // this method again, which restarts the timer if bytes remain.
    if (m_output.isEmpty() || blocked) {
        m_paceTimer.stop();
    } else if (!m_paceTimer.isActive()) {
        m_paceTimer.start();
    }
}

}  // namespace zr58::sim
