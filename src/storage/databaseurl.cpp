/*
 * Checks a database URL and words a location for display from parseDatabaseUrl's result; other
 * locations pass as folder paths.
 */
#include "databaseurl.h"

#include <QDir>

#include "databaseaddress.h"
#include "historystores.h"

namespace zr58 {

QString databaseUrlProblem(const QString& url) { return parseDatabaseUrl(url).problem; }

QString shownLocation(const QString& location) {
    if (!isDatabaseUrl(location)) return QDir::toNativeSeparators(location);
    return parseDatabaseUrl(location).location;
}

}  // namespace zr58
