// zr58-bench: measures zr58-config against zr58-sim --pace and against zr58-bare, a bare
// Qt Widgets program, and prints a Markdown table with a reference and a ratio per row.
//   zr58-bench [--runs N]        the table (medians of N runs, default 7)
//   zr58-bench --soak N          N connect-reboot-reconnect cycles; exit 1 if memory grew
//   zr58-bench --preferences     only the preferences file's row
//   zr58-bench --history N       only the settings history's rows, with N entries
//   zr58-bench --rest            only the CPU at rest (3 runs)
//   zr58-bench --production      only the production line with 1, 2, 4 and 8 cables
//   zr58-bench --fleet           only the fleet check (10,000 taximeters × 20 entries)
//   zr58-bench --ledger          only the service ledger (10,000 records of a taximeter)
//   zr58-bench --database        only the history database (a PostgreSQL server of its own)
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
//   the other, twice (the second reading confirms the first): 0xBF + 63, 0xC1 + 8,
//   0x80 0x3F 0x0D + 13.
//   Save of 76 bytes: the identification checked again (0xC1 + 8); the write wait
//   (ceil(76 * 3.4) + 50 = 309 ms) starts when the write is handed to the port, and its
//   79 bytes travel inside it; then the read-back, 0x80 0x00 0x4C + 76 bytes.
constexpr int kConnActionsMs = 100;
// One reading of the settings counts both directions, 5 bytes from the PC and 84 answered: 1 + 63
// + 1 + 8 + 3 + 13 = 89. At 10 bits a byte and 19200 baud that is about 46.4 ms.
constexpr int kReadingBytes = 1 + 63 + 1 + 8 + 3 + 13;
// 178 bytes, about 92.7 ms, because the reading is repeated in full for confirmation.
constexpr int kBringUpBytes = 2 * kReadingBytes;
constexpr int kIdentityCheckBytes = 1 + 8;
// These 79 bytes appear in the printed notes but in no limit: they travel while the write wait is
// already being counted, so adding them would count the same time twice.
constexpr int kSaveWriteBytes = 3 + zr58::kDeviceBytes;     // inside the write wait
// Unlike the write, the read-back starts after the wait has ended, so its 79 bytes (about 41.1 ms)
// do add to the save limit.
constexpr int kSaveReadBackBytes = 3 + zr58::kDeviceBytes;  // after it
// zr58-sim paces only its own bytes (the PC's reach it at once) and puts each answer's
// first byte out without delay: the fastest the tool could be against it.
constexpr int kBringUpPcBytes = 2 * 5;
// Three answers per reading (63, 8 and 13 bytes), two readings: six first bytes that cost no time
// on the simulated wire.
constexpr int kBringUpAnswers = 2 * 3;
// The single 0xC1 of the identity check and the three bytes that ask for the read-back. The
// write's own bytes are left out, as they were never in the limit.
constexpr int kSaveReadBackPcBytes = 1 + 3;
constexpr int kSaveAnswers = 2;

// The goals that end in a plain ratio are upper bounds on measured / reference. The table's Goal
// column repeats them as typed text, so a changed value here needs the matching string changed in
// the rows too.
constexpr double kSerialGoal = 1.10;
constexpr double kMemoryGoal = 1.30;
constexpr double kShownGoal = 1.30;
// An absolute bound, not a ratio: restRows holds the whole CPU use of the search against it,
// whatever the bare program uses.
constexpr double kSearchCpuGoal = 1.0;  // ms per second
constexpr double kLinearGoal = 1.30;

// The format helpers round for display, while the verdicts are taken from unrounded values. A
// ratio of 1.104 therefore prints as 1.10 and still misses a goal of 1.10.
QString ms(double ms) { return QString::number(ms, 'f', 1) + QStringLiteral(" ms"); }
QString msPerS(double v) { return QString::number(v, 'f', 2) + QStringLiteral(" ms/s"); }
// Takes KiB, the unit in which Linux reports ru_maxrss: 51200 becomes "50.0 MiB".
QString mib(double kib) { return QString::number(kib / 1024, 'f', 1) + QStringLiteral(" MiB"); }
QString ratio(double ratio) { return QString::number(ratio, 'f', 2); }
// Used for CPU at rest, where the bare program may use next to nothing and a quotient would say
// little. A negative number brings its own minus sign, so just the plus has to be added: 0.7 gives
// "Δ +0.70 ms/s", -0.2 gives "Δ -0.20 ms/s".
QString excess(double v) {
    return QStringLiteral("Δ %1%2 ms/s")
        .arg(v < 0 ? QString() : QStringLiteral("+"))
        .arg(v, 0, 'f', 2);
}
// A missed goal is set in Markdown bold so that it stands out in the rendered table.
QString met(bool met) { return met ? QStringLiteral("yes") : QStringLiteral("**no**"); }

// One table line, already formatted. Rows are built by position, so the order of the fields is
// part of the contract with every place that fills one. An empty string leaves its cell blank,
// which is how a row without a goal or reference is shown.
struct Row {
    QString what;
    QString measured;
    QString reference;
    // Usually a quotient, but the CPU rows put a difference here and the database rows put counts
    // of lost entries or the state of the chains.
    QString ratio;
    QString goal;
    QString met;
};

// Works in two passes: the widest text of each column is found first, then the lines are written
// padded to it, so the source of the Markdown table is readable on a terminal as well.
void printTable(QTextStream& out, const QList<Row>& rows) {
    const Row head{QStringLiteral("Measurement"), QStringLiteral("zr58-config"),
                   QStringLiteral("Reference"),   QStringLiteral("Ratio"),
                   QStringLiteral("Goal"),        QStringLiteral("Met")};
    // Turns the named fields into an indexable list. Its six entries must stay in the order of the
    // header and agree with the 6 used for the widths and in the loops below.
    auto cells = [](const Row& row) {
        return QStringList{row.what, row.measured, row.reference, row.ratio, row.goal, row.met};
    };
    QList<int> widths(6, 0);
    // The header takes part in the widths, since it can be the longest text of a column, as with
    // short ratios.
    for (const Row& row : QList<Row>{head} + rows) {
        const QStringList c = cells(row);
        // Lengths are counted in UTF-16 units. The signs used here, such as ×, Δ and ≤, count as
        // one each and so line up in a fixed-width font.
        for (int i = 0; i < 6; ++i) widths[i] = qMax(widths[i], int(c[i].size()));
    }
    auto line = [&](const QStringList& c) {
        out << '|';
        for (int i = 0; i < 6; ++i) out << ' ' << c[i].leftJustified(widths[i]) << " |";
        out << '\n';
    };
    line(cells(head));
    // Markdown needs a line of dashes under the header to take the text as a table. It goes
    // through the same padding, which adds nothing because each dash string already has its
    // column's width.
    QStringList rule;
    for (int width : widths) rule << QString(width, u'-');
    line(rule);
    for (const Row& row : rows) line(cells(row));
}

// Linear time: twice the lines take twice as long (the quadratic writer took four times).
Row preferencesRow(const PreferencesTimes& times) {
    // If the full file takes 10 ms and half of it 5 ms, the ratio is 10 / (2 × 5) = 1.00.
    // Quadratic work would take 2.5 ms for the half, giving 10 / 5 = 2.00, well over the goal of
    // 1.30.
    const double full = median(times.fullMs);
    const double twiceHalf = 2 * median(times.halfMs);
    return {QStringLiteral("Preferences at close, %L1 lines").arg(kPreferencesLines),
            ms(full),
            QStringLiteral("2 × %L1 lines = %2").arg(kPreferencesLines / 2).arg(ms(twiceHalf)),
            ratio(full / twiceHalf),
            QStringLiteral("≤ 1.30"),
            met(full / twiceHalf <= kLinearGoal)};
}

// The single-row modes keep the table on stdout and errors on stderr, so stdout can be redirected
// into a document. A failed measurement prints no table and ends with exit code 1.
int runPreferences(int runs) {
    QTextStream out(stdout);
    const std::optional<PreferencesTimes> times = measurePreferences(runs);
    if (!times) {
        QTextStream(stderr) << "zr58-bench: the preferences measurement failed" << Qt::endl;
        return 1;
    }
    printTable(out, {preferencesRow(*times)});
    return 0;
}

// Fixed to English so that 10000 reads "10,000" under whatever locale the bench is run, in keeping
// with the English text around it.
QString thousands(int n) { return QLocale(QLocale::English).toString(n); }

// Listing is held against reading the folder's names, storing against reading them and
// writing one file: what a history kept as one file per entry cannot do without.
QList<Row> historyRows(const HistoryTimes& h) {
    // Medians are taken per list and combined afterwards, so the reference of a store is the sum
    // of two medians, not the median of summed runs. With names at 4 ms and a write at 2 ms, a
    // store of 9 ms gives 9 / 6 = 1.50.
    const double list = median(h.listMs);
    const double names = median(h.namesMs);
    const double store = median(h.storeMs);
    const double storeRef = names + median(h.writeMs);
    // Neither row has a goal: the ratios are there to be compared between runs of the bench, and
    // the last two cells stay blank.
    return {
        {QStringLiteral("History: list %1 entries of a taximeter").arg(thousands(h.entries)),
         ms(list), QStringLiteral("folder's names ") + ms(names), ratio(list / names), QString(),
         QString()},
        {QStringLiteral("History: store an entry beside %1").arg(thousands(h.entries)), ms(store),
         QStringLiteral("names %1 + one file %2 = %3")
             .arg(ms(names), ms(median(h.writeMs)), ms(storeRef)),
         ratio(store / storeRef), QString(), QString()},
    };
}

int runHistory(int entries, int runs) {
    QTextStream out(stdout);
    const std::optional<HistoryTimes> history = measureHistory(entries, runs);
    if (!history) {
        QTextStream(stderr) << "zr58-bench: the history measurement failed" << Qt::endl;
        return 1;
    }
    // The empty line after the heading is needed for Markdown to start a table there.
    out << "The settings history, medians of " << runs << " runs\n\n";
    printTable(out, historyRows(*history));
    out.flush();
    return 0;
}

// Each cable count against that many times one cable; the CPU per taximeter should
// stay as it is with one.
int runProduction(const Programs& programs) {
    QTextStream out(stdout);
    QList<Row> rows;
    std::optional<ProductionTimes> single;
    // One cable has to come first: its result becomes the reference for the counts that follow.
    for (const int cables : {1, 2, 4, 8}) {
        // Progress goes to stderr, because the rows are printed together at the end and a run can
        // be silent for long.
        QTextStream(stderr) << "zr58-bench: the production line, " << cables << " cables..."
                            << Qt::endl;
        const std::optional<ProductionTimes> t =
            measureProduction(programs, cables, kProductionPerCable);
        // One failed count gives up the whole mode, and rows already gathered are dropped
        // unprinted.
        if (!t) {
            QTextStream(stderr) << "zr58-bench: the production measurement failed" << Qt::endl;
            return 1;
        }
        // Set in the first pass and kept from then on. In that pass the reference is the result
        // itself, so the rows for one cable show 1.00.
        if (!single) single = t;
        // Perfect scaling is the yardstick. If one cable does 6.0 taximeters a minute, four should
        // do 24.0; a measured 22.0 gives 0.92 and meets the goal of 0.90. Here more is better, so
        // the comparison is ≥, unlike the other ratios.
        const double reference = cables * single->perMinute;
        const double r = t->perMinute / reference;
        rows << Row{QStringLiteral("batch, %1 paced cable%2: taximeters per minute")
                        .arg(cables)
                        .arg(cables > 1 ? QStringLiteral("s") : QString()),
                    QString::number(t->perMinute, 'f', 1),
                    QStringLiteral("%1 × one cable = %2")
                        .arg(cables)
                        .arg(QString::number(reference, 'f', 1)),
                    ratio(r),
                    QStringLiteral("≥ 0.90"),
                    met(r >= 0.9)};
        // The CPU row is compared with one cable unmultiplied, as its figure is already per
        // taximeter. A ratio above 1 means that extra cables make each taximeter dearer.
        rows << Row{QStringLiteral("  zr58ctl CPU per taximeter, %1 cable%2")
                        .arg(cables)
                        .arg(cables > 1 ? QStringLiteral("s") : QString()),
                    ms(t->cpuMsPerTaximeter),
                    QStringLiteral("one cable ") + ms(single->cpuMsPerTaximeter),
                    ratio(t->cpuMsPerTaximeter / single->cpuMsPerTaximeter),
                    QString(),
                    QString()};
    }
    out << "The production line, " << kProductionPerCable << " taximeters per cable\n\n";
    printTable(out, rows);
    out.flush();
    return 0;
}

// The verdict rests on the absolute time, under 2000 ms. The ratio to reading the names and the
// newest files just shows how much of that time goes beyond the unavoidable file access.
int runFleet(int runs) {
    QTextStream out(stdout);
    constexpr int kTaximeters = 10000;
    constexpr int kEntries = 20;
    const std::optional<FleetTimes> t = measureFleet(kTaximeters, kEntries, runs);
    if (!t) {
        QTextStream(stderr) << "zr58-bench: the fleet measurement failed" << Qt::endl;
        return 1;
    }
    const double check = median(t->checkMs);
    const double names = median(t->namesMs);
    out << "The fleet check, medians of " << runs << " runs\n\n";
    printTable(out, {Row{QStringLiteral("history --check, %1 taximeters × %2 entries")
                             .arg(thousands(kTaximeters))
                             .arg(kEntries),
                         ms(check), QStringLiteral("names + newest file read ") + ms(names),
                         ratio(check / names), QStringLiteral("< 2000 ms"), met(check < 2000)}});
    out.flush();
    return 0;
}

// An append against the one file it cannot do without, and its own goal; the check of a
// whole chain against its goal.
int runLedger(int runs) {
    QTextStream out(stdout);
    // This size is also what the 1000 ms goal of the chain check refers to, so changing it changes
    // what that goal means.
    constexpr int kRecords = 10000;
    // measureLedger gives nothing when a check finds a problem or a record count other than the
    // one written, so the verify times below come from chains that were read in full.
    const std::optional<LedgerTimes> t = measureLedger(kRecords, runs);
    if (!t) {
        QTextStream(stderr) << "zr58-bench: the ledger measurement failed" << Qt::endl;
        return 1;
    }
    const double append = median(t->appendMs);
    const double appendBesideAll = median(t->appendBesideAllMs);
    // The single-file write is timed just beside the folder with the usual number of records. Both
    // append rows use it as their reference, so the two ratios can be compared directly.
    const double write = median(t->writeMs);
    const double verify = median(t->verifyMs);
    out << "The service ledger, " << thousands(kRecords) << " records of "
        << thousands(t->recordBytes) << " bytes, medians of " << runs << " runs\n\n";
    // The append has its 5 ms goal for the usual number of records. Beside 10,000 it is shown
    // without one, to make visible how the cost grows with the folder.
    const QList<Row> rows = {
        {QStringLiteral("Ledger: append a record beside %1").arg(thousands(kLedgerUsualRecords)),
         ms(append), QStringLiteral("one file stored ") + ms(write), ratio(append / write),
         QStringLiteral("≤ 5 ms"), met(append <= 5)},
        {QStringLiteral("Ledger: append a record beside %1").arg(thousands(kRecords)),
         ms(appendBesideAll), QStringLiteral("one file stored ") + ms(write),
         ratio(appendBesideAll / write), QString(), QString()},
        {QStringLiteral("ledger verify, %1 records").arg(thousands(kRecords)), ms(verify),
         QString(), QString(), QStringLiteral("< 1000 ms"), met(verify < 1000)}};
    printTable(out, rows);
    out.flush();
    return 0;
}

// The history database on a server of the run's own: the fleet check's query, benches
// storing at once, and what a store adds to an operation.
int runDatabase(int runs) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    err << "zr58-bench: the history database, fleet check..." << Qt::endl;
    const std::optional<DatabaseFleetTimes> fleet =
        measureDatabaseFleet(kDatabaseFleetTaximeters, kDatabaseFleetEntries, runs);
    err << "zr58-bench: the history database, " << kDatabaseBenches << " benches for "
        << kDatabaseBenchSeconds << " s..." << Qt::endl;
    // The path of this program is handed over because the benches are processes of this same
    // program, entered through the --storer branch of main.
    const std::optional<DatabaseBenchesResult> benches = measureDatabaseBenches(
        QCoreApplication::applicationFilePath(), kDatabaseBenches, kDatabaseBenchSeconds);
    err << "zr58-bench: the history database, a store..." << Qt::endl;
    // A store gets at least 25 runs even with the default of 7. The heading therefore prints its
    // number of runs separately.
    const std::optional<DatabaseStoreTimes> store = measureDatabaseStore(std::max(runs, 25));
    if (!fleet || !benches || !store) {
        err << "zr58-bench: a database measurement failed" << Qt::endl;
        return 1;
    }
    const double newest = median(fleet->newestMs);
    const double check = median(fleet->checkMs);
    // What the benches were told is stored, minus the rows found. 1000 told and 998 rows mean 2
    // lost; more rows than told give a negative number, which fails the test for zero just as
    // well.
    const int lostEntries = benches->entriesTold - benches->entryRows;
    const int lostRecords = benches->recordsTold - benches->recordRows;
    // Duplicates are tested apart from the difference because the two can cancel out: one entry
    // lost and another stored twice still leaves 1000 rows for 1000 told.
    const bool entriesSound = lostEntries == 0 && benches->duplicateEntries == 0;
    // Equal counts are not enough for ledger records: their content has to match and the chains
    // have to hold together as well.
    const bool recordsSound = lostRecords == 0 && benches->recordsMatch && benches->chainsIntact;
    const double stored = median(store->databaseMs);
    const double folder = median(store->folderMs);
    // The verdict on ledger records takes in more than its cells show. A mismatch in content or a
    // failed bench turns it to "no" even where the row reads "lost 0, chains intact".
    const QList<Row> rows = {
        {QStringLiteral("Fleet check, %1 taximeters × %2 entries")
             .arg(thousands(fleet->taximeters))
             .arg(fleet->entries),
         ms(check), QStringLiteral("rows loaded by SQL in ") + ms(fleet->loadMs), QString(),
         QStringLiteral("< 2000 ms"), met(check < 2000)},
        {QStringLiteral("  of it the query of the newest entries with their files"), ms(newest),
         QString(), QString(), QString(), QString()},
        {QStringLiteral("%1 benches storing for %2 s: entries")
             .arg(benches->benches)
             .arg(benches->seconds),
         QStringLiteral("%1 rows").arg(thousands(benches->entryRows)),
         QStringLiteral("%1 told stored").arg(thousands(benches->entriesTold)),
         QStringLiteral("lost %1, twice %2").arg(lostEntries).arg(benches->duplicateEntries),
         QStringLiteral("none lost or twice"), met(entriesSound)},
        {QStringLiteral("  ledger records"),
         QStringLiteral("%1 rows").arg(thousands(benches->recordRows)),
         QStringLiteral("%1 handed back").arg(thousands(benches->recordsTold)),
         QStringLiteral("lost %1, chains %2")
             .arg(lostRecords)
             .arg(benches->chainsIntact ? QStringLiteral("intact") : QStringLiteral("broken")),
         QStringLiteral("none lost or twice"), met(recordsSound && benches->failed == 0)},
        {QStringLiteral("Entry + ledger record stored, durable local server"), ms(stored),
         QStringLiteral("folder ") + ms(folder), QStringLiteral("Δ ") + ms(stored - folder),
         QStringLiteral("≤ 20 ms"), met(stored <= 20)},
        {QStringLiteral("  the first of a process (connection opened)"), ms(store->firstMs),
         QString(), QString(), QString(), QString()},
    };
    out << "The history database (PostgreSQL "
        << "on a Unix socket of this machine), medians of " << runs << " runs ("
        << store->databaseMs.size() << " for a store)\n\n";
    printTable(out, rows);
    out.flush();
    return 0;
}

// Needs an existing application object, since Qt derives the directory from it. In main it is
// therefore called after QApplication has been constructed.
QString sibling(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// Shared by --rest and the full table. The Ratio cell shows the excess over the bare program, but
// the verdict is on the search's total: 1.2 ms/s beside a bare 0.5 ms/s shows "Δ +0.70 ms/s" and
// misses the goal of 1.
QList<Row> restRows(const ProcessFigures& p) {
    const double search = median(p.searchCpu);
    const double bareRest = median(p.bareRestCpu);
    const double busySearch = median(p.busySearchCpu);
    const double busyBareRest = median(p.busyBareRestCpu);
    return {
        {QStringLiteral("CPU searching for a cable (no --port, no cable)"), msPerS(search),
         QStringLiteral("bare at rest ") + msPerS(bareRest), excess(search - bareRest),
         QStringLiteral("≤ 1 ms/s"), met(search <= kSearchCpuGoal)},
        {QStringLiteral("CPU searching, folder of 5,000 changing files"), msPerS(busySearch),
         QStringLiteral("bare at rest there ") + msPerS(busyBareRest),
         excess(busySearch - busyBareRest), QStringLiteral("≤ 1 ms/s"),
         met(busySearch <= kSearchCpuGoal)},
    };
}

// Only the CPU at rest, for a change that touches nothing else.
int runRest(const Programs& programs, int restRuns) {
    QTextStream out(stdout);
    // Zero is passed as the number of ordinary runs, since nothing but the rest figures is taken
    // from the result here.
    const std::optional<ProcessFigures> p = measureProcesses(programs, 0, restRuns);
    if (!p) return 1;
    out << "zr58-config and zr58-bare at rest, medians of " << restRuns << " runs over "
        << kRestMs / 1000 << " s\n\n";
    printTable(out, restRows(*p));
    out.flush();
    return 0;
}

// The measurements run one after another, so that none of them loads the machine while another is
// being timed. Progress goes to stderr and the finished report to stdout in one piece.
int runTable(const Programs& programs, int runs) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    err << "zr58-bench: the window in process..." << Qt::endl;
    const std::optional<WindowTimes> window = measureWindow(runs);
    err << "zr58-bench: CPU load, connected..." << Qt::endl;
    const std::optional<CpuLoad> cpu = measureCpu(programs);
    err << "zr58-bench: zr58-config and zr58-bare as processes..." << Qt::endl;
    // CPU at rest is slow to measure, as every run watches for whole seconds, so it gets half the
    // runs, kept between 1 and 3: 7 runs give 3, 4 give 2, and 1 gives 1 instead of 0.
    const int restRuns = qBound(1, runs / 2, 3);
    const std::optional<ProcessFigures> p = measureProcesses(programs, runs, restRuns);
    err << "zr58-bench: the preferences file..." << Qt::endl;
    const std::optional<PreferencesTimes> preferences = measurePreferences(runs);
    err << "zr58-bench: the settings history..." << Qt::endl;
    const std::optional<HistoryTimes> history = measureHistory(kHistoryEntries, runs);
    // Everything below dereferences these results without asking again, so a new measurement used
    // in the table has to be added to this condition.
    if (!window || !cpu || !p || !preferences || !history) {
        err << "zr58-bench: a measurement failed" << Qt::endl;
        return 1;
    }

    // 100 ms of timer period plus 178 bytes: about 192.7 ms. The exchange alone is 92.7 ms and the
    // confirming reading 46.4 ms. The three spans lie inside one another, so their rows must not
    // be added up.
    const double helloLimit = kConnActionsMs + kBringUpBytes * kByteMs;
    const double exchangeLimit = kBringUpBytes * kByteMs;
    const double confirmationLimit = kReadingBytes * kByteMs;
    const double identityLimit = kIdentityCheckBytes * kByteMs;
    // About 4.7 ms of identity check + 309 ms of write wait + 41.1 ms of read-back = 354.8 ms.
    const double saveLimit =
        identityLimit + zr58::writeWaitMs(zr58::kDeviceBytes) + kSaveReadBackBytes * kByteMs;
    // The limit less what the simulator does not pace: 10 PC bytes and 6 first bytes, 16 × 0.52 =
    // 8.3 ms, leave about 184.4 ms. The floors are printed in the notes to explain ratios slightly
    // under 1 and decide no verdict.
    const double helloFloor = helloLimit - (kBringUpPcBytes + kBringUpAnswers) * kByteMs;
    // Here 4 PC bytes and 2 first bytes are taken off, about 3.1 ms, which leaves 351.7 ms.
    const double saveFloor = saveLimit - (kSaveReadBackPcBytes + kSaveAnswers) * kByteMs;
    const double hello = median(window->helloToReadyMs);
    const double exchange = median(window->exchangeMs);
    const double save = median(window->saveMs);
    const double confirmation = median(window->confirmationMs);
    const double identity = median(window->identityCheckMs);

    const double serial = median(p->serialMs);
    const double bare = median(p->bareMs);
    const double busySerial = median(p->busySerialMs);
    const double busyBare = median(p->busyBareMs);
    const double peak = median(p->serialPeakKib);
    const double barePeak = median(p->barePeakKib);
    const double shown = median(p->shownMs);
    const double bareShown = median(p->bareShownMs);
    const double bareRest = median(p->bareRestCpu);
    const double bareCore = median(p->bareCoreMs);
    const double ctlInfo = median(p->ctlInfoMs);
    const double ctlSet = median(p->ctlSetMs);
    const double ctlPeak = median(p->ctlPeakKib);
    const double bareCorePeak = median(p->bareCorePeakKib);
    // The command-line tool shows no window, so its start is held against the QtCore program and
    // not against the bare widget program.
    const double ctlInfoRef = bareCore + helloLimit;
    // Setting a value needs the bring-up first and then a verified save, so both limits are added.
    // With a bare core of 10 ms the reference is 10 + 192.7 + 354.8 = 557.5 ms.
    const double ctlSetRef = bareCore + helloLimit + saveLimit;
    // The goal's ten percent applies to the whole sum, protocol time included. With a bare start
    // of 100 ms the reference is 292.7 ms, and up to about 322 ms passes.
    const double serialRef = bare + helloLimit;
    // The busy folder has its own bare reference, taken under the same disturbance, so that the
    // ratio shows the tool's share and not the folder's.
    const double busySerialRef = busyBare + helloLimit;

    // The wire rows carry no goal of their own. The goals sit on whole program runs, on peak
    // memory and on the time until the window is shown.
    QList<Row> rows{
        {QStringLiteral("Hello to ready, 4.1 taximeter"), ms(hello),
         QStringLiteral("wire limit ") + ms(helloLimit), ratio(hello / helloLimit), QString(),
         QString()},
        {QStringLiteral("  of which first read to ready"), ms(exchange),
         QStringLiteral("wire limit ") + ms(exchangeLimit), ratio(exchange / exchangeLimit),
         QString(), QString()},
        {QStringLiteral("  of which the confirming second reading"), ms(confirmation),
         QStringLiteral("wire limit ") + ms(confirmationLimit),
         ratio(confirmation / confirmationLimit), QString(), QString()},
        {QStringLiteral("Verified 76-byte save"), ms(save),
         QStringLiteral("identification + write wait + read-back ") + ms(saveLimit),
         ratio(save / saveLimit), QString(), QString()},
        {QStringLiteral("  of which the identification checked again"), ms(identity),
         QStringLiteral("wire limit ") + ms(identityLimit), ratio(identity / identityLimit),
         QString(), QString()},
        {QStringLiteral("-serial cycle, start to exit"), ms(serial),
         QStringLiteral("bare %1 + protocol %2 = %3").arg(ms(bare), ms(helloLimit), ms(serialRef)),
         ratio(serial / serialRef), QStringLiteral("≤ 1.10"),
         met(serial / serialRef <= kSerialGoal)},
        {QStringLiteral("-serial cycle, folder of 5,000 changing files"), ms(busySerial),
         QStringLiteral("bare %1 + protocol %2 = %3")
             .arg(ms(busyBare), ms(helloLimit), ms(busySerialRef)),
         ratio(busySerial / busySerialRef), QStringLiteral("≤ 1.10"),
         met(busySerial / busySerialRef <= kSerialGoal)},
        {QStringLiteral("Peak memory, -serial"), mib(peak), QStringLiteral("bare ") + mib(barePeak),
         ratio(peak / barePeak), QStringLiteral("≤ 1.30"), met(peak / barePeak <= kMemoryGoal)},
        {QStringLiteral("zr58ctl info, start to exit"), ms(ctlInfo),
         QStringLiteral("bare core %1 + protocol %2 = %3")
             .arg(ms(bareCore), ms(helloLimit), ms(ctlInfoRef)),
         ratio(ctlInfo / ctlInfoRef), QStringLiteral("≤ 1.10"),
         met(ctlInfo / ctlInfoRef <= kSerialGoal)},
        {QStringLiteral("zr58ctl set, start to exit (verified save)"), ms(ctlSet),
         QStringLiteral("bare core %1 + %2 + save %3 = %4")
             .arg(ms(bareCore), ms(helloLimit), ms(saveLimit), ms(ctlSetRef)),
         ratio(ctlSet / ctlSetRef), QStringLiteral("≤ 1.10"),
         met(ctlSet / ctlSetRef <= kSerialGoal)},
        {QStringLiteral("Peak memory, zr58ctl info"), mib(ctlPeak),
         QStringLiteral("bare core ") + mib(bareCorePeak), ratio(ctlPeak / bareCorePeak),
         QStringLiteral("≤ 1.30"), met(ctlPeak / bareCorePeak <= kMemoryGoal)},
        {QStringLiteral("Start to window shown (%1)")
             .arg(p->shownPlatform == QLatin1String("xcb") ? QStringLiteral("Xvfb")
                                                           : p->shownPlatform),
         ms(shown), QStringLiteral("bare ") + ms(bareShown), ratio(shown / bareShown),
         QStringLiteral("≤ 1.30"), met(shown / bareShown <= kShownGoal)},
    };
    // Appended in the same order as --rest prints them, with the CPU rows of the connected window
    // following directly.
    rows << restRows(*p);
    // Both figures come from the window inside this process, while the bare reference was measured
    // as a separate process over its own interval. They are rates in ms of CPU per second, which
    // makes the different lengths comparable.
    rows << QList<Row>{
        {QStringLiteral("CPU connected, idle (probe every 600 ms)"), msPerS(cpu->idleMsPerS),
         QStringLiteral("bare at rest ") + msPerS(bareRest), excess(cpu->idleMsPerS - bareRest),
         QString(), QString()},
        {QStringLiteral("CPU during a write wait"), msPerS(cpu->writeWaitMsPerS),
         QStringLiteral("bare at rest ") + msPerS(bareRest),
         excess(cpu->writeWaitMsPerS - bareRest), QString(), QString()},
        preferencesRow(*preferences),
    };
    rows += historyRows(*history);
    out << "zr58-config against zr58-sim --pace (19200 baud) and zr58-bare, medians of " << runs
        << " runs (" << restRuns << " for the CPU at rest)\n\n";
    printTable(out, rows);
    // Numbers taken from constants follow the code, but others are typed into the text: the byte
    // lists, the 5 s of idling, the 5 writes and the 20 ms between hellos. They have to be kept in
    // step by hand when the measurement changes.
    out << "\n- Wire limits: bytes × 10 bits / 19200 baud plus the prescribed waits; a wait "
        << "during which bytes travel hides them. Hello to ready: the " << kConnActionsMs
        << " ms tmrConnActions period (hello and 0x82 inside it) + " << kBringUpBytes
        << " bytes (0xBF+63, 0xC1+8, 0x80 0x3F 0x0D+13, read twice: the second reading "
        << "confirms the first). Save: the identification checked again (0xC1+8), the "
        << zr58::writeWaitMs(zr58::kDeviceBytes) << " ms write wait from the moment the "
        << kSaveWriteBytes << "-byte write is handed to the port (the write travels inside "
        << "it) + the read-back's " << kSaveReadBackBytes
        << " bytes; from the click to the box \"Данные сохранены\".\n"
        << "- zr58-sim takes the PC's bytes at once and sends each answer's first byte without "
        << "delay, so the tool may beat a wire limit a little: floors " << ms(helloFloor)
        << " (hello to ready), " << ms(saveFloor)
        << " (save). First connection after start: " << ms(window->firstHelloToReadyMs) << ".\n"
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
        << "- History: " << thousands(kHistoryEntries) << " entry files of one taximeter in a "
        << "scratch folder; listing against reading the folder's names, storing new settings "
        << "against reading the names and writing one file.\n";
    out.flush();
    return 0;
}

}  // namespace

// Exit codes: 0 when the chosen mode finished, 1 when a measurement failed or the soak run did not
// pass, 2 for bad arguments or a program that is not there. A missed goal is shown in the table
// and does not change the code.
int main(int argc, char* argv[]) {
    // A bench of the database rows, started by them: no window.
    if (argc > 1 && qstrcmp(argv[1], "--storer") == 0) {
        // This branch comes before the parser because --storer is not among its options, and
        // QCommandLineParser ends the program on an option it does not know. It is recognised as
        // the first argument and nowhere else.
        QCoreApplication app(argc, argv);
        // Drops the program's path and --storer itself, leaving the storer its own arguments.
        return runStorer(QCoreApplication::arguments().mid(2));
    }
    // Must be set before QApplication is constructed, as Qt picks its platform plugin then. It
    // replaces a value from the user's environment, so the in-process window needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    // The window's own logging would bury the table.
    QLoggingCategory::setFilterRules(QStringLiteral("zr58.*.debug=false\nzr58.*.info=false"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Measures zr58-config against zr58-sim --pace."));
    parser.addHelpOption();
    // The default is given as text and goes through the same check as a value typed by the user.
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Runs per measurement (default 7)."),
                                        QStringLiteral("N"), QStringLiteral("7"));
    const QCommandLineOption soakOption(QStringLiteral("soak"),
                                        QStringLiteral("Connect-reboot-reconnect cycles instead."),
                                        QStringLiteral("N"));
    // The defaults name siblings of this program, so a build directory works without any path
    // options.
    const QCommandLineOption configOption(QStringLiteral("config"),
                                          QStringLiteral("The zr58-config program."),
                                          QStringLiteral("PATH"), sibling("zr58-config"));
    const QCommandLineOption simOption(QStringLiteral("sim"),
                                       QStringLiteral("The zr58-sim program."),
                                       QStringLiteral("PATH"), sibling("zr58-sim"));
    const QCommandLineOption bareOption(QStringLiteral("bare"),
                                        QStringLiteral("The zr58-bare program."),
                                        QStringLiteral("PATH"), sibling("zr58-bare"));
    const QCommandLineOption ctlOption(QStringLiteral("ctl"),
                                       QStringLiteral("The zr58ctl program."),
                                       QStringLiteral("PATH"), sibling("zr58ctl"));
    const QCommandLineOption bareCoreOption(QStringLiteral("bare-core"),
                                            QStringLiteral("The zr58-bare-core program."),
                                            QStringLiteral("PATH"), sibling("zr58-bare-core"));
    const QCommandLineOption preferencesOption(QStringLiteral("preferences"),
                                               QStringLiteral("Only the preferences file's row."));
    const QCommandLineOption historyOption(
        QStringLiteral("history"),
        QStringLiteral("Only the settings history's rows, with N entries."), QStringLiteral("N"));
    const QCommandLineOption restOption(QStringLiteral("rest"),
                                        QStringLiteral("Only the CPU at rest (3 runs)."));
    const QCommandLineOption productionOption(
        QStringLiteral("production"),
        QStringLiteral("Only the production line with 1, 2, 4 and 8 cables."));
    const QCommandLineOption fleetOption(QStringLiteral("fleet"),
                                         QStringLiteral("Only the fleet check."));
    const QCommandLineOption ledgerOption(QStringLiteral("ledger"),
                                          QStringLiteral("Only the service ledger."));
    const QCommandLineOption databaseOption(
        QStringLiteral("database"),
        QStringLiteral("Only the history database (a PostgreSQL server of its own)."));
    parser.addOptions({runsOption, soakOption, preferencesOption, historyOption, restOption,
                       configOption, simOption, bareOption, ctlOption, bareCoreOption,
                       productionOption, fleetOption, ledgerOption, databaseOption});
    // Answers --help and rejects unknown options by ending the process, so the code below sees
    // well-formed arguments.
    parser.process(app);

    QTextStream err(stderr);
    // The modes exclude one another by order, not by an error: the first one tested here wins.
    // Soak comes before --runs is read, so that value has no effect on it.
    if (parser.isSet(soakOption)) {
        bool ok = false;
        // toInt clears ok for text that is not a number and for values too large for an int, so
        // both end in the message below.
        const int cycles = parser.value(soakOption).toInt(&ok);
        if (!ok || cycles < 1) {
            err << "zr58-bench: --soak wants a number of cycles" << Qt::endl;
            return 2;
        }
        return runSoak(cycles) ? 0 : 1;
    }
    bool ok = false;
    const int runs = parser.value(runsOption).toInt(&ok);
    if (!ok || runs < 1) {
        err << "zr58-bench: --runs wants a positive number" << Qt::endl;
        return 2;
    }
    // These modes need none of the external programs and are therefore handled before the check
    // that the programs exist. They work in a tree where just the bench has been built.
    if (parser.isSet(preferencesOption)) return runPreferences(runs);
    if (parser.isSet(fleetOption)) return runFleet(runs);
    if (parser.isSet(ledgerOption)) return runLedger(runs);
    if (parser.isSet(databaseOption)) return runDatabase(runs);
    if (parser.isSet(historyOption)) {
        const int entries = parser.value(historyOption).toInt(&ok);
        if (!ok || entries < 1) {
            err << "zr58-bench: --history wants a number of entries" << Qt::endl;
            return 2;
        }
        return runHistory(entries, runs);
    }
    // Filled by position, so the order must match the declaration of Programs. The members are all
    // paths of the same type, and the compiler would not notice two of them swapped.
    const Programs programs{parser.value(configOption), parser.value(simOption),
                            parser.value(bareOption), parser.value(ctlOption),
                            parser.value(bareCoreOption)};
    // All five programs are required from here on, even for a mode that might not start each of
    // them. Checking early avoids finding a gap after minutes of measuring.
    for (const QString& program :
         {programs.config, programs.sim, programs.bare, programs.ctl, programs.bareCore}) {
        // False for a missing file as well as for one without execute permission, so the message
        // covers both.
        if (!QFileInfo(program).isExecutable()) {
            err << "zr58-bench: " << program << " not found (build it, or name it)" << Qt::endl;
            return 2;
        }
    }
    // Uses a fixed 3 runs, the most the full table would grant this part, so --runs has no
    // influence here. The production line does not take it either.
    if (parser.isSet(restOption)) return runRest(programs, 3);
    if (parser.isSet(productionOption)) return runProduction(programs);
    return runTable(programs, runs);
}
