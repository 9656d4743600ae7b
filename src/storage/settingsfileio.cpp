#include "settingsfileio.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/settingsblock.h"
#include "core/settingsfile.h"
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

bool SaveSettingsFile(const QString& path, const SettingsBlock& block, uint16_t fw) {
    const QByteArray bytes = EncodeSettingsFile(block, fw);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcStorage) << "cannot create settings file" << path << file.errorString();
        return false;
    }
    // commit() does not notice a buffer that failed to reach the disk: flush and check first.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        qCWarning(lcStorage) << "cannot write settings file" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcStorage) << "cannot replace settings file" << path << file.errorString();
        return false;
    }
    return true;
}

QString WithSettingsFileSuffix(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty() || name.contains(QLatin1Char('.'))) return path;
    return path + QLatin1Char('.') + QLatin1String(kSettingsFileSuffix);
}

}  // namespace zr58
