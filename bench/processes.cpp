// The programs measured as processes, zr58-config and the bare reference program in turn:
// the -serial production cycle and its peak memory, start to window shown, and the CPU
// at rest while the tool searches for a cable that is not there; the cycle and the rest
// again with a busy folder as the working folder. Every child runs with its preferences
// in a scratch folder; offscreen, except the window row, which runs on the X server of
// $DISPLAY (Xvfb under scripts/bench.sh) when there is one.

#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <chrono>
#include <thread>

#include "bench.h"

namespace zr58::bench {

namespace {

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

QProcessEnvironment childEnvironment(const QTemporaryDir& dir, const QString& platform) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    return environment;
}

// A zr58-sim process keeping a link in dir; stopped when it goes.
class SimProcess {
public:
    SimProcess(const Programs& programs, const QTemporaryDir& dir, QStringList arguments)
        : m_link(dir.filePath(QStringLiteral("zr58"))) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(
            programs.sim,
            QStringList{QStringLiteral("--pace"), QStringLiteral("--link"), m_link} << arguments);
    }
    ~SimProcess() {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool waitStarted() {
        return m_process.waitForStarted() &&
               pumpUntil([this] { return QFile::exists(m_link); }, 5000);
    }
    QString link() const { return m_link; }

private:
    QString m_link;
    QProcess m_process;
};

void sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

std::optional<ProcessFigures> measureProcesses(const Programs& programs, int runs, int restRuns) {
    QTemporaryDir dir;
    QTemporaryDir emptyFolder;
    // A quick hello and a quick drop of the login after the tool has exited, so that
    // the cycle is the tool's, not the wait for the taximeter.
    SimProcess sim(programs, dir,
                   {QStringLiteral("--hello-interval"), QStringLiteral("20"),
                    QStringLiteral("--idle-drop"), QStringLiteral("250")});
    if (!sim.waitStarted()) {
        err() << "cannot start " << programs.sim << Qt::endl;
        return std::nullopt;
    }
    BusyFolder busy(kBusyFiles, kBusyChangeMs);
    const QProcessEnvironment offscreen = childEnvironment(dir, QStringLiteral("offscreen"));
    const bool haveDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    ProcessFigures figures;
    figures.shownPlatform = haveDisplay ? QStringLiteral("xcb") : QStringLiteral("offscreen");
    const QProcessEnvironment windowed = childEnvironment(dir, figures.shownPlatform);

    auto spec = [](const QString& program, QStringList arguments, const QString& folder,
                   const QProcessEnvironment& environment) {
        ChildSpec s;
        s.program = program;
        s.arguments = std::move(arguments);
        s.workingDirectory = folder;
        s.environment = environment;
        return s;
    };
    constexpr int kSerialCode = 1234 & 0xFF;  // POSIX keeps the low 8 bits
    const QStringList serialArguments{QStringLiteral("-serial"), QStringLiteral("--port"),
                                      sim.link()};
    auto serialCycle = [&](const QString& folder) -> std::optional<ChildResult> {
        sleep(400);  // the taximeter drops the last login and says hello again
        auto run = runChild(spec(programs.config, serialArguments, folder, offscreen));
        if (run && (!run->exited || run->exitCode != kSerialCode || run->output != "001234\n")) {
            err() << "-serial ended with " << run->exitCode << ", output "
                  << QString::fromLatin1(run->output.toHex(' ')) << Qt::endl;
            return std::nullopt;
        }
        return run;
    };
    auto bareRun = [&](const QString& folder) -> std::optional<ChildResult> {
        auto run = runChild(spec(programs.bare, {}, folder, offscreen));
        if (run && (!run->exited || run->exitCode != 0)) return std::nullopt;
        return run;
    };
    // zr58ctl has a taximeter of its own: a save keeps the line quiet for its 309 ms write
    // wait, longer than the quick drop above, so this one drops a login after 400 ms.
    QTemporaryDir ctlDir;
    SimProcess ctlSim(programs, ctlDir,
                      {QStringLiteral("--hello-interval"), QStringLiteral("20"),
                       QStringLiteral("--idle-drop"), QStringLiteral("400")});
    if (!ctlSim.waitStarted()) {
        err() << "cannot start " << programs.sim << Qt::endl;
        return std::nullopt;
    }
    // zr58ctl with a display-less environment, as on a production line.
    QProcessEnvironment headless = childEnvironment(dir, QString());
    headless.remove(QStringLiteral("QT_QPA_PLATFORM"));
    headless.remove(QStringLiteral("DISPLAY"));
    auto ctlRun = [&](QStringList arguments) -> std::optional<ChildResult> {
        sleep(550);  // the taximeter drops the last login and says hello again
        arguments << QStringLiteral("--quiet") << QStringLiteral("--port") << ctlSim.link();
        auto run = runChild(spec(programs.ctl, arguments, emptyFolder.path(), headless));
        if (run && (!run->exited || run->exitCode != 0)) {
            err() << "zr58ctl " << arguments.join(QLatin1Char(' ')) << " ended with "
                  << run->exitCode << Qt::endl;
            return std::nullopt;
        }
        return run;
    };

    for (int run = 0; run <= runs; ++run) {  // the first run warms the caches
        const auto bare = bareRun(emptyFolder.path());
        const auto serial = serialCycle(emptyFolder.path());
        const auto busyBare = bareRun(busy.path());
        const auto busySerial = serialCycle(busy.path());
        ChildSpec bareWindow = spec(programs.bare, {}, emptyFolder.path(), windowed);
        bareWindow.untilShown = true;
        ChildSpec toolWindow =
            spec(programs.config, {QStringLiteral("--report-shown")}, emptyFolder.path(), windowed);
        toolWindow.untilShown = true;
        const auto bareShown = runChild(bareWindow);
        const auto shown = runChild(toolWindow);
        const auto bareCore = runChild(spec(programs.bareCore, {}, emptyFolder.path(), headless));
        const auto ctlInfo = ctlRun({QStringLiteral("info")});
        // A value the simulator does not hold yet, so that every run saves (a set of the
        // value already held writes nothing): 17 and 18 in turn.
        const auto ctlSet =
            ctlRun({QStringLiteral("set"), QStringLiteral("wait_speed=%1").arg(17 + run % 2)});
        if (!bare || !serial || !busyBare || !busySerial || !bareShown || !shown || !bareCore ||
            !ctlInfo || !ctlSet) {
            err() << "a process run failed" << Qt::endl;
            return std::nullopt;
        }
        if (run == 0) continue;
        figures.bareMs << bare->wallMs;
        figures.serialMs << serial->wallMs;
        figures.barePeakKib << double(bare->peakKib);
        figures.serialPeakKib << double(serial->peakKib);
        figures.busyBareMs << busyBare->wallMs;
        figures.busySerialMs << busySerial->wallMs;
        figures.bareShownMs << bareShown->wallMs;
        figures.shownMs << shown->wallMs;
        figures.bareCoreMs << bareCore->wallMs;
        figures.bareCorePeakKib << double(bareCore->peakKib);
        figures.ctlInfoMs << ctlInfo->wallMs;
        figures.ctlPeakKib << double(ctlInfo->peakKib);
        figures.ctlSetMs << ctlSet->wallMs;
    }

    // At rest: the tool without --port searches for a cable that is not there.
    for (int run = 0; run < restRuns; ++run) {
        for (const QString& folder : {emptyFolder.path(), busy.path()}) {
            ChildSpec bare = spec(programs.bare, {QStringLiteral("--stay")}, folder, offscreen);
            ChildSpec tool =
                spec(programs.config, {QStringLiteral("--report-shown")}, folder, offscreen);
            for (ChildSpec* s : {&bare, &tool}) {
                s->untilShown = true;
                s->restMs = kRestMs;
            }
            const auto bareRest = runChild(bare);
            const auto toolRest = runChild(tool);
            if (!bareRest || !toolRest || bareRest->restCpuMsPerS < 0 ||
                toolRest->restCpuMsPerS < 0) {
                err() << "a rest run failed" << Qt::endl;
                return std::nullopt;
            }
            const bool isBusy = folder == busy.path();
            (isBusy ? figures.busyBareRestCpu : figures.bareRestCpu) << bareRest->restCpuMsPerS;
            (isBusy ? figures.busySearchCpu : figures.searchCpu) << toolRest->restCpuMsPerS;
        }
    }
    return figures;
}

}  // namespace zr58::bench
