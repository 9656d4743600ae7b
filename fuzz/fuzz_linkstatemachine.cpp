// Fuzz target for the receive state machine fed arbitrary byte streams. The input is a
// stream of bytes from the taximeter, with 0xFF escaping link events (reply timeout, reset,
// start of a block read, arming the timeout); the password dialog takes its answers from
// the same stream. After every step the machine is compared with a reference model of the
// receive table and the login steps: same actions in the same order, same state and
// counters, same answer bytes. The host also checks what may be sent in which state.

#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <vector>

#include "core/passwordcode.h"
#include "link/linkstatemachine.h"

using namespace zr58;

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

// One stream serves both the main loop and the password dialog, so a dialog opened in the middle
// of a step moves the position for the steps after it. It only points at the fuzzer's buffer.
class Stream {
public:
    Stream(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_at >= m_size; }
    // Past the end it gives 0, so an event or a dialog answer cut short still decodes to something
    // definite.
    uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// One character of a typed password and the Windows-1251 byte it stands for.
struct TypedChar {
    QChar ch;
    uint8_t ansi;
};

// Every byte maps to some character, so any input makes a password. The range from 0xC0 runs to
// U+0410 + 0x3F = U+044F at 0xFF; what is left between 0x80 and 0xBF becomes a character the code
// page lacks, expected to be sent as '?'.
TypedChar typedCharFrom(uint8_t b) {
    if (b < 0x80) return {QChar(b), b};
    if (b >= 0xC0) return {QChar(char16_t(0x0410 + b - 0xC0)), b};  // А..я
    if (b == 0xA8) return {QChar(u'Ё'), 0xA8};
    if (b == 0xB8) return {QChar(u'ё'), 0xB8};
    if (b == 0xB9) return {QChar(u'№'), 0xB9};
    return {QChar(char16_t(0x4E00 + b)), '?'};  // not in the code page
}

struct DialogAnswer {
    enum class During { Nothing, Reset, Tick } during = During::Nothing;
    bool ok = false;
    QString password;
    QByteArray code;  // what the taximeter must receive for it
};

// Reads two control bytes, then one byte for each character. The characters are read even for a
// cancel, so how much is consumed does not depend on the button.
DialogAnswer readDialogAnswer(Stream& in) {
    DialogAnswer answer;
    const uint8_t a = in.next();
    // A cancel needs both low bits clear, so one value in four cancels.
    answer.ok = (a & 0x03) != 0;
    // Bits 2 and 3 pick the interruption: 0x04 a reset, 0x08 a tick, 0x00 and 0x0C nothing.
    answer.during = (a & 0x0C) == 0x04   ? DialogAnswer::During::Reset
                    : (a & 0x0C) == 0x08 ? DialogAnswer::During::Tick
                                         : DialogAnswer::During::Nothing;
    // Lengths of 0 to 9 reach past the seven characters that count.
    const int length = in.next() % 10;
    // The code starts as all filler and only its first seven bytes can be replaced. A
    // nine-character password therefore gives seven transformed bytes and one filler, and its last
    // two characters are dropped.
    answer.code = QByteArray(8, char(kPasswordFiller));
    for (int i = 0; i < length; ++i) {
        const TypedChar t = typedCharFrom(in.next());
        answer.password += t.ch;
        if (i < 7) answer.code[i] = char(transformPasswordByte(t.ansi));
    }
    return answer;
}

// One flat record for all kinds of action. Fields a kind does not use keep fixed values on both
// sides, so the defaulted comparison can be applied to whole lists.
struct Event {
    enum class Kind { Send, Timer, Message, Ask } kind;
    QByteArray bytes;
    bool flag = false;  // Send: secret; Timer: on
    QString text;
    bool operator==(const Event&) const = default;
};

class RecordingHost : public LinkPrompter {
public:
    explicit RecordingHost(Stream& in) : m_in(in) {}
    // The machine is built from this host's actions, so its pointer can only be set afterwards. It
    // must be set before the first byte is fed, since sending and asking read the machine's state.
    void attach(LinkStateMachine* machine) { m_machine = machine; }

    std::vector<Event> events;
    std::deque<DialogAnswer> answers;  // given by the dialog, for the model to replay
    bool timerOn = false;

    LinkActions actions() {
        // The callbacks hold this object's address, so the host must stay in place as long as the
        // machine uses them.
        return {[this](const QByteArray& bytes, bool secret) { sendBytes(bytes, secret); },
                [this](bool on) { setReplyTimer(on); }};
    }
    void sendBytes(const QByteArray& bytes, bool secret) {
        // The state is taken at the moment of sending, which pins the order inside the machine:
        // 0x82 goes out before WaitHello is left, the password code only after AwaitVerdict is
        // entered.
        const LinkState state = m_machine->state();
        if (secret) {
            require(bytes.size() == 8, "a password code is 8 bytes");
            require(state == LinkState::AwaitVerdict, "a password code is sent in AwaitVerdict");
        } else {
            require(bytes == QByteArray(1, char(0x82)), "the only plain answer is 0x82");
            require(state == LinkState::WaitHello, "a hello is answered in WaitHello");
        }
        require(state != LinkState::LoggedIn, "nothing is sent while LoggedIn");
        events.push_back({Event::Kind::Send, bytes, secret, {}});
    }
    void setReplyTimer(bool on) {
        timerOn = on;
        events.push_back({Event::Kind::Timer, {}, on, {}});
    }
    void showLoginMessage(const QString& text, const QString& caption) override {
        // The caption is checked here because the event keeps only the text.
        require(caption == kLoginCaption, "a login message has the login's caption");
        events.push_back({Event::Kind::Message, {}, false, text});
    }
    // Runs nested inside the machine's own handling of a refusal. The answer is queued before any
    // interruption, so the model can replay the same dialog afterwards.
    std::optional<QString> askPassword() override {
        require(!timerOn, "the reply timeout is off while the dialog is open");
        require(m_machine->state() == LinkState::AwaitVerdict, "the dialog opens in AwaitVerdict");
        const int attempts = m_machine->loginAttempts();
        require(attempts == 1 || attempts == 2, "the dialog opens after the 1st or 2nd refusal");
        const DialogAnswer answer = readDialogAnswer(m_in);
        answers.push_back(answer);
        events.push_back({Event::Kind::Ask, {}, answer.ok, answer.password});
        // What the nested event loop may do meanwhile: a queued link reset, a timer tick.
        if (answer.during == DialogAnswer::During::Reset) m_machine->reset();
        // Calls back into the machine while it waits for this answer. A password may still be
        // returned after the login has ended, and the model expects no code to be sent for it.
        if (answer.during == DialogAnswer::During::Tick) m_machine->replyTimerTick();
        if (!answer.ok) return std::nullopt;
        return answer.password;
    }

private:
    Stream& m_in;
    LinkStateMachine* m_machine = nullptr;
};

// The receive table and the login steps as written for the link, with the same host
// actions expressed as events.
class Model {
public:
    LinkState state = LinkState::WaitHello;
    int attempts = 0;
    int expected = 0;
    int count = 0;
    bool timedOut = false;
    QByteArray received;
    std::vector<Event> events;
    std::deque<DialogAnswer>* answers = nullptr;

    void feed(uint8_t b) {
        switch (state) {
            case LinkState::WaitHello:
                // 0xA5 needs no password and starts no timer; 0xAB opens a login, and this is the
                // only place where the attempts go back to zero.
                if (b == 0xA5) {
                    send(QByteArray(1, char(0x82)), false);
                    state = LinkState::LoggedIn;
                } else if (b == 0xAB) {
                    send(QByteArray(1, char(0x82)), false);
                    attempts = 0;
                    state = LinkState::AwaitVerdict;
                    send(QByteArray(8, char(kPasswordFiller)), true);  // the empty password
                    arm();
                }
                break;
            case LinkState::AwaitVerdict:
                // Acceptance leaves the timer running, so a tick may still arrive while LoggedIn.
                if (b == 0x85) {
                    state = LinkState::LoggedIn;
                } else if (b == 0x65) {
                    rejected();
                } else {
                    // The byte that breaks the wait is used up: an 0xA5 here ends the login and is
                    // not taken as a new hello.
                    state = LinkState::WaitHello;
                    timer(false);  // no verdict wait runs on into the next login
                }
                break;
            case LinkState::LoggedIn:
                break;
            case LinkState::ReceivingBlock:
                // With nothing expected, the block still waits for one byte, which is discarded
                // and ends it. With two expected, the second byte is stored and returns the state
                // to LoggedIn in the same call.
                if (count < expected) {
                    received.append(char(b));
                    ++count;
                }
                if (count == expected) state = LinkState::LoggedIn;
                break;
        }
    }
    // The flag is set in every state, but only a wait for a verdict is ended by it; a block being
    // received goes on.
    void tick() {
        timedOut = true;
        if (state == LinkState::AwaitVerdict) {
            state = LinkState::WaitHello;
            timer(false);
        }
    }
    // Only the state changes. The timer, the attempts, the timeout flag and the bytes received
    // stay as they were.
    void reset() { state = LinkState::WaitHello; }
    void beginBlock(int n) {
        // Lengths outside the buffer are clamped: -4 becomes 0 and 451 becomes 255.
        expected = std::clamp(n, 0, 255);
        count = 0;
        received.clear();
        state = LinkState::ReceivingBlock;
    }
    void arm() {
        timedOut = false;
        timer(true);
    }

private:
    void rejected() {
        // The refusal is counted first, as the count selects what follows: the first opens the
        // dialog, the second shows a message and then the dialog, the third shows a message and
        // ends the login.
        ++attempts;
        // The timer stops before anything is shown, so the time the user takes does not count as a
        // missing reply.
        timer(false);
        if (attempts == 2) message(QStringLiteral("Неправильный пароль.\nПопробуйте еще раз."));
        if (attempts >= 3) {
            message(QStringLiteral("Неправильный пароль."));
            state = LinkState::WaitHello;
            return;
        }
        DialogAnswer answer;  // a cancel, should the machine not have asked
        if (!answers->empty()) {
            // Takes the answer the host queued during the machine's turn, which is why the machine
            // has to run before the model.
            answer = answers->front();
            answers->pop_front();
        }
        events.push_back({Event::Kind::Ask, {}, answer.ok, answer.password});
        if (answer.during == DialogAnswer::During::Reset) reset();
        if (answer.during == DialogAnswer::During::Tick) tick();
        if (state != LinkState::AwaitVerdict) return;  // the login ended while the dialog was open
        if (!answer.ok) {
            state = LinkState::WaitHello;
            return;
        }
        send(answer.code, true);
        // Each new code starts a fresh wait and clears the timeout flag.
        arm();
    }
    void send(const QByteArray& bytes, bool secret) {
        events.push_back({Event::Kind::Send, bytes, secret, {}});
    }
    void timer(bool on) { events.push_back({Event::Kind::Timer, {}, on, {}}); }
    void message(const QString& text) { events.push_back({Event::Kind::Message, {}, false, text}); }
};

bool validState(LinkState s) {
    return s == LinkState::WaitHello || s == LinkState::AwaitVerdict || s == LinkState::LoggedIn ||
           s == LinkState::ReceivingBlock;
}

void checkAgainstModel(const LinkStateMachine& machine, const RecordingHost& host,
                       const Model& model) {
    // Comparing whole lists also catches a wrong order, an extra action and a missing one.
    require(host.events == model.events, "the machine acts as the model does");
    require(machine.state() == model.state, "the state follows the model");
    require(machine.loginAttempts() == model.attempts, "login attempts follow the model");
    require(machine.rxExpected() == model.expected && machine.rxCount() == model.count,
            "answer counters follow the model");
    require(machine.rxBytes() == model.received, "answer bytes are the bytes received");
    require(machine.replyTimedOut() == model.timedOut, "the timeout flag follows the model");

    require(validState(machine.state()), "the state is one of the four values");
    require(0 <= machine.rxCount() && machine.rxCount() <= machine.rxExpected() &&
                machine.rxExpected() <= kRxBufferSize,
            "0 <= rxCount <= rxExpected <= 255");
    // The count stays at 3 after the last refusal until the next 0xAB hello.
    require(machine.loginAttempts() >= 0 && machine.loginAttempts() <= 3,
            "at most three login attempts");
    // This holds between steps only; while the dialog is open the state is the same but the timer
    // is off.
    require(machine.state() != LinkState::AwaitVerdict || host.timerOn,
            "a verdict is always awaited with the reply timeout running");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Stream in(data, size);
    RecordingHost host(in);
    LinkStateMachine machine(host.actions(), &host);
    host.attach(&machine);
    Model model;
    // The model reads the host's own queue, so both sides work from the same dialog answers.
    model.answers = &host.answers;

    while (!in.atEnd()) {
        // Only the events are cleared for each step; state, counters and received bytes carry over
        // from one step to the next.
        host.events.clear();
        model.events.clear();
        // Kept from before the step, because the last byte of a block changes the state while it
        // is being fed.
        const LinkState before = machine.state();
        const uint8_t b = in.next();
        if (b != 0xFF) {
            machine.feed(b);
            model.feed(b);
            if (before == LinkState::LoggedIn || before == LinkState::ReceivingBlock) {
                require(host.events.empty(), "bytes in LoggedIn or ReceivingBlock cause no action");
            }
        } else {
            const uint8_t c = in.next();
            switch (c % 5) {
                case 0:
                    // The escape byte itself can reach the machine only this way.
                    machine.feed(0xFF);
                    model.feed(0xFF);
                    break;
                case 1:
                    machine.replyTimerTick();
                    model.tick();
                    break;
                case 2:
                    machine.reset();
                    model.reset();
                    break;
                case 3: {
                    // The top bit of the selector moves the range up: 0x03 gives -4 to 251, 0x80
                    // gives 196 to 451, so both ends of the clamp are reached.
                    const int n = int(in.next()) + ((c & 0x80) ? 200 : 0) - 4;  // -4 .. 451
                    machine.beginBlock(n);
                    model.beginBlock(n);
                    break;
                }
                case 4:
                    machine.armReplyTimeout();
                    model.arm();
                    break;
            }
        }
        // Checked after each step, as a leftover answer would otherwise be replayed for a later
        // dialog.
        require(host.answers.empty(), "the machine asked for a password when the model did not");
        checkAgainstModel(machine, host, model);
    }
    return 0;
}
