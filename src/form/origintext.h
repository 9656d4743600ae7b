#pragma once
// Where the window's settings came from, in the window's own words: the status bar's
// origin panel and the settings sheet's heading are made from a SettingsOrigin here, so
// that both say the same and neither is worked out from widgets.

#include <QString>
#include <optional>

#include "settingsorigin.h"

namespace zr58 {

// The status bar's origin panel while the window holds edits that are in no taximeter
// and no file.
inline const QString kPendingEditsText = QStringLiteral("Изменено, не записано");
inline const QString kDefaultsText = QStringLiteral("Настройки по умолчанию");

SettingsOrigin taximeterOrigin(const QString& serial, const QDateTime& written = {});
SettingsOrigin fileOrigin(const QString& path);
SettingsOrigin historyOrigin(const QString& serial, const QString& path, const QDateTime& stored);

// The origin panel: "Настройки из таксометра 004100", "Записано в таксометр 004100",
// "Настройки из route.zrs", "Настройки из истории, <date>, таксометр 004100".
QString originStatusText(const SettingsOrigin& origin);

// The origin as a sentence's subject: "Настройки из файла route.zrs".
QString originPhrase(const SettingsOrigin& origin);

// The sheet's heading below its title. Empty when the connected taximeter holds the
// settings shown, verified; otherwise it says that they are not in the taximeter and
// where they came from. connectedSerial: the serial of the taximeter connected now (an
// empty text when it has none), nothing when no taximeter is connected.
QString sheetNotice(const SettingsOrigin& origin, const std::optional<QString>& connectedSerial,
                    bool heldByTaximeter);

}  // namespace zr58
