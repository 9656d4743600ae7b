#pragma once
// The receive state machine: every byte from the taximeter goes through feed(). It
// answers the hello, logs in (asking the host for a password after a rejection) and
// collects the answers of block reads. It owns no port and no timer: what it does goes
// out through LinkHost, so it can be driven byte by byte in tests.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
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

class LinkHost {
public:
    virtual ~LinkHost() = default;
    // secret: the bytes are a password code and must never be traced.
    virtual void sendBytes(const QByteArray& bytes, bool secret) = 0;
    virtual void setReplyTimer(bool on) = 0;
    virtual void showLoginMessage(const QString& text) = 0;  // modal, error icon
    virtual std::optional<QString> askPassword() = 0;        // modal; nullopt when cancelled
};

class LinkStateMachine {
public:
    explicit LinkStateMachine(LinkHost& host) : m_host(host) {}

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

    LinkHost& m_host;
    LinkState m_state = LinkState::WaitHello;
    bool m_replyTimedOut = false;
    int m_loginAttempts = 0;
    int m_rxExpected = 0;
    int m_rxCount = 0;
    std::array<uint8_t, kRxBufferSize> m_rxBuffer{};
};

}  // namespace zr58
