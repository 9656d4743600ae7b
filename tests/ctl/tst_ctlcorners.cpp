// zr58ctl's corners, as a real process against zr58-sim: nothing is written that was not
// asked for (nothing changed, a password that would be cut), a backup is what the
// taximeter holds, files go where they are named, every way a run ends has its status,
// and a run right after another goes on without waiting for the taximeter's next hello.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QJsonObject>
#include <QtTest>
#include <memory>

#include "core/settingsfile.h"
#include "ctl_fixture.h"
#include "storage/settingshistory.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// The major version is in the high byte and the minor in the low one: 0x0401 is 4.1, as 0x0402
// below goes with "4.2". Tests that name no firmware to the simulator expect files encoded with
// this one.
constexpr uint16_t kFw41 = 0x0401;

// Lines the PC sent, from a --trace file.
QStringList sentLines(const QByteArray& trace) {
    QStringList sent;
    for (const QString& line : QString::fromUtf8(trace).split(QLatin1Char('\n'))) {
        // The marker may stand anywhere in the line and whatever comes before it is dropped. It is
        // 7 characters long with its final space, so "PC->TX 80 10 04" gives "80 10 04". Lines
        // without it are left out.
        const qsizetype at = line.indexOf(QLatin1String("PC->TX "));
        if (at >= 0) sent << line.mid(at + 7);
    }
    return sent;
}

}  // namespace

// Every test function works on the fixture made for it by init(). The usual course is to start the
// simulator, prepare files in the scratch folder, run the program with f->run(), then check the
// status, the messages, the files and the simulator's memory, in which an unasked write would
// show. Runs that must overlap with other steps are started with f->start() and collected with
// CtlFixture::finish(). The _data functions hold placeholders such as @DIR and @LINK, which the
// test function fills in.
class TestCtlCorners : public QObject {
    Q_OBJECT
private:
    // Qt Test calls init() and cleanup() around each data row as well, so no two rows share a
    // fixture. Between tests, and while a _data function runs, the pointer is null.
    std::unique_ptr<CtlFixture> f;

    // Skipping empty parts keeps the newline at the end from counting as a line. The name is
    // fixed, so this serves only tests that pass report.csv to --report.
    QStringList reportLines() const {
        return QString::fromUtf8(f->readFile(QStringLiteral("report.csv")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<CtlFixture>();
        // A failed check here makes Qt Test leave out the test function, so the tests need not ask
        // again whether the fixture is usable.
        QVERIFY(f->isValid());
    }
    void cleanup() { f.reset(); }

    // A value the taximeter already holds: no write at all, status 0.
    void setNothingChanged() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        // The hour is taken from the memory the simulator started with, so the value asked for
        // equals the held one whatever the default is.
        const QString night = QString::number(f->startMemory().u8(Field::NightStartHour));
        const QString trace = f->path(QStringLiteral("wire.log"));
        const CtlRun run = f->run(QStringList{"set", "night_start_hour=" + night, "--trace", trace}
                                  << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QVERIFY2(run.outText().contains(QStringLiteral("Изменений нет")),
                 qPrintable(run.describe()));
        // Writes start with the byte count (0x3f) or 00 and an offset.
        const QStringList sent = sentLines(f->readFile(QStringLiteral("wire.log")));
        // Without this, a trace that is missing or empty would let the loop below pass with
        // nothing looked at.
        QVERIFY(!sent.isEmpty());
        // A prefix includes the space after the byte, so it matches the whole first byte of a
        // longer line and not bytes further on.
        for (const QString& line : sent) {
            QVERIFY2(
                !line.startsWith(QLatin1String("3f ")) && !line.startsWith(QLatin1String("00 ")),
                qPrintable(line));
        }
        // The trace shows what was sent, the memory what came of it; both have to agree that
        // nothing was written.
        QVERIFY(f->memoryIs(f->startMemory()));
        const QList<HistoryEntry> kept =
            SettingsHistory(f->historyRoot()).entries(QStringLiteral("580123"));
        // An empty history passes too. What is ruled out is an entry of another kind than a read,
        // since this run wrote nothing.
        for (const HistoryEntry& entry : kept) QCOMPARE(entry.event, HistoryEvent::Read);
    }

    // A taximeter newer than the tool is backed up as it is, with the warning.
    void backupOfNewerFirmware() {
        SimSetup setup;
        setup.firmware = QStringLiteral("4.2");
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const QString path = f->path(QStringLiteral("backup.zrs"));
        const CtlRun run = f->run(QStringList{"read", "-o", path} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        // Only the presence of a warning is checked, not its wording. The status stays 0, so for a
        // script the backup has succeeded.
        QVERIFY2(!run.errText().trimmed().isEmpty(), "the newer firmware is told");
        // The expected file is encoded for 4.2 and not with kFw41: the backup has to carry the
        // version the taximeter reports, even though the tool is older.
        QCOMPARE(f->readFile(QStringLiteral("backup.zrs")),
                 encodeSettingsFile(f->startMemory(), 0x0402));
    }

    // Where read -o writes, and what it says when it cannot.
    void readOutputPaths_data() {
        // Rows are built before init() has made the fixture, so the scratch folder is not known
        // yet. @DIR stands for it until the test function replaces it.
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("written");  // relative to the scratch folder; "" none
        // "new" does not exist beforehand and "plain" does, which is what decides between the two
        // rows: only a name not yet in use gets the suffix.
        QTest::newRow("new name gets .zrs") << "@DIR/new" << 0 << "new.zrs";
        QTest::newRow("existing name kept") << "@DIR/plain" << 0 << "plain";
        // On Linux /dev/full can be opened but refuses every write for lack of space, so this row
        // fails while writing. The two rows after it have no file that could be opened at all.
        QTest::newRow("a device that is full") << "/dev/full" << 3 << "";
        QTest::newRow("a folder") << "@DIR" << 3 << "";
        QTest::newRow("a missing folder") << "@DIR/no/such.zrs" << 3 << "";
    }
    void readOutputPaths() {
        QFETCH(QString, output);
        QFETCH(int, status);
        QFETCH(QString, written);
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        // The old content differs from any settings file, so the comparison at the end shows that
        // "plain" was really replaced and not just left there.
        f->writeFile(QStringLiteral("plain"), "old");
        output.replace(QStringLiteral("@DIR"), f->dir());
        const CtlRun run = f->run(QStringList{"read", "-o", output} << f->portOptions());
        QVERIFY2(run.endedWith(status), qPrintable(run.describe()));
        // This is the name that would come out if the suffix rule for new files were applied to a
        // device.
        QVERIFY2(!QFile::exists(QStringLiteral("/dev/full.zrs")), "no file beside a device");
        // An empty name marks the rows that must fail; they end here, as there is no file to
        // compare.
        if (written.isEmpty()) {
            QVERIFY2(run.errText().contains(QStringLiteral("Не удалось сохранить")),
                     qPrintable(run.describe()));
            return;
        }
        QCOMPARE(f->readFile(written), encodeSettingsFile(f->startMemory(), kFw41));
        // The message has to give the name really written: for "new" that is the path ending in
        // new.zrs, which the user did not type.
        QVERIFY2(run.errText().contains(f->path(written)), qPrintable(run.describe()));
    }

    // "-o -": the file alone on standard output.
    void readToStandardOutput() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const CtlRun run = f->run(QStringList{"read", "-o", "-"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        // The raw bytes are compared, so a single message mixed into standard output would fail
        // the test.
        QCOMPARE(run.out, encodeSettingsFile(f->startMemory(), kFw41));
        QVERIFY(!QFile::exists(QStringLiteral("-.zrs")));
    }

    // A new password the taximeter cannot keep whole is refused before anything is sent;
    // an empty one removes the protection and says so.
    void newPassword_data() {
        // The input is what a user would type: on the first line the password the simulator is set
        // up with, on the second the new one.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("stored");  // the password the taximeter then holds
        // Eight is one character over the limit and seven in the next row just fits, so the two
        // rows pin the boundary. A refused password leaves "1111" in force.
        QTest::newRow("eight characters") << QByteArray("1111\n12345678\n") << 3 << "не больше 7"
                                          << "1111";
        QTest::newRow("seven characters")
            << QByteArray("1111\n1234567\n") << 0 << "Пароль успешно изменен."
            << "1234567";
        // This one is short enough, so it can only be refused for its characters: the emoji has no
        // code in Windows-1251.
        QTest::newRow("an emoji") << QStringLiteral("1111\nab😀\n").toUtf8() << 3 << "Windows-1251"
                                  << "1111";
        // These four letters take 8 bytes in UTF-8. The row would fail if the limit of 7 were
        // applied to the bytes of the input instead of the characters.
        QTest::newRow("Russian letters")
            << QStringLiteral("1111\nключ\n").toUtf8() << 0 << "Пароль успешно изменен."
            << "ключ";
        QTest::newRow("empty") << QByteArray("1111\n\n") << 0 << "Пароль снят"
                               << "";
    }
    void newPassword() {
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QString, said);
        QFETCH(QString, stored);
        SimSetup setup;
        setup.password = QStringLiteral("1111");
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const CtlRun run = f->run(QStringList{"password"} << f->portOptions(), input);
        QVERIFY2(run.endedWith(status), qPrintable(run.describe()));
        // The two streams are joined because the rows cover both successes and refusals and do not
        // say which stream carries the text.
        QVERIFY2((run.outText() + run.errText()).contains(said), qPrintable(run.describe()));
        // Only the password field may differ from the starting memory. In the refused rows
        // "stored" is the password already there, so the same comparison then demands an unchanged
        // memory.
        SettingsBlock expected = f->startMemory();
        expected.setBytes(Field::PasswordField, codeBytes(stored));
        QVERIFY(f->memoryIs(expected));
    }

    // Every way a run ends that a script tells apart.
    void statuses_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        // This row and the next use the same file, encoded for 2.6. Taken for what it is, it can
        // be compared and gives 1; with --firmware 4.1 forced on it, it is refused with 3.
        QTest::newRow("diff with a file of another generation (compared carried over)")
            << QStringList{"diff", "@DIR/kind2.zrs", "--port", "@LINK", "--timeout", "60"} << 1;
        QTest::newRow("diff with a file read as firmware of another generation")
            << QStringList{"diff",   "@DIR/kind2.zrs", "--firmware", "4.1",
                           "--port", "@LINK",          "--timeout",  "60"}
            << 3;
        // Nothing creates "@DIR/nothing", so the two seconds have to run out. The rows on a real
        // port have 60, to end for their own reason and not for lack of time.
        QTest::newRow("batch and no taximeter within --timeout")
            << QStringList{"batch",  "@DIR/good.zrs", "--report",  "@DIR/r.csv",
                           "--port", "@DIR/nothing",  "--timeout", "2"}
            << 4;
        QTest::newRow("batch report is the settings file")
            << QStringList{"batch",  "@DIR/good.zrs", "--report",  "@DIR/good.zrs",
                           "--port", "@LINK",         "--timeout", "60"}
            << 3;
        QTest::newRow("batch report is a folder")
            << QStringList{"batch",  "@DIR/good.zrs", "--report",  "@DIR",
                           "--port", "@LINK",         "--timeout", "60"}
            << 3;
        // In milliseconds this is 4294968000, just above 4294967295, the largest unsigned 32-bit
        // number; 4294967 seconds would still fit. The status is 2, for a wrong command line, and
        // not 4 for a timeout.
        QTest::newRow("timeout that does not fit a timer")
            << QStringList{"info", "--port", "@LINK", "--timeout", "4294968"} << 2;
    }
    void statuses() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        // The bytes are kept to compare with the file after the run, which matters most for the
        // row that names it as the report.
        const QByteArray good = encodeSettingsFile(f->startMemory(), kFw41);
        f->writeFile(QStringLiteral("good.zrs"), good);
        f->writeFile(QStringLiteral("kind2.zrs"), encodeSettingsFile(f->startMemory(), 0x0206));
        for (QString& argument : arguments) {
            argument.replace(QStringLiteral("@LINK"), f->link());
            argument.replace(QStringLiteral("@DIR"), f->dir());
        }
        const CtlRun run = f->run(arguments);
        QVERIFY2(run.endedWith(status), qPrintable(run.describe()));
        QVERIFY2(!run.errText().trimmed().isEmpty(), "a message says why");
        QCOMPARE(f->readFile(QStringLiteral("good.zrs")), good);
        // None of the rows may write, the batch ones included: each has to stop before it gets to
        // the taximeter's memory.
        QVERIFY(f->memoryIs(f->startMemory()));
    }

    // The file is read once: replaced during the run, the next taximeter still gets what
    // was checked at the start, and the change is told once.
    void batchFileChangedDuringTheRun() {
        SettingsBlock file = defaultSimMemory({});
        // The hour tells the versions of the file apart: 21 is in the one checked at the start, 20
        // in the one put in its place later.
        file.setU8(Field::NightStartHour, 21);
        const QString path = f->writeSettingsFile(QStringLiteral("line.zrs"), file, kFw41);
        SimSetup first;
        first.serial = QStringLiteral("100001");
        QVERIFY2(f->startSim(first, QStringLiteral("mem1.bin")), qPrintable(f->simErrors()));
        QProcess ctl;
        // The program is started and left running, because the file and the simulator are changed
        // under it. With --count 2 it does not end after the first taximeter.
        QVERIFY(f->start(ctl, {"batch", path, "--report", f->path(QStringLiteral("report.csv")),
                               "--count", "2", "--port", f->link(), "--timeout", "60"}));
        QByteArray err;
        // This wait fixes the order: the file may change only once the first taximeter is done.
        // Changed sooner, it could be the version the program reads at its start.
        QVERIFY2(waitForText(ctl, QProcess::StandardError, err,
                             QStringLiteral("Можно подключать следующий таксометр").toUtf8(), 1),
                 err.constData());
        SettingsBlock other = file;
        other.setU8(Field::NightStartHour, 20);
        f->writeSettingsFile(QStringLiteral("line.zrs"), other, kFw41);
        // Stopping one simulator and starting another takes the place of changing taximeters; the
        // program keeps the port name it was given. Separate memory files keep the second result
        // apart from the first.
        QVERIFY(f->stopSim());
        SimSetup second;
        second.serial = QStringLiteral("100002");
        QVERIFY2(f->startSim(second, QStringLiteral("mem2.bin")), qPrintable(f->simErrors()));
        // What was already read while waiting is handed over, so that errText() covers the whole
        // run and the count below misses nothing.
        const CtlRun run = CtlFixture::finish(ctl, {}, err);
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        // The taximeter keeps its own memory except for what the file brings, and that comes from
        // "file", with hour 21, not from "other".
        const SettingsBlock expected = withFileSections(defaultSimMemory(second), file, kFw41);
        QVERIFY(f->memoryIs(expected, QStringLiteral("mem2.bin")));
        QCOMPARE(run.errText().count(QStringLiteral("изменился")), 1);
    }

    // A port one run holds is not opened by another, by whatever name or link it is given:
    // their bytes would interleave on the wire. The second waits, and says why it gave up.
    void onePortOneRun_data() {
        QTest::addColumn<QString>("other");
        QTest::newRow("the same path") << "@LINK";
        QTest::newRow("the device's path") << "@DEVICE";
        QTest::newRow("another link to it") << "@DIR/tty2";
    }
    void onePortOneRun() {
        QFETCH(QString, other);
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        // The second link is made for every row, though only the last one uses it. All three names
        // lead to the same terminal device.
        QVERIFY(QFile::link(f->device(), f->path(QStringLiteral("tty2"))));
        other.replace(QStringLiteral("@LINK"), f->link())
            .replace(QStringLiteral("@DEVICE"), f->device())
            .replace(QStringLiteral("@DIR"), f->dir());
        f->writeSettingsFile(QStringLiteral("good.zrs"), f->startMemory(), kFw41);
        QProcess batch;
        // There is no --count and no --timeout, so the batch goes on holding the port until it is
        // interrupted.
        QVERIFY(f->start(batch, {"batch", f->path(QStringLiteral("good.zrs")), "--report",
                                 f->path(QStringLiteral("report.csv")), "--port", f->link()}));
        // With its input closed, anything the program tried to read would be at its end instead of
        // waiting for the test.
        batch.closeWriteChannel();
        QByteArray out;
        // Once a taximeter has been written, the batch surely holds the port. Started earlier, the
        // second run might have taken it first.
        QVERIFY2(waitForText(batch, QProcess::StandardOutput, out,
                             QStringLiteral("записан").toUtf8(), 1),
                 out.constData());
        const CtlRun second = f->run({"info", "--port", other, "--timeout", "2"});
        // The signal has to come before finish(), since this batch would not end by itself. The
        // checks of the second run wait until the batch is collected, so a failed one does not
        // leave it running.
        QCOMPARE(::kill(pid_t(batch.processId()), SIGINT), 0);
        const CtlRun first = CtlFixture::finish(batch, out);
        QVERIFY2(second.endedWith(4), qPrintable(second.describe()));
        QVERIFY2(second.errText().contains(QStringLiteral("занят")), qPrintable(second.describe()));
        // An interrupted batch whose taximeters went well ends with 0, not with an error.
        QVERIFY2(first.endedWith(0), qPrintable(first.describe()));
        // Released with the run: the next one reads the taximeter.
        const CtlRun third = f->run({"info", "--port", other, "--timeout", "60"});
        QVERIFY2(third.endedWith(0), qPrintable(third.describe()));
    }

    // A taximeter whose read failed has no firmware in the report.
    void batchUnreadTaximeterHasNoFirmware() {
        f->writeSettingsFile(QStringLiteral("good.zrs"), defaultSimMemory({}), kFw41);
        SimSetup setup;
        setup.firmware = QStringLiteral("3.7");
        setup.extra = QStringList{"--stop-after", "1"};
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const CtlRun run = f->run({"batch", f->path(QStringLiteral("good.zrs")), "--report",
                                   f->path(QStringLiteral("report.csv")), "--count", "1", "--port",
                                   f->link(), "--timeout", "60"});
        // Status 5 is for a taximeter that was found but failed; status 4 in the tests above is
        // for none found in time.
        QVERIFY2(run.endedWith(5), qPrintable(run.describe()));
        const QStringList lines = reportLines();
        // The heading and one line: a failed taximeter is reported too, and counts towards --count
        // 1.
        QCOMPARE(lines.size(), 2);
        const QStringList cells = lines[1].split(QLatin1Char(','));
        // The size is checked first because indexing a list past its end is not allowed. Cell 3 is
        // the firmware and cell 4 the outcome.
        QVERIFY2(cells.size() >= 5, qPrintable(lines[1]));
        QCOMPARE(cells[3], QString());
        QCOMPARE(cells[4], QStringLiteral("failed"));
    }

    // A run right after another finds the taximeter still logged in and reads it at
    // once: no hello is answered (the simulator would drop the login only after a minute).
    void backToBackRunsGoOnWithoutAHello() {
        SimSetup setup;
        setup.extra = QStringList{"--idle-drop", "60000"};
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        // This run is there to leave the taximeter logged in. It has no trace, so the file read
        // below holds the second run alone.
        const CtlRun first = f->run(QStringList{"info"} << f->portOptions());
        QVERIFY2(first.endedWith(0), qPrintable(first.describe()));
        const QString trace = f->path(QStringLiteral("wire.log"));
        // The 30 seconds are less than the 60000 ms after which the simulator drops the login, so
        // a run that waited for that would fail and not merely be slow.
        const CtlRun second =
            f->run(QStringList{"info", "--trace", trace, "--port", f->link(), "--timeout", "30"});
        QVERIFY2(second.endedWith(0), qPrintable(second.describe()));
        const QStringList sent = sentLines(f->readFile(QStringLiteral("wire.log")));
        QVERIFY2(!sent.isEmpty(), "a trace");
        QCOMPARE(sent.first(), QStringLiteral("80 10 04"));
        // Whole lines are compared, so an 82 inside a longer line does not count.
        QVERIFY2(!sent.contains(QStringLiteral("82")), qPrintable(sent.join(QLatin1Char('|'))));
    }

    // A taximeter that is not logged in still logs in as usual after the probe.
    void probeOfAFreshTaximeter_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("open") << QString();
        QTest::newRow("with a password") << QStringLiteral("1111");
    }
    void probeOfAFreshTaximeter() {
        QFETCH(QString, password);
        SimSetup setup;
        setup.password = password;
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        // The password goes in through the environment and the input is left empty, so the login
        // must work without anyone typing.
        const CtlRun run =
            f->run(QStringList{"info"} << f->portOptions(), {}, passwordEnvironment(password));
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        // The serial number in the output shows that the taximeter was really read after the
        // login.
        QVERIFY2(run.outText().contains(QStringLiteral("580123")), qPrintable(run.describe()));
    }

    // Fields a firmware keeps no number for are null in JSON, never a word among numbers.
    void jsonHasNoWordsForNumbers() {
        SimSetup setup;
        setup.firmware = QStringLiteral("1.1");
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const CtlRun run = f->run(QStringList{"read", "--json"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QString error;
        const std::optional<QJsonObject> json = jsonObjectOf(run.out, &error);
        QVERIFY2(json, qPrintable(error));
        const QJsonObject settings = json->value(QStringLiteral("settings")).toObject();
        // A missing key would fail the next check too, because an undefined value is not null;
        // this line tells the two cases apart.
        QVERIFY(settings.contains(QStringLiteral("boarding_price")));
        QVERIFY2(settings.value(QStringLiteral("boarding_price")).isNull(), run.out.constData());
    }

    // No output (-o, --report, --trace) is written over a file the run reads: the settings
    // file, also by a link or "./", a history entry, or another output of the same run;
    // each is refused with 3 before anything is opened for writing, and a trace that
    // cannot be written is 3 as well. The message names the path.
    void outputsNeverDamageInputs_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        const QStringList port = {"--port", "@LINK", "--timeout", "60"};
        // The list ends with "--report", so each row only has to add the name of the report.
        const QStringList fleet = {"history",       "--check", "@DIR/good.zrs",
                                   "--history-dir", "@DIR/H",  "--report"};
        QTest::newRow("show, the trace is the settings file")
            << QStringList{"show", "@DIR/good.zrs", "--trace", "@DIR/good.zrs"} << "@DIR/good.zrs";
        QTest::newRow("write, the trace links to the settings file")
            << (QStringList{"write", "@DIR/good.zrs", "--trace", "@DIR/link.zrs"} + port)
            << "@DIR/link.zrs";
        QTest::newRow("batch, the trace is the settings file")
            << (QStringList{"batch", "@DIR/good.zrs", "--report", "@DIR/r.csv", "--trace",
                            "@DIR/good.zrs"} +
                port)
            << "@DIR/good.zrs";
        QTest::newRow("fleet check, the report is the checked file")
            << (fleet + QStringList{"@DIR/good.zrs"}) << "@DIR/good.zrs";
        // The relative name means the checked file only while the program runs with the scratch
        // folder as its current one.
        QTest::newRow("fleet check, the report is ./ the checked file")
            << (fleet + QStringList{"./good.zrs"}) << "./good.zrs";
        QTest::newRow("fleet check, the report links to the checked file")
            << (fleet + QStringList{"@DIR/link.zrs"}) << "@DIR/link.zrs";
        // A hard link has a path of its own and no target to follow, so comparing resolved paths
        // would not find it; the files themselves have to be compared.
        QTest::newRow("fleet check, the report is a hard link to the checked file")
            << (fleet + QStringList{"@DIR/hard.zrs"}) << "@DIR/hard.zrs";
        // The port is given as @LINK and the trace as @DEVICE, two names for one terminal.
        QTest::newRow("info, the trace is the taximeter's port")
            << (QStringList{"info", "--trace", "@DEVICE"} + port) << "@DEVICE";
        QTest::newRow("fleet check, the report is a history entry")
            << (fleet + QStringList{"@ENTRY"}) << "@ENTRY";
        // No such file exists yet; it is refused for its place inside the history folder, not for
        // what it would overwrite.
        QTest::newRow("read, the trace in the history folder")
            << (QStringList{"read", "--history-dir", "@DIR/H", "--trace", "@DIR/H/580123/wire"} +
                port)
            << "@DIR/H/580123/wire";
        QTest::newRow("read, -o and the trace one file")
            << (QStringList{"read", "-o", "@DIR/out.zrs", "--trace", "@DIR/out.zrs"} + port)
            << "@DIR/out.zrs";
        // Here the name itself is acceptable and the device opens; the failure comes from writing
        // to it.
        QTest::newRow("info, the trace to a device that takes nothing")
            << (QStringList{"info", "--trace", "/dev/full"} + port) << "/dev/full";
    }
    void outputsNeverDamageInputs() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const QByteArray good = encodeSettingsFile(f->startMemory(), kFw41);
        f->writeFile(QStringLiteral("good.zrs"), good);
        QVERIFY(
            QFile::link(f->path(QStringLiteral("good.zrs")), f->path(QStringLiteral("link.zrs"))));
        // QFile::link() makes symbolic links on Unix, so the hard link needs the system call.
        QCOMPARE(::link(QFile::encodeName(f->path(QStringLiteral("good.zrs"))).constData(),
                        QFile::encodeName(f->path(QStringLiteral("hard.zrs"))).constData()),
                 0);
        // The history must hold an entry before the run: the fleet check has something to look at,
        // and one row names the entry itself as its report.
        SettingsHistory history(f->path(QStringLiteral("H")));
        QCOMPARE(history.record(QStringLiteral("580123"), f->startMemory(), kFw41,
                                HistoryEvent::Read, QDateTime::currentDateTimeUtc()),
                 RecordOutcome::Stored);
        const QString entry = history.newestEntry(QStringLiteral("580123"))->path;
        // readFile() is given names relative to the scratch folder, hence the conversion of the
        // entry's path.
        const QByteArray entryBefore = f->readFile(QDir(f->dir()).relativeFilePath(entry));
        // The expected name gets the same replacements as the arguments, so the message must show
        // the path as it was given: link.zrs, and not the good.zrs it leads to.
        named.replace(QStringLiteral("@ENTRY"), entry)
            .replace(QStringLiteral("@DEVICE"), f->device())
            .replace(QStringLiteral("@DIR"), f->dir());
        for (QString& argument : arguments) {
            argument.replace(QStringLiteral("@ENTRY"), entry);
            argument.replace(QStringLiteral("@DEVICE"), f->device());
            argument.replace(QStringLiteral("@LINK"), f->link());
            argument.replace(QStringLiteral("@DIR"), f->dir());
        }
        const CtlRun run = f->run(arguments);
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY2(run.errText().contains(named), qPrintable(run.describe()));
        // In the link rows this is the same file under another name, so damage done through the
        // link would show here.
        QCOMPARE(f->readFile(QStringLiteral("good.zrs")), good);
        QCOMPARE(f->readFile(QDir(f->dir()).relativeFilePath(entry)), entryBefore);
        // These two would be left behind if an output were opened first and refused afterwards.
        QVERIFY(!QFile::exists(f->path(QStringLiteral("out.zrs"))));
        QVERIFY(!QFile::exists(f->path(QStringLiteral("H/580123/wire"))));
        QVERIFY(f->memoryIs(f->startMemory()));
    }

    // A pipe or a device is written as it is, never replaced by a file: what was written
    // came through the pipe, and it is still a pipe. Device nodes only where the test may
    // make one (root): a copy of /dev/null takes everything, one of /dev/full nothing.
    void outputsToPipesAndDevices_data() {
        QTest::addColumn<QStringList>("arguments");  // @OUT: the pipe or device
        QTest::addColumn<QString>("kind");           // "pipe", "null" or "full"
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("through");  // what came through the pipe holds it
        const QStringList port = {"--port", "@LINK", "--timeout", "60"};
        const QStringList fleet = {"history", "--check",  "@DIR/good.zrs", "--history-dir",
                                   "@DIR/H",  "--report", "@OUT"};
        QTest::newRow("fleet report, a pipe") << fleet << "pipe" << 0 << QByteArray("580123,");
        QTest::newRow("fleet report, a device that takes all")
            << fleet << "null" << 0 << QByteArray();
        QTest::newRow("fleet report, a device that takes nothing")
            << fleet << "full" << 3 << QByteArray();
        QTest::newRow("read -o, a pipe")
            << (QStringList{"read", "-o", "@OUT"} + port) << "pipe" << 0 << QByteArray("ZR3");
        // The same settings are expected to begin with ZR3 when read from 4.1 and ZR2 when
        // converted to 2.6, so the row also shows that the conversion took place.
        QTest::newRow("convert -o, a pipe")
            << QStringList{"convert", "@DIR/good.zrs", "--to", "2.6", "-o", "@OUT"} << "pipe" << 0
            << QByteArray("ZR2");
        QTest::newRow("trace, a pipe") << (QStringList{"info", "--trace", "@OUT"} + port) << "pipe"
                                       << 0 << QByteArray("PC->TX");
        QTest::newRow("trace, a device that takes all")
            << (QStringList{"info", "--trace", "@OUT"} + port) << "null" << 0 << QByteArray();
    }
    void outputsToPipesAndDevices() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, through);
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        f->writeFile(QStringLiteral("good.zrs"), encodeSettingsFile(f->startMemory(), kFw41));
        QCOMPARE(SettingsHistory(f->path(QStringLiteral("H")))
                     .record(QStringLiteral("580123"), f->startMemory(), kFw41, HistoryEvent::Read,
                             QDateTime::currentDateTimeUtc()),
                 RecordOutcome::Stored);
        const QString out = f->path(QStringLiteral("out"));
        const QByteArray native = QFile::encodeName(out);
        const bool pipe = kind == QLatin1String("pipe");
        // A negative reader means there is no pipe; drain() and the closing below then do nothing.
        int reader = -1;
        if (pipe) {
            // The pipe is opened for reading with O_NONBLOCK because a plain open would wait for a
            // writer, and the writer is started only later by this same function.
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
            // Opened before the program starts, so that its opening for writing never waits.
            reader = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(reader >= 0);
        } else {
            if (::geteuid() != 0) QSKIP("device nodes are made by root only");
            // On Linux the character devices 1:3 and 1:7 are /dev/null and /dev/full; a node with
            // the same numbers behaves the same in any folder that allows devices.
            const dev_t device = kind == QLatin1String("null") ? makedev(1, 3) : makedev(1, 7);
            QCOMPARE(::mknod(native.constData(), S_IFCHR | 0666, device), 0);
            // Making a node can succeed where opening it is not allowed, as on a file system
            // mounted without devices. That says nothing about the program, so the row is skipped.
            const int usable = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
            if (usable < 0) QSKIP("device nodes do not open in the scratch folder");
            ::close(usable);
        }
        arguments.replaceInStrings(QStringLiteral("@OUT"), out);
        arguments.replaceInStrings(QStringLiteral("@LINK"), f->link());
        arguments.replaceInStrings(QStringLiteral("@DIR"), f->dir());
        QProcess ctl;
        QVERIFY(f->start(ctl, arguments));
        ctl.closeWriteChannel();
        QByteArray came;
        // Takes what is in the pipe at the moment. Without waiting, read() gives -1 when the pipe
        // is empty and 0 when nobody has it open for writing; both end the loop, and a later call
        // can go on.
        const auto drain = [&] {
            char buffer[4096];
            ssize_t n = 0;
            while (reader >= 0 && (n = ::read(reader, buffer, sizeof buffer)) > 0)
                came.append(buffer, qsizetype(n));
        };
        QDeadlineTimer deadline(kProcessWaitMs);
        // The pipe must be emptied while the program runs: it holds a limited amount, and a
        // program blocked on a full pipe would never end. Waiting in steps of at most 100 ms keeps
        // the emptying going.
        while (ctl.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            drain();
            ctl.waitForFinished(100);
        }
        // What was written between the last pass and the program's end is still in the pipe and
        // would be lost once the reader is closed.
        drain();
        if (reader >= 0) ::close(reader);
        const CtlRun run = CtlFixture::finish(ctl);
        QVERIFY2(run.endedWith(status), qPrintable(run.describe()));
        // lstat() looks at the name itself, so a link put in place of the pipe or device would be
        // noticed and not followed.
        struct stat info {};
        QCOMPARE(::lstat(native.constData(), &info), 0);
        QVERIFY2(pipe ? S_ISFIFO(info.st_mode) : S_ISCHR(info.st_mode), "still what it was");
        // For a device both arrays are empty, and an empty array contains an empty one, so the
        // check passes there.
        QVERIFY2(came.contains(through), came.constData());
        if (status != 0) QVERIFY2(run.errText().contains(out), qPrintable(run.describe()));
    }

    // Qt's own English texts never reach the user.
    void messagesInRussian_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("show a folder") << QStringList{"show", "@DIR"};
        QTest::newRow("show a missing file") << QStringList{"show", "@DIR/missing.zrs"};
        QTest::newRow("trace into a folder")
            << QStringList{"info", "--trace", "@DIR", "--port", "@DIR/nothing"};
    }
    // No simulator is started: each of these runs has to fail on its file or trace before it needs
    // a taximeter.
    void messagesInRussian() {
        QFETCH(QStringList, arguments);
        for (QString& argument : arguments) argument.replace(QStringLiteral("@DIR"), f->dir());
        const CtlRun run = f->run(arguments);
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        // Paths aside, every word is Russian.
        QString said = run.errText();
        // Removing every argument takes out the paths, and with them command and option names that
        // a message may repeat.
        for (const QString& argument : std::as_const(arguments)) said.remove(argument);
        // Four Latin letters in a row count as an English word, so a short piece such as "zrs" may
        // stand in a message.
        static const QRegularExpression english(QStringLiteral("[A-Za-z]{4,}"));
        const QRegularExpressionMatch match = english.match(said);
        QVERIFY2(!match.hasMatch(), qPrintable(run.describe()));
    }
};

// The guiless variant makes a QCoreApplication, enough for processes and timers and usable without
// a display. The .moc file has to be included because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestCtlCorners)
#include "tst_ctlcorners.moc"
