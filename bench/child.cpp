// Programs run as children of this process with fork, exec and wait4, so that each run
// gives its own peak resident memory and CPU time (QProcess reaps its children itself and
// keeps their resource usage). A child's standard output is collected; its errors go to
// /dev/null. The CPU of a child at rest is read from /proc/<pid>/task/*/schedstat, which
// counts nanoseconds (the tick-based counters are too coarse for a fraction of a ms/s).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <chrono>
#include <thread>

#include "bench.h"

namespace zr58::bench {

namespace {

double timevalMs(const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; }

// On-CPU time of every thread of a process, in nanoseconds.
std::optional<qint64> taskCpuNs(pid_t pid) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList ids = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (ids.isEmpty()) return std::nullopt;
    qint64 sum = 0;
    for (const QString& id : ids) {
        QFile file(tasks + QLatin1Char('/') + id + QStringLiteral("/schedstat"));
        if (!file.open(QIODevice::ReadOnly)) continue;  // a thread that just ended
        sum += file.readAll().split(' ').value(0).toLongLong();
    }
    return sum;
}

void sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

std::optional<ChildResult> runChild(const ChildSpec& spec) {
    QList<QByteArray> argStore{QFile::encodeName(spec.program)};
    for (const QString& argument : spec.arguments) argStore << argument.toLocal8Bit();
    QList<QByteArray> envStore;
    for (const QString& entry : spec.environment.toStringList()) envStore << entry.toLocal8Bit();
    QList<char*> argv;
    for (QByteArray& a : argStore) argv << a.data();
    argv << nullptr;
    QList<char*> envp;
    for (QByteArray& e : envStore) envp << e.data();
    envp << nullptr;
    const QByteArray folder = QFile::encodeName(spec.workingDirectory);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = ::fork();
    if (pid == 0) {  // only async-signal-safe calls until exec
        if (!folder.isEmpty() && ::chdir(folder.constData()) != 0) ::_exit(126);
        ::dup2(out[1], STDOUT_FILENO);
        if (devNull >= 0) ::dup2(devNull, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (devNull >= 0) ::close(devNull);
    if (pid < 0) {
        ::close(out[0]);
        return std::nullopt;
    }

    ChildResult result;
    double shownMs = -1;
    bool timedOut = false;
    for (;;) {
        const qint64 left = spec.timeoutMs - clock.elapsed();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0) continue;
        char buffer[512];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;  // the child closed its output: it is ending
        result.output.append(buffer, n);
        if (spec.untilShown && result.output.contains("shown\n")) {
            shownMs = clock.nsecsElapsed() / 1e6;
            break;
        }
    }
    if (spec.untilShown && shownMs >= 0 && spec.restMs > 0) {
        sleep(spec.settleMs);
        const std::optional<qint64> before = taskCpuNs(pid);
        QElapsedTimer rest;
        rest.start();
        sleep(spec.restMs);
        const std::optional<qint64> after = taskCpuNs(pid);
        const double seconds = rest.nsecsElapsed() / 1e9;
        if (before && after) result.restCpuMsPerS = (*after - *before) / 1e6 / seconds;
    }
    if (timedOut) {
        ::kill(pid, SIGKILL);
    } else if (spec.untilShown) {
        ::kill(pid, SIGTERM);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double endMs = clock.nsecsElapsed() / 1e6;
    ::close(out[0]);
    if (timedOut || (spec.untilShown && shownMs < 0)) {
        QTextStream(stderr) << spec.program << ": no end (or no window) within " << spec.timeoutMs
                            << " ms" << Qt::endl;
        return std::nullopt;
    }
    result.wallMs = spec.untilShown ? shownMs : endMs;
    result.cpuMs = timevalMs(usage.ru_utime) + timevalMs(usage.ru_stime);
    result.peakKib = usage.ru_maxrss;
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace zr58::bench
