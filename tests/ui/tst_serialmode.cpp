// The production mode, run as the real programs: zr58-config against zr58-sim.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "core/firmware.h"
#include "storage/settingshistory.h"
#include "window_fixture.h"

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

    // zr58-config with its home in the scratch folder: it writes its preferences when it
    // closes.
    void startTool(QProcess& tool, const QStringList& arguments) {
        tool.setProcessEnvironment(
            zr58::test::programEnvironment(m_dir.filePath(QStringLiteral("home"))));
        tool.start(QStringLiteral(ZR58_CONFIG_PATH), arguments);
    }

    void stopSimulator() {
        m_sim.terminate();
        m_sim.waitForFinished(3000);
    }

private Q_SLOTS:
    void exitsWithSerial_data() {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("historySerial");  // the window shows no serial for 2.2
        QTest::newRow("-serial, 4.1") << "-serial"
                                      << "4.1"
                                      << "001234";
        QTest::newRow("-SERIAL, 2.2 hides the box but reads") << "-SERIAL"
                                                              << "2.2" << QString();
    }
    void exitsWithSerial() {
        QFETCH(QString, flag);
        QFETCH(QString, firmware);
        QFETCH(QString, historySerial);
        startSimulator({"--firmware", firmware, "--serial", "001234"});
        QProcess tool;
        startTool(tool, {flag, "--port", m_link});
        QVERIFY(tool.waitForFinished(15000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()), QStringLiteral("001234\n"));
        QCOMPARE(tool.exitCode(), 1234 & 0xFF);  // POSIX keeps the low 8 bits
        // The program's own log lines come only when asked for (QT_LOGGING_RULES).
        const QByteArray errors = tool.readAllStandardError();
        QVERIFY2(!errors.contains("zr58."), errors.constData());
        stopSimulator();
        // The taximeter read is kept in the settings history of the program's home.
        const zr58::SettingsHistory history(
            m_dir.filePath(QStringLiteral("home/.local/share/zr58-config/history")));
        const QList<zr58::HistoryEntry> entries = history.entries(historySerial);
        QVERIFY(!entries.isEmpty());
        QCOMPARE(zr58::FirmwareVersionText(entries.constFirst().firmware), firmware);
        QCOMPARE(entries.constFirst().event, zr58::HistoryEvent::Read);
    }

    // No box waits for a person: a failed bring-up is one line on standard error, and
    // the taximeter's next hello brings a new bring-up.
    void failedReadGoesOnWithoutABox() {
        startSimulator({"--firmware", "4.1", "--stop-after", "0", "--idle-drop", "600"});
        QProcess tool;
        startTool(tool, {"-serial", "--port", m_link});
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
        startTool(tool, {"-serial", "--port", m_link});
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

    // "-serial" elsewhere than first is ignored: the taximeter is read and then probed,
    // which the production mode never lives to do.
    void secondArgumentDoesNotCount() {
        const QString trace = m_dir.filePath(QStringLiteral("wire.log"));
        startSimulator({"--firmware", "4.1", "--trace", trace});
        QProcess tool;
        startTool(tool, {"--port", m_link, "-serial"});
        QVERIFY(tool.waitForStarted());
        QVERIFY(QTest::qWaitFor(
            [&] {
                QFile file(trace);
                if (!file.open(QIODevice::ReadOnly)) return false;
                // The bring-up's extended read, then a probe.
                const QByteArray wire = file.readAll();
                const qsizetype read = wire.indexOf("PC->TX 0x80 0x3F 0x0D");
                return read >= 0 && wire.indexOf("PC->TX 0x84\n", read) > read;
            },
            20000));
        QCOMPARE(tool.state(), QProcess::Running);
        QCOMPARE(tool.readAllStandardOutput(), QByteArray());
        tool.terminate();  // closes cleanly, without leaving the port's lock file behind
        QVERIFY(tool.waitForFinished(15000));
        stopSimulator();
    }
};

QTEST_GUILESS_MAIN(TestSerialMode)
#include "tst_serialmode.moc"
