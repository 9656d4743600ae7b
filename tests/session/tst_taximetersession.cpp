// The taximeter session both programs present, against a simulated taximeter on a
// pseudo-terminal: what a read brings into the editor and the history, what a failed read
// leaves to the program, what a save and a counter reset report, and how a wait ends.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "core/firmware.h"
#include "form/settingseditor.h"
#include "linkrig.h"
#include "session/taximetersession.h"
#include "sim/taximeter.h"
#include "storage/settingshistory.h"

namespace zr58::test {
namespace {

constexpr int kLoginMs = 20000;

// A session on the simulator's port, its history in a folder of its own.
struct SessionRig {
    explicit SessionRig(sim::Options options) {
        taximeter = std::make_unique<sim::Taximeter>(options);
        QString error;
        started = taximeter->start(&error);
        if (!started) qWarning() << "simulator:" << error;
        TaximeterSession::Options sessionOptions;
        sessionOptions.port = taximeter->devicePath();
        sessionOptions.historyFolder = dir.filePath(QStringLiteral("history"));
        session = std::make_unique<TaximeterSession>(editor, sessionOptions);
        session->setPrompter(&prompter);
        if (started) session->start();
    }
    // Logged in and read.
    bool read() {
        return started && session->waitForLogin(kLoginMs) &&
               session->readTaximeter({}).status == ReadOutcome::Status::Ready;
    }
    QByteArray image() const {
        return QByteArray(reinterpret_cast<const char*>(editor.state().settings.data()),
                          kPlainBytes);
    }
    QList<HistoryEntry> entries(const QString& serial) const {
        return SettingsHistory(dir.filePath(QStringLiteral("history"))).entries(serial);
    }

    QTemporaryDir dir;
    std::unique_ptr<sim::Taximeter> taximeter;
    SettingsEditor editor = SettingsEditor::headless();
    RecordingPrompter prompter;
    std::unique_ptr<TaximeterSession> session;
    bool started = false;
};

}  // namespace

class TestTaximeterSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aReadShowsKeepsAndReadies_data();
    void aReadShowsKeepsAndReadies();
    void aFailedReadIsLeftToTheProgram_data();
    void aFailedReadIsLeftToTheProgram();
    void aSaveReportsAndKeeps_data();
    void aSaveReportsAndKeeps();
    void aSaveWithoutReadBackMayHaveStored();
    void aCounterResetReports();
    void waitsEnd_data();
    void waitsEnd();
};

// Whether a firmware has a serial number decides the history folder; an unanswered
// identification is told and keeps nothing; a firmware newer than the tool is warned of.
void TestTaximeterSession::aReadShowsKeepsAndReadies_data() {
    QTest::addColumn<uint>("firmware");
    QTest::addColumn<bool>("identSilent");
    QTest::addColumn<QString>("serial");  // as the session reports it
    QTest::addColumn<QString>("folder");  // of the history entry; empty: none kept
    QTest::addColumn<bool>("identNotice");
    QTest::addColumn<bool>("newer");
    QTest::newRow("1.1, no serial number") << 0x0101u << false << ""
                                           << "" << false << false;
    QTest::newRow("2.5") << 0x0205u << false << "001234"
                         << "001234" << false << false;
    QTest::newRow("3.7") << 0x0307u << false << "001234"
                         << "001234" << false << false;
    QTest::newRow("4.1") << 0x0401u << false << "001234"
                         << "001234" << false << false;
    QTest::newRow("4.1, identification unanswered") << 0x0401u << true << ""
                                                    << "-" << true << false;
    QTest::newRow("4.2, newer than the tool") << 0x0402u << false << "001234"
                                              << "001234" << false << true;
}
void TestTaximeterSession::aReadShowsKeepsAndReadies() {
    QFETCH(uint, firmware);
    QFETCH(bool, identSilent);
    QFETCH(QString, serial);
    QFETCH(QString, folder);
    QFETCH(bool, identNotice);
    QFETCH(bool, newer);
    sim::Options options;
    options.firmware = uint16_t(firmware);
    options.identSilent = identSilent;
    SessionRig rig(options);
    QVERIFY(rig.started);
    QVERIFY(rig.session->waitForLogin(kLoginMs));

    int shown = 0;
    bool readyWhenShown = true;
    const ReadOutcome outcome = rig.session->readTaximeter([&](const ReadOutcome& read) {
        ++shown;
        readyWhenShown = rig.session->link().deviceReady();
        QCOMPARE(read.serialText, serial);
    });

    QCOMPARE(int(outcome.status), int(ReadOutcome::Status::Ready));
    QCOMPARE(shown, 1);
    QVERIFY2(!readyWhenShown, "made ready only once shown");
    QVERIFY(rig.session->link().deviceReady());
    QCOMPARE(outcome.serialText, serial);
    QCOMPARE(!outcome.identNotice.isEmpty(), identNotice);
    QCOMPARE(outcome.newerFirmware.has_value(), newer);
    if (newer) {
        QCOMPARE(outcome.newerFirmware->text, kNewerFirmwareText);
        QVERIFY(!outcome.newerFirmware->line.contains(QLatin1Char('\n')));
        QCOMPARE(outcome.newerFirmware->severity, Severity::Warning);
    }
    QCOMPARE(rig.editor.state().FwVersion, uint16_t(firmware));
    QCOMPARE(rig.image(), rig.taximeter->memory().bytes(0, kPlainBytes));
    // The identity comes back as a value; no box of a form is the session's to fill.
    if (!identSilent) {
        QCOMPARE(outcome.bringUp.identity.serial.value_or(QString()),
                 serial.isEmpty() ? kAbsentText : serial);
    }
    QVERIFY(rig.editor.form().editSerialNum.isEmpty());
    QVERIFY(rig.editor.form().editCRC.isEmpty());
    const QStringList kept = SettingsHistory(rig.dir.filePath(QStringLiteral("history"))).serials();
    if (folder == QLatin1String("-")) {
        QVERIFY2(kept.isEmpty(), qPrintable(kept.join(u' ')));
    } else {
        QCOMPARE(kept, QStringList{folder});
        QCOMPARE(rig.entries(folder).size(), 1);
        QCOMPARE(rig.entries(folder).first().event, HistoryEvent::Read);
    }
}

// A failed read says what to tell and how; the link stays until the program has told it.
void TestTaximeterSession::aFailedReadIsLeftToTheProgram_data() {
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("severity");
    QTest::newRow("no answer") << false << "Инициализация" << int(Severity::Error);
    QTest::newRow("damaged block") << true << "" << int(Severity::Warning);
}
void TestTaximeterSession::aFailedReadIsLeftToTheProgram() {
    QFETCH(bool, damaged);
    QFETCH(QString, caption);
    QFETCH(int, severity);
    sim::Options options;
    if (damaged) {
        options.blockWord = 0xFFFF;
        options.identSilent = true;
    } else {
        options.stopAnsweringAfter = 0;
    }
    SessionRig rig(options);
    QVERIFY(rig.started);
    QVERIFY(rig.session->waitForLogin(kLoginMs));
    const quint64 resets = rig.session->link().resetCount();
    bool shown = false;
    const ReadOutcome outcome =
        rig.session->readTaximeter([&](const ReadOutcome&) { shown = true; });

    QCOMPARE(int(outcome.status), int(ReadOutcome::Status::Failed));
    QVERIFY(!shown);
    QCOMPARE(outcome.message.caption, caption);
    QCOMPARE(int(outcome.message.severity), severity);
    QCOMPARE(outcome.message.text, bringUpFailureText(outcome.bringUp.status));
    QVERIFY(!outcome.message.line.contains(QLatin1Char('\n')));
    QCOMPARE(rig.session->link().resetCount(), resets);
    QVERIFY(!rig.session->link().deviceReady());
    rig.session->finishFailedRead(outcome);
    QCOMPARE(rig.session->link().resetCount(), resets + 1);
    QVERIFY(SettingsHistory(rig.dir.filePath(QStringLiteral("history"))).serials().isEmpty());
}

// What was there before stays in the history; what was written joins it once verified.
// Both programs are told the outcome: the window's box and the terminal's line.
void TestTaximeterSession::aSaveReportsAndKeeps_data() {
    QTest::addColumn<bool>("corruptReadBacks");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("severity");
    QTest::addColumn<int>("newestEvent");
    QTest::newRow("verified") << false << int(WriteOutcome::Verified)
                              << "Данные сохранены, можно отключить устройство"
                              << "Данные сохранены и проверены, можно отключить устройство"
                              << int(Severity::Information) << int(HistoryEvent::Written);
    QTest::newRow("read back differs")
        << true << int(WriteOutcome::Failed) << "Ошибка записи, попробуйте сохранить еще раз"
        << "Ошибка записи: записанное не подтвердилось чтением, попробуйте сохранить еще раз"
        << int(Severity::Error) << int(HistoryEvent::Read);
}
void TestTaximeterSession::aSaveReportsAndKeeps() {
    QFETCH(bool, corruptReadBacks);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    QFETCH(QString, line);
    QFETCH(int, severity);
    QFETCH(int, newestEvent);
    sim::Options options;
    options.corruptReadBacks = corruptReadBacks;
    SessionRig rig(options);
    QVERIFY(rig.read());
    rig.editor.form().editNightStartHour = QStringLiteral("21");
    QVERIFY(rig.editor.BuildSettingsBlock());

    const WriteReport report = rig.session->save();

    QCOMPARE(int(report.outcome), outcome);
    QCOMPARE(report.message.text, text);
    QCOMPARE(report.message.line, line);
    QCOMPARE(report.message.caption, QStringLiteral("Сохранение"));
    QCOMPARE(int(report.message.severity), severity);
    if (!corruptReadBacks) QCOMPARE(rig.taximeter->memory().bytes(0, kPlainBytes), rig.image());
    const QList<HistoryEntry> entries = rig.entries(QStringLiteral("001234"));
    QCOMPARE(entries.size(), newestEvent == int(HistoryEvent::Written) ? 2 : 1);
    QCOMPARE(int(entries.first().event), newestEvent);  // newest first
}

// The write went out and the read-back never came: the taximeter may hold the new
// settings (here it does), so the technician is not told that the write failed.
void TestTaximeterSession::aSaveWithoutReadBackMayHaveStored() {
    SessionRig rig(sim::Options{});
    QVERIFY(rig.read());
    rig.editor.form().editNightStartHour = QStringLiteral("21");
    QVERIFY(rig.editor.BuildSettingsBlock());
    rig.taximeter->stopAnsweringAfter(0);

    const WriteReport report = rig.session->save();

    QCOMPARE(int(report.outcome), int(WriteOutcome::Failed));
    QCOMPARE(report.message.text, unverifiedSaveMessage().text);
    QVERIFY(report.message.text.contains(QStringLiteral("полностью или частично")));
    QVERIFY(report.message.line.contains(QStringLiteral("полностью или частично")));
    QVERIFY(!report.message.line.contains(QLatin1Char('\n')));
    QCOMPARE(report.message.caption, QStringLiteral("Сохранение"));
    QCOMPARE(rig.taximeter->memory().bytes(0, kPlainBytes), rig.image());  // it did store
}

void TestTaximeterSession::aCounterResetReports() {
    SessionRig rig(sim::Options{});
    QVERIFY(rig.read());

    const WriteReport report = rig.session->zeroCounters();

    QCOMPARE(int(report.outcome), int(WriteOutcome::Verified));
    QCOMPARE(report.message.text, QStringLiteral("Счетчики сброшены"));
    QCOMPARE(report.message.line, report.message.text);
    QCOMPARE(rig.taximeter->memory().bytes(Regions::Counter.offset, Regions::Counter.size),
             QByteArray(Regions::Counter.size, '\0'));
}

// A wait for a login ends on the login, on its time, or when the program stops it.
void TestTaximeterSession::waitsEnd_data() {
    QTest::addColumn<bool>("pluggedIn");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("login") << true << -1 << false << true;
    QTest::newRow("time up") << false << 300 << false << false;
    QTest::newRow("stopped") << false << -1 << true << false;
}
void TestTaximeterSession::waitsEnd() {
    QFETCH(bool, pluggedIn);
    QFETCH(int, timeoutMs);
    QFETCH(bool, stopped);
    QFETCH(bool, loggedIn);
    sim::Options options;
    if (!pluggedIn) {
        options.unplugAtMs = 0;
        options.replugAfterMs = 600000;
    }
    SessionRig rig(options);
    QVERIFY(rig.started);
    if (stopped) QTimer::singleShot(300, rig.session.get(), [&] { rig.session->stopWaiting(); });
    QCOMPARE(rig.session->waitForLogin(timeoutMs), loggedIn);
    QCOMPARE(rig.session->link().state() == LinkState::LoggedIn, loggedIn);
}

}  // namespace zr58::test

QTEST_GUILESS_MAIN(zr58::test::TestTaximeterSession)
#include "tst_taximetersession.moc"
