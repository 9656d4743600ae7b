#pragma once
// The connections to one history database. A QSqlDatabase belongs to the thread that
// opened it, so every thread that uses a store (the window's, the recorder's) gets one of
// its own, opened when first needed; the history and the ledger opened together share
// them, and the password, which lives in memory only. Each connection checks the schema
// version once when it opens. A connection kept from before that fails (the server
// restarted) is opened again once; a server that is away makes a store's call fail at
// once or after the connect timeout, with problem() telling why.

#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

#include "databaseaddress.h"

namespace zr58 {

// A time bound as milliseconds since the epoch (qint64), as SQL; and a column's time as
// those milliseconds: exact, whatever the server's or the driver's time zone.
inline const QString kSqlTimeOfMs = QStringLiteral("to_timestamp(CAST(? AS bigint) / 1000.0)");
inline QString sqlMsOf(const QString& column) {
    return QStringLiteral("CAST(extract(epoch FROM %1) * 1000 AS bigint)").arg(column);
}
// Taken in a transaction: the other benches' transactions that take it for the same key
// wait until this one ends.
inline const QString kSqlTakeTurn =
    QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(?, 0))");

using PasswordPrompt = std::function<std::optional<QString>(const QString& prompt)>;

class DatabaseConnection {
public:
    enum class Schema {
        Checked,   // the stores: only a schema of the version this program knows
        Unchecked  // initDatabase: makes the schema itself
    };
    DatabaseConnection(const QString& url, PasswordPrompt askPassword,
                       Schema schema = Schema::Checked);
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    // The URL without a password.
    QString location() const { return m_address.location; }
    // Why the URL cannot be used at all (a password in it); empty when it can.
    QString urlProblem() const { return m_address.problem; }

    // One unit of work on this thread's connection.
    class Work {
    public:
        explicit Work(const QSqlDatabase& database) : m_database(database) {}
        // The statement with its ? placeholders bound to values, run; nothing when it
        // failed (error() tells why).
        std::optional<QSqlQuery> query(const QString& sql, const QVariantList& values = {});
        // A statement without values that cannot be prepared (CREATE, GRANT, ...).
        bool execute(const QString& sql);
        bool begin();
        bool commit();
        QString error() const { return m_error; }
        bool inTransaction() const { return m_inTransaction; }
        void rollback();

    private:
        void fail(const QString& what);
        QSqlDatabase m_database;
        QString m_error;
        bool m_inTransaction = false;
    };
    // Runs work (which returns whether its statements went through) on this thread's
    // connection, opening it first when needed; false, problem() telling why, when the
    // connection could not be had or the work failed (an open transaction rolled back).
    bool run(const std::function<bool(Work&)>& work) const;
    enum class Reach { Reached, Away, Refused };
    // The texts of the first column a statement selects, sorted; empty when it failed.
    QStringList sortedTexts(const QString& sql) const;

    // Opens this thread's connection when it is not open: Away when the server cannot be
    // reached or would not let in (problem() tells why), Refused when the URL or the
    // schema cannot be used by this program.
    Reach reach() const;

    // Why the last call could not be done; empty after one that could.
    QString problem() const;

private:
    std::optional<QSqlDatabase> connection(bool* reused, Reach* reach = nullptr) const;
    Reach open(QSqlDatabase& database) const;
    bool schemaKnown(const QSqlDatabase& database) const;
    void setProblem(const QString& problem) const;

    DatabaseAddress m_address;
    PasswordPrompt m_askPassword;
    Schema m_schema;
    QString m_namePrefix;
    mutable QMutex m_mutex;
    mutable QSet<QString> m_names;
    mutable QString m_problem;
    mutable std::optional<QString> m_password;
    mutable bool m_passwordAsked = false;
    mutable QRecursiveMutex m_asking;  // the prompt may run an event loop
    mutable qint64 m_awayUntil = 0;    // ms since the epoch: a server that did not answer
};

}  // namespace zr58
