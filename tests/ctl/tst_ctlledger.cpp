// zr58ctl ledger as a real process over a ledger in the history folder: the listing
// newest first (one taximeter, since a date, JSON, CSV by the rule of every output), and
// ledger verify: 0 for intact chains, 1 naming the record after a byte of any record is
// changed, a record removed or two swapped, 3 for a ledger that cannot be read.

#include <QtTest>
#include <memory>

#include "ctl_fixture.h"
#include "storage/folderledger.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// A fixed UTC instant, so times can be compared as exact text: record n is stamped n hours later,
// which puts record 3 at 15:00 UTC.
const QDateTime kNoon(QDate(2027, 1, 4), QTime(12, 0), Qt::UTC);

// The number n drives everything that differs between records: the time, the reason, the operation
// and the new price. Record 0 is an unverified first read with no earlier values; the others are
// verified writes that change two fields. No id is set here, so tests take ids from what append()
// returns.
LedgerRecord recordOf(const QString& serial, int n) {
    LedgerRecord record;
    record.when = kNoon.addSecs(3600 * n);
    record.bench = QStringLiteral("bench1-9f3a05c2");
    record.technician = QStringLiteral("Иванов И. И.");
    // The comma is deliberate: it makes the CSV output quote this column.
    record.workshop = QStringLiteral("Мастерская, Север");
    record.reason = QStringLiteral("Изменение тарифа %1").arg(n);
    record.toolVersion = QStringLiteral(ZR58_VERSION);
    record.operation = n == 0 ? LedgerOperation::FirstRead : LedgerOperation::Write;
    record.serial = serial;
    // Shown as "4.1" in both the listing and the CSV.
    record.firmware = 0x0401;
    const LedgerField before{QStringLiteral("wait_price"), QStringLiteral("Цена простоя"),
                             QStringLiteral("3,0"), QStringLiteral("руб./мин.")};
    // Copied from the earlier field so that only the value differs between the two sides.
    LedgerField after = before;
    after.value = QString::number(n);
    LedgerField night{QStringLiteral("night_start"), QStringLiteral("Начало ночи"),
                      QStringLiteral("22"), QStringLiteral("ч")};
    // The night field has to be copied here while it still holds 22; the next line turns the same
    // object into the new value, 23. With n = 0 the earlier side stays empty, and the command then
    // counts no changed fields although two values are recorded.
    if (n) record.before = {before, night};
    night.value = QStringLiteral("23");
    record.after = {after, night};
    record.verified = n != 0;
    return record;
}

// Starts from an empty environment, so the result holds this one variable and nothing else.
QProcessEnvironment variable(const QString& name, const QString& value) {
    QProcessEnvironment environment;
    environment.insert(name, value);
    return environment;
}

}  // namespace

// Each test gets its own ledger: init() fills it in this process through FolderLedger, then the
// test runs the command on that folder and compares its output with the records and paths kept
// from the filling. Tests may therefore damage the files freely.
class TestCtlLedger : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<CtlFixture> f;
    // Index n is the record made with that n, so the newest is at 3. The record of 580124 is not
    // kept here, which would shift the indexes.
    QList<LedgerRecord> m_records;  // of 580123, oldest first
    // Runs parallel to m_records: the same index gives the file of that record.
    QStringList m_paths;

    QStringList dirOption() const { return {QStringLiteral("--history-dir"), f->historyRoot()}; }
    CtlRun ledger(const QStringList& arguments) const {
        return f->run(QStringList{QStringLiteral("ledger")} + arguments + dirOption());
    }

private Q_SLOTS:
    // Four records of 580123 an hour apart, one of 580124 between them.
    void init() {
        f = std::make_unique<CtlFixture>();
        QVERIFY(f->isValid());
        FolderLedger store(f->historyRoot());
        m_records.clear();
        m_paths.clear();
        for (int n = 0; n < 4; ++n) {
            // The order of appending makes the chain: each record's "previous" is the id of the
            // one stored before it. The returned copy is kept because it carries the id.
            const std::optional<LedgerRecord> stored =
                store.append(recordOf(QStringLiteral("580123"), n));
            QVERIFY(stored);
            m_records << *stored;
            m_paths << store.pathOf(*stored);
        }
        LedgerRecord other = recordOf(QStringLiteral("580124"), 0);
        // 5400 seconds is 13:30, yet this record is stored last, so a listing in order of storing
        // would put it in the wrong place.
        other.when = kNoon.addSecs(5400);
        other.technician.clear();  // a record without a technician or a firmware
        other.firmware = 0;
        QVERIFY(store.append(other));
    }
    void cleanup() { f.reset(); }

    // Newest first over every taximeter, with the columns a workshop reads; one taximeter;
    // only since a date.
    void listsNewestFirst() {
        CtlRun run = ledger({});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QStringList lines = run.outLines();
        // Five records and no heading line. A failed check leaves the test here, so the indexing
        // below stays within the list.
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines[0].contains(QStringLiteral("Запись настроек")), qPrintable(lines[0]));
        QVERIFY(lines[0].contains(QStringLiteral("Иванов И. И.")));
        QVERIFY(lines[0].contains(QStringLiteral("Изменение тарифа 3")));
        QVERIFY(lines[0].contains(QStringLiteral("580123")));
        QVERIFY(lines[0].contains(QStringLiteral("4.1")));
        QVERIFY(lines[0].contains(QStringLiteral("проверено")));
        QVERIFY(lines[0].contains(QStringLiteral("изменено полей: 2")));
        QVERIFY(lines[0].endsWith(shortId(m_records[3].id)));
        QVERIFY(lines[2].contains(QStringLiteral("580124")));  // 13:30, between 13:00 and 14:00
        // Empty columns are dashes, never a gap that runs two columns together.
        QVERIFY2(lines[2].count(QStringLiteral("  —  ")) == 2, qPrintable(lines[2]));
        // Four spaces in a row would mean an empty column between two gaps of two spaces.
        for (const QString& shown : std::as_const(lines))
            QVERIFY2(!shown.contains(QStringLiteral("    ")), qPrintable(shown));
        QVERIFY(lines[4].contains(QStringLiteral("Первое чтение")));
        QVERIFY(lines[4].contains(QStringLiteral("изменено полей: 0")));

        run = ledger({QStringLiteral("580124")});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QCOMPARE(run.outLines().size(), 1);

        // The bound is 14:00 UTC written as local time without an offset, so the command has to
        // read it as local time. Records 2 (14:00) and 3 (15:00) are expected, so the bound itself
        // is included.
        run = ledger({QStringLiteral("580123"), QStringLiteral("--since"),
                      kNoon.addSecs(7200).toLocalTime().toString(Qt::ISODate)});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QCOMPARE(run.outLines().size(), 2);

        // A taximeter with no history is an error with its own message, not an empty listing.
        run = ledger({QStringLiteral("580125")});
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY(run.errText().contains(QStringLiteral("нет таксометра 580125")));
    }

    // --json gives every record whole with its id, the file and the changed fields' count.
    void listsAsJson() {
        const CtlRun run = ledger({QStringLiteral("580123"), QStringLiteral("--json")});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QString error;
        const std::optional<QJsonObject> json = jsonObjectOf(run.out, &error);
        QVERIFY2(json, qPrintable(error));
        const QJsonArray records = json->value(QStringLiteral("records")).toArray();
        QCOMPARE(records.size(), 4);
        const QJsonObject newest = records[0].toObject();
        QCOMPARE(newest.value(QStringLiteral("id")).toString(), m_records[3].id);
        QCOMPARE(newest.value(QStringLiteral("previous")).toString(), m_records[2].id);
        // The price went from "3,0" to "3" and the night hour from 22 to 23.
        QCOMPARE(newest.value(QStringLiteral("changed")).toInt(), 2);
        QCOMPARE(newest.value(QStringLiteral("operation")).toString(), QStringLiteral("write"));
        QCOMPARE(newest.value(QStringLiteral("file")).toString(), m_paths[3]);
        QCOMPARE(newest.value(QStringLiteral("after"))
                     .toArray()[0]
                     .toObject()
                     .value(QStringLiteral("value")),
                 QJsonValue(QStringLiteral("3")));
    }

    // --csv writes the records to the file (replacing it whole), not into the history,
    // and standard output stays clean.
    void writesCsv() {
        // The old line would make seven lines instead of six if the command appended rather than
        // replaced.
        const QString csv = f->writeFile(QStringLiteral("ledger.csv"), "old content\n");
        CtlRun run = ledger({QStringLiteral("--csv"), csv});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QVERIFY(run.out.isEmpty());
        const QStringList lines = QString::fromUtf8(f->readFile(QStringLiteral("ledger.csv")))
                                      .split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 6);
        QVERIFY(lines[0].startsWith(QStringLiteral("time,operation,technician,workshop,reason")));
        QVERIFY2(lines[1].startsWith(QStringLiteral("2027-01-04T15:00:00.000Z,write,Иванов И. И.,"
                                                    "\"Мастерская, Север\",Изменение тарифа 3,"
                                                    "580123,4.1,yes,no,2,")),
                 qPrintable(lines[1]));
        // The CSV ends with the full id, where the listing ends with the short one.
        QVERIFY(lines[1].endsWith(m_records[3].id));

        // The target lies beside a record file, inside the history, so the command must refuse it
        // and create nothing.
        run = ledger({QStringLiteral("--csv"), m_paths[0] + QStringLiteral(".csv")});
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY(run.errText().contains(QStringLiteral("в папке истории настроек")));
        QVERIFY(!QFile::exists(m_paths[0] + QStringLiteral(".csv")));
    }

    // Intact chains pass; whatever was done to a record, the first that is not what the
    // chain says is named and the status is 1; a ledger that cannot be read is 3.
    void verifies_data() {
        QTest::addColumn<QString>("damage");
        // Position in m_records of the record that the first output line must name; -1 where no
        // record is to be named.
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("status");
        QTest::newRow("intact") << QStringLiteral("none") << -1 << 0;
        for (int i = 0; i < 4; ++i)
            QTest::addRow("byte of record %d changed", i) << QStringLiteral("byte") << i << 1;
        // A missing record is noticed through the "previous" of the one after it, so the rows end
        // at 2, the last record that has a successor.
        for (int i = 0; i < 3; ++i)
            QTest::addRow("record %d removed", i) << QStringLiteral("remove") << i << 1;
        QTest::newRow("records 1 and 2 swapped") << QStringLiteral("swap") << 1 << 1;
        QTest::newRow("a ledger folder that is a file") << QStringLiteral("file") << -1 << 3;
        QTest::newRow("no history folder") << QStringLiteral("nofolder") << -1 << 3;
    }
    void verifies() {
        QFETCH(QString, damage);
        QFETCH(int, index);
        QFETCH(int, status);
        QStringList arguments = {QStringLiteral("verify")};
        if (damage == QLatin1String("byte")) {
            QFile file(m_paths[index]);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // The searched text is 11 characters long, so this lands on the first letter of the
            // value, and the byte after it is changed. The length stays the same, so writing over
            // the file leaves no old tail.
            const qsizetype at =
                bytes.indexOf("\"verified\":") + 11;  // true -> tbue, false -> fblse
            bytes[at + 1] = 'b';
            // Reading left the position at the end of the file, so without the seek the bytes
            // would be added after the old ones.
            QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        } else if (damage == QLatin1String("remove")) {
            QVERIFY(QFile::remove(m_paths[index]));
        } else if (damage == QLatin1String("swap")) {
            // Kept in memory because the file is about to go: QFile::copy does not overwrite, so
            // its target must be removed first. The file names stay and only the contents change
            // places.
            const QByteArray one = f->readFile(m_paths[1]);
            QFile::remove(m_paths[1]);
            QVERIFY(QFile::copy(m_paths[2], m_paths[1]));
            QFile two(m_paths[2]);
            QVERIFY(two.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    two.write(one) == one.size());
        } else if (damage == QLatin1String("file")) {
            // Puts a plain file where the taximeter's ledger folder belongs. The path below spells
            // out the history root under the fixture's folder, so it must agree with
            // historyRoot().
            QVERIFY(QDir(f->historyRoot()).mkpath(QStringLiteral("580125")));
            f->writeFile(QStringLiteral("home/.local/share/zr58-config/history/580125/ledger"),
                         "x");
        } else if (damage == QLatin1String("nofolder")) {
            QVERIFY(QDir(f->historyRoot()).removeRecursively());
        }
        // The folder by ZR58_HISTORY_DIR as by --history-dir.
        const CtlRun run = f->run(QStringList{QStringLiteral("ledger")} + arguments, {},
                                  variable(QStringLiteral("ZR58_HISTORY_DIR"), f->historyRoot()));
        QVERIFY2(run.endedWith(status), qPrintable(run.describe()));
        if (status == 0) {
            // Four records of 580123 and one of 580124.
            QVERIFY(run.outText().contains(QStringLiteral("таксометров 2, записей 5")));
        } else if (status == 1) {
            // Only the first line is checked, since one damaged record may lead to further lines.
            // With no output value(0) is an empty string, and the check fails instead of reading
            // past the list.
            const QString first = run.outLines().value(0);
            QVERIFY2(first.contains(shortId(m_records[index].id)), qPrintable(run.describe()));
            QVERIFY(first.contains(QStringLiteral("580123")));
            // Only the taximeter named is checked: the other's chain is intact.
            const CtlRun other = ledger({QStringLiteral("verify"), QStringLiteral("580124")});
            QVERIFY2(other.endedWith(0), qPrintable(other.describe()));
        } else {
            QVERIFY2(run.errText().contains(QStringLiteral("не читается")),
                     qPrintable(run.describe()));
        }
    }

    // --json tells the check as data: intact or not, and each problem with its record.
    void verifiesAsJson() {
        QVERIFY(QFile::remove(m_paths[1]));
        const CtlRun run = ledger({QStringLiteral("verify"), QStringLiteral("--json")});
        QVERIFY2(run.endedWith(1), qPrintable(run.describe()));
        QString error;
        const std::optional<QJsonObject> json = jsonObjectOf(run.out, &error);
        QVERIFY2(json, qPrintable(error));
        // The default is true, so an absent key fails the test too.
        QCOMPARE(json->value(QStringLiteral("intact")).toBool(true), false);
        const QJsonObject problem = json->value(QStringLiteral("problems")).toArray()[0].toObject();
        QCOMPARE(problem.value(QStringLiteral("kind")).toString(), QStringLiteral("missing"));
        QCOMPARE(problem.value(QStringLiteral("record")).toString(), m_records[1].id);
        // The removed record has no file any more, so the problem points to record 2's file, whose
        // "previous" names the missing id.
        QCOMPARE(problem.value(QStringLiteral("file")).toString(), m_paths[2]);
    }
};

QTEST_GUILESS_MAIN(TestCtlLedger)
#include "tst_ctlledger.moc"
