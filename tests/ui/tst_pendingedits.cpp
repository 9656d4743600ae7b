// Edits that are in no taximeter and no file are never dropped unasked: the window marks
// them (caption, status bar), closing asks about them, a login of the taximeter whose
// save went wrong keeps them, another taximeter asks before its settings replace them;
// a verified save and the password dialog say what happened. Against the simulated
// taximeter where one takes part.

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <QtTest>
#include <utility>

#include "drill_fixture.h"
#include "link/devicelink.h"
#include "ui/devicecontroller.h"
#include "ui/panelstatusbar.h"
#include "ui/tfrmenterpassword.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// The origin panel shows kWritten and kFromTaximeter with the taximeter's serial number after
// them, so tests pass those two through naming(). kDefaults is compared as it stands, and
// kNotConnected is the text of a box.
const QString kWritten = QStringLiteral("Записано в таксометр");
const QString kDefaults = QStringLiteral("Настройки по умолчанию");
const QString kFromTaximeter = QStringLiteral("Настройки из таксометра");
const QString kNotConnected = QStringLiteral("Таксометр не подключен");

// Panel 1 says where the shown values come from, and gives way to kPendingEditsText while edits
// are pending.
QString originPanel(const TForm1& window) { return window.form()->StatusBar->panelText(1); }

// All three signs must agree: the modified flag, the origin panel and the asterisk in the native
// title. windowHandle() is null until the native window exists, so the window has to be shown
// first. Callers poll this with QTRY_VERIFY instead of checking it once.
bool marked(const TForm1& window) {
    return window.isWindowModified() && originPanel(window) == kPendingEditsText &&
           window.windowHandle()->title() == window.caption() + QLatin1Char('*');
}

// The origin panel's text naming the taximeter shown by its serial number.
QString naming(const QString& text, const DrillRig& rig) {
    // The serial box is read at each call, so inside QTRY_VERIFY the expected text follows the
    // taximeter shown at that moment, for example "Настройки из таксометра 004217" after a swap.
    return text + QLatin1Char(' ') + rig.form()->editSerialNum->text();
}

// Not the plain negation of marked(): a window whose signs disagree, say a cleared flag with the
// asterisk still in the title, satisfies neither. The origin must match exactly, serial number
// included.
bool unmarked(const TForm1& window, const QString& origin) {
    return !window.isWindowModified() && originPanel(window) == origin &&
           window.windowHandle()->title() == window.caption();
}

}  // namespace

// Each test builds its own window or rig, so no edits carry over from one to the next. Answers
// hands out the queued replies and records questions apart from plain boxes; a reply has to be
// queued before the step that raises its question.
class TestPendingEdits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tests type prices with a decimal comma, such as "12,3", and compare box texts in the
    // same form.
    void initTestCase() { useRussianNumbers(); }

    // The mark follows the values, not the keystrokes: typing a value back, or the same
    // number another way, ends it.
    void editsMarkTheWindow() {
        auto window = openWindow();
        QLineEdit* price = window->form()->editPriceWait;
        const QString before = price->text();
        QTRY_VERIFY(unmarked(*window, kDefaults));
        price->setText(QStringLiteral("3,5"));
        QTRY_VERIFY(marked(*window));
        QVERIFY(window->hasPendingEdits());
        price->setText(before);
        QTRY_VERIFY(unmarked(*window, kDefaults));
        // Only the spelling changes here: "1,5" would become "1.5", the same number, so nothing
        // may count as edited.
        price->setText(QString(before).replace(QLatin1Char(','), QLatin1Char('.')));
        QTRY_VERIFY(!window->hasPendingEdits());
        // The first click flips the box away from its starting state, whichever that is, and the
        // second brings it back, so the test needs no knowledge of the default.
        window->form()->chkHideTravelPrice->click();
        QTRY_VERIFY(marked(*window));
        window->form()->chkHideTravelPrice->click();
        QTRY_VERIFY(unmarked(*window, kDefaults));
    }

    void closingAsks_data() {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QStringList>("boxes");
        // The Cancel queued here should stay unused. If a question did come up, Cancel would keep
        // the window open and the check for a closed window would fail too.
        QTest::newRow("no edits: no question")
            << false << int(QMessageBox::Cancel) << true << QStringList();
        QTest::newRow("Нет drops them") << true << int(QMessageBox::No) << true << QStringList();
        QTest::newRow("Отмена stays") << true << int(QMessageBox::Cancel) << false << QStringList();
        // Agreeing to save is not enough to close: with no taximeter there is nowhere to save to,
        // so one box says so and the window stays with its edits.
        QTest::newRow("Да without a taximeter stays")
            << true << int(QMessageBox::Yes) << false << QStringList{kNotConnected};
    }
    void closingAsks() {
        QFETCH(bool, edited);
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(QStringList, boxes);
        auto window = openWindow();
        Answers answers;
        answers.replies << QMessageBox::StandardButton(answer);
        if (edited) window->form()->editNightStartHour->setText(QStringLiteral("22"));
        window->form()->btnExit->click();
        // Checked without polling, since the question is asked and answered inside the click on
        // the exit button.
        QCOMPARE(answers.questions.size(), edited ? 1 : 0);
        if (edited)
            QCOMPARE(answers.questions.first(), QStringLiteral("Сохранить изменения в таксометр?"));
        QCOMPARE(answers.texts(), boxes);
        QCOMPARE(window->isVisible(), !closed);
    }

    // "Да" saves as the button does and closes only once the taximeter holds the edits.
    void closingSavesFirst_data() {
        QTest::addColumn<bool>("verified");
        QTest::newRow("verified: closed") << true;
        QTest::newRow("read-back differs: stays open") << false;
    }
    // Goes through close() where closingAsks() uses the exit button, so both ways out are seen to
    // ask.
    void closingSavesFirst() {
        QFETCH(bool, verified);
        DrillRig rig;
        Answers answers;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        QTRY_VERIFY(unmarked(*rig.window, naming(kFromTaximeter, rig)));
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        // Spoils the answer the save is verified with. The window then cannot confirm what the
        // taximeter holds and must keep both itself and the edits.
        if (!verified) rig.taximeter.corruptNextReadBack();
        answers.replies << QMessageBox::Yes;
        rig.window->close();
        QCOMPARE(answers.questions.size(), 1);
        QTRY_COMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().caption, QStringLiteral("Сохранение"));
        QTRY_COMPARE(rig.window->isVisible(), !verified);
        if (verified) {
            // The wait price is stored in tenths on this firmware: 12,3 becomes 123.
            QCOMPARE(rig.deviceWaitPrice(), uint16_t(123));
        } else {
            QCOMPARE(answers.boxes.first().text, kSaveFailed);
            QVERIFY(rig.window->hasPendingEdits());
        }
    }

    void verifiedSaveSaysWritten() {
        DrillRig rig;
        Answers answers;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        QTRY_VERIFY(marked(*rig.window));
        rig.form()->btnSave->click();
        QTRY_COMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.texts(), QStringList{kSaved});
        QTRY_VERIFY(unmarked(*rig.window, naming(kWritten, rig)));
        // A verified save leaves nothing pending, so closing right after it must go through
        // without a question.
        rig.window->close();
        QVERIFY(answers.questions.isEmpty());
        QVERIFY(!rig.window->isVisible());
    }

    // The cable is pulled while the write goes out: the taximeter comes back holding its
    // old settings, the window keeps the edits and says where the settings read went.
    void sameTaximeterKeepsEdits() {
        DrillRig rig;
        Answers answers;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        const uint16_t oldWaitPrice = rig.deviceWaitPrice();
        bool armed = false;
        // Pulls the cable at the first extended write byte the PC sends. std::exchange clears the
        // flag in the same step, so the second save further down is not cut off as well.
        QObject::connect(&rig.taximeter, &sim::Taximeter::pcByte, &rig.context, [&](uint8_t byte) {
            if (byte == kExtendedWriteByte && std::exchange(armed, false))
                rig.taximeter.unplug(kReplugMs);
        });
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        // Armed only now, so that bytes exchanged while connecting cannot trigger the unplug.
        armed = true;
        rig.form()->btnSave->click();
        // Proves the write had begun and the cable was really pulled; without this the rest could
        // pass on a save that never got that far.
        QVERIFY(!armed);
        QCOMPARE(answers.boxes.size(), 1);
        QVERIFY2(answers.boxes[0].text.contains(QStringLiteral("полностью или частично")),
                 qPrintable(answers.boxes[0].text));
        QVERIFY(rig.waitReadies(2));
        QCOMPARE(rig.deviceWaitPrice(), oldWaitPrice);
        // The same serial number came back, so the edits are kept without asking.
        QVERIFY(answers.questions.isEmpty());
        QCOMPARE(rig.form()->editPriceWait->text(), QStringLiteral("12,3"));
        // The second box comes from the login after the replug: the settings just read went to the
        // history and not into the boxes, which still show 12,3.
        QTRY_COMPARE(answers.boxes.size(), 2);
        QVERIFY2(answers.boxes[1].text.contains(QStringLiteral("прочитаны в историю")),
                 qPrintable(answers.boxes[1].text));
        QTRY_VERIFY(marked(*rig.window));
        // The kept edits are still good for saving: with the trigger disarmed, the same button now
        // writes them and the read-back matches.
        rig.form()->btnSave->click();
        QTRY_COMPARE(answers.boxes.size(), 3);
        QCOMPARE(answers.boxes[2].text, kSaved);
        QCOMPARE(rig.deviceWaitPrice(), uint16_t(123));
    }

    // Another taximeter on the cable asks before its settings replace the edits.
    void anotherTaximeterAsks_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("Да: its settings") << true;
        QTest::newRow("Нет: the edits stay") << false;
    }
    void anotherTaximeterAsks() {
        QFETCH(bool, replace);
        DrillRig rig;
        Answers answers;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        // The second taximeter is built from the first one's options, so its wait price is
        // expected to equal this text once its settings replace the edit.
        const QString shown = rig.form()->editPriceWait->text();
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        rig.taximeter.stop();
        // The window has to notice the loss first, so that the second taximeter comes in through a
        // fresh login.
        QVERIFY(rig.waitReset());
        sim::Options options = rig.taximeter.options();
        options.serial = QStringLiteral("004217");
        sim::Taximeter other(options);
        SettingsBlock otherMemory = other.memory();
        // A count of its own, so that the box can show 4321 only if it was read from the second
        // taximeter.
        otherMemory.setU16(Field::FiscCntTrips, 4321);
        other.setMemory(otherMemory);
        answers.replies << (replace ? QMessageBox::Yes : QMessageBox::No);
        QVERIFY(other.start());
        QVERIFY(rig.waitReadies(2));
        QTRY_COMPARE(answers.questions.size(), 1);
        QVERIFY2(answers.questions.first().contains(QStringLiteral("004217")),
                 qPrintable(answers.questions.first()));
        // The serial number follows the connected taximeter whatever the answer, even when the
        // edits stay.
        QCOMPARE(rig.form()->editSerialNum->text(), QStringLiteral("004217"));
        if (replace) {
            QTRY_COMPARE(rig.form()->editPriceWait->text(), shown);
            QTRY_VERIFY(unmarked(*rig.window, naming(kFromTaximeter, rig)));
            QVERIFY(answers.boxes.isEmpty());
        } else {
            QCOMPARE(rig.form()->editPriceWait->text(), QStringLiteral("12,3"));
            QTRY_VERIFY(marked(*rig.window));
            QTRY_COMPARE(answers.boxes.size(), 1);
        }
        // The counters are the taximeter's own, never an edit.
        QCOMPARE(rig.form()->editFiscCntCount->text(), QStringLiteral("4321"));
        other.stop();
    }

    // Kept edits are the fields changed, not the boxes: carried onto another firmware's own
    // settings, they change only those fields there. 4.1 edits of the wait price leave a
    // 1.8's city price 60 as it is; a 1.8 edit of the boarding price leaves a 4.1's
    // coefficients, night, rounding, minimum trip, delay and resolution as they are.
    void keptEditsCarriedOntoAnotherFirmware_data() {
        // offset is the place of the edited field in the settings block and stored the raw number
        // expected there, in the units of the second firmware.
        QTest::addColumn<uint16_t>("firstFw");
        QTest::addColumn<uint16_t>("otherFw");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("stored");
        // The 1.8 keeps this price in steps of 0,5, so 12,5 is stored as 25, while the 4.1 it was
        // typed for counts in tenths.
        QTest::newRow("4.1 wait price onto 1.8")
            << uint16_t(0x0401) << uint16_t(0x0108) << "editPriceWait"
            << "12,5" << int(Field::WaitPrice) << 25;
        // 33 * 80 is 2640, or 0x0A50. The low four bits are zero, which leaves room for the other
        // bits that share this word.
        QTest::newRow("1.8 boarding onto 4.1")
            << uint16_t(0x0108) << uint16_t(0x0401) << "editPriceBoarding"
            << "33" << int(Field::BoardingWord) << 33 * 80;
    }
    void keptEditsCarriedOntoAnotherFirmware() {
        QFETCH(uint16_t, firstFw);
        QFETCH(uint16_t, otherFw);
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(int, offset);
        QFETCH(int, stored);
        sim::Options first;
        first.firmware = firstFw;
        DrillRig rig(first);
        Answers answers;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        // The box is looked up by object name, since each row edits a different one.
        auto* edit = rig.window->findChild<QLineEdit*>(box);
        QVERIFY(edit);
        edit->setText(text);
        rig.taximeter.stop();
        QVERIFY(rig.waitReset());
        sim::Options options = rig.taximeter.options();
        options.serial = QStringLiteral("004217");
        options.firmware = otherFw;
        sim::Taximeter other(options);
        SettingsBlock held = other.memory();
        // Set by hand so that the byte comparison below can tell a price left alone from one
        // overwritten by the edit.
        if (otherFw == 0x0108) held.setU16(Field::BasePrice, 60);
        other.setMemory(held);
        answers.replies << QMessageBox::No;
        QVERIFY(other.start());
        QVERIFY(rig.waitReadies(2));
        QTRY_COMPARE(answers.questions.size(), 1);
        // The question counts changed fields, so a single edit must be reported as one however
        // many boxes differ between the two firmwares.
        QVERIFY2(answers.questions.first().contains(QStringLiteral("(1 поле)")),
                 qPrintable(answers.questions.first()));
        QTRY_COMPARE(answers.boxes.size(), 1);
        QTRY_VERIFY(marked(*rig.window));
        QCOMPARE(edit->text(), text);
        rig.form()->btnSave->click();
        QTRY_COMPARE(answers.boxes.size(), 2);
        QCOMPARE(answers.boxes[1].text, kSaved);
        // Starts from what the second taximeter held before the save and changes one field, so any
        // other byte the save alters shows up as a difference.
        SettingsBlock expected = held;
        if (offset == Field::BoardingWord) {
            // Only the upper twelve bits belong to the edit. With a held word ending in 3, the
            // expected word is 0x0A50 | 3 = 0x0A53.
            expected.setU16(offset, uint16_t((held.u16(offset) & 0x000F) | stored));
        } else {
            expected.setU16(offset, uint16_t(stored));
        }
        // The comparison covers the bytes a save to the second firmware spans; anything beyond
        // that length is not checked. Going byte by byte lets a failure name the offset.
        const int length = FirmwareRules(otherFw).saveLength();
        for (int i = 0; i < length; ++i) {
            QVERIFY2(other.memory().u8(i) == expected.u8(i),
                     qPrintable(QStringLiteral("byte %1: %2, expected %3")
                                    .arg(i)
                                    .arg(other.memory().u8(i))
                                    .arg(expected.u8(i))));
        }
        other.stop();
    }

    // A taximeter asking for its password: the dialog names the port, the previous
    // taximeter's values behind it are greyed.
    void passwordDialogNamesThePort() {
        sim::Options options;
        options.password = QStringLiteral("secret");
        DrillRig rig(options);
        Answers answers;
        // Starts as true so that a script that never ran, or left early at its own QVERIFY, fails
        // the check after the login.
        bool pagesEnabled = true;
        QString portLine;
        // Runs while the dialog is open, the only time the greyed pages can be seen. A failed
        // QVERIFY in here leaves just the lambda, so the findings are kept in outer variables and
        // checked later.
        rig.script.then([&](QDialog* dialog) {
            auto* enter = qobject_cast<TfrmEnterPassword*>(dialog);
            QVERIFY(enter);
            pagesEnabled = rig.form()->PageControl1->isEnabled();
            portLine = enter->form()->lblPort->text();
            enter->form()->editPassword->setText(QStringLiteral("secret"));
            enter->form()->btnOK->click();
        });
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        QVERIFY(!pagesEnabled);
        QVERIFY(rig.form()->PageControl1->isEnabled());
        // The second half matters because contains() is true for an empty string: without it, a
        // link with no port name would pass.
        QVERIFY2(portLine.contains(rig.link().portName()) && !rig.link().portName().isEmpty(),
                 qPrintable(portLine));
    }
};

QTEST_MAIN(TestPendingEdits)
#include "tst_pendingedits.moc"
