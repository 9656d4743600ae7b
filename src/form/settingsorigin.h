#pragma once
// Where a set of settings came from: the taximeter (with its serial), a settings file, a
// history entry, or the technician's edits over one of these. The window says it in its
// status bar and on the settings sheet; zr58ctl and the history name it in their reports.

#include <QDateTime>
#include <QString>

namespace zr58 {

enum class SettingsOriginKind {
    Defaults,      // the window's design values, nothing read or loaded
    Taximeter,     // read from (or verified in) the taximeter `serial`
    File,          // loaded from or saved to the settings file `path`
    HistoryEntry,  // a history entry of taximeter `serial`, stored at `time`
};

struct SettingsOrigin {
    SettingsOriginKind kind = SettingsOriginKind::Defaults;
    QString serial;  // Taximeter, HistoryEntry
    QString path;    // File, HistoryEntry (the entry's file)
    QDateTime time;  // HistoryEntry: stored at; Taximeter: written and verified at (else read)
    // Changed by the technician since they came from there (not yet in any taximeter or file).
    bool edited = false;

    friend bool operator==(const SettingsOrigin&, const SettingsOrigin&) = default;
};

}  // namespace zr58
