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
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(m_link); }, 5000));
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

    void secondArgumentDoesNotCount() {
        startSimulator({"--firmware", "4.1"});
        QProcess tool;
        tool.start(QStringLiteral(ZR58_CONFIG_PATH), {"--port", m_link, "-serial"});
        QVERIFY(tool.waitForStarted());
        QVERIFY(!tool.waitForFinished(3000));  // connected and still running
        QCOMPARE(tool.readAllStandardOutput(), QByteArray());
        tool.kill();
        tool.waitForFinished();
        stopSimulator();
    }
};

QTEST_GUILESS_MAIN(TestSerialMode)
#include "tst_serialmode.moc"
