#pragma once
// A history database's address, taken from a URL the way libpq reads one:
//   postgresql://[user@][host][:port][/dbname][?param=value&...]
// The host may be a socket folder, percent-encoded ("%2Fvar%2Frun%2Fpostgresql") or given
// as ?host=/tmp/x. Other parameters (sslmode, connect_timeout, sslrootcert, ...) go to
// libpq as they are. A password is never taken from a URL: a URL is shown, stored in the
// preferences and typed on command lines; libpq reads PGPASSWORD and .pgpass itself, and
// the person is asked for the rest.

#include <QList>
#include <QString>
#include <utility>

namespace zr58 {

// Waited for at most when the URL names no connect_timeout: a bench whose server is away
// goes on without it soon.
inline constexpr int kDefaultConnectSeconds = 5;

struct DatabaseAddress {
    QString host;  // a host name, an address or a socket folder; empty: libpq's default
    int port = -1;
    QString user;      // empty: libpq's default (PGUSER, the login name)
    QString database;  // empty: libpq's default (the user's name)
    // Every other parameter, in the URL's order, then the defaults the URL did not give.
    QList<std::pair<QString, QString>> options;
    // The URL as the person may see it: never with a password.
    QString location;
    // Why the URL cannot be used; empty when it can.
    QString problem;
};

// Taken where the URL gives none: libpq's TCP settings are left out on a Unix socket.
QList<std::pair<QString, QString>> defaultConnectOptions();

DatabaseAddress parseDatabaseUrl(const QString& url);
// The options as QSqlDatabase::setConnectOptions takes them: "key='value';...".
QString connectOptionsText(const DatabaseAddress& address);

// Why the URL cannot name the history's database (a password in it, ...); empty when it
// can. Checked before a URL is used or kept, so that no password is kept, shown or logged.
QString databaseUrlProblem(const QString& url);
// A location as the person is shown it: a folder with the system's separators, a URL
// without any password.
QString shownLocation(const QString& location);

}  // namespace zr58
