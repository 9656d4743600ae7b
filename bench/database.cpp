// The history database on a real PostgreSQL server of this machine, started for the run
// (tests/common/pgserver.h): the fleet check's query over 100,000 taximeters of 20 entries
// each, loaded by SQL in one statement; 16 benches (processes) storing entries and ledger
// records at once for a minute on a durable server, then every row counted against what
// each bench was told it stored; and what a store adds to an operation on a durable local server
// (an entry and a ledger record, each on the disk before it returns) against the folder's.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

#include "bench.h"
#include "core/firmware.h"
#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "ctl/fleetcheck.h"
#include "pgserver.h"
#include "storage/folderledger.h"
#include "storage/historystores.h"
#include "storage/settingshistory.h"

namespace zr58::bench {

namespace {

constexpr uint16_t kFirmware = 0x0401;
const QString kDatabase = QStringLiteral("zr58");

double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

void say(const QString& line) { QTextStream(stderr) << "zr58-bench: " << line << Qt::endl; }

// A server of the run's own with the history's schema in its database zr58.
std::optional<QString> schemaOn(test::PgServer& server) {
    if (!server.start()) {
        say(server.error());
        return std::nullopt;
    }
    if (!server.createDatabase(kDatabase)) {
        say(server.error());
        return std::nullopt;
    }
    const QString url = server.url(kDatabase);
    const DatabaseInit init = initDatabase(url);
    if (!init.ok) {
        say(init.message);
        return std::nullopt;
    }
    return url;
}

SettingsBlock numbered(int bench, int n) {
    SettingsBlock block;
    block.setU16(Field::WaitPrice, uint16_t(n));
    block.setU16(Field::ImpulsesPerKmA, uint16_t(bench));
    return block;
}

}  // namespace

std::optional<DatabaseFleetTimes> measureDatabaseFleet(int taximeters, int entries, int runs) {
    test::PgServer server;
    const std::optional<QString> url = schemaOn(server);
    if (!url) return std::nullopt;
    DatabaseFleetTimes times;
    times.taximeters = taximeters;
    times.entries = entries;
    say(QStringLiteral("loading %1 entries...").arg(qint64(taximeters) * entries));
    const QByteArray approved = encodeSettingsFile(numbered(0, 1), kFirmware);
    const QByteArray other = encodeSettingsFile(numbered(0, 2), kFirmware);
    const int differing = (taximeters + 99) / 100;
    QElapsedTimer timer;
    timer.start();
    // One entry a day per taximeter; the newest kept as the inserts of the stores keep it,
    // in one statement here rather than by the trigger row by row.
    const QString load =
        QStringLiteral(
            "SET session_replication_role = replica;"
            "INSERT INTO zr58.history_entries (entry_id, serial, recorded, sequence, bench, "
            " firmware, event, settings)"
            " SELECT s || '/' || to_char(r AT TIME ZONE 'UTC', 'YYYYMMDD-HH24MISS-MS')"
            "  || '_fw0401_written_bench-0000abcd', s, r, 0, 'bench-0000abcd', %3, 'written',"
            // The approved tariff, and another one in every hundredth taximeter's newest.
            "  CASE WHEN t % 100 = 0 AND e = %2 - 1 THEN decode('%5', 'hex')"
            "   ELSE decode('%4', 'hex') END"
            " FROM generate_series(0, %1 - 1) t, generate_series(0, %2 - 1) e,"
            "  LATERAL (SELECT (100000 + t)::text AS s, timestamptz '2026-01-01 08:00:00+00'"
            "   + e * interval '1 day' + t * interval '1 millisecond' AS r) x;"
            "INSERT INTO zr58.history_newest (serial, entry_id, recorded, sequence, bench, "
            " firmware, event)"
            " SELECT DISTINCT ON (serial) serial, entry_id, recorded, sequence, bench, firmware,"
            "  event FROM zr58.history_entries"
            " ORDER BY serial, recorded DESC, sequence DESC, entry_id DESC;"
            "ANALYZE zr58.history_entries; ANALYZE zr58.history_newest")
            .arg(taximeters)
            .arg(entries)
            .arg(kFirmware)
            .arg(QString::fromLatin1(approved.toHex()), QString::fromLatin1(other.toHex()));
    if (!server.sql(load, kDatabase)) {
        say(server.error());
        return std::nullopt;
    }
    times.loadMs = elapsedMs(timer);
    const HistoryStores stores = openHistoryStores(*url);
    if (!stores.problem.isEmpty()) {
        say(stores.problem);
        return std::nullopt;
    }
    // Every taximeter seen since the first day: none left out, the most to send.
    const QDateTime since(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    for (int run = 0; run < runs; ++run) {
        timer.start();
        const QList<HistoryEntry> newest = stores.history->newestEntries(since);
        times.newestMs << elapsedMs(timer);
        if (newest.size() != taximeters) {
            say(QStringLiteral("newestEntries gave %1 taximeters").arg(newest.size()));
            return std::nullopt;
        }
        // The fleet check as zr58ctl history --check makes it: every newest entry judged
        // against the approved file, the differing ones listed field by field.
        timer.start();
        const QList<ctl::FleetVerdict> verdicts = ctl::checkFleet(
            *stores.history, approved, FirmwareRules(kFirmware).fileKind(), kFirmware, since);
        times.checkMs << elapsedMs(timer);
        const auto differs =
            std::count_if(verdicts.begin(), verdicts.end(), [](const ctl::FleetVerdict& verdict) {
                return verdict.result == ctl::FleetVerdict::Result::Differs &&
                       !verdict.changes.isEmpty();
            });
        if (verdicts.size() != taximeters || differs != differing) {
            say(QStringLiteral("the fleet check judged %1 taximeters, %2 differing; %3 do")
                    .arg(verdicts.size())
                    .arg(differs)
                    .arg(differing));
            return std::nullopt;
        }
    }
    return times;
}

std::optional<DatabaseBenchesResult> measureDatabaseBenches(const QString& storer, int benches,
                                                            int seconds) {
    test::PgServer::Options options;
    options.durable = true;
    test::PgServer server(options);
    const std::optional<QString> url = schemaOn(server);
    if (!url) return std::nullopt;
    QTemporaryDir queues;
    if (!queues.isValid()) return std::nullopt;
    constexpr int kSerials = 40;  // shared: benches take turns on the same taximeters
    QList<QProcess*> children;
    for (int i = 0; i < benches; ++i) {
        auto* child = new QProcess;
        // A file, not a pipe: a bench that waits for its pipe to be read stores nothing.
        child->setStandardOutputFile(queues.filePath(QStringLiteral("out-%1").arg(i)));
        child->setStandardErrorFile(queues.filePath(QStringLiteral("err-%1").arg(i)));
        child->start(
            storer, {QStringLiteral("--storer"), *url, QString::number(seconds), QString::number(i),
                     QString::number(kSerials), queues.filePath(QString::number(i))});
        children << child;
    }
    DatabaseBenchesResult result;
    result.benches = benches;
    result.seconds = seconds;
    QSet<QString> told;
    bool ok = true;
    for (int i = 0; i < children.size(); ++i) {
        QProcess* child = children.at(i);
        const auto text = [&](const QString& name) {
            QFile file(queues.filePath(name.arg(i)));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        if (!child->waitForFinished((seconds + 120) * 1000) || child->exitCode() != 0) {
            say(QStringLiteral("a storer failed: ") + text(QStringLiteral("err-%1")));
            ok = false;
        }
        const QStringList lines = text(QStringLiteral("out-%1")).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const QStringList words = line.split(QLatin1Char(' '));
            if (words.size() != 2) continue;
            if (words[0] == QLatin1String("entries")) result.entriesTold += words[1].toInt();
            if (words[0] == QLatin1String("failed")) result.failed += words[1].toInt();
            if (words[0] == QLatin1String("record")) {
                ++result.recordsTold;
                told.insert(words[1]);
            }
        }
        delete child;
    }
    if (!ok) return std::nullopt;
    const auto number = [&](const QString& sql) {
        const std::optional<QString> n = server.sql(sql, kDatabase);
        return n ? n->toInt() : -1;
    };
    result.entryRows = number(QStringLiteral("SELECT count(*) FROM zr58.history_entries"));
    result.recordRows = number(QStringLiteral("SELECT count(*) FROM zr58.ledger_records"));
    // The same settings twice in a row of one taximeter: an operation stored twice.
    result.duplicateEntries = number(QStringLiteral(
        "SELECT count(*) FROM (SELECT settings = lag(settings) OVER (PARTITION BY serial"
        " ORDER BY recorded, sequence, entry_id) AS same FROM zr58.history_entries) x"
        " WHERE same"));
    const std::optional<QString> ids =
        server.sql(QStringLiteral("SELECT id FROM zr58.ledger_records"), kDatabase);
    if (!ids) return std::nullopt;
    const QStringList stored = ids->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    result.recordsMatch = QSet<QString>(stored.cbegin(), stored.cend()) == told &&
                          stored.size() == result.recordsTold;
    const HistoryStores stores = openHistoryStores(*url);
    const LedgerCheck check = stores.ledger->verify();
    result.chainsIntact = check.problems.isEmpty() && check.records == result.recordRows;
    return result;
}

std::optional<DatabaseStoreTimes> measureDatabaseStore(int runs) {
    test::PgServer::Options options;
    options.durable = true;
    test::PgServer server(options);
    const std::optional<QString> url = schemaOn(server);
    if (!url) return std::nullopt;
    QTemporaryDir folder;
    if (!folder.isValid()) return std::nullopt;
    const HistoryStores database = openHistoryStores(*url);
    const HistoryStores local = openHistoryStores(folder.path());
    if (!database.problem.isEmpty()) {
        say(database.problem);
        return std::nullopt;
    }
    DatabaseStoreTimes times;
    const QString serial = QStringLiteral("580123");
    // The first store of a process opens its connection: counted apart.
    for (int run = -1; run < runs; ++run) {
        for (const HistoryStores* stores : {&database, &local}) {
            QElapsedTimer timer;
            timer.start();
            const RecordOutcome stored = stores->history->record(serial, numbered(0, run + 1),
                                                                 kFirmware, HistoryEvent::Written);
            const std::optional<LedgerRecord> appended = stores->ledger->append(
                realisticRecord(QDateTime::currentDateTimeUtc(), run + 1, serial));
            const double ms = elapsedMs(timer);
            if (stored != RecordOutcome::Stored || !appended) {
                say(QStringLiteral("a store failed: ") + stores->history->problem());
                return std::nullopt;
            }
            if (run < 0 && stores == &database) times.firstMs = ms;
            if (run < 0) continue;
            (stores == &database ? times.databaseMs : times.folderMs) << ms;
        }
    }
    return times;
}

// zr58-bench-storer URL SECONDS BENCH SERIALS QUEUE: one bench storing an entry and a
// ledger record of one of the shared taximeters in turn until the time is up; prints
// "entries N", "failed N" and "record ID" for each record the store took.
int runStorer(const QStringList& arguments) {
    if (arguments.size() != 5) return 2;
    StoreOptions options;
    options.queueFolder = arguments.at(4);
    const HistoryStores stores = openHistoryStores(arguments.at(0), options);
    if (!stores.problem.isEmpty()) {
        QTextStream(stderr) << stores.problem << Qt::endl;
        return 1;
    }
    const qint64 ms = arguments.at(1).toLongLong() * 1000;
    const int bench = arguments.at(2).toInt();
    const int serials = arguments.at(3).toInt();
    QTextStream out(stdout);
    int entries = 0;
    int failed = 0;
    QElapsedTimer timer;
    timer.start();
    for (int n = 0; timer.elapsed() < ms; ++n) {
        const QString serial = QString::number(580000 + (bench * 7 + n) % serials);
        const RecordOutcome stored =
            stores.history->record(serial, numbered(bench, n), kFirmware, HistoryEvent::Written);
        if (stored == RecordOutcome::Stored) ++entries;
        if (stored == RecordOutcome::Failed) ++failed;
        if (const std::optional<LedgerRecord> record = stores.ledger->append(
                realisticRecord(QDateTime::currentDateTimeUtc(), bench * 100000 + n, serial))) {
            out << "record " << record->id << '\n';
        } else {
            ++failed;
        }
    }
    out << "entries " << entries << '\n' << "failed " << failed << '\n';
    out.flush();
    return 0;
}

}  // namespace zr58::bench
