// The simulated taximeter's pure parts: how PC bytes split into commands, the memory it
// starts with for each firmware, and the helpers that read its options.

#include <QTemporaryDir>
#include <QtTest>

#include "core/firmware.h"
#include "core/passwordcode.h"
#include "core/settingsfile.h"
#include "sim/commandparser.h"
#include "sim/defaultmemory.h"
#include "sim/options.h"

using namespace zr58;
using namespace zr58::sim;

// Checks the simulator's parts that need no serial line: bytes go through a CommandParser and the
// finished commands are compared, and Options become memory blocks that are compared with what
// FirmwareRules says of that version. A slot ending in _data fills a table, and Qt Test then runs
// the slot of the same name once per row. The slots build their own objects, so no state passes
// between them. The metatype declaration lets a list of commands be a table column.
Q_DECLARE_METATYPE(zr58::sim::Command)

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Feeds one byte at a time and keeps a command when the parser reports it complete. A command cut
// off at the end of the input adds nothing to the list, which the incomplete rows rely on.
QList<Command> parse(const QByteArray& bytes) {
    CommandParser parser;
    QList<Command> commands;
    for (char b : bytes) {
        if (auto command = parser.feed(static_cast<uint8_t>(b))) commands << *command;
    }
    return commands;
}

Command Read(int offset, int count) { return {Command::Kind::Read, offset, count, {}}; }
Command Write(int offset, const QByteArray& data) {
    return {Command::Kind::Write, offset, int(data.size()), data};
}
Command identify() { return {Command::Kind::Identify, 0, 0, {}}; }

}  // namespace

class TestSimMemory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commandsFromBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<Command>>("expected");
        // The low seven bits are the count and the offset is 0: 0xBF & 0x7F is 63.
        QTest::newRow("plain read 63") << hex("bf") << QList<Command>{Read(0, 63)};
        QTest::newRow("plain read 127") << hex("ff") << QList<Command>{Read(0, 127)};
        QTest::newRow("0x82 is a read of two") << hex("82") << QList<Command>{Read(0, 2)};
        QTest::newRow("0xC1 identifies, not a read of 65")
            << hex("c1") << QList<Command>{identify()};
        // 0x80 has zero in its count bits and takes two more bytes instead, offset then count:
        // 0x3F is 63 and 0x0D is 13.
        QTest::newRow("extended read") << hex("803f0d") << QList<Command>{Read(63, 13)};
        QTest::newRow("extended read incomplete") << hex("803f") << QList<Command>{};
        QTest::newRow("plain write") << hex("03112233") << QList<Command>{Write(0, hex("112233"))};
        // 0x40 is the longest plain write, since 0x41 to 0x7F are dropped as commands. The data is
        // 0x7F on purpose different from a valid command: inside a write it must be stored, not
        // dropped.
        QTest::newRow("plain write of 64") << QByteArray(1, 0x40) + QByteArray(64, 0x7F)
                                           << QList<Command>{Write(0, QByteArray(64, 0x7F))};
        // The closing 0x84 shows that the parser goes back to looking for commands right after the
        // second data byte.
        QTest::newRow("write data may hold command bytes")
            << hex("0280c184") << QList<Command>{Write(0, hex("80c1")), Read(0, 4)};
        QTest::newRow("extended write")
            << hex("001e02aabb") << QList<Command>{Write(30, hex("aabb"))};
        // A count of zero completes the write at the count byte. A parser that still waited for
        // data would swallow 0x81, and the read would be missing.
        QTest::newRow("extended write of none")
            << hex("00100081") << QList<Command>{Write(16, {}), Read(0, 1)};
        QTest::newRow("write incomplete") << hex("04112233") << QList<Command>{};
        QTest::newRow("0x41-0x7F dropped") << hex("417f81") << QList<Command>{Read(0, 1)};
        QTest::newRow("back to back")
            << hex("84c1803f0d") << QList<Command>{Read(0, 4), identify(), Read(63, 13)};
    }
    void commandsFromBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<Command>, expected);
        QCOMPARE(parse(bytes), expected);
    }

    // After 0x00 and 0x05 the parser has an offset and waits for a count. Without the reset, 0x81
    // would be taken as that count instead of a read of one byte.
    void resetDropsHalfCommand() {
        CommandParser parser;
        parser.feed(0x00);
        parser.feed(0x05);
        QVERIFY(parser.midCommand());
        parser.reset();
        QVERIFY(!parser.midCommand());
        QCOMPARE(parser.feed(0x81), std::optional<Command>(Read(0, 1)));
    }

    void defaultMemoryFitsFirmware_data() {
        QTest::addColumn<uint16_t>("firmware");
        // The loop variable is uint16_t because the type streamed into a row has to match the
        // column's type.
        for (uint16_t fw : {0x0101, 0x0107, 0x0108, 0x0204, 0x0205, 0x0206, 0x0207, 0x0209, 0x0300,
                            0x0303, 0x0305, 0x0306, 0x0307, 0x0308, 0x0400, 0x0401, 0x0402})
            QTest::addRow("%s", qPrintable(FirmwareVersionText(fw))) << fw;
    }
    // Takes the expected values from FirmwareRules, so one body serves the whole table. It returns
    // early where a layout lacks the later areas, after checking that those areas are zero.
    void defaultMemoryFitsFirmware() {
        QFETCH(uint16_t, firmware);
        const FirmwareRules rules(firmware);
        Options options;
        options.firmware = firmware;
        const SettingsBlock m = defaultMemory(options);

        QCOMPARE(m.u8(Field::FirmwareVersion), uint8_t(firmware >> 8));
        QCOMPARE(m.u8(Field::FirmwareVersion + 1), uint8_t(firmware & 0xFF));
        QCOMPARE(m.u16(Field::ImpulsesPerKmA), uint16_t(600));
        QCOMPARE(m.u16(Field::ImpulsesPerKmB), uint16_t(600));
        QCOMPARE(WaitSpeedOf(m.u16(Field::WaitSpeedCode), ImpulsesPerKm(m)), 18u);
        // Compares two booleans: the boarding price is nonzero exactly when the rules ask for the
        // legacy one.
        QCOMPARE(BoardingPriceOf(m.u16(Field::BoardingWord)) > 0, rules.legacyBoardingPrice());
        QVERIFY(BoardingPriceOf(m.u16(Field::BoardingWord)) <= rules.boardingMax());
        QVERIFY(m.u32(Field::FiscCntPrice) != 0);
        QVERIFY(m.u16(Field::FiscCntTrips) != 0);
        QCOMPARE(m.region(Regions::password), QByteArray(8, char(kPasswordFiller)));
        QCOMPARE(m.bytes(kDeviceBytes, kBlockSize - kDeviceBytes), QByteArray(2, '\0'));

        if (!rules.currentLayout()) {
            const bool halves = rules.legacyWaitPrice() == LegacyWaitPrice::Halves;
            // Where the price is kept in halves, 6 stands for the same price as 3 elsewhere.
            QCOMPARE(m.u16(Field::WaitPrice), uint16_t(halves ? 6 : 3));
            QCOMPARE(m.region(Regions::Option), QByteArray(8, '\0'));
            QCOMPARE(m.region(Regions::TravelPoints), QByteArray(16, '\0'));
            return;
        }
        QCOMPARE(m.u8(Field::NightStartHour), uint8_t(23));
        QCOMPARE(m.u8(Field::DayStartHour), uint8_t(6));
        const bool tenths =
            m.optionFlag(kTenthsResolutionBit) || rules.resolution() == Resolution::ForcedTenths;
        // A coefficient of 1.0 is stored as 100 with tenths resolution and fine coefficients, and
        // as 10 otherwise. The night coefficient must equal it and the ZagDistKoeff one must
        // exceed it.
        const uint8_t one = (tenths && rules.fineCoefficients()) ? 100 : 10;
        QCOMPARE(m.u8(Field::NightTimeKoeff), one);
        QVERIFY(m.u8(Field::ZagDistKoeff) > one);
        // Without the extended flags just bits 0 and 1 may be set; 0xFC masks the other six.
        if (!rules.extendedOptionFlags()) QCOMPARE(m.u8(Field::OptionFlags) & 0xFC, 0);
        QCOMPARE(m.u8(Field::RoundFactor) != 0, rules.roundingStep());
        // The same price in both resolutions: 200 tenths or 20 whole units.
        QCOMPARE(m.u16(travelPriceOffset(0)), uint16_t(tenths ? 200 : 20));
        // Start distances must rise from the first point to the second, while the third point
        // stays at zero.
        QVERIFY(m.u16(travelStartDistOffset(0)) < m.u16(travelStartDistOffset(1)));
        QCOMPARE(m.u16(travelStartDistOffset(2)), uint16_t(0));
        if (!rules.extraSection()) {
            QCOMPARE(m.region(Regions::Extra), QByteArray(12, '\0'));
            return;
        }
        QCOMPARE(m.u16(Field::PreStandstillSecWide) != 0, rules.wideStandstill());
        QCOMPARE(m.u16(Field::MinTripPriceGor) != 0, rules.minTripTown());
        QCOMPARE(m.u16(Field::MinTripPriceZag) != 0, rules.minTripOutOfTown());
    }

    void defaultMemoryCarriesPasswordAndBlockWord() {
        Options options;
        options.firmware = 0x0307;
        // Seven characters for a region of eight bytes, so one place is left to the filler.
        options.password = QStringLiteral("Такси12");
        // Replaces the version word in the memory, while the firmware option stays 3.7.
        options.blockWord = 0xFFFF;
        const SettingsBlock m = defaultMemory(options);
        const PasswordCode code = EncodePassword(options.password);
        QCOMPARE(m.region(Regions::password),
                 QByteArray(reinterpret_cast<const char*>(code.data()), int(code.size())));
        QCOMPARE(m.u8(63), kPasswordFiller);
        QCOMPARE(m.firmwareWord(), uint16_t(0xFFFF));
    }

    void settingsFileLaidOverDefaults() {
        QTemporaryDir dir;
        SettingsBlock source;
        // Byte i holds i + 1, so a region copied from the wrong offset or left at zero shows up in
        // the comparison.
        for (int i = 0; i < kDeviceBytes; ++i) source.setU8(i, uint8_t(i + 1));
        const QString path = dir.filePath(QStringLiteral("t.zrs"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encodeSettingsFile(source, 0x0401));
        // Closing writes out QFile's buffer; initialMemory opens the file by its path and must
        // find the full content.
        file.close();

        Options options;
        options.settingsFile = path;
        options.password = QStringLiteral("abc");
        const std::optional<SettingsBlock> m = initialMemory(options);
        QVERIFY(m.has_value());
        const SettingsBlock defaults = defaultMemory(options);
        for (Region r : {Regions::Tariff, Regions::Option, Regions::TravelPoints, Regions::Extra})
            QCOMPARE(m->region(r), source.region(r));
        // Counters and password come from the options' defaults even though the file's source
        // block had other bytes there.
        for (Region r : {Regions::Counter, Regions::password})
            QCOMPARE(m->region(r), defaults.region(r));
        QCOMPARE(m->firmwareWord(), uint16_t(0x0401));
    }

    void badSettingsFileRefused_data() {
        QTest::addColumn<QByteArray>("content");
        // Both contents are 53 bytes long and differ from each other in the three leading bytes
        // alone.
        QTest::newRow("wrong magic") << QByteArray("zr3") + QByteArray(50, '\0');
        QTest::newRow("unknown kind") << QByteArray("ZR4") + QByteArray(50, '\0');
    }
    void badSettingsFileRefused() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        Options options;
        options.settingsFile = dir.filePath(QStringLiteral("bad.zrs"));
        QString error;
        // The file does not exist yet, so this call covers the failed open and its error text; the
        // call at the end covers the bad content.
        QVERIFY(!initialMemory(options, &error).has_value());  // missing file
        QVERIFY(!error.isEmpty());
        QFile file(options.settingsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QVERIFY(!initialMemory(options).has_value());
    }

    // The 0x prefix is optional and digits may be in either case. 0x10000 needs 17 bits and is
    // refused, not cut down to 0.
    void hexWords() {
        QCOMPARE(parseHexWord(QStringLiteral("0x1A2B")), std::optional<uint16_t>(0x1A2B));
        QCOMPARE(parseHexWord(QStringLiteral("ffff")), std::optional<uint16_t>(0xFFFF));
        QCOMPARE(parseHexWord(QStringLiteral("0x10000")), std::nullopt);
        QCOMPARE(parseHexWord(QStringLiteral("0xZZ")), std::nullopt);
        QCOMPARE(parseHexWord(QString()), std::nullopt);
    }

    // Two digits go into one byte, so "001234" becomes 0x00, 0x12, 0x34. Exactly six decimal
    // digits are accepted.
    void serialDigits() {
        using Bcd = std::array<uint8_t, 3>;
        QCOMPARE(serialBcd(QStringLiteral("001234")), std::optional<Bcd>(Bcd{0x00, 0x12, 0x34}));
        QCOMPARE(serialBcd(QStringLiteral("987650")), std::optional<Bcd>(Bcd{0x98, 0x76, 0x50}));
        QCOMPARE(serialBcd(QStringLiteral("12345")), std::nullopt);
        QCOMPARE(serialBcd(QStringLiteral("12345a")), std::nullopt);
        Options options;
        options.serial = QStringLiteral("1234567");
        QVERIFY(!checkOptions(options).isEmpty());
        QVERIFY(checkOptions(Options{}).isEmpty());
    }

    void packedVersion_data() {
        QTest::addColumn<uint16_t>("firmware");
        QTest::addColumn<uint8_t>("packed");
        QTest::addColumn<bool>("record");
        // The usual packing puts major and minor in one nibble each, 4.1 giving 0x41. 3.7 is the
        // exception with 0x07, not 0x37.
        QTest::newRow("3.7") << uint16_t(0x0307) << uint8_t(0x07) << true;
        QTest::newRow("4.0") << uint16_t(0x0400) << uint8_t(0x40) << true;
        QTest::newRow("4.1") << uint16_t(0x0401) << uint8_t(0x41) << true;
        QTest::newRow("4.2") << uint16_t(0x0402) << uint8_t(0x42) << true;
        QTest::newRow("3.6") << uint16_t(0x0306) << uint8_t(0x36) << false;
        QTest::newRow("3.8") << uint16_t(0x0308) << uint8_t(0x38) << false;
        QTest::newRow("2.5") << uint16_t(0x0205) << uint8_t(0x25) << false;
    }
    void packedVersion() {
        QFETCH(uint16_t, firmware);
        QFETCH(uint8_t, packed);
        QFETCH(bool, record);
        // The sim:: prefix is needed: the slot of the same name would otherwise hide the function.
        QCOMPARE(sim::packedVersion(firmware), packed);
        QCOMPARE(identVersionWord(packed), firmware);  // what the PC makes of it
        QCOMPARE(hasIdentRecord(firmware), record);
    }

    // Two calls must give the same bytes, so a run that uses them can be repeated exactly.
    void garbageIsRepeatable() {
        QCOMPARE(garbageBytes(32).size(), 32);
        QCOMPARE(garbageBytes(32), garbageBytes(32));
        QVERIFY(garbageBytes(32) != QByteArray(32, '\0'));
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSimMemory)
#include "tst_simmemory.moc"
