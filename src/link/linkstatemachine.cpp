/*
 * Takes login and block reads forward one received byte at a time, the current state deciding what
 * a byte means. A hello leads to LoggedIn at once or through AwaitVerdict, where codes and
 * verdicts alternate. beginBlock() then collects an answer in the buffer, and the state returns to
 * LoggedIn when the count is reached.
 */
#include "linkstatemachine.h"

#include "core/passwordcode.h"

namespace zr58 {

void LinkStateMachine::feed(uint8_t byte) {
    switch (m_state) {
        case LinkState::WaitHello:
            if (byte == kHelloOpen) {
                m_actions.send(QByteArray(1, char(kHelloAnswer)), false);
                m_state = LinkState::LoggedIn;
            } else if (byte == kHelloPassword) {
                m_actions.send(QByteArray(1, char(kHelloAnswer)), false);
                m_loginAttempts = 0;
                m_state = LinkState::AwaitVerdict;
                sendPasswordCode(QString());
            }
            break;
        case LinkState::AwaitVerdict:
            if (byte == kPasswordAccepted) {
                m_state = LinkState::LoggedIn;  // the reply timer keeps running on purpose
            } else if (byte == kPasswordRejected) {
                passwordRejected();
            } else {
                // The login is over: its verdict wait must not run on into the next one.
                m_state = LinkState::WaitHello;
                m_actions.switchReplyTimer(false);
            }
            break;
        // Bytes that no block read is waiting for are dropped, even a new hello.
        case LinkState::LoggedIn:
            break;
        case LinkState::ReceivingBlock:
            if (m_rxCount < m_rxExpected) m_rxBuffer[m_rxCount++] = byte;
            if (m_rxCount == m_rxExpected) m_state = LinkState::LoggedIn;
            break;
    }
}

void LinkStateMachine::passwordRejected() {
    ++m_loginAttempts;
    // Stopped before the modal questions: a tick during them would end the login and the password
    // typed would be discarded.
    m_actions.switchReplyTimer(false);
    if (m_loginAttempts == 2) showLoginMessage(kRetryPasswordMessage);
    // The first refusal only asks, the second shows the retry message and asks, the third ends the
    // login without asking.
    if (m_loginAttempts >= 3) {
        showLoginMessage(kWrongPasswordMessage);
        m_state = LinkState::WaitHello;
        return;
    }
    const std::optional<QString> password = m_prompter ? m_prompter->askPassword() : std::nullopt;
    if (m_state != LinkState::AwaitVerdict) return;  // the link was reset meanwhile
    if (!password) {
        m_state = LinkState::WaitHello;
        return;
    }
    sendPasswordCode(*password);
}

void LinkStateMachine::sendPasswordCode(const QString& password) {
    const PasswordCode code = EncodePassword(password);
    m_actions.send(QByteArray(reinterpret_cast<const char*>(code.data()), int(code.size())), true);
    armReplyTimeout();
}

void LinkStateMachine::showLoginMessage(const QString& text) {
    if (m_prompter) m_prompter->showLoginMessage(text, kLoginCaption);
}

void LinkStateMachine::armReplyTimeout() {
    m_replyTimedOut = false;
    m_actions.switchReplyTimer(true);
}

void LinkStateMachine::replyTimerTick() {
    m_replyTimedOut = true;
    // In other states only the flag is set, and the timer is left on.
    if (m_state == LinkState::AwaitVerdict) {
        m_state = LinkState::WaitHello;
        m_actions.switchReplyTimer(false);
    }
}

void LinkStateMachine::beginBlock(int expected) {
    // Keeps feed() inside the buffer: 300 becomes 255, so the last index written is 254.
    m_rxExpected = qBound(0, expected, kRxBufferSize);
    m_rxCount = 0;
    m_state = LinkState::ReceivingBlock;
}

// Copies what has arrived so far, which may be less than expected.
QByteArray LinkStateMachine::rxBytes() const {
    return QByteArray(reinterpret_cast<const char*>(m_rxBuffer.data()), m_rxCount);
}

}  // namespace zr58
