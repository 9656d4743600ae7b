// zr58-bench: measures zr58-config against zr58-sim --pace and prints a Markdown table.
//   zr58-bench [--runs N]        the table (medians of N runs, default 7)
//   zr58-bench --soak N          N connect-reboot-reconnect cycles; exit 1 if memory grew
//   zr58-bench --bare            a bare Qt application, the reference of the -serial cycle
// The programs are found next to this one unless --config and --sim name them.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTextStream>
#include <cstring>

#include "bench.h"

using namespace zr58::bench;

namespace {

// The wire limits: every byte at 19200 baud plus the waits the protocol imposes.
constexpr int kConnActionsMs = 100;
constexpr int kBringUpBytes = 1 + 63 + 1 + 8 + 3 + 13;  // 0xBF+63, 0xC1+8, 0x80 0x3F 0x0D+13
constexpr int kLoginBytes = 2;                          // hello, 0x82
constexpr int kSaveBytes = 3 + 76 + 3 + 76;             // write, read-back
constexpr int kWriteWaitMs = 309;                       // ceil(76 * 3.4) + 50
// zr58-sim paces only its own bytes (the PC's reach it at once) and puts each answer's
// first byte out without delay: the fastest the tool could be against it.
constexpr int kBringUpPcBytes = 5;
constexpr int kBringUpAnswers = 3;
constexpr int kSavePcBytes = 82;
constexpr int kSaveAnswers = 1;

QString Ms(double ms) { return QString::number(ms, 'f', 1) + QStringLiteral(" ms"); }
QString Ratio(double ratio) { return QString::number(ratio, 'f', 2); }

struct Row {
    QString what;
    QString measured;
    QString reference;
    QString ratio;
    QString floor;
};

void PrintTable(QTextStream& out, const QList<Row>& rows) {
    const Row head{QStringLiteral("Measurement"), QStringLiteral("Median"),
                   QStringLiteral("Limit / reference"), QStringLiteral("Ratio"),
                   QStringLiteral("zr58-sim floor")};
    QList<int> widths(5, 0);
    auto cells = [](const Row& row) {
        return QStringList{row.what, row.measured, row.reference, row.ratio, row.floor};
    };
    for (const Row& row : QList<Row>{head} + rows) {
        const QStringList c = cells(row);
        for (int i = 0; i < 5; ++i) widths[i] = qMax(widths[i], int(c[i].size()));
    }
    auto line = [&](const QStringList& c) {
        out << '|';
        for (int i = 0; i < 5; ++i) out << ' ' << c[i].leftJustified(widths[i]) << " |";
        out << '\n';
    };
    line(cells(head));
    QStringList rule;
    for (int width : widths) rule << QString(width, u'-');
    line(rule);
    for (const Row& row : rows) line(cells(row));
}

QString Sibling(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

int RunTable(const Programs& programs, int runs) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    err << "zr58-bench: the window in process..." << Qt::endl;
    const std::optional<WindowTimes> window = MeasureWindow(runs);
    err << "zr58-bench: CPU load..." << Qt::endl;
    const std::optional<CpuLoad> cpu = MeasureCpu(programs);
    err << "zr58-bench: -serial cycle and bare Qt application..." << Qt::endl;
    const std::optional<ProcessTimes> processes = MeasureSerialCycle(programs, runs);
    err << "zr58-bench: peak memory..." << Qt::endl;
    const std::optional<QList<double>> peaks = MeasurePeakMemory(programs, 3);
    if (!window || !cpu || !processes || !peaks) {
        err << "zr58-bench: a measurement failed" << Qt::endl;
        return 1;
    }

    const double helloLimit = kConnActionsMs + kBringUpBytes * kByteMs;
    const double helloFloor =
        kConnActionsMs + (kBringUpBytes - kBringUpPcBytes - kBringUpAnswers) * kByteMs;
    const double exchangeLimit = kBringUpBytes * kByteMs;
    const double exchangeFloor = exchangeLimit - (kBringUpPcBytes + kBringUpAnswers) * kByteMs;
    const double saveLimit = kSaveBytes * kByteMs + kWriteWaitMs;
    const double saveFloor = saveLimit - (kSavePcBytes + kSaveAnswers) * kByteMs;
    const double hello = Median(window->helloToReadyMs);
    const double exchange = Median(window->exchangeMs);
    const double save = Median(window->saveMs);
    const double serial = Median(processes->serialCycleMs);
    const double bare = Median(processes->bareQtMs);
    const double peakMib = Median(*peaks) / 1024;

    const QList<Row> rows{
        {QStringLiteral("Hello to ready, 4.1 taximeter"), Ms(hello),
         QStringLiteral("wire limit ") + Ms(helloLimit), Ratio(hello / helloLimit), Ms(helloFloor)},
        {QStringLiteral("  of which first read to ready"), Ms(exchange),
         QStringLiteral("wire limit ") + Ms(exchangeLimit), Ratio(exchange / exchangeLimit),
         Ms(exchangeFloor)},
        {QStringLiteral("-serial cycle, start to exit"), Ms(serial),
         QStringLiteral("bare Qt application ") + Ms(bare), Ratio(serial / bare), QString()},
        {QStringLiteral("Verified 76-byte save"), Ms(save),
         QStringLiteral("wire limit + write wait ") + Ms(saveLimit), Ratio(save / saveLimit),
         Ms(saveFloor)},
        {QStringLiteral("CPU, connected and idle (probing)"),
         QString::number(cpu->idleMsPerS, 'f', 1) + QStringLiteral(" ms/s"), QString(), QString(),
         QString()},
        {QStringLiteral("CPU, during a write wait"),
         QString::number(cpu->writeWaitMsPerS, 'f', 1) + QStringLiteral(" ms/s"), QString(),
         QString(), QString()},
        {QStringLiteral("Peak resident memory, connected"),
         QString::number(peakMib, 'f', 1) + QStringLiteral(" MiB"), QString(), QString(),
         QString()},
    };
    out << "zr58-config against zr58-sim --pace (19200 baud), medians of " << runs << " runs\n\n";
    PrintTable(out, rows);
    out << "\n- Hello to ready: the hello follows a tick of tmrConnActions, so the full "
        << kConnActionsMs << " ms period is counted; hello and 0x82 fall inside it, then "
        << kBringUpBytes << " bytes (0xBF+63, 0xC1+8, 0x80 0x3F 0x0D+13). First connection "
        << "after start: " << Ms(window->firstHelloToReadyMs) << ".\n"
        << "- Save: " << kSaveBytes << " bytes (write and read-back) plus the " << kWriteWaitMs
        << " ms write wait; from the click until the box \"Данные сохранены\".\n"
        << "- zr58-sim floor: the simulator takes the PC's bytes at once and sends each "
        << "answer's first byte without delay, so the tool can beat the wire limit by that "
        << "much.\n"
        << "- -serial: zr58-sim says hello every 20 ms; both programs start offscreen. The "
        << "cycle holds the protocol's " << Ms(helloLimit) << " (as hello to ready), which "
        << "leaves " << Ms(serial - helloLimit) << " for start and exit.\n"
        << "- CPU: getrusage of the window's process (the taximeter is a zr58-sim process); "
        << "idle over 5 s, write wait over 5 writes. Peak memory: VmHWM of zr58-config "
        << "3 s after the bring-up, median of 3.\n";
    out.flush();
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && std::strcmp(argv[1], "--bare") == 0) return RunBare(argc, argv);

    QApplication app(argc, argv);
    // The window's own logging would bury the table.
    QLoggingCategory::setFilterRules(QStringLiteral("zr58.*.debug=false\nzr58.*.info=false"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Measures zr58-config against zr58-sim --pace."));
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Runs per measurement (default 7)."),
                                        QStringLiteral("N"), QStringLiteral("7"));
    const QCommandLineOption soakOption(QStringLiteral("soak"),
                                        QStringLiteral("Connect-reboot-reconnect cycles instead."),
                                        QStringLiteral("N"));
    const QCommandLineOption configOption(QStringLiteral("config"),
                                          QStringLiteral("The zr58-config program."),
                                          QStringLiteral("PATH"), Sibling("zr58-config"));
    const QCommandLineOption simOption(QStringLiteral("sim"),
                                       QStringLiteral("The zr58-sim program."),
                                       QStringLiteral("PATH"), Sibling("zr58-sim"));
    parser.addOptions({runsOption, soakOption, configOption, simOption});
    parser.process(app);

    QTextStream err(stderr);
    if (parser.isSet(soakOption)) {
        bool ok = false;
        const int cycles = parser.value(soakOption).toInt(&ok);
        if (!ok || cycles < 1) {
            err << "zr58-bench: --soak wants a number of cycles" << Qt::endl;
            return 2;
        }
        return RunSoak(cycles) ? 0 : 1;
    }
    bool ok = false;
    const int runs = parser.value(runsOption).toInt(&ok);
    if (!ok || runs < 1) {
        err << "zr58-bench: --runs wants a positive number" << Qt::endl;
        return 2;
    }
    const Programs programs{parser.value(configOption), parser.value(simOption),
                            QCoreApplication::applicationFilePath()};
    for (const QString& program : {programs.config, programs.sim}) {
        if (!QFileInfo(program).isExecutable()) {
            err << "zr58-bench: " << program << " not found (build it, or name it)" << Qt::endl;
            return 2;
        }
    }
    return RunTable(programs, runs);
}
