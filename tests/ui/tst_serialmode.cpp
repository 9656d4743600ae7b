// The production mode, run as the real programs: zr58-config against zr58-sim.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestSerialMode : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QProcess m_sim;
    QString m_link;

    void startSimulator(const QStringList& arguments) {
        m_link = m_dir.filePath(QStringLiteral("zr58"));
        m_sim.start(QStringLiteral(ZR58_SIM_PATH), QStringList{"--link", m_link} << arguments);
        QVERIFY(m_sim.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(m_link); }, 15000));
    }

    void stopSimulator() {
        m_sim.terminate();
        m_sim.waitForFinished(3000);
    }

private Q_SLOTS:
    void exitsWithSerial_data() {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("firmware");
        QTest::newRow("-serial, 4.1") << "-serial"
                                      << "4.1";
        QTest::newRow("-SERIAL, 2.2 hides the box but reads") << "-SERIAL"
                                                              << "2.2";
    }
    void exitsWithSerial() {
        QFETCH(QString, flag);
        QFETCH(QString, firmware);
        startSimulator({"--firmware", firmware, "--serial", "001234"});
        QProcess tool;
        tool.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        tool.start(QStringLiteral(ZR58_CONFIG_PATH), {flag, "--port", m_link});
        QVERIFY(tool.waitForFinished(15000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()), QStringLiteral("001234\n"));
        QCOMPARE(tool.exitCode(), 1234 & 0xFF);  // POSIX keeps the low 8 bits
        stopSimulator();
    }

    // No box waits for a person: a failed bring-up is one line on standard error, and
    // the taximeter's next hello brings a new bring-up.
    void failedReadGoesOnWithoutABox() {
        startSimulator({"--firmware", "4.1", "--stop-after", "0", "--idle-drop", "600"});
        QProcess tool;
        tool.start(QStringLiteral(ZR58_CONFIG_PATH), {"-serial", "--port", m_link});
        QVERIFY(tool.waitForStarted());
        const QByteArray line =
            QStringLiteral(
                "Инициализация: Ошибка чтения параметров таксометра, подключите его "
                "еще раз\n")
                .toUtf8();
        QByteArray errors;
        QVERIFY(QTest::qWaitFor(
            [&] {
                errors += tool.readAllStandardError();
                return errors.count(line) >= 2;
            },
            30000));
        QCOMPARE(tool.state(), QProcess::Running);
        QCOMPARE(tool.readAllStandardOutput(), QByteArray());
        tool.terminate();  // closes cleanly, without leaving the port's lock file behind
        QVERIFY(tool.waitForFinished(15000));
        stopSimulator();
    }

    // A serial number that is not a decimal number (here none: the identification goes
    // unanswered) ends the process with status -1, 255 on POSIX, and nothing on standard
    // output.
    void serialNotReadEndsWithFailure() {
        startSimulator({"--firmware", "4.1", "--ident-silent"});
        QProcess tool;
        tool.start(QStringLiteral(ZR58_CONFIG_PATH), {"-serial", "--port", m_link});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 255);
        QCOMPARE(tool.readAllStandardOutput(), QByteArray());
        const QString errors = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(errors.contains(
                     QStringLiteral("«» не является целым числом: серийный номер не прочитан\n")),
                 qPrintable(errors));
        stopSimulator();
    }

    void secondArgumentDoesNotCount() {
        startSimulator({"--firmware", "4.1"});
        QProcess tool;
        tool.start(QStringLiteral(ZR58_CONFIG_PATH), {"--port", m_link, "-serial"});
        QVERIFY(tool.waitForStarted());
        QVERIFY(!tool.waitForFinished(3000));  // connected and still running
        QCOMPARE(tool.readAllStandardOutput(), QByteArray());
        tool.terminate();  // closes cleanly, without leaving the port's lock file behind
        QVERIFY(tool.waitForFinished(15000));
        stopSimulator();
    }
};

QTEST_GUILESS_MAIN(TestSerialMode)
#include "tst_serialmode.moc"
