// The link on an in-memory port: login, block commands and their failures at the speed of
// the event loop, including faults a pseudo-terminal cannot easily provoke (a lost
// device mid-read, a refused write, bytes that arrive while the password dialog is open).
// The test plays the taximeter through the port's responder.
#include <QSignalSpy>
#include <QtTest>
#include <array>
#include <memory>

#include "core/passwordcode.h"
#include "link/devicelink.h"
#include "link/memoryserialport.h"
#include "memoryrig.h"

using namespace zr58;
using namespace zr58::test;

// Drives a DeviceLink over an in-memory port through logins, reads, writes, refused port writes, a
// lost device and the liveness probe. Except for the port's own test, each test builds a fresh
// MemoryRig per data row, so no state passes from one row to the next. A test sets the meter's
// fields, starts the rig, logs in where a command needs it, then compares the bytes recorded as
// written with the expected wire bytes. Order counts: faults are set up before the bytes or
// commands that meet them, and clearWrites() comes after the login so that only the tested command
// is left in the record.
class TestLinkMemory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // --- the port itself: what the link relies on ---------------------------------------

    // Fed bytes are waiting at once, in the buffer only after the event loop has run,
    // one chunk per readyRead, in order; clear() drops them wherever they are.
    void memoryPortDelivery() {
        MemorySerialPort port;
        QVERIFY(port.open(kPortPath));
        QSignalSpy ready(&port, &SerialPortIo::readyRead);
        port.feed(hex("0102"));
        port.feed(hex("03"));
        QVERIFY(port.inputWaiting());
        QCOMPARE(port.bytesAvailable(), 0);
        QVERIFY(ready.wait(kWaitMs));
        // The read asks for 128 bytes and must get only the first chunk: chunks are not merged, so
        // a reader cannot count on finding everything that was fed in one read.
        QCOMPARE(port.read(128), hex("0102"));
        QVERIFY(port.inputWaiting());  // the second chunk is still on its way
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 2, kWaitMs);
        QCOMPARE(port.bytesAvailable(), 1);
        QCOMPARE(port.read(128), hex("03"));
        QVERIFY(!port.inputWaiting());
        // This byte is dropped while still on its way, before the event loop could move it to the
        // buffer. The next feed must then bring the third readyRead and yield 05 alone.
        port.feed(hex("04"));
        port.clear();
        QVERIFY(!port.inputWaiting());
        port.feed(hex("05"));
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 3, kWaitMs);
        QCOMPARE(port.read(128), hex("05"));
        port.close();
        port.feed(hex("06"));  // nothing comes in on a closed port
        QVERIFY(!port.inputWaiting());
        QVERIFY(!port.write(hex("82")));
    }

    // --- login ------------------------------------------------------------------------

    void login_data() {
        QTest::addColumn<QByteArray>("hello");
        QTest::addColumn<QString>("password");   // null: the taximeter asks none
        QTest::addColumn<QStringList>("typed");  // what the dialog returns, then cancel
        // Everything the link writes until the login ends: 82 answers the hello, then comes the
        // code of the empty password, tried before any dialog, then one code for each typed
        // password. With "guess" and "secret" typed that makes 82 and three codes.
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<QStringList>("messages");
        const QString retry =
            QStringLiteral("Ввод пароля|Неправильный пароль.\nПопробуйте еще раз.");
        const QString wrong = QStringLiteral("Ввод пароля|Неправильный пароль.");
        const int loggedIn = int(LinkState::LoggedIn);
        const int waitHello = int(LinkState::WaitHello);
        QTest::newRow("open hello") << hex("a5") << QString() << QStringList() << hex("82")
                                    << loggedIn << 0 << QStringList();
        // The first hello byte settles the login. The ab behind it must be dropped, or the link
        // would start a password exchange and write more than the single 82.
        QTest::newRow("open hello, then a password hello in the same chunk")
            << hex("a5ab") << QString() << QStringList() << hex("82") << loggedIn << 0
            << QStringList();
        // QString("") is empty but not null, so login() does hand it to the meter as its password.
        // A null QString there would leave the meter's password as the rig set it.
        QTest::newRow("password hello, empty password accepted")
            << hex("ab") << QString("") << QStringList() << hex("82") + code(QString()) << loggedIn
            << 0 << QStringList();
        QTest::newRow("password asked and accepted")
            << hex("ab") << QStringLiteral("Пароль") << QStringList{QStringLiteral("Пароль")}
            << hex("82") + code(QString()) + code(QStringLiteral("Пароль")) << loggedIn << 1
            << QStringList();
        QTest::newRow("second try accepted")
            << hex("ab") << QStringLiteral("secret") << QStringList{"guess", "secret"}
            << hex("82") + code(QString()) + code("guess") + code("secret") << loggedIn << 2
            << QStringList{retry};
        // Three codes are refused here but only two messages appear: the refusal of the empty
        // password is not told, the first typed one offers another try, and the second ends the
        // login without a third dialog.
        QTest::newRow("password refused twice, login given up")
            << hex("ab") << QStringLiteral("secret") << QStringList{"one", "two"}
            << hex("82") + code(QString()) + code("one") + code("two") << waitHello << 2
            << QStringList{retry, wrong};
        // With no typed answers the first dialog already returns a cancel. The login ends at once,
        // without a message and without another code on the wire.
        QTest::newRow("dialog cancelled")
            << hex("ab") << QStringLiteral("secret") << QStringList() << hex("82") + code(QString())
            << waitHello << 1 << QStringList();
    }
    void login() {
        QFETCH(QByteArray, hello);
        QFETCH(QString, password);
        QFETCH(QStringList, typed);
        QFETCH(QByteArray, wire);
        QFETCH(int, state);
        QFETCH(int, dialogs);
        QFETCH(QStringList, messages);
        MemoryRig rig;
        if (!password.isNull()) rig.meter.password = password;
        for (const QString& text : typed) rig.prompter.answers << text;
        QVERIFY(rig.start());
        QCOMPARE(rig.port->openedName(), kPortPath);
        rig.port->feed(hello);
        // The whole record is compared again and again while the exchange runs, so a surplus byte
        // fails the row as surely as a missing one. The state is waited for separately, because
        // the last code is written before the meter's verdict on it has been taken in.
        QTRY_COMPARE_WITH_TIMEOUT(rig.port->written(), wire, kWaitMs);
        QVERIFY(rig.waitState(LinkState(state)));
        QCOMPARE(rig.prompter.dialogs, dialogs);
        QCOMPARE(rig.prompter.messages, messages);
        // A login that ended leaves no verdict wait running into the next one.
        if (state == int(LinkState::WaitHello)) QVERIFY(!rig.link.tmrGetSettingsTO().enabled());
        // Whatever the login gave, the next open hello logs in.
        rig.port->clearWrites();
        rig.port->feed(hex("a5"));
        QVERIFY(rig.waitState(LinkState::LoggedIn));
        // Only a login that had ended without success must answer this hello with 82. In the other
        // rows the link is already logged in, and the wire is left unchecked.
        if (state == int(LinkState::WaitHello)) QCOMPARE(rig.port->written(), hex("82"));
    }

    // What follows the empty password's code, in one chunk.
    void verdictChunks_data() {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("timerOn");
        // 85 is the accepting verdict and the three bytes after it are dropped, even the a5 that
        // would otherwise be a hello. An accepted login leaves tmrGetSettingsTO running, while
        // each row that ends in WaitHello expects it to be off.
        QTest::newRow("accepted, then stray bytes")
            << hex("851122a5") << int(LinkState::LoggedIn) << true;
        // The first byte after the code decides. 11 is no verdict, so the login ends there and the
        // 85 behind it must not log in.
        QTest::newRow("stray byte before the verdict")
            << hex("1185") << int(LinkState::WaitHello) << false;
        // The ab ends the wait for the verdict but is not taken as the start of a new login:
        // nothing beyond the 82 and the one code may be written.
        QTest::newRow("a repeated hello instead of the verdict")
            << hex("ab") << int(LinkState::WaitHello) << false;
        // 65 refuses the empty password, which opens the dialog. The rig's prompter has no answers
        // here, so the dialog is cancelled and the login is over before the 85 is looked at.
        QTest::newRow("rejected, cancelled, then the verdict again")
            << hex("6585") << int(LinkState::WaitHello) << false;
    }
    void verdictChunks() {
        QFETCH(QByteArray, chunk);
        QFETCH(int, state);
        QFETCH(bool, timerOn);
        MemoryRig rig;
        rig.meter.password = QString();
        // With verdicts off the meter does not reply to the code, so the chunk fed by hand below
        // is the only thing the link gets to judge.
        rig.meter.verdicts = false;
        QVERIFY(rig.start());
        rig.port->feed(hex("ab"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.port->written(), hex("82") + code(QString()), kWaitMs);
        rig.port->feed(chunk);
        // A fed chunk is first on its way and then in the buffer, so both places must be empty
        // before the state is checked. Looking sooner would see the link still waiting for its
        // verdict.
        QTRY_VERIFY_WITH_TIMEOUT(rig.port->bytesAvailable() == 0 && !rig.port->inputWaiting(),
                                 kWaitMs);
        QCOMPARE(int(rig.link.state()), state);
        QCOMPARE(rig.link.tmrGetSettingsTO().enabled(), timerOn);
        QVERIFY(rig.prompter.messages.isEmpty());
        QCOMPARE(rig.port->written(), hex("82") + code(QString()));  // nothing answered
    }

    // A missing verdict is not a refusal: when the reply timeout fires, the login falls back to
    // WaitHello and stops the timer, with no dialog and no message to the user.
    void silentVerdictTimesOut() {
        MemoryRig rig;
        rig.meter.password = QStringLiteral("secret");
        rig.meter.verdicts = false;
        rig.shortenReplyTimeout();
        QVERIFY(rig.start());
        QSignalSpy ticks(&rig.link.tmrGetSettingsTO(), &PeriodKeepingTimer::timeout);
        rig.port->feed(hex("ab"));
        QVERIFY(rig.waitState(LinkState::AwaitVerdict));
        QVERIFY(ticks.wait(kWaitMs));
        QCOMPARE(rig.link.state(), LinkState::WaitHello);
        QVERIFY(!rig.link.tmrGetSettingsTO().enabled());
        QCOMPARE(rig.prompter.dialogs, 0);
        QVERIFY(rig.prompter.messages.isEmpty());
    }

    // Bytes that come while the password dialog is open are taken after it returns: the
    // typed code goes out first, and the early verdict then logs in.
    void bytesDuringPasswordDialogWaitForIt() {
        // Stands in for a user who is slow to type: askPassword() feeds the accepting verdict and
        // runs the event loop until it lies in the port's buffer. If the byte does not arrive in
        // time the dialog counts as cancelled, so the test fails at the login check instead of
        // hanging.
        struct EarlyVerdictPrompter : RecordingPrompter {
            MemorySerialPort* port = nullptr;
            std::optional<QString> askPassword() override {
                ++dialogs;
                port->feed(QByteArray(1, char(kPasswordAccepted)));
                // The bytes reach the port's buffer while the dialog is still open.
                if (!QTest::qWaitFor([this] { return port->bytesAvailable() > 0; }, kWaitMs))
                    return std::nullopt;
                return QStringLiteral("typed");
            }
        } prompter;
        // Declared after the prompter and therefore destroyed before it, so the link does not
        // outlive the prompter it points to.
        MemoryRig rig;
        prompter.port = rig.port;
        rig.link.setPrompter(&prompter);
        rig.meter.password = QStringLiteral("secret");
        rig.meter.verdicts = false;
        QVERIFY(rig.start());
        // One chunk carries the hello and the refusal of the empty password. Traced: ab brings 82
        // and the empty code, 65 opens the dialog, 85 arrives while it is open, the code of
        // "typed" goes out, and only then is 85 read and the link logged in. The meter's password
        // is "secret", but with its verdicts off the fed byte alone decides.
        rig.port->feed(hex("ab65"));
        QVERIFY(rig.waitState(LinkState::LoggedIn));
        QCOMPARE(prompter.dialogs, 1);
        QCOMPARE(rig.port->written(), hex("82") + code(QString()) + code("typed"));
    }

    // --- reads ------------------------------------------------------------------------

    void reads_data() {
        QTest::addColumn<int>("kind");  // 0 plain, 1 extended, 2 identification
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("n");
        QTest::addColumn<QByteArray>("wire");
        // A plain read puts its count into the command byte: 0x80 + 63 = 0xbf, 0x80 + 4 = 0x84.
        // Seven bits hold at most 127, which gives 0xff.
        QTest::newRow("63 bytes") << 0 << 0 << 63 << hex("bf");
        QTest::newRow("probe, 4 bytes") << 0 << 0 << 4 << hex("84");
        QTest::newRow("largest plain read") << 0 << 0 << 127 << hex("ff");
        // An extended read sends three bytes: 80, the offset and the count. Offset 63 is 3f and
        // count 13 is 0d.
        QTest::newRow("extended 63+13") << 1 << 63 << 13 << hex("803f0d");
        QTest::newRow("extended, whole buffer") << 1 << 1 << 255 << hex("8001ff");
        // The identification command goes out as it is, without a count. The 8 only tells the link
        // how many bytes to wait for.
        QTest::newRow("identification") << 2 << 0 << 8 << hex("c1");
    }
    void reads() {
        QFETCH(int, kind);
        QFETCH(int, offset);
        QFETCH(int, n);
        QFETCH(QByteArray, wire);
        MemoryRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.login());
        rig.port->clearWrites();
        std::array<uint8_t, 256> out{};
        const bool ok = kind == 1   ? rig.link.ReadBlockAt(0x80, out.data(), offset, n)
                        : kind == 2 ? rig.link.ReadBlock(0xC1, out.data(), n)
                                    : rig.link.ReadBlock(0x80, out.data(), n);
        QVERIFY(ok);
        QCOMPARE(rig.port->written(), wire);
        QCOMPARE(Bytes(out.data(), n),
                 kind == 2 ? rig.meter.ident : rig.meter.memory.mid(offset, n));
        QCOMPARE(rig.link.state(), LinkState::LoggedIn);
        QVERIFY(!rig.link.tmrGetSettingsTO().enabled());
    }

    // Answers that are not exactly what was asked for. Whatever the first read gave, the
    // next one reads the memory right: no stray byte starts its answer.
    void answers_data() {
        // Bytes missing from the end of the 63-byte answer, so a cut of 63 leaves nothing at all.
        // The extra bytes follow the answer, either in the same chunk or later.
        QTest::addColumn<int>("cut");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("extraLater");
        QTest::addColumn<bool>("oneByOne");
        QTest::addColumn<bool>("late");
        QTest::addColumn<bool>("ok");
        QTest::newRow("byte by byte") << 0 << QByteArray() << false << true << false << true;
        QTest::newRow("extra bytes in the same chunk")
            << 0 << hex("a5a5ab11") << false << false << false << true;
        QTest::newRow("extra bytes a moment later")
            << 0 << hex("a5a5ab11") << true << false << false << true;
        QTest::newRow("extra bytes one by one")
            << 0 << hex("11223344") << true << true << false << true;
        QTest::newRow("one byte short") << 1 << QByteArray() << false << false << false << false;
        QTest::newRow("no answer") << 63 << QByteArray() << false << false << false << false;
        QTest::newRow("late, after the timeout")
            << 0 << QByteArray() << false << false << true << false;
        QTest::newRow("late and long") << 0 << hex("11") << false << false << true << false;
    }
    void answers() {
        QFETCH(int, cut);
        QFETCH(QByteArray, extra);
        QFETCH(bool, extraLater);
        QFETCH(bool, oneByOne);
        QFETCH(bool, late);
        QFETCH(bool, ok);
        MemoryRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.login());
        // Only rows that must run into the timeout get a short one. The others keep the normal
        // timeout, so a slow machine does not turn a good read into a failure.
        if (!ok) rig.shortenReplyTimeout();
        rig.meter.cut = cut;
        rig.meter.extra = extra;
        rig.meter.extraLater = extraLater;
        rig.meter.oneByOne = oneByOne;
        rig.meter.withhold = late;
        // The late answer is sent when the reply timeout has fired.
        connect(&rig.link.tmrGetSettingsTO(), &PeriodKeepingTimer::timeout, &rig.link,
                [&] { rig.port->feed(std::exchange(rig.meter.withheld, {})); });
        std::array<uint8_t, 63> out{};
        // A known filling shows whether a failed read touched the caller's buffer. With one byte
        // cut, 62 good bytes did arrive, and still none of them may be copied out.
        out.fill(0xEE);
        QCOMPARE(rig.link.ReadBlock(0x80, out.data(), 63), ok);
        if (ok) {
            QCOMPARE(Bytes(out.data(), 63), rig.meter.memory.left(63));
        } else {
            QCOMPARE(Bytes(out.data(), 63), QByteArray(63, '\xEE'));  // untouched
        }
        // With a cut of 1 the link holds 62 of 63 bytes and stays in ReceivingBlock although
        // ReadBlock has already returned false. With a cut of 63 nothing was collected, so there
        // is nothing to complete. The value of the byte fed here does not matter, only that it is
        // the 63rd.
        if (cut > 0 && cut < 63) {
            // The read timed out still collecting; the missing byte completes it.
            QCOMPARE(rig.link.state(), LinkState::ReceivingBlock);
            rig.port->feed(hex("11"));
            QVERIFY(rig.waitState(LinkState::LoggedIn));
        }
        rig.meter.answerNormally();
        std::array<uint8_t, 13> next{};
        QVERIFY(rig.link.ReadBlockAt(0x80, next.data(), 63, 13));
        QCOMPARE(Bytes(next.data(), 13), rig.meter.memory.mid(63, 13));
        QCOMPARE(rig.link.state(), LinkState::LoggedIn);
    }

    // A taximeter may send its whole identification record when asked for its first
    // bytes, and the rest need not follow at once (a converter's latency timer, a busy
    // simulator): the next command waits until the line has been quiet for a while, so
    // that the rest never starts its answer.
    void identificationRestComesLate_data() {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("restAfterMs");
        QTest::newRow("3 of 8, rest 5 ms later") << 3 << 5;
        QTest::newRow("3 of 8, rest 12 ms later") << 3 << 12;
        QTest::newRow("3 of 8, at once") << 3 << 0;
    }
    void identificationRestComesLate() {
        QFETCH(int, asked);
        QFETCH(int, restAfterMs);
        MemoryRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.login());
        // The meter sends the first 3 bytes of its 8-byte record, which satisfies the read, and
        // the other 5 after restAfterMs.
        rig.meter.splitAt = asked;
        rig.meter.restAfterMs = restAfterMs;
        std::array<uint8_t, kIdentRecordBytes> ident{};
        QVERIFY(rig.link.ReadBlock(kIdentCommand, ident.data(), asked));
        QCOMPARE(Bytes(ident.data(), asked), rig.meter.ident.left(asked));
        rig.meter.answerNormally();
        // The next answer comes after the rest of the record would have.
        rig.meter.answerAfterMs = restAfterMs + 3;
        std::array<uint8_t, 13> next{};
        // If this command went out at once in the 12 ms row, the 5 leftover bytes would come after
        // 12 ms and the real answer after 15 ms at the earliest. The leftovers would then fill the
        // first 5 of the 13 places.
        QVERIFY(rig.link.ReadBlockAt(0x80, next.data(), 63, 13));
        QCOMPARE(Bytes(next.data(), 13), rig.meter.memory.mid(63, 13));
    }

    // Arguments the commands refuse send nothing.
    void refusedArguments_data() {
        QTest::addColumn<int>("call");  // 0 ReadBlock, 1 ReadBlockAt, 2 WriteBlock, 3 WriteBlockAt
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("n");
        // A count of 0 would give 0x80 + 0 = 0x80, the very byte that opens an extended read, and
        // the taximeter would then expect an offset and a count.
        QTest::newRow("read of nothing") << 0 << 0x80 << 0 << 0;
        // 0x80 + 128 is 0x100 and does not fit into the command byte; cut to eight bits it would
        // be 00, which opens an extended write.
        QTest::newRow("plain read past its seven bits") << 0 << 0x80 << 0 << 128;
        QTest::newRow("identification past the buffer") << 0 << 0xC1 << 0 << 256;
        QTest::newRow("extended read past the buffer") << 1 << 0x80 << 0 << 256;
        QTest::newRow("extended read at offset 256") << 1 << 0x80 << 256 << 4;
        // Offset and count travel as one byte each. An offset of -1 would go out as 255 and 256 as
        // 0, so both would quietly read a different place.
        QTest::newRow("extended read at a negative offset") << 1 << 0x80 << -1 << 4;
        // A plain write starts with its bare count, so a count of 0 would send 00, the opening
        // byte of an extended write.
        QTest::newRow("plain write of nothing") << 2 << 0 << 0 << 0;
        QTest::newRow("plain write past its read-back area") << 2 << 0 << 0 << 65;
        QTest::newRow("extended write past a count byte") << 3 << 0 << 0 << 256;
        QTest::newRow("extended write at offset 256") << 3 << 0 << 256 << 4;
    }
    void refusedArguments() {
        QFETCH(int, call);
        QFETCH(int, command);
        QFETCH(int, offset);
        QFETCH(int, n);
        MemoryRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.login());
        rig.port->clearWrites();
        std::array<uint8_t, 300> buffer{};
        const bool ok = call == 0 ? rig.link.ReadBlock(uint8_t(command), buffer.data(), n)
                        : call == 1
                            ? rig.link.ReadBlockAt(uint8_t(command), buffer.data(), offset, n)
                        : call == 2 ? rig.link.WriteBlock(buffer.data(), n)
                                    : rig.link.WriteBlockAt(buffer.data(), offset, n);
        QVERIFY(!ok);
        QVERIFY(rig.port->writes().isEmpty());
        QCOMPARE(rig.link.state(), LinkState::LoggedIn);
    }

    // --- writes -----------------------------------------------------------------------

    void writes_data() {
        QTest::addColumn<bool>("extended");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("n");
        // The header is the bare count for a plain write, or 00, offset and count for an extended
        // one. The read-back repeats it with 80 added to the first byte: 3f becomes bf, and 00 3f
        // 0d becomes 80 3f 0d.
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("readBack");
        QTest::addColumn<bool>("corrupt");
        QTest::newRow("plain 63") << false << 0 << 63 << hex("3f") << hex("bf") << false;
        QTest::newRow("plain 5") << false << 0 << 5 << hex("05") << hex("85") << false;
        QTest::newRow("extended 76") << true << 0 << 76 << hex("00004c") << hex("80004c") << false;
        QTest::newRow("extended 13 at 63")
            << true << 63 << 13 << hex("003f0d") << hex("803f0d") << false;
        QTest::newRow("plain, read-back differs")
            << false << 0 << 63 << hex("3f") << hex("bf") << true;
        QTest::newRow("extended, read-back differs")
            << true << 63 << 13 << hex("003f0d") << hex("803f0d") << true;
    }
    void writes() {
        QFETCH(bool, extended);
        QFETCH(int, offset);
        QFETCH(int, n);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, readBack);
        QFETCH(bool, corrupt);
        MemoryRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.login());
        rig.port->clearWrites();
        // The login wrote to the port too. Clearing its times leaves entry 0 for the write frame
        // and entry 1 for the read-back command.
        rig.meter.writeTimes.clear();
        rig.meter.corruptReadBack = corrupt;
        QByteArray data(n, '\0');
        // Counting upwards from 0x40 gives each position its own value, so bytes stored in the
        // wrong order or place show up in the comparison.
        for (int i = 0; i < n; ++i) data[i] = char(0x40 + i);
        const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
        const bool ok =
            extended ? rig.link.WriteBlockAt(bytes, offset, n) : rig.link.WriteBlock(bytes, n);
        // The corruption changes only what is read back. The command must report failure, yet the
        // taximeter still holds the right data and the link is not reset: a mismatch fails the
        // command, not the connection.
        QCOMPARE(ok, !corrupt);
        QCOMPARE(rig.port->writes(), (QList<QByteArray>{header + data, readBack}));
        QCOMPARE(rig.meter.memory.mid(offset, n), data);  // the taximeter keeps what it stored
        // The read-back waits for the taximeter to store the bytes.
        QCOMPARE(rig.meter.writeTimes.size(), 2);
        const qint64 waited = rig.meter.writeTimes[1] - rig.meter.writeTimes[0];
        QVERIFY2(waited >= writeWaitMs(n), qPrintable(QString::number(waited)));
        QCOMPARE(rig.link.state(), LinkState::LoggedIn);
        QCOMPARE(rig.link.resetCount(), quint64(0));
    }

    // A write the port refuses resets the link, and the command fails.
    void refusedPortWrite_data() {
        QTest::addColumn<int>("step");  // 0 the hello answer, 1 a read, 2 a write
        QTest::newRow("hello answer") << 0;
        QTest::newRow("read command") << 1;
        QTest::newRow("write frame") << 2;
    }
    void refusedPortWrite() {
        QFETCH(int, step);
        MemoryRig rig;
        rig.shortenReplyTimeout();
        QSignalSpy resets(&rig.link, &DeviceLink::linkWasReset);
        QVERIFY(rig.start());
        if (step == 0) {
            rig.port->setWritesFail(true);
            rig.port->feed(hex("a5"));
            // The hello is answered from the event loop, so the reset has to be waited for. In the
            // other two steps the command itself runs until it fails, and the reset is already
            // counted when it returns.
            QVERIFY(resets.wait(kWaitMs));
        } else {
            QVERIFY(rig.login());
            rig.port->setWritesFail(true);
            std::array<uint8_t, 63> buffer{};
            const bool ok = step == 1 ? rig.link.ReadBlock(0x80, buffer.data(), 63)
                                      : rig.link.WriteBlock(buffer.data(), 63);
            QVERIFY(!ok);
            QVERIFY(resets.count() >= 1);
        }
        QCOMPARE(rig.link.state(), LinkState::WaitHello);
        // The reset goes back to waiting for a hello but keeps the port open, which is why a new
        // login works below without another search for the cable.
        QVERIFY(rig.link.portOpen());
        QVERIFY(rig.link.tmrConnActions().enabled());
        // The port works again: the next hello logs in.
        rig.port->setWritesFail(false);
        QVERIFY(rig.login());
    }

    // --- the device and the port --------------------------------------------------------

    void deviceLost_data() {
        QTest::addColumn<bool>("midRead");
        QTest::newRow("while waiting for a hello") << false;
        QTest::newRow("in the middle of a read") << true;
    }
    void deviceLost() {
        QFETCH(bool, midRead);
        MemoryRig rig;
        rig.shortenReplyTimeout();
        QSignalSpy ports(&rig.link, &DeviceLink::portStateChanged);
        QSignalSpy resets(&rig.link, &DeviceLink::linkWasReset);
        QVERIFY(rig.start());
        QCOMPARE(ports.count(), 1);
        QCOMPARE(ports.last().at(1).toString(), QStringLiteral("ttyMEM0"));
        // Set before the device is lost. Otherwise the cable search could find the port again and
        // reopen it before the checks below see it closed.
        rig.cablePresent = false;  // the cable goes with the device
        if (midRead) {
            QVERIFY(rig.login());
            // The device vanishes at the moment the read command reaches the meter, while
            // ReadBlock is still waiting. The call must come back with false.
            rig.meter.onRead = [&] { rig.port->loseDevice(); };
            std::array<uint8_t, 63> out{};
            QVERIFY(!rig.link.ReadBlock(0x80, out.data(), 63));
        } else {
            rig.port->loseDevice();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!rig.link.portOpen(), kWaitMs);
        QVERIFY(!rig.port->isOpen());
        QCOMPARE(ports.last().at(0).toBool(), false);
        QVERIFY(resets.count() >= 1);
        QCOMPARE(rig.link.state(), LinkState::WaitHello);
        QVERIFY(!rig.link.tmrConnActions().enabled());
        // Plugged back in: the search opens the port again and the hello is answered.
        rig.meter.answerNormally();
        rig.link.tmrFindCable().setInterval(10);
        rig.cablePresent = true;
        QTRY_VERIFY_WITH_TIMEOUT(rig.link.portOpen(), kWaitMs);
        QCOMPARE(rig.port->openCount(), 2);
        QCOMPARE(ports.last().at(0).toBool(), true);
        QVERIFY(rig.login());
        // The reply timeout was shortened for the loss above. It is set to 800 ms here so that the
        // final read has time to be answered.
        rig.link.tmrGetSettingsTO().setInterval(800);
        std::array<uint8_t, 4> out{};
        QVERIFY(rig.link.ReadBlock(0x80, out.data(), 4));
    }

    // Only a refusal for lack of permission is told, once while it lasts.
    void openRefused_data() {
        QTest::addColumn<int>("refusal");
        QTest::addColumn<bool>("told");
        QTest::newRow("permission denied") << int(PortOpenError::PermissionDenied) << true;
        QTest::newRow("other failure") << int(PortOpenError::Other) << false;
    }
    void openRefused() {
        QFETCH(int, refusal);
        QFETCH(bool, told);
        MemoryRig rig;
        rig.link.tmrFindCable().setInterval(10);
        QSignalSpy refusals(&rig.link, &DeviceLink::portRefusalChanged);
        QSignalSpy ports(&rig.link, &DeviceLink::portStateChanged);
        QSignalSpy ticks(&rig.link.tmrFindCable(), &PeriodKeepingTimer::timeout);
        rig.port->setOpenRefusal(PortOpenError(refusal));
        // start() reports that the port did not open, but the cable timer goes on trying, as the
        // ticks below show.
        QVERIFY(!rig.start());
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, kWaitMs);  // tried again and again
        QVERIFY(!rig.link.portOpen());
        for (const auto& signal : ports) QCOMPARE(signal.at(0).toBool(), false);
        // By now the port has been refused several times, yet a lasting refusal is signalled once.
        // When the port opens at last, a second signal with an empty name takes it back, so the
        // count goes from 1 to 2. The other kind of failure stays at 0 throughout.
        QCOMPARE(refusals.count(), told ? 1 : 0);
        if (told) QCOMPARE(refusals.first().at(0).toString(), kPortPath);
        rig.port->setOpenRefusal(PortOpenError::None);
        QTRY_VERIFY_WITH_TIMEOUT(rig.link.portOpen(), kWaitMs);
        QCOMPARE(refusals.count(), told ? 2 : 0);
        if (told) QCOMPARE(refusals.last().at(0).toString(), QString());
        QCOMPARE(ports.last().at(0).toBool(), true);
        QVERIFY(rig.login());
    }

    // The finder misses twice and names the port at the third lookup. After that the timer still
    // ticks, but with the port open a tick must neither look the cable up nor open the port again.
    void searchLeavesOpenPortAlone() {
        MemoryRig rig;
        rig.link.tmrFindCable().setInterval(10);
        int lookups = 0;
        rig.link.setPortFinder([&]() -> std::optional<QString> {
            return ++lookups < 3 ? std::nullopt : std::optional<QString>(kPortPath);
        });
        QSignalSpy ports(&rig.link, &DeviceLink::portStateChanged);
        QSignalSpy ticks(&rig.link.tmrFindCable(), &PeriodKeepingTimer::timeout);
        // start() makes the first lookup itself, so it returns false on the first miss, and the
        // other two lookups come from the timer.
        QVERIFY(!rig.start());
        QTRY_VERIFY_WITH_TIMEOUT(rig.link.portOpen(), kWaitMs);
        QCOMPARE(lookups, 3);
        const int openedAt = int(ticks.count());
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= openedAt + 3, kWaitMs);
        QCOMPARE(lookups, 3);
        QCOMPARE(rig.port->openCount(), 1);
        QCOMPARE(ports.last().at(0).toBool(), true);
        QCOMPARE(int(ports.count()), 3);  // two misses, one opening
    }

    // --- the liveness probe -----------------------------------------------------------

    void probe_data() {
        QTest::addColumn<int>("answer");  // 0 the memory, 1 nothing, 2 hellos, 3 other bytes
        QTest::addColumn<bool>("keeps");
        QTest::newRow("answered by the memory") << 0 << true;
        QTest::newRow("not answered") << 1 << false;
        QTest::newRow("answered by hellos") << 2 << false;
        QTest::newRow("answered by other bytes") << 3 << false;
    }
    void probe() {
        QFETCH(int, answer);
        QFETCH(bool, keeps);
        MemoryRig rig;
        QSignalSpy resets(&rig.link, &DeviceLink::linkWasReset);
        QVERIFY(rig.start());
        QVERIFY(rig.login());
        std::array<uint8_t, 63> block{};
        // A normal read before onRead is set, so that the counter below counts only the probes.
        QVERIFY(rig.link.ReadBlock(0x80, block.data(), 63));
        rig.link.tmrWorkMonitor().setInterval(10);
        rig.link.setDeviceReady();
        int probes = 0;
        rig.meter.onRead = [&] {
            ++probes;
            if (answer == 0) return;
            rig.meter.withhold = true;  // the memory's answer is not sent
            // The probe asks for 4 bytes, and both wrong answers are exactly 4 bytes long. The
            // read is therefore complete in number, and only a look at the contents can tell that
            // the memory did not answer.
            if (answer == 2) rig.port->feed(hex("a5a5a5a5"));
            if (answer == 3) rig.port->feed(hex("03040506"));
        };
        // Only the row without an answer has to wait for the timeout; the other rows get their 4
        // bytes.
        if (answer == 1) rig.shortenReplyTimeout();
        if (keeps) {
            QTRY_VERIFY_WITH_TIMEOUT(probes >= 3, kWaitMs);
            QCOMPARE(resets.count(), 0);
            QVERIFY(rig.link.deviceReady());
            QVERIFY(rig.link.tmrWorkMonitor().enabled());
        } else {
            QVERIFY(resets.wait(kWaitMs));
            // One bad probe is enough to reset the link; it is not tried a second time.
            QCOMPARE(probes, 1);
            QVERIFY(!rig.link.deviceReady());
            QVERIFY(!rig.link.tmrWorkMonitor().enabled());
            QVERIFY(rig.link.tmrConnActions().enabled());
            QCOMPARE(rig.link.state(), LinkState::WaitHello);
        }
        // 0x84 is the 4-byte plain read. The record was not cleared after the login, but the
        // 63-byte read went out as bf, so each 84 counted is a probe.
        QCOMPARE(int(rig.port->written().count(char(0x84))), probes);
    }
};

// Runs the tests under a QCoreApplication, which gives timers and queued deliveries their event
// loop without needing a display.
QTEST_GUILESS_MAIN(TestLinkMemory)
#include "tst_linkmemory.moc"
