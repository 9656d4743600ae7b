// The preferences file at close: read, the program's keys changed, written back, for a
// file of many lines the program does not own (a user's own section of 100,000 keys).

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "bench.h"
#include "storage/preferencesfile.h"
#include "storage/recentfiles.h"

namespace zr58::bench {

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray preferencesOfLines(int lines) {
    QByteArray text = "[settings]\r\ncnt_mode=0\r\nlang=0\r\nis_ones=0\r\n[recent]\r\n";
    for (int k = 1; k <= RecentFiles::kStoredEntries; ++k)
        text += QByteArray::number(k) + "=C:\\Tariffs\\file" + QByteArray::number(k) + ".zrs\r\n";
    text += "[Own section]\r\n";
    for (int n = 15; n < lines; ++n)
        text += "Key" + QByteArray::number(n) + "=\"value " + QByteArray::number(n) + "\"\r\n";
    return text;
}

// One close: the file read, one value and the recent list changed, the file written.
std::optional<double> oneClose(const QString& folder, const QByteArray& text, int run) {
    const PreferencesFile file(folder);
    if (!writeFile(file.path(), text)) return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    Preferences preferences = file.read().values;
    preferences.lang = run % 3;
    preferences.recent.prepend(QStringLiteral("/d/run%1.zrs").arg(run));
    if (!file.write(preferences)) return std::nullopt;
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

std::optional<PreferencesTimes> measurePreferences(int runs) {
    QTemporaryDir dir;
    if (!dir.isValid()) return std::nullopt;
    const QByteArray full = preferencesOfLines(kPreferencesLines);
    const QByteArray half = preferencesOfLines(kPreferencesLines / 2);
    PreferencesTimes times;
    for (int run = 0; run < runs; ++run) {
        const std::optional<double> fullMs = oneClose(dir.path(), full, run);
        const std::optional<double> halfMs = oneClose(dir.path(), half, run);
        if (!fullMs || !halfMs) return std::nullopt;
        times.fullMs << *fullMs;
        times.halfMs << *halfMs;
    }
    return times;
}

}  // namespace zr58::bench
