// The taximeter session both programs present, against a simulated taximeter on a
// pseudo-terminal: what a read brings into the editor and the history, what a failed read
// leaves to the program, what a save and a counter reset report, and how a wait ends.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "core/firmware.h"
#include "core/settingsfile.h"
#include "form/settingseditor.h"
#include "linkrig.h"
#include "session/taximetersession.h"
#include "sim/taximeter.h"
#include "storage/folderledger.h"
#include "storage/settingshistory.h"

namespace zr58::test {
namespace {

// An upper limit for logins that are expected to succeed; a login that comes sooner ends the wait
// at once. waitsEnd() uses times of its own.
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
        sessionOptions.historyLocation = dir.filePath(QStringLiteral("history"));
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

    // The newest history entry's file, as stored.
    QByteArray newestKept(const QString& serial) const {
        const QList<HistoryEntry> kept = entries(serial);
        if (kept.isEmpty()) return {};
        QFile file(kept.first().path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray deviceImage() const {
        return QByteArray(reinterpret_cast<const char*>(editor.state().settings.data()),
                          kDeviceBytes);
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // session goes before the prompter, editor and simulator it works with, and the folder is
    // removed last.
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
    void aReadIsConfirmed_data();
    void aReadIsConfirmed();
    void readsThatNeverAgreeWriteNothing();
    void aWriteChecksWhoIsOnTheCable_data();
    void aWriteChecksWhoIsOnTheCable();
    void anotherTaximetersSettingsAreNotKeptUnderThisOne();
    void anotherLocationKeepsFromNowOn();
    void usualLocationFromTheVariables_data();
    void usualLocationFromTheVariables();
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
    // The two failures differ in how they are told: silence is an error with a caption, a damaged
    // block a warning without one.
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
        // With zero the simulator answers none of the read's requests. The login is not affected,
        // as the wait below must still succeed.
        options.stopAnsweringAfter = 0;
    }
    SessionRig rig(options);
    QVERIFY(rig.started);
    QVERIFY(rig.session->waitForLogin(kLoginMs));
    // Taken after the login, because resets may have happened by then. The checks below compare
    // with this number and not with zero.
    const quint64 resets = rig.session->link().resetCount();
    bool shown = false;
    const ReadOutcome outcome =
        rig.session->readTaximeter([&](const ReadOutcome&) { shown = true; });

    QCOMPARE(int(outcome.status), int(ReadOutcome::Status::Failed));
    QVERIFY(!shown);
    QCOMPARE(outcome.message.caption, caption);
    QCOMPARE(int(outcome.message.severity), severity);
    // The expected text is derived from the status, so a change of wording in bringUpFailureText()
    // does not break this test.
    QCOMPARE(outcome.message.text, bringUpFailureText(outcome.bringUp.status));
    QVERIFY(!outcome.message.line.contains(QLatin1Char('\n')));
    // readTaximeter() must not reset the link by itself, or the program would lose it before the
    // message is shown.
    QCOMPARE(rig.session->link().resetCount(), resets);
    QVERIFY(!rig.session->link().deviceReady());
    // The program's part after it has told the failure: this call makes exactly one reset.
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
    // After a verified save the newest entry is Written. In the failing row it is still the Read
    // entry made by rig.read().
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
    // Applies from the start of the simulator, yet rig.read() must succeed, so the option spoils
    // the check after a write and not the first read.
    options.corruptReadBacks = corruptReadBacks;
    SessionRig rig(options);
    QVERIFY(rig.read());
    // The edit is made in the form's text and has to pass through BuildSettingsBlock() to reach
    // the block that is saved and that image() returns.
    rig.editor.form().editNightStartHour = QStringLiteral("21");
    QVERIFY(rig.editor.BuildSettingsBlock());

    const WriteReport report = rig.session->save();

    QCOMPARE(int(report.outcome), outcome);
    QCOMPARE(report.message.text, text);
    QCOMPARE(report.message.line, line);
    QCOMPARE(report.message.caption, QStringLiteral("Сохранение"));
    QCOMPARE(int(report.message.severity), severity);
    // Compared only after a verified save. When the read-back differs, the test makes no claim
    // about what the memory holds.
    if (!corruptReadBacks) QCOMPARE(rig.taximeter->memory().bytes(0, kPlainBytes), rig.image());
    const QList<HistoryEntry> entries = rig.entries(QStringLiteral("001234"));
    // rig.read() has already left one entry, so a verified save makes two and a failed one leaves
    // it at one.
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
    rig.taximeter->stopAnsweringAfter(1);  // the identification checked before the write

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
    // Looks at the taximeter's memory, not the editor's copy: the whole counter region must be
    // zero there.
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
        // Unplugged from the start and back only after 600000 ms, ten minutes, so no login can end
        // the wait before the 300 ms of the other two rows have passed.
        options.unplugAtMs = 0;
        options.replugAfterMs = 600000;
    }
    SessionRig rig(options);
    QVERIFY(rig.started);
    // Set up before the wait because waitForLogin() blocks this function. The timer fires from the
    // event loop that runs during the wait. With the session as its context, the call is dropped
    // if the session is gone.
    if (stopped) QTimer::singleShot(300, rig.session.get(), [&] { rig.session->stopWaiting(); });
    QCOMPARE(rig.session->waitForLogin(timeoutMs), loggedIn);
    // The return value and the link's state must agree: false must not be returned while the link
    // is in fact logged in.
    QCOMPARE(rig.session->link().state() == LinkState::LoggedIn, loggedIn);
}

// One bit flipped in any answer of the bring-up (either reading of it) is never taken
// in: the image, the firmware, the serial number and the history entry are what the
// taximeter holds.
void TestTaximeterSession::aReadIsConfirmed_data() {
    QTest::addColumn<uint>("firmware");
    QTest::addColumn<QString>("flip");
    // The first reading is read1 (bytes 0-62), ident1 and, from 3.0 on, read2 (63-75).
    QTest::newRow("4.1, first byte") << 0x0401u << "read1:0:0";
    QTest::newRow("4.1, firmware word") << 0x0401u << "read1:16:2";
    QTest::newRow("4.1, firmware word low") << 0x0401u << "read1:17:0";
    QTest::newRow("4.1, fiscal minutes") << 0x0401u << "read1:32:6";
    QTest::newRow("4.1, password code") << 0x0401u << "read1:56:0";
    QTest::newRow("4.1, last plain byte") << 0x0401u << "read1:62:7";
    QTest::newRow("4.1, extra section") << 0x0401u << "read2:0:1";
    QTest::newRow("4.1, byte 75") << 0x0401u << "read2:12:7";
    QTest::newRow("4.1, serial digit") << 0x0401u << "ident1:2:0";
    QTest::newRow("4.1, CRC") << 0x0401u << "ident1:3:4";
    QTest::newRow("4.1, packed version") << 0x0401u << "ident1:7:0";
    QTest::newRow("4.1, second reading") << 0x0401u << "read3:40:3";
    QTest::newRow("4.1, second identification") << 0x0401u << "ident2:0:4";
    QTest::newRow("3.7, CRC") << 0x0307u << "ident1:4:1";
    QTest::newRow("2.5, firmware word") << 0x0205u << "read1:17:4";
    QTest::newRow("2.5, serial") << 0x0205u << "ident1:1:1";
    QTest::newRow("2.5, second reading") << 0x0205u << "read2:10:0";
    QTest::newRow("1.1, options") << 0x0101u << "read1:24:0";
}
void TestTaximeterSession::aReadIsConfirmed() {
    QFETCH(uint, firmware);
    QFETCH(QString, flip);
    sim::Options options;
    options.firmware = uint16_t(firmware);
    options.flips = {*sim::parseBitFlip(flip)};
    SessionRig rig(options);
    QVERIFY(rig.started);
    QVERIFY(rig.session->waitForLogin(kLoginMs));
    const ReadOutcome outcome = rig.session->readTaximeter({});
    QCOMPARE(int(outcome.status), int(ReadOutcome::Status::Ready));
    QCOMPARE(rig.editor.state().FwVersion, uint16_t(firmware));
    const int held = FirmwareRules(uint16_t(firmware)).extraSection() ? kDeviceBytes : kPlainBytes;
    QCOMPARE(rig.deviceImage().left(held), rig.taximeter->memory().bytes(0, held));
    const bool serialShown = FirmwareRules(uint16_t(firmware)).serialNumberShown();
    const QString serial = serialShown ? QStringLiteral("001234") : QString();
    QCOMPARE(outcome.serialText, serial);
    if (FirmwareRules(uint16_t(firmware)).crcShown()) {
        QCOMPARE(outcome.bringUp.identity.crc, std::optional(QStringLiteral("0x1A2B")));
    }
    QCOMPARE(rig.newestKept(serial),
             encodeSettingsFile(rig.taximeter->memory(), uint16_t(firmware)));
}

// Three readings that all differ: the read fails with its own text, nothing is kept in
// the history, and nothing can be written.
void TestTaximeterSession::readsThatNeverAgreeWriteNothing() {
    sim::Options options;
    options.flips = {{sim::BitFlip::Answer::Read, 1, 20, 0},
                     {sim::BitFlip::Answer::Read, 3, 20, 1},
                     {sim::BitFlip::Answer::Read, 5, 20, 2}};
    SessionRig rig(options);
    QVERIFY(rig.started);
    QVERIFY(rig.session->waitForLogin(kLoginMs));
    const ReadOutcome outcome = rig.session->readTaximeter({});
    QCOMPARE(int(outcome.status), int(ReadOutcome::Status::Failed));
    QCOMPARE(int(outcome.bringUp.status), int(BringUpResult::Status::Garbled));
    QVERIFY2(outcome.message.text.startsWith(QStringLiteral("Ответ таксометра искажен")),
             qPrintable(outcome.message.text));
    QVERIFY(!outcome.message.line.contains(QLatin1Char('\n')));
    QCOMPARE(outcome.message.caption, QStringLiteral("Инициализация"));
    QVERIFY(!rig.session->link().deviceReady());
    QCOMPARE(rig.session->save().outcome, WriteOutcome::NotReady);
    QCOMPARE(rig.taximeter->writeCount(), 0);
    QVERIFY(SettingsHistory(rig.dir.filePath(QStringLiteral("history"))).serials().isEmpty());
}

// Right before a write the identification is asked again: one garbled answer is read
// past, two different ones or another serial number write nothing; another taximeter's
// link is dropped so that it is read anew.
void TestTaximeterSession::aWriteChecksWhoIsOnTheCable_data() {
    QTest::addColumn<QString>("otherSerial");  // empty: the same taximeter
    QTest::addColumn<QStringList>("flips");    // of the identifications after the read's two
    QTest::addColumn<int>("save");
    QTest::addColumn<int>("reset");
    QTest::addColumn<int>("password");
    QTest::newRow("the same") << "" << QStringList{} << int(WriteOutcome::Verified)
                              << int(WriteOutcome::Verified) << int(PasswordOutcome::Changed);
    QTest::newRow("one answer garbled")
        << "" << QStringList{"ident3:1:0", "ident5:0:7", "ident7:2:2"}
        << int(WriteOutcome::Verified) << int(WriteOutcome::Verified)
        << int(PasswordOutcome::Changed);
    QTest::newRow("two answers garbled")
        << "" << QStringList{"ident3:1:0", "ident4:1:1"} << int(WriteOutcome::Garbled)
        << int(WriteOutcome::Verified) << int(PasswordOutcome::Changed);
    QTest::newRow("another taximeter")
        << "001235" << QStringList{} << int(WriteOutcome::OtherTaximeter)
        << int(WriteOutcome::NotReady) << int(PasswordOutcome::NotReady);
}
void TestTaximeterSession::aWriteChecksWhoIsOnTheCable() {
    QFETCH(QString, otherSerial);
    QFETCH(QStringList, flips);
    QFETCH(int, save);
    QFETCH(int, reset);
    QFETCH(int, password);
    sim::Options options;
    for (const QString& flip : flips) options.flips.append(*sim::parseBitFlip(flip));
    SessionRig rig(options);
    QVERIFY(rig.read());
    const SettingsBlock before = rig.taximeter->memory();
    if (!otherSerial.isEmpty()) rig.taximeter->setSerial(otherSerial);
    rig.editor.form().editNightStartHour = QStringLiteral("21");
    QVERIFY(rig.editor.BuildSettingsBlock());

    const WriteReport saved = rig.session->save();
    QCOMPARE(int(saved.outcome), save);
    if (save == int(WriteOutcome::Verified)) {
        QCOMPARE(rig.taximeter->memory().bytes(0, kDeviceBytes), rig.deviceImage());
    } else {
        QCOMPARE(rig.taximeter->writeCount(), 0);
        QCOMPARE(rig.taximeter->memory(), before);
        QCOMPARE(saved.message.caption, QStringLiteral("Сохранение"));
        QCOMPARE(saved.message.severity, Severity::Error);
        QVERIFY2(saved.message.text.startsWith(save == int(WriteOutcome::Garbled)
                                                   ? QStringLiteral("Ответ таксометра искажен")
                                                   : kOtherTaximeterText),
                 qPrintable(saved.message.text));
    }
    QCOMPARE(rig.session->link().deviceReady(), save != int(WriteOutcome::OtherTaximeter));
    QCOMPARE(int(rig.session->zeroCounters().outcome), reset);
    QCOMPARE(int(rig.session->changePassword(QString(), QStringLiteral("n"), QStringLiteral("n"))
                     .outcome),
             password);
}

// After a save that was not verified the next write first reads what the taximeter holds
// for its history: another taximeter on the cable is found before that read, so that its
// settings never become an entry of the one read.
void TestTaximeterSession::anotherTaximetersSettingsAreNotKeptUnderThisOne() {
    SessionRig rig(sim::Options{});
    QVERIFY(rig.read());
    rig.editor.form().editNightStartHour = QStringLiteral("21");
    QVERIFY(rig.editor.BuildSettingsBlock());
    rig.taximeter->corruptNextReadBack();
    QCOMPARE(rig.session->save().outcome, WriteOutcome::Failed);
    SettingsBlock other = rig.taximeter->memory();
    other.setU8(Field::NightStartHour, 5);
    rig.taximeter->setMemory(other);
    rig.taximeter->setSerial(QStringLiteral("001235"));
    const int writes = rig.taximeter->writeCount();

    QCOMPARE(rig.session->save().outcome, WriteOutcome::OtherTaximeter);
    QCOMPARE(rig.taximeter->writeCount(), writes);
    QCOMPARE(rig.taximeter->memory(), other);
    const QByteArray others = encodeSettingsFile(other, 0x0401);
    for (const HistoryEntry& entry : rig.entries(QStringLiteral("001234"))) {
        QVERIFY2(entryBytes(entry) != others, qPrintable(entry.path));
    }
}

// Another location from now on: the history and the ledger are kept there (what the
// taximeter holds is stored there before the next write, since it is not known to be that
// store's latest), and whoever shows the stores is told; the same location again changes
// nothing, an empty one goes back to the session's own.
void TestTaximeterSession::anotherLocationKeepsFromNowOn() {
    SessionRig rig(sim::Options{});
    QVERIFY(rig.read());
    const QString serial = QStringLiteral("001234");
    QCOMPARE(rig.entries(serial).size(), 1);
    const QString own = rig.dir.filePath(QStringLiteral("history"));
    const QString other = rig.dir.filePath(QStringLiteral("other"));
    QSignalSpy changed(rig.session.get(), &TaximeterSession::historyLocationChanged);
    rig.session->setHistoryLocation(other);
    rig.session->setHistoryLocation(other);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(rig.session->historyLocation(), other);
    QCOMPARE(rig.session->history().location(), QDir::toNativeSeparators(other));
    QCOMPARE(rig.session->ledger().location(), QDir::toNativeSeparators(other));

    rig.editor.form().editNightStartHour = QStringLiteral("21");
    QVERIFY(rig.editor.BuildSettingsBlock());
    QCOMPARE(rig.session->save().outcome, WriteOutcome::Verified);
    const QList<HistoryEntry> there = SettingsHistory(other).entries(serial);
    QCOMPARE(there.size(), 2);
    QCOMPARE(there.first().event, HistoryEvent::Written);
    QCOMPARE(there.last().event, HistoryEvent::Read);
    QCOMPARE(rig.entries(serial).size(), 1);
    QVERIFY(!FolderLedger(other).records(serial).isEmpty());

    rig.session->setHistoryLocation(QString());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(rig.session->historyLocation(), own);
}

// Without a location of its own a session keeps the history where the variables say: the
// fleet's server before a folder; an empty or blank variable is as unset.
void TestTaximeterSession::usualLocationFromTheVariables_data() {
    QTest::addColumn<QString>("url");     // ZR58_HISTORY_URL; "-": unset
    QTest::addColumn<QString>("folder");  // ZR58_HISTORY_DIR, under the test's folder
    QTest::addColumn<QString>("taken");   // "url" or "folder"
    const QString url = QStringLiteral("postgresql://bench@/zr58?host=/nonexistent");
    QTest::newRow("the server") << url << "dir"
                                << "url";
    QTest::newRow("the server, blanks around") << "  " + url + " "
                                               << "dir"
                                               << "url";
    QTest::newRow("no server") << "-"
                               << "dir"
                               << "folder";
    QTest::newRow("an empty server") << ""
                                     << "dir"
                                     << "folder";
    QTest::newRow("a blank server") << "  "
                                    << "dir"
                                    << "folder";
}
void TestTaximeterSession::usualLocationFromTheVariables() {
    QFETCH(QString, url);
    QFETCH(QString, folder);
    QFETCH(QString, taken);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folderPath = dir.filePath(folder);
    const QByteArray oldUrl = qgetenv("ZR58_HISTORY_URL");
    const QByteArray oldDir = qgetenv("ZR58_HISTORY_DIR");
    const QByteArray oldQueue = qgetenv("ZR58_QUEUE_DIR");
    if (url == QLatin1String("-"))
        qunsetenv("ZR58_HISTORY_URL");
    else
        qputenv("ZR58_HISTORY_URL", url.toUtf8());
    qputenv("ZR58_HISTORY_DIR", QFile::encodeName(folderPath));
    qputenv("ZR58_QUEUE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("queue"))));
    SettingsEditor editor;
    TaximeterSession::Options options;
    options.port = dir.filePath(QStringLiteral("no-port"));
    const QString location = TaximeterSession(editor, options).historyLocation();
    qputenv("ZR58_HISTORY_URL", oldUrl);
    qputenv("ZR58_HISTORY_DIR", oldDir);
    qputenv("ZR58_QUEUE_DIR", oldQueue);
    QCOMPARE(location, taken == QLatin1String("url") ? url.trimmed() : folderPath);
}

}  // namespace zr58::test

// The macro stands outside the namespace, so the class needs its full name. No display is needed,
// as the tests run under a QCoreApplication with a headless editor.
QTEST_GUILESS_MAIN(zr58::test::TestTaximeterSession)
#include "tst_taximetersession.moc"
