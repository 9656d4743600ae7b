// A history database's URL read the way libpq reads one: the host as a name, an address
// or a socket folder (percent-encoded or as a parameter), the other parameters handed on
// quoted, a connect timeout of its own when none is given, and a password never taken
// nor shown.

#include <QtTest>

#include "storage/databaseaddress.h"

using namespace zr58;

namespace {

// The options text with the TCP defaults after it.
QString tcp(const char* head) {
    return QString::fromUtf8(head) + QStringLiteral(
                                         ";tcp_user_timeout='10000';keepalives_idle='30';"
                                         "keepalives_interval='10';keepalives_count='3'");
}

}  // namespace

class TestDatabaseAddress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each part lands where libpq would take it.
    void parts_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("options");
        QTest::newRow("whole") << "postgresql://bench@server:5433/zr58?sslmode=require"
                               << "server" << 5433 << "bench"
                               << "zr58" << tcp("sslmode='require';connect_timeout='5'");
        QTest::newRow("nothing") << "postgresql://"
                                 << "" << -1 << ""
                                 << "" << tcp("connect_timeout='5'");
        QTest::newRow("short scheme") << "POSTGRES://server/zr58"
                                      << "server" << -1 << ""
                                      << "zr58" << tcp("connect_timeout='5'");
        QTest::newRow("socket encoded") << "postgresql://bench@%2Fvar%2Frun%2Fpostgresql/zr58"
                                        << "/var/run/postgresql" << -1 << "bench"
                                        << "zr58" << tcp("connect_timeout='5'");
        QTest::newRow("socket parameter")
            << "postgresql://bench@/zr58?host=/tmp/x%20y&port=6000&connect_timeout=10"
            << "/tmp/x y" << 6000 << "bench"
            << "zr58" << tcp("connect_timeout='10'");
        QTest::newRow("ipv6") << "postgresql://[::1]:5432/zr58"
                              << "::1" << 5432 << ""
                              << "zr58" << tcp("connect_timeout='5'");
        QTest::newRow("encoded user and name")
            << "postgresql://m%C3%BCller%40x@h/%D0%B8%D1%81%D1%82"
            << "h" << -1 << QString::fromUtf8("müller@x") << QString::fromUtf8("ист")
            << tcp("connect_timeout='5'");
        QTest::newRow("parameters override")
            << "postgresql://a@h:1/d?user=b&dbname=e&application_name=zr58"
            << "h" << 1 << "b"
            << "e" << tcp("application_name='zr58';connect_timeout='5'");
        QTest::newRow("own keepalive")
            << "postgresql://h/d?keepalives_idle=5&tcp_user_timeout=0"
            << "h" << -1 << ""
            << "d"
            << QStringLiteral(
                   "keepalives_idle='5';tcp_user_timeout='0';connect_timeout='5';"
                   "keepalives_interval='10';keepalives_count='3'");
        QTest::newRow("quoted value")
            << "postgresql://h/d?sslrootcert=/etc/it's%20mine\\x"
            << "h" << -1 << ""
            << "d" << tcp("sslrootcert='/etc/it\\'s mine\\\\x';connect_timeout='5'");
    }
    void parts() {
        QFETCH(QString, url);
        const DatabaseAddress address = parseDatabaseUrl(url);
        QCOMPARE(address.problem, QString());
        QTEST(address.host, "host");
        QTEST(address.port, "port");
        QTEST(address.user, "user");
        QTEST(address.database, "database");
        QTEST(connectOptionsText(address), "options");
        QCOMPARE(address.location, url);
    }

    // What cannot be used is told, and a password in it is never shown.
    void refused_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("location");
        QTest::newRow("password") << "postgresql://bench:s3cr3t@h/zr58"
                                  << "пароль"
                                  << "postgresql://bench@h/zr58";
        QTest::newRow("password with @") << "postgresql://bench:s3@cr3t@h:5/zr58?sslmode=require"
                                         << "пароль"
                                         << "postgresql://bench@h:5/zr58?sslmode=require";
        QTest::newRow("password parameter") << "postgresql://h/zr58?a_b=1&password=s3cr3t&c=2"
                                            << "пароль"
                                            << "postgresql://h/zr58?a_b=1&c=2";
        QTest::newRow("encoded password parameter") << "postgresql://h/zr58?pass%77ord=s3cr3t"
                                                    << "пароль"
                                                    << "postgresql://h/zr58";
        QTest::newRow("other scheme") << "mysql://h/zr58"
                                      << "postgresql://"
                                      << "mysql://h/zr58";
        QTest::newRow("port") << "postgresql://h:54x/zr58"
                              << "порт"
                              << "postgresql://h:54x/zr58";
        QTest::newRow("port range") << "postgresql://h:70000/zr58"
                                    << "порт"
                                    << "postgresql://h:70000/zr58";
        QTest::newRow("several hosts") << "postgresql://h1:1,h2:2/zr58"
                                       << "несколько"
                                       << "postgresql://h1:1,h2:2/zr58";
        QTest::newRow("semicolon") << "postgresql://h/zr58?options=a;b"
                                   << "параметр"
                                   << "postgresql://h/zr58?options=a;b";
        QTest::newRow("no value") << "postgresql://h/zr58?sslmode"
                                  << "параметр"
                                  << "postgresql://h/zr58?sslmode";
        QTest::newRow("odd name") << "postgresql://h/zr58?ssl%20mode=x"
                                  << "параметр"
                                  << "postgresql://h/zr58?ssl%20mode=x";
    }
    void refused() {
        QFETCH(QString, url);
        QFETCH(QString, told);
        const DatabaseAddress address = parseDatabaseUrl(url);
        QVERIFY2(address.problem.contains(told), qPrintable(address.problem));
        QTEST(address.location, "location");
        QVERIFY(!address.location.contains(QLatin1String("s3")));
        QVERIFY(!address.problem.contains(QLatin1String("s3")));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseAddress)
#include "tst_databaseaddress.moc"
