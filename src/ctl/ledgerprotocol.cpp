/*
 * Makes the PDF protocol of one ledger record, either one the user names or the one a batch write
 * has just left. Both ways end in protocolOf, which hands the record's file bytes to the print
 * module, so the module must be set before either is called. ledgerProtocol answers with an exit
 * status, while writeBatchProtocol tells its outcome on the console only.
 */
#include "ledgerprotocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include "ctlstatus.h"
#include "historyaccess.h"
#include "outputfile.h"
#include "printmodule.h"
#include "report/protocolname.h"

namespace zr58::ctl {

namespace {

// A path names a record's file.
std::optional<LedgerRecord> recordOfFile(const QString& path) {
    // A file that does not open gives nothing, and ledgerProtocol then refuses it with the same
    // message as an unknown id.
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    return recordOfFileBytes(in.readAll());
}

// Empty bytes stand for failure, also when no print module is set; both callers test for them
// before writing anything.
QByteArray protocolOf(const LedgerRecord& record) {
    const PrintModule* module = printModule();
    return module ? module->protocol(recordFileBytes(record)) : QByteArray();
}

}  // namespace

// An empty return means success. The page is built before the path is opened, so a failed build
// leaves an existing file as it was.
QString writeProtocol(const LedgerRecord& record, const QString& path) {
    const QByteArray pdf = protocolOf(record);
    if (pdf.isEmpty()) return QStringLiteral("протокол не построен");
    return writeOutputFile(path, pdf);
}

int ledgerProtocol(const CtlArguments& arguments, const Console& console) {
    // Operand 1 is the record, after the subcommand; at() needs it to be there, so the operands
    // must be checked before this call.
    const QString name = arguments.operands.at(1);
    // Anything but a file is looked up by its id in the ledger.
    std::optional<LedgerRecord> record;
    // A path wins over an id: when a file bears the name of an id, the file is read and the ledger
    // is not opened.
    if (QFileInfo(name).isFile()) {
        record = recordOfFile(name);
    } else if (const QString id = name.trimmed().toLower(); id.size() >= 16) {
        // Reached with 16 characters or more after trimming. A shorter id such as ab12 leaves the
        // record unset and is refused below, with no store opened and no password asked.
        int status = kDone;
        const std::optional<HistoryStores> stores = openRunStores(arguments, console, &status);
        if (!stores) return status;
        record = stores->ledger->find(id);
    }
    if (!record) {
        console.error(QStringLiteral("Нет такой записи журнала: %1 (номер записи, не меньше 16 "
                                     "первых знаков, или путь к ее файлу)")
                          .arg(name));
        return kBadInput;
    }
    // A page printed from a changed record would carry the id of what it no longer is.
    if (recordId(*record) != record->id) {
        console.error(QStringLiteral("Запись журнала %1 изменена: ее содержимое не совпадает с ее "
                                     "номером (zr58ctl ledger verify); протокол не записан")
                          .arg(shortId(record->id)));
        return kBadInput;
    }
    // outputClash does not count a ledger record among the inputs, so the record's file is guarded
    // here. Canonical paths follow links; an output that does not exist yet gives an empty path,
    // which cannot equal that of an existing source.
    const QFileInfo source(name);
    if (source.isFile() &&
        source.canonicalFilePath() == QFileInfo(arguments.outputFile).canonicalFilePath()) {
        console.error(QStringLiteral("Протокол нельзя записать в файл записи журнала %1")
                          .arg(QDir::toNativeSeparators(name)));
        return kBadInput;
    }
    // A dash means standard output; writeProtocol would take it for a file name.
    if (arguments.outputFile == QLatin1String("-")) {
        const QByteArray pdf = protocolOf(*record);
        if (pdf.isEmpty()) {
            console.error(QStringLiteral("Не удалось построить протокол"));
            return kBadInput;
        }
        console.outRaw(pdf);
        return kDone;
    }
    const QString target = QDir::toNativeSeparators(arguments.outputFile);
    if (const QString problem = writeProtocol(*record, arguments.outputFile); !problem.isEmpty()) {
        console.error(QStringLiteral("Не удалось записать протокол %1: %2").arg(target, problem));
        return kBadInput;
    }
    console.progress(
        QStringLiteral("Протокол работ записан: %1 (запись %2)").arg(target, shortId(record->id)));
    return kDone;
}

void writeBatchProtocol(const LedgerStore& ledger, const QString& serial,
                        const QDateTime& writeStarted, const CtlArguments& arguments,
                        const Console& console) {
    const QString who = serial.isEmpty() ? QStringLiteral("Таксометр без серийного номера")
                                         : QStringLiteral("Таксометр %1").arg(serial);
    std::optional<LedgerRecord> written;
    for (const LedgerRecord& record : ledger.records(serial)) {
        // A record made exactly at writeStarted still counts. With a start of 10:00 and records of
        // 10:02 and 09:50, the search stops at 09:50, so an earlier write is not taken for this
        // one.
        if (record.when < writeStarted) break;  // newest first: the rest came before
        // Newer records of other operations are passed over and do not end the search.
        if (record.operation == LedgerOperation::Batch ||
            record.operation == LedgerOperation::Write) {
            written = record;
            break;
        }
    }
    if (!written) {
        console.error(QStringLiteral("%1: в журнале нет записи об этой записи, протокол не записан")
                          .arg(who));
        return;
    }
    const QString path = QDir(arguments.protocolsDir).filePath(protocolFileName(*written));
    // One page painted at a time: the cables' threads share the painter's fonts.
    static QMutex painting;
    // Held until the return, so building the page and writing the file are both done by one thread
    // at a time; the ledger has been read before it.
    const QMutexLocker lock(&painting);
    if (const QString problem = writeProtocol(*written, path); !problem.isEmpty()) {
        console.error(QStringLiteral("%1: не удалось записать протокол %2: %3")
                          .arg(who, QDir::toNativeSeparators(path), problem));
        return;
    }
    console.progress(
        QStringLiteral("%1: протокол работ %2").arg(who, QDir::toNativeSeparators(path)));
}

}  // namespace zr58::ctl
