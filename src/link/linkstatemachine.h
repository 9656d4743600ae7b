#pragma once
// The receive state machine: every byte from the taximeter goes through feed(). It
// answers the hello, logs in (asking the prompter for a password after a rejection) and
// collects the answers of block reads. It owns no port and no timer: what it sends and
// the reply timer go out through LinkActions, questions to the person through
// LinkPrompter, so it can be driven byte by byte in tests.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace zr58 {

enum class LinkState : uint8_t {
    WaitHello = 0,
    AwaitVerdict = 2,
    LoggedIn = 3,
    ReceivingBlock = 5
};

inline constexpr uint8_t kHelloOpen = 0xA5;
inline constexpr uint8_t kHelloPassword = 0xAB;
inline constexpr uint8_t kHelloAnswer = 0x82;
inline constexpr uint8_t kPasswordAccepted = 0x85;
inline constexpr uint8_t kPasswordRejected = 0x65;
inline constexpr int kRxBufferSize = 255;

inline const QString kLoginCaption = QStringLiteral("Ввод пароля");
inline const QString kRetryPasswordMessage =
    QStringLiteral("Неправильный пароль.\nПопробуйте еще раз.");
inline const QString kWrongPasswordMessage = QStringLiteral("Неправильный пароль.");

// Asks the person at the program: the login's error messages and the password after a
// refusal. The window answers with its boxes and password dialog, zr58ctl with lines and
// the password it was given or reads from the terminal.
class LinkPrompter {
public:
    virtual ~LinkPrompter() = default;
    virtual void showLoginMessage(const QString& text, const QString& caption) = 0;  // modal
    virtual std::optional<QString> askPassword() = 0;  // modal; nullopt when cancelled
};

// What the state machine does on the line; the link carries it out.
struct LinkActions {
    // secret: the bytes are a password code and must never be traced.
    std::function<void(const QByteArray& bytes, bool secret)> send;
    std::function<void(bool on)> switchReplyTimer;
};

class LinkStateMachine {
public:
    // Without a prompter a refused password is not asked again: the login gives up.
    explicit LinkStateMachine(LinkActions actions, LinkPrompter* prompter = nullptr)
        : m_actions(std::move(actions)), m_prompter(prompter) {}

    void setPrompter(LinkPrompter* prompter) { m_prompter = prompter; }

    void feed(uint8_t byte);
    void replyTimerTick();  // the reply timeout fired

    // Back to waiting for a hello (the state part of a link reset).
    void reset() { m_state = LinkState::WaitHello; }
    // A block read starts collecting n answer bytes.
    void beginBlock(int expected);
    // Arms the reply timeout: the flag is cleared and the timer switched on.
    void armReplyTimeout();

    LinkState state() const { return m_state; }
    bool replyTimedOut() const { return m_replyTimedOut; }
    int rxExpected() const { return m_rxExpected; }
    int rxCount() const { return m_rxCount; }
    int loginAttempts() const { return m_loginAttempts; }
    QByteArray rxBytes() const;

private:
    void passwordRejected();
    void sendPasswordCode(const QString& password);
    void showLoginMessage(const QString& text);

    LinkActions m_actions;
    LinkPrompter* m_prompter = nullptr;
    LinkState m_state = LinkState::WaitHello;
    bool m_replyTimedOut = false;
    int m_loginAttempts = 0;
    int m_rxExpected = 0;
    int m_rxCount = 0;
    std::array<uint8_t, kRxBufferSize> m_rxBuffer{};
};

}  // namespace zr58
