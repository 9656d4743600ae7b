// The settings history of one taximeter with very many entries: listing them, and storing
// one more (which every read and every verified write of the tool does). The folder is
// filled by writing entry files directly; the references are what no history can do
// without: reading the folder's names, and writing one entry's file.

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "bench.h"
#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "storage/filereplace.h"
#include "storage/settingshistory.h"

namespace zr58::bench {

namespace {

const QString kSerial = QStringLiteral("580123");
constexpr uint16_t kFirmware = 0x0401;

SettingsBlock numbered(int n) {
    SettingsBlock block;
    block.setU16(Field::WaitPrice, uint16_t(n));
    block.setU16(Field::ImpulsesPerKmA, uint16_t(n >> 16));
    return block;
}

QString entryName(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
           QStringLiteral("_fw0401_read.zrs");
}

double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

}  // namespace

std::optional<HistoryTimes> measureHistory(int entries, int runs) {
    QTemporaryDir dir;
    if (!dir.isValid()) return std::nullopt;
    const SettingsHistory history(dir.path());
    const QString folder = dir.filePath(SettingsHistory::folderName(kSerial));
    if (!QDir().mkpath(folder)) return std::nullopt;
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < entries; ++i) {
        QFile file(QDir(folder).filePath(entryName(start.addSecs(i))));
        if (!file.open(QIODevice::WriteOnly) ||
            !file.write(encodeSettingsFile(numbered(i), kFirmware))) {
            return std::nullopt;
        }
    }
    HistoryTimes times;
    times.entries = entries;
    const QDateTime later = start.addSecs(entries);
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const qsizetype listed = history.entries(kSerial).size();
        times.listMs << elapsedMs(timer);
        if (listed < entries) return std::nullopt;

        timer.start();
        qsizetype names = 0;
        for (QDirIterator it(folder, QDir::Files | QDir::NoSymLinks); it.hasNext(); it.next())
            ++names;
        times.namesMs << elapsedMs(timer);
        if (names < entries) return std::nullopt;

        const int n = entries + run;
        timer.start();
        const RecordOutcome stored = history.record(kSerial, numbered(n), kFirmware,
                                                    HistoryEvent::Written, later.addSecs(run));
        times.storeMs << elapsedMs(timer);
        if (stored != RecordOutcome::Stored) return std::nullopt;

        timer.start();
        const bool written = replaceFileContent(dir.filePath(QStringLiteral("one-entry.zrs")),
                                                encodeSettingsFile(numbered(n), kFirmware));
        times.writeMs << elapsedMs(timer);
        if (!written) return std::nullopt;
    }
    return times;
}

}  // namespace zr58::bench
