// The throw-away PostgreSQL server: it takes connections through Qt SQL's driver, keeps
// its data and its address across a stop and a start, asks a password only of the roles
// that have one, and is gone with the object.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrlQuery>
#include <QUuid>
#include <QtTest>
#include <memory>

#include "pgserver.h"

using namespace zr58::test;

namespace {

// One login attempt. The host may be a socket folder or an IP address, since libpq takes a host
// that begins with a slash as a folder. Logins are built by position (host, port, user, password),
// so the order of the fields matters; a database left out stays "postgres".
struct Login {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString database = QStringLiteral("postgres");
};

// One connection of its own name, closed and removed at the end of scope.
class Connection {
public:
    // Opens at once and only records the outcome, because some tests expect the login to fail. The
    // random name lets several connections live side by side: adding a second one under a name in
    // use would replace the first.
    explicit Connection(const Login& login)
        : m_name(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(login.host);
        db.setPort(login.port);
        db.setUserName(login.user);
        db.setPassword(login.password);
        db.setDatabaseName(login.database);
        // In seconds. Without a limit libpq may wait indefinitely for a server that accepts the
        // connection but does not answer.
        db.setConnectOptions(QStringLiteral("connect_timeout=60"));
        m_open = db.open();
        m_error = db.lastError().text();
    }
    // The false keeps database() from trying to open the connection again. The handle it returns
    // is a temporary that ends with the statement, so no handle is left when removeDatabase()
    // runs; Qt warns about a connection removed while in use.
    ~Connection() {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }
    // The first column of the query's rows.
    QStringList column(const QString& statement) const {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        QStringList values;
        // A failed query comes back as one "error: ..." value, so the caller's comparison fails
        // with the server's own message instead of an unexplained empty list.
        if (!query.exec(statement)) return {QStringLiteral("error: ") + query.lastError().text()};
        while (query.next()) values << query.value(0).toString();
        return values;
    }

private:
    QString m_name;
    bool m_open = false;
    QString m_error;
};

// An empty user means the superuser. The password stays empty and the database at its default; a
// test that needs others changes the returned copy.
Login socketLogin(const PgServer& server, const QString& user = {}) {
    return {server.socketDir(), server.port(), user.isEmpty() ? server.superuser() : user, {}};
}

}  // namespace

class TestPgServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void takesConnectionsOnItsSocket();
    void urlNamesTheSocketFolder();
    void reportsFailedStatements();
    void asksPasswordOnlyOfRolesWithOne_data();
    void asksPasswordOnlyOfRolesWithOne();
    void keepsDataAndAddressAcrossRestart();
    void isGoneWithTheObject();
    void stopsTheServerOfAKilledTest();

private:
    // Made in initTestCase() and shared by the tests that follow. Tests that stop or destroy a
    // server make one of their own, so that this one keeps running.
    std::unique_ptr<PgServer> m_server;
};

// Qt Test runs this first and skips the other tests when it fails. The driver and the server
// programs are checked before the start, so that a missing package is named as such. The roles and
// the database made here are used by the later tests.
void TestPgServer::initTestCase() {
    QVERIFY2(QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")),
             "Qt SQL's PostgreSQL driver is missing (Debian: libqt6sql6-psql)");
    QVERIFY2(!PgServer::binDir().isEmpty(),
             "no PostgreSQL server installed (Debian: postgresql; scripts/deps.sh installs it)");
    m_server = std::make_unique<PgServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    // The password holds a single and a double quote, so the role only gets the right one if the
    // text is quoted properly for SQL; the row "the password" later logs in with it.
    QVERIFY2(m_server->createRole(QStringLiteral("bench"), QStringLiteral("s3cret'\"")),
             qPrintable(m_server->error()));
    QVERIFY2(m_server->createRole(QStringLiteral("trusted")), qPrintable(m_server->error()));
    // The owner must exist before its database, hence the role is created first.
    QVERIFY2(m_server->createDatabase(QStringLiteral("zr58"), QStringLiteral("trusted")),
             qPrintable(m_server->error()));
}

// A socket folder short enough for a socket's path, and nothing but that socket.
void TestPgServer::takesConnectionsOnItsSocket() {
    QVERIFY(m_server->socketDir().startsWith(QLatin1String("/tmp/")));
    // PostgreSQL puts the port into the socket's file name even when it does not listen on TCP:
    // port 5432 gives .s.PGSQL.5432.
    QVERIFY(QFile::exists(m_server->socketDir() +
                          QStringLiteral("/.s.PGSQL.%1").arg(m_server->port())));
    Connection connection(socketLogin(*m_server));
    QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
    // One row with an empty value is expected, not an empty list: the setting is there and names
    // no address, so the server takes no TCP connections.
    QCOMPARE(connection.column(QStringLiteral("SELECT current_setting('listen_addresses')")),
             QStringList{QString()});
    QCOMPARE(connection.column(QStringLiteral("SELECT rolsuper::text FROM pg_roles WHERE "
                                              "rolname = current_user")),
             QStringList{QStringLiteral("true")});
}

void TestPgServer::urlNamesTheSocketFolder() {
    const QUrl url(m_server->url(QStringLiteral("zr58"), QStringLiteral("bench")));
    QCOMPARE(url.scheme(), QStringLiteral("postgresql"));
    QCOMPARE(url.userName(), QStringLiteral("bench"));
    QCOMPARE(url.path(), QStringLiteral("/zr58"));
    const QUrlQuery query(url);
    // The slashes of the folder may stand percent-encoded in the URL, so the value is compared
    // fully decoded.
    QCOMPARE(query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded),
             m_server->socketDir());
    QCOMPARE(query.queryItemValue(QStringLiteral("port")), QString::number(m_server->port()));
    // This server is neither started nor given the loopback option, so it has no loopback address
    // to offer.
    QCOMPARE(PgServer().loopbackUrl(), QString());
}

void TestPgServer::reportsFailedStatements() {
    // Two columns of one row: 6 * 7 gives 42, the doubled quote gives a'b, and "|" joins them,
    // with no header and no line break at the end.
    QCOMPARE(m_server->sql(QStringLiteral("SELECT 6 * 7, 'a''b'")), QStringLiteral("42|a'b"));
    QCOMPARE(m_server->sql(QStringLiteral("SELECT x FROM generate_series(1, 3) x")),
             QStringLiteral("1\n2\n3"));
    // A failure is nullopt, which a caller can tell from a statement that printed nothing.
    QCOMPARE(m_server->sql(QStringLiteral("SELECT * FROM no_such_table")), std::nullopt);
    QVERIFY2(m_server->error().contains(QLatin1String("no_such_table")),
             qPrintable(m_server->error()));
    // The database has existed since initTestCase(), so making it again must fail.
    QVERIFY(!m_server->createDatabase(QStringLiteral("zr58")));
}

void TestPgServer::asksPasswordOnlyOfRolesWithOne_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("opens");
    QTest::newRow("the password") << "bench"
                                  << "s3cret'\"" << true;
    QTest::newRow("no password") << "bench"
                                 << "" << false;
    // The beginning of the real password up to its first quote: a password cut off there when the
    // role was made would let this row in.
    QTest::newRow("a wrong one") << "bench"
                                 << "s3cret" << false;
    QTest::newRow("a role without one") << "trusted"
                                        << "" << true;
    QTest::newRow("no such role") << "nobody"
                                  << "" << false;
}

void TestPgServer::asksPasswordOnlyOfRolesWithOne() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, opens);
    Login login = socketLogin(*m_server, user);
    login.password = password;
    login.database = QStringLiteral("zr58");
    Connection connection(login);
    QVERIFY2(connection.isOpen() == opens, qPrintable(connection.error()));
    // An open connection alone does not show whose session it is, so the server is asked for the
    // role.
    if (opens)
        QCOMPARE(connection.column(QStringLiteral("SELECT current_user")), QStringList{user});
}

// The same data on the same socket and port after a stop, on loopback too; in between
// nothing answers.
void TestPgServer::keepsDataAndAddressAcrossRestart() {
    PgServer::Options options;
    options.loopback = true;
    PgServer server(options);
    QVERIFY2(server.start(), qPrintable(server.error()));
    // Kept from the first start, to be compared with the port after the second.
    const int port = server.port();
    QVERIFY(server.loopbackUrl().startsWith(
        QStringLiteral("postgresql://zr58test@127.0.0.1:%1/").arg(port)));
    QVERIFY(
        server.sql(QStringLiteral("CREATE TABLE kept (n int); INSERT INTO kept "
                                  "SELECT generate_series(1, 1000)")));
    const Login loopback{QStringLiteral("127.0.0.1"), port, server.superuser(), {}};
    {
        // The block closes the connection before the server is stopped.
        Connection connection(loopback);
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
    }
    QVERIFY2(server.stop(), qPrintable(server.error()));
    QVERIFY(!server.isRunning());
    // The socket and TCP are tried separately, since one could go on answering without the other.
    QVERIFY(!Connection(socketLogin(server)).isOpen());
    QVERIFY(!Connection(loopback).isOpen());
    QCOMPARE(server.sql(QStringLiteral("SELECT 1")), std::nullopt);

    QVERIFY2(server.start(), qPrintable(server.error()));
    QCOMPARE(server.port(), port);
    // The socket login is built anew from the restarted server, while the loopback login still
    // holds the old port. The 1000 rows must be there over both, although this server runs without
    // durable writes.
    for (const Login& login : {socketLogin(server), loopback}) {
        Connection connection(login);
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        QCOMPARE(connection.column(QStringLiteral("SELECT count(*) FROM kept")),
                 QStringList{QStringLiteral("1000")});
    }
}

// Its processes end and its folder goes when the object goes.
void TestPgServer::isGoneWithTheObject() {
    QString folder;
    QString pid;
    {
        PgServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        folder = server.socketDir();
        // The first line of postmaster.pid is the process id of the main server process.
        QFile pidFile(folder + QLatin1String("/data/postmaster.pid"));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        pid = QString::fromLatin1(pidFile.readLine()).trimmed();
        // Shows that the process was there at all; otherwise the wait for its end below would pass
        // with a wrong id.
        QVERIFY(QFile::exists(QLatin1String("/proc/") + pid));
    }
    // The server's last steps may follow the removal of its pid file.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QLatin1String("/proc/") + pid), 60000);
    QVERIFY(!QDir(folder).exists());
}

// A test killed with its server running leaves an orphan: the next server stops it and
// removes its folder; a living test's server is left alone.
void TestPgServer::stopsTheServerOfAKilledTest() {
    // The owner has to be a process of its own, because it must die without running the destructor
    // of its server.
    QProcess owner;
    owner.start(QStringLiteral(PGSERVEROWNER_PATH), {});
    QVERIFY(owner.waitForStarted(60000));
    // Waits for the folder's line or for the end of the process, so that a failed start does not
    // use up the whole three minutes. In that case the line is empty and the next check prints the
    // program's error text.
    QTRY_VERIFY_WITH_TIMEOUT(owner.canReadLine() || owner.state() == QProcess::NotRunning, 180000);
    const QString folder = QString::fromLocal8Bit(owner.readLine()).trimmed();
    QVERIFY2(folder.startsWith(QLatin1String("/tmp/zr58pg-")),
             owner.readAllStandardError().constData());
    QFile pidFile(folder + QLatin1String("/data/postmaster.pid"));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const QString pid = QString::fromLatin1(pidFile.readLine()).trimmed();
    pidFile.close();
    // On Unix this sends SIGKILL, which leaves the program no chance to stop its server.
    owner.kill();
    QVERIFY(owner.waitForFinished(60000));
    // If the server had died with its owner, the rest of the test would show nothing about
    // orphans.
    QVERIFY2(QFile::exists(QLatin1String("/proc/") + pid), "the killed test's server is gone");

    // This process made its servers before: only a new process looks for orphans.
    QProcess next;
    next.start(QStringLiteral(PGSERVEROWNER_PATH), {});
    QVERIFY(next.waitForStarted(60000));
    QTRY_VERIFY_WITH_TIMEOUT(next.canReadLine() || next.state() == QProcess::NotRunning, 180000);
    const QString nextFolder = QString::fromLocal8Bit(next.readLine()).trimmed();
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QLatin1String("/proc/") + pid), 60000);
    QVERIFY(!QDir(folder).exists());
    // The shared server belongs to this living process, so the search for orphans must have spared
    // both its folder and its processes.
    QVERIFY(QDir(m_server->socketDir()).exists());
    QVERIFY(m_server->sql(QStringLiteral("SELECT 1")));
    // The line ends the program's wait on its standard input; it then returns from main and its
    // server is stopped and removed in the ordinary way.
    next.write("\n");
    next.closeWriteChannel();
    QVERIFY(next.waitForFinished(180000));
    QCOMPARE(next.exitCode(), 0);
    QVERIFY(!QDir(nextFolder).exists());
}

QTEST_GUILESS_MAIN(TestPgServer)
#include "tst_pgserver.moc"
