#include "terminationsignals.h"

#include <QCoreApplication>
#include <atomic>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#endif

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace zr58 {

namespace {
std::atomic_bool g_everRequested{false};
}  // namespace

#ifdef Q_OS_UNIX
namespace {

int g_signalSocket[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onTerminationSignal(int signal) {
    // A second signal while closing ends the process at once.
    std::signal(signal, SIG_DFL);
    g_everRequested = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalSocket[1], &byte, 1);
}

}  // namespace
#endif

#ifdef Q_OS_WIN
namespace {

std::atomic<TerminationSignals*> g_instance{nullptr};
std::atomic_bool g_requested{false};
// Set once the program has ended the way it chose (the instance is gone).
HANDLE g_finished = nullptr;

// Runs on a thread of its own that the system starts for each console event.
BOOL WINAPI OnConsoleControl(DWORD event) {
    TerminationSignals* instance = g_instance.load();
    // A second Ctrl+C while closing ends the process at once, as the default handler does.
    if (!instance || g_requested.exchange(true)) return FALSE;
    g_everRequested = true;
    QMetaObject::invokeMethod(
        instance, [instance] { Q_EMIT instance->requested(); }, Qt::QueuedConnection);
    // Closing the console window, logging off and shutting down end the process as soon
    // as this returns: it waits for the program to finish first (the system allows a few
    // seconds before it ends the process anyway).
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::WaitForSingleObject(g_finished, INFINITE);
    return TRUE;
}

}  // namespace
#endif

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}

TerminationSignals::~TerminationSignals() {
#ifdef Q_OS_UNIX
    for (const int signal : kSignals) std::signal(signal, SIG_DFL);
#endif
#ifdef Q_OS_WIN
    TerminationSignals* self = this;
    if (g_instance.compare_exchange_strong(self, nullptr)) {
        ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
        ::SetEvent(g_finished);
    }
#endif
}

bool TerminationSignals::install() {
#ifdef Q_OS_UNIX
    if (g_signalSocket[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSocket) != 0) {
        return false;
    }
    auto* notifier = new QSocketNotifier(g_signalSocket[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_signalSocket[0], &byte, 1);
        Q_EMIT requested();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool caught = true;
    for (const int signal : kSignals) caught = ::sigaction(signal, &action, nullptr) == 0 && caught;
    return caught;
#elif defined(Q_OS_WIN)
    // Ctrl+C, Ctrl+Break and closing the console window, as SIGINT and SIGTERM elsewhere.
    if (!g_finished) g_finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    TerminationSignals* none = nullptr;
    if (!g_finished || !g_instance.compare_exchange_strong(none, this)) return false;
    ::ResetEvent(g_finished);
    g_requested = false;
    if (::SetConsoleCtrlHandler(OnConsoleControl, TRUE)) return true;
    g_instance = nullptr;
    return false;
#else
    return false;
#endif
}

bool TerminationSignals::wasRequested() { return g_everRequested; }

int TerminationSignals::wakeDescriptor() {
#ifdef Q_OS_UNIX
    return g_signalSocket[0];
#else
    return -1;
#endif
}

}  // namespace zr58
