// The window's part of the service ledger against the simulated taximeter: the technician
// and workshop set once and kept in the preferences, the reason asked in the save step
// (with the need for a new verification told there), and a taximeter changed since its
// last record shown in a box and kept in the status bar.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "session/servicerecords.h"
#include "sim/taximeter.h"
#include "storage/folderledger.h"
#include "storage/preferencesfile.h"
#include "ui/devicecontroller.h"
#include "ui/historydialog.h"
#include "ui/panelstatusbar.h"
#include "ui/servicedialogs.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Runs the real window against a simulated 4.1 taximeter and compares three results: the
// taximeter's memory, the ledger on disk and the boxes shown. A test with a taximeter writes the
// preferences file first, builds a rig on the same folder, starts it, and then edits boxes and
// triggers menu items or the save button. Answers to dialogs are queued in a script before the
// click that opens them, so the checks can follow right after the click. The ledger is looked up
// by the serial below; if it differed from the simulator's, the list would be empty and taking its
// first record would fail.
const QString kSerial = QStringLiteral("001234");  // the simulator's

// A window with its own preferences (technician, history folder) and a taximeter.
struct ServiceRig {
    // The memory goes in before start(), so the first bring-up already reads it. Null leaves the
    // simulator with the contents it made from its options.
    ServiceRig(const QString& folder, const SettingsBlock* memory = nullptr) {
        sim::Options options;
        options.firmware = 0x0401;
        taximeter = std::make_unique<sim::Taximeter>(options);
        if (memory) taximeter->setMemory(*memory);
        preferences = folder;
    }
    // The taximeter starts first because the window's options need its device path. False means
    // that the simulator did not start or the link was not ready within 15 seconds; the error text
    // is dropped.
    bool start() {
        QString error;
        if (!taximeter->start(&error)) return false;
        window = std::make_unique<TForm1>(testWindowOptions(preferences, taximeter->devicePath()));
        window->show();
        return QTest::qWaitFor([this] { return window->device().link().deviceReady(); }, 15000);
    }
    Ui::TForm1* form() const { return window->form(); }

    QString preferences;
    // Declared before the window, so it is destroyed after it: the window closes while its device
    // still exists.
    std::unique_ptr<sim::Taximeter> taximeter;
    std::unique_ptr<TForm1> window;
};

// Builds the step that answers the reason dialog. Index 4 is the free text, and the lower ones
// used here are fixed reasons that need no text. The step copies its arguments because it runs
// later, but `noticed` is copied as a pointer, so the caller's bool must outlive the step. It is
// filled before the accept click, which shows that the notice was there before the write.
DialogScript::Step giveReason(int index, const QString& other = {}, bool* noticed = nullptr) {
    return [=](QDialog* dialog) {
        auto* reason = qobject_cast<TfrmReason*>(dialog);
        QVERIFY(reason);
        if (noticed) *noticed = !reason->noticeLabel()->isHidden();
        reason->reasonList()->setCurrentIndex(index);
        reason->otherEdit()->setText(other);
        reason->acceptButton()->click();
    };
}

}  // namespace

class TestServiceWindow : public QObject {
    Q_OBJECT
private:
    // init() puts a new folder here before each test, and the assignment deletes the previous one,
    // so no ledger or preferences pass from one test to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString history() const { return m_dir->filePath(QStringLiteral("history")); }
    // Preferences naming a technician (or none) and this test's history folder.
    void writePreferences(const QString& technician) {
        // Must run before the rig is started on this folder. A failed QVERIFY returns from this
        // helper alone; the test goes on, though it is marked as failed.
        Preferences preferences;
        preferences.historyDir = history();
        preferences.technician = technician;
        preferences.workshop = technician.isEmpty() ? QString() : QStringLiteral("Север");
        QVERIFY(PreferencesFile(m_dir->path()).write(preferences));
    }
    // Opens the folder anew at each call, so the checks see what is on disk and not what the
    // window remembers. The newest record comes first, the oldest last.
    QList<LedgerRecord> records() const { return FolderLedger(history()).records(kSerial); }

private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // "Файл → Техник и мастерская..." keeps both in the preferences; the next record
    // carries them.
    void servicePersonKept() {
        // With no technician or workshop to begin with, the names in the later record can only
        // come from the dialog.
        writePreferences(QString());
        ServiceRig rig(m_dir->path());
        QVERIFY(rig.start());
        DialogScript script;
        script.then([](QDialog* dialog) {
            auto* person = qobject_cast<TfrmServicePerson*>(dialog);
            QVERIFY(person);
            person->technicianEdit()->setText(QStringLiteral("  Петров П. П. "));
            person->workshopEdit()->setText(QStringLiteral("Мастерская «Юг»"));
            person->acceptButton()->click();
        });
        rig.form()->mnuServicePerson->trigger();
        // Read while the window is still open: the names must be in the file once the dialog is
        // accepted, not at closing. The outer spaces are cut, the inner ones stay.
        const Preferences kept = PreferencesFile(m_dir->path()).read().values;
        QCOMPARE(kept.technician, QStringLiteral("Петров П. П."));
        QCOMPARE(kept.workshop, QStringLiteral("Мастерская «Юг»"));
        // Saving the names must not lose the other preferences. Without the folder, later records
        // would go somewhere else.
        QCOMPARE(kept.historyDir, history());

        script.then(giveReason(1));
        MessageLog log;
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        rig.form()->btnSave->click();
        QCOMPARE(rig.taximeter->memory().u16(Field::WaitPrice), uint16_t(123));
        QCOMPARE(records().first().technician, QStringLiteral("Петров П. П."));
        QCOMPARE(records().first().workshop, QStringLiteral("Мастерская «Юг»"));
    }

    // The reason chosen in the save step is the record's; a cancelled step writes nothing.
    void saveAsksWhy_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("reason");
        QTest::newRow("from the list") << 2 << QString() << QStringLiteral("Ремонт");
        QTest::newRow("another reason")
            << 4 << QStringLiteral("Замена датчика") << QStringLiteral("Замена датчика");
    }
    void saveAsksWhy() {
        QFETCH(int, index);
        QFETCH(QString, other);
        QFETCH(QString, reason);
        writePreferences(QStringLiteral("Иванов"));
        ServiceRig rig(m_dir->path());
        QVERIFY(rig.start());
        DialogScript script;
        MessageLog log;
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        rig.form()->btnSave->click();  // no step: the reason is cancelled
        // The script notes the caption of a dialog it has no step for, so this shows that the
        // reason was asked for even though nobody answered.
        QCOMPARE(script.captions(), QStringList{QStringLiteral("Причина работ")});
        QCOMPARE(rig.taximeter->writeCount(), 0);
        QCOMPARE(records().size(), 1);  // the first read

        // The box still holds 12,3 after the cancelled save, so the second click writes it without
        // typing it again.
        script.then(giveReason(index, other));
        rig.form()->btnSave->click();
        QCOMPARE(rig.taximeter->memory().u16(Field::WaitPrice), uint16_t(123));
        const LedgerRecord record = records().first();
        QCOMPARE(record.operation, LedgerOperation::Write);
        QCOMPARE(record.reason, reason);
        QCOMPARE(record.technician, QStringLiteral("Иванов"));
        QVERIFY(record.verified);
    }

    // A history entry loaded and written back is recorded as a restore.
    void restoreRecorded() {
        writePreferences(QStringLiteral("Иванов"));
        ServiceRig rig(m_dir->path());
        QVERIFY(rig.start());
        // Kept before the edit, because the restore at the end must bring back this value and not
        // merely something other than 123.
        const uint16_t original = rig.taximeter->memory().u16(Field::WaitPrice);
        DialogScript script;
        MessageLog log;
        script.then(giveReason(0));
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        rig.form()->btnSave->click();
        QCOMPARE(rig.taximeter->memory().u16(Field::WaitPrice), uint16_t(123));
        script.then([](QDialog* dialog) {
            auto* history = qobject_cast<TfrmSettingsHistory*>(dialog);
            QVERIFY(history);
            // The history holds the first read and the write of 12,3, newest first, so index 1 is
            // the read.
            QCOMPARE(history->entries().size(), 2);
            history->selectEntry(1);  // the read
            dialog->findChild<QPushButton*>(QStringLiteral("btnLoadEntry"))->click();
        });
        rig.form()->mnuHistory->trigger();
        // A loaded entry reaches the taximeter through an ordinary save, which asks for a reason
        // again. Index 3 is «Поверка».
        script.then(giveReason(3));
        rig.form()->btnSave->click();
        QCOMPARE(rig.taximeter->memory().u16(Field::WaitPrice), original);
        const LedgerRecord record = records().first();
        QCOMPARE(record.operation, LedgerOperation::Restore);
        QCOMPARE(record.reason, QStringLiteral("Поверка"));
        // The oldest record is the first read, so the restore must end in the very state that read
        // found.
        QCOMPARE(record.after, records().last().after);
    }

    // "Другое…" takes no write without its text.
    void otherReasonNeedsText() {
        TfrmReason dialog(QStringLiteral("Запись"), QString());
        dialog.reasonList()->setCurrentIndex(4);
        QVERIFY(!dialog.acceptButton()->isEnabled());
        dialog.otherEdit()->setText(QStringLiteral("  "));
        QVERIFY(!dialog.acceptButton()->isEnabled());
        dialog.otherEdit()->setText(QStringLiteral("Пломба"));
        QVERIFY(dialog.acceptButton()->isEnabled());
        // The edit still holds «Пломба», but a fixed reason is chosen now, so the text must not
        // get into the result.
        dialog.reasonList()->setCurrentIndex(0);
        QCOMPARE(dialog.reason(), QStringLiteral("Изменение тарифа"));
    }

    // A new distance calibration is told before the write and marks the record; a tariff
    // does neither.
    void calibrationNeedsVerification_data() {
        // One flag serves two checks: the notice in the reason dialog and the mark in the record
        // must agree.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("needs");
        QTest::newRow("calibration") << "editCount"
                                     << "5000" << true;
        QTest::newRow("tariff") << "editPriceWait"
                                << "12,3" << false;
    }
    void calibrationNeedsVerification() {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(bool, needs);
        writePreferences(QStringLiteral("Иванов"));
        ServiceRig rig(m_dir->path());
        QVERIFY(rig.start());
        auto* edit = rig.window->findChild<QLineEdit*>(box);
        QVERIFY(edit);
        edit->setText(value);
        DialogScript script;
        bool noticed = false;
        script.then(giveReason(0, {}, &noticed));
        MessageLog log;
        rig.form()->btnSave->click();
        // The number of writes a save takes does not matter here, just that there was one. On
        // failure the texts of the boxes tell why the save stopped.
        QVERIFY2(rig.taximeter->writeCount() > 0, qPrintable(log.texts().join('\n')));
        QCOMPARE(noticed, needs);
        QCOMPARE(records().first().needsVerification, needs);
    }

    // A taximeter changed since its last record: a box to acknowledge, the status bar
    // keeps it, and the finding is a record.
    void changedOutsideIsShown() {
        writePreferences(QStringLiteral("Иванов"));
        SettingsBlock memory;
        {
            // This rig lives in its own block. Its first read leaves a record in the ledger, and
            // its window and simulator are gone before the second rig opens the same folder.
            ServiceRig first(m_dir->path());
            QVERIFY(first.start());
            memory = first.taximeter->memory();
        }
        // The sum is an int, and the cast brings it back to 16 bits. Adding 7 changes this one
        // field, so the finding has to name the wait price.
        memory.setU16(Field::WaitPrice, uint16_t(memory.u16(Field::WaitPrice) + 7));
        // Created before the rig, unlike in the other tests, because the box may come up while
        // start() is still waiting.
        MessageLog log;
        ServiceRig rig(m_dir->path(), &memory);
        QVERIFY(rig.start());
        // start() waits for the link alone, and the comparison with the ledger may finish later,
        // so the box gets its own time limit.
        QTRY_VERIFY_WITH_TIMEOUT(log.count() > 0, 15000);
        QCOMPARE(log.last().caption, QStringLiteral("Журнал обслуживания"));
        QCOMPARE(log.last().icon, MessageIcon::Warning);
        QVERIFY2(log.last().text.contains(QStringLiteral("Изменено вне журнала: Цена простоя")),
                 qPrintable(log.last().text));
        QVERIFY2(rig.form()->StatusBar->notice().contains(QStringLiteral("Изменено вне журнала")),
                 qPrintable(rig.form()->StatusBar->notice()));
        QCOMPARE(records().first().operation, LedgerOperation::Finding);
    }
};

QTEST_MAIN(TestServiceWindow)
#include "tst_servicewindow.moc"
