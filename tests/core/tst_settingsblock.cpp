// Field encodings of the settings image: byte order, impulses pair, wait speed, boarding word.
#include <QtTest>

#include "core/settingsblock.h"

using namespace zr58;

// Each test fills a fresh block through one accessor and reads it through another, so a change to
// either side of an encoding shows up here.
class TestSettingsBlock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void byteOrder() {
        SettingsBlock b;
        // Ordinary fields are little-endian, so 0x1234 puts 0x34 at the field's offset and 0x12
        // one byte after it.
        b.setU16(Field::BasePrice, 0x1234);
        b.setU32(Field::FiscCntPrice, 0xA1B2C3D4);
        b.setFirmwareWord(0x0401);
        QCOMPARE(b.u8(Field::BasePrice), uint8_t(0x34));
        QCOMPARE(b.u8(Field::BasePrice + 1), uint8_t(0x12));
        QCOMPARE(b.u16(Field::BasePrice), uint16_t(0x1234));
        QCOMPARE(b.u8(Field::FiscCntPrice), uint8_t(0xD4));
        QCOMPARE(b.u32(Field::FiscCntPrice), 0xA1B2C3D4u);
        QCOMPARE(b.u8(16), uint8_t(0x04));  // firmware word high byte first
        QCOMPARE(b.u8(17), uint8_t(0x01));
        QCOMPARE(b.firmwareWord(), uint16_t(0x0401));
    }

    void regionsAndRuns() {
        SettingsBlock b;
        // Each byte holds its own offset, so a value read back tells where it came from: 75 at
        // index 11 places the start of Extra at offset 64.
        for (int i = 0; i < kBlockSize; ++i) b.setU8(i, uint8_t(i));
        QCOMPARE(b.region(Regions::Option), b.bytes(18, 8));
        QCOMPARE(uint8_t(b.region(Regions::Extra).at(11)), uint8_t(75));
        QCOMPARE(b.bytes(70, 20).size(), 8);            // clipped at the end of the image
        b.setBytes(76, QByteArray("\x01\x02\x03", 3));  // only 76 and 77 exist
        QCOMPARE(b.u8(77), uint8_t(2));
    }

    // The impulse count n is split so that 9 * a + b gives it back, with a = n / 10 rounded down.
    // For 6004, a is 600 and b is 6004 - 5400 = 604; below 10, a is 0 and b carries the whole
    // count.
    void impulsesWrite_data() {
        QTest::addColumn<uint>("n");
        QTest::addColumn<uint>("a");
        QTest::addColumn<uint>("b");
        QTest::newRow("6000") << 6000u << 600u << 600u;
        QTest::newRow("6004") << 6004u << 600u << 604u;
        QTest::newRow("6005") << 6005u << 600u << 605u;
        QTest::newRow("30000") << 30000u << 3000u << 3000u;
        QTest::newRow("61000") << 61000u << 6100u << 6100u;
        QTest::newRow("9") << 9u << 0u << 9u;
    }
    void impulsesWrite() {
        QFETCH(uint, n);
        QFETCH(uint, a);
        QFETCH(uint, b);
        SettingsBlock block;
        SetImpulsesPerKm(block, n);
        QCOMPARE(uint(block.u16(Field::ImpulsesPerKmA)), a);
        QCOMPARE(uint(block.u16(Field::ImpulsesPerKmB)), b);
        QCOMPARE(ImpulsesPerKm(block), n);
    }

    void impulsesRead_data() {
        QTest::addColumn<uint>("a");
        QTest::addColumn<uint>("b");
        QTest::addColumn<uint>("shown");
        QTest::newRow("cleared block shows 1") << 0u << 0u << 1u;
        // 9 * 7282 + 10 is 65548, which wraps to 12.
        QTest::newRow("modulo 65536") << 7282u << 10u << ((9u * 7282u + 10u) % 65536u);
        // 9 * 7281 + 7 is exactly 65536 and wraps to 0, which is shown as 1 just like the cleared
        // block.
        QTest::newRow("exactly 65536 shows 1") << 7281u << 7u << 1u;
        QTest::newRow("plain") << 600u << 604u << 6004u;
    }
    void impulsesRead() {
        QFETCH(uint, a);
        QFETCH(uint, b);
        QFETCH(uint, shown);
        SettingsBlock block;
        block.setU16(Field::ImpulsesPerKmA, uint16_t(a));
        block.setU16(Field::ImpulsesPerKmB, uint16_t(b));
        QCOMPARE(ImpulsesPerKm(block), shown);
    }

    // The read-back column fits code * 3600 / n rounded to the nearest whole: 30 * 3600 / 6004 is
    // 17.99 and shows as 18. With 100 impulses one code step is worth 36, so 18 cannot be held and
    // comes back as 36.
    void waitSpeed_data() {
        QTest::addColumn<uint>("n");
        QTest::addColumn<uint>("speed");
        QTest::addColumn<uint>("code");
        QTest::addColumn<uint>("shownAgain");
        QTest::newRow("6004 at 18 is whole: 30, not 31") << 6004u << 18u << 30u << 18u;
        QTest::newRow("6000 at 18") << 6000u << 18u << 30u << 18u;
        QTest::newRow("6000 at 10") << 6000u << 10u << 17u << 10u;
        QTest::newRow("5000 at 20") << 5000u << 20u << 28u << 20u;
        QTest::newRow("61000 at 190") << 61000u << 190u << 3218u << 190u;
        QTest::newRow("coarse 100 at 18 shows 36") << 100u << 18u << 1u << 36u;
        QTest::newRow("speed 0") << 6000u << 0u << 0u << 0u;
    }
    void waitSpeed() {
        QFETCH(uint, n);
        QFETCH(uint, speed);
        QFETCH(uint, code);
        QFETCH(uint, shownAgain);
        QCOMPARE(uint(WaitSpeedCodeFor(n, speed)), code);
        QCOMPARE(WaitSpeedOf(uint16_t(code), n), shownAgain);
    }

    // Every speed comes back unchanged for sensors of 6000 impulses and more.
    void waitSpeedRoundTrip() {
        // At 6000 impulses a code step is worth 3600 / 6000 = 0.6, less than one unit of speed,
        // and more impulses make it finer. That is why whole speeds can survive the trip from this
        // count upwards.
        for (uint n : {6000u, 6004u, 8000u, 30000u, 61000u}) {
            for (uint s = 0; s <= 190; ++s) {
                QCOMPARE(WaitSpeedOf(WaitSpeedCodeFor(n, s), n), s);
            }
        }
    }

    // The price is the word divided by 80 with the remainder dropped, so low flag bits do not
    // disturb it: 0x0321 is 801 and gives 10, 0xFFF5 is 65525 and gives 819.
    void boardingWord_data() {
        QTest::addColumn<uint>("word");
        QTest::addColumn<uint>("price");
        QTest::newRow("0x0321") << 0x0321u << 10u;
        QTest::newRow("0xFFF5: 819 with flags") << 0xFFF5u << 819u;
        QTest::newRow("65 * 80") << 5200u << 65u;
        QTest::newRow("flags only") << 0x0005u << 0u;
    }
    void boardingWord() {
        QFETCH(uint, word);
        QFETCH(uint, price);
        QCOMPARE(BoardingPriceOf(uint16_t(word)), price);
    }
};

QTEST_GUILESS_MAIN(TestSettingsBlock)
#include "tst_settingsblock.moc"
