// Saving, counter reset and password change against the simulated taximeter.
#include <array>

#include "core/passwordcode.h"
#include "linkrig.h"
#include "operations/bringup.h"
#include "operations/deviceoperations.h"

using namespace zr58;
using namespace zr58::test;

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Gives the eight code bytes as they should stand at offset 56 of the block and of the taximeter's
// memory, so that password() can compare both with one value. The length is fixed at 8, so
// PasswordCode must hold at least that many bytes.
QByteArray codeBytes(const QString& password) {
    const PasswordCode code = EncodePassword(password);
    return QByteArray(reinterpret_cast<const char*>(code.data()), 8);
}

// A rig whose taximeter has been read and marked ready.
struct ReadyRig {
    // Nothing is started here, which leaves a test time to prepare the rig, as password() does
    // with the prompter's answers, before it calls bringUp().
    explicit ReadyRig(sim::Options options) : rig(options) {}
    // Stops at the first step that fails and returns false, so each test wraps it in QVERIFY. The
    // order counts: login comes before the read, and the read before the link is marked ready.
    bool bringUp() {
        if (!rig.start() || !rig.waitLoggedIn()) return false;
        if (BringUpDevice(*rig.link, block, fw).status != BringUpResult::Status::Ready)
            return false;
        // Without this mark the operations return NotReady, as notReadyDoesNothing() shows.
        rig.link->setDeviceReady();
        // Drops the traffic of login and reading, so that receivedFromPc() begins with the first
        // byte of the operation under test.
        rig.taximeter->clearReceived();
        return true;
    }
    LinkRig rig;
    SettingsBlock block;
    uint16_t fw = 0x0401;
};

sim::Options optionsFor(uint16_t fw, const QString& password = QString()) {
    sim::Options options;
    options.firmware = fw;
    options.password = password;
    return options;
}

}  // namespace

class TestDeviceOperations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The link is logged in but setDeviceReady() is never called. Each operation must refuse,
    // leave the block alone and send nothing.
    void notReadyDoesNothing() {
        LinkRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitLoggedIn());
        rig.taximeter->clearReceived();
        SettingsBlock block;
        // A nonzero marker among the counters: a reset that cleared the block in spite of its
        // refusal would turn 77 into 0.
        block.setU32(Field::FiscCntPrice, 77);
        QCOMPARE(saveToDevice(*rig.link, block, 0x0401), WriteOutcome::NotReady);
        QCOMPARE(ResetCounters(*rig.link, block), WriteOutcome::NotReady);
        // The new password and its repeat agree, so a mismatch cannot be what stops the change.
        QCOMPARE(changePassword(*rig.link, block, "", "a", "a"), PasswordOutcome::NotReady);
        QCOMPARE(block.u32(Field::FiscCntPrice), 77u);
        // A read of its own comes after anything the operations could have sent.
        std::array<uint8_t, 4> head{};
        // Once this reply has come, whatever was sent earlier has reached the simulator too. The
        // lone byte 84 then proves that the three calls sent nothing.
        QVERIFY(rig.link->ReadBlock(kReadCommand, head.data(), int(head.size())));
        QCOMPARE(rig.taximeter->receivedFromPc(), QByteArray::fromHex("84"));
    }

    // The header is what must precede the data on the wire, and n is how many block bytes follow
    // it. The last header byte equals n: 3f is 63 and 4c is 76.
    void save_data() {
        QTest::addColumn<uint>("firmware");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("pace");  // answers at the real byte rate
        QTest::newRow("2.9 plain 63") << 0x0209u << hex("3f") << 63 << false;
        QTest::newRow("3.0 extended 76") << 0x0300u << hex("00004c") << 76 << false;
        QTest::newRow("4.1 extended 76") << 0x0401u << hex("00004c") << 76 << false;
        QTest::newRow("2.9 plain 63, paced") << 0x0209u << hex("3f") << 63 << true;
        QTest::newRow("4.1 extended 76, paced") << 0x0401u << hex("00004c") << 76 << true;
    }
    void save() {
        QFETCH(uint, firmware);
        QFETCH(QByteArray, header);
        QFETCH(int, n);
        QFETCH(bool, pace);
        sim::Options options = optionsFor(uint16_t(firmware));
        options.pace = pace;
        ReadyRig ready(options);
        QVERIFY(ready.bringUp());
        // 123 is 0x7b and is stored low byte first, hence the bytes 7b 00 expected in memory at
        // the end.
        ready.block.setU16(Field::WaitPrice, 123);
        // Offset 70 lies beyond the 63 bytes of a plain write and within the 76 of an extended
        // one, so only the extended rows compare this byte.
        ready.block.setU8(70, 0x5A);
        QCOMPARE(saveToDevice(*ready.rig.link, ready.block, ready.fw), WriteOutcome::Verified);
        const QByteArray sent = ready.rig.taximeter->receivedFromPc();
        // Only the start of the traffic is compared, because checking the write by reading it back
        // can add more bytes after it.
        QCOMPARE(sent.left(header.size() + n), header + ready.block.bytes(0, n));
        QCOMPARE(ready.rig.memory(0, n), ready.block.bytes(0, n));
        QCOMPARE(ready.rig.memory(Field::WaitPrice, 2), hex("7b00"));
    }

    // Two ways to miss the confirmation, a read-back that differs and no answer at all, give the
    // same outcome. The second result is Failed and not NotReady, so a failed write leaves the
    // link marked ready.
    void saveWriteFailures() {
        ReadyRig ready(optionsFor(0x0401));
        QVERIFY(ready.bringUp());
        ready.rig.taximeter->corruptNextReadBack();
        QCOMPARE(saveToDevice(*ready.rig.link, ready.block, ready.fw), WriteOutcome::Failed);
        ready.rig.taximeter->stopAnsweringAfter(0);
        QCOMPARE(saveToDevice(*ready.rig.link, ready.block, ready.fw), WriteOutcome::Failed);
    }

    void counterReset() {
        ReadyRig ready(optionsFor(0x0401));
        QVERIFY(ready.bringUp());
        // Guards the test itself: with counters already at zero, the checks below would pass
        // without any reset.
        QVERIFY(ready.block.u32(Field::FiscCntPrice) != 0);
        // Bytes 63 to 75, the 13 that an extended write of 76 would cover and a plain write of 63
        // does not. They must come through the reset unchanged.
        const QByteArray extraBefore = ready.rig.memory(63, 13);
        QCOMPARE(ResetCounters(*ready.rig.link, ready.block), WriteOutcome::Verified);
        QCOMPARE(ready.block.region(Regions::Counter), QByteArray(14, '\0'));
        QCOMPARE(ready.rig.memory(26, 14), QByteArray(14, '\0'));
        QCOMPARE(ready.rig.taximeter->receivedFromPc().left(1), hex("3f"));  // plain write on 4.1
        QCOMPARE(ready.rig.memory(63, 13), extraBefore);
    }

    // The block gives up its counters only after a verified write. The simulator's memory is not
    // compared here, since a write without an answer may still have been stored.
    void counterResetFailureKeepsCounters() {
        ReadyRig ready(optionsFor(0x0401));
        QVERIFY(ready.bringUp());
        const QByteArray counters = ready.block.region(Regions::Counter);
        QVERIFY(counters != QByteArray(14, '\0'));
        ready.rig.taximeter->stopAnsweringAfter(0);
        QCOMPARE(ResetCounters(*ready.rig.link, ready.block), WriteOutcome::Failed);
        QCOMPARE(ready.block.region(Regions::Counter), counters);
    }

    void password_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<int>("outcome");
        QTest::newRow("changed") << "secret"
                                 << "secret"
                                 << "Новый"
                                 << "Новый" << int(PasswordOutcome::Changed);
        QTest::newRow("empty stored, empty old") << ""
                                                 << ""
                                                 << "abc"
                                                 << "abc" << int(PasswordOutcome::Changed);
        QTest::newRow("new empty") << "secret"
                                   << "secret"
                                   << ""
                                   << "" << int(PasswordOutcome::Changed);
        QTest::newRow("nine characters, seven right") << "abcdefg"
                                                      << "abcdefgXY"
                                                      << "x"
                                                      << "x" << int(PasswordOutcome::Changed);
        QTest::newRow("repeat differs in case") << "secret"
                                                << "secret"
                                                << "abc"
                                                << "ABC" << int(PasswordOutcome::RepeatMismatch);
        QTest::newRow("old wrong") << "secret"
                                   << "wrong"
                                   << "abc"
                                   << "abc" << int(PasswordOutcome::OldWrong);
    }
    void password() {
        QFETCH(QString, stored);
        QFETCH(QString, old);
        QFETCH(QString, fresh);
        QFETCH(QString, repeat);
        QFETCH(int, outcome);
        ReadyRig ready(optionsFor(0x0401, stored));
        ready.rig.prompter.answers = {stored};
        QVERIFY(ready.bringUp());
        const QByteArray before = ready.block.bytes(0, 78);
        const QByteArray memoryBefore = ready.rig.memory(0, 76);
        QCOMPARE(int(changePassword(*ready.rig.link, ready.block, old, fresh, repeat)), outcome);
        if (outcome == int(PasswordOutcome::Changed)) {
            QCOMPARE(ready.rig.memory(56, 8), codeBytes(repeat));
            QCOMPARE(ready.block.bytes(56, 8), codeBytes(repeat));
            QCOMPARE(ready.block.bytes(0, 56), before.left(56));
            QCOMPARE(ready.rig.memory(0, 56), memoryBefore.left(56));
            // The read, its confirming second reading, the write.
            QCOMPARE(ready.rig.taximeter->receivedFromPc().left(3), hex("bfbf3f"));
        } else {
            QCOMPARE(ready.block.bytes(0, 78), before);
            QCOMPARE(ready.rig.memory(0, 76), memoryBefore);
            if (outcome == int(PasswordOutcome::RepeatMismatch)) {
                QCOMPARE(ready.rig.taximeter->receivedFromPc(), QByteArray());
            }
        }
    }

    void passwordOnlyTheChangedBytesGoBack() {
        ReadyRig ready(optionsFor(0x0401, "secret"));
        ready.rig.prompter.answers = {QStringLiteral("secret")};
        QVERIFY(ready.bringUp());
        // 999 is 0x03e7, stored as e7 03. If the change wrote the whole block from the PC, these
        // bytes would turn up in the taximeter although nobody saved them.
        ready.block.setU16(Field::BasePrice, 999);  // an unsaved edit in the block
        QCOMPARE(changePassword(*ready.rig.link, ready.block, "secret", "n", "n"),
                 PasswordOutcome::Changed);
        QVERIFY(ready.rig.memory(Field::BasePrice, 2) != hex("e703"));
    }

    void passwordFailures() {
        ReadyRig ready(optionsFor(0x0401, "secret"));
        ready.rig.prompter.answers = {QStringLiteral("secret")};
        QVERIFY(ready.bringUp());
        // The code as read from the taximeter. The block must still hold it after the failed
        // write, because the new code may enter the block only once verified.
        const QByteArray code = ready.block.bytes(56, 8);
        ready.rig.taximeter->corruptNextReadBack();
        QCOMPARE(changePassword(*ready.rig.link, ready.block, "secret", "n", "n"),
                 PasswordOutcome::WriteFailed);
        QCOMPARE(ready.block.bytes(56, 8), code);
        ready.rig.taximeter->stopAnsweringAfter(0);
        // With the simulator silent from the start of this call, the result is NoAnswer, which
        // callers can tell from the WriteFailed above.
        QCOMPARE(changePassword(*ready.rig.link, ready.block, "secret", "n", "n"),
                 PasswordOutcome::NoAnswer);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDeviceOperations)
#include "tst_deviceoperations.moc"
