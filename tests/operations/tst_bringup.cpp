// Bring-up end to end against the simulated taximeter of each firmware generation.
#include <QThread>

#include "link/serialportio.h"
#include "linkrig.h"
#include "operations/bringup.h"

using namespace zr58;
using namespace zr58::test;

namespace {
// Runs BringUpDevice over a real DeviceLink against a simulated taximeter, both held by LinkRig. A
// test starts the rig, waits for the login, then calls BringUpDevice and compares its result, the
// block it filled, the version it settled on and, for successful runs, the bytes the taximeter
// received. Other cases cut the answers short or pause the program in the middle of one. The last
// slots check the serial number's text form and the command line mode that returns it as an exit
// code, without a link.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }
}  // namespace

class TestBringUp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void generations_data() {
        QTest::addColumn<uint>("firmware");
        QTest::addColumn<int>("blockWord");  // -1: the firmware's own word
        QTest::addColumn<uint>("settled");
        QTest::addColumn<QByteArray>("wire");  // after the hello answer
        QTest::addColumn<QString>("serialBox");
        QTest::addColumn<QString>("crcBox");
        QTest::addColumn<bool>("pace");         // answers at the real byte rate
        QTest::addColumn<int>("identVersion");  // -1: the firmware's own version byte
        const QString absent = QStringLiteral("отсутствует");
        const QString serial = QStringLiteral("001234");
        auto row = [](const char* name, uint firmware, int blockWord, uint settled,
                      const char* wire, const QString& serialBox, const QString& crcBox,
                      bool pace = false, int identVersion = -1) {
            QTest::newRow(name) << firmware << blockWord << settled << hex(wire) << serialBox
                                << crcBox << pace << identVersion;
        };
        row("1.6", 0x0106, -1, 0x0106, "bfc1", absent, absent);
        row("1.8", 0x0108, -1, 0x0108, "bfc1", absent, absent);
        row("2.2 reads, box absent", 0x0202, -1, 0x0202, "bfc1", absent, absent);
        row("2.3", 0x0203, -1, 0x0203, "bfc1", serial, absent);
        row("2.5", 0x0205, -1, 0x0205, "bfc1", serial, absent);
        row("2.9", 0x0209, -1, 0x0209, "bfc1", serial, absent);
        row("3.0", 0x0300, -1, 0x0300, "bfc1803f0d", serial, absent);
        row("3.6", 0x0306, -1, 0x0306, "bfc1803f0d", serial, absent);
        row("4.1", 0x0401, -1, 0x0401, "bfc1803f0d", serial, absent);
        row("3.7 from a damaged block", 0x0307, 0xFFFF, 0x0307, "bfc1803f0d", serial,
            QStringLiteral("0x1A2B"));
        row("block says 4.1, identification 3.7", 0x0307, 0x0401, 0x0307, "bfc1803f0d", serial,
            QStringLiteral("0x1A2B"));
        row("4.2", 0x0402, -1, 0x0402, "bfc1803f0d", serial, absent);
        // A version byte the table rejects never replaces the block's valid version.
        row("block says 4.1, identification version 0x00", 0x0401, -1, 0x0401, "bfc1803f0d", serial,
            absent, false, 0x00);
        row("block says 3.7, identification version 0xFF", 0x0307, -1, 0x0307, "bfc1803f0d", serial,
            QStringLiteral("0x1A2B"), false, 0xFF);
        // At the real byte rate the next command goes out while a longer answer is still
        // coming in: 4.2 answers the 3-byte identification with its whole 8-byte record.
        row("4.1 paced", 0x0401, -1, 0x0401, "bfc1803f0d", serial, absent, true);
        row("4.2 paced, 8 bytes for 3", 0x0402, -1, 0x0402, "bfc1803f0d", serial, absent, true);
        row("2.5 paced", 0x0205, -1, 0x0205, "bfc1", serial, absent, true);
        row("3.7 from a damaged block, paced", 0x0307, 0xFFFF, 0x0307, "bfc1803f0d", serial,
            QStringLiteral("0x1A2B"), true);
    }
    void generations() {
        QFETCH(uint, firmware);
        QFETCH(int, blockWord);
        QFETCH(uint, settled);
        QFETCH(QByteArray, wire);
        QFETCH(QString, serialBox);
        QFETCH(QString, crcBox);
        QFETCH(bool, pace);
        QFETCH(int, identVersion);
        sim::Options options;
        options.firmware = uint16_t(firmware);
        if (blockWord >= 0) options.blockWord = uint16_t(blockWord);
        options.pace = pace;
        if (identVersion >= 0) options.identVersion = uint8_t(identVersion);
        LinkRig rig(options);
        QVERIFY(rig.start());
        QVERIFY(rig.waitLoggedIn());
        rig.taximeter->clearReceived();
        SettingsBlock block;
        block.setU8(77, 0x99);  // cleared before the read
        uint16_t fw = 0x0401;
        const BringUpResult result = BringUpDevice(*rig.link, block, fw);
        QCOMPARE(result.status, BringUpResult::Status::Ready);
        QCOMPARE(rig.taximeter->receivedFromPc(), wire);
        QCOMPARE(uint(fw), settled);
        QCOMPARE(result.identity.serial.value_or(QString()), serialBox);
        QCOMPARE(result.identity.crc.value_or(QString()), crcBox);
        QCOMPARE(result.serialText, QStringLiteral("001234"));
        const int read = wire.size() > 2 ? 76 : 63;
        QCOMPARE(block.bytes(0, read), rig.memory(0, read));
        QCOMPARE(block.bytes(read, 78 - read), QByteArray(78 - read, '\0'));
        QVERIFY(!rig.link->tmrConnActions().enabled());
    }

    // The program may be scheduled away right after it took the bytes it asked for, while
    // the rest of a longer answer is still on the line: the next command still waits for
    // that rest, however long the pause.
    void scheduledAwayInsideAnAnswer_data() {
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("30 ms") << 30;
        QTest::newRow("120 ms") << 120;
    }
    void scheduledAwayInsideAnAnswer() {
        QFETCH(int, pauseMs);
        sim::Options options;
        options.firmware = 0x0402;  // answers the 3-byte identification with 8 bytes
        options.pace = true;
        SerialPortIo* port = nullptr;
        // The factory hands ownership of the port to the rig and keeps a plain pointer, which the
        // test needs to connect to readyRead. The pointer is valid as long as the rig keeps the
        // port.
        LinkRig rig(options, false, [&port] {
            std::unique_ptr<SerialPortIo> made = createQtSerialPort();
            port = made.get();
            return made;
        });
        QVERIFY(rig.start());
        QVERIFY(rig.waitLoggedIn());
        QVERIFY(port);
        rig.taximeter->clearReceived();
        bool identAsked = false;
        bool paused = false;
        // Declared after the rig and the flags, so it is destroyed before them and its connections
        // end while the captured variables still exist.
        QObject context;
        connect(rig.taximeter.get(), &sim::Taximeter::pcByte, &context,
                [&](uint8_t byte) { identAsked = identAsked || byte == kIdentCommand; });
        // Connected after the link's own handler: runs once the link has taken the bytes.
        connect(port, &SerialPortIo::readyRead, &context, [&] {
            // Pauses once, at the first data that arrives after the taximeter has seen the
            // identification command and while the link is LoggedIn.
            if (!identAsked || paused || rig.link->state() != LinkState::LoggedIn) return;
            paused = true;
            QThread::msleep(ulong(pauseMs));  // the scheduler's doing, not a wait for anything
        });
        SettingsBlock block;
        uint16_t fw = 0x0401;
        const BringUpResult result = BringUpDevice(*rig.link, block, fw);
        // Without this check the test could pass without ever having paused.
        QVERIFY(paused);
        QCOMPARE(result.status, BringUpResult::Status::Ready);
        QCOMPARE(rig.taximeter->receivedFromPc(), hex("bfc1803f0d"));
        // The identification is asked for 3 bytes and sends 8. If the other 5 were taken for the
        // second read's answer, the bytes from offset 63 on would differ here.
        QCOMPARE(block.bytes(0, 76), rig.memory(0, 76));
    }

    void failures_data() {
        QTest::addColumn<uint>("firmware");
        QTest::addColumn<int>("blockWord");
        QTest::addColumn<int>("answered");  // reads answered before silence
        QTest::addColumn<int>("status");
        // The limit counts answers in wire order: block read, identification, second read. With 0
        // the first is missing, with 2 the third.
        QTest::newRow("first read")
            << 0x0401u << -1 << 0 << int(BringUpResult::Status::FirstReadFailed);
        QTest::newRow("second read")
            << 0x0401u << -1 << 2 << int(BringUpResult::Status::SecondReadFailed);
        // The block arrives with 0xFFFF as its version and the identification stays silent, so
        // there is no version to go on with.
        QTest::newRow("damaged, no identification")
            << 0x0401u << 0xFFFF << 1 << int(BringUpResult::Status::DamagedBlock);
    }
    void failures() {
        QFETCH(uint, firmware);
        QFETCH(int, blockWord);
        QFETCH(int, answered);
        QFETCH(int, status);
        sim::Options options;
        options.firmware = uint16_t(firmware);
        if (blockWord >= 0) options.blockWord = uint16_t(blockWord);
        LinkRig rig(options);
        QVERIFY(rig.start());
        QVERIFY(rig.waitLoggedIn());
        rig.taximeter->stopAnsweringAfter(answered);
        QSignalSpy resets(rig.link.get(), &DeviceLink::linkWasReset);
        SettingsBlock block;
        uint16_t fw = 0x0401;
        const BringUpResult result = BringUpDevice(*rig.link, block, fw);
        // The status travels through the table as an int, so the enum needs no metatype.
        QCOMPARE(int(result.status), status);
        QCOMPARE(resets.count(), 0);  // the caller resets after its message
        QVERIFY(!rig.link->tmrConnActions().enabled());
        // Does the caller's part: after a failed bring-up the timer stays off until this reset,
        // which puts the link back to waiting for a hello.
        rig.link->ResetLink();
        QCOMPARE(rig.link->state(), LinkState::WaitHello);
        QVERIFY(rig.link->tmrConnActions().enabled());
        // The taximeter's next hello leads to a login and a bring-up that succeeds.
        rig.taximeter->stopAnsweringAfter(sim::kNoLimit);
        // The row with the replaced version word ends here; the recovery below runs for the other
        // two.
        if (blockWord >= 0) return;
        // The spy is set up before the event loop runs again, so the signal can't slip by. wait()
        // runs the loop for up to 15 seconds.
        QSignalSpy due(rig.link.get(), &DeviceLink::bringUpDue);
        QVERIFY(due.wait(15000));
        QCOMPARE(BringUpDevice(*rig.link, block, fw).status, BringUpResult::Status::Ready);
    }

    // Adds each nibble to the character '0' without turning 10 to 15 into letters: 0xAB gives ":;"
    // and 0xF0 gives "?0".
    void byteDigits() {
        const uint8_t serial[] = {0x00, 0x12, 0x34};
        QCOMPARE(ByteDigitsText(serial, 3), QStringLiteral("001234"));
        const uint8_t odd[] = {0xAB, 0xF0};
        QCOMPARE(ByteDigitsText(odd, 2), QStringLiteral(":;?0"));
    }

    void serialMode_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<int>("code");  // -1: no code
        // The exit code is the number's value, so the leading zeros of "001234" vanish and 1234
        // remains. The option is matched in either case.
        QTest::newRow("-serial") << QStringList{"zr58-config", "-serial"} << "001234" << true
                                 << 1234;
        QTest::newRow("-SERIAL") << QStringList{"zr58-config", "-SERIAL"} << "001234" << true
                                 << 1234;
        // The option counts just as the first argument after the program name.
        QTest::newRow("second argument")
            << QStringList{"zr58-config", "--port", "-serial"} << "001234" << false << -1;
        QTest::newRow("none") << QStringList{"zr58-config"} << "001234" << false << -1;
        QTest::newRow("no serial read")
            << QStringList{"zr58-config", "-serial"} << "" << true << -1;
        // A colon is what ByteDigitsText makes of a nibble of 10, so a serial with such a byte
        // yields no code.
        QTest::newRow("not digits")
            << QStringList{"zr58-config", "-serial"} << "0012:4" << true << -1;
    }
    void serialMode() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, serial);
        QFETCH(bool, requested);
        QFETCH(int, code);
        QCOMPARE(serialModeRequested(arguments), requested);
        // The code is checked only in rows where the mode is requested; -1 stands in for a missing
        // code.
        if (requested) QCOMPARE(serialExitCode(serial).value_or(-1), code);
    }
};

QTEST_GUILESS_MAIN(TestBringUp)
#include "tst_bringup.moc"
