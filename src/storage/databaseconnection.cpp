/*
 * Gives each calling thread its own connection to one PostgreSQL database and runs units of work
 * on it. run() and reach() get the connection from connection(), which registers it on a thread's
 * first call and has open() connect it, ask for a password if the server wants one and check the
 * schema. The problem text, the password, the pause after a slow failure and the connection names
 * are shared by the threads under m_mutex, which is released while connecting or asking. A failed
 * unit closes its connection, so the next call opens a new one.
 */
#include "databaseconnection.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <algorithm>

#include "databaseschema.h"
#include "storagelog.h"

namespace zr58 {

namespace {

const QString kDriver = QStringLiteral("QPSQL");
constexpr qint64 kSlowFailureMs = 1000;
constexpr qint64 kAwayPauseMs = 30000;
// libpq's own words (not translated) when the server wants a password it was not given.
constexpr char kNoPasswordSupplied[] = "fe_sendauth: no password supplied";

// The server's message in one line.
QString errorLine(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    return text.simplified();
}

}  // namespace

DatabaseConnection::DatabaseConnection(const QString& url, PasswordPrompt askPassword,
                                       Schema schema)
    : m_address(parseDatabaseUrl(url)), m_askPassword(std::move(askPassword)), m_schema(schema) {
    // Counts the objects of the whole process: two of them used by the same thread must not share
    // a connection name.
    static QAtomicInteger<quint64> made;
    m_namePrefix = QStringLiteral("zr58-history-%1-").arg(made.fetchAndAddRelaxed(1));
}

DatabaseConnection::~DatabaseConnection() {
    const QMutexLocker lock(&m_mutex);
    // Names of threads that have ended are still in the set; removing a name Qt no longer knows
    // does nothing.
    for (const QString& name : std::as_const(m_names)) QSqlDatabase::removeDatabase(name);
}

QString DatabaseConnection::problem() const {
    const QMutexLocker lock(&m_mutex);
    return m_problem;
}

// Takes m_mutex itself, so it is called only where the caller has released it.
void DatabaseConnection::setProblem(const QString& problem) const {
    const QMutexLocker lock(&m_mutex);
    m_problem = problem;
}

DatabaseConnection::Reach DatabaseConnection::open(QSqlDatabase& database) const {
    {
        const QMutexLocker lock(&m_mutex);
        // A server that let the last try wait out the timeout is left alone a while, so
        // that every call of a bench without it does not wait as long again.
        if (QDateTime::currentMSecsSinceEpoch() < m_awayUntil) return Reach::Away;
        // Without a kept password this sets an empty one, which leaves libpq to its own sources;
        // if those have none either, the failure below leads to the question.
        database.setPassword(m_password.value_or(QString()));
    }
    QElapsedTimer trying;
    trying.start();
    bool opened = database.open();
    // Asked once for all connections: a person who gave none, or a wrong one, is not
    // asked again by every store's call.
    if (!opened &&
        database.lastError().databaseText().contains(QLatin1String(kNoPasswordSupplied))) {
        // Held through the question and the second try: another thread that lacks the password
        // waits here, then finds m_passwordAsked set and uses the answer in m_password. m_mutex is
        // free meanwhile, so problem() does not wait for the person.
        const QMutexLocker asking(&m_asking);
        bool ask = false;
        {
            const QMutexLocker lock(&m_mutex);
            ask = !m_passwordAsked && m_askPassword;
            m_passwordAsked = true;
        }
        if (ask) {
            const QString prompt =
                m_address.user.isEmpty()
                    ? QStringLiteral("Пароль базы данных истории %1").arg(location())
                    : QStringLiteral("Пароль пользователя %1 базы данных истории %2")
                          .arg(m_address.user, location());
            const std::optional<QString> given = m_askPassword(prompt);
            const QMutexLocker lock(&m_mutex);
            // A cancelled or empty answer leaves m_password unset, which skips the second try and
            // ends in the "no password" problem.
            if (given && !given->isEmpty()) m_password = *given;
        }
        std::optional<QString> password;
        {
            const QMutexLocker lock(&m_mutex);
            password = m_password;
        }
        if (password) {
            database.setPassword(*password);
            trying.restart();  // the time the person took to answer is no server's
            opened = database.open();
        }
    }
    const QSqlError error = database.lastError();
    // The connection object keeps no password after the try; the next open() sets it again from
    // m_password.
    database.setPassword(QString());
    if (!opened) {
        const bool noPassword = error.databaseText().contains(QLatin1String(kNoPasswordSupplied));
        setProblem(
            noPassword
                ? QStringLiteral("нет пароля для базы данных истории")
                : QStringLiteral("нет связи с базой данных истории: %1").arg(errorLine(error)));
        qCWarning(lcStorage) << "cannot open the history database" << location()
                             << errorLine(error);
        // A connection refused after 20 ms starts no pause and the next call tries again at once.
        // One that waited out a timeout of 5 s makes every thread's open() return Away for the
        // next 30 s.
        if (trying.elapsed() >= kSlowFailureMs) {
            const QMutexLocker lock(&m_mutex);
            m_awayUntil = QDateTime::currentMSecsSinceEpoch() + kAwayPauseMs;
        }
        return Reach::Away;
    }
    if (m_schema == Schema::Checked && !schemaKnown(database)) {
        // Left open, the connection would be found open by the next connection() call and used
        // without this check.
        database.close();
        return Reach::Refused;
    }
    return Reach::Reached;
}

bool DatabaseConnection::schemaKnown(const QSqlDatabase& database) const {
    // Uses a unit of its own and not run(), which would come back here through connection() and
    // open().
    Work work(database);
    // to_regclass() gives NULL for a missing table where a plain SELECT would fail, so a database
    // without the table counts as version 0.
    std::optional<QSqlQuery> made =
        work.query(QStringLiteral("SELECT to_regclass('zr58.schema_version') IS NOT NULL"));
    if (!made || !made->next()) {
        setProblem(work.error());
        return false;
    }
    int version = 0;
    if (made->value(0).toBool()) {
        std::optional<QSqlQuery> newest =
            work.query(QStringLiteral("SELECT coalesce(max(version), 0) FROM zr58.schema_version"));
        if (!newest || !newest->next()) {
            setProblem(work.error());
            return false;
        }
        version = newest->value(0).toInt();
    }
    const QString problem = schemaVersionProblem(version, location());
    if (!problem.isEmpty()) {
        setProblem(problem);
        qCWarning(lcStorage) << "history database of schema version" << version << "refused";
        return false;
    }
    return true;
}

// Sets reused to whether the connection was already open, and reach, if asked for, to why there is
// none. A bad URL or a missing driver is Refused, since trying again later would not help. The
// caller must pass reused and initialize it, as those early returns leave it untouched.
std::optional<QSqlDatabase> DatabaseConnection::connection(bool* reused, Reach* reach) const {
    Reach ignored = Reach::Reached;
    if (!reach) reach = &ignored;
    *reach = Reach::Refused;
    if (!m_address.problem.isEmpty()) {
        setProblem(m_address.problem);
        return std::nullopt;
    }
    if (!QSqlDatabase::isDriverAvailable(kDriver)) {
        setProblem(QStringLiteral("нет драйвера PostgreSQL для Qt (libqt6sql6-psql)"));
        return std::nullopt;
    }
    // A number of the thread's own: a thread's address may be a later thread's.
    static QAtomicInteger<quint64> threads;
    // Given once per thread and shared by all objects, so "zr58-history-0-2" is object 0 in thread
    // 2.
    thread_local const quint64 thread = threads.fetchAndAddRelaxed(1);
    const QString name = m_namePrefix + QString::number(thread);
    QSqlDatabase database;
    if (QSqlDatabase::contains(name)) {
        // The false keeps Qt from opening the connection itself, which would pass by the password
        // and the schema check in open().
        database = QSqlDatabase::database(name, false);
    } else {
        // A thread that ends leaves no connection open on the server behind it.
        QObject::connect(
            QThread::currentThread(), &QThread::finished, QThread::currentThread(),
            [name] { QSqlDatabase::removeDatabase(name); }, Qt::DirectConnection);
        database = QSqlDatabase::addDatabase(kDriver, name);
        database.setHostName(m_address.host);
        database.setPort(m_address.port);
        database.setUserName(m_address.user);
        database.setDatabaseName(m_address.database);
        database.setConnectOptions(connectOptionsText(m_address));
        const QMutexLocker lock(&m_mutex);
        m_names.insert(name);
    }
    *reused = database.isOpen();
    *reach = *reused ? Reach::Reached : open(database);
    if (*reach != Reach::Reached) return std::nullopt;
    return database;
}

// A connection that is already open counts as reached without a statement being sent. On failure
// the problem text stays as connection() left it.
DatabaseConnection::Reach DatabaseConnection::reach() const {
    bool reused = false;
    Reach reach = Reach::Reached;
    if (!connection(&reused, &reach)) return reach;
    setProblem(QString());
    return Reach::Reached;
}

bool DatabaseConnection::run(const std::function<bool(Work&)>& work) const {
    // The work may run twice, so it must reset its results at the start. If a connection kept from
    // before fails, it is closed and the second round opens a new one; a failure on a new
    // connection is final, as the lost server is then ruled out as the cause.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool reused = false;
        std::optional<QSqlDatabase> database = connection(&reused);
        if (!database) return false;
        Work unit(*database);
        if (work(unit)) {
            setProblem(QString());
            return true;
        }
        // Work that returns false after begin() need not roll back itself.
        if (unit.inTransaction()) unit.rollback();
        setProblem(QStringLiteral("ошибка базы данных истории: %1").arg(unit.error()));
        // Closed: what a failed statement leaves (prepared statements a transaction that
        // failed could not free) goes with it. A connection kept from before may have lost
        // its server; a new one tells.
        database->close();
        if (!reused) return false;
    }
    return false;
}

QStringList DatabaseConnection::sortedTexts(const QString& sql) const {
    QStringList found;
    run([&](Work& work) {
        found.clear();
        std::optional<QSqlQuery> rows = work.query(sql);
        if (!rows) return false;
        while (rows->next()) found << rows->value(0).toString();
        return true;
    });
    // Sorted here by character codes, so the order does not depend on the database's collation. A
    // failed query gives an empty list, as no rows do.
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<QSqlQuery> DatabaseConnection::Work::query(const QString& sql,
                                                         const QVariantList& values) {
    QSqlQuery query(m_database);
    // Must be set before the query runs; the caller can then only step forward with next(),
    // starting before the first row.
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        fail(errorLine(query.lastError()));
        return std::nullopt;
    }
    for (const QVariant& value : values) {
        // The driver binds a null text as NULL: "" (a taximeter without a serial, a first
        // record) is a text like any other.
        const bool emptyText = value.typeId() == QMetaType::QString && value.toString().isNull();
        query.addBindValue(emptyText ? QVariant(QStringLiteral("")) : value);
    }
    if (!query.exec()) {
        fail(errorLine(query.lastError()));
        return std::nullopt;
    }
    return query;
}

bool DatabaseConnection::Work::execute(const QString& sql) {
    QSqlQuery query(m_database);
    if (!query.exec(sql)) {
        fail(errorLine(query.lastError()));
        return false;
    }
    return true;
}

bool DatabaseConnection::Work::begin() {
    if (!m_database.transaction()) {
        fail(errorLine(m_database.lastError()));
        return false;
    }
    m_inTransaction = true;
    return true;
}

bool DatabaseConnection::Work::commit() {
    // Cleared before the try, so that run() does not roll back a second time after the rollback
    // below.
    m_inTransaction = false;
    if (!m_database.commit()) {
        fail(errorLine(m_database.lastError()));
        rollback();
        return false;
    }
    return true;
}

void DatabaseConnection::Work::rollback() {
    m_inTransaction = false;
    // A failed rollback is only logged and leaves m_error alone, so run() still reports the
    // failure that led to it.
    if (!m_database.rollback()) qCWarning(lcStorage) << "history database: no rollback";
}

void DatabaseConnection::Work::fail(const QString& what) {
    m_error = what;
    qCWarning(lcStorage) << "history database:" << what;
}

}  // namespace zr58
