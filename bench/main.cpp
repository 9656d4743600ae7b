// zr58-bench: measures zr58-config against zr58-sim --pace and against zr58-bare, a bare
// Qt Widgets program, and prints a Markdown table with a reference and a ratio per row.
//   zr58-bench [--runs N]        the table (medians of N runs, default 7)
//   zr58-bench --soak N          N connect-reboot-reconnect cycles; exit 1 if memory grew
//   zr58-bench --preferences     only the preferences file's row
//   zr58-bench --history N       only the settings history's rows, with N entries
//   zr58-bench --rest            only the CPU at rest (3 runs)
// The programs are found next to this one unless --config, --sim and --bare name them.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTextStream>

#include "bench.h"
#include "core/settingsblock.h"
#include "link/devicelink.h"

using namespace zr58::bench;

namespace {

// The wire limits, from the bytes on the wire at 19200 baud and the waits the protocol
// prescribes. A wait that runs while bytes travel hides them: it is counted, they are not.
//   Bring-up: the bring-up starts at a tick of the 100 ms tmrConnActions; the hello and
//   0x82 travel inside that period. Then every byte of the three reads goes one after
//   the other: 0xBF + 63, 0xC1 + 8, 0x80 0x3F 0x0D + 13.
//   Save of 76 bytes: the write wait (ceil(76 * 3.4) + 50 = 309 ms) starts when the
//   write is handed to the port, and its 79 bytes travel inside it; then the read-back,
//   0x80 0x00 0x4C + 76 bytes.
constexpr int kConnActionsMs = 100;
constexpr int kBringUpBytes = 1 + 63 + 1 + 8 + 3 + 13;
constexpr int kSaveWriteBytes = 3 + zr58::kDeviceBytes;     // inside the write wait
constexpr int kSaveReadBackBytes = 3 + zr58::kDeviceBytes;  // after it
// zr58-sim paces only its own bytes (the PC's reach it at once) and puts each answer's
// first byte out without delay: the fastest the tool could be against it.
constexpr int kBringUpPcBytes = 5;
constexpr int kBringUpAnswers = 3;
constexpr int kSaveReadBackPcBytes = 3;
constexpr int kSaveAnswers = 1;

constexpr double kSerialGoal = 1.10;
constexpr double kMemoryGoal = 1.30;
constexpr double kShownGoal = 1.30;
constexpr double kSearchCpuGoal = 1.0;  // ms per second
constexpr double kLinearGoal = 1.30;

QString Ms(double ms) { return QString::number(ms, 'f', 1) + QStringLiteral(" ms"); }
QString MsPerS(double v) { return QString::number(v, 'f', 2) + QStringLiteral(" ms/s"); }
QString Mib(double kib) { return QString::number(kib / 1024, 'f', 1) + QStringLiteral(" MiB"); }
QString Ratio(double ratio) { return QString::number(ratio, 'f', 2); }
QString Excess(double v) {
    return QStringLiteral("Δ %1%2 ms/s")
        .arg(v < 0 ? QString() : QStringLiteral("+"))
        .arg(v, 0, 'f', 2);
}
QString Met(bool met) { return met ? QStringLiteral("yes") : QStringLiteral("**no**"); }

struct Row {
    QString what;
    QString measured;
    QString reference;
    QString ratio;
    QString goal;
    QString met;
};

void PrintTable(QTextStream& out, const QList<Row>& rows) {
    const Row head{QStringLiteral("Measurement"), QStringLiteral("zr58-config"),
                   QStringLiteral("Reference"),   QStringLiteral("Ratio"),
                   QStringLiteral("Goal"),        QStringLiteral("Met")};
    auto cells = [](const Row& row) {
        return QStringList{row.what, row.measured, row.reference, row.ratio, row.goal, row.met};
    };
    QList<int> widths(6, 0);
    for (const Row& row : QList<Row>{head} + rows) {
        const QStringList c = cells(row);
        for (int i = 0; i < 6; ++i) widths[i] = qMax(widths[i], int(c[i].size()));
    }
    auto line = [&](const QStringList& c) {
        out << '|';
        for (int i = 0; i < 6; ++i) out << ' ' << c[i].leftJustified(widths[i]) << " |";
        out << '\n';
    };
    line(cells(head));
    QStringList rule;
    for (int width : widths) rule << QString(width, u'-');
    line(rule);
    for (const Row& row : rows) line(cells(row));
}

// Linear time: twice the lines take twice as long (the quadratic writer took four times).
Row PreferencesRow(const PreferencesTimes& times) {
    const double full = Median(times.fullMs);
    const double twiceHalf = 2 * Median(times.halfMs);
    return {QStringLiteral("Preferences at close, %L1 lines").arg(kPreferencesLines),
            Ms(full),
            QStringLiteral("2 × %L1 lines = %2").arg(kPreferencesLines / 2).arg(Ms(twiceHalf)),
            Ratio(full / twiceHalf),
            QStringLiteral("≤ 1.30"),
            Met(full / twiceHalf <= kLinearGoal)};
}

int RunPreferences(int runs) {
    QTextStream out(stdout);
    const std::optional<PreferencesTimes> times = MeasurePreferences(runs);
    if (!times) {
        QTextStream(stderr) << "zr58-bench: the preferences measurement failed" << Qt::endl;
        return 1;
    }
    PrintTable(out, {PreferencesRow(*times)});
    return 0;
}

QString Thousands(int n) { return QLocale(QLocale::English).toString(n); }

// Listing is held against reading the folder's names, storing against reading them and
// writing one file: what a history kept as one file per entry cannot do without.
QList<Row> HistoryRows(const HistoryTimes& h) {
    const double list = Median(h.listMs);
    const double names = Median(h.namesMs);
    const double store = Median(h.storeMs);
    const double storeRef = names + Median(h.writeMs);
    return {
        {QStringLiteral("History: list %1 entries of a taximeter").arg(Thousands(h.entries)),
         Ms(list), QStringLiteral("folder's names ") + Ms(names), Ratio(list / names), QString(),
         QString()},
        {QStringLiteral("History: store an entry beside %1").arg(Thousands(h.entries)), Ms(store),
         QStringLiteral("names %1 + one file %2 = %3")
             .arg(Ms(names), Ms(Median(h.writeMs)), Ms(storeRef)),
         Ratio(store / storeRef), QString(), QString()},
    };
}

int RunHistory(int entries, int runs) {
    QTextStream out(stdout);
    const std::optional<HistoryTimes> history = MeasureHistory(entries, runs);
    if (!history) {
        QTextStream(stderr) << "zr58-bench: the history measurement failed" << Qt::endl;
        return 1;
    }
    out << "The settings history, medians of " << runs << " runs\n\n";
    PrintTable(out, HistoryRows(*history));
    out.flush();
    return 0;
}

QString Sibling(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

QList<Row> RestRows(const ProcessFigures& p) {
    const double search = Median(p.searchCpu);
    const double bareRest = Median(p.bareRestCpu);
    const double busySearch = Median(p.busySearchCpu);
    const double busyBareRest = Median(p.busyBareRestCpu);
    return {
        {QStringLiteral("CPU searching for a cable (no --port, no cable)"), MsPerS(search),
         QStringLiteral("bare at rest ") + MsPerS(bareRest), Excess(search - bareRest),
         QStringLiteral("≤ 1 ms/s"), Met(search <= kSearchCpuGoal)},
        {QStringLiteral("CPU searching, folder of 5,000 changing files"), MsPerS(busySearch),
         QStringLiteral("bare at rest there ") + MsPerS(busyBareRest),
         Excess(busySearch - busyBareRest), QStringLiteral("≤ 1 ms/s"),
         Met(busySearch <= kSearchCpuGoal)},
    };
}

// Only the CPU at rest, for a change that touches nothing else.
int RunRest(const Programs& programs, int restRuns) {
    QTextStream out(stdout);
    const std::optional<ProcessFigures> p = MeasureProcesses(programs, 0, restRuns);
    if (!p) return 1;
    out << "zr58-config and zr58-bare at rest, medians of " << restRuns << " runs over "
        << kRestMs / 1000 << " s\n\n";
    PrintTable(out, RestRows(*p));
    out.flush();
    return 0;
}

int RunTable(const Programs& programs, int runs) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    err << "zr58-bench: the window in process..." << Qt::endl;
    const std::optional<WindowTimes> window = MeasureWindow(runs);
    err << "zr58-bench: CPU load, connected..." << Qt::endl;
    const std::optional<CpuLoad> cpu = MeasureCpu(programs);
    err << "zr58-bench: zr58-config and zr58-bare as processes..." << Qt::endl;
    const int restRuns = qBound(1, runs / 2, 3);
    const std::optional<ProcessFigures> p = MeasureProcesses(programs, runs, restRuns);
    err << "zr58-bench: the preferences file..." << Qt::endl;
    const std::optional<PreferencesTimes> preferences = MeasurePreferences(runs);
    err << "zr58-bench: the settings history..." << Qt::endl;
    const std::optional<HistoryTimes> history = MeasureHistory(kHistoryEntries, runs);
    if (!window || !cpu || !p || !preferences || !history) {
        err << "zr58-bench: a measurement failed" << Qt::endl;
        return 1;
    }

    const double helloLimit = kConnActionsMs + kBringUpBytes * kByteMs;
    const double exchangeLimit = kBringUpBytes * kByteMs;
    const double saveLimit = zr58::WriteWaitMs(zr58::kDeviceBytes) + kSaveReadBackBytes * kByteMs;
    const double helloFloor = helloLimit - (kBringUpPcBytes + kBringUpAnswers) * kByteMs;
    const double saveFloor = saveLimit - (kSaveReadBackPcBytes + kSaveAnswers) * kByteMs;
    const double hello = Median(window->helloToReadyMs);
    const double exchange = Median(window->exchangeMs);
    const double save = Median(window->saveMs);

    const double serial = Median(p->serialMs);
    const double bare = Median(p->bareMs);
    const double busySerial = Median(p->busySerialMs);
    const double busyBare = Median(p->busyBareMs);
    const double peak = Median(p->serialPeakKib);
    const double barePeak = Median(p->barePeakKib);
    const double shown = Median(p->shownMs);
    const double bareShown = Median(p->bareShownMs);
    const double bareRest = Median(p->bareRestCpu);
    const double bareCore = Median(p->bareCoreMs);
    const double ctlInfo = Median(p->ctlInfoMs);
    const double ctlSet = Median(p->ctlSetMs);
    const double ctlPeak = Median(p->ctlPeakKib);
    const double bareCorePeak = Median(p->bareCorePeakKib);
    const double ctlInfoRef = bareCore + helloLimit;
    const double ctlSetRef = bareCore + helloLimit + saveLimit;
    const double serialRef = bare + helloLimit;
    const double busySerialRef = busyBare + helloLimit;

    QList<Row> rows{
        {QStringLiteral("Hello to ready, 4.1 taximeter"), Ms(hello),
         QStringLiteral("wire limit ") + Ms(helloLimit), Ratio(hello / helloLimit), QString(),
         QString()},
        {QStringLiteral("  of which first read to ready"), Ms(exchange),
         QStringLiteral("wire limit ") + Ms(exchangeLimit), Ratio(exchange / exchangeLimit),
         QString(), QString()},
        {QStringLiteral("Verified 76-byte save"), Ms(save),
         QStringLiteral("write wait + read-back ") + Ms(saveLimit), Ratio(save / saveLimit),
         QString(), QString()},
        {QStringLiteral("-serial cycle, start to exit"), Ms(serial),
         QStringLiteral("bare %1 + protocol %2 = %3").arg(Ms(bare), Ms(helloLimit), Ms(serialRef)),
         Ratio(serial / serialRef), QStringLiteral("≤ 1.10"),
         Met(serial / serialRef <= kSerialGoal)},
        {QStringLiteral("-serial cycle, folder of 5,000 changing files"), Ms(busySerial),
         QStringLiteral("bare %1 + protocol %2 = %3")
             .arg(Ms(busyBare), Ms(helloLimit), Ms(busySerialRef)),
         Ratio(busySerial / busySerialRef), QStringLiteral("≤ 1.10"),
         Met(busySerial / busySerialRef <= kSerialGoal)},
        {QStringLiteral("Peak memory, -serial"), Mib(peak), QStringLiteral("bare ") + Mib(barePeak),
         Ratio(peak / barePeak), QStringLiteral("≤ 1.30"), Met(peak / barePeak <= kMemoryGoal)},
        {QStringLiteral("zr58ctl info, start to exit"), Ms(ctlInfo),
         QStringLiteral("bare core %1 + protocol %2 = %3")
             .arg(Ms(bareCore), Ms(helloLimit), Ms(ctlInfoRef)),
         Ratio(ctlInfo / ctlInfoRef), QStringLiteral("≤ 1.10"),
         Met(ctlInfo / ctlInfoRef <= kSerialGoal)},
        {QStringLiteral("zr58ctl set, start to exit (verified save)"), Ms(ctlSet),
         QStringLiteral("bare core %1 + %2 + save %3 = %4")
             .arg(Ms(bareCore), Ms(helloLimit), Ms(saveLimit), Ms(ctlSetRef)),
         Ratio(ctlSet / ctlSetRef), QStringLiteral("≤ 1.10"),
         Met(ctlSet / ctlSetRef <= kSerialGoal)},
        {QStringLiteral("Peak memory, zr58ctl info"), Mib(ctlPeak),
         QStringLiteral("bare core ") + Mib(bareCorePeak), Ratio(ctlPeak / bareCorePeak),
         QStringLiteral("≤ 1.30"), Met(ctlPeak / bareCorePeak <= kMemoryGoal)},
        {QStringLiteral("Start to window shown (%1)")
             .arg(p->shownPlatform == QLatin1String("xcb") ? QStringLiteral("Xvfb")
                                                           : p->shownPlatform),
         Ms(shown), QStringLiteral("bare ") + Ms(bareShown), Ratio(shown / bareShown),
         QStringLiteral("≤ 1.30"), Met(shown / bareShown <= kShownGoal)},
    };
    rows << RestRows(*p);
    rows << QList<Row>{
        {QStringLiteral("CPU connected, idle (probe every 600 ms)"), MsPerS(cpu->idleMsPerS),
         QStringLiteral("bare at rest ") + MsPerS(bareRest), Excess(cpu->idleMsPerS - bareRest),
         QString(), QString()},
        {QStringLiteral("CPU during a write wait"), MsPerS(cpu->writeWaitMsPerS),
         QStringLiteral("bare at rest ") + MsPerS(bareRest),
         Excess(cpu->writeWaitMsPerS - bareRest), QString(), QString()},
        PreferencesRow(*preferences),
    };
    rows += HistoryRows(*history);
    out << "zr58-config against zr58-sim --pace (19200 baud) and zr58-bare, medians of " << runs
        << " runs (" << restRuns << " for the CPU at rest)\n\n";
    PrintTable(out, rows);
    out << "\n- Wire limits: bytes × 10 bits / 19200 baud plus the prescribed waits; a wait "
        << "during which bytes travel hides them. Hello to ready: the " << kConnActionsMs
        << " ms tmrConnActions period (hello and 0x82 inside it) + " << kBringUpBytes
        << " bytes (0xBF+63, 0xC1+8, 0x80 0x3F 0x0D+13). Save: the "
        << zr58::WriteWaitMs(zr58::kDeviceBytes) << " ms write wait from the moment the "
        << kSaveWriteBytes << "-byte write is handed to the port (the write travels inside "
        << "it) + the read-back's " << kSaveReadBackBytes
        << " bytes; from the click to the box \"Данные сохранены\".\n"
        << "- zr58-sim takes the PC's bytes at once and sends each answer's first byte without "
        << "delay, so the tool may beat a wire limit a little: floors " << Ms(helloFloor)
        << " (hello to ready), " << Ms(saveFloor)
        << " (save). First connection after start: " << Ms(window->firstHelloToReadyMs) << ".\n"
        << "- Processes: zr58-config and zr58-bare (a QWidget shown, quit once painted) run in "
        << "turn, offscreen, preferences in a scratch folder. -serial: zr58-sim says hello every "
        << "20 ms; the protocol part is the hello-to-ready limit. Peak memory: ru_maxrss of "
        << "the same runs. zr58ctl (no display, no QT_QPA_PLATFORM) against zr58-bare-core, "
        << "a program linked with QtCore alone that starts its event loop and quits; set adds the "
           "verified save. "
        << "Window shown: until the first paint has been flushed (\"shown\" on "
        << "stdout), platform " << p->shownPlatform << ".\n"
        << "- CPU at rest: on-CPU time of every thread (/proc/<pid>/task/*/schedstat) over "
        << kRestMs / 1000 << " s, from 1 s after the window was shown; zr58-config without "
        << "--port and without a cable, so the cable search runs. Busy folder: " << kBusyFiles
        << " files, one rewritten every " << kBusyChangeMs << " ms, as the working folder. "
        << "Connected and write-wait CPU: getrusage of the window in this process against a "
        << "zr58-sim process (idle over 5 s, write wait over 5 writes). Δ: above the bare "
        << "program.\n"
        << "- Preferences at close: the file read, lang and the recent list changed, the file "
        << "written back (through a temporary file), in this process; the file holds the "
        << "program's keys and a section of the user's own keys, CR LF lines. The reference is "
        << "twice the time for half as many lines: a ratio near 1 is linear time.\n"
        << "- History: " << Thousands(kHistoryEntries) << " entry files of one taximeter in a "
        << "scratch folder; listing against reading the folder's names, storing new settings "
        << "against reading the names and writing one file.\n";
    out.flush();
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");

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
    const QCommandLineOption bareOption(QStringLiteral("bare"),
                                        QStringLiteral("The zr58-bare program."),
                                        QStringLiteral("PATH"), Sibling("zr58-bare"));
    const QCommandLineOption ctlOption(QStringLiteral("ctl"),
                                       QStringLiteral("The zr58ctl program."),
                                       QStringLiteral("PATH"), Sibling("zr58ctl"));
    const QCommandLineOption bareCoreOption(QStringLiteral("bare-core"),
                                            QStringLiteral("The zr58-bare-core program."),
                                            QStringLiteral("PATH"), Sibling("zr58-bare-core"));
    const QCommandLineOption preferencesOption(QStringLiteral("preferences"),
                                               QStringLiteral("Only the preferences file's row."));
    const QCommandLineOption historyOption(
        QStringLiteral("history"),
        QStringLiteral("Only the settings history's rows, with N entries."), QStringLiteral("N"));
    const QCommandLineOption restOption(QStringLiteral("rest"),
                                        QStringLiteral("Only the CPU at rest (3 runs)."));
    parser.addOptions({runsOption, soakOption, preferencesOption, historyOption, restOption,
                       configOption, simOption, bareOption, ctlOption, bareCoreOption});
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
    if (parser.isSet(preferencesOption)) return RunPreferences(runs);
    if (parser.isSet(historyOption)) {
        const int entries = parser.value(historyOption).toInt(&ok);
        if (!ok || entries < 1) {
            err << "zr58-bench: --history wants a number of entries" << Qt::endl;
            return 2;
        }
        return RunHistory(entries, runs);
    }
    const Programs programs{parser.value(configOption), parser.value(simOption),
                            parser.value(bareOption), parser.value(ctlOption),
                            parser.value(bareCoreOption)};
    for (const QString& program :
         {programs.config, programs.sim, programs.bare, programs.ctl, programs.bareCore}) {
        if (!QFileInfo(program).isExecutable()) {
            err << "zr58-bench: " << program << " not found (build it, or name it)" << Qt::endl;
            return 2;
        }
    }
    if (parser.isSet(restOption)) return RunRest(programs, 3);
    return RunTable(programs, runs);
}
