/*
 * Compares one settings file with the newest history entry of each taximeter and reports which
 * ones hold it, without asking the taximeters themselves. fleetCheck validates the file, opens the
 * history, settles the firmware and passes all of it to checkFleet, which returns one verdict per
 * entry. The verdicts are then counted, written to a CSV report if one was asked for, and printed
 * as JSON or as text. The counts alone decide the final status, whichever output was chosen.
 */
#include "fleetcheck.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>

#include "batch.h"
#include "core/firmware.h"
#include "ctlstatus.h"
#include "form/settingscomparison.h"
#include "form/settingsconversion.h"
#include "historyaccess.h"
#include "outputfile.h"
#include "settingsfiles.h"

namespace zr58::ctl {

namespace {

constexpr qint64 kSecondsPerDay = qint64{24} * 60 * 60;

// The entry shown as the window would show it, against the file read as firmware fw:
// what differs. A field the entry's firmware has no place for is no difference of the
// taximeter's; one it could hold but holds otherwise is.
QList<FieldChange> changesOf(const HistoryEntry& entry, const QByteArray& entryFile,
                             SettingsFileKind kind, const QByteArray& file, uint16_t fw) {
    // A separate editor is built for each entry, so nothing carries over from one taximeter to the
    // next. The firmware is set before the bytes are loaded, and the entry is loaded under the
    // file's kind: the caller must already have established that both are of the same kind.
    SettingsEditor editor = SettingsEditor::headless();
    editor.state().FwVersion = entry.firmware;
    loadIntoEditor({kDone, {}, kind, entryFile}, editor);
    editor.takeMarks();
    // The direction fixes the meaning of each change: before is the taximeter's value, after is
    // the file's. The JSON output relies on it.
    const std::optional<FileComparison> comparison =
        compareSettingsFile(editor, file, fw, ChangeDirection::EditorToFile);
    if (!comparison) return {};
    // The comparison is const, so the list is copied before it is thinned. If it holds changes for
    // keys A and B and absentKeys contains B, only A is returned.
    QList<FieldChange> changes = comparison->changes;
    changes.removeIf([&comparison](const FieldChange& change) {
        return comparison->absentKeys.contains(change.key);
    });
    return changes;
}

// The wording for the console; resultWord has the words for JSON and CSV. The last case leaves the
// switch for the final return, so the function returns a value on every path.
QString resultText(FleetVerdict::Result result) {
    switch (result) {
        case FleetVerdict::Result::Matches:
            return QStringLiteral("совпадает");
        case FleetVerdict::Result::Differs:
            return QStringLiteral("отличается");
        case FleetVerdict::Result::OtherGeneration:
            break;
    }
    return QStringLiteral("другое поколение прошивки");
}

// An entry dated after now (a bench's clock set wrong) has no age to show.
const QString kFutureText = QStringLiteral("дата в будущем");

// Whole units, rounded down: 5400 seconds give "1 ч", 86399 give "23 ч", 86400 give "1 дн.". An
// entry less than an hour old shows "0 ч".
QString ageText(qint64 seconds) {
    if (seconds < 0) return kFutureText;
    if (seconds < kSecondsPerDay) return QStringLiteral("%1 ч").arg(seconds / 3600);
    return QStringLiteral("%1 дн.").arg(seconds / kSecondsPerDay);
}

// The field list is empty unless the settings differ. The age stays in signed seconds, so an entry
// dated in the future shows as a negative number instead of a note.
QJsonObject verdictJson(const FleetVerdict& verdict, const QDateTime& now) {
    QJsonArray fields;
    for (const FieldChange& change : verdict.changes) {
        fields.append(QJsonObject{{QStringLiteral("key"), change.key},
                                  {QStringLiteral("label"), change.label},
                                  {QStringLiteral("taximeter"), change.before},
                                  {QStringLiteral("file"), change.after},
                                  {QStringLiteral("unit"), change.unit}});
    }
    return {{QStringLiteral("serial"), verdict.newest.serial},
            {QStringLiteral("entry"), SettingsHistory::entryId(verdict.newest)},
            {QStringLiteral("time"), verdict.newest.when.toString(Qt::ISODateWithMs)},
            {QStringLiteral("firmware"), FirmwareVersionText(verdict.newest.firmware)},
            {QStringLiteral("age_seconds"), double(verdict.newest.when.secsTo(now))},
            {QStringLiteral("result"), resultWord(verdict.result)},
            {QStringLiteral("fields"), fields}};
}

// The cells below must keep the order of this header line. All changes of a taximeter share one
// cell, separated by "; ", so each taximeter is one record.
QByteArray reportOf(const QList<FleetVerdict>& verdicts, const QDateTime& now) {
    QByteArray text = "serial,time,firmware,age_days,result,fields,note\n";
    for (const FleetVerdict& verdict : verdicts) {
        QStringList changes;
        for (const FieldChange& change : verdict.changes) changes << changeLine(change);
        // Division drops the fraction towards zero: 200000 seconds are 2 days, but an entry one
        // hour in the future also gives 0. The note column is what tells such an entry from a
        // fresh one.
        const qint64 age = verdict.newest.when.secsTo(now);
        const QStringList cells = {verdict.newest.serial,
                                   verdict.newest.when.toString(Qt::ISODate),
                                   FirmwareVersionText(verdict.newest.firmware),
                                   QString::number(age / kSecondsPerDay),
                                   resultWord(verdict.result),
                                   changes.join(QStringLiteral("; ")),
                                   age < 0 ? kFutureText : QString()};
        QStringList quoted;
        // Each cell is quoted before the joining, so that a comma within a value is not taken for
        // a column border.
        for (const QString& cell : cells) quoted << csvField(cell);
        text += quoted.join(QLatin1Char(',')).toUtf8() + '\n';
    }
    return text;
}

}  // namespace

// These words go into both the JSON and the CSV report, so a change here alters both for whoever
// parses them.
QString resultWord(FleetVerdict::Result result) {
    switch (result) {
        case FleetVerdict::Result::Matches:
            return QStringLiteral("matches");
        case FleetVerdict::Result::Differs:
            return QStringLiteral("differs");
        case FleetVerdict::Result::OtherGeneration:
            break;
    }
    return QStringLiteral("other generation");
}

QList<FleetVerdict> checkFleet(const HistoryStore& history, const QByteArray& file,
                               SettingsFileKind kind, uint16_t fw,
                               const std::optional<QDateTime>& since) {
    QList<FleetVerdict> verdicts;
    // A folder reads names only, a database answers one query; then only the newest
    // entries' bytes are read.
    for (const HistoryEntry& newest : history.newestEntries(since)) {
        // Matches is never assigned below: a verdict starts with it and keeps it unless one of the
        // branches finds otherwise.
        FleetVerdict verdict;
        verdict.newest = newest;
        // The generation is compared first, from the entry's firmware alone: for another kind the
        // bytes are not fetched and no fields are compared.
        if (FirmwareRules(verdict.newest.firmware).fileKind() != kind) {
            verdict.result = FleetVerdict::Result::OtherGeneration;
        } else if (const QByteArray held = history.entryBytes(verdict.newest);
                   held != file || crossesLayout(fw, verdict.newest.firmware)) {
            // Equal bytes are equal settings within one layout; other bytes may still
            // show alike.
            verdict.changes = changesOf(verdict.newest, held, kind, file, fw);
            // Only a visible difference counts. An entry whose bytes differ but whose change list
            // comes back empty still matches.
            if (!verdict.changes.isEmpty()) verdict.result = FleetVerdict::Result::Differs;
        }
        verdicts << verdict;
    }
    return verdicts;
}

// Returns 0 only when every checked taximeter matches, 1 when one differs or is of another
// generation, and an error status when the check could not be made.
int fleetCheck(const CtlArguments& arguments, const Console& console) {
    // The file comes first: an unusable one ends the run before any history is opened.
    const FileVerdict file = checkSettingsFileForUse(arguments.checkFile);
    if (file.status != kDone) {
        console.error(file.message);
        return file.status;
    }
    int status = kDone;
    // When no stores come back, status has been set by the call and is returned as it is.
    const std::optional<HistoryStores> stores = openRunHistory(arguments, console, &status);
    if (!stores) return status;
    // A reference into stores, which must therefore live until the output is finished.
    const HistoryStore& history = *stores->history;
    if (history.serials().isEmpty()) {
        // Most likely the wrong folder: nothing checked is no fleet that matches.
        console.error(kEmptyHistoryText);
        return kBadInput;
    }
    // Taken once, so that the ages in the report and on the console are measured from the same
    // moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // One file is one firmware's: the one named, else the one its kind stands for.
    const uint16_t fw = fileFirmware(file, arguments.firmware);
    // This must precede the comparison, which reads the file's bytes as those of fw.
    if (const QString foreign = foreignFirmware(arguments.checkFile, file, fw);
        !foreign.isEmpty()) {
        console.error(foreign);
        return kBadInput;
    }
    // Said only when the user named no firmware, and as progress, apart from the results.
    if (!arguments.firmware) console.progress(assumedFirmwareLine(file, fw));
    const QList<FleetVerdict> verdicts =
        checkFleet(history, file.bytes, file.kind, fw, arguments.since);
    if (verdicts.isEmpty()) {
        // A mistyped --since must not read as a fleet that holds the file.
        console.error(arguments.since
                          ? QStringLiteral("С %1 ни один таксометр не читался и не "
                                           "записывался: проверять нечего")
                                .arg(QLocale::c().toString(arguments.since->toLocalTime(),
                                                           QStringLiteral("yyyy-MM-dd HH:mm")))
                          : kEmptyHistoryText);
        return kBadInput;
    }
    // The result's enumerator value is the index, so the enum must keep Matches at 0, Differs at 1
    // and OtherGeneration at 2: the outputs and the status below read the counts by these numbers.
    int counts[3] = {0, 0, 0};
    for (const FleetVerdict& verdict : verdicts) ++counts[int(verdict.result)];

    // The report is written before anything is printed, so a failed write ends the command with an
    // error and no results on the console.
    if (!arguments.reportFile.isEmpty()) {
        if (const QString problem = writeOutputFile(arguments.reportFile, reportOf(verdicts, now));
            !problem.isEmpty()) {
            console.error(QStringLiteral("Не удалось записать отчет %1: %2")
                              .arg(QDir::toNativeSeparators(arguments.reportFile), problem));
            return kBadInput;
        }
    }
    if (arguments.json) {
        QJsonArray list;
        for (const FleetVerdict& verdict : verdicts) list.append(verdictJson(verdict, now));
        console.outRaw(QJsonDocument(QJsonObject{{QStringLiteral("file"), arguments.checkFile},
                                                 {QStringLiteral("history"), history.location()},
                                                 {QStringLiteral("taximeters"), list},
                                                 {QStringLiteral("matches"), counts[0]},
                                                 {QStringLiteral("differs"), counts[1]},
                                                 {QStringLiteral("other_generation"), counts[2]}})
                           .toJson(QJsonDocument::Indented));
    } else {
        for (const FleetVerdict& verdict : verdicts) {
            const QStringList columns = entryColumns(verdict.newest);
            // All five values go into a single arg() call, which replaces the markers in one pass:
            // a "%1" inside a value stays as text.
            console.out(QStringLiteral("%1  %2  прошивка %3  %4  %5")
                            .arg(serialTitle(verdict.newest.serial), columns.at(0), columns.at(1),
                                 ageText(verdict.newest.when.secsTo(now)),
                                 resultText(verdict.result)));
            // Prints nothing for a taximeter that matches or is of another generation, as neither
            // carries changes.
            for (const FieldChange& change : verdict.changes)
                console.out(QStringLiteral("  ") + changeLine(change));
        }
        console.out(QStringLiteral("Итого: совпадают %1, отличаются %2, другое поколение %3")
                        .arg(counts[0])
                        .arg(counts[1])
                        .arg(counts[2]));
    }
    // Another generation counts against the fleet as a difference does: 10 matching, 0 differing
    // and 1 of another generation give status 1.
    return counts[1] + counts[2] == 0 ? kDone : kDiffers;
}

}  // namespace zr58::ctl
