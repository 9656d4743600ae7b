// The D2XX lookup through a fake driver library built with the tests.
#include <QtTest>

#include "link/cablefinder.h"

using namespace zr58;

class TestCableFinder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void missingLibraryIsSilent() {
        D2xxLibrary missing(QStringLiteral("/nonexistent/libftd2xx.so"));
        QVERIFY(!missing.loaded());
        QVERIFY(!missing.comPortOf(kCableDescription));
        QVERIFY(!FindCablePort(&missing) || FindCableInPortList());
    }

    void lookup_data() {
        QTest::addColumn<QByteArray>("port");  // FAKE_FTDI_PORT; empty: no device
        QTest::addColumn<bool>("failPort");
        QTest::addColumn<QString>("expected");  // empty: no name
        QTest::addColumn<int>("closes");
        QTest::newRow("COM12") << QByteArray("12") << false << "COM12" << 1;
        QTest::newRow("COM5") << QByteArray("5") << false << "COM5" << 1;
        QTest::newRow("no COM port") << QByteArray("-1") << false << "" << 1;
        QTest::newRow("port query fails") << QByteArray("7") << true << "" << 1;
        QTest::newRow("no device") << QByteArray() << false << "" << 0;
    }
    void lookup() {
        QFETCH(QByteArray, port);
        QFETCH(bool, failPort);
        QFETCH(QString, expected);
        QFETCH(int, closes);
        if (port.isEmpty()) {
            qunsetenv("FAKE_FTDI_PORT");
        } else {
            qputenv("FAKE_FTDI_PORT", port);
        }
        if (failPort) {
            qputenv("FAKE_FTDI_FAIL_PORT", "1");
        } else {
            qunsetenv("FAKE_FTDI_FAIL_PORT");
        }
        D2xxLibrary library(QStringLiteral(FAKE_FTD2XX_PATH));
        QVERIFY(library.loaded());
        QLibrary probe(QStringLiteral(FAKE_FTD2XX_PATH));
        auto closeCount = reinterpret_cast<int (*)()>(probe.resolve("fake_close_count"));
        auto deviceOpen = reinterpret_cast<int (*)()>(probe.resolve("fake_device_open"));
        QVERIFY(closeCount && deviceOpen);
        const int before = closeCount();
        const std::optional<QString> name = library.comPortOf(kCableDescription);
        QCOMPARE(name.value_or(QString()), expected);
        QCOMPARE(closeCount() - before, closes);  // an opened device is always closed
        QCOMPARE(deviceOpen(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCableFinder)
#include "tst_cablefinder.moc"
