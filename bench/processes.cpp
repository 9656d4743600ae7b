// The programs measured as processes: the -serial production cycle next to a bare Qt
// application, and the peak resident memory of zr58-config with a taximeter connected.
// Every child runs offscreen with its preferences in a scratch folder.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include "bench.h"

namespace zr58::bench {

namespace {

QTextStream& Err() {
    static QTextStream stream(stderr);
    return stream;
}

QProcessEnvironment ChildEnvironment(const QTemporaryDir& dir) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    return environment;
}

// A zr58-sim process keeping a link in dir; stopped when the guard goes.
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
               PumpUntil([this] { return QFile::exists(m_link); }, 5000);
    }
    QString link() const { return m_link; }

private:
    QString m_link;
    QProcess m_process;
};

// Wall time from start until exit; nullopt when it did not end well.
std::optional<double> TimedRun(const QString& program, const QStringList& arguments,
                               const QProcessEnvironment& environment,
                               const QByteArray& expectedOutput, int expectedCode) {
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        Err() << program << " did not finish" << Qt::endl;
        return std::nullopt;
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    const QByteArray output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != expectedCode ||
        output != expectedOutput) {
        Err() << program << " ended with " << process.exitCode() << ", output "
              << QString::fromLatin1(output.toHex(' ')) << Qt::endl;
        return std::nullopt;
    }
    return ms;
}

}  // namespace

int RunBare(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget widget;
    widget.show();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return QApplication::exec();
}

std::optional<ProcessTimes> MeasureSerialCycle(const Programs& programs, int runs) {
    QTemporaryDir dir;
    // A quick hello and a quick drop of the login after the tool has exited, so that
    // the cycle is the tool's, not the wait for the taximeter.
    SimProcess sim(programs, dir,
                   {QStringLiteral("--hello-interval"), QStringLiteral("20"),
                    QStringLiteral("--idle-drop"), QStringLiteral("250")});
    if (!sim.waitStarted()) {
        Err() << "cannot start " << programs.sim << Qt::endl;
        return std::nullopt;
    }
    const QProcessEnvironment environment = ChildEnvironment(dir);
    const QStringList serialArguments{QStringLiteral("-serial"), QStringLiteral("--port"),
                                      sim.link()};
    constexpr int kSerialCode = 1234 & 0xFF;  // POSIX keeps the low 8 bits

    ProcessTimes times;
    for (int run = 0; run <= runs; ++run) {  // the first run warms the caches
        const std::optional<double> bare =
            TimedRun(programs.bench, {QStringLiteral("--bare")}, environment, QByteArray(), 0);
        Pump(400);  // the taximeter drops the last login and says hello again
        const std::optional<double> serial =
            TimedRun(programs.config, serialArguments, environment, "001234\n", kSerialCode);
        if (!bare || !serial) return std::nullopt;
        if (run == 0) continue;
        times.bareQtMs << *bare;
        times.serialCycleMs << *serial;
    }
    return times;
}

std::optional<QList<double>> MeasurePeakMemory(const Programs& programs, int runs) {
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    SimProcess sim(
        programs, dir,
        {QStringLiteral("--idle-drop"), QStringLiteral("1000"), QStringLiteral("--trace"), trace});
    if (!sim.waitStarted()) {
        Err() << "cannot start " << programs.sim << Qt::endl;
        return std::nullopt;
    }
    QFile traceFile(trace);
    if (!traceFile.open(QIODevice::ReadOnly)) return std::nullopt;
    auto measureOnce = [&]() -> std::optional<long> {
        QProcess tool;
        tool.setProcessEnvironment(ChildEnvironment(dir));
        tool.start(programs.config, {QStringLiteral("--port"), sim.link()});
        const auto stopTool = qScopeGuard([&tool] {
            tool.terminate();
            if (!tool.waitForFinished(3000)) tool.kill();
            tool.waitForFinished();
        });
        if (!tool.waitForStarted()) return std::nullopt;
        traceFile.seek(traceFile.size());
        QByteArray seen;
        // The liveness probe (0x84) runs only once the taximeter is shown.
        const bool ready = PumpUntil(
            [&] {
                seen += traceFile.readAll();
                return seen.contains("PC->TX 0x84");
            },
            10000);
        if (!ready) {
            Err() << "memory: zr58-config did not bring the taximeter up" << Qt::endl;
            return std::nullopt;
        }
        Pump(3000);
        return ProcStatusKib(QString::number(tool.processId()), "VmHWM");
    };
    QList<double> peaksKib;
    for (int run = 0; run < runs; ++run) {
        const std::optional<long> peak = measureOnce();
        if (!peak) return std::nullopt;
        peaksKib << double(*peak);
        Pump(1200);  // the taximeter drops the login before the next run
    }
    return peaksKib;
}

}  // namespace zr58::bench
