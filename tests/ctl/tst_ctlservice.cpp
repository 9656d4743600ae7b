// Who and why in the service ledger, with zr58ctl and zr58-sim as real processes: each
// operation that reached the taximeter, and the first read by this bench, leaves one
// record with the technician, workshop and reason; a run without a reason records
// "не указана" and says so once; reset-counters needs a reason. A taximeter changed
// between runs (settings, counters, firmware) is found, told and recorded; a change of
// the distance calibration or the counters needs a new verification, a tariff does not.

#include <QtTest>
#include <memory>

#include "core/settingsfile.h"
#include "ctl_fixture.h"
#include "storage/folderledger.h"
#include "storage/settingshistory.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Firmware 4.1 as a word, with 4 in the high byte and 1 in the low byte.
constexpr uint16_t kFw41 = 0x0401;
// The key under which records() and the history are looked up. No test here sets a serial number
// in its SimSetup, so this must equal the one the simulator has by default; otherwise the lookups
// would find nothing.
const QString kSerial = QStringLiteral("580123");
// Cyrillic letters, spaces and, in the workshop, angle quotation marks: both names must come back
// from the ledger exactly as they went in through the environment.
const QString kTechnician = QStringLiteral("Иванов И. И.");
const QString kWorkshop = QStringLiteral("Мастерская «Север»");

// Technician and workshop reach zr58ctl through these two variables. A non-empty password is added
// by way of passwordEnvironment; with the default empty one no password variable is set up here.
QProcessEnvironment serviceEnvironment(const QString& password = {}) {
    QProcessEnvironment environment =
        password.isEmpty() ? QProcessEnvironment() : passwordEnvironment(password);
    environment.insert(QStringLiteral("ZR58_TECHNICIAN"), kTechnician);
    environment.insert(QStringLiteral("ZR58_WORKSHOP"), kWorkshop);
    return environment;
}

// Returns the first field with the key, or a null string if there is none. As QString compares
// null equal to empty, use this for fields whose expected value is not empty.
QString fieldValue(const QList<LedgerField>& fields, const QString& key) {
    for (const LedgerField& field : fields) {
        if (field.key == key) return field.value;
    }
    return QString();
}

}  // namespace

// Tests run zr58ctl one or more times against a simulator and then read the ledger folder
// themselves, so they judge what was stored and not just what the command printed. The fixture is
// new for each data row, and the record counts rely on the ledger being empty at that point.
class TestCtlService : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<CtlFixture> f;

    // The taximeter's records, oldest first.
    QList<LedgerRecord> records() const {
        // The ledger is opened anew at each call, so records written by a zr58ctl process that has
        // just ended are seen. FolderLedger gives the newest first; reversed, at(0) is the first
        // read and constLast() the latest operation.
        QList<LedgerRecord> list = FolderLedger(f->historyRoot()).records(kSerial);
        std::reverse(list.begin(), list.end());
        return list;
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<CtlFixture>();
        QVERIFY(f->isValid());
    }
    void cleanup() { f.reset(); }

    // One record per operation, after the record of the first read; who and why in each.
    void operationRecords_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("password");  // of the simulator; the command's stdin
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("needsVerification");
        // @DIR is replaced by the fixture's folder in the test, since the folder is not known when
        // the rows are built.
        QTest::newRow("write") << QStringList{"write", "@DIR/t.zrs"} << QString() << "write"
                               << false;
        QTest::newRow("set, a tariff")
            << QStringList{"set", "wait_price=4,5"} << QString() << "set" << false;
        // Impulses per kilometre are the distance calibration, hence the new verification; the
        // wait price in the row above is a tariff and needs none.
        QTest::newRow("set, the calibration")
            << QStringList{"set", "impulses_per_km=5000"} << QString() << "set" << true;
        QTest::newRow("batch") << QStringList{"batch",      "@DIR/t.zrs", "--report",
                                              "@DIR/r.csv", "--count",    "1"}
                               << QString() << "batch" << false;
        QTest::newRow("reset-counters")
            << QStringList{"reset-counters", "--yes"} << QString() << "counter-reset" << true;
        QTest::newRow("password") << QStringList{"password"} << QStringLiteral("1111")
                                  << "password-change" << false;
    }
    void operationRecords() {
        QFETCH(QStringList, command);
        QFETCH(QString, password);
        QFETCH(QString, operation);
        QFETCH(bool, needsVerification);
        SimSetup setup;
        setup.password = password;
        setup.memory = defaultSimMemory(setup);
        // A counter that is not zero is needed to tell a reset, which leaves 0, from the other
        // operations, which must keep 123456.
        setup.memory->setU32(Field::FiscCntPrice, 123456);
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        // The file differs from the simulator's memory in the night start hour alone. It is
        // written for every row, though just the write and batch rows name it in their commands.
        SettingsBlock file = f->startMemory();
        file.setU8(Field::NightStartHour, 21);
        f->writeSettingsFile(QStringLiteral("t.zrs"), file, kFw41);
        for (QString& word : command) word.replace(QStringLiteral("@DIR"), f->dir());
        // The password command reads the old password and then the new one, a line each. The first
        // line has to match the 1111 in the data row, and the second is the password for the later
        // run.
        const QByteArray input = password.isEmpty() ? QByteArray() : "1111\n2222\n";
        const CtlRun run =
            f->run(command << "--reason" << QStringLiteral("Ремонт") << f->portOptions(), input,
                   serviceEnvironment());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QVERIFY2(!run.errText().contains(kReasonNotGiven), qPrintable(run.describe()));

        const QList<LedgerRecord> list = records();
        // One run leaves two records here: zr58ctl reads the taximeter before it changes anything,
        // and this bench has not seen it before.
        QVERIFY2(list.size() == 2, qPrintable(run.describe()));
        const LedgerRecord& first = list.at(0);
        QCOMPARE(first.operation, LedgerOperation::FirstRead);
        // The reason given on the command line belongs to the operation, so the first read is
        // recorded without one although both come from the same run.
        QCOMPARE(first.reason, kReasonNotGiven);
        // Nothing was known of this taximeter earlier, so the first record has no state before it,
        // just the state that was read.
        QVERIFY(first.before.isEmpty());
        QVERIFY(!first.after.isEmpty());
        const LedgerRecord& record = list.at(1);
        QCOMPARE(operationName(record.operation), operation);
        QCOMPARE(record.technician, kTechnician);
        QCOMPARE(record.workshop, kWorkshop);
        QCOMPARE(record.reason, QStringLiteral("Ремонт"));
        QCOMPARE(record.serial, kSerial);
        QCOMPARE(record.bench, first.bench);
        QCOMPARE(record.toolVersion, QStringLiteral(ZR58_VERSION));
        QCOMPARE(record.firmware, kFw41);
        QCOMPARE(record.crc, first.crc);
        QVERIFY(record.verified);
        QCOMPARE(record.needsVerification, needsVerification);
        // The records form a chain: the state before an operation is the state after the previous
        // record, both as fields and as the hash of the memory image.
        QCOMPARE(record.before, first.after);
        QCOMPARE(record.beforeImageHash, first.afterImageHash);
        // The counters are optional values, so their presence is checked before they are
        // dereferenced.
        QVERIFY(record.countersBefore);
        // Counters are stored as text and without scaling: the number 123456 in memory is "123456"
        // here.
        QCOMPARE(record.countersBefore->price, QStringLiteral("123456"));
        QVERIFY(record.countersAfter);
        if (operation == QLatin1String("counter-reset")) {
            QCOMPARE(record.countersAfter->price, QStringLiteral("0"));
        } else {
            QCOMPARE(record.countersAfter->price, QStringLiteral("123456"));
        }
        // What the taximeter holds now is the record's after.
        const std::optional<SettingsBlock> memory = f->memory();
        QVERIFY(memory);
        // The hash is recomputed over the whole block of kBlockSize bytes from the simulator's
        // present memory, as lower-case hexadecimal SHA-256. It therefore proves that the record
        // describes the real result and not just what was meant to be written.
        QCOMPARE(record.afterImageHash,
                 QString::fromLatin1(QCryptographicHash::hash(memory->bytes(0, kBlockSize),
                                                              QCryptographicHash::Sha256)
                                         .toHex()));
        // These two operations write the file, so its hour of 21 must be in the record and the
        // image must have changed.
        if (operation == QLatin1String("write") || operation == QLatin1String("batch")) {
            QCOMPARE(fieldValue(record.after, QStringLiteral("night_start_hour")),
                     QStringLiteral("21"));
            QVERIFY(record.afterImageHash != record.beforeImageHash);
        }
        QVERIFY(FolderLedger(f->historyRoot()).verify().problems.isEmpty());

        // A second run of this bench is no first read.
        const CtlRun again = f->run(QStringList{"info"} << f->portOptions(), {},
                                    serviceEnvironment(password.isEmpty() ? QString() : "2222"));
        // In the password row this run has to use 2222, so its success also shows that the new
        // password is in force.
        QVERIFY2(again.endedWith(0), qPrintable(again.describe()));
        QCOMPARE(records().size(), 2);
    }

    // restore: the history entry written back is recorded as a restore.
    void restoreRecord() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        // The plain read does two things for the rest of the test: it stores the history entry to
        // be restored and leaves the first-read record.
        QVERIFY(f->run(QStringList{"read"} << f->portOptions()).endedWith(0));
        const QList<HistoryEntry> entries = SettingsHistory(f->historyRoot()).entries(kSerial);
        QCOMPARE(entries.size(), 1);
        // The night start hour is moved away from its starting value, so the later restore has a
        // difference to undo.
        QVERIFY(f->run(QStringList{"set", "night_start_hour=20", "--reason", "Установка"}
                       << f->portOptions())
                    .endedWith(0));
        const CtlRun run = f->run(
            QStringList{"restore", SettingsHistory::entryId(entries.first()), "--reason", "Поверка"}
            << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const QList<LedgerRecord> list = records();
        // First read, set and restore, in that order, so the restore is at index 2.
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(2).operation, LedgerOperation::Restore);
        QCOMPARE(list.at(2).reason, QStringLiteral("Поверка"));
        QCOMPARE(fieldValue(list.at(2).before, QStringLiteral("night_start_hour")),
                 QStringLiteral("20"));
        // The restore must lead back exactly to the state of the first read, compared over the
        // recorded fields.
        QCOMPARE(list.at(2).after, list.at(0).after);
    }

    // Without --reason the record says "не указана" and standard error says so once;
    // reset-counters does not run without one.
    void missingReason() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const CtlRun run =
            f->run(QStringList{"set", "wait_price=4,5", "night_start_hour=20"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        // Two settings are changed in one run, yet the notice may appear just once.
        QCOMPARE(run.errText().count(kReasonNotGiven), 1);
        QCOMPARE(records().constLast().reason, kReasonNotGiven);
        QCOMPARE(records().constLast().technician, QString());

        // Taken after the set command, which has already changed the memory; comparing with
        // startMemory() would fail here.
        const SettingsBlock now = *f->memory();
        const CtlRun reset = f->run(QStringList{"reset-counters", "--yes"} << f->portOptions());
        // The missing reason is refused with status 2 even though --yes is given, and the message
        // names the option to add.
        QVERIFY2(reset.endedWith(2), qPrintable(reset.describe()));
        QVERIFY2(reset.errText().contains(QStringLiteral("--reason")),
                 qPrintable(reset.describe()));
        QVERIFY(f->memoryIs(now));
    }

    // A ledger that cannot be stored is told once and stops nothing.
    void unstorableLedgerStopsNothing() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        // An ordinary file takes the place of the history folder, so nothing can be created below
        // it. Unlike missing write permission, this also holds when the tests run as root.
        const QString blocked = f->writeFile(QStringLiteral("not-a-folder"), "file");
        const CtlRun run = f->run(QStringList{"set", "night_start_hour=20", "--reason", "Ремонт",
                                              "--history-dir", blocked}
                                  << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QCOMPARE(f->memory()->u8(Field::NightStartHour), uint8_t(20));
        // This run would leave two records, the first read and the set, but the failure to store
        // them is reported once.
        QCOMPARE(run.errText().count(QStringLiteral("Запись журнала работ не сохранена")), 1);
    }

    // The taximeter changed between two runs, its memory edited: each finding is one line
    // on standard error, in read --json, and a record of its own.
    void changedOutside_data() {
        QTest::addColumn<QString>("firmware");  // of the second run
        QTest::addColumn<int>("waitPrice");     // tenths, of the second run
        QTest::addColumn<quint32>("price");     // counter, of the second run
        QTest::addColumn<QStringList>("findings");
        QTest::addColumn<bool>("needsVerification");
        // The first run always sees a wait price of 30 and a counter of 5000. A row changes one
        // thing against that: the price to 45, the counter to 10, or the firmware to 3.7.
        QTest::newRow("settings") << "4.1" << 45 << quint32(5000)
                                  << QStringList{"Изменено вне журнала: Цена простоя"} << false;
        QTest::newRow("counters lowered")
            << "4.1" << 30 << quint32(10) << QStringList{"Счетчики уменьшились"} << true;
        QTest::newRow("firmware") << "3.7" << 30 << quint32(5000)
                                  << QStringList{"Прошивка изменилась с 4.1 на 3.7"} << true;
        // The control row: starting the simulator again with the same values must not count as a
        // change.
        QTest::newRow("unchanged") << "4.1" << 30 << quint32(5000) << QStringList{} << false;
    }
    void changedOutside() {
        QFETCH(QString, firmware);
        QFETCH(int, waitPrice);
        QFETCH(quint32, price);
        QFETCH(QStringList, findings);
        QFETCH(bool, needsVerification);
        SimSetup setup;
        setup.memory = defaultSimMemory(setup);
        setup.memory->setU16(Field::WaitPrice, 30);
        setup.memory->setU32(Field::FiscCntPrice, 5000);
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        QVERIFY(f->run(QStringList{"read"} << f->portOptions()).endedWith(0));
        // The simulator is stopped so that it can be started again with an edited memory; the
        // fixture stays, and with it the ledger of the first run.
        QVERIFY(f->stopSim());

        SimSetup changed;
        changed.firmware = firmware;
        changed.memory = defaultSimMemory(changed);
        // The first 63 bytes are carried over from the stopped simulator and the rest are the
        // defaults for the second firmware. The wait price and the counter are written afterwards,
        // so the row's values hold wherever these fields lie.
        changed.memory->setBytes(0, f->memory()->bytes(0, 63));
        changed.memory->setU16(Field::WaitPrice, uint16_t(waitPrice));
        changed.memory->setU32(Field::FiscCntPrice, price);
        QVERIFY2(f->startSim(changed), qPrintable(f->simErrors()));
        const CtlRun run = f->run(QStringList{"read", "--json"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QString error;
        const std::optional<QJsonObject> json = jsonObjectOf(run.out, &error);
        QVERIFY2(json, qPrintable(error));
        // toArray() turns a missing key into an empty array, which would pass unnoticed in the
        // unchanged row, so the type is checked first.
        QVERIFY(json->value(QStringLiteral("ledger_findings")).isArray());
        const QJsonArray told = json->value(QStringLiteral("ledger_findings")).toArray();
        // Another firmware may show the same bytes otherwise: those findings may come too.
        QVERIFY2(told.size() == findings.size() ||
                     (firmware != QLatin1String("4.1") && told.size() > findings.size()),
                 qPrintable(run.errText()));
        const QList<LedgerRecord> list = records();
        QStringList toldTexts;
        for (const QJsonValue& value : told) toldTexts << value.toString();
        for (const QString& expected : findings) {
            // The rows hold just the beginning of a finding, as the text may go on with details,
            // and the order of the findings is not fixed.
            QVERIFY2(std::any_of(toldTexts.begin(), toldTexts.end(),
                                 [&](const QString& text) { return text.startsWith(expected); }),
                     qPrintable(toldTexts.join(QLatin1Char('\n'))));
        }
        for (const QString& text : toldTexts) {
            QCOMPARE(run.errText().count(QStringLiteral("Внимание: ") + text), 1);
        }
        // Without a finding the second read adds nothing, so the record of the first read stays
        // the only one.
        if (findings.isEmpty()) {
            QCOMPARE(list.size(), 1);
            return;
        }
        QCOMPARE(list.size(), 2);
        const LedgerRecord& finding = list.at(1);
        QCOMPARE(finding.operation, LedgerOperation::Finding);
        // Several findings of one read share a single record, which lists the same texts in the
        // same order as the JSON.
        QCOMPARE(finding.findings, toldTexts);
        QCOMPARE(finding.before, list.at(0).after);
        QCOMPARE(finding.needsVerification, needsVerification);
        QCOMPARE(finding.firmware, firmwareWord(firmware));

        // Found once: the next read compares with the finding.
        const CtlRun next = f->run(QStringList{"info", "--json"} << f->portOptions());
        QVERIFY2(next.endedWith(0), qPrintable(next.describe()));
        const std::optional<QJsonObject> nextJson = jsonObjectOf(next.out, &error);
        QVERIFY2(nextJson, qPrintable(error));
        QCOMPARE(nextJson->value(QStringLiteral("ledger_findings")).toArray().size(), 0);
        // The finding has become the state to compare with, so a further run neither reports it
        // again nor adds a record.
        QCOMPARE(records().size(), 2);
    }
};

// The test itself needs no window or display, as the programs under test run as separate
// processes.
QTEST_GUILESS_MAIN(TestCtlService)
#include "tst_ctlservice.moc"
