#include "databaseurl.h"

#include <QDir>
#include <QUrl>
#include <QUrlQuery>

#include "historystores.h"

namespace zr58 {

QString databaseUrlProblem(const QString& url) {
    if (!isDatabaseUrl(url)) {
        return QStringLiteral(
            "адрес сервера начинается с postgresql:// (например "
            "postgresql://bench@server:5432/zr58)");
    }
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) return QStringLiteral("это не адрес сервера PostgreSQL");
    // libpq takes a password from the query too ("?password=...").
    if (!parsed.password().isEmpty() ||
        QUrlQuery(parsed).hasQueryItem(QStringLiteral("password"))) {
        return QStringLiteral(
            "в адресе есть пароль; пароль не пишут в адрес: он берется из PGPASSWORD или "
            "~/.pgpass, иначе программа спросит его при подключении");
    }
    return {};
}

QString shownLocation(const QString& location) {
    if (!isDatabaseUrl(location)) return QDir::toNativeSeparators(location);
    QUrl url(location);
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(query);
    return url.toString(QUrl::RemovePassword);
}

}  // namespace zr58
