/*
 * Reads one line, either from the controlling terminal with echo off or from standard input. The
 * terminal path opens /dev/tty itself, so it works while standard input is redirected. Outside
 * Unix there is no terminal path, and callers are told there is no terminal.
 */
#include "secretinput.h"

#include <QByteArray>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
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

std::optional<QString> readSecretFromTerminal(const QString& prompt) {
#ifdef Q_OS_UNIX
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return std::nullopt;
    const QByteArray promptBytes = prompt.toUtf8();
    [[maybe_unused]] ssize_t written = ::write(tty, promptBytes.constData(), promptBytes.size());
    termios saved{};
    const bool canHide = ::tcgetattr(tty, &saved) == 0;
    if (canHide) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // The Enter key still shows, so later output starts on a new line.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    bool ended = false;
    char byte = 0;
    while (true) {
        const ssize_t n = ::read(tty, &byte, 1);
        if (n <= 0) {
            // Input that ends after some characters still counts as a line. A bare Enter gives an
            // empty string, not nothing.
            ended = line.isEmpty();
            break;
        }
        if (byte == '\n') break;
        line.append(byte);
    }
    // The terminal keeps its settings after the program ends, so echo must be restored on every
    // way out of the loop.
    if (canHide) ::tcsetattr(tty, TCSAFLUSH, &saved);
    ::close(tty);
    if (ended) return std::nullopt;
    return withoutLineEnd(line);
#else
    Q_UNUSED(prompt);
    return std::nullopt;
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
