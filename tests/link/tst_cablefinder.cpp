// The D2XX lookup through a fake driver library built with the tests, and the check
// that spares the lookups where no USB serial device is there.
#include <QFile>
#include <QTemporaryDir>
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
        QVERIFY(!FindCablePort(&missing) || findCableInPortList());
    }

    // --ports all serves every port that is the cable, once, in a steady order.
    void everyCableAmongThePorts_data() {
        QTest::addColumn<QStringList>("ports");  // location=description
        QTest::addColumn<QStringList>("cables");
        QTest::newRow("none") << QStringList{"/dev/ttyS0=", "/dev/ttyACM0=Modem"} << QStringList{};
        QTest::newRow("several, listed out of order")
            << QStringList{"/dev/ttyUSB2=ZR-58 Interface", "/dev/ttyUSB0=FT232R USB UART",
                           "/dev/ttyUSB1=ZR-58 Interface"}
            << QStringList{"/dev/ttyUSB1", "/dev/ttyUSB2"};
        QTest::newRow("a port listed twice counts once")
            << QStringList{"COM7=ZR-58 Interface", "COM7=ZR-58 Interface"} << QStringList{"COM7"};
        QTest::newRow("a description only like the cable's")
            << QStringList{"/dev/ttyUSB0=ZR-58 Interface 2", "/dev/ttyUSB1=zr-58 interface"}
            << QStringList{};
    }
    void everyCableAmongThePorts() {
        QFETCH(QStringList, ports);
        QFETCH(QStringList, cables);
        QList<SerialPortListing> listed;
        for (const QString& port : ports) {
            listed.append(
                {port.section(QLatin1Char('='), 0, 0), port.section(QLatin1Char('='), 1)});
        }
        QCOMPARE(cablePortsAmong(listed), cables);
    }

    // The tty class of the device tree as Linux shows it: each entry a link to the
    // device's place; only a tty on a USB device can be the cable.
    void usbSerialDevicePresent_data() {
        QTest::addColumn<QStringList>("entries");  // name=link target
        QTest::addColumn<bool>("present");
        const QString console = QStringLiteral("tty0=../../devices/virtual/tty/tty0");
        const QString uart = QStringLiteral("ttyS0=../../devices/platform/serial8250/tty/ttyS0");
        QTest::newRow("no tty at all") << QStringList{} << false;
        QTest::newRow("consoles and a built-in port") << QStringList{console, uart} << false;
        QTest::newRow("a USB converter")
            << QStringList{console, uart,
                           QStringLiteral("ttyUSB0=../../devices/pci0000:00/0000:00:14.0/usb1/"
                                          "1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0")}
            << true;
        // Virtual consoles (most of the class) are passed over without a look at their place.
        QTest::newRow("virtual consoles are not looked at")
            << QStringList{QStringLiteral("tty7=../../devices/pci0000:00/usb1/1-2/tty/tty7")}
            << false;
        QTest::newRow("a USB modem-class device")
            << QStringList{QStringLiteral(
                   "ttyACM0=../../devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1:1.0/tty/ttyACM0")}
            << true;
    }
    void usbSerialDevicePresent() {
        QFETCH(QStringList, entries);
        QFETCH(bool, present);
        QTemporaryDir ttyClass;
        for (const QString& entry : std::as_const(entries)) {
            const QStringList parts = entry.split(u'=');
            QVERIFY(QFile::link(parts[1], ttyClass.filePath(parts[0])));
        }
#ifdef Q_OS_LINUX
        QCOMPARE(zr58::usbSerialDevicePresent(ttyClass.path()), present);
        // Without a device tree to ask, a device may be there.
        QVERIFY(zr58::usbSerialDevicePresent(ttyClass.filePath(QStringLiteral("missing"))));
#else
        Q_UNUSED(present);
        QVERIFY(zr58::usbSerialDevicePresent(ttyClass.path()));
#endif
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
