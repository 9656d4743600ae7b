#pragma once
// The fleet check: whether every taximeter of the settings history holds a settings file
// (the approved tariff), judged by its newest entry. A fleet operator points it at the
// benches' shared history folder, at copies of their folders, or at the fleet's database.

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "console.h"
#include "core/firmware.h"
#include "ctlcommandline.h"
#include "form/settingslisting.h"
#include "storage/settingshistory.h"

namespace zr58::ctl {

struct FleetVerdict {
    enum class Result { Matches, Differs, OtherGeneration };
    HistoryEntry newest;
    Result result = Result::Matches;
    QList<FieldChange> changes;  // Differs: taximeter → file, in the window's words
};

// The newest entry of each taximeter seen since `since` (every one when unset), judged
// against the file's checked bytes and kind, read as a file of firmware fw: an entry of
// another layout is compared through the carry of the file onto it. In the order of
// their serial numbers.
QList<FleetVerdict> checkFleet(const HistoryStore& history, const QByteArray& file,
                               SettingsFileKind kind, uint16_t fw,
                               const std::optional<QDateTime>& since);

// "matches", "differs", "other generation": the words of the report and of --json.
QString resultWord(FleetVerdict::Result result);

int fleetCheck(const CtlArguments& arguments, const Console& console);

}  // namespace zr58::ctl
