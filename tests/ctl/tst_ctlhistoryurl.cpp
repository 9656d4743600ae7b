// Where zr58ctl keeps the history and the ledger, as a real process: --history-url and
// ZR58_HISTORY_URL beside --history-dir and ZR58_HISTORY_DIR (an option wins over a
// variable, the URL variable over the folder variable, an empty variable is as unset),
// the refusals made before anything is opened (both options, a URL with a password, a URL
// that is none), and a folder's rules that a URL has no folder for.

#include <QtTest>
#include <memory>

#include "ctl_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Nothing listens on port 1 of the loopback: no test reaches any server but its own.
const QString kUnreachableUrl = QStringLiteral("postgresql://bench@127.0.0.1:1/zr58");
const QByteArray kSecret = "s3cret-Pa55";

}  // namespace

class TestCtlHistoryUrl : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<CtlFixture> f;

    // "@A" and "@B" name two folders of the scratch folder, "@URL" the unreachable server.
    QString expanded(QString text) const {
        text.replace(QStringLiteral("@URL"), kUnreachableUrl);
        text.replace(QStringLiteral("@A"), f->path(QStringLiteral("A")));
        text.replace(QStringLiteral("@B"), f->path(QStringLiteral("B")));
        return text;
    }
    QProcessEnvironment environmentOf(const QStringList& variables) const {
        QProcessEnvironment environment;
        for (const QString& variable : variables) {
            environment.insert(variable.section(QLatin1Char('='), 0, 0),
                               expanded(variable.section(QLatin1Char('='), 1)));
        }
        return environment;
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<CtlFixture>();
        QVERIFY(f->isValid());
        for (const char* name : {"A", "B"}) QVERIFY(QDir().mkpath(f->path(QLatin1String(name))));
    }
    void cleanup() { f.reset(); }

    // Which store a run uses: the history command names it; a folder is listed, a server
    // that is not there is named in the refusal and no folder is touched.
    void locationChosen_data() {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("used");  // "@A", "@B" or "@URL"
        QTest::newRow("folder variable")
            << QStringList{"ZR58_HISTORY_DIR=@A"} << QStringList{} << "@A";
        QTest::newRow("empty url variable")
            << QStringList{"ZR58_HISTORY_URL=", "ZR58_HISTORY_DIR=@A"} << QStringList{} << "@A";
        QTest::newRow("blank url variable")
            << QStringList{"ZR58_HISTORY_URL=  ", "ZR58_HISTORY_DIR=@A"} << QStringList{} << "@A";
        QTest::newRow("folder option over url variable")
            << QStringList{"ZR58_HISTORY_URL=@URL"} << QStringList{"--history-dir", "@B"} << "@B";
        QTest::newRow("url variable over folder variable")
            << QStringList{"ZR58_HISTORY_URL=@URL", "ZR58_HISTORY_DIR=@A"} << QStringList{}
            << "@URL";
        QTest::newRow("url option over folder variable")
            << QStringList{"ZR58_HISTORY_DIR=@A"} << QStringList{"--history-url", "@URL"} << "@URL";
        QTest::newRow("url option over url variable")
            << QStringList{"ZR58_HISTORY_URL=postgresql://other@127.0.0.1:1/elsewhere"}
            << QStringList{"--history-url", "@URL"} << "@URL";
    }
    void locationChosen() {
        QFETCH(QStringList, variables);
        QFETCH(QStringList, options);
        QFETCH(QString, used);
        QStringList arguments{"history", "--json"};
        for (const QString& option : options) arguments << expanded(option);
        const CtlRun run = f->run(arguments, {}, environmentOf(variables));
        QVERIFY2(run.finished, qPrintable(run.describe()));
        if (used != QLatin1String("@URL")) {
            QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
            QString error;
            const std::optional<QJsonObject> json = jsonObjectOf(run.out, &error);
            QVERIFY2(json, qPrintable(error));
            QCOMPARE(json->value(QStringLiteral("history")).toString(), expanded(used));
            return;
        }
        // The server is not there: the run says so, naming it, and falls back on no folder.
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY2(run.errText().contains(kUnreachableUrl), qPrintable(run.describe()));
        QVERIFY2(!run.outText().contains(f->path(QStringLiteral("A"))), qPrintable(run.describe()));
        QVERIFY2(!run.errText().contains(f->path(QStringLiteral("A"))), qPrintable(run.describe()));
    }

    // Refused as a mistake of the command line (status 2), before anything is opened; a
    // password given in a URL is never repeated.
    void locationRefused_data() {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        QTest::newRow("both options")
            << QStringList{}
            << QStringList{"history", "--history-dir", "@A", "--history-url", "@URL"} << "не оба";
        QTest::newRow("password in the option")
            << QStringList{}
            << QStringList{"read", "--history-url",
                           "postgresql://bench:" + QString::fromLatin1(kSecret) +
                               "@127.0.0.1:1/zr58"}
            << "пароль";
        QTest::newRow("password in the query")
            << QStringList{}
            << QStringList{"ledger", "--history-url",
                           "postgresql://bench@127.0.0.1:1/zr58?password=" +
                               QString::fromLatin1(kSecret)}
            << "пароль";
        QTest::newRow("password in the variable")
            << QStringList{"ZR58_HISTORY_URL=postgres://bench:" + QString::fromLatin1(kSecret) +
                           "@127.0.0.1:1/zr58"}
            << QStringList{"history"} << "ZR58_HISTORY_URL";
        QTest::newRow("a folder given as url")
            << QStringList{} << QStringList{"history", "--history-url", "@A"} << "postgresql://";
        QTest::newRow("empty url option")
            << QStringList{} << QStringList{"history", "--history-url", ""} << "--history-url";
        QTest::newRow("blank url option")
            << QStringList{} << QStringList{"history", "--history-url", " "} << "--history-url";
    }
    void locationRefused() {
        QFETCH(QStringList, variables);
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        QStringList expandedArguments;
        for (const QString& argument : arguments) expandedArguments << expanded(argument);
        const CtlRun run = f->run(expandedArguments, {}, environmentOf(variables));
        QVERIFY2(run.endedWith(2), qPrintable(run.describe()));
        QVERIFY2(run.errText().contains(named), qPrintable(run.describe()));
        QVERIFY2(!run.err.contains(kSecret) && !run.out.contains(kSecret),
                 qPrintable(run.describe()));
    }

    // A command that keeps no history is not stopped by a URL it would not use.
    void unusedVariableStopsNothing() {
        const QString file =
            f->writeSettingsFile(QStringLiteral("a.zrs"), defaultSimMemory({}), 0x0401);
        const QProcessEnvironment environment = environmentOf(
            {"ZR58_HISTORY_URL=postgresql://bench:" + QString::fromLatin1(kSecret) + "@h/zr58"});
        for (const QStringList& arguments : {QStringList{"keys"}, QStringList{"show", file}}) {
            const CtlRun run = f->run(arguments, {}, environment);
            QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        }
    }

    // An output inside the history folder is refused; a database has no folder, so the
    // same path is no history's while the URL is used.
    void historyFolderRuleForFoldersOnly() {
        QVERIFY(QDir().mkpath(f->path(QStringLiteral("A/580123"))));
        const QString inside = f->path(QStringLiteral("A/580123/report.csv"));
        const QString check =
            f->writeSettingsFile(QStringLiteral("a.zrs"), defaultSimMemory({}), 0x0401);
        CtlRun run = f->run({"history", "--check", check, "--report", inside, "--history-dir",
                             f->path(QStringLiteral("A"))});
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY2(run.errText().contains(QStringLiteral("в папке истории настроек")),
                 qPrintable(run.describe()));
        run = f->run(
            {"history", "--check", check, "--report", inside, "--history-url", kUnreachableUrl}, {},
            environmentOf({"ZR58_HISTORY_DIR=@A"}));
        QVERIFY2(run.finished, qPrintable(run.describe()));
        QVERIFY2(!run.errText().contains(QStringLiteral("в папке истории настроек")),
                 qPrintable(run.describe()));
        QVERIFY2(run.errText().contains(kUnreachableUrl), qPrintable(run.describe()));
        QVERIFY(!QFileInfo::exists(inside));
    }
};

QTEST_GUILESS_MAIN(TestCtlHistoryUrl)
#include "tst_ctlhistoryurl.moc"
