// The service ledger of one taximeter with many records: appending one more (what every
// operation that reaches a taximeter does) and checking the whole chain (zr58ctl ledger
// verify). The folder is filled by writing record files directly, each record as large
// as a real one (every setting before and after). Appends go beside the records of a
// taximeter serviced for years (kLedgerUsualRecords) and beside the 10,000; the reference
// of an append is writing one file as the store does (hidden temporary, on the disk, then
// its name).

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "bench.h"
#include "storage/filereplace.h"
#include "storage/folderledger.h"

namespace zr58::bench {

namespace {

const QString kSerial = QStringLiteral("580123");
const QString kOtherSerial = QStringLiteral("580124");
constexpr int kFields = 40;  // about as many settings as a 4.1 taximeter shows

double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Writes n records of a chain into the serial's folder; the bytes written, or nothing.
std::optional<qint64> fill(const QString& root, const QString& serial, int n) {
    const QString folder = QDir(root).filePath(FolderLedger::folderName(serial));
    if (!QDir().mkpath(folder)) return std::nullopt;
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    QString previous;
    qint64 bytes = 0;
    for (int i = 0; i < n; ++i) {
        LedgerRecord record = realisticRecord(start.addSecs(60 * i), i, serial);
        record.previous = previous;
        record.id = recordId(record);
        previous = record.id;
        QFile file(QDir(folder).filePath(FolderLedger::recordFileName(record)));
        const QByteArray content = recordFileBytes(record);
        bytes += content.size();
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return std::nullopt;
    }
    return bytes;
}

// Appends beside the serial's records: each append's time, and one file's for reference.
bool appendRuns(FolderLedger& ledger, const QString& serial, int runs, QList<double>& appendMs,
                QList<double>* writeMs) {
    const QString folder = QDir(ledger.root()).filePath(FolderLedger::folderName(serial));
    const QDateTime later(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    for (int run = 0; run < runs; ++run) {
        const LedgerRecord record = realisticRecord(later.addSecs(run), run, serial);
        QElapsedTimer timer;
        timer.start();
        if (!ledger.append(record)) return false;
        appendMs << elapsedMs(timer);
        if (!writeMs) continue;
        const QByteArray content = recordFileBytes(record);
        timer.restart();
        const std::optional<QString> written = storeNewFile(
            folder, content, [run](int) { return QStringLiteral("reference-%1.json").arg(run); });
        *writeMs << elapsedMs(timer);
        if (!written || !QFile::remove(*written)) return false;
    }
    return true;
}

}  // namespace

LedgerRecord realisticRecord(const QDateTime& when, int n, const QString& serial) {
    LedgerRecord record;
    record.when = when;
    record.bench = QStringLiteral("bench1-9f3a05c2");
    record.technician = QStringLiteral("Иванов Иван Иванович");
    record.workshop = QStringLiteral("ООО «Таксометр-Сервис», Екатеринбург");
    record.reason = QStringLiteral("Изменение тарифа");
    record.toolVersion = QStringLiteral("1.0.0");
    record.operation = LedgerOperation::Write;
    record.serial = serial;
    record.crc = QStringLiteral("отсутствует");
    record.firmware = 0x0401;
    for (int i = 0; i < kFields; ++i) {
        const LedgerField field{QStringLiteral("field_%1").arg(i),
                                QStringLiteral("Цена за км, тариф %1").arg(i),
                                QString::number(n + i), QStringLiteral("руб./км")};
        record.before << field;
        record.after << field;
    }
    record.after[0].value = QString::number(n + 1);
    record.beforeImageHash = QString(64, QLatin1Char('a'));
    record.afterImageHash = QString(64, QLatin1Char('b'));
    record.countersBefore = LedgerCounters{QStringLiteral("123456"), QStringLiteral("567:34:12"),
                                           QStringLiteral("9876,5"), QStringLiteral("890")};
    record.countersAfter = record.countersBefore;
    record.verified = true;
    return record;
}

std::optional<LedgerTimes> measureLedger(int records, int runs) {
    QTemporaryDir dir;
    if (!dir.isValid()) return std::nullopt;
    FolderLedger ledger(dir.path());
    const std::optional<qint64> bytes = fill(dir.path(), kSerial, records);
    if (!bytes || !fill(dir.path(), kOtherSerial, kLedgerUsualRecords)) return std::nullopt;
    LedgerTimes times;
    times.records = records;
    times.recordBytes = int(*bytes / records);
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const LedgerCheck check = ledger.verify(kSerial);
        times.verifyMs << elapsedMs(timer);
        if (check.records != records || !check.problems.isEmpty()) return std::nullopt;
    }
    if (!appendRuns(ledger, kOtherSerial, runs, times.appendMs, &times.writeMs) ||
        !appendRuns(ledger, kSerial, runs, times.appendBesideAllMs, nullptr))
        return std::nullopt;
    return times;
}

}  // namespace zr58::bench
