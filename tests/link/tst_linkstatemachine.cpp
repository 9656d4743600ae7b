// The receive state machine driven byte by byte, without a port.
#include <QtTest>

#include "core/passwordcode.h"
#include "link/linkstatemachine.h"

using namespace zr58;

namespace {

// Stands in for both the serial line and the user: the callbacks from actions() record bytes and
// timer switches, and the prompter overrides record messages and hand out scripted passwords. A
// test can therefore compare everything the machine did after each byte.
class RecordingHost : public LinkPrompter {
public:
    QByteArray sent;
    int secretSends = 0;
    bool timerOn = false;
    int timerStarts = 0;
    QStringList messages;
    // Taken from the front, one per dialog; an empty list plays a user who cancels.
    QList<std::optional<QString>> answers;  // what the password dialog returns, in order
    int dialogs = 0;

    QStringList captions;

    // The lambdas capture this, so the host has to outlive the machine. The tests get that by
    // declaring the host first.
    LinkActions actions() {
        return {[this](const QByteArray& bytes, bool secret) {
                    sent += bytes;
                    // Secret bytes are counted as well as kept in sent, so a test can check both
                    // what went out and that it was flagged.
                    if (secret) ++secretSends;
                },
                [this](bool on) {
                    // Counts changes from off to on only; switching on a running timer adds
                    // nothing.
                    if (on && !timerOn) ++timerStarts;
                    timerOn = on;
                }};
    }
    void showLoginMessage(const QString& text, const QString& caption) override {
        messages << text;
        captions << caption;
    }
    std::optional<QString> askPassword() override {
        ++dialogs;
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

// Gives the eight bytes expected on the line for a password. It uses the same EncodePassword as
// the core, so these tests check which code is sent and when, and not the encoding itself.
QByteArray code(const QString& password) {
    const PasswordCode c = EncodePassword(password);
    return QByteArray(reinterpret_cast<const char*>(c.data()), 8);
}

void feed(LinkStateMachine& m, const QByteArray& bytes) {
    // The cast turns a char that may be negative into the byte value, so "\xA5" arrives as 165.
    for (char b : bytes) m.feed(uint8_t(b));
}

}  // namespace

class TestLinkStateMachine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The open hello 0xA5 logs in with the single answer 0x82. The 0xAB after it would start a
    // password login if the machine were still waiting, but once logged in it draws no second
    // answer.
    void openHelloThenPasswordHelloDropped() {
        RecordingHost host;
        LinkStateMachine m(host.actions(), &host);
        feed(m, QByteArray("\xA5\xAB", 2));
        QCOMPARE(host.sent, QByteArray("\x82", 1));
        QCOMPARE(m.state(), LinkState::LoggedIn);
        QVERIFY(!host.timerOn);
    }

    void passwordHelloAcceptedWithEmptyCode() {
        RecordingHost host;
        LinkStateMachine m(host.actions(), &host);
        // 0xAB is answered at once with 0x82 and the code of the empty password, nine bytes in
        // all, before anyone is asked. 0x85 then accepts it.
        feed(m, QByteArray("\xAB\x85", 2));
        QCOMPARE(host.sent, QByteArray("\x82", 1) + code(QString()));
        QCOMPARE(host.secretSends, 1);
        QCOMPARE(m.state(), LinkState::LoggedIn);
        QVERIFY(host.timerOn);  // left running after the verdict
        QVERIFY(!m.replyTimedOut());
    }

    void otherBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("state");
        // The explicit length matters: without it the array would end at the leading zero and
        // nothing would be fed. The verdict bytes 0x65 and 0x85 mean nothing before a hello.
        QTest::newRow("garbage while waiting")
            << QByteArray("\x00\x82\x65\x85", 4) << int(LinkState::WaitHello);
        // The second 0xAB counts as a wrong verdict and ends the login; it is not taken as a fresh
        // hello, which would leave the state at AwaitVerdict.
        QTest::newRow("repeated hello in verdict")
            << QByteArray("\xAB\xAB", 2) << int(LinkState::WaitHello);
        QTest::newRow("other byte in verdict")
            << QByteArray("\xAB\x00", 2) << int(LinkState::WaitHello);
        // The first 0xA5 logs in; the hello and verdict bytes after it must not move the state.
        QTest::newRow("bytes when logged in")
            << QByteArray("\xA5\xA5\xAB\x65\x01", 5) << int(LinkState::LoggedIn);
    }
    void otherBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, state);
        RecordingHost host;
        LinkStateMachine m(host.actions(), &host);
        feed(m, bytes);
        QCOMPARE(int(m.state()), state);
        QVERIFY(host.messages.isEmpty());
        QCOMPARE(host.dialogs, 0);
        // A login that ended leaves no verdict wait running into the next one.
        if (state == int(LinkState::WaitHello)) QVERIFY(!host.timerOn);
    }

    void threeRejections() {
        RecordingHost host;
        // Two answers are enough for three codes, because the first code is sent without asking.
        host.answers = {QStringLiteral("first"), QStringLiteral("second")};
        LinkStateMachine m(host.actions(), &host);
        feed(m, QByteArray("\xAB", 1));
        m.feed(kPasswordRejected);  // the automatic empty code
        QVERIFY(host.messages.isEmpty());
        QCOMPARE(host.dialogs, 1);
        QCOMPARE(m.state(), LinkState::AwaitVerdict);
        QVERIFY(host.sent.endsWith(code("first")));
        QVERIFY(host.timerOn);
        m.feed(kPasswordRejected);
        // The first refusal showed no message, as the user had typed nothing yet; the second is
        // the first to refuse a typed password.
        QCOMPARE(host.messages, QStringList{kRetryPasswordMessage});
        QCOMPARE(host.dialogs, 2);
        QVERIFY(host.sent.endsWith(code("second")));
        m.feed(kPasswordRejected);
        QCOMPARE(host.messages, (QStringList{kRetryPasswordMessage, kWrongPasswordMessage}));
        QCOMPARE(host.captions, (QStringList{kLoginCaption, kLoginCaption}));
        // The third refusal ends the login without another dialog.
        QCOMPARE(host.dialogs, 2);
        QCOMPARE(m.state(), LinkState::WaitHello);
        QVERIFY(!host.timerOn);
        QCOMPARE(m.loginAttempts(), 3);
        // A new password hello starts over with the count at zero.
        feed(m, QByteArray("\xAB", 1));
        QCOMPARE(m.loginAttempts(), 0);
        QCOMPARE(m.state(), LinkState::AwaitVerdict);
    }

    void typedPasswordAccepted() {
        RecordingHost host;
        host.answers = {QStringLiteral("Пароль")};
        LinkStateMachine m(host.actions(), &host);
        feed(m, QByteArray("\xAB\x65", 2));
        // One answer byte and two codes of eight, 17 bytes in this order.
        QCOMPARE(host.sent, QByteArray("\x82", 1) + code(QString()) + code("Пароль"));
        m.feed(kPasswordAccepted);
        QCOMPARE(m.state(), LinkState::LoggedIn);
    }

    void dialogCancelled() {
        RecordingHost host;
        // The host has no answers queued, so its dialog returns nullopt, the same as a cancel.
        LinkStateMachine m(host.actions(), &host);
        feed(m, QByteArray("\xAB\x65", 2));
        QCOMPARE(host.dialogs, 1);
        QCOMPARE(m.state(), LinkState::WaitHello);
        QVERIFY(host.messages.isEmpty());
        QCOMPARE(host.sent.size(), 9);  // nothing after the empty code
    }

    // With nobody to ask (no prompter yet), a refused login gives up instead of sending
    // a code nobody typed.
    void refusalWithoutPrompterGivesUp() {
        // Here the host is only the line at first; it is not passed as the prompter until
        // setPrompter().
        RecordingHost line;
        LinkStateMachine m(line.actions());
        feed(m, QByteArray("\xAB\x65", 2));
        QCOMPARE(m.state(), LinkState::WaitHello);
        QCOMPARE(line.sent.size(), 9);  // the hello's answer and the empty code only
        QVERIFY(!line.timerOn);
        m.setPrompter(&line);
        line.answers = {QStringLiteral("Пароль")};
        feed(m, QByteArray("\xAB\x65", 2));
        QCOMPARE(line.dialogs, 1);
        QVERIFY(line.sent.endsWith(code("Пароль")));
    }

    void verdictTimeout() {
        RecordingHost host;
        LinkStateMachine m(host.actions(), &host);
        feed(m, QByteArray("\xAB", 1));
        // The tick is delivered by hand, so the test needs neither a real timer nor an event loop.
        m.replyTimerTick();
        QCOMPARE(m.state(), LinkState::WaitHello);
        QVERIFY(!host.timerOn);
        QVERIFY(m.replyTimedOut());
        QVERIFY(host.messages.isEmpty());
    }

    void tickOutsideVerdictKeepsTimer() {
        RecordingHost host;
        LinkStateMachine m(host.actions(), &host);
        feed(m, QByteArray("\xA5", 1));
        // Armed after login, the tick only records the timeout. Unlike a tick during the verdict
        // wait, it neither stops the timer nor changes the state.
        m.armReplyTimeout();
        m.replyTimerTick();
        QVERIFY(host.timerOn);
        QVERIFY(m.replyTimedOut());
        QCOMPARE(m.state(), LinkState::LoggedIn);
    }

    void blockCollection() {
        RecordingHost host;
        LinkStateMachine m(host.actions(), &host);
        feed(m, QByteArray("\xA5", 1));
        m.beginBlock(4);
        feed(m, QByteArray("\x01\x02\x03", 3));
        QCOMPARE(m.state(), LinkState::ReceivingBlock);
        // The 0x04 completes the block and returns the machine to LoggedIn, so 0x05 and 0x06 are
        // dropped instead of growing the buffer.
        feed(m, QByteArray("\x04\x05\x06", 3));  // longer than expected
        QCOMPARE(m.state(), LinkState::LoggedIn);
        QCOMPARE(m.rxBytes(), QByteArray("\x01\x02\x03\x04", 4));
        QCOMPARE(m.rxCount(), 4);
        QCOMPARE(host.sent, QByteArray("\x82", 1));  // nothing answered to block bytes
    }

    void resetDuringDialogSendsNothing() {
        // Resets the machine from inside the dialog, while feed() is still on the stack. The
        // password returned afterwards belongs to a login that no longer exists and must not be
        // sent.
        struct ResettingHost : RecordingHost {
            LinkStateMachine* machine = nullptr;
            std::optional<QString> askPassword() override {
                machine->reset();
                return QStringLiteral("late");
            }
        } host;
        LinkStateMachine m(host.actions(), &host);
        // Set after both objects exist, and before the 0x65 below opens the dialog that uses it.
        host.machine = &m;
        feed(m, QByteArray("\xAB\x65", 2));
        QCOMPARE(host.sent.size(), 9);
        QCOMPARE(m.state(), LinkState::WaitHello);
    }
};

QTEST_GUILESS_MAIN(TestLinkStateMachine)
#include "tst_linkstatemachine.moc"
