// Ending the tool with SIGTERM or SIGINT, run as the real programs: zr58-config against
// zr58-sim. The tool closes as by its close button: the port and its lock file are
// released and the preferences are written.
#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "window_fixture.h"

namespace {

// Where the serial port library keeps the lock file of a device path: the first lock
// folder that exists.
QStringList lockFileCandidates(const QString& device) {
    QString name = device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QStringList paths;
    for (const char* folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                               "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock"}) {
        paths << QString::fromLatin1(folder) + QStringLiteral("/LCK..") + name;
    }
    return paths;
}

QString existingLockFile(const QString& device) {
    for (const QString& path : lockFileCandidates(device))
        if (QFileInfo::exists(path)) return path;
    return {};
}

}  // namespace

class TestTermination : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signalClosesCleanly_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void signalClosesCleanly() {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("zr58"));
        const QString trace = dir.filePath(QStringLiteral("wire.log"));
        QProcess sim;
        sim.start(QStringLiteral(ZR58_SIM_PATH), {"--link", link, "--trace", trace});
        QVERIFY(sim.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(link).isSymLink(); }, 15000));

        const QString home = dir.filePath(QStringLiteral("home"));
        const QString config = home + QStringLiteral("/.config");
        QVERIFY(QDir().mkpath(config));
        QProcess tool;
        tool.setProcessEnvironment(zr58::test::programEnvironment(home));
        tool.start(QStringLiteral(ZR58_CONFIG_PATH), {"--port", link});
        QVERIFY(tool.waitForStarted());
        // Connected and read: the extended read of the bring-up is on the wire.
        QVERIFY(QTest::qWaitFor(
            [&] {
                QFile file(trace);
                return file.open(QIODevice::ReadOnly) &&
                       file.readAll().contains("PC->TX 0x80 0x3F 0x0D");
            },
            20000));
        const QString lock = existingLockFile(link);
        const QString preferences = QDir(config).filePath(QStringLiteral("zr-58e_st.ini"));
        QVERIFY(QFileInfo::exists(preferences));  // written at start
        const QDateTime old(QDate(2000, 1, 1), QTime(0, 0));
        {
            QFile file(preferences);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }

        QCOMPARE(::kill(pid_t(tool.processId()), signal), 0);
        QVERIFY(tool.waitForFinished(20000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 0);
        QVERIFY2(QFileInfo(preferences).lastModified() > old, "preferences not written");
        if (lock.isEmpty()) {
            sim.terminate();
            sim.waitForFinished();
            QSKIP("no lock folder is writable here: the port takes no lock file");
        }
        QVERIFY2(!QFileInfo::exists(lock), qPrintable(lock));
        sim.terminate();
        QVERIFY(sim.waitForFinished(15000));
    }
};

QTEST_GUILESS_MAIN(TestTermination)
#include "tst_termination.moc"
