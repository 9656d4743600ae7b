// zr58ctl on bad input, as a real process: every refusal is a message on standard error
// and its documented status, never a crash, and leaves the taximeter's memory alone.
// Also what the program needs to run at all: no display, no widgets.

#include <signal.h>

#include <QtTest>
#include <memory>

#include "core/settingsfile.h"
#include "ctl_fixture.h"

using namespace zr58;
using namespace zr58::test;

class TestCtlErrors : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<CtlFixture> f;

    // "@DIR" and "@LINK" in the arguments stand for the scratch folder and the link.
    QStringList expand(QStringList arguments) const {
        // The list is passed by value, so the caller's copy keeps its placeholders and only the
        // returned one has real paths.
        for (QString& argument : arguments) {
            argument.replace(QStringLiteral("@LINK"), f->link());
            argument.replace(QStringLiteral("@DIR"), f->dir());
        }
        return arguments;
    }

    // The lock file the port adapter keeps while the simulator's port is open.
    bool portLocked() const {
        const QString lock =
            QStringLiteral("zr58-port-%1.lock")
                .arg(f->device().mid(1).replace(QLatin1Char('/'), QLatin1Char('_')));
        return QFile::exists(QStringLiteral("/var/lock/") + lock) ||
               QFile::exists(QDir::temp().filePath(lock));
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<CtlFixture>();
        QVERIFY(f->isValid());
    }
    void cleanup() { f.reset(); }

    void badInput_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        const QStringList port = {"--port", "@LINK", "--timeout", "60"};
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2;
        QTest::newRow("unknown option") << (QStringList{"read", "--frobnicate"} + port) << 2;
        QTest::newRow("option without its value") << QStringList{"info", "--port"} << 2;
        QTest::newRow("timeout not a number")
            << QStringList{"info", "--port", "@LINK", "--timeout", "soon"} << 2;
        QTest::newRow("port /etc/passwd")
            << QStringList{"info", "--port", "/etc/passwd", "--timeout", "5"} << 2;
        QTest::newRow("port /dev/null")
            << QStringList{"info", "--port", "/dev/null", "--timeout", "5"} << 2;
        QTest::newRow("port a folder")
            << QStringList{"info", "--port", "@DIR", "--timeout", "5"} << 2;
        QTest::newRow("reset-counters without --yes")
            << (QStringList{"reset-counters", "--reason", "Ремонт"} + port) << 2;
        QTest::newRow("set without a pair") << (QStringList{"set"} + port) << 2;
        QTest::newRow("show, missing file") << QStringList{"show", "@DIR/missing.zrs"} << 3;
        QTest::newRow("show, damaged file") << QStringList{"show", "@DIR/damaged.zrs"} << 3;
        QTest::newRow("show, truncated file") << QStringList{"show", "@DIR/truncated.zrs"} << 3;
        QTest::newRow("show, a folder") << QStringList{"show", "@DIR"} << 3;
        QTest::newRow("write, missing file")
            << (QStringList{"write", "@DIR/missing.zrs"} + port) << 3;
        QTest::newRow("diff, missing file")
            << (QStringList{"diff", "@DIR/missing.zrs"} + port) << 3;
        QTest::newRow("batch, missing file")
            << (QStringList{"batch", "@DIR/missing.zrs", "--report", "@DIR/r.csv"} + port) << 3;
        QTest::newRow("no taximeter within --timeout 1")
            << QStringList{"info", "--port", "@DIR/nothing", "--timeout", "1"} << 4;
    }
    void badInput() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const QByteArray good = encodeSettingsFile(f->startMemory(), 0x0401);
        f->writeFile(QStringLiteral("damaged.zrs"), QByteArray("XR") + good.mid(2));
        f->writeFile(QStringLiteral("truncated.zrs"), good.left(good.size() - 5));
        const CtlRun run = f->run(expand(arguments));
        QVERIFY2(run.endedWith(status), qPrintable(run.describe()));
        QVERIFY2(!run.errText().trimmed().isEmpty(), "a message says why");
        QVERIFY2(run.out.isEmpty(), "no result on standard output");
        QCOMPARE(f->memory(), std::optional<SettingsBlock>(f->startMemory()));
    }

    // A taximeter that falls silent in the middle of a read or of a write's verification.
    void silentInTheMiddle_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("reads");
        QTest::newRow("read: after the identification") << QStringList{"read"} << "1";
        QTest::newRow("info: after the first block") << QStringList{"info"} << "2";
        // Two readings of three reads, the identification checked again: then the write.
        QTest::newRow("write: before the read-back") << QStringList{"write", "@DIR/t.zrs"} << "7";
    }
    void silentInTheMiddle() {
        QFETCH(QStringList, command);
        QFETCH(QString, reads);
        SimSetup setup;
        setup.extra = QStringList{"--stop-after", reads};
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        SettingsBlock file = f->startMemory();
        file.setU8(Field::NightStartHour, 21);
        f->writeSettingsFile(QStringLiteral("t.zrs"), file, 0x0401);
        const CtlRun run = f->run(expand(command) << f->portOptions());
        QVERIFY2(run.endedWith(5), qPrintable(run.describe()));
        QVERIFY2(!run.errText().trimmed().isEmpty(), "a message says why");
        QVERIFY2(run.out.isEmpty(), qPrintable(run.describe()));
    }

    // Answers that never read the same twice end with their own status and line, and
    // nothing is written: the bring-up's three readings, or the identification asked
    // again before the write.
    void garbledAnswers_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QStringList>("flips");
        const QStringList readings = {"--flip",     "read1:20:0", "--flip",
                                      "read3:20:1", "--flip",     "read5:20:2"};
        const QStringList identifications = {"--flip", "ident3:0:0", "--flip", "ident4:0:1"};
        QTest::newRow("info") << QStringList{"info"} << readings;
        QTest::newRow("read") << QStringList{"read"} << readings;
        QTest::newRow("write") << QStringList{"write", "@DIR/t.zrs"} << readings;
        QTest::newRow("set, its identification")
            << QStringList{"set", "night_start_hour=21"} << identifications;
        QTest::newRow("reset-counters, its identification")
            << QStringList{"reset-counters", "--yes", "--reason", "Ремонт"} << identifications;
    }
    void garbledAnswers() {
        QFETCH(QStringList, command);
        QFETCH(QStringList, flips);
        SimSetup setup;
        setup.extra = flips;
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        SettingsBlock file = f->startMemory();
        file.setU8(Field::NightStartHour, 21);
        f->writeSettingsFile(QStringLiteral("t.zrs"), file, 0x0401);
        const CtlRun run = f->run(expand(command) << f->portOptions());
        QVERIFY2(run.endedWith(7), qPrintable(run.describe()));
        QVERIFY2(run.errText().contains(QStringLiteral("Ответ таксометра искажен")),
                 qPrintable(run.describe()));
        QVERIFY(f->memoryIs(f->startMemory()));
    }

    // Ctrl+C or SIGTERM while waiting for a taximeter ends with status 130, and so does
    // SIGHUP (the terminal closed); a batch interrupted before the first taximeter did
    // nothing, and still says so in its summary.
    void interruptedWhileWaiting_data() {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<int>("signal");
        QTest::newRow("info, waiting for ever") << false << int(SIGINT);
        QTest::newRow("batch, before the first taximeter") << true << int(SIGINT);
        QTest::newRow("info, SIGTERM") << false << int(SIGTERM);
        QTest::newRow("info, SIGHUP") << false << int(SIGHUP);
        QTest::newRow("batch, SIGHUP") << true << int(SIGHUP);
    }
    void interruptedWhileWaiting() {
        QFETCH(bool, batch);
        QFETCH(int, signal);
        QStringList arguments{"info", "--timeout", "0"};
        if (batch) {
            f->writeSettingsFile(QStringLiteral("good.zrs"), defaultSimMemory({}), 0x0401);
            arguments = {"batch", f->path(QStringLiteral("good.zrs")), "--report",
                         f->path(QStringLiteral("report.csv"))};
        }
        QProcess ctl;
        QVERIFY(f->start(ctl, arguments << "--port" << f->path(QStringLiteral("nothing"))));
        ctl.closeWriteChannel();
        QByteArray err;
        QVERIFY2(waitForText(ctl, QProcess::StandardError, err,
                             QStringLiteral("Ожидание таксометра").toUtf8(), 1),
                 err.constData());
        QCOMPARE(::kill(pid_t(ctl.processId()), signal), 0);
        const CtlRun run = CtlFixture::finish(ctl, {}, err);
        QVERIFY2(run.endedWith(130), qPrintable(run.describe()));
        if (batch) {
            QVERIFY2(run.outText().contains(QStringLiteral("Итого: записано 0")),
                     qPrintable(run.describe()));
        }
    }

    // Ctrl+C typed at the terminal, SIGTERM or SIGHUP while a password is asked for end
    // the run at once with 130; the terminal echoes again and the port is free for the
    // next run.
    void interruptedAtAPrompt_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<int>("signal");  // 0: Ctrl+C typed at the terminal, -1: it closes
        QTest::newRow("login, Ctrl+C") << QStringList{"info"} << "Пароль таксометра" << 0;
        QTest::newRow("login, SIGTERM")
            << QStringList{"info"} << "Пароль таксометра" << int(SIGTERM);
        QTest::newRow("login, SIGHUP") << QStringList{"info"} << "Пароль таксометра" << int(SIGHUP);
        QTest::newRow("login, the terminal closed")
            << QStringList{"info"} << "Пароль таксометра" << -1;
        QTest::newRow("password command, Ctrl+C")
            << QStringList{"password"} << "Старый пароль" << 0;
        QTest::newRow("batch login, Ctrl+C")
            << QStringList{"batch", "@DIR/good.zrs", "--report", "@DIR/r.csv"}
            << "Пароль таксометра" << 0;
    }
    void interruptedAtAPrompt() {
        QFETCH(QStringList, command);
        QFETCH(QString, prompt);
        QFETCH(int, signal);
        SimSetup setup;
        setup.password = QStringLiteral("1111");
        // The taximeter left waiting for a code greets the next run soon.
        setup.extra = QStringList{"--code-wait", "1000"};
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        f->writeSettingsFile(QStringLiteral("good.zrs"), f->startMemory(), 0x0401);
        command.replaceInStrings(QStringLiteral("@DIR"), f->dir());
        TestTerminal terminal;
        QVERIFY(terminal.isValid());
        QProcess ctl;
        QVERIFY(f->startOnTerminal(ctl, terminal, command << f->portOptions()));
        QVERIFY2(terminal.waitFor(prompt.toUtf8()), terminal.seen().constData());
        QTRY_VERIFY_WITH_TIMEOUT(!terminal.echoes(), kProcessWaitMs);
        // The login prompt comes with the port open; the password command asks first.
        const bool atLogin = prompt == QStringLiteral("Пароль таксометра");
        QVERIFY2(portLocked() == atLogin, "the port is locked while it is open");
        if (signal == 0) {
            QVERIFY(terminal.type("\x03"));
        } else if (signal < 0) {
            terminal.hangUp();
        } else {
            QCOMPARE(::kill(pid_t(ctl.processId()), signal), 0);
        }
        const CtlRun run = CtlFixture::finish(ctl);
        QVERIFY2(run.endedWith(130), qPrintable(run.describe()));
        QVERIFY2(signal < 0 || terminal.echoes(), "the terminal echoes again");
        // The port's lock went with the run, not left for the next run to take over.
        QVERIFY2(!portLocked(), "the lock is released");
        const CtlRun next = f->run(QStringList{"info"} << f->portOptions(), {},
                                   passwordEnvironment(QStringLiteral("1111")));
        QVERIFY2(next.endedWith(0), qPrintable(next.describe()));
    }

    // The terminal zr58ctl runs on is no taximeter's port, by its short name ("--port tty"
    // is /dev/tty) or by its path: refused with 2, and the terminal keeps its settings.
    void ownTerminalIsNoPort_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("tty") << "tty";
        QTest::newRow("the terminal's path") << "@TERMINAL";
    }
    void ownTerminalIsNoPort() {
        QFETCH(QString, port);
        TestTerminal terminal;
        QVERIFY(terminal.isValid());
        port.replace(QStringLiteral("@TERMINAL"), terminal.device());
        QProcess ctl;
        QVERIFY(f->startOnTerminal(ctl, terminal, {"info", "--port", port, "--timeout", "2"}));
        const CtlRun run = CtlFixture::finish(ctl);
        QVERIFY2(run.endedWith(2), qPrintable(run.describe()));
        QVERIFY2(run.errText().contains(QStringLiteral("терминал")), qPrintable(run.describe()));
        QVERIFY2(terminal.echoes(), "the terminal keeps its settings");
    }

    // Runs with no display and no QT_QPA_PLATFORM (the fixture's environment has none),
    // and does not even load the widget or GUI libraries.
    void runsWithoutDisplay() {
        const QProcessEnvironment environment = f->ctlEnvironment();
        // Checked first, because with one of these variables set the run below would prove nothing
        // about a machine without a display.
        QVERIFY(!environment.contains(QStringLiteral("QT_QPA_PLATFORM")));
        QVERIFY(!environment.contains(QStringLiteral("DISPLAY")));
        QVERIFY(!environment.contains(QStringLiteral("WAYLAND_DISPLAY")));
        const CtlRun keys = f->run({"keys"});
        QVERIFY2(keys.endedWith(0), qPrintable(keys.describe()));
        // A sample of the keys, with the counters and the serial number among them.
        for (const char* key : {"night_start_hour", "wait_price", "travel_point_5", "currency",
                                "counter_trips", "serial"}) {
            QVERIFY2(keys.outText().contains(QLatin1String(key)), key);
        }
        // Each key with the label the listings use.
        const QStringList night = keys.outLines().filter(QStringLiteral("night_start_hour"));
        // Exactly one line may mention the key, and its label must stand on that same line.
        QVERIFY2(night.size() == 1 && night.first().contains(QStringLiteral("Ночь с")),
                 qPrintable(keys.outText()));

        QProcess ldd;
        // ldd lists the libraries that other libraries pull in as well, so an indirect dependency
        // on the GUI would show too.
        ldd.start(QStringLiteral("ldd"), {QStringLiteral(ZR58CTL_PATH)});
        QVERIFY(ldd.waitForFinished(kProcessWaitMs));
        const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
        // Makes sure that ldd gave a real list. On empty output the two checks for absent
        // libraries would pass without saying anything.
        QVERIFY2(libraries.contains(QStringLiteral("libQt6Core")), qPrintable(libraries));
        QVERIFY2(!libraries.contains(QStringLiteral("libQt6Widgets")), qPrintable(libraries));
        QVERIFY2(!libraries.contains(QStringLiteral("libQt6Gui")), qPrintable(libraries));
    }

    // --help names every command, the password variable and the exit statuses; --version
    // the program's version.
    void helpAndVersion() {
        const CtlRun help = f->run({"--help"});
        QVERIFY2(help.endedWith(0), qPrintable(help.describe()));
        const QString text = help.outText();
        for (const char* word :
             {"info", "read", "show", "diff", "write", "set", "reset-counters", "password", "batch",
              "keys", "--port", "--timeout", "--trace", "--quiet", "ZR58_PASSWORD", "130"}) {
            QVERIFY2(text.contains(QLatin1String(word)), word);
        }
        const CtlRun version = f->run({"--version"});
        QVERIFY2(version.endedWith(0), qPrintable(version.describe()));
        // The expected version is a macro fixed when the test is compiled, so program and test
        // have to be built with the same one.
        QVERIFY2(version.outText().contains(QStringLiteral(ZR58_VERSION)),
                 qPrintable(version.describe()));
    }
};

// The test process itself gets by without a GUI application, like the program it runs.
QTEST_GUILESS_MAIN(TestCtlErrors)
#include "tst_ctlerrors.moc"
