// Small measuring helpers: medians, CPU time, /proc status lines, event-loop waits.

#include <sys/resource.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>

#include "bench.h"

namespace zr58::bench {

// Sorts its own copy, so the caller's list keeps its order. {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5;
// an empty list gives 0.
double median(QList<double> values) {
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double processCpuMs() {
    rusage usage{};
    // Counts all threads of this process, but not its children.
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::optional<long> procStatusKib(const QString& pid, const char* key) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The colon keeps a key from matching a longer name that begins with it.
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith(prefix)) continue;
        // "VmHWM:\t  5120 kB" leaves "5120"; the unit is dropped.
        const QByteArray number = line.mid(prefix.size()).trimmed().split(' ').value(0);
        bool ok = false;
        const long value = number.toLong(&ok);
        if (ok) return value;
    }
    return std::nullopt;
}

// Blocks the caller but not the thread's events: timers and slots still run meanwhile.
void pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    // A light poll: the measured moments come from signals, not from this loop.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // The timeout is checked only on a tick, so a slow done() can overrun it.
        if (done() || clock.elapsed() > timeoutMs) loop.quit();
    });
    poll.start();
    loop.exec();
    // Asked again after the loop, so done() must stay true once met and bear repeated calls.
    return done();
}

}  // namespace zr58::bench
