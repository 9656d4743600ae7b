// Block commands end to end: a real serial port on a pseudo-terminal against the
// simulated taximeter. The commands' wire and results are one table run on both ports
// the link runs on: the pseudo-terminal and the in-memory port with a taximeter played
// by the test.
#include "core/passwordcode.h"
#include "linkrig.h"
#include "memoryrig.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// A logged-in link on one kind of port, with the taximeter's side of the wire.
class PortRig {
public:
    virtual ~PortRig() = default;
    virtual bool loggedIn() = 0;
    virtual DeviceLink& link() = 0;
    // Forgets the bytes from the PC so far and starts the clock.
    virtual void clearWire() = 0;
    virtual QByteArray wire() const = 0;  // bytes from the PC since clearWire()
    virtual QByteArray memory(int offset, int n) const = 0;
    virtual QByteArray identAnswer() const = 0;
    // When the last read command came in, on the clock of clearWire().
    virtual qint64 lastReadAtMs() const = 0;
};

class PseudoTerminalRig final : public PortRig {
public:
    PseudoTerminalRig() {
        QObject::connect(m_rig.taximeter.get(), &sim::Taximeter::readServed, m_rig.link.get(),
                         [this] { m_readAt = m_clock.elapsed(); });
    }
    bool loggedIn() override { return m_rig.start() && m_rig.waitLoggedIn(); }
    DeviceLink& link() override { return *m_rig.link; }
    void clearWire() override {
        m_rig.taximeter->clearReceived();
        m_clock.start();
        m_readAt = -1;
    }
    QByteArray wire() const override { return m_rig.taximeter->receivedFromPc(); }
    QByteArray memory(int offset, int n) const override { return m_rig.memory(offset, n); }
    QByteArray identAnswer() const override { return sim::identAnswer(m_rig.taximeter->options()); }
    qint64 lastReadAtMs() const override { return m_readAt; }

private:
    LinkRig m_rig;
    QElapsedTimer m_clock;
    qint64 m_readAt = -1;
};

class MemoryPortRig final : public PortRig {
public:
    bool loggedIn() override { return m_rig.start() && m_rig.login(); }
    DeviceLink& link() override { return m_rig.link; }
    void clearWire() override {
        m_rig.port->clearWrites();
        m_start = m_rig.meter.clock.elapsed();
        m_rig.meter.writeTimes.clear();
    }
    QByteArray wire() const override { return m_rig.port->written(); }
    QByteArray memory(int offset, int n) const override {
        return m_rig.meter.memory.mid(offset, n);
    }
    QByteArray identAnswer() const override { return m_rig.meter.ident; }
    qint64 lastReadAtMs() const override {
        return m_rig.meter.writeTimes.isEmpty() ? -1 : m_rig.meter.writeTimes.last() - m_start;
    }

private:
    MemoryRig m_rig;
    qint64 m_start = 0;
};

std::unique_ptr<PortRig> makeRig(const QString& port) {
    if (port == QLatin1String("memory")) return std::make_unique<MemoryPortRig>();
    return std::make_unique<PseudoTerminalRig>();
}

const QStringList kPorts = {QStringLiteral("memory"), QStringLiteral("pty")};

// Counts the port's error lines while alive; other messages go on as usual.
class PortErrorLog {
public:
    PortErrorLog() {
        QLoggingCategory::setFilterRules(QStringLiteral("zr58.link.port.debug=true"));
        s_count = 0;
        s_previous = qInstallMessageHandler(&PortErrorLog::handle);
    }
    ~PortErrorLog() { qInstallMessageHandler(s_previous); }
    PortErrorLog(const PortErrorLog&) = delete;
    PortErrorLog& operator=(const PortErrorLog&) = delete;
    // Errors of a lost device; the modem-line refusals of a pseudo-terminal at opening
    // do not count.
    int lostDeviceLines() const { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (qstrcmp(context.category, "zr58.link.port") == 0 &&
            text.contains(QLatin1String("port error")) &&
            !text.contains(QLatin1String("UnsupportedOperation"))) {
            ++s_count;
        }
        if (s_previous) s_previous(type, context, text);
    }
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

// A taximeter without a password login at once: the memory's password field holds the
// code of the empty password.
SettingsBlock withoutPassword(SettingsBlock memory) {
    const PasswordCode empty = EncodePassword(QString());
    memory.setBytes(Field::PasswordField,
                    QByteArray(reinterpret_cast<const char*>(empty.data()), int(empty.size())));
    return memory;
}
}  // namespace

class TestBlockCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writeWait() {
        QCOMPARE(writeWaitMs(5), 67);
        QCOMPARE(writeWaitMs(63), 265);
        QCOMPARE(writeWaitMs(76), 309);
        QCOMPARE(writeWaitMs(1), 54);
        QCOMPARE(writeWaitMs(10), 84);
    }

    void reads_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("kind");  // 0 plain, 1 extended, 2 identification
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("n");
        QTest::addColumn<QByteArray>("wire");
        for (const QString& port : kPorts) {
            const auto row = [&](const char* name, int kind, int offset, int n, const char* wire) {
                QTest::addRow("%s, %s", qPrintable(port), name)
                    << port << kind << offset << n << hex(wire);
            };
            row("63 bytes", 0, 0, 63, "bf");
            row("probe, 4 bytes", 0, 0, 4, "84");
            row("extended 63+13", 1, 63, 13, "803f0d");
            row("identification", 2, 0, 8, "c1");
        }
    }
    void reads() {
        QFETCH(QString, port);
        QFETCH(int, kind);
        QFETCH(int, offset);
        QFETCH(int, n);
        QFETCH(QByteArray, wire);
        const std::unique_ptr<PortRig> rig = makeRig(port);
        QVERIFY(rig->loggedIn());
        DeviceLink& link = rig->link();
        rig->clearWire();
        std::array<uint8_t, 256> out{};
        const bool ok = kind == 1   ? link.ReadBlockAt(0x80, out.data(), offset, n)
                        : kind == 2 ? link.ReadBlock(0xC1, out.data(), n)
                                    : link.ReadBlock(0x80, out.data(), n);
        QVERIFY(ok);
        QCOMPARE(rig->wire(), wire);
        const QByteArray got(reinterpret_cast<const char*>(out.data()), n);
        QCOMPARE(got, kind == 2 ? rig->identAnswer() : rig->memory(offset, n));
        QCOMPARE(link.state(), LinkState::LoggedIn);
        QVERIFY(!link.tmrGetSettingsTO().enabled());
    }

    void writes_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("readBack");
        for (const QString& port : kPorts) {
            const auto row = [&](const char* name, bool extended, int n, int waitMs,
                                 const char* header, const char* readBack) {
                QTest::addRow("%s, %s", qPrintable(port), name)
                    << port << extended << n << waitMs << hex(header) << hex(readBack);
            };
            row("plain 63", false, 63, 265, "3f", "bf");
            row("plain 5", false, 5, 67, "05", "85");
            row("extended 76", true, 76, 309, "00004c", "80004c");
        }
    }
    void writes() {
        QFETCH(QString, port);
        QFETCH(bool, extended);
        QFETCH(int, n);
        QFETCH(int, waitMs);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, readBack);
        const std::unique_ptr<PortRig> rig = makeRig(port);
        QVERIFY(rig->loggedIn());
        DeviceLink& link = rig->link();
        QByteArray data = rig->memory(0, n);
        for (int i = 0; i < 12 && i < n; ++i) data[i] = char(0x40 + i);
        rig->clearWire();
        const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
        const bool ok = extended ? link.WriteBlockAt(bytes, 0, n) : link.WriteBlock(bytes, n);
        QVERIFY(ok);
        QCOMPARE(rig->wire(), header + data + readBack);
        // The read-back waited.
        QVERIFY2(rig->lastReadAtMs() >= waitMs, qPrintable(QString::number(rig->lastReadAtMs())));
        QCOMPARE(rig->memory(0, n), data);
    }

    void readBackMismatch() {
        LinkRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitLoggedIn());
        const QByteArray data = rig.memory(0, 63);
        rig.taximeter->corruptNextReadBack();
        QVERIFY(!rig.link->WriteBlock(reinterpret_cast<const uint8_t*>(data.constData()), 63));
        QVERIFY(rig.link->WriteBlock(reinterpret_cast<const uint8_t*>(data.constData()), 63));
    }

    void shortAnswerThenLateByte() {
        LinkRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitLoggedIn());
        rig.taximeter->shortenNextAnswer();
        std::array<uint8_t, 63> out{};
        out.fill(0xEE);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!rig.link->ReadBlock(0x80, out.data(), 63));
        QVERIFY(clock.elapsed() >= 790);
        QCOMPARE(out[0], uint8_t(0xEE));  // the destination stays untouched
        QCOMPARE(rig.link->state(), LinkState::ReceivingBlock);
        rig.taximeter->sendGarbage(QByteArray(1, '\x11'));  // the late byte
        QVERIFY(QTest::qWaitFor([&] { return rig.link->state() == LinkState::LoggedIn; }, 15000));
    }

    void silentTaximeterTimesOut() {
        LinkRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitLoggedIn());
        rig.taximeter->stopAnsweringAfter(0);
        std::array<uint8_t, 8> out{};
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!rig.link->ReadBlock(0xC1, out.data(), 8));
        QVERIFY2(clock.elapsed() >= 790, qPrintable(QString::number(clock.elapsed())));
    }

    // After a password login the reply timer keeps running from the last code, so the
    // first read gets only the rest of its period.
    void readAfterLoginGetsRestOfPeriod() {
        sim::Options options;
        options.password = QStringLiteral("secret");
        LinkRig rig(options);
        rig.prompter.answers = {QStringLiteral("secret")};
        QVERIFY(rig.start());
        QVERIFY(rig.waitLoggedIn());
        QVERIFY(rig.link->tmrGetSettingsTO().enabled());
        rig.taximeter->stopAnsweringAfter(0);
        QTest::qWait(400);
        std::array<uint8_t, 63> out{};
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!rig.link->ReadBlock(0x80, out.data(), 63));
        // A restarted period would have lasted the full 800 ms.
        QVERIFY2(clock.elapsed() < 790, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(rig.prompter.dialogs, 1);
        QVERIFY(rig.prompter.messages.isEmpty());
    }

    void passwordRejectedTwiceThenGivenUp() {
        sim::Options options;
        options.password = QStringLiteral("Пароль");
        LinkRig rig(options);
        rig.prompter.answers = {QStringLiteral("wrong"), QStringLiteral("wrong again")};
        QVERIFY(rig.start());
        QVERIFY(QTest::qWaitFor([&] { return rig.prompter.messages.size() == 2; }, 15000));
        QCOMPARE(
            rig.prompter.messages,
            (QStringList{QStringLiteral("Ввод пароля|Неправильный пароль.\nПопробуйте еще раз."),
                         QStringLiteral("Ввод пароля|Неправильный пароль.")}));
        QCOMPARE(rig.prompter.dialogs, 2);
        QVERIFY(rig.link->state() != LinkState::LoggedIn);
    }

    void cyrillicPasswordLogsIn() {
        sim::Options options;
        options.password = QStringLiteral("Пароль");
        LinkRig rig(options);
        rig.prompter.answers = {QStringLiteral("Пароль")};
        QVERIFY(rig.start());
        QVERIFY(rig.waitLoggedIn());
        QVERIFY(rig.taximeter->loggedIn());
    }

    void probeFailureResetsLink() {
        sim::Options options;
        options.idleDropMs = 1000;
        LinkRig rig(options);
        QSignalSpy resets(rig.link.get(), &DeviceLink::linkWasReset);
        QVERIFY(rig.start());
        QVERIFY(rig.waitLoggedIn());
        rig.link->setDeviceReady();
        const int readsBefore = rig.taximeter->readCount();
        QVERIFY(QTest::qWaitFor([&] { return rig.taximeter->readCount() >= readsBefore + 2; },
                                15000));  // two probes answered
        QVERIFY(rig.link->deviceReady());
        const int before = resets.count();
        rig.taximeter->stopAnsweringAfter(0);
        QVERIFY(QTest::qWaitFor([&] { return resets.count() > before; }, 15000));
        QVERIFY(!rig.link->deviceReady());
        QVERIFY(!rig.link->tmrWorkMonitor().enabled());
        QVERIFY(rig.link->tmrConnActions().enabled());
        // The taximeter drops its login after silence and says hello: logged in again.
        rig.taximeter->stopAnsweringAfter(sim::kNoLimit);
        QVERIFY(rig.waitLoggedIn());
    }

    void cablePulledAndPluggedBack() {
        LinkRig rig({}, true);
        QSignalSpy ports(rig.link.get(), &DeviceLink::portStateChanged);
        QVERIFY(rig.start());
        QVERIFY(rig.waitLoggedIn());
        QCOMPARE(ports.last().at(0).toBool(), true);
        QCOMPARE(ports.last().at(1).toString(), QStringLiteral("zr58"));
        rig.taximeter->unplug(700);
        QVERIFY(QTest::qWaitFor([&] { return !rig.link->portOpen(); }, 15000));
        QCOMPARE(ports.last().at(0).toBool(), false);
        QVERIFY(QTest::qWaitFor([&] { return rig.link->portOpen(); }, 15000));
        QVERIFY(rig.waitLoggedIn());
        std::array<uint8_t, 4> out{};
        QVERIFY(rig.link->ReadBlock(0x80, out.data(), 4));
    }

    // The cable is pulled while the link waits for a hello: nothing is written then, so
    // only the hang-up itself can tell. The port closes at once, the error is logged
    // once, and the taximeter plugged back in is answered.
    void hangUpWhileWaitingForHello() {
        PortErrorLog log;
        sim::Options options;
        options.helloIntervalMs = 2000;  // the link waits for a hello most of the time
        LinkRig rig(options, true);
        QSignalSpy ports(rig.link.get(), &DeviceLink::portStateChanged);
        QSignalSpy resets(rig.link.get(), &DeviceLink::linkWasReset);
        QVERIFY(rig.start());
        QCOMPARE(rig.link->state(), LinkState::WaitHello);
        rig.taximeter->unplug(500);
        QVERIFY(QTest::qWaitFor([&] { return !rig.link->portOpen(); }, 15000));
        QCOMPARE(ports.last().at(0).toBool(), false);
        QVERIFY(resets.count() >= 1);
        QCOMPARE(rig.link->state(), LinkState::WaitHello);
        QVERIFY(rig.waitLoggedIn(20000));
        QCOMPARE(ports.last().at(0).toBool(), true);
        QCOMPARE(log.lostDeviceLines(), 1);
        std::array<uint8_t, 4> out{};
        QVERIFY(rig.link->ReadBlock(0x80, out.data(), 4));
    }

    // A byte other than a verdict ends the login; the period of its verdict wait must
    // not be left running into the next login's first read.
    void strayByteInVerdictLeavesNoPeriodBehind() {
        sim::Options options;
        options.password = QStringLiteral("secret");
        LinkRig rig(options);
        bool sent = false;
        connect(rig.taximeter.get(), &sim::Taximeter::pcByte, rig.link.get(), [&](uint8_t) {
            // The first byte of the empty-password code: the stray byte comes before the
            // verdict.
            if (rig.link->state() == LinkState::AwaitVerdict && !std::exchange(sent, true))
                rig.taximeter->sendGarbage(hex("11"));
        });
        QVERIFY(rig.start());
        QVERIFY(QTest::qWaitFor([&] { return sent; }, 15000));
        QVERIFY(QTest::qWaitFor([&] { return rig.link->state() == LinkState::WaitHello; }, 15000));
        QCOMPARE(rig.prompter.dialogs, 0);
        QTest::qWait(400);  // into the old period
        // The taximeter loses its password and says hello again; it then falls silent.
        rig.taximeter->setMemory(withoutPassword(rig.taximeter->memory()));
        rig.taximeter->reboot();
        QVERIFY(rig.waitLoggedIn());
        rig.taximeter->stopAnsweringAfter(0);
        std::array<uint8_t, 63> out{};
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!rig.link->ReadBlock(0x80, out.data(), 63));
        QVERIFY2(clock.elapsed() >= 790, qPrintable(QString::number(clock.elapsed())));
    }

    // A taximeter that rebooted says hello every 250 ms or faster; four hellos fill a
    // probe. The probe must see the memory it read, or the login counts as lost.
    void probeAnsweredByHellosResets() {
        sim::Options options;
        options.helloIntervalMs = 150;
        LinkRig rig(options);
        QSignalSpy resets(rig.link.get(), &DeviceLink::linkWasReset);
        QVERIFY(rig.start());
        QVERIFY(rig.waitLoggedIn());
        std::array<uint8_t, 63> block{};
        QVERIFY(rig.link->ReadBlock(0x80, block.data(), 63));
        rig.link->setDeviceReady();
        const int before = int(resets.count());
        QSignalSpy probes(rig.taximeter.get(), &sim::Taximeter::readServed);
        QVERIFY(probes.wait(15000));  // a probe answered by the memory keeps the link
        QCOMPARE(int(resets.count()), before);
        QVERIFY(rig.link->deviceReady());
        rig.taximeter->reboot();
        QVERIFY(QTest::qWaitFor([&] { return resets.count() > before; }, 15000));
        QVERIFY(!rig.link->deviceReady());
        QVERIFY(rig.waitLoggedIn());
    }

    void noCableKeepsTrying() {
        DeviceLink link;
        int attempts = 0;
        link.setPortFinder([&]() -> std::optional<QString> {
            ++attempts;
            return attempts < 3 ? std::nullopt
                                : std::optional<QString>(QStringLiteral("/nonexistent/tty"));
        });
        QSignalSpy ports(&link, &DeviceLink::portStateChanged);
        link.start();
        QVERIFY(QTest::qWaitFor([&] { return attempts >= 4; }, 15000));
        QVERIFY(!link.portOpen());
        for (const auto& signal : ports) QCOMPARE(signal.at(0).toBool(), false);
        QVERIFY(!link.tmrConnActions().enabled());
    }

    void twoTicksAfterOpenLeavePortAlone() {
        LinkRig rig;
        int lookups = 0;
        rig.link->setPortFinder([&]() -> std::optional<QString> {
            ++lookups;
            return rig.taximeter->devicePath();
        });
        QSignalSpy ports(rig.link.get(), &DeviceLink::portStateChanged);
        QVERIFY(rig.start());
        QTest::qWait(1100);
        QCOMPARE(lookups, 1);
        QCOMPARE(ports.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestBlockCommands)
#include "tst_blockcommands.moc"
