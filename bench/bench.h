#pragma once
// zr58-bench: how fast and how lean the configurator is against the simulated taximeter
// at the real 19200-baud byte rate, and against zr58-bare, a bare Qt Widgets program
// built with it. The in-process parts drive the main window offscreen against a
// Taximeter of the same process (or a zr58-sim process where the simulator's own CPU
// must stay out of the count); the process parts run zr58-config, zr58-bare and
// zr58-sim as programs, the tool and the bare program in turn. Every figure is a median.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "storage/serviceledger.h"

namespace zr58::bench {

inline constexpr double kByteMs = 10.0 * 1000.0 / 19200.0;  // start, 8 data and stop bits

// Programs the process measurements start.
struct Programs {
    QString config;    // zr58-config
    QString sim;       // zr58-sim
    QString bare;      // zr58-bare, the reference
    QString ctl;       // zr58ctl
    QString bareCore;  // zr58-bare-core, the command line's reference
};

// --- measuring --------------------------------------------------------------------

double median(QList<double> values);
// User plus system CPU time of this process so far, in milliseconds.
double processCpuMs();
// A "Vm...:" line of /proc/<pid>/status ("self" for this process), in KiB.
std::optional<long> procStatusKib(const QString& pid, const char* key);
// Runs the event loop for ms milliseconds.
void pump(int ms);
// Runs the event loop until done() holds; false after timeoutMs.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs);

// --- the measurements ---------------------------------------------------------------

struct WindowTimes {
    QList<double> helloToReadyMs;  // runs after the first
    double firstHelloToReadyMs = 0;
    QList<double> exchangeMs;  // from the first read's command byte until ready
    // From the confirming second reading's first command byte until ready.
    QList<double> confirmationMs;
    QList<double> saveMs;
    // From the click until the write's first byte: the identification checked again.
    QList<double> identityCheckMs;
};
// The window with a paced 4.1 taximeter in this process.
std::optional<WindowTimes> measureWindow(int runs);

struct CpuLoad {
    double idleMsPerS = 0;       // connected, only the liveness probe running
    double writeWaitMsPerS = 0;  // inside the wait after a 76-byte write
};
// The window in this process, the taximeter a zr58-sim process.
std::optional<CpuLoad> measureCpu(const Programs& programs);

inline constexpr int kPreferencesLines = 100000;
struct PreferencesTimes {
    QList<double> fullMs;  // read, changed and written back, kPreferencesLines lines
    QList<double> halfMs;  // the same for half as many lines
};
// The preferences file at close, in this process.
std::optional<PreferencesTimes> measurePreferences(int runs);

// --- programs as children ----------------------------------------------------------

struct ChildSpec {
    QString program;
    QStringList arguments;
    QString workingDirectory;  // empty: this program's
    QProcessEnvironment environment;
    int timeoutMs = 20000;
    bool untilShown = false;  // stop at the line "shown" (then terminate the child)
    int settleMs = 1000;      // with restMs: time after "shown" before the CPU is counted
    int restMs = 0;           // with untilShown: CPU counted over this long at rest
};

struct ChildResult {
    double wallMs = 0;  // start to exit, or start to "shown"
    double cpuMs = 0;
    long peakKib = 0;  // peak resident memory (ru_maxrss)
    bool exited = false;
    int exitCode = -1;
    QByteArray output;
    double restCpuMsPerS = -1;
};

std::optional<ChildResult> runChild(const ChildSpec& spec);

// A scratch folder with `files` files, one rewritten every changeEveryMs by a thread.
class BusyFolder {
public:
    BusyFolder(int files, int changeEveryMs);
    ~BusyFolder();
    BusyFolder(const BusyFolder&) = delete;
    BusyFolder& operator=(const BusyFolder&) = delete;
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    int m_files;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_changer;
};

// The process rows: each list holds one figure per run, tool and bare program in turn.
struct ProcessFigures {
    QList<double> serialMs, bareMs;                 // -serial cycle; bare start to exit
    QList<double> serialPeakKib, barePeakKib;       // peak memory of the same runs
    QList<double> busySerialMs, busyBareMs;         // the same in the busy folder
    QList<double> shownMs, bareShownMs;             // start to window painted
    QList<double> searchCpu, bareRestCpu;           // ms/s at rest, no cable
    QList<double> busySearchCpu, busyBareRestCpu;   // the same in the busy folder
    QList<double> ctlInfoMs, ctlSetMs, bareCoreMs;  // zr58ctl info and set; zr58-bare-core
    QList<double> ctlPeakKib, bareCorePeakKib;      // peak memory of info and zr58-bare-core
    QString shownPlatform;                          // "xcb" (Xvfb) or "offscreen"
};
std::optional<ProcessFigures> measureProcesses(const Programs& programs, int runs, int restRuns);

// The CPU at rest is taken over one period of the cable search's slow full lookup, so
// that the figure holds one.
inline constexpr int kRestMs = 10000;
inline constexpr int kBusyFiles = 5000;
inline constexpr int kBusyChangeMs = 50;

// The settings history of one taximeter holding `entries` entries, each figure per run.
struct HistoryTimes {
    int entries = 0;
    QList<double> listMs;   // SettingsHistory::entries
    QList<double> namesMs;  // reference: the folder's file names alone
    QList<double> storeMs;  // SettingsHistory::record of new settings
    QList<double> writeMs;  // reference: writing one entry's file
};
std::optional<HistoryTimes> measureHistory(int entries, int runs);
inline constexpr int kHistoryEntries = 100000;

// zr58ctl batch on `cables` cables, each a paced zr58-sim replaced by the next taximeter
// as soon as its report line is there, until every cable has done perCable.
struct ProductionTimes {
    int cables = 0;
    int taximeters = 0;
    double perMinute = 0;          // taximeters written per minute over all cables
    double cpuMsPerTaximeter = 0;  // zr58ctl's user and system CPU
};
std::optional<ProductionTimes> measureProduction(const Programs& programs, int cables,
                                                 int perCable);
inline constexpr int kProductionPerCable = 6;

// history --check over `taximeters` taximeters of `entries` entries each.
struct FleetTimes {
    int taximeters = 0;
    int entries = 0;
    QList<double> checkMs;  // ctl::checkFleet
    QList<double> namesMs;  // reference: every folder's names and its newest file read
};
std::optional<FleetTimes> measureFleet(int taximeters, int entries, int runs);

// A ledger record as large as a real one: every setting of a 4.1 taximeter before and
// after, the first changed.
LedgerRecord realisticRecord(const QDateTime& when, int n, const QString& serial);

// One taximeter's service ledger of `records` records.
struct LedgerTimes {
    int records = 0;
    int recordBytes = 0;     // the size of one record's file
    QList<double> appendMs;  // FolderLedger::append beside kLedgerUsualRecords of a taximeter
    QList<double> writeMs;   // reference: one file stored as the ledger stores it
    QList<double> appendBesideAllMs;  // FolderLedger::append beside the `records`
    QList<double> verifyMs;           // FolderLedger::verify of the whole chain
};
std::optional<LedgerTimes> measureLedger(int records, int runs);
inline constexpr int kLedgerUsualRecords = 1000;  // decades of a taximeter's services

// The history database on a server started for the run.
struct DatabaseFleetTimes {
    int taximeters = 0;
    int entries = 0;
    double loadMs = 0;       // the rows loaded by SQL
    QList<double> newestMs;  // HistoryStore::newestEntries(since), the files along
    QList<double> checkMs;   // the whole fleet check (ctl::checkFleet) over them
};
std::optional<DatabaseFleetTimes> measureDatabaseFleet(int taximeters, int entries, int runs);
inline constexpr int kDatabaseFleetTaximeters = 100000;
inline constexpr int kDatabaseFleetEntries = 20;

// `benches` processes (zr58-bench --storer) storing at once for `seconds`.
struct DatabaseBenchesResult {
    int benches = 0;
    int seconds = 0;
    int entriesTold = 0;  // entries the benches were told were stored
    int recordsTold = 0;  // records the benches were handed back
    int failed = 0;       // stores that failed
    int entryRows = 0;
    int recordRows = 0;
    int duplicateEntries = 0;   // the same settings twice in a row of a taximeter
    bool recordsMatch = false;  // the records on the server are exactly those handed back
    bool chainsIntact = false;
};
std::optional<DatabaseBenchesResult> measureDatabaseBenches(const QString& storer, int benches,
                                                            int seconds);
inline constexpr int kDatabaseBenches = 16;
inline constexpr int kDatabaseBenchSeconds = 60;
// The child of measureDatabaseBenches: URL SECONDS BENCH SERIALS QUEUE.
int runStorer(const QStringList& arguments);

// An entry and a ledger record stored, as an operation stores them.
struct DatabaseStoreTimes {
    double firstMs = 0;        // the first of a process: its connection opened
    QList<double> databaseMs;  // on a durable local server
    QList<double> folderMs;    // the folder, the reference
};
std::optional<DatabaseStoreTimes> measureDatabaseStore(int runs);

// Connect, reboot, reconnect `cycles` times; false when the resident memory grew.
bool runSoak(int cycles);

}  // namespace zr58::bench
