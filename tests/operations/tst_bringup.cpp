// Bring-up end to end against the simulated taximeter of each firmware generation.
#include "linkrig.h"
#include "operations/bringup.h"

using namespace zr58;
using namespace zr58::test;

namespace {
QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }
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
        QTest::newRow("1.6") << 0x0106u << -1 << 0x0106u << Hex("bfc1") << "отсутствует"
                             << "отсутствует";
        QTest::newRow("1.8") << 0x0108u << -1 << 0x0108u << Hex("bfc1") << "отсутствует"
                             << "отсутствует";
        QTest::newRow("2.2 reads, box absent")
            << 0x0202u << -1 << 0x0202u << Hex("bfc1") << "отсутствует"
            << "отсутствует";
        QTest::newRow("2.3") << 0x0203u << -1 << 0x0203u << Hex("bfc1") << "001234"
                             << "отсутствует";
        QTest::newRow("2.5") << 0x0205u << -1 << 0x0205u << Hex("bfc1") << "001234"
                             << "отсутствует";
        QTest::newRow("2.9") << 0x0209u << -1 << 0x0209u << Hex("bfc1") << "001234"
                             << "отсутствует";
        QTest::newRow("3.0") << 0x0300u << -1 << 0x0300u << Hex("bfc1803f0d") << "001234"
                             << "отсутствует";
        QTest::newRow("3.6") << 0x0306u << -1 << 0x0306u << Hex("bfc1803f0d") << "001234"
                             << "отсутствует";
        QTest::newRow("4.1") << 0x0401u << -1 << 0x0401u << Hex("bfc1803f0d") << "001234"
                             << "отсутствует";
        QTest::newRow("3.7 from a damaged block")
            << 0x0307u << 0xFFFF << 0x0307u << Hex("bfc1803f0d") << "001234"
            << "0x1A2B";
        QTest::newRow("block says 4.1, identification 3.7")
            << 0x0307u << 0x0401 << 0x0307u << Hex("bfc1803f0d") << "001234"
            << "0x1A2B";
        QTest::newRow("4.2") << 0x0402u << -1 << 0x0402u << Hex("bfc1803f0d") << "001234"
                             << "отсутствует";
    }
    void generations() {
        QFETCH(uint, firmware);
        QFETCH(int, blockWord);
        QFETCH(uint, settled);
        QFETCH(QByteArray, wire);
        QFETCH(QString, serialBox);
        QFETCH(QString, crcBox);
        sim::Options options;
        options.firmware = uint16_t(firmware);
        if (blockWord >= 0) options.blockWord = uint16_t(blockWord);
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
        QCOMPARE(result.serialBox.value_or(QString()), serialBox);
        QCOMPARE(result.crcBox.value_or(QString()), crcBox);
        QCOMPARE(result.serialText, QStringLiteral("001234"));
        const int read = wire.size() > 2 ? 76 : 63;
        QCOMPARE(block.bytes(0, read), rig.memory(0, read));
        QCOMPARE(block.bytes(read, 78 - read), QByteArray(78 - read, '\0'));
        QVERIFY(!rig.link->tmrConnActions().enabled());
    }

    void failures_data() {
        QTest::addColumn<uint>("firmware");
        QTest::addColumn<int>("blockWord");
        QTest::addColumn<int>("answered");  // reads answered before silence
        QTest::addColumn<int>("status");
        QTest::newRow("first read")
            << 0x0401u << -1 << 0 << int(BringUpResult::Status::FirstReadFailed);
        QTest::newRow("second read")
            << 0x0401u << -1 << 2 << int(BringUpResult::Status::SecondReadFailed);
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
        QCOMPARE(int(result.status), status);
        QCOMPARE(resets.count(), 0);  // the caller resets after its message
        QVERIFY(!rig.link->tmrConnActions().enabled());
        rig.link->ResetLink();
        QCOMPARE(rig.link->state(), LinkState::WaitHello);
        QVERIFY(rig.link->tmrConnActions().enabled());
        // The taximeter's next hello leads to a login and a bring-up that succeeds.
        rig.taximeter->stopAnsweringAfter(sim::kNoLimit);
        if (blockWord >= 0) return;
        QSignalSpy due(rig.link.get(), &DeviceLink::bringUpDue);
        QVERIFY(due.wait(5000));
        QCOMPARE(BringUpDevice(*rig.link, block, fw).status, BringUpResult::Status::Ready);
    }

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
        QTest::newRow("-serial") << QStringList{"zr58-config", "-serial"} << "001234" << true
                                 << 1234;
        QTest::newRow("-SERIAL") << QStringList{"zr58-config", "-SERIAL"} << "001234" << true
                                 << 1234;
        QTest::newRow("second argument")
            << QStringList{"zr58-config", "--port", "-serial"} << "001234" << false << -1;
        QTest::newRow("none") << QStringList{"zr58-config"} << "001234" << false << -1;
        QTest::newRow("no serial read")
            << QStringList{"zr58-config", "-serial"} << "" << true << -1;
        QTest::newRow("not digits")
            << QStringList{"zr58-config", "-serial"} << "0012:4" << true << -1;
    }
    void serialMode() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, serial);
        QFETCH(bool, requested);
        QFETCH(int, code);
        const SerialMode mode = SerialModeExit(arguments, serial);
        QCOMPARE(mode.requested, requested);
        QCOMPARE(mode.code.value_or(-1), code);
    }
};

QTEST_GUILESS_MAIN(TestBringUp)
#include "tst_bringup.moc"
