// Fuzz target for the command lines of both programs. Input: one byte that picks the
// program (even: zr58-config, odd: zr58ctl), then the arguments in UTF-8, each ended by a
// NUL byte. Properties:
// - a line is either accepted or answered at once, with a status the manual names and a
//   text of the right form (the usage, the version, or the program's name and a mistake);
// - whatever is accepted lies in its option's range;
// - an accepted line means what the plain line written from its result means (options
//   as --name=value, operands after "--");
// - zr58-config ignores "-serial" anywhere but first.

#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/commandline.h"
#include "core/firmware.h"
#include "ctl/ctlcommandline.h"

using namespace zr58;

namespace {

// Aborts on a violated property, because a crash is how the fuzzer notices a failing input. Each
// argument is printed in its own brackets, so an empty one still shows as [].
void require(bool condition, const char* what, const QStringList& arguments) {
    if (condition) return;
    std::fprintf(stderr, "property violated: %s %s\n", what,
                 qUtf8Printable(QLatin1Char('[') + arguments.join(QStringLiteral("] [")) +
                                QLatin1Char(']')));
    std::abort();
}

// Writes the high byte and the low byte as decimal numbers: 0x0401 becomes "4.1" and 0x010A
// becomes "1.10".
QString versionText(uint16_t fw) { return QStringLiteral("%1.%2").arg(fw >> 8).arg(fw & 0xFF); }

// Compares presence of the exit first; once both sides agree on it, testing a.exit alone is enough
// before both are dereferenced.
bool sameResult(const CommandLine& a, const CommandLine& b) {
    const bool sameExit =
        a.exit.has_value() == b.exit.has_value() &&
        (!a.exit || (a.exit->status == b.exit->status && a.exit->text == b.exit->text));
    return sameExit && a.window.port == b.window.port &&
           a.window.serialMode == b.window.serialMode &&
           a.developer.firmware == b.developer.firmware && a.developer.tab == b.developer.tab &&
           a.developer.reportShown == b.developer.reportShown;
}

// Derives what it can from the raw arguments, then parses variations of the line and compares
// whole results. The pick only chooses where the extra "-serial" goes.
void checkConfig(const QStringList& arguments, uint8_t pick) {
    const CommandLine line = parseCommandLine(arguments);
    require(sameResult(line, parseCommandLine(arguments)), "the same line, the same result",
            arguments);
    // Worked out here without the parser, so the two can disagree. The size test comes first
    // because a line may hold the program name alone.
    const bool serial = arguments.size() > 1 &&
                        arguments[1].compare(QLatin1String("-serial"), Qt::CaseInsensitive) == 0;
    // Checked before the exit is looked at, so the mode must be set correctly even on a line that
    // is answered with a mistake.
    require(line.window.serialMode == serial, "the production mode is -serial first", arguments);

    // "-serial" after the first argument changes nothing.
    if (arguments.size() >= 2) {
        QStringList more = arguments;
        // With n arguments the position runs from 2 to n, where n appends. For n = 3 and pick = 5
        // it is 2 + 5 % 2 = 3, the end. The size check above also keeps the divisor from being
        // zero.
        more.insert(2 + pick % (arguments.size() - 1), QStringLiteral("-SeRiAl"));
        require(sameResult(line, parseCommandLine(more)), "-serial but first is ignored",
                arguments);
    }

    if (line.exit) {
        const CommandLineExit& exit = *line.exit;
        // The usage must match exactly; the version is known only by its form, one line that
        // begins with the program's name.
        if (exit.status == 0) {
            require(exit.text == usageText() ||
                        (exit.text.startsWith(QLatin1String("zr58-config ")) &&
                         exit.text.endsWith(u'\n') && exit.text.count(u'\n') == 1),
                    "a status 0 prints the usage or the version", arguments);
        } else {
            // The expected status depends on the first argument alone, whatever the mistake is.
            require(exit.status == (serial ? kSerialFailureStatus : kUsageStatus),
                    "a mistake's status is 2, in the production mode -1", arguments);
            require(exit.text.startsWith(QLatin1String("zr58-config: ")) &&
                        exit.text.endsWith(QStringLiteral("\n\n") + usageText()),
                    "a mistake is named, the usage follows", arguments);
        }
        // The range checks and the plain line below apply to accepted lines only.
        return;
    }
    if (line.window.port) {
        require(!line.window.port->isEmpty() && !line.window.port->startsWith(u'-'),
                "a port is a path", arguments);
    }
    if (line.developer.firmware) {
        const uint16_t fw = *line.developer.firmware;
        // The explicit bounds are checked beside the validity function, so a version that function
        // lets through still fails if it is below 0x0101 or newer than the newest supported.
        require(IsValidFirmwareVersion(fw) && fw >= 0x0101 && fw <= kNewestSupported,
                "a firmware shown is a known one", arguments);
    }
    if (line.developer.tab) {
        require(*line.developer.tab >= 0 && *line.developer.tab < kTabCount, "a tab exists",
                arguments);
    }

    // Writes the result back as a line. "-serial" has to follow the program name directly, since
    // anywhere else it is ignored and the mode would be lost. An unset option is left out, so the
    // parser has to leave it unset again.
    QStringList plain{QStringLiteral("zr58-config")};
    if (serial) plain << QStringLiteral("-serial");
    if (line.window.port) plain << QStringLiteral("--port=") + *line.window.port;
    if (line.developer.firmware)
        plain << QStringLiteral("--show-firmware=") + versionText(*line.developer.firmware);
    if (line.developer.tab)
        plain << QStringLiteral("--show-tab=") + QString::number(*line.developer.tab);
    if (line.developer.reportShown) plain << QStringLiteral("--report-shown");
    // The line has no exit at this point, so the comparison also demands that the plain line is
    // accepted.
    require(sameResult(line, parseCommandLine(plain)), "the plain line means the same", arguments);
}

// Covers the accepted arguments only; the exit status and the text belong to the parse result and
// are compared by the caller.
bool sameArguments(const ctl::CtlArguments& a, const ctl::CtlArguments& b) {
    return a.command == b.command && a.operands == b.operands && a.port == b.port &&
           a.timeoutSeconds == b.timeoutSeconds && a.traceFile == b.traceFile &&
           a.outputFile == b.outputFile && a.reportFile == b.reportFile &&
           a.firmware == b.firmware && a.count == b.count && a.json == b.json &&
           a.quiet == b.quiet && a.yes == b.yes && a.force == b.force;
}

const QStringList kCommands = {
    QStringLiteral("info"),           QStringLiteral("read"),     QStringLiteral("show"),
    QStringLiteral("diff"),           QStringLiteral("write"),    QStringLiteral("set"),
    QStringLiteral("reset-counters"), QStringLiteral("password"), QStringLiteral("batch"),
    QStringLiteral("history"),        QStringLiteral("restore"),  QStringLiteral("keys")};

void checkCtl(const QStringList& arguments) {
    const ctl::CtlParse parse = ctl::parseCtlArguments(arguments);
    // The inequality of the two flags is an exclusive or: both set fails, and so does neither. The
    // dereferences of either one further down rest on this.
    require(parse.arguments.has_value() != parse.exitStatus.has_value(),
            "a line is either accepted or answered", arguments);
    const ctl::CtlParse again = ctl::parseCtlArguments(arguments);
    require(again.exitStatus == parse.exitStatus && again.text == parse.text &&
                (!parse.arguments || sameArguments(*parse.arguments, *again.arguments)),
            "the same line, the same result", arguments);
    if (parse.exitStatus) {
        const int status = *parse.exitStatus;
        require(status == 0 || status == 2, "an answer's status is 0 or 2", arguments);
        if (status == 0) {
            // The usage is recognised by its opening words only, the version by its prefix and its
            // single line break.
            require(parse.text.startsWith(QStringLiteral("Использование: zr58ctl")) ||
                        (parse.text.startsWith(QLatin1String("zr58ctl ")) &&
                         parse.text.count(u'\n') == 1),
                    "a status 0 prints the usage or the version", arguments);
        } else {
            require(parse.text.startsWith(QLatin1String("zr58ctl: ")) &&
                        parse.text.endsWith(QStringLiteral("\nСправка: zr58ctl --help\n")),
                    "a mistake is named, the help pointed to", arguments);
        }
        return;
    }
    const ctl::CtlArguments& a = *parse.arguments;
    require(kCommands.contains(a.command), "the command is one of the manual's", arguments);
    // Zero is a valid timeout, while a count must start at one.
    require(!a.timeoutSeconds || *a.timeoutSeconds >= 0, "a timeout is not negative", arguments);
    require(!a.count || *a.count >= 1, "a count is at least 1", arguments);
    require(!a.firmware || IsValidFirmwareVersion(*a.firmware), "a firmware is a known one",
            arguments);
    // A missing port is fine; one that is given but empty is not.
    require(!a.port || !a.port->isEmpty(), "a port is named", arguments);
    require(a.command != QLatin1String("batch") || !a.reportFile.isEmpty(), "batch has its report",
            arguments);

    // The file names are plain strings rather than optionals, so an empty one means not given and
    // its option is omitted.
    QStringList plain{QStringLiteral("zr58ctl")};
    if (a.port) plain << QStringLiteral("--port=") + *a.port;
    if (a.timeoutSeconds) plain << QStringLiteral("--timeout=%1").arg(*a.timeoutSeconds);
    if (!a.traceFile.isEmpty()) plain << QStringLiteral("--trace=") + a.traceFile;
    if (!a.outputFile.isEmpty()) plain << QStringLiteral("--output=") + a.outputFile;
    if (!a.reportFile.isEmpty()) plain << QStringLiteral("--report=") + a.reportFile;
    if (a.firmware) plain << QStringLiteral("--firmware=") + versionText(*a.firmware);
    if (a.count) plain << QStringLiteral("--count=%1").arg(*a.count);
    if (a.json) plain << QStringLiteral("--json");
    if (a.quiet) plain << QStringLiteral("--quiet");
    if (a.yes) plain << QStringLiteral("--yes");
    if (a.force) plain << QStringLiteral("--force");
    // The "--" keeps an operand that looks like an option, say "--json", from being read as one
    // when the line is parsed again.
    plain << QStringLiteral("--") << a.command << a.operands;
    const ctl::CtlParse replain = ctl::parseCtlArguments(plain);
    // Acceptance is tested first, since a rejected plain line has no arguments to compare.
    require(replain.arguments && sameArguments(a, *replain.arguments),
            "the plain line means the same", arguments);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool ctl = data[0] & 1;
    QStringList arguments{ctl ? QStringLiteral("zr58ctl") : QStringLiteral("zr58-config")};
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // Splitting an empty array yields one empty part, which would turn a one-byte input into a
    // line with an empty argument instead of none.
    if (!rest.isEmpty()) {
        QList<QByteArray> parts = rest.split('\0');
        // The final NUL ends an argument rather than starting another, so the empty part after it
        // is dropped. "a", NUL, NUL still gives "a" and one empty argument.
        if (rest.endsWith('\0')) parts.removeLast();
        for (const QByteArray& part : parts) arguments << QString::fromUtf8(part);
    }
    // The lowest bit has already chosen the program, so the shift hands the other seven on as the
    // pick, 0 to 127.
    if (ctl)
        checkCtl(arguments);
    else
        checkConfig(arguments, data[0] >> 1);
    return 0;
}
