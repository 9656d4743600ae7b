// The history and the ledger in a real PostgreSQL server of the test's own: the schema
// made once however often it is asked for and refused when it is not this program's,
// entries and records stored and read back as they were, by several processes at once
// without a loss, a duplicate or a needless branch, the benches' role refused any change
// by the server itself, no password ever taken from or shown in a URL, and a server that
// is away told of at once, the stores going on when it is back.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <memory>

#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "pgserver.h"
#include "storage/historystores.h"
#include "storage/settingshistory.h"
#include "storage/storequeue.h"

using namespace zr58;
using zr58::test::PgServer;

namespace {

const QDateTime kNoon(QDate(2027, 1, 4), QTime(12, 0), Qt::UTC);

SettingsBlock numbered(int n) {
    SettingsBlock block;
    block.setU16(Field::WaitPrice, uint16_t(n));
    return block;
}

LedgerRecord recordFor(const QString& serial, int n, const QDateTime& when = kNoon) {
    LedgerRecord record;
    record.when = when;
    record.bench = QStringLiteral("bench1-9f3a05c2");
    record.technician = QStringLiteral("Петров П.С.");
    record.workshop = QStringLiteral("Мастерская «Таксосервис»");
    record.reason = QString::number(n);
    record.operation = LedgerOperation::Write;
    record.serial = serial;
    record.firmware = 0x0401;
    record.after = {{QStringLiteral("wait_price"), QStringLiteral("Цена простоя"),
                     QString::number(n), QStringLiteral("руб./мин.")}};
    return record;
}

// One connection of its own, for statements the stores never make.
class Session {
public:
    Session(const PgServer& server, const QString& database, const QString& user)
        : m_name(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(server.socketDir());
        db.setPort(server.port());
        db.setUserName(user);
        db.setDatabaseName(database);
        m_open = db.open();
    }
    ~Session() { QSqlDatabase::removeDatabase(m_name); }
    bool isOpen() const { return m_open; }
    // The server's error, empty when the statement went through.
    QString refusal(const QString& statement) const {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(statement) ? QString() : query.lastError().databaseText();
    }

private:
    QString m_name;
    bool m_open = false;
};

}  // namespace

class TestDatabaseStore : public QObject {
    Q_OBJECT

private:
    PgServer m_server{PgServer::Options{true, false, {}}};  // also on 127.0.0.1
    int m_databases = 0;
    QTemporaryDir m_queues;  // what waits for the server, never in the user's data

    // A new database of the test's own; with the schema when asked.
    QString freshDatabase(bool withSchema = true) {
        const QString name = QStringLiteral("history%1").arg(++m_databases);
        if (!m_server.createDatabase(name)) return {};
        const QString url = m_server.url(name);
        if (withSchema && !initDatabase(url).ok) return {};
        return url;
    }
    QString databaseOf(const QString& url) const {
        return url.section(u'/', 3).section(u'?', 0, 0);
    }
    // One value as psql prints it.
    QString value(const QString& statement, const QString& url) {
        return m_server.sql(statement, databaseOf(url))
            .value_or(QStringLiteral("(error)"))
            .trimmed();
    }

private Q_SLOTS:
    void initTestCase() {
        if (PgServer::binDir().isEmpty())
            QFAIL("no PostgreSQL server installed: scripts/deps.sh installs it");
        QVERIFY(m_queues.isValid());
        qputenv("ZR58_QUEUE_DIR", m_queues.path().toLocal8Bit());
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    }

    // init-db makes the schema once: again it changes nothing, and stores open on it.
    void initIsIdempotent() {
        const QString url = freshDatabase(false);
        QVERIFY(!url.isEmpty());
        const DatabaseInit first = initDatabase(url);
        QVERIFY2(first.ok, qPrintable(first.message));
        QCOMPARE(first.versionBefore, 0);
        QCOMPARE(first.version, 1);
        const DatabaseInit second = initDatabase(url);
        QVERIFY2(second.ok, qPrintable(second.message));
        QCOMPARE(second.versionBefore, 1);
        QCOMPARE(second.version, 1);
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM zr58.schema_version"), url),
                 QStringLiteral("1"));
        const HistoryStores stores = openHistoryStores(url);
        QCOMPARE(stores.problem, QString());
        QCOMPARE(stores.history->problem(), QString());
        QCOMPARE(stores.history->record(QStringLiteral("580123"), numbered(1), 0x0401,
                                        HistoryEvent::Read, kNoon),
                 RecordOutcome::Stored);
    }

    // Two init-db at once: one makes the schema, the other finds it made.
    void initAtOnce() {
        const QString url = freshDatabase(false);
        DatabaseInit other;
        std::unique_ptr<QThread> thread(QThread::create([&] { other = initDatabase(url); }));
        thread->start();
        const DatabaseInit here = initDatabase(url);
        QVERIFY(thread->wait(60000));
        QVERIFY2(here.ok, qPrintable(here.message));
        QVERIFY2(other.ok, qPrintable(other.message));
        QCOMPARE(here.versionBefore + other.versionBefore, 1);
    }

    // A schema this program does not know is refused at the connection, and nothing is
    // stored into it.
    void unknownSchemaRefused_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("told");
        QTest::newRow("none") << QString() << QStringLiteral("zr58ctl history init-db");
        QTest::newRow("newer") << QStringLiteral("INSERT INTO zr58.schema_version VALUES (2)")
                               << QStringLiteral(
                                      "Схема базы данных истории новее этой "
                                      "программы: версия 2, программа знает 1");
    }
    void unknownSchemaRefused() {
        QFETCH(QString, change);
        QFETCH(QString, told);
        const QString url = freshDatabase(!change.isEmpty());
        QVERIFY(!url.isEmpty());
        if (!change.isEmpty()) QVERIFY(m_server.sql(change, databaseOf(url)));
        const HistoryStores stores = openHistoryStores(url);
        QVERIFY2(stores.problem.contains(told), qPrintable(stores.problem));
        QVERIFY2(stores.history->problem().contains(told), qPrintable(stores.history->problem()));
        QCOMPARE(stores.history->record(QStringLiteral("580123"), numbered(1), 0x0401,
                                        HistoryEvent::Read, kNoon),
                 RecordOutcome::Failed);
        QVERIFY(!stores.ledger->append(recordFor(QStringLiteral("580123"), 1)));
        if (!change.isEmpty()) {
            const DatabaseInit init = initDatabase(url);
            QVERIFY(!init.ok);
            QVERIFY2(init.message.contains(told), qPrintable(init.message));
            QCOMPARE(init.version, 2);
        }
    }

    // Entries come back as they were stored, newest first, by the folder's ids, their
    // bytes whole; the same settings again are not stored twice.
    void entriesRoundTrip() {
        const QString url = freshDatabase();
        StoreOptions options;
        options.describeSettings = [](const QByteArray& file, uint16_t fw) {
            return QList<LedgerField>{{QStringLiteral("length"), QStringLiteral("Длина"),
                                       QString::number(file.size()), QString::number(fw)}};
        };
        const HistoryStores stores = openHistoryStores(url, options);
        const HistoryStore& history = *stores.history;
        const QString serial = QStringLiteral("58/01 №3");
        QCOMPARE(history.record(serial, numbered(1), 0x0401, HistoryEvent::Read, kNoon),
                 RecordOutcome::Stored);
        QCOMPARE(history.record(serial, numbered(1), 0x0401, HistoryEvent::Read, kNoon.addSecs(1)),
                 RecordOutcome::Unchanged);
        QCOMPARE(history.record(serial, numbered(2), 0x0401, HistoryEvent::Written, kNoon),
                 RecordOutcome::Stored);
        QCOMPARE(
            history.record(serial, numbered(3), 0x0401, HistoryEvent::Written, kNoon.addMSecs(1)),
            RecordOutcome::Stored);
        QCOMPARE(history.record(QString(), numbered(4), 0x0401, HistoryEvent::Read, kNoon),
                 RecordOutcome::Stored);

        const QList<HistoryEntry> entries = history.entries(serial);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).when, kNoon.addMSecs(1));
        QCOMPARE(entries.at(1).sequence, 1);  // the same millisecond as the first
        QCOMPARE(entries.at(1).event, HistoryEvent::Written);
        QCOMPARE(entries.at(2).sequence, 0);
        QCOMPARE(entries.at(2).bench, SettingsHistory::benchTag());
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries.at(i).serial, serial);
            QVERIFY(entries.at(i).path.isEmpty());
            QCOMPARE(history.entryBytes(entries.at(i)),
                     encodeSettingsFile(numbered(3 - i), 0x0401));
            const QString id = SettingsHistory::entryId(entries.at(i));
            const std::optional<HistoryEntry> found = history.find(id);
            QVERIFY2(found, qPrintable(id));
            QCOMPARE(SettingsHistory::entryId(*found), id);
            QVERIFY(history.find(id + QStringLiteral(".zrs")));
        }
        QVERIFY(!history.find(QStringLiteral("nothing/here")));
        QCOMPARE(SettingsHistory::entryId(*history.newestEntry(serial)),
                 SettingsHistory::entryId(entries.first()));
        QCOMPARE(history.serials(), (QStringList{QString(), serial}));
        QVERIFY(!history.newestEntry(QStringLiteral("000000")));
        // The values in the window's terms, for queries.
        QCOMPARE(value(QStringLiteral("SELECT settings_values->0->>'value' FROM "
                                      "zr58.history_entries WHERE serial = '' "),
                       url),
                 QString::number(encodeSettingsFile(numbered(4), 0x0401).size()));
    }

    // An entry made elsewhere keeps its time, bench, sequence and bytes: again it is
    // Unchanged, other bytes under its id are Failed; the folder's id names it.
    void keptEntries() {
        const HistoryStores stores = openHistoryStores(freshDatabase());
        HistoryEntry entry;
        entry.serial = QStringLiteral("580123");
        entry.when = kNoon.addMSecs(456);
        entry.firmware = 0x0401;
        entry.event = HistoryEvent::Written;
        entry.sequence = 3;
        entry.bench = QStringLiteral("other-01234567");
        entry.path = QStringLiteral("/somewhere/580123/") + SettingsHistory::entryFileName(entry);
        const QByteArray bytes = encodeSettingsFile(numbered(7), 0x0401);
        QCOMPARE(stores.history->keep(entry, bytes), RecordOutcome::Stored);
        QCOMPARE(stores.history->keep(entry, bytes), RecordOutcome::Unchanged);
        QCOMPARE(stores.history->keep(entry, encodeSettingsFile(numbered(8), 0x0401)),
                 RecordOutcome::Failed);
        const std::optional<HistoryEntry> found =
            stores.history->find(SettingsHistory::entryId(entry));
        QVERIFY(found);
        QCOMPARE(found->when, entry.when);
        QCOMPARE(found->sequence, 3);
        QCOMPARE(found->bench, entry.bench);
        QCOMPARE(found->event, HistoryEvent::Written);
        QCOMPARE(stores.history->entryBytes(*found), bytes);
        // An older entry kept later does not become the newest.
        HistoryEntry older = entry;
        older.when = kNoon.addDays(-1);
        QCOMPARE(stores.history->keep(older, bytes), RecordOutcome::Stored);
        QCOMPARE(stores.history->newestEntry(entry.serial)->when, entry.when);
        QCOMPARE(stores.history->entries(entry.serial).size(), 2);
    }

    // Every serial's newest entry, sorted, those older than since left out.
    void newestEntriesSince() {
        const HistoryStores stores = openHistoryStores(freshDatabase());
        const HistoryStore& history = *stores.history;
        for (int i = 0; i < 5; ++i) {
            const QString serial = QStringLiteral("5801%1").arg(4 - i);
            for (int n = 0; n <= i; ++n) {
                QCOMPARE(history.record(serial, numbered(n), 0x0401, HistoryEvent::Read,
                                        kNoon.addDays(n)),
                         RecordOutcome::Stored);
            }
        }
        const QList<HistoryEntry> all = history.newestEntries();
        QCOMPARE(all.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(all.at(i).serial, QStringLiteral("5801%1").arg(i));
            QCOMPARE(all.at(i).when, kNoon.addDays(4 - i));
            // The settings come along with the entry: a fleet check asks nothing more.
            QCOMPARE(all.at(i).settings, encodeSettingsFile(numbered(4 - i), 0x0401));
            QCOMPARE(history.entryBytes(all.at(i)), all.at(i).settings);
        }
        const QList<HistoryEntry> recent = history.newestEntries(kNoon.addDays(3));
        QCOMPARE(recent.size(), 2);
        QCOMPARE(recent.at(0).serial, QStringLiteral("58010"));
        QCOMPARE(recent.at(1).serial, QStringLiteral("58011"));
        QCOMPARE(recent.at(1).when, kNoon.addDays(3));
    }

    // Records come back whole, newest first, in one chain; each later than the one it
    // names, also when its bench's clock is behind.
    void recordsRoundTrip() {
        const HistoryStores stores = openHistoryStores(freshDatabase());
        LedgerStore& ledger = *stores.ledger;
        const QString serial = QStringLiteral("580123");
        QList<LedgerRecord> appended;
        for (int n = 0; n < 3; ++n) {
            const std::optional<LedgerRecord> record =
                ledger.append(recordFor(serial, n, kNoon.addSecs(n == 2 ? -60 : n)));
            QVERIFY(record);
            appended.prepend(*record);
        }
        QCOMPARE(appended.at(2).previous, QString());
        QCOMPARE(appended.at(1).previous, appended.at(2).id);
        QCOMPARE(appended.at(0).previous, appended.at(1).id);
        QCOMPARE(appended.at(0).when, appended.at(1).when.addMSecs(1));
        QCOMPARE(ledger.records(serial), appended);
        QCOMPARE(*ledger.newest(serial), appended.first());
        QCOMPARE(ledger.serials(), QStringList{serial});
        QCOMPARE(*ledger.find(appended.at(1).id), appended.at(1));
        QCOMPARE(*ledger.find(shortId(appended.at(1).id).toUpper()), appended.at(1));
        QVERIFY(!ledger.find(appended.at(1).id.left(15)));
        QVERIFY(!ledger.find(QStringLiteral("g").repeated(16)));
        const LedgerCheck check = ledger.verify();
        QCOMPARE(check.records, 3);
        QVERIFY(check.problems.isEmpty());
        // What verification hashes is what the database holds: the record's canonical text.
        QCOMPARE(value(QStringLiteral("SELECT convert_from(canonical, 'UTF8') FROM "
                                      "zr58.ledger_records WHERE id = '%1'")
                           .arg(appended.at(0).id),
                       stores.ledger->location()),
                 QString::fromUtf8(canonicalText(appended.at(0))));
    }

    // A record made elsewhere is kept once, by its id; one that is not whole never.
    void keptRecords() {
        const HistoryStores stores = openHistoryStores(freshDatabase());
        LedgerRecord record = recordFor(QStringLiteral("580123"), 1);
        record.previous = QString(64, u'c');
        record.id = recordId(record);
        QCOMPARE(stores.ledger->keep(record), RecordOutcome::Stored);
        QCOMPARE(stores.ledger->keep(record), RecordOutcome::Unchanged);
        LedgerRecord changed = record;
        changed.reason = QStringLiteral("другая");
        QCOMPARE(stores.ledger->keep(changed), RecordOutcome::Failed);
        QCOMPARE(stores.ledger->records(record.serial), QList<LedgerRecord>{record});
        // The chain misses the record it names.
        const LedgerCheck check = stores.ledger->verify(record.serial);
        QCOMPARE(check.problems.size(), 1);
        QCOMPARE(check.problems.first().kind, ChainProblem::Kind::Missing);
    }

    // A record changed behind the tool (by the database's owner, who must first switch
    // off the table's guard) is found by verification.
    void changedRecordFound() {
        const QString url = freshDatabase();
        const HistoryStores stores = openHistoryStores(url);
        const std::optional<LedgerRecord> first =
            stores.ledger->append(recordFor(QStringLiteral("580123"), 1));
        QVERIFY(stores.ledger->append(recordFor(QStringLiteral("580123"), 2)));
        QVERIFY(first);
        QVERIFY2(
            m_server.sql(
                QStringLiteral("ALTER TABLE zr58.ledger_records DISABLE TRIGGER refuse_change;"
                               "ALTER TABLE zr58.ledger_records DROP CONSTRAINT "
                               "id_is_hash;"
                               "UPDATE zr58.ledger_records SET canonical = "
                               "convert_to(replace(convert_from(canonical, 'UTF8'), "
                               "'\"reason\":\"1\"', '\"reason\":\"9\"'), 'UTF8') WHERE id = '%1'")
                    .arg(first->id),
                databaseOf(url)),
            qPrintable(m_server.error()));
        const LedgerCheck check = stores.ledger->verify();
        QCOMPARE(check.records, 2);
        QCOMPARE(check.problems.size(), 1);
        QCOMPARE(check.problems.first().kind, ChainProblem::Kind::Changed);
        QCOMPARE(check.problems.first().recordId, first->id);
    }

    // Benches at once on the same taximeters: every entry and record arrives once, the
    // ledger stays one chain.
    void severalProcesses() {
        const QString url = freshDatabase();
        const QStringList serials = {QStringLiteral("580123"), QStringLiteral("580124")};
        constexpr int kBenches = 4;
        constexpr int kEach = 12;
        std::vector<std::unique_ptr<QProcess>> benches;
        for (int mark = 1; mark <= kBenches; ++mark) {
            auto bench = std::make_unique<QProcess>();
            bench->start(QStringLiteral(DATABASESTORER_PATH),
                         QStringList{url, QString::number(mark), QString::number(kEach)} + serials);
            benches.push_back(std::move(bench));
        }
        for (const auto& bench : benches) {
            QVERIFY(bench->waitForFinished(120000));
            QCOMPARE(bench->readAllStandardError(), QByteArray());
            QCOMPARE(bench->exitCode(), 0);
            QCOMPARE(bench->readAllStandardOutput().trimmed(),
                     QStringLiteral("%1 %1").arg(kEach).toUtf8());
        }
        const HistoryStores stores = openHistoryStores(url);
        QSet<QString> ids;
        int entries = 0;
        for (const QString& serial : serials) {
            for (const HistoryEntry& entry : stores.history->entries(serial)) {
                ids.insert(SettingsHistory::entryId(entry));
                ++entries;
            }
            const QList<LedgerRecord> records = stores.ledger->records(serial);
            QCOMPARE(records.size(), kBenches * kEach / 2);
            // One chain: each record names the one after it in the list, the last none.
            for (int i = 0; i + 1 < records.size(); ++i)
                QCOMPARE(records.at(i).previous, records.at(i + 1).id);
            QCOMPARE(records.last().previous, QString());
        }
        QCOMPARE(entries, kBenches * kEach);
        QCOMPARE(ids.size(), entries);
        QVERIFY(stores.ledger->verify().problems.isEmpty());
    }

    // The benches' role, made by exactly the statements the README shows: it reads and
    // adds, and the server refuses it any change or removal.
    void benchRoleRights() {
        const QString url = freshDatabase();
        const QString database = databaseOf(url);
        QFile statements(QStringLiteral(BENCH_ROLE_SQL));
        QVERIFY(statements.open(QIODevice::ReadOnly));
        const QString roleSql = QString::fromUtf8(statements.readAll());
        QVERIFY2(m_server.sql(roleSql, database), qPrintable(m_server.error()));
        // Again, and in a second database of the same server: roles are the server's.
        QVERIFY2(m_server.sql(roleSql, database), qPrintable(m_server.error()));
        const QString second = freshDatabase();
        QVERIFY2(m_server.sql(roleSql, databaseOf(second)), qPrintable(m_server.error()));
        QVERIFY(
            m_server.sql(QStringLiteral("CREATE ROLE bench1 LOGIN IN ROLE zr58_bench;"
                                        "CREATE ROLE stranger LOGIN")));
        const QString benchUrl = m_server.url(database, QStringLiteral("bench1"));
        const HistoryStores stores = openHistoryStores(benchUrl);
        QCOMPARE(stores.problem, QString());
        QCOMPARE(stores.history->record(QStringLiteral("580123"), numbered(1), 0x0401,
                                        HistoryEvent::Read, kNoon),
                 RecordOutcome::Stored);
        QVERIFY(stores.ledger->append(recordFor(QStringLiteral("580123"), 1)));
        QCOMPARE(stores.history->newestEntries().size(), 1);
        QVERIFY(stores.ledger->verify().problems.isEmpty());

        const Session bench(m_server, database, QStringLiteral("bench1"));
        QVERIFY(bench.isOpen());
        for (const QString& statement :
             {QStringLiteral("UPDATE zr58.history_entries SET bench = 'x'"),
              QStringLiteral("DELETE FROM zr58.history_entries"),
              QStringLiteral("UPDATE zr58.ledger_records SET reason = 'x'"),
              QStringLiteral("DELETE FROM zr58.ledger_records"),
              QStringLiteral("TRUNCATE zr58.ledger_records"),
              QStringLiteral("UPDATE zr58.history_newest SET bench = 'x'"),
              QStringLiteral("DELETE FROM zr58.schema_version")}) {
            QVERIFY2(bench.refusal(statement).contains(QLatin1String("permission denied")),
                     qPrintable(statement));
        }
        // Nor may it add a record that is not whole: its id is not its text's hash.
        QVERIFY(bench
                    .refusal(QStringLiteral(
                        "INSERT INTO zr58.ledger_records (id, previous, serial, recorded, bench, "
                        "operation, technician, workshop, reason, firmware, canonical) VALUES "
                        "(repeat('a', 64), '', '580123', now(), 'b', 'write', '', '', '', 0, "
                        "convert_to('{}', 'UTF8'))"))
                    .contains(QLatin1String("id_is_hash")));
        // Not even the owner changes a record without first taking the guard away.
        const Session owner(m_server, database, m_server.superuser());
        QVERIFY(owner.refusal(QStringLiteral("DELETE FROM zr58.ledger_records"))
                    .contains(QStringLiteral("не меняется")));
        QVERIFY(owner.refusal(QStringLiteral("UPDATE zr58.history_entries SET bench = 'x'"))
                    .contains(QStringLiteral("не меняется")));
        // A role outside the benches' reads nothing.
        const Session stranger(m_server, database, QStringLiteral("stranger"));
        QVERIFY(stranger.refusal(QStringLiteral("SELECT * FROM zr58.ledger_records"))
                    .contains(QLatin1String("permission denied")));
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM zr58.ledger_records"), url),
                 QStringLiteral("1"));
    }

    // A URL with a password is refused, and the password is nowhere to be seen.
    void passwordInUrlRefused_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("user part") << QStringLiteral("postgresql://bench:s3cr3t@127.0.0.1:1/zr58");
        QTest::newRow("parameter") << QStringLiteral(
            "postgresql://bench@127.0.0.1:1/zr58?sslmode=require&password=s3cr3t");
        QTest::newRow("empty") << QStringLiteral("postgres://bench:@127.0.0.1:1/zr58");
    }
    void passwordInUrlRefused() {
        QFETCH(QString, url);
        int asked = 0;
        StoreOptions options;
        options.askPassword = [&asked](const QString&) {
            ++asked;
            return std::optional<QString>();
        };
        HistoryStores stores = openHistoryStores(url, options);
        QVERIFY2(stores.problem.contains(QStringLiteral("пароль в адресе")),
                 qPrintable(stores.problem));
        for (const QString& shown :
             {stores.problem, stores.history->location(), stores.ledger->location(),
              stores.history->problemText(), stores.ledger->problem()}) {
            QVERIFY2(!shown.contains(QLatin1String("s3cr3t")), qPrintable(shown));
        }
        QVERIFY(stores.history->location().startsWith(QLatin1String("postgres")));
        QCOMPARE(stores.history->record(QStringLiteral("580123"), numbered(1), 0x0401,
                                        HistoryEvent::Read),
                 RecordOutcome::Failed);
        QVERIFY(!stores.ledger->append(recordFor(QStringLiteral("580123"), 1)));
        QCOMPARE(asked, 0);
    }

    // A role with a password: asked once, in memory only, then every store gets in; no
    // answer is asked for once and told.
    void passwordAsked() {
        const QString url = freshDatabase();
        const QString database = databaseOf(url);
        QVERIFY(m_server.createRole(QStringLiteral("locked"), QStringLiteral("Пароль-1")));
        QVERIFY(m_server.sql(QStringLiteral("GRANT ALL ON SCHEMA zr58 TO locked;"
                                            "GRANT ALL ON ALL TABLES IN SCHEMA zr58 TO locked"),
                             database));
        const QString lockedUrl = m_server.url(database, QStringLiteral("locked"));
        QStringList prompts;
        StoreOptions options;
        options.askPassword = [&prompts](const QString& prompt) {
            prompts << prompt;
            return std::optional<QString>(QStringLiteral("Пароль-1"));
        };
        {
            const HistoryStores stores = openHistoryStores(lockedUrl, options);
            QCOMPARE(stores.problem, QString());
            QCOMPARE(prompts.size(), 1);
            QVERIFY2(prompts.first().contains(QLatin1String("locked")),
                     qPrintable(prompts.first()));
            QCOMPARE(stores.history->record(QStringLiteral("580123"), numbered(1), 0x0401,
                                            HistoryEvent::Read, kNoon),
                     RecordOutcome::Stored);
            QVERIFY(stores.ledger->append(recordFor(QStringLiteral("580123"), 1)));
            // Another thread's connection takes the password given.
            int listed = -1;
            std::unique_ptr<QThread> thread(QThread::create(
                [&] { listed = int(stores.history->entries(QStringLiteral("580123")).size()); }));
            thread->start();
            QVERIFY(thread->wait(60000));
            QCOMPARE(listed, 1);
            QCOMPARE(prompts.size(), 1);
            QVERIFY(!stores.history->location().contains(QStringLiteral("Пароль-1")));
        }
        options.askPassword = [&prompts](const QString& prompt) {
            prompts << prompt;
            return std::optional<QString>();
        };
        const HistoryStores refused = openHistoryStores(lockedUrl, options);
        // The database's own store (what its caller gets waits in the queue).
        QCOMPARE(refused.queue->remoteHistory().record(QStringLiteral("580123"), numbered(2),
                                                       0x0401, HistoryEvent::Read, kNoon),
                 RecordOutcome::Failed);
        QVERIFY(refused.history->entries(QStringLiteral("580123")).isEmpty());
        QCOMPARE(prompts.size(), 2);
        QVERIFY2(refused.history->problem().contains(QStringLiteral("нет пароля")),
                 qPrintable(refused.history->problem()));
        // libpq's own PGPASSWORD: nobody is asked.
        qputenv("PGPASSWORD", QStringLiteral("Пароль-1").toUtf8());
        const HistoryStores fromEnvironment = openHistoryStores(lockedUrl, options);
        qunsetenv("PGPASSWORD");
        QCOMPARE(fromEnvironment.problem, QString());
        QCOMPARE(fromEnvironment.history->entries(QStringLiteral("580123")).size(), 1);
        QCOMPARE(prompts.size(), 2);
    }

    // The URL's TLS setting reaches libpq: a server without TLS is refused where the URL
    // asks for it.
    void sslModeHonoured_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("reached");
        QTest::newRow("require") << QStringLiteral("require") << false;
        QTest::newRow("verify-full") << QStringLiteral("verify-full") << false;
        QTest::newRow("prefer") << QStringLiteral("prefer") << true;
        QTest::newRow("disable") << QStringLiteral("disable") << true;
    }
    void sslModeHonoured() {
        QFETCH(QString, mode);
        QFETCH(bool, reached);
        const QString url = freshDatabase();
        const QString loopback =
            m_server.loopbackUrl(databaseOf(url)) + QStringLiteral("?sslmode=") + mode;
        const HistoryStores stores = openHistoryStores(loopback);
        QCOMPARE(stores.problem, QString());
        QCOMPARE(stores.history->problem().isEmpty(), reached);
        // The database's own store: through the queue the entry waits where it is refused.
        QCOMPARE(stores.queue->remoteHistory().record(QStringLiteral("580123"), numbered(1), 0x0401,
                                                      HistoryEvent::Read,
                                                      kNoon) == RecordOutcome::Stored,
                 reached);
        if (!reached) {
            QVERIFY2(stores.history->problem().contains(QStringLiteral("SSL")),
                     qPrintable(stores.history->problem()));
        }
    }

    // A server that is away fails the stores' calls at once, told of; back again, the
    // same stores go on.
    // (The database's own stores; what their caller gets waits in the queue meanwhile.)
    void serverAway() {
        const QString url = freshDatabase();
        const HistoryStores stores = openHistoryStores(url);
        HistoryStore& history = stores.queue->remoteHistory();
        LedgerStore& ledger = stores.queue->remoteLedger();
        QCOMPARE(history.record(QStringLiteral("580123"), numbered(1), 0x0401, HistoryEvent::Read,
                                kNoon),
                 RecordOutcome::Stored);
        QVERIFY2(m_server.stop(), qPrintable(m_server.error()));
        QCOMPARE(history.record(QStringLiteral("580123"), numbered(2), 0x0401, HistoryEvent::Read,
                                kNoon),
                 RecordOutcome::Failed);
        QVERIFY(!ledger.append(recordFor(QStringLiteral("580123"), 1)));
        QVERIFY(history.entries(QStringLiteral("580123")).isEmpty());
        QVERIFY2(history.problem().contains(QStringLiteral("нет связи")),
                 qPrintable(history.problem()));
        QVERIFY(!ledger.problem().isEmpty());
        QCOMPARE(stores.history->record(QStringLiteral("580123"), numbered(2), 0x0401,
                                        HistoryEvent::Read, kNoon),
                 RecordOutcome::Stored);
        QCOMPARE(stores.queue->waiting(), 1);
        const HistoryStores opened = openHistoryStores(url);
        QCOMPARE(opened.problem, QString());  // entries may wait for the server
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QCOMPARE(history.record(QStringLiteral("580123"), numbered(3), 0x0401, HistoryEvent::Read,
                                kNoon.addSecs(1)),
                 RecordOutcome::Stored);
        QVERIFY(ledger.append(recordFor(QStringLiteral("580123"), 1)));
        QCOMPARE(history.entries(QStringLiteral("580123")).size(), 2);
        QCOMPARE(history.problem(), QString());
        QVERIFY(stores.queue->sendWaiting());
        QCOMPARE(history.entries(QStringLiteral("580123")).size(), 3);
    }

    // A server that takes the connection and never answers: the call ends after the URL's
    // connect timeout, and the next ones do not wait for it again.
    void serverSilent() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString url = QStringLiteral("postgresql://bench@127.0.0.1:%1/zr58?connect_timeout=2")
                                .arg(silent.serverPort());
        QElapsedTimer waited;
        waited.start();
        const HistoryStores stores = openHistoryStores(url);
        QCOMPARE(stores.problem, QString());
        QVERIFY2(waited.elapsed() < 60000, qPrintable(QString::number(waited.elapsed())));
        QVERIFY(!stores.history->problem().isEmpty());
        waited.restart();
        QCOMPARE(stores.queue->remoteHistory().record(QStringLiteral("580123"), numbered(1), 0x0401,
                                                      HistoryEvent::Read, kNoon),
                 RecordOutcome::Failed);
        QVERIFY(!stores.queue->remoteLedger().append(recordFor(QStringLiteral("580123"), 1)));
        // Through the queue: waits, as quickly.
        QCOMPARE(stores.history->record(QStringLiteral("580123"), numbered(1), 0x0401,
                                        HistoryEvent::Read, kNoon),
                 RecordOutcome::Stored);
        QVERIFY(stores.ledger->append(recordFor(QStringLiteral("580123"), 1)));
        QVERIFY2(waited.elapsed() < 1500, qPrintable(QString::number(waited.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseStore)
#include "tst_databasestore.moc"
