#pragma once
// A database URL as the technician gives it (--history-url, ZR58_HISTORY_URL, the window's
// "Папка истории настроек..."), checked before it is used or kept: the password never
// travels in it, so that it is never kept in the preferences, shown or logged.

#include <QString>

namespace zr58 {

// Why the URL cannot name the history's database; empty when it can.
QString databaseUrlProblem(const QString& url);
// A location as the person is shown it: a folder with the system's separators, a URL
// without any password.
QString shownLocation(const QString& location);

}  // namespace zr58
