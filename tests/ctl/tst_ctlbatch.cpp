// zr58ctl batch, the production line, as a real process: simulators with different serial
// numbers are plugged in one after another on the same link, each as zr58ctl says the
// next taximeter may come. The report and each simulator's memory file are checked.

#include <signal.h>

#include <QRegularExpression>
#include <QSet>
#include <QtTest>
#include <memory>
#include <tuple>
#include <utility>

#include "core/settingsfile.h"
#include "ctl_fixture.h"
#include "storage/settingshistory.h"

using namespace zr58;
using namespace zr58::test;

namespace {

constexpr uint16_t kFw41 = 0x0401;
const QByteArray kNext = QStringLiteral("Можно подключать следующий таксометр").toUtf8();
const QString kHeader = QStringLiteral("time,port,serial,firmware,result,reason");

SimSetup serial(const QString& serial) {
    SimSetup setup;
    setup.serial = serial;
    return setup;
}

}  // namespace

class TestCtlBatch : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<CtlFixture> f;

    // The file the line writes: its sections differ from every simulator's default.
    SettingsBlock lineFile() const {
        SettingsBlock file = defaultSimMemory({});
        file.setU8(Field::NightStartHour, 22);
        file.setU16(Field::WaitPrice, 42);
        file.setU16(travelPriceOffset(0), 190);
        return file;
    }

    QStringList reportLines() const {
        return QString::fromUtf8(f->readFile(QStringLiteral("report.csv")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Fields of a report line; the reason may hold commas only when quoted, so the first
    // five fields are taken from the left.
    static QStringList fields(const QString& line) { return line.split(QLatin1Char(',')); }

private Q_SLOTS:
    void init() {
        f = std::make_unique<CtlFixture>();
        QVERIFY(f->isValid());
    }
    void cleanup() { f.reset(); }

    void threeTaximeters() {
        const SettingsBlock file = lineFile();
        const QString path = f->writeSettingsFile(QStringLiteral("line.zrs"), file, kFw41);
        const QStringList serials = {"100001", "100002", "100003"};
        QVERIFY2(f->startSim(serial(serials[0]), QStringLiteral("mem1.bin")),
                 qPrintable(f->simErrors()));
        QProcess ctl;
        QVERIFY(f->start(ctl, {"batch", path, "--report", f->path(QStringLiteral("report.csv")),
                               "--count", "3", "--port", f->link(), "--timeout", "60"}));
        QByteArray err;
        for (int i = 1; i < 3; ++i) {
            QVERIFY2(waitForText(ctl, QProcess::StandardError, err, kNext, i),
                     qPrintable(QString::fromUtf8(err)));
            QVERIFY(f->stopSim());
            QVERIFY2(f->startSim(serial(serials[i]), QStringLiteral("mem%1.bin").arg(i + 1)),
                     qPrintable(f->simErrors()));
        }
        const CtlRun run = CtlFixture::finish(ctl, {}, err);
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        // The summary: a result, on standard output, with the three written.
        QVERIFY2(run.outText().contains(QLatin1Char('3')), qPrintable(run.describe()));

        const QStringList lines = reportLines();
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], kHeader);
        for (int i = 0; i < 3; ++i) {
            const QStringList cells = fields(lines[i + 1]);
            QVERIFY2(cells.size() >= 6, qPrintable(lines[i + 1]));
            QVERIFY2(!cells[0].isEmpty(), "time");
            QVERIFY2(!cells[1].isEmpty(), "port");
            QCOMPARE(cells[2], serials[i]);
            QCOMPARE(cells[3], QStringLiteral("4.1"));
            QCOMPARE(cells[4], QStringLiteral("written"));
            const std::optional<SettingsBlock> memory =
                f->memory(QStringLiteral("mem%1.bin").arg(i + 1));
            QVERIFY(memory);
            const SettingsBlock expected =
                withFileSections(defaultSimMemory(serial(serials[i])), file, kFw41);
            QVERIFY2(*memory == expected, qPrintable(byteDifferences(expected, *memory)));
            // Each taximeter's history: what it held, then what the line wrote.
            const QList<HistoryEntry> kept = SettingsHistory(f->historyRoot()).entries(serials[i]);
            QCOMPARE(kept.size(), 2);
            QCOMPARE(kept[0].event, HistoryEvent::Written);
            QCOMPARE(entryBytes(kept[0]), encodeSettingsFile(expected, kFw41));
            QCOMPARE(entryBytes(kept[1]),
                     encodeSettingsFile(defaultSimMemory(serial(serials[i])), kFw41));
        }
    }

    // The same serial number twice in a row is reported "skipped" and not written; it
    // does not count towards --count.
    void sameSerialSkipped() {
        const SettingsBlock file = lineFile();
        const QString path = f->writeSettingsFile(QStringLiteral("line.zrs"), file, kFw41);
        QVERIFY2(f->startSim(serial("200001"), QStringLiteral("first.bin")),
                 qPrintable(f->simErrors()));
        QProcess ctl;
        QVERIFY(f->start(ctl, {"batch", path, "--report", f->path(QStringLiteral("report.csv")),
                               "--count", "2", "--port", f->link(), "--timeout", "60"}));
        QByteArray err;
        QVERIFY2(waitForText(ctl, QProcess::StandardError, err, kNext, 1),
                 qPrintable(QString::fromUtf8(err)));
        QVERIFY(f->stopSim());
        // The same taximeter again, with a fresh memory.
        QVERIFY2(f->startSim(serial("200001"), QStringLiteral("again.bin")),
                 qPrintable(f->simErrors()));
        const SettingsBlock fresh = f->startMemory();
        QVERIFY2(QTest::qWaitFor([&] { return reportLines().size() >= 3; }, kProcessWaitMs),
                 qPrintable(QString::fromUtf8(err + ctl.readAllStandardError())));
        QCOMPARE(ctl.state(), QProcess::Running);
        QVERIFY(f->stopSim());
        QVERIFY2(f->startSim(serial("200002"), QStringLiteral("second.bin")),
                 qPrintable(f->simErrors()));
        const CtlRun run = CtlFixture::finish(ctl, {}, err);
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));

        const QStringList lines = reportLines();
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], kHeader);
        const QStringList results = {"written", "skipped", "written"};
        const QStringList serials = {"200001", "200001", "200002"};
        for (int i = 0; i < 3; ++i) {
            const QStringList cells = fields(lines[i + 1]);
            QVERIFY2(cells.size() >= 6, qPrintable(lines[i + 1]));
            QCOMPARE(cells[2], serials[i]);
            QCOMPARE(cells[4], results[i]);
        }
        QCOMPARE(f->memory(QStringLiteral("again.bin")), std::optional<SettingsBlock>(fresh));
        const SettingsBlock expected =
            withFileSections(defaultSimMemory(serial("200002")), file, kFw41);
        QCOMPARE(f->memory(QStringLiteral("second.bin")), std::optional<SettingsBlock>(expected));
    }

    // A taximeter whose reads fail logs in again and again while it stays plugged in: each
    // failure is one report line, not one per login, and it is asked for again.
    void repeatedReadFailureReportedOnce() {
        const QString path = f->writeSettingsFile(QStringLiteral("line.zrs"), lineFile(), kFw41);
        SimSetup silent = serial("500001");
        silent.extra = QStringList{"--stop-after", "1"};  // the bring-up's second read fails
        QVERIFY2(f->startSim(silent), qPrintable(f->simErrors()));
        QProcess ctl;
        QVERIFY(f->start(ctl, {"batch", path, "--report", f->path(QStringLiteral("report.csv")),
                               "--port", f->link(), "--timeout", "60"}));
        QByteArray err;
        // Four logins: the first fails at its second read, the others at their first.
        QVERIFY2(waitForText(ctl, QProcess::StandardError, err,
                             QStringLiteral("Чтение настроек").toUtf8(), 4),
                 err.constData());
        QCOMPARE(::kill(pid_t(ctl.processId()), SIGINT), 0);
        const CtlRun run = CtlFixture::finish(ctl, {}, err);
        QVERIFY2(run.endedWith(5), qPrintable(run.describe()));
        const QStringList lines = reportLines();
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[1].contains(QLatin1String(",failed,")), qPrintable(lines[1]));
        QVERIFY2(lines[2].contains(QLatin1String(",failed,")), qPrintable(lines[2]));
        QVERIFY(lines[1] != lines[2]);
        QVERIFY(run.errText().contains(QStringLiteral("Подключите этот таксометр еще раз")));
        QVERIFY(run.outText().contains(QStringLiteral("не записано 2")));
    }

    // Ctrl+C during a write: the taximeter is finished first, written, verified and
    // reported, then the line ends normally.
    void interruptFinishesTheTaximeter() {
        const SettingsBlock file = lineFile();
        const QString path = f->writeSettingsFile(QStringLiteral("line.zrs"), file, kFw41);
        QVERIFY2(f->startSim(serial("400001")), qPrintable(f->simErrors()));
        QProcess ctl;
        QVERIFY(f->start(ctl, {"batch", path, "--report", f->path(QStringLiteral("report.csv")),
                               "--count", "3", "--port", f->link(), "--timeout", "60"}));
        QByteArray err;
        QVERIFY2(waitForText(ctl, QProcess::StandardError, err,
                             QStringLiteral("Запись с проверкой").toUtf8(), 1),
                 err.constData());
        QCOMPARE(::kill(pid_t(ctl.processId()), SIGINT), 0);
        const CtlRun run = CtlFixture::finish(ctl, {}, err);
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const QStringList lines = reportLines();
        QCOMPARE(lines.size(), 2);
        const QStringList cells = fields(lines[1]);
        QVERIFY2(cells.size() >= 6, qPrintable(lines[1]));
        QCOMPARE(cells[2], QStringLiteral("400001"));
        QCOMPARE(cells[4], QStringLiteral("written"));
        QCOMPARE(f->memory(), std::optional<SettingsBlock>(withFileSections(
                                  defaultSimMemory(serial("400001")), file, kFw41)));
    }

    // A taximeter whose generation cannot take the file is refused, one whose write does
    // not verify has failed; either makes the batch end with status 5.
    void taximeterNotWritten_data() {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("result");
        QTest::newRow("2.6 cannot take kind 3") << "2.6" << QStringList{} << "refused";
        QTest::newRow("read-back differs")
            << "4.1" << QStringList{"--corrupt-readback"} << "failed";
    }
    void taximeterNotWritten() {
        QFETCH(QString, firmware);
        QFETCH(QStringList, faults);
        QFETCH(QString, result);
        const QString path = f->writeSettingsFile(QStringLiteral("line.zrs"), lineFile(), kFw41);
        SimSetup setup = serial("300001");
        setup.firmware = firmware;
        setup.extra = faults;
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const CtlRun run = f->run({"batch", path, "--report", f->path(QStringLiteral("report.csv")),
                                   "--count", "1", "--port", f->link(), "--timeout", "60"});
        QVERIFY2(run.endedWith(5), qPrintable(run.describe()));
        const QStringList lines = reportLines();
        QCOMPARE(lines.size(), 2);
        const QStringList cells = fields(lines[1]);
        QVERIFY2(cells.size() >= 6, qPrintable(lines[1]));
        QCOMPARE(cells[2], QStringLiteral("300001"));
        QCOMPARE(cells[3], firmware);
        QCOMPARE(cells[4], result);
        QVERIFY2(!cells.mid(5).join(QLatin1Char(',')).isEmpty(), "a reason");
        if (result == QStringLiteral("refused"))
            QCOMPARE(f->memory(), std::optional<SettingsBlock>(f->startMemory()));
    }

    // Three cables at once: on one the taximeter falls silent in the middle of its write,
    // on another the taximeter is written, unplugged and plugged in again (met twice:
    // skipped), on the third it is written. Each cable goes on by itself; the report has
    // one whole line per taximeter with its cable, the summary counts per cable and in all,
    // and Ctrl+C ends the line.
    void threeCablesAtOnce() {
        CtlFixture second;
        CtlFixture third;
        QVERIFY(second.isValid() && third.isValid());
        const SettingsBlock file = lineFile();
        const QString path = f->writeSettingsFile(QStringLiteral("line.zrs"), file, kFw41);
        SimSetup silent = serial("700001");
        silent.extra = QStringList{"--stop-after", "3"};  // the write's read-back goes unanswered
        QVERIFY2(f->startSim(silent, QStringLiteral("a.bin")), qPrintable(f->simErrors()));
        QVERIFY2(second.startSim(serial("700002"), QStringLiteral("b.bin")),
                 qPrintable(second.simErrors()));
        QVERIFY2(third.startSim(serial("700003"), QStringLiteral("c.bin")),
                 qPrintable(third.simErrors()));
        QProcess ctl;
        QVERIFY(
            f->start(ctl, {"batch", path, "--report", f->path(QStringLiteral("report.csv")),
                           "--port", f->link(), "--port", second.link(), "--port", third.link()}));
        const auto resultOf = [this](const QString& serial, const QString& result) {
            return reportLines().filter(QStringLiteral(",%1,4.1,%2").arg(serial, result)).size();
        };
        QByteArray err;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         err += ctl.readAllStandardError();
                         return resultOf("700001", "failed") == 1 &&
                                resultOf("700002", "written") == 1 &&
                                resultOf("700003", "written") == 1;
                     },
                     kProcessWaitMs),
                 qPrintable(QString::fromUtf8(err)));
        // The second cable's taximeter is unplugged and plugged in again, fresh.
        QVERIFY(second.stopSim());
        QVERIFY2(second.startSim(serial("700002"), QStringLiteral("b-again.bin")),
                 qPrintable(second.simErrors()));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         err += ctl.readAllStandardError();
                         return resultOf("700002", "skipped") == 1;
                     },
                     kProcessWaitMs),
                 qPrintable(QString::fromUtf8(err)));
        QCOMPARE(ctl.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(ctl.processId()), SIGINT), 0);
        const CtlRun run = CtlFixture::finish(ctl, {}, err);
        QVERIFY2(run.endedWith(5), qPrintable(run.describe()));

        // One whole line per taximeter, the header once, each with its cable.
        const QStringList lines = reportLines();
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.filter(kHeader).size(), 1);
        QCOMPARE(lines[0], kHeader);
        const QStringList links = {f->link(), second.link(), third.link()};
        const QStringList serials = {"700001", "700002", "700003"};
        for (const QString& line : lines.mid(1)) {
            const QStringList cells = fields(line);
            QVERIFY2(cells.size() >= 6, qPrintable(line));
            const int cable = serials.indexOf(cells[2]);
            QVERIFY2(cable >= 0, qPrintable(line));
            QCOMPARE(cells[1], links[cable]);
        }
        QVERIFY2(lines.last().contains(QLatin1String(",700002,4.1,skipped,")),
                 qPrintable(lines.last()));

        // The memories: the second and third written, the replugged one untouched.
        for (const auto& [fixture, memoryName, serialNumber] :
             {std::tuple{&second, QStringLiteral("b.bin"), QStringLiteral("700002")},
              std::tuple{&third, QStringLiteral("c.bin"), QStringLiteral("700003")}}) {
            const SettingsBlock expected =
                withFileSections(defaultSimMemory(serial(serialNumber)), file, kFw41);
            const std::optional<SettingsBlock> memory = fixture->memory(memoryName);
            QVERIFY(memory);
            QVERIFY2(*memory == expected, qPrintable(byteDifferences(expected, *memory)));
        }
        QCOMPARE(second.memory(QStringLiteral("b-again.bin")),
                 std::optional<SettingsBlock>(second.startMemory()));

        // The history: what each held, then what was verified (and what the replugged one
        // held when it came back); nothing written for the taximeter whose write was never
        // confirmed.
        const SettingsHistory history(f->historyRoot());
        const QList<HistoryEntry> replugged = history.entries(QStringLiteral("700002"));
        const QList<HistoryEntry> written = history.entries(QStringLiteral("700003"));
        QCOMPARE(replugged.size(), 3);
        QCOMPARE(written.size(), 2);
        QCOMPARE(replugged[0].event, HistoryEvent::Read);
        QCOMPARE(entryBytes(replugged[0]), encodeSettingsFile(second.startMemory(), kFw41));
        for (const QList<HistoryEntry>& kept : {replugged.mid(1), written}) {
            QCOMPARE(kept[0].event, HistoryEvent::Written);
            QCOMPARE(entryBytes(kept[0]),
                     encodeSettingsFile(
                         withFileSections(defaultSimMemory(serial(kept[0].serial)), file, kFw41),
                         kFw41));
            QCOMPARE(kept[1].event, HistoryEvent::Read);
        }
        const QList<HistoryEntry> failed = history.entries(QStringLiteral("700001"));
        QVERIFY(!failed.isEmpty());
        for (const HistoryEntry& entry : failed) QCOMPARE(entry.event, HistoryEvent::Read);

        // Each cable's lines name it; the summary counts per cable and in all.
        const QStringList out = run.outLines();
        QVERIFY2(out.contains(second.link() + QStringLiteral(": Таксометр 700002: записан")),
                 qPrintable(run.describe()));
        QVERIFY2(out.contains(third.link() + QStringLiteral(": Таксометр 700003: записан")),
                 qPrintable(run.describe()));
        QVERIFY2(out.contains(f->link() + QStringLiteral(": записано 0, не записано 1, "
                                                         "пропущено 0")),
                 qPrintable(run.describe()));
        QVERIFY2(out.contains(second.link() + QStringLiteral(": записано 1, не записано 0, "
                                                             "пропущено 1")),
                 qPrintable(run.describe()));
        QVERIFY2(out.contains(QStringLiteral("Итого: записано 2, не записано 1, пропущено 1")),
                 qPrintable(run.describe()));
        QVERIFY2(run.errText().contains(third.link() +
                                        QStringLiteral(": Можно подключать следующий таксометр")),
                 qPrintable(run.describe()));
    }

    // --count counts the taximeters of every cable: the line ends by itself once that many
    // are done, and a taximeter beyond the count is not touched.
    void countOverAllCables_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("one of two taximeters") << 1;
        QTest::newRow("both") << 2;
    }
    void countOverAllCables() {
        QFETCH(int, count);
        CtlFixture second;
        QVERIFY(second.isValid());
        const SettingsBlock file = lineFile();
        const QString path = f->writeSettingsFile(QStringLiteral("line.zrs"), file, kFw41);
        QVERIFY2(f->startSim(serial("710001")), qPrintable(f->simErrors()));
        QVERIFY2(second.startSim(serial("710002")), qPrintable(second.simErrors()));
        const CtlRun run =
            f->run({"batch", path, "--report", f->path(QStringLiteral("report.csv")), "--count",
                    QString::number(count), "--port", f->link(), "--port", second.link(),
                    "--timeout", "60", "--history-dir", f->path(QStringLiteral("shared")),
                    "--trace", f->path(QStringLiteral("wire.log"))});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const QStringList lines = reportLines();
        QCOMPARE(lines.size(), 1 + count);
        // Every line of the trace names the cable its bytes travelled on.
        QSet<QString> traced;
        static const QRegularExpression kLine(QStringLiteral("^\\S+ (.+?): (PC|TX)"));
        for (const QString& line : QString::fromUtf8(f->readFile(QStringLiteral("wire.log")))
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString cable = kLine.match(line).captured(1);
            QVERIFY2(cable == f->link() || cable == second.link(), qPrintable(line));
            traced << cable;
        }
        QCOMPARE(traced.size(), 2);
        // Both cables keep the history in the folder given, none in the user's.
        const SettingsHistory shared(f->path(QStringLiteral("shared")));
        QVERIFY(SettingsHistory(f->historyRoot()).serials().isEmpty());
        int written = 0;
        for (auto [fixture, serialNumber] : {std::pair{f.get(), QStringLiteral("710001")},
                                             std::pair{&second, QStringLiteral("710002")}}) {
            if (lines.filter(QStringLiteral(",%1,4.1,written,").arg(serialNumber)).isEmpty()) {
                QCOMPARE(fixture->memory(), std::optional<SettingsBlock>(fixture->startMemory()));
            } else {
                ++written;
                QCOMPARE(fixture->memory(),
                         std::optional<SettingsBlock>(withFileSections(
                             defaultSimMemory(serial(serialNumber)), file, kFw41)));
            }
        }
        QCOMPARE(written, count);
        // A taximeter beyond the count may have been read, never written.
        int writtenEntries = 0;
        for (const QString& serialNumber : shared.serials()) {
            if (shared.entries(serialNumber).constFirst().event == HistoryEvent::Written)
                ++writtenEntries;
        }
        QCOMPARE(writtenEntries, count);
        QVERIFY2(run.outText().contains(QStringLiteral("Итого: записано %1,").arg(count)),
                 qPrintable(run.describe()));
    }

    // A history folder that cannot be reached is told once for the whole line, not once
    // per cable, and stops no cable.
    void unreachableHistoryToldOnce() {
        CtlFixture second;
        QVERIFY(second.isValid());
        const QString path = f->writeSettingsFile(QStringLiteral("line.zrs"), lineFile(), kFw41);
        const QString blocked = f->writeFile(QStringLiteral("not-a-folder"), "file");
        QVERIFY2(f->startSim(serial("720001")), qPrintable(f->simErrors()));
        QVERIFY2(second.startSim(serial("720002")), qPrintable(second.simErrors()));
        const CtlRun run = f->run({"batch", path, "--report", f->path(QStringLiteral("report.csv")),
                                   "--count", "2", "--port", f->link(), "--port", second.link(),
                                   "--timeout", "60", "--history-dir", blocked});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QCOMPARE(reportLines().filter(QStringLiteral(",written,")).size(), 2);
        QCOMPARE(run.errText().count(QStringLiteral("История настроек не сохранена")), 1);
    }

    // A file the window refuses stops the line before any taximeter is touched.
    void badFileRefusedAtStart() {
        SettingsBlock file = lineFile();
        file.setU8(Field::NightStartHour, 30);
        const QString path = f->writeSettingsFile(QStringLiteral("line.zrs"), file, kFw41);
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const CtlRun run = f->run({"batch", path, "--report", f->path(QStringLiteral("report.csv")),
                                   "--count", "1", "--port", f->link(), "--timeout", "60"});
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY2((run.outText() + run.errText())
                     .contains(QStringLiteral("Час - целое число от 0 до 23")),
                 qPrintable(run.describe()));
        QCOMPARE(f->memory(), std::optional<SettingsBlock>(f->startMemory()));
    }
};

QTEST_GUILESS_MAIN(TestCtlBatch)
#include "tst_ctlbatch.moc"
