#pragma once
// zr58-bench: how fast and how lean the configurator is against the simulated taximeter
// at the real 19200-baud byte rate. The in-process parts drive the main window offscreen
// against a Taximeter of the same process (or a zr58-sim process where the simulator's
// own CPU must stay out of the count); the process parts run zr58-config and zr58-sim
// as programs. Every figure is a median of several runs.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zr58::bench {

inline constexpr double kByteMs = 10.0 * 1000.0 / 19200.0;  // start, 8 data and stop bits

// Programs the process measurements start.
struct Programs {
    QString config;  // zr58-config
    QString sim;     // zr58-sim
    QString bench;   // this program, for its --bare mode
};

// --- measuring --------------------------------------------------------------------

double Median(QList<double> values);
// User plus system CPU time of this process so far, in milliseconds.
double ProcessCpuMs();
// A "Vm...:" line of /proc/<pid>/status ("self" for this process), in KiB.
std::optional<long> ProcStatusKib(const QString& pid, const char* key);
// Runs the event loop for ms milliseconds.
void Pump(int ms);
// Runs the event loop until done() holds; false after timeoutMs.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);

// --- the measurements ---------------------------------------------------------------

struct WindowTimes {
    QList<double> helloToReadyMs;  // runs after the first
    double firstHelloToReadyMs = 0;
    QList<double> exchangeMs;  // from the first read's command byte until ready
    QList<double> saveMs;
};
// The window with a paced 4.1 taximeter in this process.
std::optional<WindowTimes> MeasureWindow(int runs);

struct CpuLoad {
    double idleMsPerS = 0;       // connected, only the liveness probe running
    double writeWaitMsPerS = 0;  // inside the wait after a 76-byte write
};
// The window in this process, the taximeter a zr58-sim process.
std::optional<CpuLoad> MeasureCpu(const Programs& programs);

struct ProcessTimes {
    QList<double> serialCycleMs;
    QList<double> bareQtMs;
};
std::optional<ProcessTimes> MeasureSerialCycle(const Programs& programs, int runs);

// Peak resident memory (VmHWM) of zr58-config connected to a taximeter, in KiB.
std::optional<QList<double>> MeasurePeakMemory(const Programs& programs, int runs);

// Connect, reboot, reconnect `cycles` times; false when the resident memory grew.
bool RunSoak(int cycles);

// A bare Qt application: start, show a widget, quit.
int RunBare(int argc, char* argv[]);

}  // namespace zr58::bench
