#pragma once
// A link on the in-memory port with a taximeter played by the test: it answers the
// hello answer and password codes, serves reads and stores writes of its memory, and
// bends its answers on demand. Faults a pseudo-terminal cannot easily provoke are
// provoked here.

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

#include "core/passwordcode.h"
#include "link/devicelink.h"
#include "link/memoryserialport.h"
#include "linkrig.h"
#include "sim/commandparser.h"

namespace zr58::test {

inline constexpr int kWaitMs = 15000;
inline constexpr int kShortTimeoutMs = 60;  // a reply timeout for cases that are meant to time out
inline const QString kPortPath = QStringLiteral("/dev/ttyMEM0");

inline QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

inline QByteArray code(const QString& password) {
    const PasswordCode c = EncodePassword(password);
    return QByteArray(reinterpret_cast<const char*>(c.data()), int(c.size()));
}

inline QByteArray Bytes(const uint8_t* data, int n) {
    return QByteArray(reinterpret_cast<const char*>(data), n);
}

// The taximeter's side: answers the hello answer and password codes, serves reads and
// stores writes of its memory, and bends its answers on demand.
class MemoryMeter {
public:
    explicit MemoryMeter(MemorySerialPort& port) : m_port(port) {
        for (int i = 0; i < memory.size(); ++i) memory[i] = char(i * 7 + 3);
        port.setResponder([this](const QByteArray& written) { return respond(written); });
        clock.start();
    }

    QByteArray memory = QByteArray(256, '\0');
    QByteArray ident = hex("0401313233343536");
    std::optional<QString> password;  // set: a password hello expects its code
    bool verdicts = true;             // answers codes with 0x85 or 0x65
    // How the next answers come.
    int cut = 0;                   // bytes missing at the end
    QByteArray extra;              // bytes after the answer
    bool extraLater = false;       // ... in a chunk of their own
    bool oneByOne = false;         // every byte a chunk of its own
    bool withhold = false;         // kept in `withheld` for the test to send late
    bool corruptReadBack = false;  // the first read after a write has a byte inverted
    int splitAt = 0;               // > 0: the answer's rest comes restAfterMs later
    int restAfterMs = 0;
    int answerAfterMs = 0;         // > 0: the answer comes this long after the command
    std::function<void()> onRead;  // runs when a read command has come in
    QByteArray withheld;

    void answerNormally() {
        cut = 0;
        extra.clear();
        extraLater = oneByOne = withhold = corruptReadBack = false;
        splitAt = restAfterMs = answerAfterMs = 0;
        onRead = nullptr;
    }
    QElapsedTimer clock;
    QList<qint64> writeTimes;  // when each write came in, on `clock`

private:
    QByteArray respond(const QByteArray& written) {
        writeTimes << clock.elapsed();
        if (written == hex("82")) {
            m_awaitCode = password.has_value();
            return {};
        }
        if (m_awaitCode && written.size() == 8) {
            if (!verdicts) return {};
            const bool accepted = written == code(*password);
            m_awaitCode = !accepted;
            return QByteArray(1, char(accepted ? kPasswordAccepted : kPasswordRejected));
        }
        for (char byte : written) {
            if (const auto command = m_parser.feed(uint8_t(byte))) execute(*command);
        }
        return {};
    }

    void execute(const sim::Command& command) {
        if (command.kind == sim::Command::Kind::Write) {
            memory.replace(command.offset, command.data.size(), command.data);
            m_corruptNext = corruptReadBack;
            return;
        }
        if (onRead) onRead();
        QByteArray answer = command.kind == sim::Command::Kind::Identify
                                ? ident
                                : memory.mid(command.offset, command.count);
        if (m_corruptNext && !answer.isEmpty()) answer[answer.size() - 1] = char(~answer.back());
        m_corruptNext = false;
        answer.chop(cut);
        if (withhold) {
            withheld += answer + extra;
            return;
        }
        if (!extraLater) answer += extra;
        if (splitAt > 0 && answer.size() > splitAt) {
            const QByteArray rest = answer.mid(splitAt);
            answer.truncate(splitAt);
            QTimer::singleShot(restAfterMs, &m_port, [this, rest] { m_port.feed(rest); });
        }
        if (answerAfterMs > 0) {
            QTimer::singleShot(answerAfterMs, &m_port, [this, answer] { m_port.feed(answer); });
        } else if (oneByOne) {
            for (char byte : answer) m_port.feed(QByteArray(1, byte));
        } else {
            m_port.feed(answer);
        }
        if (extraLater) m_port.feed(extra);
    }

    MemorySerialPort& m_port;
    sim::CommandParser m_parser;
    bool m_awaitCode = false;
    bool m_corruptNext = false;
};

// A link whose port factory hands over one memory port, found at kPortPath.
struct MemoryRig {
    MemoryRig()
        : spare(std::make_unique<MemorySerialPort>()),
          port(spare.get()),
          meter(*port),
          link(nullptr, [this]() -> std::unique_ptr<SerialPortIo> { return std::move(spare); }) {
        link.setPrompter(&prompter);
        link.setPortFinder([this]() -> std::optional<QString> {
            if (!cablePresent) return std::nullopt;
            return kPortPath;
        });
    }

    bool start() {
        link.start();
        return link.portOpen();
    }
    bool waitState(LinkState state) {
        return QTest::qWaitFor([&] { return link.state() == state; }, kWaitMs);
    }
    // An open hello, answered: the link is logged in.
    bool login() {
        port->feed(QByteArray(1, char(kHelloOpen)));
        return waitState(LinkState::LoggedIn);
    }
    void shortenReplyTimeout() { link.tmrGetSettingsTO().setInterval(kShortTimeoutMs); }

    std::unique_ptr<MemorySerialPort> spare;
    MemorySerialPort* port;
    MemoryMeter meter;
    RecordingPrompter prompter;
    bool cablePresent = true;
    DeviceLink link;
};

}  // namespace zr58::test
