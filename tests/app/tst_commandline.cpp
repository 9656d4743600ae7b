// The command line: what each argument list gives the window, what is answered at once,
// and the real program answering --help, --version and mistakes without a display.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/commandline.h"

using namespace zr58;

namespace {

// Stands for "option not given" in the int columns. It cannot clash with a real value: tabs start
// at 0 and firmware numbers are positive.
constexpr int kNone = -1;
const QString kUsageLine = QStringLiteral("Использование: zr58-config");
// The production mode's failure status as the starting process sees it: POSIX keeps its
// low 8 bits, Windows the whole number.
#ifdef Q_OS_WIN
constexpr int kExitedWithFailure = kSerialFailureStatus;
#else
// The mask repeats what POSIX does to the status: -1 would arrive as 255, and 258 as 2.
constexpr int kExitedWithFailure = kSerialFailureStatus & 0xFF;
#endif

// A program's text output with its line ends as "\n": a Windows console program writes
// "\r\n".
QString lines(const QByteArray& output) {
    // Decoded as UTF-8 because the messages hold Cyrillic letters and are compared with QString
    // texts.
    return QString::fromUtf8(output).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

// Qt Test runs each `_data` method first and then the test of the same name once per row. The
// values in a row must therefore follow the order and types of the addColumn calls, and QFETCH
// must repeat the column's name and type. The parsing tests call parseCommandLine in this process;
// only programAnswersWithoutADisplay starts the built program.
class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Lines the program runs with: the window's options and the developer options.
    void accepts_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("port");  // empty: none given
        QTest::addColumn<bool>("serial");
        QTest::addColumn<int>("firmware");
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("reportShown");
        QTest::newRow("nothing") << QStringList{} << QString() << false << kNone << kNone << false;
        QTest::newRow("--port PATH") << QStringList{"--port", "/dev/ttyUSB0"} << "/dev/ttyUSB0"
                                     << false << kNone << kNone << false;
        QTest::newRow("--port=PATH")
            << QStringList{"--port=/tmp/zr58"} << "/tmp/zr58" << false << kNone << kNone << false;
        // A single dash works for the port as well. This is no general rule: `--serial` is refused
        // further down, as only the one-dash form exists.
        QTest::newRow("-port PATH")
            << QStringList{"-port", "COM5"} << "COM5" << false << kNone << kNone << false;
        // The production mode counts only as the very first argument, in any mix of upper and
        // lower case.
        QTest::newRow("-serial first")
            << QStringList{"-serial"} << QString() << true << kNone << kNone << false;
        QTest::newRow("-SERIAL first, then --port")
            << QStringList{"-SERIAL", "--port", "/tmp/zr58"} << "/tmp/zr58" << true << kNone
            << kNone << false;
        QTest::newRow("-SeRiAl first")
            << QStringList{"-SeRiAl"} << QString() << true << kNone << kNone << false;
        // Out of first place, -serial is dropped without an error: it is neither an unknown option
        // nor a file name, and the port before it stays valid.
        QTest::newRow("-serial after --port is ignored")
            << QStringList{"--port", "/tmp/zr58", "-serial"} << "/tmp/zr58" << false << kNone
            << kNone << false;
        QTest::newRow("-SERIAL last is ignored") << QStringList{"--report-shown", "-SERIAL"}
                                                 << QString() << false << kNone << kNone << true;
        // The firmware number holds the major part in the high byte and the minor part in the low
        // one, so 2.5 becomes 0x0205.
        QTest::newRow("developer options")
            << QStringList{"--show-firmware", "2.5", "--show-tab", "2", "--report-shown"}
            << QString() << false << 0x0205 << 2 << true;
        // Tab 0 is a real choice and must come out as 0, not as "none given".
        QTest::newRow("oldest firmware, first tab")
            << QStringList{"--show-firmware=1.1", "--show-tab=0"} << QString() << false << 0x0101
            << 0 << false;
        QTest::newRow("newest firmware") << QStringList{"--show-firmware", "4.1"} << QString()
                                         << false << 0x0401 << kNone << false;
        // The values "offscreen" and "fusion" must go with their options: left loose, the first
        // would be the file and the second an extra argument. -reverse takes no value, so the
        // --port after it must still be read.
        QTest::newRow("Qt's own options pass through")
            << QStringList{"-platform", "offscreen", "-style", "fusion", "-reverse", "--port", "X"}
            << "X" << false << kNone << kNone << false;
    }
    void accepts() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, port);
        QFETCH(bool, serial);
        QFETCH(int, firmware);
        QFETCH(int, tab);
        QFETCH(bool, reportShown);
        // The program's name goes first, as in argv, so the rows hold only what is typed after it.
        const CommandLine line = parseCommandLine(QStringList{"zr58-config"} << arguments);
        // A set `exit` means the program answers and ends instead of opening the window. The text
        // is read only when it is set, because the message may be evaluated even if the check
        // passes.
        QVERIFY2(!line.exit, line.exit ? qPrintable(line.exit->text) : "");
        QCOMPARE(line.window.port.value_or(QString()), port);
        // Tells a port that was not given from one given as an empty text, which the comparison
        // above treats alike.
        QCOMPARE(line.window.port.has_value(), !port.isEmpty());
        QCOMPARE(line.window.serialMode, serial);
        QCOMPARE(line.developer.firmware.has_value(), firmware != kNone);
        // Dereferencing is fine here: had the optional been empty, the comparison above would have
        // ended the test.
        if (firmware != kNone) QCOMPARE(int(*line.developer.firmware), firmware);
        QCOMPARE(line.developer.tab.value_or(kNone), tab);
        QCOMPARE(line.developer.reportShown, reportShown);
        // The places the window reads from are the program's own, never set here.
        QVERIFY(line.window.preferencesFolder.isEmpty());
        QVERIFY(!line.window.cableFinder);
        // No row here has a loose argument, so a file name would mean that some option's value was
        // mistaken for one.
        QVERIFY(line.window.file.isEmpty());
    }

    // One argument that is no option is a settings file to open at start, wherever it
    // stands; the other options keep their meaning.
    void fileToOpen_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("serial");
        QTest::newRow("the file alone")
            << QStringList{"route 7.zrs"} << "route 7.zrs" << QString() << false;
        // The space, the colon and the backslashes must survive untouched, and COM5 must go to
        // --port instead of becoming the file.
        QTest::newRow("after --port, a Windows path with Cyrillic letters")
            << QStringList{"--port", "COM5", "C:\\Маршруты такси\\route 7.zrs"}
            << "C:\\Маршруты такси\\route 7.zrs"
            << "COM5" << false;
        // A path that begins with a slash is still a file, and it must not stop the options behind
        // it from being read.
        QTest::newRow("before --port")
            << QStringList{"/home/техник/Маршрут.zrs", "--port", "/dev/ttyUSB0"}
            << "/home/техник/Маршрут.zrs"
            << "/dev/ttyUSB0" << false;
        // -serial takes no value, so the argument after it stays free to be the file.
        QTest::newRow("-serial first")
            << QStringList{"-serial", "a.zrs"} << "a.zrs" << QString() << true;
    }
    void fileToOpen() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(QString, port);
        QFETCH(bool, serial);
        const CommandLine line = parseCommandLine(QStringList{"zr58-config"} << arguments);
        QVERIFY2(!line.exit, line.exit ? qPrintable(line.exit->text) : "");
        QCOMPARE(line.window.file, file);
        QCOMPARE(line.window.port.value_or(QString()), port);
        QCOMPARE(line.window.serialMode, serial);
    }
    void helpNamesTheFileArgument() {
        // The line break in the searched text makes sure that the file argument ends its usage
        // line.
        QVERIFY2(usageText().contains(QStringLiteral("[--port УСТРОЙСТВО] [ФАЙЛ.zrs]\n")),
                 qPrintable(usageText()));
    }

    // A mistake ends the program: one line naming it, then the usage, on standard error
    // (a status other than 0). In the production mode the status is that mode's failure.
    void refuses_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // Filled in by each row with the option as the message should name it.
        const QString unknown = QStringLiteral("неизвестный параметр «%1»");
        const QString noPort = QStringLiteral("после «--port» не указан путь к устройству");
        const QString badFirmware =
            QStringLiteral("«%1» после «--show-firmware» — не версия прошивки от 1.1 до 4.1");
        const QString badTab =
            QStringLiteral("«%1» после «--show-tab» — не номер вкладки от 0 до 2");
        QTest::newRow("--bogus") << QStringList{"--bogus"} << kUsageStatus
                                 << unknown.arg("--bogus");
        QTest::newRow("-bogus") << QStringList{"-bogus"} << kUsageStatus << unknown.arg("-bogus");
        QTest::newRow("--serial is not the production mode")
            << QStringList{"--serial"} << kUsageStatus << unknown.arg("--serial");
        // The message leaves the value out: `--bogus=1` is reported as `--bogus`.
        QTest::newRow("unknown option after --port")
            << QStringList{"--port", "/tmp/zr58", "--bogus=1"} << kUsageStatus
            << unknown.arg("--bogus");
        // A leading -serial changes only the status; the error line and the usage stay as they are
        // without it.
        QTest::newRow("-serial, then a mistake")
            << QStringList{"-serial", "--bogus"} << kSerialFailureStatus << unknown.arg("--bogus");
        // The first loose argument is the file, so a device path typed without --port is refused
        // here and not silently ignored.
        QTest::newRow("a second file") << QStringList{"a.zrs", "/dev/ttyUSB0"} << kUsageStatus
                                       << QStringLiteral("лишний аргумент «/dev/ttyUSB0»");
        QTest::newRow("--port without a path") << QStringList{"--port"} << kUsageStatus << noPort;
        QTest::newRow("--port= empty") << QStringList{"--port="} << kUsageStatus << noPort;
        // An argument that is itself an option is not taken as the path. Otherwise a forgotten
        // path would make the program look for a device named "--report-shown".
        QTest::newRow("--port followed by an option")
            << QStringList{"--port", "--report-shown"} << kUsageStatus << noPort;
        // The message repeats the spelling from the command line, one dash here, and drops the
        // equals sign.
        QTest::newRow("-port as typed")
            << QStringList{"-port="} << kUsageStatus
            << QStringLiteral("после «-port» не указан путь к устройству");
        // The capital spelling selects the failure status too, not just the mode.
        QTest::newRow("-SERIAL --port")
            << QStringList{"-SERIAL", "--port"} << kSerialFailureStatus << noPort;
        // 1.0 and 4.2 lie just outside the two ends of the range. The others break the form: 41
        // has no dot, 4.1.0 has a part too many and 4,1 has a comma.
        for (const char* version : {"9.9", "4.2", "1.0", "0.5", "41", "4.1.0", "4,1", "x"}) {
            QTest::addRow("--show-firmware %s", version)
                << QStringList{"--show-firmware", version} << kUsageStatus
                << badFirmware.arg(QLatin1String(version));
        }
        // A missing value gets its own message, which shows the expected form; the range message
        // would have nothing to quote.
        QTest::newRow("--show-firmware without a version")
            << QStringList{"--show-firmware"} << kUsageStatus
            << QStringLiteral("после «--show-firmware» не указано: X.Y");
        // Joined with "=" so that -1 cannot be read as an option and the empty text still counts
        // as a value. It is then quoted as «» in the range message, unlike the row below, where no
        // value is given at all.
        for (const char* tab : {"x", "3", "-1", "1.0", ""}) {
            QTest::addRow("--show-tab '%s'", tab)
                << QStringList{QStringLiteral("--show-tab=") + QLatin1String(tab)} << kUsageStatus
                << badTab.arg(QLatin1String(tab));
        }
        QTest::newRow("--show-tab without a number")
            << QStringList{"--show-tab"} << kUsageStatus
            << QStringLiteral("после «--show-tab» не указано: N");
        // Without this refusal `--version=2` would print the version and hide the mistake.
        QTest::newRow("a value for a switch")
            << QStringList{"--version=2"} << kUsageStatus
            << QStringLiteral("параметр «--version» не принимает значения");
    }
    void refuses() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, error);
        const CommandLine line = parseCommandLine(QStringList{"zr58-config"} << arguments);
        // Ends the test when the arguments were accepted, since the lines below read through the
        // optional.
        QVERIFY(line.exit);
        QCOMPARE(line.exit->status, status);
        // The whole text is compared, so the program's name, the blank line and the usage after it
        // are all fixed.
        QCOMPARE(line.exit->text,
                 QStringLiteral("zr58-config: ") + error + QStringLiteral("\n\n") + usageText());
    }

    // --help and --version answer on standard output with status 0, whatever follows.
    void answers_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("text");
        const QString version = QStringLiteral("zr58-config " ZR58_VERSION "\n");
        QTest::newRow("--help") << QStringList{"--help"} << usageText();
        QTest::newRow("-h") << QStringList{"-h"} << usageText();
        // Parsing stops at --help: tab 9 would be refused if it were reached.
        QTest::newRow("--help before a bad value")
            << QStringList{"--help", "--show-tab", "9"} << usageText();
        QTest::newRow("--version") << QStringList{"--version"} << version;
        // An option handled earlier does not keep --version from answering.
        QTest::newRow("--version after --port")
            << QStringList{"--port", "X", "--version"} << version;
    }
    void answers() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, text);
        const CommandLine line = parseCommandLine(QStringList{"zr58-config"} << arguments);
        QVERIFY(line.exit);
        // Answers and mistakes both come back in `exit`; the status 0 is what tells them apart.
        QCOMPARE(line.exit->status, 0);
        QCOMPARE(line.exit->text, text);
    }

    // The help names every option the program takes, with its value.
    void helpListsEveryOption_data() {
        QTest::addColumn<QString>("option");
        for (const char* option : {"-serial", "--port УСТРОЙСТВО", "-h, --help", "--version",
                                   "--show-firmware X.Y", "--show-tab N", "--report-shown"})
            QTest::newRow(option) << QString::fromUtf8(option);
    }
    void helpListsEveryOption() {
        QFETCH(QString, option);
        const QString usage = usageText();
        // The line break and two spaces in front mean that the option opens its own help line; the
        // space behind it keeps a longer name from matching, as "--versions" would for
        // "--version".
        QVERIFY2(usage.contains(QStringLiteral("\n  ") + option + QLatin1Char(' ')),
                 qPrintable(usage));
        // Counts characters, not bytes: a Cyrillic letter is one here but two in UTF-8, so the
        // limit matches columns on the screen.
        for (const QString& line : usage.split(QLatin1Char('\n')))
            QVERIFY2(line.size() <= 80, qPrintable(line));
    }

    // The real program, as on a server over ssh: no display, no platform chosen. An
    // application object would abort there, so these answers come before it.
    void programAnswersWithoutADisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("errors");
        const QString usage = usageText();
        // Each row expects text on one stream and nothing on the other.
        QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QString();
        QTest::newRow("--version") << QStringList{"--version"} << 0
                                   << QStringLiteral("zr58-config " ZR58_VERSION "\n") << QString();
        QTest::newRow("--bogus") << QStringList{"--bogus"} << kUsageStatus << QString()
                                 << QStringLiteral(
                                        "zr58-config: неизвестный параметр «--bogus»"
                                        "\n\n") +
                                        usage;
        QTest::newRow("--show-tab x") << QStringList{"--show-tab", "x"} << kUsageStatus << QString()
                                      << QStringLiteral(
                                             "zr58-config: «x» после «--show-tab» — "
                                             "не номер вкладки от 0 до 2\n\n") +
                                             usage;
        // This status travels through the operating system, so it is compared with
        // kExitedWithFailure, while refuses() sees the full kSerialFailureStatus.
        QTest::newRow("-serial --port")
            << QStringList{"-serial", "--port"} << kExitedWithFailure << QString()
            << QStringLiteral(
                   "zr58-config: после «--port» не указан "
                   "путь к устройству\n\n") +
                   usage;
    }
    void programAnswersWithoutADisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, errors);
        // A fresh folder stands in for the home and settings folders, so that files written there
        // show up in the last check.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The tests may themselves run with a display or a chosen platform. Passed on, these
        // variables would let an application object start and hide that it was created too early.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(".config"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ZR58_CONFIG_PATH), arguments);
        // Also false when the program could not be started; the 15 seconds are an upper limit, not
        // a pause.
        QVERIFY(program.waitForFinished(15000));
        // An abort ends as CrashExit, after which the exit code means nothing, so this comes
        // before the status check.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // Standard error is compared first, so that an unexpected message from the program appears
        // in the failure report.
        QCOMPARE(lines(program.readAllStandardError()), errors);
        QCOMPARE(lines(program.readAllStandardOutput()), output);
        QCOMPARE(program.exitCode(), status);
        QVERIFY(QDir(home.path()).isEmpty());  // nothing written: the program never started
    }
};

// Runs without a GUI application object, so the tests need no display either.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
