/*
 * Converts text to UTF-8, sends results to stdout and messages to stderr, and flushes after each
 * write so that a pipe's reader gets the text at once.
 */
#include "console.h"

#include <cstdio>

namespace zr58::ctl {

namespace {

void writeLine(std::FILE* stream, const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

Console Console::forCable(const QString& name) const {
    // Only m_quiet carries over, so a prefix already set is replaced, not extended.
    Console console(m_quiet);
    console.m_prefix = name + QStringLiteral(": ");
    return console;
}

void Console::out(const QString& line) const { writeLine(stdout, named(line)); }

void Console::outRaw(const QByteArray& text) const {
    // Neither prefix nor line end is added here.
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

void Console::progress(const QString& line) const {
    if (!m_quiet) writeLine(stderr, named(line));
}

void Console::error(const QString& line) const { writeLine(stderr, named(line)); }

}  // namespace zr58::ctl
