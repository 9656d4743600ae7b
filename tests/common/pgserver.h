#pragma once
// A throw-away PostgreSQL server for tests and benchmarks: initdb into a short temporary
// folder under /tmp, pg_ctl start listening on a Unix socket in that folder (and, when
// asked, on 127.0.0.1 at a free port), SQL as its superuser through psql, stop and start
// again on the same data, socket and port, stopped when the object goes. Nothing else
// is ever talked to: every PG* variable of the caller's environment is dropped for the
// server's programs.
//
// A server whose test was killed is stopped, and its folder removed, by the next test's.
//
// Roles created with a password log in with it (scram-sha-256); every other role, the
// superuser among them, is trusted. Run as root, the server's programs run as the
// system's postgres user (the server refuses to run as root).

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace zr58::test {

class PgServer {
public:
    struct Options {
        bool loopback = false;  // also listen on 127.0.0.1 at a free port
        // Durable writes (fsync, synchronous commit): for timings of a real server.
        // Without, a stop with "fast" still keeps everything, only a crash may lose some.
        bool durable = false;
        QStringList settings;  // more "name=value" server settings
    };

    PgServer();
    explicit PgServer(Options options);
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // The folder of initdb, pg_ctl and psql (pg_config --bindir, else Debian's folder of
    // PostgreSQL 15); empty when no server is installed.
    static QString binDir();

    // The first call makes the cluster; every call starts it and waits until it takes
    // connections. false with error() saying why.
    bool start();
    // pg_ctl stop -m fast, waiting until the server is gone.
    bool stop();
    bool isRunning() const { return m_running; }
    // What went wrong last, with the server's log when it says more.
    QString error() const { return m_error; }

    QString superuser() const { return QStringLiteral("zr58test"); }
    QString socketDir() const { return m_dir.path(); }
    int port() const { return m_port; }
    // postgresql://user@/database?host=<socket folder>&port=<port>; the superuser when
    // user is empty.
    QString url(const QString& database = QStringLiteral("postgres"),
                const QString& user = {}) const;
    // postgresql://user@127.0.0.1:<port>/database; only with Options::loopback.
    QString loopbackUrl(const QString& database = QStringLiteral("postgres"),
                        const QString& user = {}) const;

    // Runs SQL (one or several statements) as the superuser in database; the rows psql
    // printed, unaligned, "|" between columns, or nullopt with error() set.
    std::optional<QString> sql(const QString& statements,
                               const QString& database = QStringLiteral("postgres"));
    bool createDatabase(const QString& name, const QString& owner = {});
    // A role that may log in; with a password it must give it.
    bool createRole(const QString& name, const QString& password = {});

    // The server's log so far, for failure messages.
    QString log() const;

private:
    struct Run {
        bool ok = false;
        QString output;
    };
    Run runTool(const QString& tool, const QStringList& arguments, int timeoutMs);
    bool initialise();
    void stopOrphans();
    QString dataDir() const;
    QString logFile() const;
    QProcessEnvironment environment() const;
    bool fail(const QString& what, const QString& output);

    Options m_options;
    QTemporaryDir m_dir;
    QString m_bin;
    int m_port = 5432;
    bool m_initialised = false;
    bool m_startedOnce = false;  // the port is kept from then on
    bool m_running = false;
    QString m_error;
};

// Quotes a name or a text for SQL.
QString sqlIdentifier(const QString& name);
QString sqlLiteral(const QString& text);

}  // namespace zr58::test
