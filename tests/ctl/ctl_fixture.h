#pragma once
// zr58ctl as a real process against zr58-sim as a real process. Each fixture owns a scratch
// folder with the simulator's link ("tty"), its memory files, a home of its own for
// zr58ctl and the settings files of a test. zr58ctl runs without a display: no
// QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY, no ZR58_PASSWORD unless a test gives one.

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

#include "core/settingsblock.h"

namespace zr58::test {

// Generous: only reached when something is broken.
inline constexpr int kProcessWaitMs = 60000;

// One finished run of zr58ctl.
struct CtlRun {
    bool finished = false;  // false: still running after the wait, then killed
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QString outText() const { return QString::fromUtf8(out); }
    QString errText() const { return QString::fromUtf8(err); }
    QStringList outLines() const;
    // Lines of standard output that show a changed field ("Label: old → new unit"),
    // without the indent; a heading line is no field.
    QStringList changeLines() const;
    // For failure messages: status, standard output and standard error.
    QString describe() const;
    // Ended by itself with this status, not by a signal.
    bool endedWith(int code) const {
        return finished && exitStatus == QProcess::NormalExit && exitCode == code;
    }
};

// How a simulator starts; the memory it starts with goes into its memory file first.
struct SimSetup {
    QString firmware = QStringLiteral("4.1");
    QString serial = QStringLiteral("580123");
    QString password;
    QString crc = QStringLiteral("0xBEEF");
    QStringList extra;                    // faults and timings
    std::optional<SettingsBlock> memory;  // else the simulator's default for the firmware
};

// A pseudo-terminal that zr58ctl takes as its controlling terminal and standard input, as
// a person's terminal; its standard output and error stay the process's channels.
class TestTerminal {
public:
    TestTerminal();
    ~TestTerminal();
    TestTerminal(const TestTerminal&) = delete;
    TestTerminal& operator=(const TestTerminal&) = delete;

    bool isValid() const { return m_master >= 0; }
    QString device() const { return m_device; }
    // Reads what the program wrote to the terminal until it holds needle.
    bool waitFor(const QByteArray& needle, int timeoutMs = kProcessWaitMs);
    QByteArray seen() const { return m_seen; }
    // Whether the terminal echoes what is typed (a prompt for a password turns it off).
    bool echoes() const;
    bool type(const QByteArray& keys) const;
    // Closes the terminal, as closing its window does: the program on it gets SIGHUP.
    void hangUp();

private:
    int m_master = -1;
    QString m_device;
    QByteArray m_seen;
};

class CtlFixture {
public:
    CtlFixture();
    ~CtlFixture();
    CtlFixture(const CtlFixture&) = delete;
    CtlFixture& operator=(const CtlFixture&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString dir() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString link() const { return path(QStringLiteral("tty")); }
    // The device the running simulator printed, e.g. /dev/pts/3.
    QString device() const { return m_device; }

    // Writes the starting memory into the memory file and starts zr58-sim on the link;
    // true once it printed its device path.
    bool startSim(const SimSetup& setup = {},
                  const QString& memoryName = QStringLiteral("mem.bin"));
    // SIGTERM, then waits until the simulator ended and its link is gone.
    bool stopSim();
    // What the simulator's standard error said so far, for failure messages.
    QString simErrors();

    // The memory the simulator was started with.
    SettingsBlock startMemory() const { return m_startMemory; }
    // The memory file as it is now; nullopt when it is missing or not one image.
    std::optional<SettingsBlock> memory(
        const QString& memoryName = QStringLiteral("mem.bin")) const;
    // The memory file holds exactly this image; the bytes that differ are warned of.
    bool memoryIs(const SettingsBlock& expected,
                  const QString& memoryName = QStringLiteral("mem.bin")) const;

    // The settings history zr58ctl keeps in its home.
    QString historyRoot() const {
        return path(QStringLiteral("home/.local/share/zr58-config/history"));
    }

    // The environment of zr58ctl; extra variables on top.
    QProcessEnvironment ctlEnvironment(const QProcessEnvironment& extra = {}) const;
    // --port on the link and a generous --timeout.
    QStringList portOptions() const;

    // Runs zr58ctl to its end, input on its standard input (then closed).
    CtlRun run(const QStringList& arguments, const QByteArray& input = {},
               const QProcessEnvironment& extra = {}) const;
    // Starts zr58ctl and leaves it running (batch); its standard input is closed.
    bool start(QProcess& process, const QStringList& arguments,
               const QProcessEnvironment& extra = {}) const;
    // Starts zr58ctl on the terminal, as a person at it does.
    bool startOnTerminal(QProcess& process, const TestTerminal& terminal,
                         const QStringList& arguments, const QProcessEnvironment& extra = {}) const;
    static CtlRun finish(QProcess& process, QByteArray out = {}, QByteArray err = {});

    // A file in the scratch folder with these bytes; its path.
    QString writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;
    // A settings file of the firmware's kind holding the block; its path.
    QString writeSettingsFile(const QString& name, const SettingsBlock& block,
                              uint16_t firmware) const;

private:
    QTemporaryDir m_dir;
    QProcess m_sim;
    QString m_device;
    QByteArray m_simErrors;
    SettingsBlock m_startMemory;
};

// The default memory of a simulator of this setup (password and firmware word included).
SettingsBlock defaultSimMemory(const SimSetup& setup);
// The 8 bytes a taximeter keeps for this password.
QByteArray codeBytes(const QString& password);
// ZR58_PASSWORD for a run.
QProcessEnvironment passwordEnvironment(const QString& password);
// "4.1" -> 0x0401.
uint16_t firmwareWord(const QString& text);
// The memory with the sections a settings file of this firmware carries taken from file.
SettingsBlock withFileSections(const SettingsBlock& memory, const SettingsBlock& file,
                               uint16_t firmware);
// The whole standard output as one JSON object; an error text when it is not one.
std::optional<QJsonObject> jsonObjectOf(const QByteArray& text, QString* error);
// Names of the bytes that differ, for failure messages ("22: 23 -> 21").
QString byteDifferences(const SettingsBlock& a, const SettingsBlock& b);

// Reads accumulated output of a running process until it holds needle `count` times.
bool waitForText(QProcess& process, QProcess::ProcessChannel channel, QByteArray& collected,
                 const QByteArray& needle, int count, int timeoutMs = kProcessWaitMs);

}  // namespace zr58::test
