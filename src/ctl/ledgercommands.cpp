/*
 * Lists the service ledger as text lines, JSON or CSV, and checks the chain of each taximeter's
 * records. ledgerCommand opens the stores, refuses a ledger that reports a problem, and hands the
 * same ledger to verify or list, chosen by the first operand. Both take their taximeters from
 * serialsOf, so a named serial the ledger does not hold ends either of them with kBadInput. The
 * helpers ahead of them turn one record into its text, JSON and CSV forms and share no state.
 */
#include "ledgercommands.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "batch.h"
#include "core/firmware.h"
#include "ctlstatus.h"
#include "historyaccess.h"
#include "outputfile.h"
#include "storage/folderledger.h"
#include "storage/settingshistory.h"

namespace zr58::ctl {

namespace {

const QString kVerify = QStringLiteral("verify");

// The command line names a taximeter without a serial number by kNoSerialFolder, while the ledger
// is asked for it by the empty string. That word is turned into the empty string here; any other
// operand passes unchanged.
QString serialOperand(const QString& named) {
    return named == QLatin1String(kNoSerialFolder) ? QString() : named;
}

// The ledger that cannot be read is no empty ledger: status 3, with the reason.
bool readable(const LedgerStore& ledger, const Console& console) {
    const QString problem = ledger.problem();
    if (problem.isEmpty()) return true;
    console.error(
        QStringLiteral("Журнал обслуживания %1 не читается: %2").arg(ledger.location(), problem));
    return false;
}

// Firmware 0 gives an empty text, not a version: line shows it as a dash, while the CSV and the
// JSON keep it empty.
QString firmwareText(const LedgerRecord& record) {
    return record.firmware ? FirmwareVersionText(record.firmware) : QString();
}

// Local time is for the text lines only; csvText writes the same moment in UTC, so files made in
// different time zones can be compared.
QString localTime(const LedgerRecord& record) {
    return record.when.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// An empty column is a dash: the columns stay apart for a reader.
QString orDash(const QString& text) { return text.isEmpty() ? QStringLiteral("—") : text; }

// Columns are joined by two spaces, so without orDash an empty technician would leave a gap of
// four spaces and the columns after it could not be told apart.
QString line(const LedgerRecord& record) {
    return QStringList{
        localTime(record),
        operationTitle(record.operation),
        orDash(record.technician),
        orDash(record.reason),
        serialTitle(record.serial),
        orDash(firmwareText(record)),
        record.verified ? QStringLiteral("проверено") : QStringLiteral("не проверено"),
        QStringLiteral("изменено полей: %1").arg(changedFields(record).size()),
        shortId(record.id)}
        .join(QStringLiteral("  "));
}

// Starts from the bytes of the record's file, so the stored fields keep their stored names, then
// adds values worked out from the record. insert replaces a key that is already there, so an added
// name must not be one the record itself uses.
QJsonObject recordJson(const LedgerStore& ledger, const LedgerRecord& record) {
    QJsonObject object = QJsonDocument::fromJson(recordFileBytes(record)).object();
    object.insert(QStringLiteral("firmware_text"), firmwareText(record));
    object.insert(QStringLiteral("changed"), static_cast<int>(changedFields(record).size()));
    // A folder keeps each record in a file of its own; a database has none to name.
    if (const auto* folder = dynamic_cast<const FolderLedger*>(&ledger))
        object.insert(QStringLiteral("file"), QDir::toNativeSeparators(folder->pathOf(record)));
    return object;
}

// The header and the fields below are matched by position only: a column added to one needs the
// same place in the other. The header is written even when there are no records.
QByteArray csvText(const QList<LedgerRecord>& records) {
    QByteArray text =
        "time,operation,technician,workshop,reason,serial,firmware,verified,needs_verification,"
        "changed,id\n";
    for (const LedgerRecord& record : records) {
        const QStringList fields = {
            record.when.toUTC().toString(Qt::ISODateWithMs),
            operationName(record.operation),
            record.technician,
            record.workshop,
            record.reason,
            record.serial,
            firmwareText(record),
            record.verified ? QStringLiteral("yes") : QStringLiteral("no"),
            record.needsVerification ? QStringLiteral("yes") : QStringLiteral("no"),
            QString::number(changedFields(record).size()),
            record.id};
        QStringList quoted;
        for (const QString& field : fields) quoted << csvField(field);
        text += quoted.join(QLatin1Char(',')).toUtf8() + '\n';
    }
    return text;
}

// The serials a command covers: the one named (which must have records), else every one.
std::optional<QStringList> serialsOf(const LedgerStore& ledger, const QStringList& operands,
                                     const Console& console) {
    // An empty ledger gives an empty list here, not nullopt, so list and verify go on with no
    // records instead of refusing.
    if (operands.isEmpty()) return ledger.serials();
    const QString serial = serialOperand(operands.constFirst());
    // The lookup uses the mapped serial, but the message shows the operand as typed, since the
    // mapped one may be empty.
    if (!ledger.serials().contains(serial)) {
        console.error(
            QStringLiteral("В журнале обслуживания нет таксометра %1").arg(operands.constFirst()));
        return std::nullopt;
    }
    return QStringList{serial};
}

// Gathers the records one taximeter at a time, then sorts them together. The CSV file comes first
// and can be combined with JSON output; if the file cannot be written, the command ends before any
// record is printed.
int list(const LedgerStore& ledger, const CtlArguments& arguments, const Console& console) {
    const std::optional<QStringList> serials = serialsOf(ledger, arguments.operands, console);
    if (!serials) return kBadInput;
    QList<LedgerRecord> records;
    for (const QString& serial : *serials) {
        for (const LedgerRecord& record : ledger.records(serial)) {
            // The limit is inclusive: with 10:00:00 given, a record of exactly 10:00:00 stays and
            // one of 09:59:59 is left out.
            if (!arguments.since || record.when >= *arguments.since) records << record;
        }
    }
    // Records of the same moment keep the order they were gathered in. The comparison must stay
    // strict: one that is true for equal times breaks what std::stable_sort requires.
    std::stable_sort(records.begin(), records.end(),
                     [](const LedgerRecord& a, const LedgerRecord& b) { return b.when < a.when; });
    if (!arguments.csvFile.isEmpty()) {
        if (const QString problem = writeOutputFile(arguments.csvFile, csvText(records));
            !problem.isEmpty()) {
            console.error(QStringLiteral("Не удалось записать файл %1: %2")
                              .arg(QDir::toNativeSeparators(arguments.csvFile), problem));
            return kBadInput;
        }
        console.progress(QStringLiteral("Записей в %1: %2")
                             .arg(QDir::toNativeSeparators(arguments.csvFile))
                             .arg(records.size()));
    }
    if (arguments.json) {
        QJsonArray list;
        for (const LedgerRecord& record : records) list.append(recordJson(ledger, record));
        console.outRaw(QJsonDocument(QJsonObject{{QStringLiteral("ledger"), ledger.location()},
                                                 {QStringLiteral("records"), list}})
                           .toJson(QJsonDocument::Indented));
        return kDone;
    }
    // With a CSV file the records are not shown as lines too; only their count is told, as
    // progress.
    if (!arguments.csvFile.isEmpty()) return kDone;
    if (records.isEmpty()) console.out(QStringLiteral("Журнал обслуживания пуст"));
    for (const LedgerRecord& record : records) console.out(line(record));
    return kDone;
}

// Adds up the checks of the chains and reports every problem before the status is chosen. mid(1)
// drops the word verify, so serialsOf sees a serial or nothing.
int verify(const LedgerStore& ledger, const CtlArguments& arguments, const Console& console) {
    const std::optional<QStringList> serials =
        serialsOf(ledger, arguments.operands.mid(1), console);
    if (!serials) return kBadInput;
    LedgerCheck all;
    for (const QString& serial : *serials) {
        const LedgerCheck check = ledger.verify(serial);
        all.records += check.records;
        all.problems << check.problems;
    }
    // One unreadable problem outweighs the others: with one changed and one unreadable the status
    // is kBadInput, not kDiffers.
    const bool unreadable = std::any_of(
        all.problems.cbegin(), all.problems.cend(),
        [](const ChainProblem& problem) { return problem.kind == ChainProblem::Kind::Unreadable; });
    if (arguments.json) {
        QJsonArray problems;
        for (const ChainProblem& problem : all.problems) {
            // Indexed by the number of ChainProblem::Kind, so the words must follow the order of
            // the enum: 0 gives changed, 3 gives unreadable. A kind added there without a word
            // here would read past the end of the table.
            static const char* const kKinds[] = {"changed", "missing", "out-of-order",
                                                 "unreadable"};
            problems.append(QJsonObject{
                {QStringLiteral("kind"), QLatin1String(kKinds[static_cast<int>(problem.kind)])},
                {QStringLiteral("serial"), problem.serial},
                {QStringLiteral("record"), problem.recordId},
                {QStringLiteral("file"), QDir::toNativeSeparators(problem.path)},
                {QStringLiteral("text"), problem.text}});
        }
        console.outRaw(QJsonDocument(QJsonObject{{QStringLiteral("ledger"), ledger.location()},
                                                 {QStringLiteral("taximeters"),
                                                  static_cast<int>(serials->size())},
                                                 {QStringLiteral("records"), all.records},
                                                 {QStringLiteral("intact"), all.problems.isEmpty()},
                                                 {QStringLiteral("problems"), problems}})
                           .toJson(QJsonDocument::Indented));
    } else {
        for (const ChainProblem& problem : all.problems) console.out(problem.text);
        if (all.problems.isEmpty()) {
            console.out(QStringLiteral("Журнал обслуживания цел: таксометров %1, записей %2")
                            .arg(serials->size())
                            .arg(all.records));
        }
    }
    if (unreadable) return kBadInput;
    return all.problems.isEmpty() ? kDone : kDiffers;
}

}  // namespace

int ledgerCommand(const CtlArguments& arguments, const Console& console) {
    int status = kDone;
    const std::optional<HistoryStores> stores = openRunStores(arguments, console, &status);
    // openRunStores has told the reason and set the status: kInterrupted for a stopped run,
    // kBadInput for stores that cannot be used.
    if (!stores) return status;
    const LedgerStore& ledger = *stores->ledger;
    console.progress(QStringLiteral("Журнал обслуживания: %1").arg(ledger.location()));
    if (!readable(ledger, console)) return kBadInput;
    // value(0) is an empty string when there are no operands, so the bare command goes on to list.
    // The word is tested first, so verify cannot name a taximeter to list.
    if (arguments.operands.value(0) == kVerify) return verify(ledger, arguments, console);
    return list(ledger, arguments, console);
}

}  // namespace zr58::ctl
