/*
 * Runs one parsed command line and gives back its exit status. runCommand first serves the
 * commands that need no session of their own, hands batch over to runBatch, and only then makes
 * one ConsoleSession for the rest. Those commands go through connect, whose read fills the
 * session's editor; that editor is the state they share, and a changing command lists it before
 * touching it so that the difference can be printed afterwards. write and restore meet in
 * writeFile, which ends in writeShown like set does: build the block, compare, save, report. A
 * status other than kDone ends a command at once, and arguments and files are checked before the
 * wait for a taximeter wherever that is possible.
 */
#include "commands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <variant>

#include "batch.h"
#include "consolesession.h"
#include "core/firmware.h"
#include "core/numbertext.h"
#include "core/settingsfile.h"
#include "ctlstatus.h"
#include "databasecommands.h"
#include "fleetcheck.h"
#include "form/settingscomparison.h"
#include "form/settingsconversion.h"
#include "form/settingslisting.h"
#include "form/settingsvalues.h"
#include "historyaccess.h"
#include "ledgercommands.h"
#include "ledgerprotocol.h"
#include "link/terminationsignals.h"
#include "operations/deviceoperations.h"
#include "outputfile.h"
#include "secretinput.h"
#include "settingsfiles.h"
#include "storage/databaseaddress.h"
#include "storage/settingsfileio.h"
#include "storage/settingshistory.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zr58::ctl {

namespace {

// Keeps the order of the fields. Where one side of a comparison comes from a file, both sides pass
// through here, so that a field the taximeter lists outside the Settings section does not count as
// a difference.
QList<ListedField> settingsOnly(const QList<ListedField>& fields) {
    QList<ListedField> settings;
    for (const ListedField& field : fields) {
        if (field.section == ListedSection::Settings) settings.append(field);
    }
    return settings;
}

void printListing(const Console& console, const QList<ListedField>& fields) {
    for (const ListedField& field : fields) console.out(listingLine(field));
}

// QJsonObject keeps its keys sorted, so the order of the insert calls in the commands does not
// show in the output. The indented form ends in a line end of its own, which is why the bytes go
// out raw.
void printJson(const Console& console, const QJsonObject& object) {
    console.outRaw(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// Only prints: the callers test the same list again to choose their status. The two texts come
// from the caller because an empty list does not mean the same everywhere, as in diff when some
// fields could not be compared.
void printChanges(const Console& console, const QList<FieldChange>& changes, const QString& heading,
                  const QString& none) {
    if (changes.isEmpty()) {
        console.out(none);
        return;
    }
    console.out(heading);
    for (const FieldChange& change : changes)
        console.out(QStringLiteral("  ") + changeLine(change));
}

// Prints the editor's messages (a failed build's error lines), one line each.
void printMessages(const Console& console, const QStringList& messages) {
    for (const QString& message : messages) {
        // One message may hold several lines and may end in a line end; skipping empty parts turns
        // "a\nb\n" into two lines with no blank one after them.
        for (const QString& line : message.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            console.error(line);
        }
    }
}

// Writes a settings file where -o says: "-" is standard output, any other path by the
// rule of every output (outputfile.h). The file actually written is named.
int saveOutput(const QString& requested, const QByteArray& bytes, const Console& console) {
    // Tested before settingsOutputPath gets the name, so that "-" is not treated as a path. No
    // message follows the bytes here, whereas a named file is confirmed.
    if (requested == QLatin1String("-")) {
        console.outRaw(bytes);
        return kDone;
    }
    const QString path = settingsOutputPath(requested);
    const QString shown = QDir::toNativeSeparators(path);
    // The problem text is empty on success. A file that cannot be written gives kBadInput, which
    // keeps it apart from the statuses of a failed taximeter.
    if (const QString problem = writeOutputFile(path, bytes); !problem.isEmpty()) {
        console.error(QStringLiteral("Не удалось сохранить настройки таксометра в файл %1: %2")
                          .arg(shown, problem));
        return kBadInput;
    }
    console.progress(QStringLiteral("Настройки таксометра сохранены в файл %1").arg(shown));
    return kDone;
}

// Connects and reads; reports why not.
int connect(ConsoleSession& session, const CtlArguments& arguments, const Console& console) {
    // The status goes back unchanged and serves as the command's exit status. Its message is
    // printed here, so callers just return. After kDone the session's editor and port name
    // describe the taximeter that was read, and a caller may use them only then.
    const int status = session.waitAndRead(timeoutMs(arguments));
    if (status != kDone) console.error(session.message());
    return status;
}

int info(ConsoleSession& session, const CtlArguments& arguments, const Console& console) {
    if (const int status = connect(session, arguments, console); status != kDone) return status;
    const SettingsEditor& editor = session.editor();
    // The firmware decides which identity fields are shown at all, in the JSON and in the text
    // alike.
    const FirmwareRules rules(editor.state().FwVersion);
    const QString firmware = FirmwareVersionText(editor.state().FwVersion);
    // A serial number or CRC that was not obtained becomes an empty string. In the JSON a missing
    // key therefore means that the firmware shows no such field, and an empty value that the field
    // is shown but has no content.
    const QString serial = session.identity().serial.value_or(QString());
    const QString crc = session.identity().crc.value_or(QString());
    if (arguments.json) {
        QJsonObject object{{QStringLiteral("firmware"), firmware},
                           {QStringLiteral("port"), session.portName()}};
        if (rules.serialNumberShown()) object.insert(QStringLiteral("serial"), serial);
        if (rules.crcShown()) object.insert(QStringLiteral("crc"), crc);
        // Inserted without a condition: with no findings the value is an empty array, so a script
        // can read the key without testing for it.
        object.insert(QStringLiteral("ledger_findings"),
                      QJsonArray::fromStringList(session.ledgerFindings()));
        printJson(console, object);
        return kDone;
    }
    console.out(QStringLiteral("Прошивка: %1").arg(firmware));
    if (rules.serialNumberShown()) console.out(QStringLiteral("Серийный номер: %1").arg(serial));
    if (rules.crcShown()) console.out(QStringLiteral("CRC: %1").arg(crc));
    console.out(QStringLiteral("Порт: %1").arg(session.portName()));
    return kDone;
}

int read(ConsoleSession& session, const CtlArguments& arguments, const Console& console) {
    if (const int status = connect(session, arguments, console); status != kDone) return status;
    SettingsEditor& editor = session.editor();
    const QString firmware = FirmwareVersionText(editor.state().FwVersion);
    // Listed in full, with the sections that show leaves out, because a connected taximeter can
    // supply them.
    const QList<ListedField> fields = listSettings(editor);
    // Tested before --json: with "-o -" a listing in either form would mix with the bytes of the
    // settings file and spoil it.
    if (arguments.outputFile == QLatin1String("-")) {
        // Standard output carries the file alone.
    } else if (arguments.json) {
        QJsonObject object = listingJson(fields);
        object.insert(QStringLiteral("firmware"), firmware);
        object.insert(QStringLiteral("port"), session.portName());
        object.insert(QStringLiteral("ledger_findings"),
                      QJsonArray::fromStringList(session.ledgerFindings()));
        printJson(console, object);
    } else {
        console.out(QStringLiteral("Прошивка: %1").arg(firmware));
        console.out(QStringLiteral("Порт: %1").arg(session.portName()));
        printListing(console, fields);
    }
    // The listing is already out at this point, so a failed save changes only the exit status and
    // adds an error line.
    if (arguments.outputFile.isEmpty()) return kDone;
    // What the taximeter holds, as read: a backup runs none of the checks of a write, so
    // that a taximeter newer than the tool can be saved too.
    const EditorState& state = editor.state();
    return saveOutput(arguments.outputFile, encodeSettingsFile(state.settings, state.FwVersion),
                      console);
}

// Loads the file into an editor that has neither window nor taximeter and lists it as a taximeter
// would be listed. The session is not needed, so the command works with no cable.
int show(const CtlArguments& arguments, const Console& console) {
    const QString& path = arguments.operands.constFirst();
    const FileVerdict verdict = checkSettingsFileForUse(path);
    if (verdict.status != kDone) {
        console.error(verdict.message);
        return verdict.status;
    }
    // A file keeps its generation, not its firmware: the one assumed is said.
    const uint16_t fw = fileFirmware(verdict, arguments.firmware);
    // Applied to an assumed version as well as to a named one, before any byte is loaded under
    // that version.
    if (const QString foreign = foreignFirmware(path, verdict, fw); !foreign.isEmpty()) {
        console.error(foreign);
        return kBadInput;
    }
    SettingsEditor editor = SettingsEditor::headless();
    // The version goes in before the load and is read back after it, so the firmware printed is
    // the one the editor really holds once the file is in.
    editor.state().FwVersion = fw;
    // Load messages are only told here: the listing still follows and the status stays kDone.
    // Writing is stricter, and writeFile refuses a file on the same kind of problem.
    for (const QString& message : loadIntoEditor(verdict, editor)) console.error(message);
    const QString firmware = FirmwareVersionText(editor.state().FwVersion);
    const QList<ListedField> fields = settingsOnly(listSettings(editor));
    // True when the version came from the file's kind and not from --firmware. The JSON carries it
    // in both cases; the text explains it only when the version was assumed.
    const bool assumed = !arguments.firmware;
    if (arguments.json) {
        QJsonObject object = listingJson(fields);
        object.insert(QStringLiteral("firmware"), firmware);
        object.insert(QStringLiteral("firmware_assumed"), assumed);
        printJson(console, object);
    } else {
        console.out(QStringLiteral("Файл: %1").arg(QFileInfo(path).fileName()));
        if (assumed) {
            console.out(QStringLiteral("Прошивка: %1 (предположена: файл хранит только поколение "
                                       "прошивок %2; другая — --firmware X.Y)")
                            .arg(firmware, fileGenerationText(verdict.kind)));
        } else {
            console.out(QStringLiteral("Прошивка: %1").arg(firmware));
        }
        printListing(console, fields);
    }
    return kDone;
}

// A taximeter-free editor of the firmware: the window's design values in that firmware's
// own units, shown under it.
SettingsEditor freshEditorOf(uint16_t fw) {
    // Order matters: the version is set first, since defaultSettingsFor fills the block in that
    // firmware's units and ShowSettingsBlock then shows the block under it. Messages and marks
    // raised by showing the defaults are dropped, so that a caller does not start out with
    // complaints that have nothing to do with its file.
    SettingsEditor editor = SettingsEditor::headless();
    editor.state().FwVersion = fw;
    editor.state().settings = defaultSettingsFor(fw);
    editor.ShowSettingsBlock();
    editor.takeMessages();
    editor.takeMarks();
    return editor;
}

void printConversion(const Console& console, const SettingsConversion& conversion) {
    for (const QString& line : conversionLines(conversion)) console.out(line);
}

// A file carried onto another firmware by the meaning of its fields, without a taximeter;
// fields only the target has keep the values of fresh settings.
int convert(const CtlArguments& arguments, const Console& console) {
    const QString& path = arguments.operands.constFirst();
    const FileVerdict verdict = checkSettingsFileForUse(path);
    if (verdict.status != kDone) {
        console.error(verdict.message);
        return verdict.status;
    }
    // With no taximeter to ask, the source version is the one named by --firmware or else the one
    // fileFirmware derives from the verdict.
    const uint16_t from = fileFirmware(verdict, arguments.firmware);
    if (const QString foreign = foreignFirmware(path, verdict, from); !foreign.isEmpty()) {
        console.error(foreign);
        return kBadInput;
    }
    // Needs --to to be present, as the optional is dereferenced without a test. The fresh editor
    // supplies the target's version and the values of fields that the file does not have.
    SettingsConversion conversion = convertFile(verdict, from, freshEditorOf(*arguments.to));
    SettingsEditor& result = conversion.result;
    // First of two gates: this one refuses on the carrying of single fields, the build below on
    // the resulting settings. Both stand before any output, so a refused conversion leaves no file
    // and prints no report of success.
    if (!conversion.ok()) {
        printMessages(console, conversionRefusals(conversion));
        console.error(QStringLiteral("Файл не записан"));
        return kBadInput;
    }
    // More than a check: the build turns the fields shown into state().settings, the block encoded
    // at the end. Without it the file would be made from a block that does not hold the carried
    // values.
    if (!result.BuildSettingsBlock()) {
        printMessages(console, result.takeMessages());
        console.error(QStringLiteral("Настройки не переносятся, файл не записан"));
        return kBadInput;
    }
    if (arguments.json) {
        QJsonObject object = conversionJson(conversion);
        // Tells a script that the source version was assumed and not given, the counterpart of
        // firmware_assumed in show.
        object.insert(QStringLiteral("from_assumed"), !arguments.firmware);
        printJson(console, object);
    } else if (arguments.outputFile == QLatin1String("-")) {
        // Standard output carries the file alone.
        for (const QString& line : conversionLines(conversion)) console.error(line);
    } else {
        printConversion(console, conversion);
    }
    const EditorState& state = result.state();
    return saveOutput(arguments.outputFile, encodeSettingsFile(state.settings, state.FwVersion),
                      console);
}

// Checks the command's settings file, then connects and reads: a file that cannot serve
// is refused before the taximeter is waited for.
int checkFileAndConnect(ConsoleSession& session, const CtlArguments& arguments,
                        const Console& console, FileVerdict& verdict) {
    // The verdict is an out parameter and is filled on failure too; callers use it only after
    // kDone, when it holds a usable file and the session has been read.
    const QString& path = arguments.operands.constFirst();
    verdict = checkSettingsFileForUse(path);
    if (verdict.status != kDone) {
        console.error(verdict.message);
        return verdict.status;
    }
    // Only a version named on the command line can be tested this early. Without one, the callers
    // settle the file's version after the read, when the taximeter's own version is known.
    if (arguments.firmware) {
        if (const QString foreign = foreignFirmware(path, verdict, *arguments.firmware);
            !foreign.isEmpty()) {
            console.error(foreign);
            return kBadInput;
        }
    }
    return connect(session, arguments, console);
}

// Changes nothing in the taximeter. The status is the answer for scripts: kDone when the two
// agree, kDiffers when they do not, anything else when no comparison was made.
int diff(ConsoleSession& session, const CtlArguments& arguments, const Console& console) {
    FileVerdict verdict;
    if (const int status = checkFileAndConnect(session, arguments, console, verdict);
        status != kDone) {
        return status;
    }
    const SettingsEditor& device = session.editor();
    const uint16_t deviceFw = device.state().FwVersion;
    // Asked before fileFirmwareFor and with the same inputs: a text here ends the command before
    // any version is taken for the file.
    if (const QString unnamed = unnamedLayoutProblem(verdict, arguments.firmware, deviceFw);
        !unnamed.isEmpty()) {
        console.error(unnamed);
        return kBadInput;
    }
    const uint16_t from = fileFirmwareFor(verdict, arguments.firmware, deviceFw);
    // A version the user did not name is the program's own choice, and the result depends on it,
    // so it is told before the differences.
    if (!arguments.firmware) console.progress(assumedFirmwareLine(verdict, from));
    // With differing layouts the bytes of the two blocks cannot be set side by side, so the file
    // is first converted onto a base made from the taximeter's editor. Fields the conversion
    // leaves as they were then compare as equal.
    if (crossesLayout(from, deviceFw)) {
        // Another layout keeps other settings at the same places: the file is compared
        // as it would be carried onto the taximeter.
        const SettingsConversion conversion = convertFile(verdict, from, device);
        // These fields have no place in the taximeter and so cannot turn up among the changes.
        // They are kept apart and counted as a difference of their own in the status.
        const QList<ConvertedField> leftOut = conversion.withFate(FieldFate::LeftOut);
        if (!leftOut.isEmpty()) {
            // What status 1 means here comes first: the file does not go over whole.
            QStringList labels;
            for (const ConvertedField& field : leftOut) labels << field.label;
            console.out(QStringLiteral("Не переносятся: %1 — таксометр не может хранить их, "
                                       "файл не переносится целиком (код 1)")
                            .arg(labels.join(QStringLiteral("; "))));
        }
        console.out(QStringLiteral("Файл сделан для прошивок %1 (взята %2), а у таксометра "
                                   "прошивка %3: сравнение через перенос настроек")
                        .arg(fileGenerationText(verdict.kind), FirmwareVersionText(from),
                             FirmwareVersionText(deviceFw)));
        // The taximeter comes first and the converted file second, which gives each change the
        // direction that the heading's arrow announces.
        const QList<FieldChange> changes = compareListings(
            settingsOnly(listSettings(device)), settingsOnly(listSettings(conversion.result)));
        // With fields left out, an empty list proves agreement only for what could be carried, so
        // the text is narrowed. One field left out and no changes prints the narrower line and
        // still returns kDiffers.
        printChanges(console, changes, QStringLiteral("Отличия (таксометр → файл):"),
                     leftOut.isEmpty() ? QStringLiteral("Различий нет")
                                       : QStringLiteral("В переносимых полях различий нет"));
        if (!leftOut.isEmpty()) {
            console.out(QStringLiteral("Не переносятся:"));
            for (const ConvertedField& field : leftOut)
                console.out(QStringLiteral("  ") + conversionLine(field));
        }
        return changes.isEmpty() && leftOut.isEmpty() ? kDone : kDiffers;
    }
    // Same layout on both sides: the file's bytes go into the comparison without a conversion. No
    // value means that the file could not be loaded for it, which is told as damage and not as a
    // difference.
    const std::optional<FileComparison> comparison =
        compareSettingsFile(device, verdict.bytes, 0, ChangeDirection::EditorToFile);
    if (!comparison) {
        console.error(kDamagedFileText);
        return kBadInput;
    }
    // Messages about the file are printed as errors but do not affect the status, which follows
    // from the changes alone.
    for (const QString& message : comparison->fileMessages) console.error(message);
    printChanges(console, comparison->changes, QStringLiteral("Отличия (таксометр → файл):"),
                 QStringLiteral("Различий нет"));
    return comparison->changes.isEmpty() ? kDone : kDiffers;
}

// For failed writes only: given Verified, it would still return kDeviceFailure. An unreadable
// answer has a status of its own, and the other outcomes share one.
int failedWriteStatus(WriteOutcome outcome) {
    return outcome == WriteOutcome::Garbled ? kGarbledAnswer : kDeviceFailure;
}

// Checks and writes what the editor shows, verified, and prints what changed.
int writeShown(ConsoleSession& session, const QList<ListedField>& before, const Console& console) {
    // The caller must have taken "before" ahead of its first change to the editor. The list serves
    // twice, to find out whether there is anything to write and as the old side of the printed
    // changes.
    SettingsEditor& editor = session.editor();
    // The build checks the fields and makes the block that save sends. A refusal here comes before
    // any byte is written, so the taximeter keeps its settings.
    if (!editor.BuildSettingsBlock()) {
        printMessages(console, editor.takeMessages());
        editor.takeMarks();
        console.error(QStringLiteral("Настройки не записаны"));
        return kBadInput;
    }
    // The console has no fields to mark, so the marks are taken and dropped, here and on the
    // refusal above.
    editor.takeMarks();
    // What the built image shows is what the taximeter would show after the write.
    SettingsEditor built = editor;
    // Done on a copy so that the editor to be saved stays untouched. Showing the built block again
    // replaces typed text by what the block holds: a value typed in another form but stored as the
    // same number compares as unchanged.
    built.ShowSettingsBlock();
    built.takeMessages();
    // Equal listings end the command with kDone and without a write, so repeating the same command
    // does not write the taximeter again.
    if (compareListings(before, listSettings(built)).isEmpty()) {
        console.out(QStringLiteral("Изменений нет"));
        console.progress(QStringLiteral("Настройки таксометра уже такие, ничего не записано"));
        return kDone;
    }
    console.progress(QStringLiteral("Запись с проверкой чтением..."));
    const WriteReport report = session.save();
    // Only a write confirmed by reading back counts as done; each other outcome is reported as a
    // failure, even if some bytes may have arrived.
    if (report.outcome != WriteOutcome::Verified) {
        console.error(report.message.line);
        return failedWriteStatus(report.outcome);
    }
    // The fields are filled again from the saved block, so the changes printed are those stored
    // and not the text that was typed or loaded.
    editor.ShowSettingsBlock();
    editor.takeMessages();
    printChanges(console, compareListings(before, listSettings(editor)),
                 QStringLiteral("Изменено:"), QStringLiteral("Изменений нет"));
    console.out(report.message.line);
    return kDone;
}

// Puts a checked settings file (read as firmware fileFw) into what the taximeter showed
// and writes it: as bytes where fileFw lays the settings out as the taximeter does,
// otherwise carried value by value over the taximeter's own (the report comes first); a
// file of another generation only when asked to. One that does not load whole, or whose
// carry does not build, is not written.
int writeFile(ConsoleSession& session, const QString& path, const FileVerdict& file,
              const CtlArguments& arguments, uint16_t fileFw, const Console& console) {
    SettingsEditor& editor = session.editor();
    // Taken before moveFileInto, which overwrites the editor's values; listed later, the old side
    // of the comparison would already be the file's.
    const QList<ListedField> before = listSettings(editor);
    // Repeated after the connection because fileFw may be new here: write may have assumed it from
    // the taximeter, and restore passes the version recorded in the history, which
    // checkFileAndConnect has not seen.
    if (const QString foreign = foreignFirmware(path, file, fileFw); !foreign.isEmpty()) {
        console.error(foreign);
        return kBadInput;
    }
    const QString mismatch = generationMismatch(path, file.kind, editor.state().FwVersion);
    // With --convert a differing generation is accepted and moveFileInto carries the values over;
    // without it the command stops before the editor is changed.
    if (!mismatch.isEmpty() && !arguments.convert) {
        console.error(mismatch +
                      QStringLiteral(", файл не записан (перенести настройки: --convert)"));
        return kBadInput;
    }
    QStringList report;
    // May leave the editor partly changed when it returns problems. That does no harm to the
    // taximeter, since only writeShown saves and it is not reached then.
    const QStringList problems = moveFileInto(file, fileFw, editor, &report);
    // Printed before the problems are looked at, so that a refused carry still shows what became
    // of each field.
    for (const QString& line : std::as_const(report)) console.out(line);
    if (!problems.isEmpty()) {
        printMessages(console, problems);
        // An empty report means that no values were carried one by one, so the trouble lay in
        // loading the file itself and the message says so.
        console.error(report.isEmpty()
                          ? QStringLiteral("Файл загружается не целиком, настройки не записаны")
                          : QStringLiteral("Настройки не записаны"));
        return kBadInput;
    }
    return writeShown(session, before, console);
}

int write(ConsoleSession& session, const CtlArguments& arguments, const Console& console) {
    FileVerdict verdict;
    if (const int status = checkFileAndConnect(session, arguments, console, verdict);
        status != kDone) {
        return status;
    }
    // Known only after the read, and needed by both calls below: the version taken for the file
    // may depend on the taximeter it is meant for.
    const uint16_t deviceFw = session.editor().state().FwVersion;
    if (const QString unnamed = unnamedLayoutProblem(verdict, arguments.firmware, deviceFw);
        !unnamed.isEmpty()) {
        console.error(unnamed);
        return kBadInput;
    }
    // Unlike fileFirmware in show and convert, this choice also weighs the taximeter's version.
    // When the user named none, the result is told before anything is written.
    const uint16_t fileFw = fileFirmwareFor(verdict, arguments.firmware, deviceFw);
    if (!arguments.firmware) console.progress(assumedFirmwareLine(verdict, fileFw));
    return writeFile(session, arguments.operands.constFirst(), verdict, arguments, fileFw, console);
}

QString entryDescription(const HistoryEntry& entry) {
    // Needs at least three columns from entryColumns, as at() does not allow an index past the
    // end. The third is put in lower case because it stands inside a sentence.
    const QStringList columns = entryColumns(entry);
    return QStringLiteral("%1, прошивка %2, %3")
        .arg(columns.at(0), columns.at(1), columns.at(2).toLower());
}

// An entry of the history back into the taximeter it was kept for: as write writes a
// file, once the taximeter read is the entry's own (or --force says it need not be).
int restore(ConsoleSession& session, const CtlArguments& arguments, const Console& console) {
    // The history belongs to the session but can be read before the connection, so a wrong entry,
    // a damaged one or one without a serial number is refused without waiting for a taximeter.
    const HistoryStore& history = session.history();
    const QString& named = arguments.operands.constFirst();
    const std::optional<HistoryEntry> entry = history.find(named);
    if (!entry) {
        console.error(
            QStringLiteral("«%1» не является записью истории настроек; список: zr58ctl history")
                .arg(named));
        return kBadInput;
    }
    // A folder's entry is its file; a database's is named by its id.
    const QString source = entry->path.isEmpty() ? SettingsHistory::entryId(*entry) : entry->path;
    // Both branches end in the same kind of verdict, so the steps after this need not know where
    // the entry is kept. Bytes from a database have no path, and a title made from the id stands
    // in for it in messages.
    const FileVerdict verdict = entry->path.isEmpty()
                                    ? checkSettingsBytesForUse(history.entryBytes(*entry),
                                                               QStringLiteral("запись ") + source)
                                    : checkSettingsFileForUse(entry->path);
    if (verdict.status != kDone) {
        console.error(verdict.message);
        return verdict.status;
    }
    // Refused before any taximeter is waited for. Taximeters without a serial number share one
    // folder: its entries may be any of theirs.
    if (entry->serial.isEmpty() && !arguments.force) {
        console.error(
            QStringLiteral("Запись истории сделана для таксометра без серийного "
                           "номера и может относиться к другому таксометру: настройки "
                           "не записаны (записать все равно: --force)"));
        return kBadInput;
    }
    console.progress(QStringLiteral("Запись истории таксометра %1 от %2")
                         .arg(serialTitle(entry->serial), entryDescription(*entry)));
    if (const int status = connect(session, arguments, console); status != kDone) return status;
    // Can be tested only now, when the taximeter has told its number. For an entry with an empty
    // serial number this line is reached only with --force, which passes this test as well.
    if (entry->serial != session.serialText() && !arguments.force) {
        console.error(QStringLiteral("Запись истории сделана для таксометра %1, а подключен "
                                     "таксометр %2: настройки не записаны (записать все равно: "
                                     "--force)")
                          .arg(serialTitle(entry->serial), serialTitle(session.serialText())));
        return kBadInput;
    }
    // The entry recorded its firmware, so nothing has to be assumed and no line about an assumed
    // version is printed. A taximeter that has since moved to another generation still needs
    // --convert, which writeFile checks.
    return writeFile(session, source, verdict, arguments, entry->firmware, console);
}

// The "entry" value is the id that the text listing prints too. "path" is empty for an entry kept
// in a database. An event other than Read is given as "written".
QJsonObject entryJson(const HistoryEntry& entry) {
    return {
        {QStringLiteral("entry"), SettingsHistory::entryId(entry)},
        {QStringLiteral("path"), entry.path},
        {QStringLiteral("time"), entry.when.toString(Qt::ISODateWithMs)},
        {QStringLiteral("firmware"), FirmwareVersionText(entry.firmware)},
        {QStringLiteral("event"),
         entry.event == HistoryEvent::Read ? QStringLiteral("read") : QStringLiteral("written")}};
}

// The history's entries, newest first, by taximeter; needs no taximeter.
int history(const CtlArguments& arguments, const Console& console) {
    int status = kDone;
    // When no stores come back, the status already holds the reason and is returned as it is. The
    // stores own the history referred to below and must outlive it.
    const std::optional<HistoryStores> stores = openRunHistory(arguments, console, &status);
    if (!stores) return status;
    const HistoryStore& history = *stores->history;
    QStringList serials = history.serials();
    if (!arguments.operands.isEmpty()) {
        const QString& named = arguments.operands.constFirst();
        // Taximeters without a serial number are kept under an empty one, which cannot be typed as
        // an operand; the folder name stands for it on the command line.
        const QString serial = named == QLatin1String(kNoSerialFolder) ? QString() : named;
        // Asking for a taximeter that has no entries is an error, whereas an empty history asked
        // for as a whole is a normal answer with kDone.
        if (history.entries(serial).isEmpty()) {
            console.error(QStringLiteral("В истории настроек нет таксометра %1").arg(named));
            return kBadInput;
        }
        serials = {serial};
    }
    QJsonArray taximeters;
    // Used by the text form alone: JSON shows an empty history as an empty "taximeters" array and
    // needs no sentence for it.
    bool any = false;
    for (const QString& serial : std::as_const(serials)) {
        const QList<HistoryEntry> entries = history.entries(serial);
        if (entries.isEmpty()) continue;
        any = true;
        if (arguments.json) {
            QJsonArray list;
            for (const HistoryEntry& entry : entries) list.append(entryJson(entry));
            taximeters.append(
                QJsonObject{{QStringLiteral("serial"), serial}, {QStringLiteral("entries"), list}});
            continue;
        }
        console.out(QStringLiteral("Таксометр %1:").arg(serialTitle(serial)));
        for (const HistoryEntry& entry : entries) {
            console.out(QStringLiteral("  %1  %2")
                            .arg(entryColumns(entry).join(QStringLiteral("  ")),
                                 SettingsHistory::entryId(entry)));
        }
    }
    if (arguments.json) {
        printJson(console, {{QStringLiteral("history"), history.location()},
                            {QStringLiteral("taximeters"), taximeters}});
    } else if (!any) {
        console.out(kEmptyHistoryText);
    }
    return kDone;
}

// The first travel point of the taximeter whose distance breaks the order, with the one
// before it ("точка пути от 5,0 км стоит после точки от 10,0 км"); empty when they are in
// order. The listing leaves such a point out, so it is named by its distance.
QString pointOutOfOrder(const SettingsBlock& block) {
    // Distances are in tenths and must rise strictly; a zero ends the list of points in use.
    // Stored starts of 50, 100, 50 stop at the third, since 50 <= 100, and name 5,0 km after 10,0
    // km. Two equal distances break the order as well.
    uint16_t previous = 0;
    for (int entry = 0; entry < kTravelPointCount; ++entry) {
        const uint16_t start = block.u16(travelStartDistOffset(entry));
        if (start == 0) break;
        if (start <= previous) {
            return QStringLiteral("точка пути от %1 км стоит после точки от %2 км")
                .arg(FormatTenths(start), FormatTenths(previous));
        }
        previous = start;
    }
    return {};
}

// Everything that can be judged from the arguments alone is checked before the connection. After
// it the pairs go into the editor one by one, and the taximeter is written once at the end, so
// either the whole set is written or nothing is.
int set(ConsoleSession& session, const CtlArguments& arguments, const Console& console) {
    QList<std::pair<QString, QString>> pairs;
    for (const QString& operand : arguments.operands) {
        const qsizetype equals = operand.indexOf(QLatin1Char('='));
        // Covers two cases: -1 when there is no equals sign, and 0 when nothing stands before it.
        if (equals <= 0) {
            console.error(QStringLiteral("zr58ctl: «%1» не пара КЛЮЧ=ЗНАЧЕНИЕ").arg(operand));
            return kBadArguments;
        }
        // Split at the first equals sign, so "a=b=c" gives the key "a" and the value "b=c". The
        // key is trimmed; the value is passed on as typed.
        pairs.append({operand.left(equals).trimmed(), operand.mid(equals + 1)});
    }
    // An empty value is what an unset variable gives a script: it never reads as 0.
    // Only a travel point takes it, and is deleted.
    for (const auto& [key, value] : std::as_const(pairs)) {
        // An unknown key with an empty value is let through here, so that the loop below reports
        // the unknown key, which is the real mistake.
        if (value.trimmed().isEmpty() && isListedKey(key) && !isTravelPointKey(key)) {
            console.error(QStringLiteral("zr58ctl: у ключа «%1» пустое значение").arg(key));
            return kBadInput;
        }
    }
    // The resolution switch refills the travel points from the stored settings, as in the
    // window: it goes first, so that no other change is lost to it.
    std::stable_partition(pairs.begin(), pairs.end(), [](const auto& pair) {
        // The partition is stable, so the other pairs keep their typed order: "a=1 resolution=2
        // b=3" is applied as resolution, a, b.
        return pair.first == QLatin1String("resolution");
    });
    for (const auto& [key, value] : std::as_const(pairs)) {
        if (!isListedKey(key)) {
            console.error(
                QStringLiteral("zr58ctl: неизвестный ключ «%1»; список: zr58ctl keys").arg(key));
            return kBadArguments;
        }
    }
    if (const int status = connect(session, arguments, console); status != kDone) return status;
    SettingsEditor& editor = session.editor();
    const QList<ListedField> before = listSettings(editor);
    for (const auto& [key, value] : std::as_const(pairs)) {
        // Changes the editor only. If the third pair fails, the first two are lost along with the
        // session and the taximeter still has its old settings.
        const SetResult result = setListedField(editor, key, value);
        if (result.outcome == SetOutcome::Done) continue;
        // Looks at the stored block, not at the fields, because the switch refills the points from
        // there. Nothing has been built yet, so the block is still the one read from the
        // taximeter.
        const QString point = key == QLatin1String("resolution")
                                  ? pointOutOfOrder(editor.state().settings)
                                  : QString();
        if (!point.isEmpty()) {
            // The switch refills the travel points: the one that breaks their order says why.
            console.error(QStringLiteral("Точность установки тарифов не изменена: в таксометре "
                                         "%1, а расстояния должны возрастать")
                              .arg(point));
            console.error(QStringLiteral("Настройки не записаны"));
            return kBadInput;
        }
        printMessages(console, {result.message});
        console.error(QStringLiteral("Настройки не записаны"));
        // A key that setListedField does not know gets the status that an unknown key got before
        // the connection; a bad value is kBadInput.
        return result.outcome == SetOutcome::UnknownKey ? kBadArguments : kBadInput;
    }
    return writeShown(session, before, console);
}

int resetCountersCommand(ConsoleSession& session, const CtlArguments& arguments,
                         const Console& console) {
    // Asked for before the connection: without --yes the taximeter is not even waited for.
    if (!arguments.yes) {
        console.error(QStringLiteral(
            "zr58ctl: сброс фискальных счетчиков отменить будет нельзя; чтобы сбросить, "
            "добавьте --yes"));
        return kBadArguments;
    }
    if (const int status = connect(session, arguments, console); status != kDone) return status;
    SettingsEditor& editor = session.editor();
    // Whether there are counters depends on the firmware, so this can be answered only after the
    // read has set up the form.
    if (!editor.form().gating.tabCounters) {
        console.error(QStringLiteral("У таксометра с прошивкой %1 нет фискальных счетчиков")
                          .arg(FirmwareVersionText(editor.state().FwVersion)));
        return kBadInput;
    }
    const QList<ListedField> before = listSettings(editor);
    console.progress(QStringLiteral("Сброс счетчиков..."));
    // Has its own call instead of going through save: no settings are built or written, so
    // writeShown and its test for unchanged settings play no part.
    const WriteReport report = session.zeroCounters();
    if (report.outcome != WriteOutcome::Verified) {
        console.error(report.message.line);
        return failedWriteStatus(report.outcome);
    }
    // Brings the editor's counters up to date after the reset; without it the second listing would
    // equal the first and no change would be printed.
    editor.ShowCounters();
    printChanges(console, compareListings(before, listSettings(editor)),
                 QStringLiteral("Изменено:"), QStringLiteral("Изменений нет"));
    console.out(report.message.line);
    return kDone;
}

// Filled from three prompts at a terminal or from two lines of piped input, where the new password
// is used as its own repeat.
struct PasswordInput {
    QString oldPassword;
    QString newPassword;
    QString repeat;
};

// The passwords, or the status that ends the run: Ctrl+C at a prompt, or input missing.
std::variant<PasswordInput, int> readPasswords(const Console& console) {
    // Prompts appear only when a person can answer them. Piped input is read without prompts,
    // which lets a script supply the passwords without putting them on the command line.
    if (standardInputIsTerminal()) {
        QStringList typed;
        for (const QString& prompt :
             {QStringLiteral("Старый пароль: "), QStringLiteral("Новый пароль: "),
              QStringLiteral("Повтор нового пароля: ")}) {
            // The answers are stored in the order of the prompts, and the indexes used after the
            // loop rely on it.
            const SecretLine line = readSecretFromTerminal(prompt);
            if (line.end == SecretLine::End::Interrupted) {
                console.error(QStringLiteral("Прервано"));
                return kInterrupted;
            }
            if (line.end == SecretLine::End::NoLine) return kBadInput;
            typed << line.text;
        }
        return PasswordInput{typed.at(0), typed.at(1), typed.at(2)};
    }
    const auto oldPassword = readStandardInputLine();
    // The second line is read only if the first came. What is tested is whether a line exists, not
    // whether it has text, so an empty second line is accepted as an empty new password.
    const auto newPassword = oldPassword ? readStandardInputLine() : std::nullopt;
    if (!newPassword) {
        console.error(QStringLiteral(
            "zr58ctl: со стандартного ввода ожидаются две строки: старый и новый пароль"));
        return kBadInput;
    }
    return PasswordInput{*oldPassword, *newPassword, *newPassword};
}

int password(ConsoleSession& session, const CtlArguments& arguments, const Console& console) {
    const std::variant<PasswordInput, int> read = readPasswords(console);
    // The variant holds a status when input ended early. It is returned before the session is
    // used, so an interrupted prompt does not reach the taximeter.
    if (const int* status = std::get_if<int>(&read)) return *status;
    const PasswordInput* input = &std::get<PasswordInput>(read);
    // Set before connect, so that the old password just given is at hand while the session logs
    // in.
    session.setFallbackPassword(input->oldPassword);
    if (const int status = connect(session, arguments, console); status != kDone) return status;
    SettingsEditor& editor = session.editor();
    // The version is known only after the read, so a firmware without a password change is refused
    // here, after the passwords have been asked for.
    if (!FirmwareRules(editor.state().FwVersion).passwordChange()) {
        console.error(QStringLiteral("Таксометр с прошивкой %1 не меняет пароль")
                          .arg(FirmwareVersionText(editor.state().FwVersion)));
        return kBadInput;
    }
    console.progress(QStringLiteral("Смена пароля..."));
    const PasswordReport report =
        session.changePassword(input->oldPassword, input->newPassword, input->repeat);
    const QString& text = report.message.line;
    // Sorts the outcomes by what the user can do: correct the new password, give the right old
    // one, or look to the cable and the taximeter. The switch has no default, so a compiler that
    // warns about unhandled enumerators will point here when an outcome is added.
    switch (report.outcome) {
        case PasswordOutcome::Changed:
            // The code of the empty password opens the taximeter to anyone.
            console.out(input->newPassword.isEmpty()
                            ? text + QStringLiteral(" Пароль снят: таксометр не спрашивает пароль")
                            : text);
            return kDone;
        case PasswordOutcome::RepeatMismatch:
        case PasswordOutcome::NewTooLong:
        case PasswordOutcome::NewNotInCodePage:
            console.error(text);
            return kBadInput;
        case PasswordOutcome::OldWrong:
            console.error(text);
            return kPasswordRefused;
        case PasswordOutcome::Garbled:
            console.error(text);
            return kGarbledAnswer;
        case PasswordOutcome::OtherTaximeter:
        case PasswordOutcome::NotReady:
        case PasswordOutcome::NoAnswer:
        case PasswordOutcome::WriteFailed:
            break;
    }
    console.error(text);
    return kDeviceFailure;
}

int keys(const Console& console) {
    // A tab parts the key from its label, so a script can cut the key off. Keys that set cannot
    // change are listed too, with a note.
    for (const ListedKey& key : listedKeys()) {
        console.out(QStringLiteral("%1\t%2%3")
                        .arg(key.key, key.label,
                             key.settable ? QString() : QStringLiteral(" (только чтение)")));
    }
    return kDone;
}

// A path that exists must be a terminal device; one that does not may still appear (a
// cable plugged in later).
QString serialDeviceProblem(const QString& path) {
#ifdef Q_OS_UNIX
    // An empty result means only that there is no objection: it is also given for a path that does
    // not exist or cannot be opened. stat follows symbolic links, so a link is judged by the
    // device it points to.
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &info) != 0) return {};
    bool terminal = false;
    // Only character devices are opened; opening something else, such as a pipe, could block or
    // have effects of its own.
    if (S_ISCHR(info.st_mode)) {
        // O_NOCTTY keeps the port from becoming the program's controlling terminal, and O_NONBLOCK
        // keeps open from waiting for a carrier signal that a cable may not give.
        const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // A port the user may not open is left to the link, which says how to get at it.
        if (fd < 0) return {};
        // Being a character device is not enough: /dev/null is one too, and isatty turns it away.
        terminal = ::isatty(fd) == 1;
        ::close(fd);
    }
    if (!terminal) return QStringLiteral("%1 не является последовательным портом").arg(path);
    // The terminal the program runs on ("--port tty" is /dev/tty) would get the protocol's
    // bytes and lose its settings.
    bool ownTerminal = QFileInfo(path).canonicalFilePath() == QLatin1String("/dev/tty");
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat own {};
        // Device numbers match whatever name the port was given. Three descriptors are tried
        // because some may be redirected; isatty leaves those out, as a plain file has no device
        // number worth comparing.
        if (::isatty(fd) == 1 && ::fstat(fd, &own) == 0 && own.st_rdev == info.st_rdev)
            ownTerminal = true;
    }
    if (ownTerminal) {
        return QStringLiteral(
                   "%1 — терминал, на котором работает программа, а не порт "
                   "таксометра")
            .arg(path);
    }
#else
    // Other platforms get no check here, and a wrong port name shows up when the link tries to
    // open it.
    Q_UNUSED(path);
#endif
    return {};
}

}  // namespace

// Zero seconds means no limit and becomes -1, not a wait of no length. Without --timeout, batch
// gets 0 and so waits for the next taximeter as long as it takes, while other commands get the
// default. A timeout of 30 gives 30000.
int timeoutMs(const CtlArguments& arguments) {
    const int seconds = arguments.timeoutSeconds.value_or(
        arguments.command == QLatin1String("batch") ? 0 : kDefaultTimeoutSeconds);
    return seconds == 0 ? -1 : seconds * 1000;
}

// The order of the tests counts: commands served before the port check work even when a port named
// on the command line is unusable.
int runCommand(const CtlArguments& arguments, const Console& console) {
    const QString& command = arguments.command;
    if (command == QLatin1String("keys")) return keys(console);
    if (command == QLatin1String("show")) return show(arguments, console);
    if (command == QLatin1String("convert")) return convert(arguments, console);
    // value(0) gives an empty string when there is no operand, so a bare "ledger" falls through to
    // ledgerCommand. This narrower test has to stand before the general one.
    if (command == QLatin1String("ledger") &&
        arguments.operands.value(0) == QLatin1String("protocol")) {
        return ledgerProtocol(arguments, console);
    }
    if (command == QLatin1String("ledger")) return ledgerCommand(arguments, console);
    // Asked before the history test, so that a command line it claims does not end up as a plain
    // listing of the history.
    if (isDatabaseAction(arguments)) return databaseAction(arguments, console);
    if (command == QLatin1String("history")) {
        return arguments.checkFile.isEmpty() ? history(arguments, console)
                                             : fleetCheck(arguments, console);
    }
    // All named ports are checked, not just the first, since batch may use several. One bad port
    // refuses the command before any cable is opened.
    for (const QString& port : arguments.ports) {
        if (const QString problem = serialDeviceProblem(portPathOf(port)); !problem.isEmpty()) {
            console.error(QStringLiteral("zr58ctl: ") + problem);
            return kBadArguments;
        }
    }
    // Leaves before the signals and the session below are made: runBatch installs signals of its
    // own and each cable gets its own session.
    if (command == QLatin1String("batch")) return runBatch(arguments, console);

    // Installed first: opening the history may ask a database's password.
    TerminationSignals termination;
    termination.install();
    ConsoleSession session(arguments, console);
    // The history's place is known before any taximeter is waited for.
    if (passwordPromptInterrupted()) return kInterrupted;
    if (!session.historyProblem().isEmpty()) {
        console.error(
            QStringLiteral("История настроек %1 недоступна: %2")
                .arg(shownLocation(historyLocation(arguments)), session.historyProblem()));
        return kBadInput;
    }
    // The session is the receiver's context, so the connection ends with it. It is declared after
    // the signals and therefore destroyed first, and a late signal finds no dangling reference.
    QObject::connect(&termination, &TerminationSignals::requested, &session,
                     [&session] { session.interrupt(); });

    if (command == QLatin1String("info")) return info(session, arguments, console);
    if (command == QLatin1String("read")) return read(session, arguments, console);
    if (command == QLatin1String("diff")) return diff(session, arguments, console);
    if (command == QLatin1String("write")) return write(session, arguments, console);
    if (command == QLatin1String("set")) return set(session, arguments, console);
    if (command == QLatin1String("restore")) return restore(session, arguments, console);
    if (command == QLatin1String("reset-counters")) {
        return resetCountersCommand(session, arguments, console);
    }
    if (command == QLatin1String("password")) return password(session, arguments, console);
    // Reached only by a command name that none of the tests above knows.
    return kBadArguments;
}

}  // namespace zr58::ctl
