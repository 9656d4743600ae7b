// zr58ctl with the history and the ledger on a real PostgreSQL server of the test's own,
// as real processes against zr58-sim: what read and set keep, the listing, the fleet check
// with --since, an entry restored from the server, the ledger listed, verified and
// printed, and no folder touched. A role with a password: PGPASSWORD, the terminal's
// prompt without echo (Ctrl+C there ends the run with 130), a clear refusal without a terminal (a
// taximeter is still read, the history's failure told), and the password in no trace and no output.

#include <QTcpServer>
#include <QtTest>
#include <csignal>
#include <memory>

#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "ctl_fixture.h"
#include "pgserver.h"
#include "storage/historystores.h"

using namespace zr58;
using namespace zr58::test;

namespace {

constexpr uint16_t kFw41 = 0x0401;
const QString kSecret = QStringLiteral("Be9ch-s3cret");

QByteArray fileOf(const SettingsBlock& block) { return encodeSettingsFile(block, kFw41); }

QProcessEnvironment variable(const QString& name, const QString& value) {
    QProcessEnvironment environment;
    environment.insert(name, value);
    return environment;
}

}  // namespace

class TestCtlHistoryServer : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<PgServer> m_server;
    std::unique_ptr<CtlFixture> f;
    QString m_url;       // the superuser's database, trusted
    QString m_benchUrl;  // the bench role's, which must give its password
    int m_databases = 0;

    QStringList url() const { return {QStringLiteral("--history-url"), m_url}; }
    QStringList benchUrl() const { return {QStringLiteral("--history-url"), m_benchUrl}; }
    std::optional<QJsonObject> json(const CtlRun& run) const {
        QString error;
        std::optional<QJsonObject> object = jsonObjectOf(run.out, &error);
        if (!object) qWarning("%s\n%s", qPrintable(error), qPrintable(run.describe()));
        return object;
    }

private Q_SLOTS:
    void initTestCase() {
        if (PgServer::binDir().isEmpty())
            QFAIL("no PostgreSQL server installed: scripts/deps.sh installs it");
        m_server = std::make_unique<PgServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    }
    // A database of its own per test: one test's entries never show in another.
    void init() {
        f = std::make_unique<CtlFixture>();
        QVERIFY(f->isValid());
        const QString name = QStringLiteral("zr58_%1").arg(++m_databases);
        const QString bench = QStringLiteral("bench%1").arg(m_databases);
        QVERIFY2(m_server->createRole(bench, kSecret), qPrintable(m_server->error()));
        QVERIFY2(m_server->createDatabase(name, bench), qPrintable(m_server->error()));
        m_url = m_server->url(name);
        m_benchUrl = m_server->url(name, bench);
        StoreOptions asOwner;
        asOwner.askPassword = [](const QString&) { return std::optional<QString>(kSecret); };
        const DatabaseInit made = initDatabase(m_benchUrl, asOwner);
        QVERIFY2(made.ok, qPrintable(made.message));
    }
    void cleanup() { f.reset(); }
    void cleanupTestCase() { m_server.reset(); }

    // Everything a folder did, against the server: read and set keep entries and ledger
    // records there, history lists them by the URL, restore writes an entry back, the
    // fleet check judges the newest entries (and --since leaves out the older), and the
    // ledger is listed, verified and printed. No history folder is made.
    void historyAndLedgerOnTheServer() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const SettingsBlock start = f->startMemory();
        CtlRun run = f->run(QStringList{"read"} << f->portOptions() << url());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        run = f->run(QStringList{"set", "wait_price=4,5", "--reason", "Изменение тарифа"}
                     << f->portOptions() << url());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const std::optional<SettingsBlock> written = f->memory();
        QVERIFY(written && fileOf(*written) != fileOf(start));

        run = f->run(QStringList{"history", "--json"} << url());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        std::optional<QJsonObject> listing = json(run);
        QVERIFY(listing);
        QCOMPARE(listing->value(QStringLiteral("history")).toString(), m_url);
        const QJsonArray taximeters = listing->value(QStringLiteral("taximeters")).toArray();
        QCOMPARE(taximeters.size(), 1);
        const QJsonObject taximeter = taximeters.at(0).toObject();
        QCOMPARE(taximeter.value(QStringLiteral("serial")).toString(), QStringLiteral("580123"));
        const QJsonArray entries = taximeter.value(QStringLiteral("entries")).toArray();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).toObject().value(QStringLiteral("event")).toString(),
                 QStringLiteral("written"));
        const QString readEntry =
            entries.at(1).toObject().value(QStringLiteral("entry")).toString();
        QVERIFY2(readEntry.startsWith(QStringLiteral("580123/")), qPrintable(readEntry));

        // The fleet check: the taximeter holds the set, not the start.
        const QString approved = f->writeFile(QStringLiteral("approved.zrs"), fileOf(*written));
        const QString old = f->writeFile(QStringLiteral("old.zrs"), fileOf(start));
        run = f->run(QStringList{"history", "--check", approved} << url());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        run = f->run(QStringList{"history", "--check", old, "--json"} << url());
        QVERIFY2(run.endedWith(1), qPrintable(run.describe()));
        QCOMPARE(json(run)->value(QStringLiteral("differs")).toInt(), 1);
        const QString tomorrow =
            QDateTime::currentDateTimeUtc().addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
        run = f->run(QStringList{"history", "--check", approved, "--since", tomorrow} << url());
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY2(run.errText().contains(QStringLiteral("проверять нечего")),
                 qPrintable(run.describe()));
        const QString hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600).toString(
            QStringLiteral("yyyy-MM-ddTHH:mmZ"));
        run = f->run(QStringList{"history", "--check", approved, "--since", hourAgo} << url());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));

        // The entry read first goes back, from the server's bytes.
        run = f->run(QStringList{"restore", readEntry, "--reason", "Ремонт"} << f->portOptions()
                                                                             << url());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const std::optional<SettingsBlock> restored = f->memory();
        QVERIFY(restored);
        QCOMPARE(fileOf(*restored), fileOf(start));

        run = f->run(QStringList{"ledger", "--json"} << url());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const std::optional<QJsonObject> ledger = json(run);
        QVERIFY(ledger);
        QCOMPARE(ledger->value(QStringLiteral("ledger")).toString(), m_url);
        const QJsonArray records = ledger->value(QStringLiteral("records")).toArray();
        QStringList operations;
        for (const QJsonValue& record : records)
            operations << record.toObject().value(QStringLiteral("operation")).toString();
        QCOMPARE(operations, QStringList({"restore", "set", "first-read"}));
        // A database keeps no record in a file.
        QVERIFY(!records.at(0).toObject().contains(QStringLiteral("file")));
        run = f->run(QStringList{"ledger", "verify"} << url());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QVERIFY2(run.outText().contains(QStringLiteral("записей 3")), qPrintable(run.describe()));
        const QString id = records.at(1).toObject().value(QStringLiteral("id")).toString();
        const QString pdf = f->path(QStringLiteral("set.pdf"));
        run = f->run(QStringList{"ledger", "protocol", id.left(16), "-o", pdf} << url());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QVERIFY(f->readFile(QStringLiteral("set.pdf")).startsWith("%PDF"));

        QVERIFY2(!QFileInfo::exists(f->historyRoot()), "no history folder was made");
    }

    // A production line on the server: the taximeter written, its entries and its batch
    // record there, the protocol printed from the server's record; the bench role's
    // password from PGPASSWORD for the line's every cable.
    void batchOnTheServer() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        SettingsBlock line = f->startMemory();
        line.setU8(Field::NightStartHour, 21);
        const QString file = f->writeSettingsFile(QStringLiteral("line.zrs"), line, kFw41);
        const QString folder = f->path(QStringLiteral("protocols"));
        CtlRun run = f->run(QStringList{"batch", file, "--report", f->path(QStringLiteral("r.csv")),
                                        "--count", "1", "--port", f->link(), "--timeout", "60",
                                        "--protocols", folder, "--reason", "Установка"}
                                << benchUrl(),
                            {}, variable(QStringLiteral("PGPASSWORD"), kSecret));
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QCOMPARE(f->memory()->u8(Field::NightStartHour), uint8_t(21));
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(), 1);
        run = f->run(QStringList{"ledger", "--json"} << benchUrl(), {},
                     variable(QStringLiteral("PGPASSWORD"), kSecret));
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QStringList operations;
        for (const QJsonValue& record : json(run)->value(QStringLiteral("records")).toArray())
            operations << record.toObject().value(QStringLiteral("operation")).toString();
        QCOMPARE(operations, QStringList({"batch", "first-read"}));
        QVERIFY2(!QFileInfo::exists(f->historyRoot()), "no history folder was made");
    }

    // The password of a role that must give one: from PGPASSWORD, never in the trace or
    // the output; from the terminal without echo; without either a clear status 3 at once.
    void passwordFromVariableOrTerminal() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const QString trace = f->path(QStringLiteral("wire.log"));
        CtlRun run = f->run(QStringList{"read", "--trace", trace} << f->portOptions() << benchUrl(),
                            {}, variable(QStringLiteral("PGPASSWORD"), kSecret));
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const QByteArray traced = f->readFile(QStringLiteral("wire.log"));
        QVERIFY2(!traced.isEmpty(), "the trace was written");
        QVERIFY(!traced.contains(kSecret.toUtf8()));
        QVERIFY(!run.out.contains(kSecret.toUtf8()) && !run.err.contains(kSecret.toUtf8()));

        // No password and no terminal: refused at once, saying so.
        run = f->run(QStringList{"history"} << benchUrl());
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY2(run.errText().contains(QStringLiteral("не терминал")), qPrintable(run.describe()));
        // A taximeter is read all the same. It holds what the run above kept, which this
        // bench's queue knows as its newest entry and record: nothing is lost and nothing
        // waits.
        run = f->run(QStringList{"read"} << f->portOptions() << benchUrl());
        QVERIFY2(run.endedWith(0), qPrintable(run.errText()));
        QVERIFY2(run.errText().contains(QStringLiteral("не терминал")), qPrintable(run.errText()));
        QVERIFY2(!run.errText().contains(QStringLiteral("не сохранен")), qPrintable(run.errText()));
        QVERIFY2(!run.errText().contains(QStringLiteral("Не отправлено")),
                 qPrintable(run.errText()));

        // On a terminal the password is asked without echo, and the run goes on.
        TestTerminal terminal;
        QVERIFY(terminal.isValid());
        QProcess ctl;
        QVERIFY(f->startOnTerminal(ctl, terminal, QStringList{"history", "--json"} << benchUrl()));
        QVERIFY2(terminal.waitFor("Пароль пользователя"), terminal.seen().constData());
        QTRY_VERIFY_WITH_TIMEOUT(!terminal.echoes(), kProcessWaitMs);
        QVERIFY(terminal.type(kSecret.toUtf8() + "\n"));
        run = CtlFixture::finish(ctl);
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QCOMPARE(json(run)->value(QStringLiteral("taximeters")).toArray().size(), 1);
        QVERIFY(!terminal.seen().contains(kSecret.toUtf8()));
        QVERIFY(!run.out.contains(kSecret.toUtf8()) && !run.err.contains(kSecret.toUtf8()));

        // Ctrl+C at the prompt ends the run as an interruption, the terminal as it was.
        TestTerminal other;
        QVERIFY(other.isValid());
        QProcess stopped;
        QVERIFY(f->startOnTerminal(stopped, other, QStringList{"ledger"} << benchUrl()));
        QVERIFY2(other.waitFor("Пароль пользователя"), other.seen().constData());
        QTRY_VERIFY_WITH_TIMEOUT(!other.echoes(), kProcessWaitMs);
        QVERIFY(other.type("\x03"));
        run = CtlFixture::finish(stopped);
        QVERIFY2(run.endedWith(130), qPrintable(run.describe()));
        QVERIFY(other.echoes());
    }

    // Ctrl+C while a server that takes the connection and never answers keeps zr58ctl
    // waiting ends the run as an interruption, not as a server away.
    void interruptedWhileTheServerIsSilent_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("history") << "history";
        QTest::newRow("history init-db") << "init-db";
    }
    void interruptedWhileTheServerIsSilent() {
        QFETCH(QString, command);
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString url =
            QStringLiteral("postgresql://bench@127.0.0.1:%1/zr58").arg(silent.serverPort());
        QProcess ctl;
        const QStringList arguments = command == QLatin1String("init-db")
                                          ? QStringList{"history", "init-db", url}
                                          : QStringList{"history", "--history-url", url};
        QVERIFY(f->start(ctl, arguments));
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), kProcessWaitMs);
        QCOMPARE(::kill(pid_t(ctl.processId()), SIGINT), 0);
        const CtlRun run = CtlFixture::finish(ctl);
        QVERIFY2(run.endedWith(130), qPrintable(run.describe()));
    }
};

QTEST_GUILESS_MAIN(TestCtlHistoryServer)
#include "tst_ctlhistoryserver.moc"
