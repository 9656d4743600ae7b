#include "settingsfileio.h"

#include <QFile>
#include <QFileInfo>

#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "filereplace.h"
#include "storagelog.h"

namespace zr58 {

namespace {

// Header plus every section of the longest kind; anything after it is ignored anyway.
constexpr qint64 kLongestSettingsFile = 3 + Regions::Tariff.size + Regions::Option.size +
                                        Regions::TravelPoints.size + Regions::Extra.size;

}  // namespace

LoadOutcome LoadSettingsFile(const QString& path, SettingsBlock& block, uint16_t& fw) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStorage) << "cannot open settings file" << path << file.errorString();
        return LoadOutcome::CannotOpen;
    }
    const QByteArray bytes = file.read(kLongestSettingsFile);
    switch (DecodeSettingsFile(bytes, block, fw)) {
        case DecodeStatus::Loaded:
            return LoadOutcome::Loaded;
        case DecodeStatus::BadHeader:
        case DecodeStatus::UnknownKind:
            break;
    }
    qCWarning(lcStorage) << "not a settings file" << path;
    return LoadOutcome::Corrupt;
}

SettingsFileCheck InspectSettingsFile(const QString& path) {
    SettingsFileCheck check;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        check.error = file.errorString();
        return check;
    }
    const QByteArray bytes = file.read(kLongestSettingsFile + 1);
    check.size = qMax(file.size(), qint64(bytes.size()));
    SettingsBlock block;
    uint16_t fw = 0;
    if (DecodeSettingsFile(bytes, block, fw) != DecodeStatus::Loaded) {
        check.outcome = LoadOutcome::Corrupt;
        return check;
    }
    check.outcome = LoadOutcome::Loaded;
    check.kind = bytes.at(2);
    check.kindLength = EncodeSettingsFile(block, fw).size();
    return check;
}

bool SaveSettingsFile(const QString& path, const SettingsBlock& block, uint16_t fw) {
    return ReplaceFileContent(path, EncodeSettingsFile(block, fw));
}

QString WithSettingsFileSuffix(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty() || name.contains(QLatin1Char('.'))) return path;
    return path + QLatin1Char('.') + QLatin1String(kSettingsFileSuffix);
}

}  // namespace zr58
