#pragma once
// What the main window is started with: the command line's choices and the places it
// reads from. Tests give their own preferences and history folders and cable finder, so
// that no test touches the user's preferences, history or a real cable.

#include <QString>
#include <functional>
#include <optional>

namespace zr58 {

struct WindowOptions {
    // Where the preferences file lives; the user's folder when empty.
    QString preferencesFolder;
    // Where the settings history lives; the user's data folder when empty.
    QString historyFolder;
    // A device to open instead of searching for the cable ("--port PATH").
    std::optional<QString> port;
    // The production mode: print the serial number and end ("-serial").
    bool serialMode = false;
    // A settings file to open once the window is shown, as the File menu opens one (a
    // .zrs file given on the command line, as a file association passes it).
    QString file;
    // Finds the cable's port when no port is given; the real search when empty.
    std::function<std::optional<QString>()> cableFinder;
};

}  // namespace zr58
