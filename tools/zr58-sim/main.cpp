// zr58-sim: a simulated ZR-58 taximeter on a pseudo-terminal, for trying the configurator
// without hardware. Prints the slave device path as its first line (and the new path
// after each replug), then runs until SIGTERM or SIGINT, which remove the --link symlink.

#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <cstdio>

#include "core/firmware.h"
#include "sim/taximeter.h"

namespace {

// Element 1 is written by the signal handler and element 0 is watched by the event loop. It is
// global because a handler receives nothing but the signal number.
int g_signalPipe[2] = {-1, -1};

// Keeps to a single write(), which is allowed inside a signal handler; Qt calls, allocation and
// locks are not.
void onSignal(int) {
    const char byte = 1;
    // The result has no use here, since a handler could not report a failure; naming it avoids a
    // warning about an ignored return value.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Signals arrive on a socket so that the quit happens on the event loop, not in a handler.
bool catchTermination(QCoreApplication& app) {
    // The pair has to exist before the handlers are installed below, or an early signal would
    // write to descriptor -1 and be lost.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return false;
    // The app owns the notifier and deletes it, so no pointer to it is kept.
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted carry on after the signal instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    // The default action would end the process at the next printed path, before main could call
    // stop() and take the link away.
    std::signal(SIGPIPE, SIG_IGN);  // a reader of our stdout may go away first
    return ::sigaction(SIGTERM, &action, nullptr) == 0 &&
           ::sigaction(SIGINT, &action, nullptr) == 0;
}

// The options may be used only while error is empty; a failed parse leaves them half filled.
struct Parsed {
    zr58::sim::Options options;
    QString error;
};

// An option that was not given counts as success and leaves target at its default. The whole text
// must be a number, so "250" is taken and "250ms" is refused with target untouched. Negative
// numbers pass here; checkOptions refuses them where they make no sense, as for the intervals.
bool intValue(const QCommandLineParser& parser, const QString& name, int& target) {
    if (!parser.isSet(name)) return true;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (ok) target = value;
    return ok;
}

// Reads the options in a fixed order and returns at the first bad one, so one mistake is reported
// per run. The form of each text is checked here; checkOptions then judges the values.
Parsed parseArguments(const QCoreApplication& app) {
    using zr58::parseFirmwareVersion;
    using zr58::sim::parseHexWord;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated ZR-58 taximeter on a pseudo-terminal"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QList<QCommandLineOption> list = {
        {QStringLiteral("firmware"), QStringLiteral("Firmware version X.Y (default 4.1)."),
         QStringLiteral("X.Y")},
        {QStringLiteral("block-firmware"),
         QStringLiteral("Firmware word in the settings memory, X.Y."), QStringLiteral("X.Y")},
        {QStringLiteral("block-word"),
         QStringLiteral("Raw firmware word in the settings memory, hex."), QStringLiteral("HEX")},
        {QStringLiteral("password"), QStringLiteral("Password of the taximeter (default none)."),
         QStringLiteral("TEXT")},
        {QStringLiteral("serial"), QStringLiteral("Serial number, six digits (default 001234)."),
         QStringLiteral("DIGITS")},
        {QStringLiteral("crc"), QStringLiteral("CRC word, hex (default 0x1A2B)."),
         QStringLiteral("HEX")},
        {QStringLiteral("ident-version"),
         QStringLiteral("Version byte of the identification record, hex (a damaged one: 0x00)."),
         QStringLiteral("HEX")},
        {QStringLiteral("ident-silent"), QStringLiteral("Leave the identification unanswered.")},
        {QStringLiteral("settings"),
         QStringLiteral("Settings file (.zrs) laid over the default memory."),
         QStringLiteral("FILE")},
        {QStringLiteral("memory"),
         QStringLiteral("Keep the settings memory in FILE: read at start when it exists, "
                        "written after every write, as the taximeter's memory keeps it "
                        "through a power cycle."),
         QStringLiteral("FILE")},
        {QStringLiteral("link"), QStringLiteral("Keep a symlink to the device here."),
         QStringLiteral("PATH")},
        {QStringLiteral("trace"), QStringLiteral("Record every byte each way."),
         QStringLiteral("FILE")},
        {QStringLiteral("pace"), QStringLiteral("Send at the 19200-baud byte rate.")},
        {QStringLiteral("hello-interval"), QStringLiteral("Hello period (default 250)."),
         QStringLiteral("MS")},
        {QStringLiteral("idle-drop"), QStringLiteral("Silence that drops a login (default 3000)."),
         QStringLiteral("MS")},
        {QStringLiteral("code-wait"), QStringLiteral("Wait for a password code (default 20000)."),
         QStringLiteral("MS")},
        {QStringLiteral("stop-after"), QStringLiteral("Stop answering after N reads."),
         QStringLiteral("N")},
        {QStringLiteral("short-answers"), QStringLiteral("Answer every read one byte short.")},
        {QStringLiteral("corrupt-readback"),
         QStringLiteral("Flip a byte of the first read after each write.")},
        {QStringLiteral("reboot-at"), QStringLiteral("Reboot this long after start."),
         QStringLiteral("MS")},
        {QStringLiteral("unplug-at"), QStringLiteral("Unplug this long after start."),
         QStringLiteral("MS")},
        {QStringLiteral("replug-after"),
         QStringLiteral("Replug this long after an unplug (default 1000)."), QStringLiteral("MS")},
        {QStringLiteral("garbage-at"),
         QStringLiteral("Send a burst of garbage this long after start."), QStringLiteral("MS")},
        {QStringLiteral("flip"),
         QStringLiteral("Invert one bit of one answer: readN or identN (the n-th of its kind, "
                        "from 1), the byte of that answer, the bit 0-7; may be repeated."),
         QStringLiteral("ANSWER:OFFSET:BIT")},
        {QStringLiteral("garbage-count"),
         QStringLiteral("Bytes in the garbage burst (default 16)."), QStringLiteral("N")},
    };
    parser.addOptions(list);
    // Handles --help, --version and unknown options itself by printing and ending the process, so
    // the code below sees only options from the list.
    parser.process(app);

    Parsed result;
    zr58::sim::Options& o = result.options;
    // Stores the message and hands back the result, so that a check can leave the function in a
    // single statement.
    auto fail = [&result](const QString& text) {
        result.error = text;
        return result;
    };
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected arguments"));
    if (parser.isSet(QStringLiteral("firmware"))) {
        const auto word = parseFirmwareVersion(parser.value(QStringLiteral("firmware")));
        if (!word) return fail(QStringLiteral("--firmware wants a version like 4.1"));
        o.firmware = *word;
    }
    // This option and --block-word both fill blockWord, and the one read later wins: with
    // --block-firmware 4.1 --block-word 0xFFFF the word is 0xFFFF. Without either it stays unset,
    // which differs from a word of zero.
    if (parser.isSet(QStringLiteral("block-firmware"))) {
        o.blockWord = parseFirmwareVersion(parser.value(QStringLiteral("block-firmware")));
        if (!o.blockWord) return fail(QStringLiteral("--block-firmware wants a version like 4.1"));
    }
    // Takes any 16-bit word, even one that is no valid version, because checkOptions looks only at
    // firmware.
    if (parser.isSet(QStringLiteral("block-word"))) {
        o.blockWord = parseHexWord(parser.value(QStringLiteral("block-word")));
        if (!o.blockWord) return fail(QStringLiteral("--block-word wants a hex word like 0xFFFF"));
    }
    if (parser.isSet(QStringLiteral("crc"))) {
        const auto crc = parseHexWord(parser.value(QStringLiteral("crc")));
        if (!crc) return fail(QStringLiteral("--crc wants a hex word like 0x1A2B"));
        o.crc = *crc;
    }
    if (parser.isSet(QStringLiteral("ident-version"))) {
        const auto byte = parseHexWord(parser.value(QStringLiteral("ident-version")));
        // parseHexWord accepts up to four digits, so 0x100 gets this far and must be refused
        // before the cast would cut it to 0x00.
        if (!byte || *byte > 0xFF) return fail(QStringLiteral("--ident-version wants a hex byte"));
        o.identVersion = static_cast<uint8_t>(*byte);
    }
    o.identSilent = parser.isSet(QStringLiteral("ident-silent"));
    if (parser.isSet(QStringLiteral("password")))
        o.password = parser.value(QStringLiteral("password"));
    // The isSet test matters: value() of an absent option is an empty string, which would replace
    // the default serial and then fail in checkOptions.
    if (parser.isSet(QStringLiteral("serial"))) o.serial = parser.value(QStringLiteral("serial"));
    // The four texts from here on are empty by default, so an absent option can be copied without
    // a test.
    o.settingsFile = parser.value(QStringLiteral("settings"));
    o.memoryFile = parser.value(QStringLiteral("memory"));
    o.linkPath = parser.value(QStringLiteral("link"));
    o.traceFile = parser.value(QStringLiteral("trace"));
    o.pace = parser.isSet(QStringLiteral("pace"));
    o.shortAnswers = parser.isSet(QStringLiteral("short-answers"));
    o.corruptReadBacks = parser.isSet(QStringLiteral("corrupt-readback"));
    // values() gives every occurrence of a repeated option, where value() would give only the
    // last.
    for (const QString& text : parser.values(QStringLiteral("flip"))) {
        const std::optional<zr58::sim::BitFlip> flip = zr58::sim::parseBitFlip(text);
        if (!flip) return fail(QStringLiteral("--flip wants ANSWER:OFFSET:BIT like read1:16:0"));
        o.flips.append(*flip);
    }
    // Pairs each option with the field it fills. The pointers lead into result, which outlives the
    // loop below.
    const std::pair<QString, int*> numbers[] = {
        {QStringLiteral("hello-interval"), &o.helloIntervalMs},
        {QStringLiteral("idle-drop"), &o.idleDropMs},
        {QStringLiteral("code-wait"), &o.codeWaitMs},
        {QStringLiteral("stop-after"), &o.stopAnsweringAfter},
        {QStringLiteral("reboot-at"), &o.rebootAtMs},
        {QStringLiteral("unplug-at"), &o.unplugAtMs},
        {QStringLiteral("replug-after"), &o.replugAfterMs},
        {QStringLiteral("garbage-at"), &o.garbageAtMs},
        {QStringLiteral("garbage-count"), &o.garbageCount},
    };
    for (const auto& [name, target] : numbers) {
        if (!intValue(parser, name, *target))
            return fail(QStringLiteral("--%1 wants a number").arg(name));
    }
    // Values are judged last, when all fields are final: --hello-interval 0 is a number and passes
    // intValue, but is refused here. The empty text for good options doubles as the sign of
    // success.
    result.error = zr58::sim::checkOptions(o);
    return result;
}

}  // namespace

// The exit code is 2 for bad arguments and 1 for a failed start; otherwise it is that of the event
// loop, 0 after a termination signal.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Name and version are set before parsing because --version prints them from inside
    // parseArguments.
    QCoreApplication::setApplicationName(QStringLiteral("zr58-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZR58_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);

    const Parsed parsed = parseArguments(app);
    if (!parsed.error.isEmpty()) {
        err << "zr58-sim: " << parsed.error << Qt::endl;
        return 2;
    }
    // Comes before start(), which places the symlink: an uncaught signal after that would kill the
    // process and leave the link behind. A signal that arrives before exec() waits in the socket
    // until the loop runs.
    if (!catchTermination(app)) {
        err << "zr58-sim: cannot catch termination signals" << Qt::endl;
        return 1;
    }
    zr58::sim::Taximeter taximeter(parsed.options);
    // start() does not emit replugged, so the first path is printed separately below.
    QObject::connect(&taximeter, &zr58::sim::Taximeter::replugged, &app,
                     [&out](const QString& path) { out << path << Qt::endl; });
    QString error;
    if (!taximeter.start(&error)) {
        err << "zr58-sim: " << error << Qt::endl;
        return 1;
    }
    // Qt::endl also flushes, so a script reading through a pipe gets the path at once and not when
    // the buffer fills.
    out << taximeter.slavePath() << Qt::endl;
    const int code = app.exec();
    // Removes the link before leaving; the destructor calls stop() again and then finds nothing
    // left to close.
    taximeter.stop();
    return code;
}
