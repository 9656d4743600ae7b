#pragma once
// Passwords come from the terminal without echo, or as lines from standard input for
// scripts; never from the command line, where every user sees them in the process list.

#include <QString>
#include <optional>

namespace zr58::ctl {

bool standardInputIsTerminal();

struct SecretLine {
    enum class End { Typed, NoLine, Interrupted };
    End end = End::NoLine;  // NoLine: no terminal, or it ended
    QString text;
};
// Prompts on the controlling terminal and reads one line with echo off. Ctrl+C, SIGTERM
// and SIGHUP end it at once (Interrupted); the terminal is as it was before either way.
SecretLine readSecretFromTerminal(const QString& prompt);
// One line of standard input without its line end; nothing at its end.
std::optional<QString> readStandardInputLine();

}  // namespace zr58::ctl
