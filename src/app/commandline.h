#pragma once
// The program's command line, read once before anything else starts: the window's
// options and the developer options, or an answer to print and an exit status
// (--help, --version, a mistake). Reading needs no application object and no display.
//
// "-serial" is the production mode only as the first argument, in any letter case;
// anywhere else it is ignored. Qt's own options (-platform, -style, ...) pass through to
// the application object.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "ui/windowoptions.h"

namespace zr58 {

// For screenshots and the benchmark.
struct DeveloperOptions {
    std::optional<uint16_t> firmware;  // --show-firmware X.Y: gate the window for it
    std::optional<int> tab;            // --show-tab N: open tab N once shown
    bool reportShown = false;          // --report-shown: print "shown" once painted
};

// The program ends at once: text goes to standard output when status is 0, else to
// standard error.
struct CommandLineExit {
    int status = 0;
    QString text;
};

struct CommandLine {
    WindowOptions window;  // port and production mode; the rest stays at its defaults
    DeveloperOptions developer;
    std::optional<CommandLineExit> exit;
};

inline constexpr int kTabCount = 3;
// The exit status of a mistake; in the production mode the one of its failures, so that
// a production line never takes a mistake for a serial number.
inline constexpr int kUsageStatus = 2;
inline constexpr int kSerialFailureStatus = -1;

// arguments as main gets them, the program's name first.
CommandLine parseCommandLine(const QStringList& arguments);

// The --help text: every option with what it does.
QString usageText();

}  // namespace zr58
