/*
 * Takes a PostgreSQL URL apart into the fields a connection needs and turns the remaining
 * parameters into an options text. parseDatabaseUrl() first sets the location to be shown, then
 * reads the scheme, the part before the path, the path and the parameters, and adds the defaults
 * last. The first problem found ends the parse, so later fields keep their initial values and
 * problem must be looked at before the rest is used.
 */
#include "databaseaddress.h"

#include <QByteArray>
#include <QDir>
#include <QStringList>
#include <algorithm>

#include "historystores.h"

namespace zr58 {

namespace {

const QString kPasswordRefused = QStringLiteral(
    "пароль в адресе базы данных не принимается: задайте его в PGPASSWORD или "
    "в файле .pgpass, иначе он будет спрошен");

// The bytes are decoded first and read as UTF-8 afterwards, so "%D0%98" becomes the one letter
// "И". A plus sign stays a plus.
QString decoded(QStringView text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

// Names go unquoted into the text connectOptionsText() builds, so a '=', a space or a semicolon in
// one would change how the list is read.
bool isOptionName(const QString& name) {
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
    });
}

// toInt() takes a leading plus, so "+5432" needs its own test; "", "0" and "65536" fail the
// others.
std::optional<int> portOf(const QString& text) {
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port < 1 || port > 65535 || text.startsWith(u'+')) return std::nullopt;
    return port;
}

// The URL without whatever password it carries, in its user part or its parameters.
QString withoutPassword(const QString& url) {
    const qsizetype start = url.indexOf(QLatin1String("://"));
    if (start < 0) return QString();
    const qsizetype queryAt = url.indexOf(u'?', start + 3);
    QString head = url.left(queryAt < 0 ? url.size() : queryAt);
    const qsizetype slash = head.indexOf(u'/', start + 3);
    const qsizetype authorityEnd = slash < 0 ? head.size() : slash;
    // Searched backwards from the end of the authority, so that an '@' in the path is not taken
    // for the end of the user part.
    const qsizetype at = head.lastIndexOf(u'@', authorityEnd - 1);
    if (at > start) {
        const qsizetype colon = head.indexOf(u':', start + 3);
        if (colon >= 0 && colon < at) head.remove(colon, at - colon);
    }
    if (queryAt < 0) return head;
    QStringList kept;
    for (const QString& parameter : url.mid(queryAt + 1).split(u'&')) {
        // The name is compared decoded, so "p%61ssword=x" is dropped too; parameters that stay
        // keep their encoding.
        if (decoded(parameter.section(u'=', 0, 0)) != QLatin1String("password")) kept << parameter;
    }
    return kept.isEmpty() ? head : head + u'?' + kept.join(u'&');
}

}  // namespace

QList<std::pair<QString, QString>> defaultConnectOptions() {
    return {
        {QStringLiteral("connect_timeout"), QString::number(kDefaultConnectSeconds)},
        // A server that vanished (no reset: its power, the network between towns) ends a
        // call within seconds, not after the system's TCP retries of a quarter of an hour.
        {QStringLiteral("tcp_user_timeout"), QStringLiteral("10000")},
        {QStringLiteral("keepalives_idle"), QStringLiteral("30")},
        {QStringLiteral("keepalives_interval"), QStringLiteral("10")},
        {QStringLiteral("keepalives_count"), QStringLiteral("3")},
    };
}

DatabaseAddress parseDatabaseUrl(const QString& url) {
    DatabaseAddress address;
    address.location = withoutPassword(url);
    // Returns a copy of what was filled so far, location included, so a refused URL can still be
    // named.
    const auto refuse = [&address](const QString& why) {
        address.problem = why;
        return address;
    };
    qsizetype start = -1;
    for (const char* scheme : {"postgresql://", "postgres://"}) {
        if (url.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            start = qsizetype(qstrlen(scheme));
    }
    if (start < 0)
        return refuse(QStringLiteral("адрес базы данных истории не начинается с postgresql://"));
    const QStringView rest = QStringView(url).mid(start);
    // The parameters are cut off before the path is looked for: in "db?host=/tmp/x" the slash
    // belongs to a value.
    const qsizetype queryAt = rest.indexOf(u'?');
    const QStringView beforeQuery = queryAt < 0 ? rest : rest.left(queryAt);
    const qsizetype slash = beforeQuery.indexOf(u'/');
    const QStringView authority = slash < 0 ? beforeQuery : beforeQuery.left(slash);
    if (slash >= 0) address.database = decoded(beforeQuery.mid(slash + 1));

    const qsizetype at = authority.lastIndexOf(u'@');
    QStringView hostPort = authority;
    if (at >= 0) {
        const QStringView userInfo = authority.left(at);
        // Tested before decoding: a colon within a user name can be written "%3A", while a bare
        // one starts a password, even an empty one.
        if (userInfo.contains(u':')) return refuse(kPasswordRefused);
        address.user = decoded(userInfo);
        hostPort = authority.mid(at + 1);
    }
    if (hostPort.contains(u','))
        return refuse(
            QStringLiteral("несколько серверов в одном адресе базы данных не "
                           "поддерживаются"));
    QStringView portText;
    // In "[::1]:5433" the closing bracket is at 4, which gives the host "::1" and the port text
    // ":5433". The search for the last colon below would split a bare "::1" wrongly.
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0 || (close + 1 < hostPort.size() && hostPort.at(close + 1) != u':'))
            return refuse(
                QStringLiteral("неверный адрес сервера базы данных: %1").arg(hostPort.toString()));
        address.host = hostPort.mid(1, close - 1).toString();
        portText = hostPort.mid(close + 1);
    } else {
        const qsizetype colon = hostPort.lastIndexOf(u':');
        address.host = decoded(colon < 0 ? hostPort : hostPort.left(colon));
        portText = colon < 0 ? QStringView() : hostPort.mid(colon);
    }
    // The port text still has its colon here, so "db" leaves the port at -1 while "db:" is refused
    // for an empty number.
    if (!portText.isEmpty()) {
        const std::optional<int> port = portOf(portText.mid(1).toString());
        if (!port)
            return refuse(QStringLiteral("неверный порт в адресе базы данных: %1")
                              .arg(portText.mid(1).toString()));
        address.port = *port;
    }

    const QStringView query = queryAt < 0 ? QStringView() : rest.mid(queryAt + 1);
    for (const QStringView parameter : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = parameter.indexOf(u'=');
        const QString name = decoded(equals < 0 ? parameter : parameter.left(equals));
        if (name == QLatin1String("password")) return refuse(kPasswordRefused);
        if (equals < 0 || !isOptionName(name))
            return refuse(QStringLiteral("неверный параметр адреса базы данных: %1")
                              .arg(parameter.toString()));
        const QString value = decoded(parameter.mid(equals + 1));
        // These four parameters fill fields of the address instead of joining the options. Being
        // read later, they replace what stood before the '?'.
        if (name == QLatin1String("host")) {
            address.host = value;
        } else if (name == QLatin1String("port")) {
            const std::optional<int> port = portOf(value);
            if (!port)
                return refuse(QStringLiteral("неверный порт в адресе базы данных: %1").arg(value));
            address.port = *port;
        } else if (name == QLatin1String("user")) {
            address.user = value;
        } else if (name == QLatin1String("dbname")) {
            address.database = value;
        } else if (value.contains(u';')) {
            // The driver joins its options with semicolons.
            return refuse(QStringLiteral("неверный параметр адреса базы данных: %1")
                              .arg(parameter.toString()));
        } else {
            address.options.append({name, value});
        }
    }
    for (const std::pair<QString, QString>& option : defaultConnectOptions()) {
        // With "connect_timeout=20" in the URL the 20 stays and only the other four defaults are
        // added.
        const bool given = std::any_of(
            address.options.cbegin(), address.options.cend(),
            [&option](const auto& urlOption) { return urlOption.first == option.first; });
        if (!given) address.options.append(option);
    }
    return address;
}

QString connectOptionsText(const DatabaseAddress& address) {
    QStringList options;
    for (const auto& [name, value] : address.options) {
        QString quoted = value;
        // Backslashes go first: in the other order the ones put before quotes would be doubled.
        // The value a'b becomes a\'b.
        quoted.replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("\\'"));
        options << name + QLatin1String("='") + quoted + u'\'';
    }
    return options.join(u';');
}

QString databaseUrlProblem(const QString& url) { return parseDatabaseUrl(url).problem; }

QString shownLocation(const QString& location) {
    if (!isDatabaseUrl(location)) return QDir::toNativeSeparators(location);
    return parseDatabaseUrl(location).location;
}

}  // namespace zr58
