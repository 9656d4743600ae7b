#include "secretinput.h"

#include <QByteArray>
#include <cstdio>

#include "link/terminationsignals.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace zr58::ctl {

namespace {

// Strips every trailing CR and LF, so a line ending in CR LF gives the same password as one ending
// in LF.
QString withoutLineEnd(QByteArray line) {
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    return QString::fromUtf8(line);
}

}  // namespace

bool standardInputIsTerminal() {
#ifdef Q_OS_UNIX
    return ::isatty(STDIN_FILENO) == 1;
#else
    return false;
#endif
}

namespace {

#ifdef Q_OS_UNIX
// Waits for the terminal to have input; false when a termination signal came first.
bool waitForInput(int tty) {
    // Also woken now and then: a signal may come to another thread.
    constexpr int kRecheckMs = 200;
    while (!TerminationSignals::wasRequested()) {
        pollfd watched[2] = {{tty, POLLIN, 0}, {TerminationSignals::wakeDescriptor(), POLLIN, 0}};
        const int ready = ::poll(watched, watched[1].fd < 0 ? 1 : 2, kRecheckMs);
        if (ready < 0 && errno != EINTR) return true;  // the read says what is wrong
        if (ready > 0 && (watched[1].revents & POLLIN) != 0) return false;
        if (ready > 0 && watched[0].revents != 0) return true;
    }
    return false;
}
#endif

}  // namespace

SecretLine readSecretFromTerminal(const QString& prompt) {
#ifdef Q_OS_UNIX
    if (TerminationSignals::wasRequested()) return {SecretLine::End::Interrupted, {}};
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return {};
    const QByteArray promptBytes = prompt.toUtf8();
    [[maybe_unused]] ssize_t written = ::write(tty, promptBytes.constData(), promptBytes.size());
    termios saved{};
    const bool canHide = ::tcgetattr(tty, &saved) == 0;
    if (canHide) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    SecretLine::End end = SecretLine::End::Typed;
    char byte = 0;
    while (true) {
        if (!waitForInput(tty)) {
            end = SecretLine::End::Interrupted;
            break;
        }
        const ssize_t n = ::read(tty, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A closed terminal hangs up the read and sends SIGHUP, in either order.
            if (TerminationSignals::wasRequested()) {
                end = SecretLine::End::Interrupted;
            } else if (line.isEmpty()) {
                end = SecretLine::End::NoLine;
            }
            break;
        }
        if (byte == '\n') break;
        line.append(byte);
    }
    if (canHide) ::tcsetattr(tty, TCSAFLUSH, &saved);
    // The line the prompt stands on ends, as the Enter key would have ended it.
    if (end == SecretLine::End::Interrupted) {
        [[maybe_unused]] ssize_t newline = ::write(tty, "\n", 1);
    }
    ::close(tty);
    if (end != SecretLine::End::Typed) return {end, {}};
    return {end, withoutLineEnd(line)};
#else
    Q_UNUSED(prompt);
    return {};
#endif
}

std::optional<QString> readStandardInputLine() {
    QByteArray line;
    int c = 0;
    // An int keeps EOF apart from the byte 0xFF.
    while ((c = std::getchar()) != EOF) {
        if (c == '\n') return withoutLineEnd(line);
        line.append(char(c));
    }
    if (line.isEmpty()) return std::nullopt;
    return withoutLineEnd(line);
}

}  // namespace zr58::ctl
