// Settings file bytes: kinds by firmware, sections, short files and refusals.
#include <QtTest>
#include <random>

#include "core/settingsfile.h"

using namespace zr58;

namespace {
// Bytes climb by 3 from the seed and wrap at 256, so with seed 200 byte 19 is 257 - 256 = 1. Two
// blocks with different seeds differ at every filled offset, which makes a byte taken from the
// wrong block or left uncopied visible.
SettingsBlock patterned(uint8_t seed) {
    SettingsBlock b;
    for (int i = 0; i < kDeviceBytes; ++i) b.setU8(i, uint8_t(seed + i * 3));
    return b;
}
}  // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Lengths are the 3 header bytes plus the sections of the kind: 3 + 14 = 17, then 8 + 16 more
    // make 41, and 12 more make 53. The rows sit on both sides of the switches at 0x0205 and
    // 0x0300.
    void kinds_data() {
        QTest::addColumn<uint>("fw");
        QTest::addColumn<char>("kind");
        QTest::addColumn<int>("length");
        QTest::newRow("1.8") << 0x0108u << '1' << 17;
        QTest::newRow("2.4") << 0x0204u << '1' << 17;
        QTest::newRow("2.5") << 0x0205u << '2' << 41;
        QTest::newRow("0x02FF") << 0x02FFu << '2' << 41;
        QTest::newRow("3.0") << 0x0300u << '3' << 53;
        QTest::newRow("4.1") << 0x0401u << '3' << 53;
    }
    void kinds() {
        QFETCH(uint, fw);
        QFETCH(char, kind);
        QFETCH(int, length);
        const QByteArray file = encodeSettingsFile(patterned(1), uint16_t(fw));
        QCOMPARE(file.size(), length);
        QCOMPARE(file.left(2), QByteArray("ZR"));
        QCOMPARE(file.at(2), kind);
    }

    void layoutAndRoundTrip() {
        const SettingsBlock source = patterned(7);
        const QByteArray file = encodeSettingsFile(source, 0x0401);
        // Sections follow the header without gaps, though their places in the image have gaps
        // between them: image offset 18 lands at file offset 17.
        QCOMPARE(file.mid(3, 14), source.bytes(0, 14));
        QCOMPARE(file.mid(17, 8), source.bytes(18, 8));
        QCOMPARE(file.mid(25, 16), source.bytes(40, 16));
        QCOMPARE(file.mid(41, 12), source.bytes(64, 12));

        SettingsBlock target = patterned(100);
        const SettingsBlock before = target;
        uint16_t fw = 0x0401;
        QCOMPARE(decodeSettingsFile(file, target, fw), DecodeStatus::Loaded);
        QCOMPARE(fw, uint16_t(0x0401));
        for (int i = 0; i < kBlockSize; ++i) {
            // These are image offsets. The rest, including the firmware word at 16 and 17, must
            // keep what the target held before.
            const bool carried =
                i <= 13 || (i >= 18 && i <= 25) || (i >= 40 && i <= 55) || (i >= 64 && i <= 75);
            QCOMPARE(target.u8(i), carried ? source.u8(i) : before.u8(i));
        }
    }

    void kindOneKeepsOtherSections() {
        SettingsBlock target = patterned(50);
        const SettingsBlock before = target;
        uint16_t fw = 0x0401;
        QCOMPARE(decodeSettingsFile(encodeSettingsFile(patterned(9), 0x0204), target, fw),
                 DecodeStatus::Loaded);
        QCOMPARE(target.bytes(0, 14), patterned(9).bytes(0, 14));
        // Offsets 14 to 77 are the whole rest of the image, including sections that only kinds 2
        // and 3 carry.
        QCOMPARE(target.bytes(14, 64), before.bytes(14, 64));
        QCOMPARE(fw, uint16_t(0x0401));  // a known version is kept
    }

    void refused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("status");
        // With the 3 header bytes this makes 53, enough for the longest kind, so a refusal comes
        // from the header and not from the length.
        QByteArray body(50, '\x55');
        QTest::newRow("small magic") << QByteArray("zr2") + body << int(DecodeStatus::BadHeader);
        QTest::newRow("kind 0") << QByteArray("ZR0") + body << int(DecodeStatus::UnknownKind);
        QTest::newRow("kind 4") << QByteArray("ZR4") + body << int(DecodeStatus::UnknownKind);
        // The magic is right but the kind byte is absent, which counts as a bad header and not as
        // a truncated file.
        QTest::newRow("two bytes") << QByteArray("ZR") << int(DecodeStatus::BadHeader);
        QTest::newRow("empty") << QByteArray() << int(DecodeStatus::BadHeader);
    }
    void refused() {
        QFETCH(QByteArray, file);
        QFETCH(int, status);
        SettingsBlock target = patterned(3);
        const SettingsBlock before = target;
        uint16_t fw = 0;
        QCOMPARE(int(decodeSettingsFile(file, target, fw)), status);
        // A refused file must leave both outputs alone, the block as well as the firmware word.
        QCOMPARE(target, before);
        QCOMPARE(fw, uint16_t(0));
    }

    // A file cut anywhere after its header is damaged: nothing of it reaches the block.
    void cutFileRefused_data() {
        QTest::addColumn<uint16_t>("fw");
        QTest::addColumn<int>("length");
        // One firmware for each file kind. Lengths run from the bare header to one byte short of
        // whole, which gives 14 + 38 + 50 = 102 rows.
        for (const uint16_t fw : {uint16_t(0x0204), uint16_t(0x0206), uint16_t(0x0401)}) {
            const qsizetype whole = encodeSettingsFile(patterned(9), fw).size();
            for (int length = 3; length < whole; ++length)
                QTest::addRow("%04x, %d of %d", fw, length, int(whole)) << fw << length;
        }
    }
    void cutFileRefused() {
        QFETCH(uint16_t, fw);
        QFETCH(int, length);
        const QByteArray file = encodeSettingsFile(patterned(9), fw).left(length);
        SettingsBlock target = patterned(200);
        const SettingsBlock before = target;
        // Starting from 0, the value that lets decoding fill in an assumed version, shows that a
        // cut file does not set even that.
        uint16_t version = 0;
        QCOMPARE(decodeSettingsFile(file, target, version), DecodeStatus::Truncated);
        QCOMPARE(target, before);
        QCOMPARE(version, uint16_t(0));
    }

    void extraBytesIgnored() {
        // 17 + 40 bytes would be long enough for kind 3, yet the kind byte alone decides how much
        // is read, so the 0x77 tail must not reach the block.
        QByteArray file = encodeSettingsFile(patterned(9), 0x0204) + QByteArray(40, '\x77');
        SettingsBlock target;
        uint16_t fw = 0x0401;
        QCOMPARE(decodeSettingsFile(file, target, fw), DecodeStatus::Loaded);
        QCOMPARE(target.bytes(14, 64), QByteArray(64, '\0'));
    }

    // When the caller passes firmware 0, decoding sets a version that stands for the kind. A
    // nonzero version is kept, as kindOneKeepsOtherSections checks.
    void assumedFirmware_data() {
        QTest::addColumn<char>("kind");
        QTest::addColumn<uint>("assumed");
        QTest::newRow("1") << '1' << 0x0108u;
        QTest::newRow("2") << '2' << 0x0206u;
        QTest::newRow("3") << '3' << 0x0401u;
    }
    void assumedFirmware() {
        QFETCH(char, kind);
        QFETCH(uint, assumed);
        SettingsBlock target;
        uint16_t fw = 0;
        QByteArray file = QByteArray("ZR") + kind;
        // Padded to exactly the length of its kind, since a shorter file would be refused as
        // truncated.
        file.resize(settingsFileLength(SettingsFileKind(kind)), '\0');
        QCOMPARE(decodeSettingsFile(file, target, fw), DecodeStatus::Loaded);
        QCOMPARE(uint(fw), assumed);
    }

    void arbitraryBytesNeverCrash() {
        // The fixed seed gives the same 20000 files on every run, so a failure can be repeated.
        std::mt19937 random(58);
        for (int i = 0; i < 20000; ++i) {
            QByteArray file(int(random() % 80), '\0');
            for (auto& c : file) c = char(random());
            // Random bytes rarely form a valid header, so every third file that is long enough
            // gets one, with kind 1 to 3, to reach the code behind the header check.
            if (i % 3 == 0 && file.size() >= 3) {
                file[0] = 'Z';
                file[1] = 'R';
                file[2] = char('1' + random() % 3);
            }
            SettingsBlock target;
            uint16_t fw = uint16_t(random() % 2 ? 0 : 0x0401);
            decodeSettingsFile(file, target, fw);
            // Offsets 76 and 77 belong to no section, so they stay zero whether the file was
            // loaded or refused.
            QCOMPARE(target.bytes(76, 2), QByteArray(2, '\0'));
        }
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
