/*
 * Test support that runs the simulator and zr58ctl as child processes under one directory and
 * collects what they print. startSim writes a memory image, launches the simulator on it and waits
 * until it names its device. zr58ctl then runs against the simulator's link through run, or
 * through start or startOnTerminal followed by finish, in an environment cut off from the user's
 * own settings. The memory file is read back to compare with an expected block, and stopSim ends
 * the simulator. TestTerminal supplies a pseudo-terminal for runs that need a real one, and the
 * free functions build expected blocks and parse output.
 */
#include "ctl_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QtTest>

#include "core/firmware.h"
#include "core/passwordcode.h"
#include "core/settingsfile.h"
#include "sim/defaultmemory.h"
#include "sim/options.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace zr58::test {

QStringList CtlRun::outLines() const {
    return outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList CtlRun::changeLines() const {
    // A label without a colon, then a colon and a space, then the two values around an arrow. "
    // Tone: 1 → 2" matches and is returned as "Tone: 1 → 2".
    static const QRegularExpression kChange(QStringLiteral("^\\s*[^:]+: .* → .*$"));
    QStringList lines;
    for (const QString& line : outLines()) {
        if (kChange.match(line).hasMatch()) lines << line.trimmed();
    }
    return lines;
}

// Checks finished first: finish() kills a process that overran its time, so its exit status would
// otherwise read as a crash.
QString CtlRun::describe() const {
    QString status;
    if (!finished) {
        status = QStringLiteral("did not finish");
    } else if (exitStatus != QProcess::NormalExit) {
        status = QStringLiteral("crashed");
    } else {
        status = QStringLiteral("status %1").arg(exitCode);
    }
    return QStringLiteral("%1\n--- stdout:\n%2\n--- stderr:\n%3").arg(status, outText(), errText());
}

CtlFixture::CtlFixture() {
    m_sim.setProcessChannelMode(QProcess::SeparateChannels);
    QDir(m_dir.path()).mkpath(QStringLiteral("home/.config"));
    QDir(m_dir.path()).mkpath(QStringLiteral("run"));
    // The XDG base directory specification wants the runtime directory open to its owner alone,
    // mode 0700.
    QFile::setPermissions(path(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

CtlFixture::~CtlFixture() { stopSim(); }

// Restarts the simulator if one is running. True means that it printed its device line and that
// the link exists as a symbolic link.
bool CtlFixture::startSim(const SimSetup& setup, const QString& memoryName) {
    if (m_sim.state() != QProcess::NotRunning && !stopSim()) return false;
    // A block given in the setup wins; otherwise the simulator's own defaults are worked out for
    // the same firmware, password and serial. The image must be on disk before the process starts.
    m_startMemory = setup.memory.value_or(defaultSimMemory(setup));
    const QByteArray image(reinterpret_cast<const char*>(m_startMemory.data()), kBlockSize);
    writeFile(memoryName, image);
    QStringList arguments = {
        QStringLiteral("--link"),     link(),         QStringLiteral("--memory"), path(memoryName),
        QStringLiteral("--firmware"), setup.firmware, QStringLiteral("--serial"), setup.serial,
        QStringLiteral("--crc"),      setup.crc};
    if (!setup.password.isEmpty()) arguments << QStringLiteral("--password") << setup.password;
    arguments << setup.extra;
    m_simErrors.clear();
    m_device.clear();
    m_sim.start(QStringLiteral(ZR58_SIM_PATH), arguments);
    if (!m_sim.waitForStarted(kProcessWaitMs)) {
        qWarning("zr58-sim did not start: %s", qPrintable(m_sim.errorString()));
        return false;
    }
    // One deadline covers the whole loop, because a line may arrive in pieces: each wait gets only
    // the time that is left.
    QDeadlineTimer deadline(kProcessWaitMs);
    while (!m_sim.canReadLine()) {
        if (m_sim.state() == QProcess::NotRunning || deadline.hasExpired() ||
            !m_sim.waitForReadyRead(int(deadline.remainingTime()))) {
            qWarning("zr58-sim printed no device: %s", qPrintable(simErrors()));
            return false;
        }
    }
    m_device = QString::fromUtf8(m_sim.readLine()).trimmed();
    return QFileInfo(link()).isSymLink();
}

// Succeeds at once when nothing runs, so the destructor may follow an explicit stop. Otherwise it
// reports whether the simulator ended without a crash and took its link away.
bool CtlFixture::stopSim() {
    if (m_sim.state() == QProcess::NotRunning) return true;
    m_sim.terminate();
    if (!m_sim.waitForFinished(kProcessWaitMs)) {
        m_sim.kill();
        m_sim.waitForFinished(kProcessWaitMs);
        return false;
    }
    m_simErrors += m_sim.readAllStandardError();
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to notice a
    // link left behind.
    return m_sim.exitStatus() == QProcess::NormalExit && !QFileInfo::exists(link()) &&
           !QFileInfo(link()).isSymLink();
}

// Reading drains the process's buffer, so the text is gathered in m_simErrors and repeated calls
// return all of it since the last start.
QString CtlFixture::simErrors() {
    m_simErrors += m_sim.readAllStandardError();
    return QString::fromUtf8(m_simErrors);
}

// A missing file reads as empty and so fails the size check, giving nullopt like a file of the
// wrong length.
std::optional<SettingsBlock> CtlFixture::memory(const QString& memoryName) const {
    const QByteArray bytes = readFile(memoryName);
    if (bytes.size() != kBlockSize) return std::nullopt;
    SettingsBlock block;
    block.setBytes(0, bytes);
    return block;
}

bool CtlFixture::memoryIs(const SettingsBlock& expected, const QString& memoryName) const {
    const std::optional<SettingsBlock> now = memory(memoryName);
    if (!now) {
        qWarning("no memory file");
        return false;
    }
    if (*now != expected)
        qWarning("bytes off (expected -> found): %s", qPrintable(byteDifferences(expected, *now)));
    return *now == expected;
}

QProcessEnvironment CtlFixture::ctlEnvironment(const QProcessEnvironment& extra) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nor the user's history, ledger or database: a test names its own.
    for (const char* name :
         {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "ZR58_PASSWORD", "LANG", "LANGUAGE",
          "LC_NUMERIC", "LC_MESSAGES", "ZR58_HISTORY_DIR", "ZR58_HISTORY_URL", "PGPASSWORD",
          "PGPASSFILE", "PGSERVICE", "PGSERVICEFILE", "PGHOST", "PGHOSTADDR", "PGPORT", "PGUSER",
          "PGDATABASE"}) {
        environment.remove(QString::fromLatin1(name));
    }
    const QString home = path(QStringLiteral("home"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
    // LC_ALL outranks LANG and the other LC_ variables, so the host's locale does not leak into
    // the output.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Inserted last, so a test can set again any variable removed or replaced above, such as
    // ZR58_PASSWORD.
    for (const QString& name : extra.keys()) environment.insert(name, extra.value(name));
    return environment;
}

// Uses the link rather than the device name the simulator printed, so the options still hold after
// a restart.
QStringList CtlFixture::portOptions() const {
    return {QStringLiteral("--port"), link(), QStringLiteral("--timeout"), QStringLiteral("60")};
}

bool CtlFixture::start(QProcess& process, const QStringList& arguments,
                       const QProcessEnvironment& extra) const {
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setProcessEnvironment(ctlEnvironment(extra));
    // Relative file names among the arguments resolve inside the fixture's directory.
    process.setWorkingDirectory(m_dir.path());
    process.start(QStringLiteral(ZR58CTL_PATH), arguments);
    if (!process.waitForStarted(kProcessWaitMs)) {
        qWarning("zr58ctl did not start: %s", qPrintable(process.errorString()));
        return false;
    }
    return true;
}

TestTerminal::TestTerminal() {
    // O_NOCTTY keeps the terminal from becoming the test process's own controlling terminal.
    // O_CLOEXEC keeps children from inheriting the master, which would hold it open after
    // hangUp().
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) return;
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || !::ptsname(m_master)) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_device = QString::fromLocal8Bit(::ptsname(m_master));
}

TestTerminal::~TestTerminal() {
    if (m_master >= 0) ::close(m_master);
}

// Text gathered by earlier calls stays in m_seen and counts, so a needle that has already appeared
// returns at once. A failed read adds nothing and the loop goes on to the deadline.
bool TestTerminal::waitFor(const QByteArray& needle, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!m_seen.contains(needle)) {
        pollfd watched{m_master, POLLIN, 0};
        const int ready = ::poll(&watched, 1, int(std::min<qint64>(deadline.remainingTime(), 500)));
        if (ready > 0) {
            char buffer[256];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) m_seen.append(buffer, qsizetype(n));
        }
        // Tested after the read, so bytes that came during the last wait still count.
        if (deadline.hasExpired()) return m_seen.contains(needle);
    }
    return true;
}

bool TestTerminal::echoes() const {
    termios settings{};
    // The master reports the terminal's own settings.
    return ::tcgetattr(m_master, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

// Closing the master hangs up the terminal for whoever has it open. The descriptor is reset so
// that the destructor does not close the same number again.
void TestTerminal::hangUp() {
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
}

// The keys pass through the terminal's line handling, so a reader waiting for a whole line needs
// the line end among them.
bool TestTerminal::type(const QByteArray& keys) const {
    return ::write(m_master, keys.constData(), size_t(keys.size())) == keys.size();
}

bool CtlFixture::startOnTerminal(QProcess& process, const TestTerminal& terminal,
                                 const QStringList& arguments,
                                 const QProcessEnvironment& extra) const {
    // Encoded before the fork, because between fork and exec only async-signal-safe calls like the
    // ones below may be made. The lambda holds its own copy.
    const QByteArray device = QFile::encodeName(terminal.device());
    // In the child, before zr58ctl starts: a session of its own whose controlling
    // terminal is the test's, and the terminal as standard input.
    process.setChildProcessModifier([device] {
        ::setsid();
        // Opened after setsid(), because only a session leader without a controlling terminal can
        // take one with TIOCSCTTY.
        const int tty = ::open(device.constData(), O_RDWR);
        if (tty < 0) ::_exit(127);
        ::ioctl(tty, TIOCSCTTY, 0);
        ::dup2(tty, STDIN_FILENO);
        // Standard input now refers to the terminal, so the extra descriptor goes, unless it is
        // itself one of the three standard ones.
        if (tty > STDERR_FILENO) ::close(tty);
    });
    // Input now comes from TestTerminal::type(), while standard output and error still go to the
    // pipes that finish() reads.
    return start(process, arguments, extra);
}

// out and err are what the caller has already drained, for example with waitForText; the rest is
// appended so that the run holds the full output. A process killed here keeps finished false.
CtlRun CtlFixture::finish(QProcess& process, QByteArray out, QByteArray err) {
    CtlRun run;
    // One that has ended already (its caller waited for it) is finished too.
    run.finished =
        process.state() == QProcess::NotRunning || process.waitForFinished(kProcessWaitMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(kProcessWaitMs);
    }
    run.exitStatus = process.exitStatus();
    run.exitCode = process.exitCode();
    run.out = out + process.readAllStandardOutput();
    run.err = err + process.readAllStandardError();
    return run;
}

CtlRun CtlFixture::run(const QStringList& arguments, const QByteArray& input,
                       const QProcessEnvironment& extra) const {
    QProcess process;
    if (!start(process, arguments, extra)) return {};
    if (!input.isEmpty()) process.write(input);
    // Pending input is still delivered, then zr58ctl sees end of file instead of waiting for more.
    // With empty input that happens straight away.
    process.closeWriteChannel();
    return finish(process);
}

// A failed write only warns; the path is returned either way.
QString CtlFixture::writeFile(const QString& name, const QByteArray& bytes) const {
    const QString file = path(name);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(file));
    return file;
}

QByteArray CtlFixture::readFile(const QString& name) const {
    QFile in(path(name));
    if (!in.open(QIODevice::ReadOnly)) return {};
    return in.readAll();
}

QString CtlFixture::writeSettingsFile(const QString& name, const SettingsBlock& block,
                                      uint16_t firmware) const {
    return writeFile(name, encodeSettingsFile(block, firmware));
}

QByteArray codeBytes(const QString& password) {
    const PasswordCode code = EncodePassword(password);
    return QByteArray(reinterpret_cast<const char*>(code.data()), int(code.size()));
}

QProcessEnvironment passwordEnvironment(const QString& password) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ZR58_PASSWORD"), password);
    return environment;
}

// Fields not set here keep the defaults of sim::Options. Firmware text that does not parse becomes
// 0 through firmwareWord.
SettingsBlock defaultSimMemory(const SimSetup& setup) {
    sim::Options options;
    options.firmware = firmwareWord(setup.firmware);
    options.password = setup.password;
    options.serial = setup.serial;
    return sim::defaultMemory(options);
}

uint16_t firmwareWord(const QString& text) { return parseFirmwareVersion(text).value_or(0); }

// Encodes the file block and decodes it over a copy of memory, so bytes that the decoder does not
// write keep their value from memory.
SettingsBlock withFileSections(const SettingsBlock& memory, const SettingsBlock& file,
                               uint16_t firmware) {
    SettingsBlock result = memory;
    uint16_t fw = firmware;
    decodeSettingsFile(encodeSettingsFile(file, firmware), result, fw);
    return result;
}

// error may be null and is left untouched on success. Valid JSON of another kind, such as [1], is
// refused as well.
std::optional<QJsonObject> jsonObjectOf(const QByteArray& text, QString* error) {
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parse);
    if (parse.error != QJsonParseError::NoError) {
        if (error) *error = parse.errorString() + QStringLiteral(" at %1").arg(parse.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        if (error) *error = QStringLiteral("not an object");
        return std::nullopt;
    }
    return document.object();
}

// Offsets and values are decimal, as in "12: 0 -> 255"; equal blocks give an empty string.
QString byteDifferences(const SettingsBlock& a, const SettingsBlock& b) {
    QStringList differences;
    for (int i = 0; i < kBlockSize; ++i) {
        if (a.u8(i) != b.u8(i))
            differences << QStringLiteral("%1: %2 -> %3").arg(i).arg(a.u8(i)).arg(b.u8(i));
    }
    return differences.join(QStringLiteral(", "));
}

// Waits until needle occurs count times in all of collected, including what earlier calls put
// there. The bytes are taken out of the process, so hand collected to finish() afterwards to keep
// them in the run.
bool waitForText(QProcess& process, QProcess::ProcessChannel channel, QByteArray& collected,
                 const QByteArray& needle, int count, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    process.setReadChannel(channel);
    for (;;) {
        // Read before the state is checked, so the last output of a process that has ended still
        // counts.
        collected += process.readAll();
        if (collected.count(needle) >= count) return true;
        if (process.state() == QProcess::NotRunning || deadline.hasExpired()) return false;
        process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
    }
}

}  // namespace zr58::test
