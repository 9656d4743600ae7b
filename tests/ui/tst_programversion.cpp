// --version of every program: the project's version, printed without a display.
#include <QProcess>
#include <QtTest>

// Runs each listed executable as a child process with --version and requires a normal exit, code 0
// and exactly one line on standard output: the name, a space and the version. The paths and the
// version are build-time macros, so the expected text follows the build.
class TestProgramVersion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void printsVersion_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::newRow("zr58-config") << QStringLiteral(ZR58_CONFIG_PATH) << "zr58-config";
        QTest::newRow("zr58-sim") << QStringLiteral(ZR58_SIM_PATH) << "zr58-sim";
    }
    void printsVersion() {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QProcess process;
        // As on a server over ssh: a window system plugin that cannot start would abort.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        process.start(program, {QStringLiteral("--version")});
        // waitForFinished is also false when the program could not be started, so a wrong path
        // fails here at once and a hung program after 15 seconds.
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
                 name + QLatin1Char(' ') + QStringLiteral(ZR58_VERSION) + QLatin1Char('\n'));
    }
};

QTEST_GUILESS_MAIN(TestProgramVersion)
#include "tst_programversion.moc"
