// zr58ctl history --check, the fleet check, as the real program over a history folder
// made for the test: each taximeter judged by its newest entry against a settings file,
// the fields that differ in the window's words, another generation told as such, --since,
// the CSV report, and the exit status that tells a script whether the fleet is right.

#include <QtTest>

#include "core/settingsfile.h"
#include "ctl_fixture.h"
#include "storage/settingshistory.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Runs the history check as a real process over a history folder that the tests fill through
// SettingsHistory, without starting a simulator. store() files settings under a serial number at a
// date counted back from m_now, approvedFile() writes the reference file, and the run is then
// judged by its exit status, JSON, text and CSV. init() must come first, because it makes the
// scratch folder and sets m_now, from which the dates and the expected ages follow. fillFleet()
// gives the shared case of one matching taximeter, one differing and one of another generation.
constexpr uint16_t kFw41 = 0x0401;
constexpr uint16_t kFw26 = 0x0206;

// The approved tariff: it differs from a simulator's default in two settings.
SettingsBlock approved() {
    // Whatever the two lines below do not set stays at the simulator's default, so a block built
    // from this one differs from the file just where a test changes it.
    SettingsBlock block = defaultSimMemory({});
    block.setU8(Field::NightStartHour, 22);
    block.setU16(Field::WaitPrice, 42);
    return block;
}

// Finds a taximeter by its serial rather than by its position in the output. An unknown serial
// gives an empty object, whose values read as empty strings, so the caller's comparison fails
// instead of the test crashing.
QJsonObject taximeterOf(const QJsonObject& json, const QString& serial) {
    for (const QJsonValue& value : json.value(QStringLiteral("taximeters")).toArray()) {
        if (value[QStringLiteral("serial")].toString() == serial) return value.toObject();
    }
    return {};
}

// Sorted, so that a comparison does not depend on the order in which the program lists the fields.
QStringList keysOf(const QJsonObject& taximeter) {
    QStringList keys;
    for (const QJsonValue& field : taximeter.value(QStringLiteral("fields")).toArray())
        keys << field[QStringLiteral("key")].toString();
    keys.sort();
    return keys;
}

}  // namespace

class TestCtlFleetCheck : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<CtlFixture> f;
    // The base of the dates: entries are stored so many days before it, and the expected times,
    // ages and --since values are worked out from the same moment.
    QDateTime m_now;

    QString root() const { return f->path(QStringLiteral("fleet")); }
    // A negative daysAgo dates the entry after m_now: -365 becomes addDays(365). A failed QCOMPARE
    // marks the test as failed but returns from this helper alone, so the calling test goes on.
    void store(const QString& serial, const SettingsBlock& block, uint16_t fw, int daysAgo) {
        QCOMPARE(SettingsHistory(root()).record(serial, block, fw, HistoryEvent::Written,
                                                m_now.addDays(-daysAgo)),
                 RecordOutcome::Stored);
    }
    // The file is marked as firmware 4.1, which is what makes a 2.6 entry one of another
    // generation. It is written anew at each call, and the path returned goes straight into the
    // arguments.
    QString approvedFile() const {
        return f->writeSettingsFile(QStringLiteral("approved.zrs"), approved(), kFw41);
    }

    // 100001 holds the file now (it differed before); 100002 differed since (it held
    // the file before); 100003 is a 2.6, whose files are of another kind.
    void fillFleet() {
        // The older entry has a wait price of 40 against the file's 42. Judged by it instead of
        // the entry of two days ago, 100001 would come out as differing.
        SettingsBlock older = approved();
        older.setU16(Field::WaitPrice, 40);
        store(QStringLiteral("100001"), older, kFw41, 30);
        store(QStringLiteral("100001"), approved(), kFw41, 2);
        // The reverse case: the entry of 40 days ago equals the file, the one of 10 days ago has
        // 23 against 22 and 45 against 42.
        SettingsBlock changed = approved();
        changed.setU8(Field::NightStartHour, 23);
        changed.setU16(Field::WaitPrice, 45);
        store(QStringLiteral("100002"), approved(), kFw41, 40);
        store(QStringLiteral("100002"), changed, kFw41, 10);
        // The same block as the approved one, so its result can come only from the firmware
        // recorded with it and not from a differing value.
        store(QStringLiteral("100003"), approved(), kFw26, 3);
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<CtlFixture>();
        QVERIFY(f->isValid());
        // A minute back, so that an entry stored "2 days ago" is a little more than two days old
        // when the program runs and its age in whole days is 2.
        m_now = QDateTime::currentDateTimeUtc().addSecs(-60);
    }
    void cleanup() { f.reset(); }

    void eachTaximeterByItsNewestEntry() {
        fillFleet();
        const CtlRun run =
            f->run({"history", "--check", approvedFile(), "--json", "--history-dir", root()});
        // Status 1 is a finding and not a failure of the run: the complete JSON is still on
        // standard output and is read below.
        QVERIFY2(run.endedWith(1), qPrintable(run.describe()));
        QString error;
        const std::optional<QJsonObject> json = jsonObjectOf(run.out, &error);
        QVERIFY2(json, qPrintable(error));
        QCOMPARE(json->value(QStringLiteral("taximeters")).toArray().size(), 3);

        const QJsonObject matching = taximeterOf(*json, QStringLiteral("100001"));
        QCOMPARE(matching.value(QStringLiteral("result")).toString(), QStringLiteral("matches"));
        QVERIFY(keysOf(matching).isEmpty());
        // The time must come back exact to the millisecond, since m_now carries milliseconds and
        // the comparison allows no difference.
        QCOMPARE(QDateTime::fromString(matching.value(QStringLiteral("time")).toString(),
                                       Qt::ISODateWithMs),
                 m_now.addDays(-2));
        // Two days are 172800 seconds. The entry is older than that by the minute taken off in
        // init() and by the time the run took, and an hour is allowed for both.
        const double age = matching.value(QStringLiteral("age_seconds")).toDouble();
        QVERIFY2(age >= 2 * 86400 && age < 2 * 86400 + 3600, qPrintable(QString::number(age)));

        const QJsonObject differing = taximeterOf(*json, QStringLiteral("100002"));
        QCOMPARE(differing.value(QStringLiteral("result")).toString(), QStringLiteral("differs"));
        QCOMPARE(keysOf(differing), (QStringList{"night_start_hour", "wait_price"}));
        // The comparison above has already proved that the key is there, so this loop cannot pass
        // by finding nothing. The values are compared as the texts the program prints.
        for (const QJsonValue& field : differing.value(QStringLiteral("fields")).toArray()) {
            if (field[QStringLiteral("key")].toString() != QLatin1String("night_start_hour"))
                continue;
            QCOMPARE(field[QStringLiteral("taximeter")].toString(), QStringLiteral("23"));
            QCOMPARE(field[QStringLiteral("file")].toString(), QStringLiteral("22"));
            QCOMPARE(field[QStringLiteral("label")].toString(), QStringLiteral("Ночь с"));
        }
        QCOMPARE(differing.value(QStringLiteral("firmware")).toString(), QStringLiteral("4.1"));

        const QJsonObject older = taximeterOf(*json, QStringLiteral("100003"));
        QCOMPARE(older.value(QStringLiteral("result")).toString(),
                 QStringLiteral("other generation"));
        QCOMPARE(older.value(QStringLiteral("firmware")).toString(), QStringLiteral("2.6"));
        // The three counts add up to the three taximeters: another generation is counted on its
        // own and not among those that differ.
        QCOMPARE(json->value(QStringLiteral("matches")).toInt(), 1);
        QCOMPARE(json->value(QStringLiteral("differs")).toInt(), 1);
        QCOMPARE(json->value(QStringLiteral("other_generation")).toInt(), 1);
    }

    // The status says whether every taximeter of those checked holds the file; --since
    // leaves out those not seen since then.
    void statusTellsWhetherTheFleetHoldsTheFile_data() {
        QTest::addColumn<QString>("since");  // days ago; empty: no --since
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<int>("status");
        // The newest entries are 2, 10 and 3 days old for 100001, 100002 and 100003. A row's
        // number is the age in days beyond which a taximeter is left out.
        QTest::newRow("all") << QString() << QStringList{"100001", "100002", "100003"} << 1;
        QTest::newRow("since before the change")
            << "12" << QStringList{"100001", "100002", "100003"} << 1;
        // Five days leave out 100002, whose newest entry is 10 days old. What remains is a match
        // and another generation, and the latter alone is enough for status 1.
        QTest::newRow("since after the change") << "5" << QStringList{"100001", "100003"} << 1;
        // Two and a half days lie between the entries of 100001 (2 days) and 100003 (3 days), so a
        // single matching taximeter is left and the status is 0.
        QTest::newRow("only the one that holds it") << "2.5" << QStringList{"100001"} << 0;
        // A mistyped date that leaves every taximeter out checked nothing: no success.
        QTest::newRow("none seen since") << "1" << QStringList{} << 3;
    }
    void statusTellsWhetherTheFleetHoldsTheFile() {
        QFETCH(QString, since);
        QFETCH(QStringList, checked);
        QFETCH(int, status);
        fillFleet();
        QStringList arguments = {"history", "--check",       approvedFile(),
                                 "--json",  "--history-dir", root()};
        if (!since.isEmpty()) {
            // Fractions of a day are allowed: 2.5 gives 216000 seconds back from m_now.
            const QDateTime when = m_now.addSecs(qint64(-since.toDouble() * 86400));
            // ISODate drops the milliseconds, which moves the limit by less than a second. The
            // nearest entry is half a day away from a limit, so this cannot change who is checked.
            arguments << "--since" << when.toLocalTime().toString(Qt::ISODate);
        }
        const CtlRun run = f->run(arguments);
        QVERIFY2(run.endedWith(status), qPrintable(run.describe()));
        // With nobody left to check there is no JSON to read, so the test ends here after looking
        // at the message.
        if (checked.isEmpty()) {
            QVERIFY2(
                run.out.isEmpty() && run.errText().contains(QStringLiteral("проверять нечего")),
                qPrintable(run.describe()));
            return;
        }
        QString error;
        const std::optional<QJsonObject> json = jsonObjectOf(run.out, &error);
        QVERIFY2(json, qPrintable(error));
        QStringList serials;
        for (const QJsonValue& value : json->value(QStringLiteral("taximeters")).toArray())
            serials << value[QStringLiteral("serial")].toString();
        // The order counts too: the taximeters are expected by ascending serial.
        QCOMPARE(serials, checked);
    }

    void wholeFleetMatches() {
        store(QStringLiteral("200001"), approved(), kFw41, 3);
        SettingsBlock counters = approved();  // counters and password are no settings
        counters.setU8(Field::FiscCntTrips, 77);
        // This older entry lacks both approved settings and would make 200002 differ if it were
        // judged. The newer one differs from the file in a counter alone and has to count as a
        // match.
        store(QStringLiteral("200002"), defaultSimMemory({}), kFw41, 9);
        store(QStringLiteral("200002"), counters, kFw41, 1);
        const CtlRun run = f->run({"history", "--check", approvedFile(), "--history-dir", root()});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QVERIFY2(run.outText().contains(QStringLiteral("Итого: совпадают 2, отличаются 0, "
                                                       "другое поколение 0")),
                 qPrintable(run.describe()));
    }

    // The CSV report: one line per taximeter with its result and the differing fields;
    // the text output names the differing fields too.
    void reportForTheFleetOperator() {
        fillFleet();
        const QString report = f->path(QStringLiteral("fleet.csv"));
        const CtlRun run = f->run(
            {"history", "--check", approvedFile(), "--report", report, "--history-dir", root()});
        QVERIFY2(run.endedWith(1), qPrintable(run.describe()));
        const QStringList lines = QString::fromUtf8(f->readFile(QStringLiteral("fleet.csv")))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The heading and one line for each of the three taximeters. The older entries of 100001
        // and 100002 get no line of their own.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("serial,time,firmware,age_days,result,fields,note"));
        QVERIFY2(lines[1].startsWith(QStringLiteral("100001,")) &&
                     lines[1].contains(QStringLiteral(",4.1,2,matches,")),
                 qPrintable(lines[1]));
        // The change reads from the taximeter's value to the file's, 23 → 22, and the age is given
        // in whole days.
        QVERIFY2(lines[2].startsWith(QStringLiteral("100002,")) &&
                     lines[2].contains(QStringLiteral(",4.1,10,differs,")) &&
                     lines[2].contains(QStringLiteral("Ночь с: 23 → 22")),
                 qPrintable(lines[2]));
        QVERIFY2(lines[3].contains(QStringLiteral(",2.6,3,other generation,")),
                 qPrintable(lines[3]));
        QVERIFY2(run.outText().contains(QStringLiteral("Ночь с")), qPrintable(run.describe()));
        QVERIFY2(run.outText().contains(QStringLiteral("отличается")), qPrintable(run.describe()));
    }

    // An entry dated after now (a bench whose clock was wrong) has no age: the text says
    // so, and the report keeps the signed number of days with a note.
    void entryFromTheFuture() {
        store(QStringLiteral("300001"), approved(), kFw41, -365);
        const QString report = f->path(QStringLiteral("fleet.csv"));
        const CtlRun run = f->run(
            {"history", "--check", approvedFile(), "--report", report, "--history-dir", root()});
        // A date in the future is no difference: the settings equal the file, so the status is
        // still 0.
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const QStringList text = run.outLines().filter(QStringLiteral("300001"));
        QVERIFY2(text.size() == 1 && text.first().contains(QStringLiteral("дата в будущем")) &&
                     !text.first().contains(QStringLiteral(" ч ")),
                 qPrintable(run.describe()));
        const QStringList lines = QString::fromUtf8(f->readFile(QStringLiteral("fleet.csv")))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // The entry lies 365 days after m_now, which is itself a minute or more in the past, so it
        // is slightly less than 365 days ahead. Cut towards zero that is -364, rounded down it is
        // -365, and both are accepted.
        QVERIFY2(lines[1].contains(QStringLiteral(",4.1,-364,matches,,дата в будущем")) ||
                     lines[1].contains(QStringLiteral(",4.1,-365,matches,,дата в будущем")),
                 qPrintable(lines[1]));
    }

    void nothingToCheckAgainst_data() {
        QTest::addColumn<bool>("damagedFile");
        QTest::newRow("damaged file") << true;
        QTest::newRow("empty history") << false;
    }
    // Each row spoils one side only: the damaged file meets a filled history, and the sound file
    // meets a history in which nothing was stored. Both must end with 3, not with the 1 that means
    // a difference was found.
    void nothingToCheckAgainst() {
        QFETCH(bool, damagedFile);
        if (damagedFile) fillFleet();
        const QString path =
            damagedFile ? f->writeFile(QStringLiteral("cut.zrs"), "ZR3abc") : approvedFile();
        const CtlRun run = f->run({"history", "--check", path, "--history-dir", root()});
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY2(!run.errText().trimmed().isEmpty(), qPrintable(run.describe()));
    }
};

QTEST_GUILESS_MAIN(TestCtlFleetCheck)
#include "tst_ctlfleetcheck.moc"
