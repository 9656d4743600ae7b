// zr58ctl history init-db and history import as real processes against a real server of
// the test's own: the schema made once however often it is asked for, a server away or a
// schema newer than the program refused with status 3; a folder's entries and ledger
// chains moved whole and checked on the server, an import run again or cut short and run
// again storing only what is missing, by a bench's role as well as by the owner.

#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "common/historysamples.h"
#include "core/settingsblock.h"
#include "ctl_fixture.h"
#include "pgserver.h"
#include "storage/folderledger.h"
#include "storage/historystores.h"
#include "storage/settingshistory.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Runs the history commands as child processes and judges them three ways: by exit status, by what
// they print, and by what then lies in the database. One PostgreSQL server serves the whole class,
// while init() gives each test row a new scratch fixture and a new database. Import tests build a
// source folder with fillFolder, call init-db before import, since import wants the schema in
// place, then count rows over SQL or compare both sides through contents(). Sample times are
// offsets from the fixed UTC instant below, so neither the clock nor the time zone changes them.
const QDateTime kNoon(QDate(2027, 1, 4), QTime(12, 0), Qt::UTC);

// A folder history of `taximeters` taximeters (the last without a serial number), each
// with `entries` entries and a chain of `records` records.
bool fillFolder(const QString& root, int taximeters, int entries, int records) {
    // Running number over entries and records of all taximeters, never reset, so no two samples
    // share a number or a minute. With 3 taximeters, 4 entries and 3 records, the first takes 0 to
    // 6, the second 7 to 13, the last 14 to 20.
    const SettingsHistory history(root);
    FolderLedger ledger(root);
    int n = 0;
    for (int t = 0; t < taximeters; ++t) {
        // Serials start at 580100. The last taximeter gets a null serial, so a call for one
        // taximeter makes only the one without a number.
        const QString serial = t + 1 == taximeters ? QString() : QString::number(580100 + t);
        for (int i = 0; i < entries; ++i, ++n) {
            // An outcome other than Stored stops the filling, because the tests work out their
            // expected counts as taximeters times entries. What was written before stays in the
            // folder.
            if (history.record(serial, numberedSettings(n), 0x0401,
                               i % 2 ? HistoryEvent::Written : HistoryEvent::Read,
                               kNoon.addSecs(60 * n)) != RecordOutcome::Stored) {
                return false;
            }
        }
        for (int i = 0; i < records; ++i, ++n) {
            if (!ledger.append(numberedRecord(serial, n, kNoon.addSecs(60 * n)))) return false;
        }
    }
    return true;
}

// Every entry as id and bytes, every record as id, previous and text, sorted.
QStringList contents(const HistoryStore& history, const LedgerStore& ledger) {
    // A list and not a set: an entry or record stored twice gives two equal lines, and the
    // comparison with the other store fails.
    QStringList lines;
    for (const QString& serial : history.serials()) {
        for (const HistoryEntry& entry : history.entries(serial)) {
            // Hex keeps the raw bytes whole in a text line. The bench is spelled out beside the
            // id, so a difference there is visible in the failure message.
            lines << SettingsHistory::entryId(entry) + QLatin1Char(' ') + entry.bench +
                         QLatin1Char(' ') + QString::fromLatin1(history.entryBytes(entry).toHex());
        }
    }
    for (const QString& serial : ledger.serials()) {
        for (const LedgerRecord& record : ledger.records(serial)) {
            lines << record.id + QLatin1Char(' ') + record.previous + QLatin1Char(' ') +
                         QString::fromUtf8(canonicalText(record));
        }
    }
    // The two kinds of store need not list serials or entries in the same order; sorting leaves
    // only the content to compare.
    lines.sort();
    return lines;
}

}  // namespace

// The server outlives the single tests and the fixture does not. A test may therefore stop the
// server or spoil its own database, but must not count on anything another test left there.
class TestCtlImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void initDbMakesTheSchemaOnce();
    void initDbRefuses_data();
    void initDbRefuses();
    void importMovesFolderWhole_data();
    void importMovesFolderWhole();
    void importCutShortResumes();
    void importTellsChainBrokenInTheFolder();
    void importRefusesServerAway();
    void importRefusesWithoutTarget_data();
    void importRefusesWithoutTarget();

private:
    // Waits for the command to end and hands back its status and output. importCutShortResumes
    // starts its process itself, because it has to kill it midway.
    CtlRun ctl(const QStringList& arguments) const { return f->run(arguments); }
    // Asks the server by plain SQL, past the stores and the command under test, so a mistake in
    // them cannot hide itself in the count. The table name goes into the query unquoted: pass
    // literals only.
    int count(const QString& table) {
        const std::optional<QString> n =
            m_server->sql(QStringLiteral("SELECT count(*) FROM zr58.") + table, m_database);
        // A failed query gives -1, which no row count can equal, so a check for 0 rows does not
        // pass merely because the table could not be read.
        return n ? n->toInt() : -1;
    }
    QString url(const QString& user = {}) const { return m_server->url(m_database, user); }

    std::unique_ptr<PgServer> m_server;
    std::unique_ptr<CtlFixture> f;
    QString m_database;
    // Raised before use, so names run zr58_1, zr58_2 and on. Rows of a data-driven test raise it
    // too.
    int m_databases = 0;
};

void TestCtlImport::initTestCase() {
    m_server = std::make_unique<PgServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    // PostgreSQL roles belong to the whole server and not to one database, so the role is made
    // once here; creating it in init() would fail the second time.
    QVERIFY2(m_server->createRole(QStringLiteral("bench1")), qPrintable(m_server->error()));
}

// A database of its own for each test.
void TestCtlImport::init() {
    f = std::make_unique<CtlFixture>();
    QVERIFY(f->isValid());
    // A test may have stopped the server, as the "away" row of initDbRefuses does, or failed
    // before starting it again.
    if (!m_server->isRunning()) QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    m_database = QStringLiteral("zr58_%1").arg(++m_databases);
    QVERIFY2(m_server->createDatabase(m_database), qPrintable(m_server->error()));
}

void TestCtlImport::initDbMakesTheSchemaOnce() {
    const CtlRun first = ctl({QStringLiteral("history"), QStringLiteral("init-db"), url()});
    QVERIFY2(first.endedWith(0), qPrintable(first.describe()));
    QVERIFY2(first.outText().contains(QStringLiteral("создана: версия 1")),
             qPrintable(first.describe()));
    QVERIFY2(first.outText().contains(url()), qPrintable(first.describe()));
    const CtlRun again = ctl({QStringLiteral("history"), QStringLiteral("init-db"), url()});
    QVERIFY2(again.endedWith(0), qPrintable(again.describe()));
    QVERIFY2(again.outText().contains(QStringLiteral("уже версии 1")),
             qPrintable(again.describe()));
    // One row after two runs: the second added no version of its own.
    QCOMPARE(count(QStringLiteral("schema_version")), 1);
    // The stores take the database now.
    const HistoryStores stores = openHistoryStores(url());
    QCOMPARE(stores.problem, QString());
    QCOMPARE(stores.history->problem(), QString());
}

void TestCtlImport::initDbRefuses_data() {
    // Status 2 is for a target that is missing or is no database URL, 3 for a URL that was
    // understood but whose database could not be set up.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told");
    QTest::newRow("a schema newer than the program") << "newer" << 3 << "новее этой программы";
    QTest::newRow("the server away") << "away" << 3 << "не создана";
    QTest::newRow("no such database") << "nodb" << 3 << "не создана";
    QTest::newRow("a password in the URL") << "password" << 3 << "";
    QTest::newRow("a folder, not a URL") << "folder" << 2 << "не адрес базы данных";
    QTest::newRow("no URL") << "none" << 2 << "ждет адрес";
}

void TestCtlImport::initDbRefuses() {
    QFETCH(QString, how);
    QFETCH(int, status);
    QFETCH(QString, told);
    QString target = url();
    if (how == QLatin1String("newer")) {
        QVERIFY(ctl({QStringLiteral("history"), QStringLiteral("init-db"), url()}).endedWith(0));
        // Makes the schema look one version ahead by adding a row with 2 beside the row with 1
        // that init-db has just stored.
        QVERIFY(m_server->sql(
            QStringLiteral("INSERT INTO zr58.schema_version (version) VALUES (2)"), m_database));
    } else if (how == QLatin1String("away")) {
        QVERIFY2(m_server->stop(), qPrintable(m_server->error()));
    } else if (how == QLatin1String("nodb")) {
        target = m_server->url(QStringLiteral("no_such_database"));
    } else if (how == QLatin1String("password")) {
        // The socket folder is a path with slashes, which cannot stand where a URL has its host,
        // so it goes into the query as host=. The first arg() fills %1 to %3 in one pass, the
        // second fills the %4 left over.
        target = QStringLiteral("postgresql://%1:s3cret@/%2?host=%3&port=%4")
                     .arg(m_server->superuser(), m_database, m_server->socketDir())
                     .arg(m_server->port());
    } else if (how == QLatin1String("folder")) {
        target = f->path(QStringLiteral("history"));
    }
    QStringList arguments{QStringLiteral("history"), QStringLiteral("init-db")};
    // Without a target the command gets no third argument at all, which is not the same as an
    // empty one.
    if (how != QLatin1String("none")) arguments << target;
    const CtlRun run = ctl(arguments);
    QVERIFY2(run.endedWith(status), qPrintable(run.describe()));
    QVERIFY2(run.errText().contains(told), qPrintable(run.describe()));
    // Checked in each row, though only the password row passes this text: the refusal must not
    // repeat it.
    QVERIFY2(!run.errText().contains(QLatin1String("s3cret")), qPrintable(run.describe()));
    QVERIFY(run.out.isEmpty());
    // Still the rows with 1 and 2: the refused run neither added a version nor took the newer one
    // away.
    if (how == QLatin1String("newer")) QCOMPARE(count(QStringLiteral("schema_version")), 2);
}

// The owner and a bench's role (which may only read and add) import alike.
void TestCtlImport::importMovesFolderWhole_data() {
    QTest::addColumn<QString>("user");
    QTest::newRow("the owner") << QString();
    QTest::newRow("a bench") << QStringLiteral("bench1");
}

void TestCtlImport::importMovesFolderWhole() {
    QFETCH(QString, user);
    const QString folder = f->path(QStringLiteral("history"));
    QVERIFY(fillFolder(folder, 3, 4, 3));
    QVERIFY(ctl({QStringLiteral("history"), QStringLiteral("init-db"), url()}).endedWith(0));
    if (!user.isEmpty()) {
        // Runs after init-db, in this test's database. The script comes from the path built in as
        // BENCH_ROLE_SQL, and the added GRANT makes bench1 a member of zr58_bench. The semicolon
        // in front parts it from the script's last statement.
        QFile sql(QStringLiteral(BENCH_ROLE_SQL));
        QVERIFY(sql.open(QIODevice::ReadOnly));
        QVERIFY2(m_server->sql(QString::fromUtf8(sql.readAll()) +
                                   QStringLiteral("; GRANT zr58_bench TO bench1"),
                               m_database),
                 qPrintable(m_server->error()));
    }
    const QStringList import{QStringLiteral("history"), QStringLiteral("import"), folder,
                             QStringLiteral("--history-url"), url(user)};
    const CtlRun run = ctl(import);
    QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
    // 3 taximeters with 4 entries each give 12, and with 3 records each give 9.
    QVERIFY2(run.outLines().contains(QStringLiteral("Записи истории: перенесено 12, уже были 0")),
             qPrintable(run.describe()));
    QVERIFY2(run.outLines().contains(QStringLiteral("Записи журнала: перенесено 9, уже были 0")),
             qPrintable(run.describe()));
    QVERIFY2(run.outText().contains(
                 QStringLiteral("Журнал обслуживания на сервере цел: таксометров 3, записей 9")),
             qPrintable(run.describe()));
    // Read back as the owner in both rows, so the comparison does not hang on what the bench's
    // role may see.
    const HistoryStores stores = openHistoryStores(url());
    QCOMPARE(contents(*stores.history, *stores.ledger),
             contents(SettingsHistory(folder), FolderLedger(folder)));
    QVERIFY(stores.ledger->verify().problems.isEmpty());

    // The same arguments again: what was moved now counts as already there, and the table counts
    // below show that no second copies were made.
    const CtlRun again = ctl(import);
    QVERIFY2(again.endedWith(0), qPrintable(again.describe()));
    QVERIFY2(again.outLines().contains(QStringLiteral("Записи истории: перенесено 0, уже были 12")),
             qPrintable(again.describe()));
    QVERIFY2(again.outLines().contains(QStringLiteral("Записи журнала: перенесено 0, уже были 9")),
             qPrintable(again.describe()));
    QCOMPARE(count(QStringLiteral("history_entries")), 12);
    QCOMPARE(count(QStringLiteral("ledger_records")), 9);
}

// Killed in the middle, run again: what is stored now and what was stored before make
// the whole folder, each entry and record once.
void TestCtlImport::importCutShortResumes() {
    // Enough taximeters for the import to be still at work when the kill comes: 240 entries and
    // 120 records in all.
    constexpr int kTaximeters = 40;
    const QString folder = f->path(QStringLiteral("history"));
    QVERIFY(fillFolder(folder, kTaximeters, 6, 3));
    QVERIFY(ctl({QStringLiteral("history"), QStringLiteral("init-db"), url()}).endedWith(0));
    const QStringList import{QStringLiteral("history"), QStringLiteral("import"), folder,
                             QStringLiteral("--history-url"), url()};
    QProcess first;
    QVERIFY(f->start(first, import));
    QByteArray progress;
    // Waits for progress text on stderr before the kill, so the process is known to have begun
    // going through the 40 taximeters.
    QVERIFY2(waitForText(first, QProcess::StandardError, progress, "из 40)", 3),
             progress.constData());
    first.kill();
    QVERIFY(first.waitForFinished(kProcessWaitMs));
    // Where the cut falls differs from run to run, so the counts are taken from the database and
    // the expectations below are worked out from them.
    const int entriesBefore = count(QStringLiteral("history_entries"));
    const int recordsBefore = count(QStringLiteral("ledger_records"));
    QVERIFY(entriesBefore >= 0 && recordsBefore >= 0);
    qInfo("cut short after %d entries and %d records", entriesBefore, recordsBefore);

    const CtlRun rest = ctl(import);
    QVERIFY2(rest.endedWith(0), qPrintable(rest.describe()));
    // With 60 entries stored before the cut, the second run must report 180 moved and 60 already
    // there. The two numbers make 240 wherever the cut fell.
    QVERIFY2(rest.outLines().contains(QStringLiteral("Записи истории: перенесено %1, уже были %2")
                                          .arg(kTaximeters * 6 - entriesBefore)
                                          .arg(entriesBefore)),
             qPrintable(rest.describe()));
    QVERIFY2(rest.outLines().contains(QStringLiteral("Записи журнала: перенесено %1, уже были %2")
                                          .arg(kTaximeters * 3 - recordsBefore)
                                          .arg(recordsBefore)),
             qPrintable(rest.describe()));
    QCOMPARE(count(QStringLiteral("history_entries")), kTaximeters * 6);
    QCOMPARE(count(QStringLiteral("ledger_records")), kTaximeters * 3);
    const HistoryStores stores = openHistoryStores(url());
    QCOMPARE(contents(*stores.history, *stores.ledger),
             contents(SettingsHistory(folder), FolderLedger(folder)));
}

// A record removed from the folder: the rest moved, the gap found on the server (status 1).
void TestCtlImport::importTellsChainBrokenInTheFolder() {
    const QString folder = f->path(QStringLiteral("history"));
    QVERIFY(fillFolder(folder, 2, 1, 3));
    const FolderLedger ledger(folder);
    // The second of three records, so one is left on either side of the gap. Held by value,
    // because the list returned by records() is gone when the statement ends.
    const LedgerRecord removed = ledger.records(QStringLiteral("580100")).at(1);
    QVERIFY(QFile::remove(ledger.pathOf(removed)));
    QVERIFY(ctl({QStringLiteral("history"), QStringLiteral("init-db"), url()}).endedWith(0));
    const CtlRun run = ctl({QStringLiteral("history"), QStringLiteral("import"), folder,
                            QStringLiteral("--history-url"), url()});
    // Status 1 and not 3: the import was carried out, and it is the chain that is at fault. Of 2
    // times 3 records one was removed, so 5 are moved.
    QVERIFY2(run.endedWith(1), qPrintable(run.describe()));
    QVERIFY2(run.outLines().contains(QStringLiteral("Записи журнала: перенесено 5, уже были 0")),
             qPrintable(run.describe()));
    QVERIFY2(run.outText().contains(QStringLiteral("580100")), qPrintable(run.describe()));
    // These are the words of the line that reports a sound ledger, as importMovesFolderWhole
    // expects it.
    QVERIFY2(!run.outText().contains(QStringLiteral("цел:")), qPrintable(run.describe()));
    QCOMPARE(count(QStringLiteral("ledger_records")), 5);
}

void TestCtlImport::importRefusesServerAway() {
    const QString folder = f->path(QStringLiteral("history"));
    QVERIFY(fillFolder(folder, 2, 2, 2));
    QVERIFY(ctl({QStringLiteral("history"), QStringLiteral("init-db"), url()}).endedWith(0));
    // Stopped only after init-db, so the schema is there and the missing server is the one reason
    // left for a refusal.
    QVERIFY2(m_server->stop(), qPrintable(m_server->error()));
    const CtlRun run = ctl({QStringLiteral("history"), QStringLiteral("import"), folder,
                            QStringLiteral("--history-url"), url()});
    QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
    QVERIFY2(run.errText().contains(QStringLiteral("недоступна")), qPrintable(run.describe()));
    // Started again because count() needs a live server. The zeros also show that the database
    // itself came through the stop, as a failed query would give -1.
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    QCOMPARE(count(QStringLiteral("history_entries")), 0);
    QCOMPARE(count(QStringLiteral("ledger_records")), 0);
}

void TestCtlImport::importRefusesWithoutTarget_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told");
    QTest::newRow("no URL") << QStringList{} << 2 << "--history-url";
    QTest::newRow("a folder as target")
        << QStringList{QStringLiteral("--history-url"), QStringLiteral("/tmp")} << 2
        << "не адрес базы данных";
    // "URL" and "MISSING" are placeholders which the test replaces. Qt Test calls this function
    // before init() runs for the rows, so url() here would not yet name the row's own database.
    QTest::newRow("no schema") << QStringList{QStringLiteral("URL")} << 3 << "init-db";
    QTest::newRow("a source that is not there")
        << QStringList{QStringLiteral("URL"), QStringLiteral("MISSING")} << 3 << "";
}

void TestCtlImport::importRefusesWithoutTarget() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, told);
    QString folder = f->path(QStringLiteral("history"));
    // Filled in all rows, so that where the target is at fault the source gives no reason to
    // refuse.
    QVERIFY(fillFolder(folder, 1, 1, 1));
    if (arguments.contains(QLatin1String("MISSING"))) {
        folder = f->path(QStringLiteral("missing"));
        arguments.removeAll(QStringLiteral("MISSING"));
        // The schema is made for this row alone, leaving the absent source as the reason to
        // refuse. The "no schema" row goes without it on purpose.
        QVERIFY(ctl({QStringLiteral("history"), QStringLiteral("init-db"), url()}).endedWith(0));
    }
    // Must follow the removal of "MISSING": {"URL", "MISSING"} has by now shrunk to {"URL"} and
    // takes this branch as well. Empty arguments and the /tmp target pass by unchanged.
    if (arguments == QStringList{QStringLiteral("URL")}) {
        arguments = {QStringLiteral("--history-url"), url()};
    }
    const CtlRun run =
        ctl(QStringList{QStringLiteral("history"), QStringLiteral("import"), folder} + arguments);
    QVERIFY2(run.endedWith(status), qPrintable(run.describe()));
    QVERIFY2(run.errText().contains(told), qPrintable(run.describe()));
    // Refusals speak on stderr only, so a script reading stdout gets nothing it could take for a
    // result.
    QVERIFY(run.out.isEmpty());
}

// Runs on QCoreApplication, so no display is needed. The moc output is included after it because
// the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestCtlImport)
#include "tst_ctlimport.moc"
