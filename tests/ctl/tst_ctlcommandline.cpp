// The command line of zr58ctl: commands with their operands and options, and every
// mistake answered with status 2 before anything opens a port.

#include <QTest>

#include "ctl/ctlcommandline.h"
#include "ctl/ctlstatus.h"
#include "ctl/historyaccess.h"

using namespace zr58::ctl;

// Hands argument lists to parseCtlArguments() inside the test process and checks the CtlParse that
// comes back. An accepted line has its arguments set, and their fields are compared; a refused
// one, or a call for help or version, is judged by exitStatus and text. The slots accepted,
// sinceForms and mistakes each run once per row of the table of the same name, while values and
// helpAndVersion build their lines themselves. The slots share no state, so they can run alone or
// in any order.
class CtlCommandLineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void accepted_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("operands");
        QTest::newRow("info") << QStringList{"info"} << "info" << QStringList{};
        QTest::newRow("read with file and json")
            << QStringList{"read", "-o", "a.zrs", "--json"} << "read" << QStringList{};
        // "/dev/zr58" has to be consumed as the value of --port, or it would be the first free
        // word and pass for the command. --quiet takes no value, so "info" after it stays the
        // command.
        QTest::newRow("options before the command")
            << QStringList{"--port", "/dev/zr58", "--quiet", "info"} << "info" << QStringList{};
        QTest::newRow("show with firmware")
            << QStringList{"show", "a.zrs", "--firmware", "2.6"} << "show" << QStringList{"a.zrs"};
        // A pair stays one operand, comma included, and the 5 after --timeout is not counted among
        // the operands.
        QTest::newRow("set pairs")
            << QStringList{"set", "wait_price=4,5", "night_start_hour=22", "--timeout", "5"}
            << "set" << QStringList{"wait_price=4,5", "night_start_hour=22"};
        QTest::newRow("batch") << QStringList{"batch", "a.zrs", "--report", "r.csv", "--count", "3"}
                               << "batch" << QStringList{"a.zrs"};
        QTest::newRow("history of all")
            << QStringList{"history", "--json"} << "history" << QStringList{};
        QTest::newRow("history of one")
            << QStringList{"history", "580123"} << "history" << QStringList{"580123"};
        QTest::newRow("restore forced")
            << QStringList{"restore", "580123/20261214-160233-123_fw0401_read", "--force"}
            << "restore" << QStringList{"580123/20261214-160233-123_fw0401_read"};
        QTest::newRow("reset without yes is for the command to refuse")
            << QStringList{"reset-counters", "--reason", "Ремонт"} << "reset-counters"
            << QStringList{};
    }
    void accepted() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, command);
        QFETCH(QStringList, operands);
        // The tables leave out the program name; the parser expects it in front, as in argv.
        arguments.prepend(QStringLiteral("zr58ctl"));
        const CtlParse parse = parseCtlArguments(arguments);
        // A refused row prints the parser's own message. The check must come before the lines
        // below, because a failed QVERIFY2 leaves the slot before empty arguments are
        // dereferenced.
        QVERIFY2(parse.arguments, qPrintable(parse.text));
        QCOMPARE(parse.arguments->command, command);
        QCOMPARE(parse.arguments->operands, operands);
    }

    void values() {
        const CtlParse parse =
            parseCtlArguments({"zr58ctl", "batch", "f.zrs", "--report", "r.csv", "--count", "3",
                               "--timeout", "0", "--port", "/dev/zr58", "--trace", "t.log", "-q"});
        QVERIFY(parse.arguments);
        // A reference into parse, still read after the later lines have been parsed, so parse has
        // to live until the end of the slot.
        const CtlArguments& a = *parse.arguments;
        QCOMPARE(a.reportFile, QStringLiteral("r.csv"));
        QCOMPARE(a.count, std::optional<int>(3));
        // Zero is a value that was given: an optional holding 0 differs from an empty one, so a
        // timeout of 0 is not lost as "no timeout named".
        QCOMPARE(a.timeoutSeconds, std::optional<int>(0));
        // The largest timeout accepted: 2147483 s is 2147483000 ms, which still fits an int
        // (2147483647). One second more is refused in mistakes().
        const CtlParse longest = parseCtlArguments({"zr58ctl", "info", "--timeout", "2147483"});
        QVERIFY(longest.arguments);
        QCOMPARE(longest.arguments->timeoutSeconds, std::optional<int>(2147483));
        QCOMPARE(a.port, std::optional<QString>(QStringLiteral("/dev/zr58")));
        QCOMPARE(a.traceFile, QStringLiteral("t.log"));
        QVERIFY(a.quiet);
        const CtlParse show = parseCtlArguments({"zr58ctl", "show", "f.zrs", "--firmware", "3.7"});
        QVERIFY(show.arguments);
        // The major number goes into the high byte and the minor into the low one: "3.7" gives
        // 0x0307.
        QCOMPARE(show.arguments->firmware, std::optional<uint16_t>(0x0307));
        QVERIFY(!show.arguments->force);
        const CtlParse cables = parseCtlArguments(
            {"zr58ctl", "batch", "f.zrs", "--report", "r", "--port", "/dev/b", "--port", "/dev/a"});
        QVERIFY(cables.arguments);
        // The ports keep the order of the command line and are not sorted, so port, the first of
        // them, is /dev/b here.
        QCOMPARE(cables.arguments->ports, QStringList({"/dev/b", "/dev/a"}));
        QCOMPARE(cables.arguments->port, std::optional<QString>(QStringLiteral("/dev/b")));
        QVERIFY(!cables.arguments->allPorts);
        const CtlParse shared =
            parseCtlArguments({"zr58ctl", "history", "--history-dir", "/srv/history"});
        QVERIFY(shared.arguments);
        // Checked through historyLocation(), which works from the parsed arguments: the folder
        // given with --history-dir comes back unchanged.
        QCOMPARE(historyLocation(*shared.arguments), QStringLiteral("/srv/history"));
        const CtlParse fleet = parseCtlArguments(
            {"zr58ctl", "history", "--check", "a.zrs", "--since", "2026-12-01T08:30:00Z"});
        QVERIFY2(fleet.arguments, qPrintable(fleet.text));
        QCOMPARE(fleet.arguments->checkFile, QStringLiteral("a.zrs"));
        QCOMPARE(fleet.arguments->since,
                 std::optional<QDateTime>(QDateTime(QDate(2026, 12, 1), QTime(8, 30), Qt::UTC)));
        const CtlParse all =
            parseCtlArguments({"zr58ctl", "batch", "f.zrs", "--report", "r", "--ports", "all"});
        QVERIFY(all.arguments);
        QVERIFY(all.arguments->allPorts);
        // With --ports all no single port is named, so port stays empty and allPorts alone tells
        // the two cases apart.
        QVERIFY(!all.arguments->port);
        const CtlParse restore = parseCtlArguments({"zr58ctl", "restore", "e", "--force"});
        QVERIFY(restore.arguments);
        QVERIFY(restore.arguments->force);
    }

    // --since is ISO 8601: a day begins at local midnight, a time without a zone is local,
    // "Z" or an offset is taken as given.
    void sinceForms_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QDateTime>("meant");
        // The expected moment is computed in the zone of the machine running the test, so this row
        // and the next hold in any zone.
        QTest::newRow("day") << "2026-12-01" << QDate(2026, 12, 1).startOfDay().toUTC();
        QTest::newRow("local time")
            << "2026-12-01T08:00" << QDateTime(QDate(2026, 12, 1), QTime(8, 0)).toUTC();
        QTest::newRow("utc") << "2026-12-01T08:00Z"
                             << QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
        // 08:00 at three hours ahead of UTC is 05:00 UTC.
        QTest::newRow("offset") << "2026-12-01T08:00+03:00"
                                << QDateTime(QDate(2026, 12, 1), QTime(5, 0), Qt::UTC);
    }
    void sinceForms() {
        QFETCH(QString, given);
        QFETCH(QDateTime, meant);
        // history takes --since together with --check, ledger takes it alone; both must read the
        // same text as the same moment.
        for (const QStringList& command :
             {QStringList{"history", "--check", "a.zrs"}, QStringList{"ledger"}}) {
            const CtlParse parse =
                parseCtlArguments(QStringList{"zr58ctl"} << command << "--since" << given);
            QVERIFY2(parse.arguments, qPrintable(parse.text));
            QCOMPARE(parse.arguments->since, std::optional<QDateTime>(meant));
            // Comparing two QDateTime values compares moments, so a local time for the same
            // instant would pass the line above. This one makes sure the result is kept in UTC.
            QCOMPARE(parse.arguments->since->timeSpec(), Qt::UTC);
        }
    }

    void mistakes_data() {
        QTest::addColumn<QStringList>("arguments");
        // A piece of text the message must contain: the offending word in quotes, the option's
        // name or a phrase. It is compared literally, so rewording a message means changing its
        // rows here.
        QTest::addColumn<QString>("named");
        QTest::newRow("no command") << QStringList{} << "не указана команда";
        QTest::newRow("unknown command") << QStringList{"flash"} << "«flash»";
        QTest::newRow("unknown option") << QStringList{"info", "--colour"} << "«colour»";
        // --json is a known option, accepted for read above; the mistake is giving it to write.
        QTest::newRow("option of another command")
            << QStringList{"write", "a.zrs", "--json"} << "--json";
        QTest::newRow("missing file") << QStringList{"write"} << "не хватает";
        QTest::newRow("extra operand") << QStringList{"info", "now"} << "«now»";
        QTest::newRow("set without pairs") << QStringList{"set"} << "не хватает";
        QTest::newRow("restore without entry") << QStringList{"restore"} << "не хватает";
        QTest::newRow("history of two") << QStringList{"history", "1", "2"} << "«2»";
        QTest::newRow("force for write") << QStringList{"write", "a.zrs", "--force"} << "--force";
        QTest::newRow("batch without report") << QStringList{"batch", "a.zrs"} << "--report";
        QTest::newRow("timeout not a number")
            << QStringList{"info", "--timeout", "soon"} << "«soon»";
        // "-1" begins with a dash and is still taken as the value, so the message quotes it; "-q"
        // after --report below counts as an option instead.
        QTest::newRow("negative timeout") << QStringList{"info", "--timeout", "-1"} << "«-1»";
        // Milliseconds past an int either wrapped to "give up at once" or to "for ever".
        QTest::newRow("timeout past a timer")
            << QStringList{"info", "--timeout", "2147484"} << "от 0 до 2147483";
        // 4294968 s is 4294968000 ms; cut to 32 bits, that leaves 704 ms.
        QTest::newRow("timeout wrapping to zero")
            << QStringList{"info", "--timeout", "4294968"} << "«4294968»";
        QTest::newRow("count zero")
            << QStringList{"batch", "a", "--report", "r", "--count", "0"} << "«0»";
        QTest::newRow("firmware unknown")
            << QStringList{"show", "a", "--firmware", "9.10"} << "«9.10»";
        QTest::newRow("port without path")
            << QStringList{"info", "--port"} << "у параметра --port нет значения";
        QTest::newRow("empty port") << QStringList{"info", "--port", ""} << "--port";
        // The option after one that waits for a value is no value, nor its value an operand.
        QTest::newRow("check followed by an option")
            << QStringList{"history", "--check", "--history-dir", "H"}
            << "у параметра --check нет значения";
        // The message uses the long name, --output, even when the short -o was typed.
        QTest::newRow("-o followed by an option")
            << QStringList{"read", "-o", "--json"} << "у параметра --output нет значения";
        QTest::newRow("report followed by a one-dash option")
            << QStringList{"batch", "a.zrs", "--report", "-q"}
            << "у параметра --report нет значения";
        // An unset variable in a script ("$FILE") gives an empty operand: named as one, not
        // as a file that cannot be opened or a serial that is not in the history.
        // A layout the program does not know is not one to write a file in.
        QTest::newRow("convert to a newer firmware")
            << QStringList{"convert", "a.zrs", "--to", "9.9", "-o", "b.zrs"} << "до 4.1";
        QTest::newRow("empty file") << QStringList{"write", ""} << "пустой аргумент";
        QTest::newRow("empty serial") << QStringList{"history", ""} << "пустой аргумент";
        // A lone space counts as empty too.
        QTest::newRow("blank entry") << QStringList{"restore", " "} << "пустой аргумент";
        QTest::newRow("empty pair") << QStringList{"set", "wait_price=3", ""} << "пустой аргумент";
        QTest::newRow("since without check")
            << QStringList{"history", "--since", "2026-12-01"} << "--since";
        QTest::newRow("report of history without check")
            << QStringList{"history", "--report", "r.csv"} << "--report";
        QTest::newRow("since not a date")
            << QStringList{"history", "--check", "a.zrs", "--since", "yesterday"} << "«yesterday»";
        QTest::newRow("check with a serial")
            << QStringList{"history", "580123", "--check", "a.zrs"} << "«580123»";
        QTest::newRow("check for another command")
            << QStringList{"info", "--check", "a.zrs"} << "--check";
        QTest::newRow("empty history folder")
            << QStringList{"history", "--history-dir", ""} << "--history-dir";
        QTest::newRow("several ports outside batch")
            << QStringList{"info", "--port", "/dev/a", "--port", "/dev/b"} << "batch";
        QTest::newRow("ports other than all")
            << QStringList{"batch", "a", "--report", "r", "--ports", "/dev/a"} << "«/dev/a»";
        QTest::newRow("ports all and a port")
            << QStringList{"batch", "a", "--report", "r", "--ports", "all", "--port", "/dev/a"}
            << "не оба";
        QTest::newRow("ports for another command")
            << QStringList{"info", "--ports", "all"} << "--ports";
        // The first port is good, and port holds just the first, so the check has to go through
        // the whole list to find the empty one.
        QTest::newRow("one of several ports empty")
            << QStringList{"batch", "a", "--report", "r", "--port", "/dev/a", "--port", ""}
            << "--port";
    }
    void mistakes() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        arguments.prepend(QStringLiteral("zr58ctl"));
        const CtlParse parse = parseCtlArguments(arguments);
        QVERIFY(!parse.arguments);
        // An exitStatus left unset fails here as well, since an empty optional equals no number.
        QCOMPARE(parse.exitStatus, std::optional<int>(kBadArguments));
        QVERIFY2(parse.text.contains(named), qPrintable(parse.text));
        QVERIFY(parse.text.contains(QLatin1String("zr58ctl --help")));
    }

    // Help and version end with 0; the help names every exit status.
    void helpAndVersion() {
        const CtlParse help = parseCtlArguments({"zr58ctl", "--help"});
        QCOMPARE(help.exitStatus, std::optional<int>(kDone));
        // The spaces on both sides matter: without the trailing one, "  1" would also be found in
        // "  130 ".
        for (const char* status :
             {"  0 ", "  1 ", "  2 ", "  3 ", "  4 ", "  5 ", "  6 ", "  130 "}) {
            QVERIFY2(help.text.contains(QLatin1String(status)), status);
        }
        // --version wins over a command on the same line. The number itself is not checked, so a
        // new version leaves this test alone.
        const CtlParse version = parseCtlArguments({"zr58ctl", "--version", "info"});
        QCOMPARE(version.exitStatus, std::optional<int>(kDone));
        QVERIFY(version.text.startsWith(QLatin1String("zr58ctl ")));
    }
};

// Runs under QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(CtlCommandLineTest)
#include "tst_ctlcommandline.moc"
