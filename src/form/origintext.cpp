#include "origintext.h"

#include <QFileInfo>

namespace zr58 {

namespace {

QString withSerial(const QString& text, const QString& serial) {
    return serial.isEmpty() ? text : text + QLatin1Char(' ') + serial;
}

QString historyTime(const SettingsOrigin& origin) {
    return origin.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

}  // namespace

SettingsOrigin taximeterOrigin(const QString& serial, const QDateTime& written) {
    SettingsOrigin origin;
    origin.kind = SettingsOriginKind::Taximeter;
    origin.serial = serial;
    origin.time = written;
    return origin;
}

SettingsOrigin fileOrigin(const QString& path) {
    SettingsOrigin origin;
    origin.kind = SettingsOriginKind::File;
    origin.path = path;
    return origin;
}

SettingsOrigin historyOrigin(const QString& serial, const QString& path, const QDateTime& stored) {
    SettingsOrigin origin;
    origin.kind = SettingsOriginKind::HistoryEntry;
    origin.serial = serial;
    origin.path = path;
    origin.time = stored;
    return origin;
}

QString originStatusText(const SettingsOrigin& origin) {
    if (origin.edited) return kPendingEditsText;
    switch (origin.kind) {
        case SettingsOriginKind::Defaults:
            return kDefaultsText;
        case SettingsOriginKind::Taximeter:
            // A taximeter origin with a time is a verified save at that time.
            return withSerial(origin.time.isValid() ? QStringLiteral("Записано в таксометр")
                                                    : QStringLiteral("Настройки из таксометра"),
                              origin.serial);
        case SettingsOriginKind::File:
            return QStringLiteral("Настройки из ") + QFileInfo(origin.path).fileName();
        case SettingsOriginKind::HistoryEntry: {
            QString text = QStringLiteral("Настройки из истории, ") + historyTime(origin);
            if (!origin.serial.isEmpty()) text += QStringLiteral(", таксометр ") + origin.serial;
            return text;
        }
    }
    return {};
}

QString originPhrase(const SettingsOrigin& origin) {
    QString phrase;
    switch (origin.kind) {
        case SettingsOriginKind::Defaults:
            phrase = kDefaultsText;
            break;
        case SettingsOriginKind::Taximeter:
            phrase = withSerial(QStringLiteral("Настройки из таксометра"), origin.serial);
            break;
        case SettingsOriginKind::File:
            phrase = QStringLiteral("Настройки из файла ") + QFileInfo(origin.path).fileName();
            break;
        case SettingsOriginKind::HistoryEntry:
            phrase = withSerial(QStringLiteral("Настройки из истории таксометра"), origin.serial) +
                     QStringLiteral(" от ") + historyTime(origin);
            break;
    }
    if (origin.edited) phrase += QStringLiteral(", измененные в окне");
    return phrase;
}

QString sheetNotice(const SettingsOrigin& origin, const std::optional<QString>& connectedSerial,
                    bool heldByTaximeter) {
    if (!connectedSerial) {
        return QStringLiteral("Таксометр не подключен, не записано в таксометр. ") +
               originPhrase(origin) + QLatin1Char('.');
    }
    if (heldByTaximeter && !origin.edited) return {};
    return withSerial(QStringLiteral("Не записано в таксометр"), *connectedSerial) +
           QStringLiteral(". ") + originPhrase(origin) + QLatin1Char('.');
}

}  // namespace zr58
