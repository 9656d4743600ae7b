#pragma once
// Passwords come from the terminal without echo, or as lines from standard input for
// scripts; never from the command line, where every user sees them in the process list.

#include <QString>
#include <optional>

namespace zr58::ctl {

bool standardInputIsTerminal();
// Prompts on the controlling terminal and reads one line with echo off; nothing when
// there is no terminal or it ends.
std::optional<QString> readSecretFromTerminal(const QString& prompt);
// One line of standard input without its line end; nothing at its end.
std::optional<QString> readStandardInputLine();

}  // namespace zr58::ctl
