// The simulated taximeter seen from the PC's end of its pseudo-terminal: hello and login,
// block reads and writes, identification by firmware, and the faults it plays.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

#include "core/passwordcode.h"
#include "sim/taximeter.h"

using namespace zr58;
using namespace zr58::sim;

namespace {

constexpr int kWaitMs = 15000;  // generous: only reached when something is broken

// Two hex digits make one byte, so hex("803f0d") is the three bytes 80 3F 0D as they go over the
// wire.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }
QByteArray byte(uint8_t b) { return QByteArray(1, static_cast<char>(b)); }
// Copies the bytes, so the result stays good when the code passed in is a temporary, as in
// codeBytes(EncodePassword(attempt)).
QByteArray codeBytes(const PasswordCode& code) {
    return QByteArray(reinterpret_cast<const char*>(code.data()), int(code.size()));
}

// The PC's end: the slave device opened with plain POSIX calls.
class PcEnd {
public:
    ~PcEnd() { close(); }

    // Gives false when the device can't be opened or can't be switched to raw mode. O_NOCTTY keeps
    // the pseudo-terminal from becoming the test's controlling terminal; O_NONBLOCK lets drain()
    // stop when nothing is there, where a blocking read would stall the event loop and the
    // simulator with it.
    bool open(const QString& path) {
        // Drops an earlier descriptor together with its bytes and its hang-up mark, so the same
        // object can be opened again after an unplug.
        close();
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0) return false;
        termios tio{};
        tcgetattr(m_fd, &tio);
        // Without raw mode the terminal layer would echo bytes back, translate line ends and hold
        // input until a newline, and binary commands and answers would not pass unchanged.
        cfmakeraw(&tio);
        return tcsetattr(m_fd, TCSANOW, &tio) == 0;
    }
    // May be called repeatedly: m_fd is -1 after the first call. Bytes not yet fetched with in()
    // are lost.
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        m_in.clear();
        m_hungUp = false;
    }
    // A short or failed write marks the running test as failed, but QCOMPARE returns from this
    // helper alone; the caller goes on.
    void send(const QByteArray& bytes) {
        QCOMPARE(::write(m_fd, bytes.constData(), bytes.size()), ssize_t(bytes.size()));
    }
    // Pumps the event loop, on which the simulator runs, until count bytes are in.
    bool waitFor(int count, int timeoutMs = kWaitMs) {
        // drain() gives the total since the last clear, so count includes bytes that were already
        // in. More than count may have arrived when this returns true.
        return QTest::qWaitFor([&] { return drain() >= count; }, timeoutMs);
    }
    bool waitForHangUp() {
        // The comma operator runs drain() for its effect on m_hungUp and throws its count away.
        // Bytes that came before the hang-up stay in m_in.
        return QTest::qWaitFor([&] { return drain(), m_hungUp; }, kWaitMs);
    }
    // Fetches what has arrived without running the event loop and leaves it in the buffer, so
    // repeated calls return the same bytes plus any newer ones.
    QByteArray in() {
        drain();
        return m_in;
    }
    // Drains first, so bytes still waiting in the kernel are thrown away too and can't be taken
    // for the next answer.
    void clear() {
        drain();
        m_in.clear();
    }

private:
    // Reads until the device has nothing more to give and returns the size of the whole buffer,
    // not the number of new bytes. With no device open it just returns that size.
    int drain() {
        char buffer[256];
        while (m_fd >= 0) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                m_in.append(buffer, int(n));
                continue;
            }
            // End of file or EIO means the other end of the pseudo-terminal is gone. Any other
            // error, such as EAGAIN, just means nothing to read now. The mark stays set until
            // close().
            if (n == 0 || errno == EIO) m_hungUp = true;
            break;
        }
        return int(m_in.size());
    }

    int m_fd = -1;
    // Everything received since the last clear() or close(), in order of arrival.
    QByteArray m_in;
    bool m_hungUp = false;
};

Options quietOptions() {
    Options options;
    options.helloIntervalMs = 60000;  // one hello at start; later ones would mix into answers
    return options;
}

}  // namespace

// Each test plays both ends in one thread, so the simulator moves on while a QTest wait runs the
// event loop. The commands are raw bytes: in a plain read the high bit is set and the low seven
// bits are the count (0x84 reads 4 bytes from offset 0), in a plain write the first byte is the
// count and the data follow. 0x80 and 0x00 start the extended read and write, with offset and
// count as the next two bytes; 0xC1 asks for the identification.
class TestSim : public QObject {
    Q_OBJECT
private:
    // Opens the device, answers the first hello and waits for the login.
    bool logIn(Taximeter& sim, PcEnd& pc) {
        if (!pc.open(sim.devicePath())) return false;
        // The first hello must be in before it is answered; it also proves that the simulator has
        // noticed the open device.
        if (!pc.waitFor(1)) return false;
        pc.send(byte(kHelloAnswer));
        // The login comes without a further byte to the PC, so the simulator itself is asked. With
        // a password set, the hello answer alone does not log in and this would time out.
        if (!QTest::qWaitFor([&] { return sim.loggedIn(); }, kWaitMs)) return false;
        // Removes the hello, so that the tests can compare answers from the first byte on.
        pc.clear();
        return true;
    }

    // On a timeout it returns the bytes that did come, so the caller's QCOMPARE shows the short
    // answer. On success it returns all that is in, surplus bytes included, and empties the buffer
    // for the next exchange.
    QByteArray expectAnswer(PcEnd& pc, int size) {
        if (!pc.waitFor(size)) return pc.in();
        const QByteArray got = pc.in();
        pc.clear();
        return got;
    }

private Q_SLOTS:
    void helloUntilAnswered_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<uint8_t>("hello");
        QTest::newRow("open") << QString() << kHelloOpen;
        QTest::newRow("password") << QStringLiteral("taxi") << kHelloPassword;
    }
    void helloUntilAnswered() {
        QFETCH(QString, password);
        QFETCH(uint8_t, hello);
        Options options;
        options.password = password;
        options.helloIntervalMs = 20;
        Taximeter sim(options);
        QVERIFY(sim.start());
        QSignalSpy login(&sim, &Taximeter::loginChanged);
        PcEnd pc;
        QVERIFY(pc.open(sim.devicePath()));
        // Three hellos, 20 ms apart, show that the hello is repeated and not sent once.
        QVERIFY(pc.waitFor(3));
        // However many hellos have come by now, each must be the expected byte.
        QCOMPARE(pc.in(), QByteArray(pc.in().size(), char(hello)));

        pc.send(byte(kHelloAnswer));
        // Clearing before the simulator has taken the answer would let a hello sent in between
        // fail the silence check below.
        QTRY_VERIFY(sim.receivedFromPc().endsWith(byte(kHelloAnswer)));
        pc.clear();
        QTest::qWait(100);  // five hello periods
        QVERIFY2(pc.in().isEmpty(), "hellos go on after 0x82");
        // The answer stops the hellos in both cases, but it logs in only where no password is set;
        // otherwise the password must still follow.
        QCOMPARE(sim.loggedIn(), password.isEmpty());
        QCOMPARE(login.count(), password.isEmpty() ? 1 : 0);
    }

    void passwordLogin_data() {
        QTest::addColumn<QStringList>("attempts");
        // One byte for each attempt, in order: 0x85 accepts, 0x65 refuses.
        QTest::addColumn<QByteArray>("verdicts");
        QTest::addColumn<bool>("loggedIn");
        const QString right = QStringLiteral("Taxi12");
        QTest::newRow("right") << QStringList{right} << hex("85") << true;
        QTest::newRow("empty") << QStringList{QString()} << hex("65") << false;
        QTest::newRow("wrong, wrong, right")
            << QStringList{QString(), QStringLiteral("taxi12"), right} << hex("656585") << true;
        QTest::newRow("eighth character ignored")
            << QStringList{QStringLiteral("Taxi12!X")} << hex("65") << false;
    }
    void passwordLogin() {
        QFETCH(QStringList, attempts);
        QFETCH(QByteArray, verdicts);
        QFETCH(bool, loggedIn);
        Options options = quietOptions();
        options.password = QStringLiteral("Taxi12");
        Taximeter sim(options);
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(pc.open(sim.devicePath()));
        QVERIFY(pc.waitFor(1));
        QCOMPARE(pc.in(), byte(kHelloPassword));
        // The hello has been checked; from here on the buffer collects nothing but verdicts.
        pc.clear();
        pc.send(byte(kHelloAnswer));
        for (const QString& attempt : attempts) {
            // The verdicts are left to pile up for the comparison at the end, so each wait is for
            // one byte more than before: the next attempt goes out after the previous verdict is
            // in.
            const int before = int(pc.in().size());
            pc.send(codeBytes(EncodePassword(attempt)));
            QVERIFY(pc.waitFor(before + 1));
        }
        QCOMPARE(pc.in(), verdicts);
        QCOMPARE(sim.loggedIn(), loggedIn);
    }

    void reads_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("count");
        // 0xBF is 0x80 + 63, the longest plain read that the write form mirrors here; 0xFF below
        // is 0x80 + 127, which runs 51 bytes past the 76 of the memory.
        QTest::newRow("plain 63") << hex("bf") << 0 << 63;
        QTest::newRow("probe 4") << hex("84") << 0 << 4;
        QTest::newRow("plain 127, zeros past the end") << hex("ff") << 0 << 127;
        // Offset 0x3F = 63 and count 0x0D = 13 end exactly at byte 76, the end of the memory. The
        // last row starts at 70 and asks for 10: six bytes come from the memory, four are zeros.
        QTest::newRow("extended 63+13") << hex("803f0d") << 63 << 13;
        QTest::newRow("extended 0+76") << hex("80004c") << 0 << 76;
        QTest::newRow("extended over the end") << hex("80460a") << 70 << 10;
    }
    void reads() {
        QFETCH(QByteArray, command);
        QFETCH(int, offset);
        QFETCH(int, count);
        Taximeter sim(quietOptions());
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        SettingsBlock pattern;  // every byte distinct, the password field included
        // XOR with a constant maps different offsets to different bytes, and none of these is
        // zero, so a wrong offset shows and so does memory mistaken for the zero padding.
        for (int i = 0; i < kDeviceBytes; ++i) pattern.setU8(i, uint8_t(0xA0 ^ i));
        // Set after the login, because the pattern also fills the password field, on which the
        // hello depends.
        sim.setMemory(pattern);

        QSignalSpy served(&sim, &Taximeter::readServed);
        pc.send(command);
        // The part of the request that lies inside the memory; for offset 70 and count 10 it is
        // min(10, 76 - 70) = 6 bytes, and the next line pads it to 10.
        QByteArray expected = sim.memory().bytes(offset, std::min(count, kDeviceBytes - offset));
        expected.append(QByteArray(count - expected.size(), '\0'));
        QCOMPARE(expectAnswer(pc, count), expected);
        QCOMPARE(served.count(), 1);
        // The signal reports the count asked for, not the part that lies inside the memory.
        QCOMPARE(served.first(), (QList<QVariant>{offset, count}));
        QCOMPARE(sim.readCount(), 1);
    }

    void memorySetBeforeStartIsKept() {
        Options options = quietOptions();
        options.settingsFile = QStringLiteral("/nonexistent.zrs");  // would fail if loaded
        Taximeter sim(options);
        SettingsBlock memory;
        memory.setU16(Field::BasePrice, 4321);
        sim.setMemory(memory);
        // Starting succeeds although the settings file does not exist: memory set beforehand takes
        // the place of loading it.
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        pc.send(hex("8a"));
        QCOMPARE(expectAnswer(pc, 10), memory.bytes(0, 10));
    }

    void identificationByFirmware_data() {
        QTest::addColumn<uint16_t>("firmware");
        QTest::addColumn<QByteArray>("ident");
        // The serial's digits come two to a byte, then the CRC 0xBEEF with its low byte first.
        // Firmware 3.7 and 4.0 to 4.2 give all eight bytes; the other versions below stop after
        // the three of the serial.
        QTest::newRow("3.7") << uint16_t(0x0307) << hex("987650efbe000007");
        QTest::newRow("4.0") << uint16_t(0x0400) << hex("987650efbe000040");
        QTest::newRow("4.1") << uint16_t(0x0401) << hex("987650efbe000041");
        QTest::newRow("4.2") << uint16_t(0x0402) << hex("987650efbe000042");
        QTest::newRow("3.6") << uint16_t(0x0306) << hex("987650");
        QTest::newRow("3.8") << uint16_t(0x0308) << hex("987650");
        QTest::newRow("2.5") << uint16_t(0x0205) << hex("987650");
        QTest::newRow("1.8") << uint16_t(0x0108) << hex("987650");
    }
    void identificationByFirmware() {
        QFETCH(uint16_t, firmware);
        QFETCH(QByteArray, ident);
        Options options = quietOptions();
        options.firmware = firmware;
        options.serial = QStringLiteral("987650");
        options.crc = 0xBEEF;
        Taximeter sim(options);
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        // The read after it shows where the identification ended.
        pc.send(hex("c181"));
        // A one-byte read is sent right behind the identification. For firmware 3.6 the answer
        // must be 98 76 50 and then memory byte 0; a longer identification would put a byte of its
        // own in that place.
        const QByteArray expected = ident + byte(sim.memory().u8(0));
        QCOMPARE(expectAnswer(pc, int(expected.size())), expected);
        // The identification counts as a read as well.
        QCOMPARE(sim.readCount(), 2);
    }

    void writeThenReadBack_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("plain") << hex("03c0ffee") << 0 << hex("c0ffee");
        QTest::newRow("plain 63") << byte(63) + QByteArray(63, 0x5A) << 0 << QByteArray(63, 0x5A);
        // 00 starts the extended form, 1E is offset 30 and 04 the count, followed by the four data
        // bytes.
        QTest::newRow("extended") << hex("001e04deadbeef") << 30 << hex("deadbeef");
        QTest::newRow("extended 0+76")
            << hex("00004c") + QByteArray(76, 0x33) << 0 << QByteArray(76, 0x33);
        // 0x4A is offset 74, so of the four bytes sent two fit before the end at 76; the other two
        // are taken from the wire and dropped.
        QTest::newRow("extended over the end") << hex("004a0411223344") << 74 << hex("1122");
    }
    void writeThenReadBack() {
        QFETCH(QByteArray, command);
        QFETCH(int, offset);
        QFETCH(QByteArray, stored);
        Taximeter sim(quietOptions());
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        QSignalSpy writes(&sim, &Taximeter::writeStored);
        const SettingsBlock before = sim.memory();

        pc.send(command);
        // A write sends nothing back, so its signal is the sign that it has been carried out.
        QTRY_COMPARE(writes.count(), 1);
        // Unlike the signal for a read, this one reports the bytes really stored: 2, not 4, for
        // the write over the end.
        QCOMPARE(writes.first(), (QList<QVariant>{offset, int(stored.size())}));
        QVERIFY2(pc.in().isEmpty(), "a write has no answer");
        // The whole block is compared, so a write that also touches a neighbouring byte is caught.
        SettingsBlock expected = before;
        expected.setBytes(offset, stored);
        QCOMPARE(sim.memory(), expected);

        // Every row is read back in the extended form, whichever form wrote it, so that any offset
        // can be reached; after the write over the end this is 80 4A 02.
        pc.send(hex("80") + byte(uint8_t(offset)) + byte(uint8_t(stored.size())));
        QCOMPARE(expectAnswer(pc, int(stored.size())), stored);
        QCOMPARE(sim.writeCount(), 1);
    }

    void writeLandsWhenComplete() {
        Taximeter sim(quietOptions());
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        const SettingsBlock before = sim.memory();
        // Announces three bytes for offset 40 (0x28) but sends two of them.
        pc.send(hex("002803aabb"));
        // Unchanged memory proves something only once the simulator has really taken the two
        // bytes.
        QTRY_VERIFY(sim.receivedFromPc().endsWith(hex("aabb")));
        QCOMPARE(sim.memory(), before);
        pc.send(hex("cc"));
        QTRY_COMPARE(sim.memory().bytes(40, 3), hex("aabbcc"));
    }

    void idleDropsLogin() {
        Options options = quietOptions();
        options.idleDropMs = 300;
        Taximeter sim(options);
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        QSignalSpy login(&sim, &Taximeter::loginChanged);
        for (int i = 0; i < 8; ++i) {  // 400 ms of traffic keeps the login
            // A one-byte read every 50 ms, well inside the 300 ms limit. The commands together
            // outlast that limit, so the login survives only if each of them starts the idle time
            // anew.
            pc.send(hex("81"));
            QTest::qWait(50);
        }
        QVERIFY(sim.loggedIn());
        QVERIFY(login.isEmpty());
        // Removes the answers to those reads, so that the next byte to arrive is the hello.
        pc.clear();

        QVERIFY(login.wait(kWaitMs));
        QCOMPARE(login.first(), QList<QVariant>{false});
        QVERIFY(pc.waitFor(1));
        // Regular hellos are 60 s apart in these options, longer than the wait, so this one comes
        // from the loss of the login.
        QCOMPARE(pc.in(), byte(kHelloOpen));
    }

    void shortAnswers_data() {
        QTest::addColumn<bool>("persistent");
        QTest::addColumn<QByteArray>("commands");
        QTest::newRow("next answer") << false << hex("8481");
        QTest::newRow("every answer") << true << hex("8482");
    }
    void shortAnswers() {
        QFETCH(bool, persistent);
        QFETCH(QByteArray, commands);
        Taximeter sim(quietOptions());
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        if (persistent) {
            sim.setShortAnswers(true);
        } else {
            sim.shortenNextAnswer();
        }
        // Both commands go out together: the second answer follows directly and shows where the
        // first one ended.
        pc.send(commands);
        const QByteArray m = sim.memory().bytes(0, 4);
        // Three of four, then one: of one (next answer) or one of two (every answer).
        const QByteArray expected = m.left(3) + m.left(1);
        QCOMPARE(expectAnswer(pc, 4), expected);
    }

    void corruptedReadBack_data() {
        QTest::addColumn<bool>("persistent");
        QTest::newRow("next write") << false;
        QTest::newRow("every write") << true;
    }
    void corruptedReadBack() {
        QFETCH(bool, persistent);
        Taximeter sim(quietOptions());
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        if (persistent) {
            sim.setCorruptReadBacks(true);
        } else {
            sim.corruptNextReadBack();
        }
        // The fault is armed by now, yet it must wait for a write: a read before that returns the
        // true bytes.
        const QByteArray original = sim.memory().bytes(0, 2);
        pc.send(hex("82"));
        QCOMPARE(expectAnswer(pc, 2), original);  // no write yet: clean

        for (int round = 0; round < 2; ++round) {
            const QByteArray data = byte(uint8_t(0x10 + round)) + byte(0xF0);
            // The write and its read-back go out as one piece, for example 02 10 F0 82 in the
            // first round.
            pc.send(hex("02") + data + hex("82"));
            // Armed once, the fault is used up in round 0; switched on for good, it returns in
            // round 1.
            const bool corrupt = round == 0 || persistent;
            // The last byte comes back with all its bits inverted, F0 as 0F, while the bytes
            // before it are right.
            QCOMPARE(expectAnswer(pc, 2), corrupt ? data.left(1) + byte(0x0F) : data);
            pc.send(hex("82"));
            QCOMPARE(expectAnswer(pc, 2), data);  // only the first read after the write
            // The fault is in the answer alone; the memory holds what was written.
            QCOMPARE(sim.memory().bytes(0, 2), data);
        }
    }

    void bitFlipOptions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("answer");  // 0 read, 1 ident
        QTest::addColumn<int>("nth");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("bit");
        // The form is kind, number, then offset and bit after colons: the third read, byte 10, bit
        // 7. Without a number the first answer is meant, and capitals are accepted.
        QTest::newRow("third read") << "read3:10:7" << true << 0 << 3 << 10 << 7;
        QTest::newRow("read alone is the first") << "read:0:0" << true << 0 << 1 << 0 << 0;
        QTest::newRow("identification") << "ident:2:5" << true << 1 << 1 << 2 << 5;
        QTest::newRow("second identification") << "IDENT2:7:1" << true << 1 << 2 << 7 << 1;
        // Bits run from 0 to 7 and answers count from 1. The numbers in the refused rows are
        // placeholders that the test never fetches.
        QTest::newRow("bit 8") << "read1:0:8" << false << 0 << 0 << 0 << 0;
        QTest::newRow("answer 0") << "read0:0:0" << false << 0 << 0 << 0 << 0;
        QTest::newRow("negative offset") << "read1:-1:0" << false << 0 << 0 << 0 << 0;
        QTest::newRow("unknown answer") << "write1:0:0" << false << 0 << 0 << 0 << 0;
        QTest::newRow("two fields") << "read1:0" << false << 0 << 0 << 0 << 0;
        QTest::newRow("not a number") << "readx:1:1" << false << 0 << 0 << 0 << 0;
    }
    void bitFlipOptions() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<BitFlip> flip = parseBitFlip(text);
        QCOMPARE(flip.has_value(), valid);
        if (!valid) return;
        QFETCH(int, answer);
        QFETCH(int, nth);
        QFETCH(int, offset);
        QFETCH(int, bit);
        // Rests on the order of the enumeration: Read is 0 and Ident is 1, as in the data rows.
        QCOMPARE(int(flip->answer), answer);
        QCOMPARE(flip->nth, nth);
        QCOMPARE(flip->offset, offset);
        QCOMPARE(flip->bit, bit);
    }

    // Only the chosen answer of its kind carries the flipped bit, whole and in place; reads
    // and identifications are counted apart, and an offset past the answer changes nothing.
    void bitFlipsHitOneAnswer() {
        Options options = quietOptions();
        // The fields are the kind, which answer of that kind, the byte and the bit: here the
        // second read, byte 1, bit 3, hence the mask 0x08 below. Bit 7 of the identification gives
        // 0x80.
        options.flips = {{BitFlip::Answer::Read, 2, 1, 3},
                         {BitFlip::Answer::Ident, 1, 0, 7},
                         {BitFlip::Answer::Read, 3, 9, 0}};
        Taximeter sim(options);
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        const QByteArray m = sim.memory().bytes(0, 4);
        // The identification as it would be without any flip.
        const QByteArray ident = identAnswer(options);
        QByteArray flippedRead = m;
        flippedRead[1] = char(flippedRead.at(1) ^ 0x08);
        QByteArray flippedIdent = ident;
        flippedIdent[0] = char(flippedIdent.at(0) ^ 0x80);
        const std::pair<QByteArray, QByteArray> exchanges[] = {
            {hex("84"), m},             // read 1: clean
            {hex("c1"), flippedIdent},  // ident 1
            {hex("84"), flippedRead},   // read 2
            {hex("84"), m},             // read 3: byte 9 is past its end
            {hex("c1"), ident},         // ident 2: clean
            {hex("84"), m},             // read 4
        };
        for (const auto& [command, expected] : exchanges) {
            pc.send(command);
            QCOMPARE(expectAnswer(pc, int(expected.size())), expected);
        }
        QCOMPARE(sim.memory().bytes(0, 4), m);  // the memory keeps its bits
    }

    // A flip added while running counts the answers already sent.
    void bitFlipAddedLater() {
        Taximeter sim(quietOptions());
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        const QByteArray m = sim.memory().bytes(0, 2);
        pc.send(hex("82"));
        QCOMPARE(expectAnswer(pc, 2), m);
        // One read has already been answered, so the next one is number 2; had counting begun
        // here, it would come back unflipped.
        sim.addBitFlip({BitFlip::Answer::Read, 2, 0, 0});
        pc.send(hex("82"));
        QCOMPARE(expectAnswer(pc, 2), QByteArray(1, char(m.at(0) ^ 1)) + m.mid(1));
    }

    void stopsAnsweringAfterReads() {
        Taximeter sim(quietOptions());
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        // One more read gets its answer; those after it are still taken and counted, but not
        // answered.
        sim.stopAnsweringAfter(1);
        pc.send(hex("8181"));
        // Both reads must have been handled before the limit is lifted, or the second could still
        // be answered.
        QTRY_COMPARE(sim.readCount(), 2);
        sim.stopAnsweringAfter(kNoLimit);
        pc.send(hex("82"));
        const QByteArray m = sim.memory().bytes(0, 2);
        // Had the second read been answered, m[0] would come three times.
        QCOMPARE(expectAnswer(pc, 3), m.left(1) + m);
    }

    void rebootKeepsMemory() {
        Taximeter sim(quietOptions());
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        pc.send(hex("0177"));
        // A write has no answer to wait for; rebooting earlier could cut it off before it is
        // stored.
        QTRY_COMPARE(sim.writeCount(), 1);
        QSignalSpy login(&sim, &Taximeter::loginChanged);
        sim.reboot();
        // Checked without a wait: the signal is sent from within reboot().
        QCOMPARE(login.count(), 1);
        QCOMPARE(login.first(), QList<QVariant>{false});
        QVERIFY(pc.waitFor(1));
        QCOMPARE(pc.in(), byte(kHelloOpen));
        pc.clear();
        // The same byte means two things: before the login 0x82 answers the hello, after it the
        // byte reads two bytes. Here it logs in, so no answer is expected and the read follows
        // separately.
        pc.send(hex("82"));
        QTRY_VERIFY(sim.loggedIn());
        pc.send(hex("81"));
        QCOMPARE(expectAnswer(pc, 1), hex("77"));
    }

    // A password change is a write of the password field; the hello follows what is stored.
    void helloFollowsStoredPassword() {
        Taximeter sim(quietOptions());
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        const QByteArray code = codeBytes(EncodePassword(QStringLiteral("new")));
        // Offset 0x38 = 56, eight bytes: the password field, written like any other memory.
        pc.send(hex("003808") + code);
        QTRY_COMPARE(sim.writeCount(), 1);
        QVERIFY(sim.passwordSet());
        sim.reboot();
        QVERIFY(pc.waitFor(1));
        QCOMPARE(pc.in(), byte(kHelloPassword));
        pc.clear();
        // The hello answer and the password may arrive in one piece; the simulator must split them
        // itself.
        pc.send(byte(kHelloAnswer) + code);
        QCOMPARE(expectAnswer(pc, 1), byte(kPasswordAccepted));
        QVERIFY(sim.loggedIn());
    }

    // The memory file is the taximeter's memory across a power cycle: every write lands in
    // it whole, and the next simulator on the same file starts where this one stopped.
    void memoryFileKeepsWrites() {
        QTemporaryDir dir;
        Options options = quietOptions();
        options.memoryFile = dir.filePath(QStringLiteral("mem.bin"));
        SettingsBlock expected;
        {
            Taximeter sim(options);
            QVERIFY(sim.start());
            // Starting does not create the file; the first write does.
            QVERIFY2(!QFile::exists(options.memoryFile), "nothing written yet");
            PcEnd pc;
            QVERIFY(logIn(sim, pc));
            pc.send(hex("001e04deadbeef"));  // bytes 30-33, past the plain write's reach too
            QTRY_COMPARE(sim.writeCount(), 1);
            pc.send(hex("0177"));
            QTRY_COMPARE(sim.writeCount(), 2);
            expected = sim.memory();
            QCOMPARE(expected.bytes(30, 4), hex("deadbeef"));
            QCOMPARE(expected.u8(0), uint8_t(0x77));
            QFile file(options.memoryFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The file is the raw block of kBlockSize bytes, which is more than the part the
            // taximeter's commands reach.
            QCOMPARE(file.readAll(),
                     QByteArray(reinterpret_cast<const char*>(expected.data()), kBlockSize));
            // Nothing else may be left beside it, such as a temporary file from saving.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"mem.bin"});
        }
        // Restarted with the same file; a settings file would be refused were it still read.
        options.settingsFile = QStringLiteral("/nonexistent.zrs");
        // The first simulator was destroyed at the end of the block above, so the file is the one
        // thing that carries the memory over.
        Taximeter sim(options);
        QString error;
        QVERIFY2(sim.start(&error), qPrintable(error));
        QCOMPARE(sim.memory(), expected);
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        pc.send(hex("801e04"));
        QCOMPARE(expectAnswer(pc, 4), hex("deadbeef"));
    }

    void memoryFileOfWrongSizeRefused_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        // As many bytes as the commands can reach, but not the whole block, so this size is
        // refused too.
        QTest::newRow("the taximeter's 76 bytes") << kDeviceBytes;
        QTest::newRow("one byte short") << kBlockSize - 1;
        QTest::newRow("one byte long") << kBlockSize + 1;
    }
    void memoryFileOfWrongSizeRefused() {
        QFETCH(int, size);
        QTemporaryDir dir;
        Options options = quietOptions();
        options.memoryFile = dir.filePath(QStringLiteral("mem.bin"));
        QFile file(options.memoryFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, '\x11'));
        // Closing flushes the bytes, so the simulator finds the file at its full size.
        file.close();
        Taximeter sim(options);
        QString error;
        QVERIFY(!sim.start(&error));
        QVERIFY2(error.contains(options.memoryFile), qPrintable(error));
        QVERIFY(!sim.pluggedIn());
        // A refused file is left as it was, neither cut nor filled up.
        QCOMPARE(QFileInfo(options.memoryFile).size(), qint64(size));
    }

    void garbageBurst() {
        Taximeter sim(quietOptions());
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        // Bytes that answer no command: they must reach the PC unchanged and leave the login
        // alone.
        sim.sendGarbage(hex("00ffa5ab13"));
        QCOMPARE(expectAnswer(pc, 5), hex("00ffa5ab13"));
        QVERIFY(sim.loggedIn());
    }

    void unplugAndReplugBehindLink() {
        QTemporaryDir dir;
        Options options = quietOptions();
        options.linkPath = dir.filePath(QStringLiteral("ttyZR58"));
        QVERIFY(QFile::link(QStringLiteral("/nonexistent"), options.linkPath));  // a stale link
        Taximeter sim(options);
        QVERIFY(sim.start());
        QCOMPARE(sim.devicePath(), options.linkPath);
        QCOMPARE(QFileInfo(options.linkPath).symLinkTarget(), sim.slavePath());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        pc.send(hex("0142"));
        QTRY_COMPARE(sim.writeCount(), 1);

        QSignalSpy unplugged(&sim, &Taximeter::unplugged);
        QSignalSpy replugged(&sim, &Taximeter::replugged);
        // Comes back by itself after 100 ms; with kNoLimit, as in other tests, it stays out until
        // replug().
        sim.unplug(100);
        QCOMPARE(unplugged.count(), 1);
        QVERIFY(!sim.pluggedIn());
        QVERIFY(!sim.loggedIn());
        QVERIFY(pc.waitForHangUp());
        // Asks for the link itself: exists() follows a link and would also be false for one left
        // dangling.
        QVERIFY(!QFileInfo(options.linkPath).isSymLink());
        pc.close();

        QVERIFY(replugged.wait(kWaitMs));
        // The device path behind the link may differ after each replug, so the signal carries the
        // new one and the link must point to it. A client that opens the link need not know.
        QCOMPARE(replugged.first().first().toString(), sim.slavePath());
        QCOMPARE(QFileInfo(options.linkPath).symLinkTarget(), sim.slavePath());
        QVERIFY(logIn(sim, pc));
        pc.send(hex("81"));
        // The byte written before the unplug is still there: pulling the cable does not clear the
        // memory.
        QCOMPARE(expectAnswer(pc, 1), hex("42"));

        sim.stop();
        QVERIFY(!QFileInfo(options.linkPath).isSymLink());
    }

    // The link layer talks through QSerialPort; it must get along with the pty and the link.
    void serialPortClient() {
        QTemporaryDir dir;
        Options options = quietOptions();
        options.linkPath = dir.filePath(QStringLiteral("ttyZR58"));
        Taximeter sim(options);
        QVERIFY(sim.start());
        QSerialPort port;
        port.setPortName(sim.devicePath());
        port.setBaudRate(QSerialPort::Baud19200);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        QTRY_VERIFY(port.bytesAvailable() >= 1);
        QCOMPARE(port.readAll(), byte(kHelloOpen));
        // The first byte answers the hello, the second reads four bytes. The hello was taken out
        // by readAll() above, so exactly four bytes are to be expected.
        port.write(hex("8284"));
        QTRY_COMPARE(port.bytesAvailable(), qint64(4));
        QCOMPARE(port.readAll(), sim.memory().bytes(0, 4));

        QSignalSpy errors(&port, &QSerialPort::errorOccurred);
        sim.unplug(kNoLimit);
        // Either sign of the lost device will do: an error reported or the port closed.
        QTRY_VERIFY(errors.count() > 0 || !port.isOpen());
        // QSerialPort refuses to open a port that is still open, so it is closed before the
        // replug.
        port.close();
        QVERIFY(sim.replug());
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        QTRY_VERIFY(port.bytesAvailable() >= 1);
        QCOMPARE(port.readAll(), byte(kHelloOpen));
    }

    void unplugFromItsOwnSignal() {
        Taximeter sim(quietOptions());
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        // The slot runs while the simulator is still handling this byte, so the device is taken
        // away in the middle of its own input loop.
        connect(&sim, &Taximeter::pcByte, this, [&sim](uint8_t byte) {
            if (byte == 0x81) sim.unplug(kNoLimit);
        });
        pc.send(hex("8182"));
        QTRY_VERIFY(!sim.pluggedIn());
        QVERIFY(pc.waitForHangUp());
        // Neither command is served: 0x81 because the unplug comes before it is carried out, 0x82
        // because the input behind it is dropped.
        QCOMPARE(sim.readCount(), 0);
        QVERIFY(sim.replug());
        QVERIFY(logIn(sim, pc));
    }

    void linkNeverReplacesAFile() {
        QTemporaryDir dir;
        Options options = quietOptions();
        options.linkPath = dir.filePath(QStringLiteral("precious"));
        QFile file(options.linkPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
        file.close();
        Taximeter sim(options);
        QString error;
        // A stale link at this path would be replaced, but a regular file makes the start fail and
        // keeps its content.
        QVERIFY(!sim.start(&error));
        QVERIFY(!error.isEmpty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }

    void traceRecordsBothWays() {
        QTemporaryDir dir;
        Options options = quietOptions();
        options.traceFile = dir.filePath(QStringLiteral("wire.log"));
        {
            // Lives in a block of its own, so the simulator is gone and the trace complete before
            // the file is read.
            Taximeter sim(options);
            QVERIFY(sim.start());
            PcEnd pc;
            QVERIFY(logIn(sim, pc));
            pc.send(hex("82"));
            QCOMPARE(expectAnswer(pc, 2), sim.memory().bytes(0, 2));
        }
        QFile file(options.traceFile);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // A time in milliseconds with three decimals, then the direction or -- for an entry that
        // is neither, then some text, as in "12.345 ms PC->TX 0x82".
        static const QRegularExpression kLine(
            QStringLiteral("^\\d+\\.\\d{3} ms (PC->TX|TX->PC|--) .+$"));
        for (const QString& line : lines) QVERIFY2(kLine.match(line).hasMatch(), qPrintable(line));
        const QString wire = lines.join(u'\n');
        QVERIFY(wire.contains(QStringLiteral(" TX->PC 0xA5")));
        // The newline makes sure that the entry ends after this one byte. The lines are joined
        // without a final newline, so it needs a later entry, and the answer supplies one.
        QVERIFY(wire.contains(QStringLiteral(" PC->TX 0x82\n")));
        QVERIFY(wire.contains(QStringLiteral(" TX->PC 0x58 0x02")));
    }

    void pacedAnswerArrivesWhole() {
        Options options = quietOptions();
        options.pace = true;
        Taximeter sim(options);
        QVERIFY(sim.start());
        PcEnd pc;
        QVERIFY(logIn(sim, pc));
        QElapsedTimer clock;
        clock.start();
        // 0x4C asks for all 76 bytes; at ten bits each on the line they make 760 bits, which is
        // where the time below comes from.
        pc.send(hex("80004c"));
        QCOMPARE(expectAnswer(pc, 76), sim.memory().bytes(0, 76));
        // 76 bytes at 19200 baud take 39 ms; anything far below means no pacing.
        QVERIFY(clock.elapsed() >= 30);
    }
};

// Runs the tests with an event loop but without a display. The include after it is needed because
// the test class, with its Q_OBJECT, is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
