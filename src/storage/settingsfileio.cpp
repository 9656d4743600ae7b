#include "settingsfileio.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "filereplace.h"
#include "storagelog.h"

namespace zr58 {

namespace {

// Header plus every section of the longest kind; anything after it is ignored anyway.
constexpr qint64 kLongestSettingsFile = 3 + Regions::Tariff.size + Regions::Option.size +
                                        Regions::TravelPoints.size + Regions::Extra.size;

// Why a file cannot be read, in Russian: Qt's own texts are English.
QString openProblem(const QFileInfo& info) {
    if (info.isDir()) return QStringLiteral("это папка, а не файл");
    if (!info.exists()) return QStringLiteral("нет такого файла");
    if (!info.isReadable()) return QStringLiteral("нет прав на чтение");
    return QStringLiteral("файл не читается");
}

}  // namespace

LoadOutcome LoadSettingsFile(const QString& path, SettingsBlock& block, uint16_t& fw) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStorage) << "cannot open settings file" << path << file.errorString();
        return LoadOutcome::CannotOpen;
    }
    const QByteArray bytes = file.read(kLongestSettingsFile);
    switch (decodeSettingsFile(bytes, block, fw)) {
        case DecodeStatus::Loaded:
            return LoadOutcome::Loaded;
        case DecodeStatus::BadHeader:
        case DecodeStatus::UnknownKind:
        case DecodeStatus::Truncated:
            break;
    }
    qCWarning(lcStorage) << "not a settings file" << path;
    return LoadOutcome::Corrupt;
}

SettingsFileCheck inspectSettingsFile(const QString& path) {
    SettingsFileCheck check;
    const QFileInfo info(path);
    QFile file(path);
    // A folder opens on some systems; it is no file all the same.
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        check.error = openProblem(info);
        return check;
    }
    // One read: a pipe or a device gives its bytes once, and a file that changes later
    // is judged by what was read here.
    const QByteArray bytes = file.read(kLongestSettingsFile + 1);
    check = inspectSettingsBytes(bytes);
    check.size =
        file.isSequential() ? qint64(bytes.size()) : qMax(file.size(), qint64(bytes.size()));
    // An empty file is no settings file, though it opened.
    if (check.outcome == LoadOutcome::CannotOpen) {
        check.outcome = LoadOutcome::Corrupt;
        check.error.clear();
    }
    return check;
}

SettingsFileCheck inspectSettingsBytes(const QByteArray& bytes) {
    SettingsFileCheck check;
    if (bytes.isEmpty()) {
        check.error = QStringLiteral("запись не читается");
        return check;
    }
    check.bytes = bytes;
    check.size = bytes.size();
    check.kind = settingsFileKind(bytes);
    if (!check.kind) {
        check.outcome = LoadOutcome::Corrupt;
        return check;
    }
    check.outcome = LoadOutcome::Loaded;
    check.kindLength = settingsFileLength(*check.kind);
    return check;
}

bool SaveSettingsFile(const QString& path, const SettingsBlock& block, uint16_t fw) {
    return replaceFileContent(path, encodeSettingsFile(block, fw));
}

QString withSettingsFileSuffix(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty() || name.contains(QLatin1Char('.'))) return path;
    return path + QLatin1Char('.') + QLatin1String(kSettingsFileSuffix);
}

QString proposedSettingsFileName(const QString& serialBox, uint16_t firmware, const QDate& date) {
    const QString serial = serialBox.trimmed();
    const bool digits =
        !serial.isEmpty() &&
        std::all_of(serial.cbegin(), serial.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const QString stem = digits ? serial : QStringLiteral("zr58_") + FirmwareVersionText(firmware);
    return QStringLiteral("%1_%2.%3")
        .arg(stem, date.toString(Qt::ISODate), QLatin1String(kSettingsFileSuffix));
}

}  // namespace zr58
