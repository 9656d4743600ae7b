// The window with a taximeter: bring-up, indicators, save, counter reset, password
// change and the login dialog, end to end against the simulated taximeter.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "core/passwordcode.h"
#include "sim/taximeter.h"
#include "ui/devicecontroller.h"
#include "ui/dialogforms.h"
#include "ui/panelstatusbar.h"
#include "ui/shape.h"
#include "ui/tfrmchangepassword.h"
#include "ui/tfrmenterpassword.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// A shown window whose link searches the simulated taximeter's port.
struct WindowRig {
    // Only sets the taximeter up. Nothing runs until start(), so a test can first install its
    // message log and queue its dialog steps.
    explicit WindowRig(sim::Options options = {}) : taximeter(options) {}
    // The taximeter has to start before the window is built, because the window is told which port
    // to search through devicePath(). When it returns false the window is still null, so form()
    // and waitReady() must not be used.
    bool start(const QString& preferences = {}) {
        QString error;
        if (!taximeter.start(&error)) return false;
        window = std::make_unique<TForm1>(testWindowOptions(preferences, taximeter.devicePath()));
        window->show();
        return true;
    }
    bool waitReady(int timeoutMs = 15000) {
        // qWaitFor() keeps processing events while it polls, so the exchange with the taximeter
        // can go on. It gives false when the time runs out before the link is ready.
        return QTest::qWaitFor([this] { return window->device().link().deviceReady(); }, timeoutMs);
    }
    Ui::TForm1* form() const { return window->form(); }

    // Declared before the window, so it is destroyed after it: the window's link still has its
    // port while it shuts down.
    sim::Taximeter taximeter;
    std::unique_ptr<TForm1> window;
};

// The firmware word holds the major version in its high byte and the minor one in its low byte, so
// 0x0209 is 2.9.
sim::Options optionsFor(uint16_t fw, const QString& password = QString()) {
    sim::Options options;
    options.firmware = fw;
    options.password = password;
    return options;
}

// Gives the 8 bytes that the settings image holds for a password at offset 56, so that
// passwordChange() can compare them directly. The byte array copies them, so the result does not
// depend on the local code.
QByteArray code(const QString& password) {
    const PasswordCode c = EncodePassword(password);
    return QByteArray(reinterpret_cast<const char*>(c.data()), 8);
}

}  // namespace

// Tests build their own window, and their own taximeter where they need one, so no device state
// passes from one to the next. The message interceptor is set globally, which is why a test that
// installs its own takes it out again with an empty one.
class TestDeviceWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test. The tests type and expect numbers with a decimal comma,
    // such as 12,3.
    void initTestCase() { useRussianNumbers(); }

    void bringUpShowsTaximeter_data() {
        QTest::addColumn<uint>("firmware");
        // A blockWord of -1 leaves the simulator's own value in place. The column is an int so
        // that -1 stays distinct from 0xFFFF, which is a real value for the 16-bit word.
        QTest::addColumn<int>("blockWord");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("crc");
        QTest::addColumn<bool>("travelPoints");
        QTest::newRow("4.1") << 0x0401u << -1 << "4.1"
                             << "001234"
                             << "отсутствует" << true;
        // The one row without a serial number and without the travel points panel. The 2.5 row has
        // both, so the two rows bracket the change between generations.
        QTest::newRow("1.8") << 0x0108u << -1 << "1.8"
                             << "отсутствует"
                             << "отсутствует" << false;
        QTest::newRow("2.5") << 0x0205u << -1 << "2.5"
                             << "001234"
                             << "отсутствует" << true;
        // With the block word at 0xFFFF the window shows a checksum where the other rows expect
        // "отсутствует". Bring-up still has to finish, and without a message box.
        QTest::newRow("damaged block, 3.7") << 0x0307u << 0xFFFF << "3.7"
                                            << "001234"
                                            << "0x1A2B" << true;
    }
    void bringUpShowsTaximeter() {
        QFETCH(uint, firmware);
        QFETCH(int, blockWord);
        QFETCH(QString, version);
        QFETCH(QString, serial);
        QFETCH(QString, crc);
        QFETCH(bool, travelPoints);
        // Declared before the rig, so that a box raised during bring-up or while the window is
        // being destroyed is still recorded.
        MessageLog log;
        sim::Options options = optionsFor(uint16_t(firmware));
        if (blockWord >= 0) options.blockWord = uint16_t(blockWord);
        WindowRig rig(options);
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        QCOMPARE(rig.window->form()->StatusBar->panelText(0),
                 QStringLiteral("Подключен таксометр"));
        // The origin names the taximeter by its serial number where it has one.
        QCOMPARE(rig.window->form()->StatusBar->panelText(1),
                 serial.startsWith(QLatin1Char('0'))
                     ? QStringLiteral("Настройки из таксометра ") + serial
                     : QStringLiteral("Настройки из таксометра"));
        QCOMPARE(rig.form()->lblFWVer->text(), version);
        QCOMPARE(rig.form()->shpStatus->brushColor(), kLampOn);
        QCOMPARE(rig.form()->shpPortOpened->brushColor(), kLampOn);
        QVERIFY(!rig.form()->lblPortNum->text().isEmpty());
        QCOMPARE(rig.form()->editSerialNum->text(), serial);
        QCOMPARE(rig.form()->editCRC->text(), crc);
        // isVisibleTo() asks whether the panel is hidden within the window, whatever the state of
        // the window itself on the screen.
        QCOMPARE(rig.form()->pnlTravelPoints->isVisibleTo(rig.window.get()), travelPoints);
        // The expected count is worked out from the simulated memory, not written as a number, so
        // the test holds for whatever settings image the simulator starts with.
        QCOMPARE(rig.form()->editCount->text(),
                 QString::number(ImpulsesPerKm(rig.taximeter.memory())));
        QCOMPARE(log.count(), 0);
    }

    // The port indicator grows with the name of the open port, so that no letter is cut.
    void portNameShownWhole_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("ttyUSB0") << "ttyUSB0";
        QTest::newRow("ttyACM12") << "ttyACM12";
        QTest::newRow("COM5") << "COM5";
        QTest::newRow("COM12") << "COM12";
        QTest::newRow("link name") << "zr58-cable";
    }
    void portNameShownWhole() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        sim::Options options = optionsFor(0x0401);
        // The simulator offers its port under this path, and the window should show just the last
        // part of it: a path ending in /COM12 gives "COM12". The folder is declared before the rig
        // and so outlives the port in it.
        options.linkPath = dir.filePath(name);
        WindowRig rig(options);
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        const QLabel* label = rig.form()->lblPortNum;
        const QWidget* lamp = rig.form()->shpPortOpened;
        QCOMPARE(label->text(), name);
        const int textWidth = label->fontMetrics().horizontalAdvance(name);
        // The label gets its new width from the layout some time after its text is set, so the
        // check is repeated while events are processed.
        QTRY_VERIFY_WITH_TIMEOUT(label->contentsRect().width() >= textWidth, 10000);
        // A label's geometry is in its parent's coordinates, so this compares it with the lamp
        // that encloses it. The lamp may grow in width from 48 pixels up, while its height stays
        // 25.
        QVERIFY(lamp->rect().contains(label->geometry()));
        QVERIFY(lamp->width() >= 48);
        QCOMPARE(lamp->height(), 25);
        // Growing must not push the lamp out of the window, so its rectangle is mapped to window
        // coordinates before the check.
        QVERIFY(rig.window->rect().contains(
            QRect(lamp->mapTo(rig.window.get(), QPoint()), lamp->size())));
    }

    void newerFirmwareWarns() {
        MessageLog log;
        // One minor version above 4.1, which bringUpShowsTaximeter() expects to connect without a
        // box.
        WindowRig rig(optionsFor(0x0402));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        // The warning may come after the link has become ready, so it is waited for and not
        // expected at once.
        QVERIFY(QTest::qWaitFor([&] { return log.count() == 1; }, 15000));
        QCOMPARE(log.last().text,
                 QStringLiteral("Данная версия программы может не поддерживать часть функций "
                                "подключенного таксометра.\nУстановите новую версию программы."));
        QCOMPARE(log.last().caption, QStringLiteral("Настройка ZR-58Э 1.96"));
        QCOMPARE(log.last().icon, MessageIcon::Warning);
        // The warning does not stop the work: the taximeter is connected and its version shown.
        QCOMPARE(rig.form()->lblFWVer->text(), QStringLiteral("4.2"));
    }

    void readFailureThenNextHello() {
        MessageLog log;
        sim::Options options = optionsFor(0x0401);
        // The taximeter answers no request at all from the start, so the first read of its
        // parameters fails. The short idle time lets it drop the session soon and say hello again,
        // which the second half of the test needs.
        options.stopAnsweringAfter = 0;
        options.idleDropMs = 600;
        WindowRig rig(options);
        QVERIFY(rig.start());
        QVERIFY(QTest::qWaitFor([&] { return log.count() == 1; }, 15000));
        QCOMPARE(log.last().text,
                 QStringLiteral("Ошибка чтения параметров таксометра, подключите его еще раз"));
        QCOMPARE(log.last().caption, QStringLiteral("Инициализация"));
        QCOMPARE(log.last().icon, MessageIcon::Error);
        QCOMPARE(rig.window->form()->StatusBar->panelText(0), QStringLiteral("Отключен"));
        // The test does nothing but end the silence. The window must be ready for a new hello by
        // itself, with no reconnecting by the user.
        rig.taximeter.stopAnsweringAfter(sim::kNoLimit);
        QVERIFY(rig.waitReady());
        QCOMPARE(rig.form()->lblFWVer->text(), QStringLiteral("4.1"));
    }

    void probeFailureKeepsSettingsShown() {
        MessageLog log;
        sim::Options options = optionsFor(0x0401);
        // A minute is longer than the 15 second waits here, so the taximeter does not drop its
        // session and greet again while the test checks the disconnected window.
        options.idleDropMs = 60000;
        WindowRig rig(options);
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        const QString count = rig.form()->editCount->text();
        rig.taximeter.stopAnsweringAfter(0);
        // No button is pressed. The link notices the loss because a liveness probe gets no answer.
        QVERIFY(QTest::qWaitFor([&] { return !rig.window->device().link().deviceReady(); }, 15000));
        QCOMPARE(rig.window->form()->StatusBar->panelText(0), QStringLiteral("Отключен"));
        QCOMPARE(rig.form()->lblFWVer->text(), QString());
        QCOMPARE(rig.form()->shpStatus->brushColor(), kLampOff);
        // What describes the connection is cleared (version, lamp), but the settings read earlier
        // and their origin stay, so the technician can go on working with them. The loss is shown
        // in the status bar without a box.
        QCOMPARE(rig.form()->editCount->text(), count);
        QCOMPARE(rig.window->form()->StatusBar->panelText(1),
                 QStringLiteral("Настройки из таксометра 001234"));
        QCOMPARE(log.count(), 0);
    }

    void saveWritesTheWindow() {
        MessageLog log;
        WindowRig rig(optionsFor(0x0401));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        // The price is stored in tenths: 12,3 in the window has to arrive as 123 in the
        // taximeter's memory.
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        // Drops the bytes of the bring-up, so that the first bytes looked at below are those of
        // the save.
        rig.taximeter.clearReceived();
        // The click returns only when the save is over, because the save waits for the taximeter
        // while processing events. The box and the memory can therefore be checked right after it.
        rig.form()->btnSave->click();
        QCOMPARE(log.texts(),
                 QStringList{QStringLiteral("Данные сохранены, можно отключить устройство")});
        QCOMPARE(log.last().caption, QStringLiteral("Сохранение"));
        QCOMPARE(log.last().icon, MessageIcon::Information);
        QCOMPARE(rig.taximeter.memory().u16(Field::WaitPrice), uint16_t(123));
        // The frame opens with 0x00, the extended write byte of the drill fixture. 0x4c is 76, the
        // number of bytes that operationDuringWaitRunsAfterIt() sees stored by a save on this
        // firmware.
        QCOMPARE(rig.taximeter.receivedFromPc().left(3), QByteArray::fromHex("00004c"));
    }

    // Also covers firmware 2.9, where the save opens with its length, 0x3f, and not with the 0x00
    // seen on 4.1. The price 4,5 is again stored in tenths, as 45.
    void enterKeySaves() {
        MessageLog log;
        WindowRig rig(optionsFor(0x0209));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        rig.form()->editPriceWait->setText(QStringLiteral("4,5"));
        rig.taximeter.clearReceived();
        rig.form()->editPriceWait->setFocus();
        QTest::keyClick(rig.form()->editPriceWait, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return log.count() == 1; }, 15000));
        QCOMPARE(log.last().text, QStringLiteral("Данные сохранены, можно отключить устройство"));
        QCOMPARE(rig.taximeter.receivedFromPc().left(1), QByteArray::fromHex("3f"));  // 63 bytes
        QCOMPARE(rig.taximeter.memory().u16(Field::WaitPrice), uint16_t(45));
    }

    void saveWithBadFieldSendsNothing() {
        MessageLog log;
        WindowRig rig(optionsFor(0x0401));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        // One above the highest allowed speed of 190.
        rig.form()->editWaitSpeed->setText(QStringLiteral("191"));
        rig.taximeter.clearReceived();
        rig.form()->btnSave->click();
        QCOMPARE(log.count(), 1);
        QCOMPARE(log.last().text,
                 QStringLiteral("Мин. скорость движения - целое число от 0 до 190\n"));
        // The next liveness probe comes after anything the save could have sent.
        QVERIFY(QTest::qWaitFor([&] { return !rig.taximeter.receivedFromPc().isEmpty(); }, 15000));
        // 0x84 is the liveness probe. As the record was cleared just before the click, finding it
        // first shows that the refused save sent nothing ahead of it.
        QCOMPARE(rig.taximeter.receivedFromPc().left(1), QByteArray::fromHex("84"));
        QCOMPARE(rig.taximeter.writeCount(), 0);
    }

    // A reset clicked while a save waits for its read-back runs after the save.
    void operationDuringWaitRunsAfterIt() {
        QStringList texts;
        setMessageInterceptor([&](const MessageRecord& r) {
            texts << r.text;
            return int(r.icon == MessageIcon::Question ? QMessageBox::Yes : QMessageBox::Ok);
        });
        WindowRig rig(optionsFor(0x0401));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        QList<int> writes;
        // Notes the size of each stored write in the order of arrival, which shows which operation
        // reached the taximeter first.
        connect(&rig.taximeter, &sim::Taximeter::writeStored, rig.window.get(),
                [&](int, int count) { writes << count; });
        // Started before the save, as the click below does not return until the save is over. The
        // timer fires inside the save's wait, so the reset is asked for in the middle of the
        // exchange.
        QTimer::singleShot(100, rig.window.get(), [&] { rig.form()->Button1->click(); });
        rig.form()->btnSave->click();
        // When the save's click returns, only its own box has appeared: the reset has not even
        // asked its question yet.
        QCOMPARE(texts,
                 QStringList{QStringLiteral("Данные сохранены, можно отключить устройство")});
        // Three texts in all: the save's result, the reset's question and the reset's result.
        QVERIFY(QTest::qWaitFor([&] { return texts.size() == 3; }, 15000));
        setMessageInterceptor({});
        QCOMPARE(texts.at(2), QStringLiteral("Счетчики сброшены"));
        // The 76 bytes of the save come first and the 63 of the reset after them, so the two
        // writes did not mix.
        QCOMPARE(writes, (QList<int>{76, 63}));
    }

    // Closing the window while an exchange waits ends the wait without harm.
    void closeDuringWait() {
        MessageLog log;
        QTemporaryDir preferences;
        sim::Options options = optionsFor(0x0401);
        WindowRig rig(options);
        QVERIFY(rig.start(preferences.path()));
        QVERIFY(rig.waitReady());
        // With the taximeter silent, the save is still waiting for its read-back when the timer
        // closes the window 100 ms later.
        rig.taximeter.stopAnsweringAfter(0);
        QTimer::singleShot(100, rig.window.get(), [&] { rig.window->close(); });
        rig.form()->btnSave->click();
        // The click has returned although the window was closed during it. The rig still owns the
        // window object, so it can be asked for its state.
        QVERIFY(!rig.window->isVisible());
        QVERIFY(!rig.window->device().link().deviceReady());
        // The write went out before the close: the taximeter may hold it.
        QCOMPARE(log.texts(), QStringList{unverifiedSaveMessage().text});
        // The preferences are written on closing even when an exchange was cut short.
        QVERIFY(QFile::exists(preferences.filePath(QStringLiteral("zr-58e_st.ini"))));
    }

    void saveFailure() {
        MessageLog log;
        WindowRig rig(optionsFor(0x0401));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        // The read-back arrives whole but differs from what was written. That is reported as a
        // failed write, unlike the unconfirmed one in closeDuringWait(), where no answer came. The
        // save is started from the menu here, so this path is covered as well as the button.
        rig.taximeter.corruptNextReadBack();
        rig.form()->mnuSaveSettings->trigger();
        QCOMPARE(log.texts(),
                 QStringList{QStringLiteral("Ошибка записи, попробуйте сохранить еще раз")});
        QCOMPARE(log.last().icon, MessageIcon::Error);
    }

    // A save asked for without a taximeter says so; the counter reset and the password
    // change do nothing.
    void saveWithoutTaximeterSaysSo() {
        MessageLog log;
        // No simulator runs here: the port path does not exist, so the link never finds a
        // taximeter.
        auto window =
            std::make_unique<TForm1>(testWindowOptions({}, QStringLiteral("/nonexistent")));
        window->show();
        window->form()->btnSave->click();
        QCOMPARE(log.texts(), QStringList{QStringLiteral("Таксометр не подключен")});
        QCOMPARE(log.last().caption, QStringLiteral("Сохранение"));
        window->form()->Button1->click();
        window->form()->btnChangePassword->click();
        // Still the one box from the save, so neither of the two clicks added a message.
        QCOMPARE(log.count(), 1);
    }

    void counterReset() {
        WindowRig rig(optionsFor(0x0401));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        const QString shown = rig.form()->editFiscCntCount->text();
        // If the counter started at zero, the check for "0" after the reset would prove nothing.
        QVERIFY(shown != QStringLiteral("0"));
        {  // "No" leaves everything
            QList<MessageRecord> boxes;
            setMessageInterceptor([&](const MessageRecord& r) {
                boxes << r;
                return int(QMessageBox::No);
            });
            rig.form()->Button1->click();
            // The interceptor refers to the list of this block, so it has to be removed before the
            // block ends and the list is destroyed.
            setMessageInterceptor({});
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].icon, MessageIcon::Question);
            // "No" is the default, so that a stray Return does not wipe the counters.
            QCOMPARE(boxes[0].defaultButton, QMessageBox::No);
            QCOMPARE(rig.taximeter.writeCount(), 0);
        }
        QList<MessageRecord> boxes;
        setMessageInterceptor([&](const MessageRecord& r) {
            boxes << r;
            return int(r.icon == MessageIcon::Question ? QMessageBox::Yes : QMessageBox::Ok);
        });
        rig.form()->Button1->click();
        setMessageInterceptor({});
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[1].text, QStringLiteral("Счетчики сброшены"));
        QCOMPARE(boxes[1].caption, QStringLiteral("Сброс счетчиков"));
        QCOMPARE(rig.form()->editFiscCntCount->text(), QStringLiteral("0"));
        QCOMPARE(rig.form()->editFiscCntTime->text(), QStringLiteral("000:00:00"));
        // The 14 bytes of the counter region are zero in the taximeter itself, not just in the
        // fields of the window.
        QCOMPARE(rig.taximeter.memory().region(Regions::Counter), QByteArray(14, '\0'));
    }

    void counterResetFailureKeepsCounters() {
        WindowRig rig(optionsFor(0x0401));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        const QString shown = rig.form()->editFiscCntCount->text();
        const QByteArray counters = rig.window->settings().region(Regions::Counter);
        // Silence starts only after bring-up, so the window has real counters to lose when the
        // reset gets no answer.
        rig.taximeter.stopAnsweringAfter(0);
        QStringList texts;
        setMessageInterceptor([&](const MessageRecord& r) {
            texts << r.text;
            return int(r.icon == MessageIcon::Question ? QMessageBox::Yes : QMessageBox::Ok);
        });
        rig.form()->Button1->click();
        setMessageInterceptor({});
        QCOMPARE(texts.last(), QStringLiteral("Ошибка записи, попробуйте еще раз"));
        // The window must not show zeros that the taximeter did not confirm. Both the field and
        // the settings image behind it keep the earlier counters.
        QCOMPARE(rig.form()->editFiscCntCount->text(), shown);
        QCOMPARE(rig.window->settings().region(Regions::Counter), counters);
    }

    void passwordChange_data() {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("message");
        QTest::newRow("changed") << "secret"
                                 << "Новый"
                                 << "Новый"
                                 << "Пароль успешно изменен.";
        // The old password is right here, so the repeat is the only thing that can be refused. The
        // next row is the reverse: the repeat matches and the old password is wrong.
        QTest::newRow("repeat differs") << "secret"
                                        << "abc"
                                        << "abd"
                                        << "Повтор нового пароля не совпадает";
        QTest::newRow("old wrong") << "nope"
                                   << "abc"
                                   << "abc"
                                   << "Старый пароль не верен";
    }
    void passwordChange() {
        QFETCH(QString, old);
        QFETCH(QString, fresh);
        QFETCH(QString, repeat);
        QFETCH(QString, message);
        MessageLog log;
        DialogScript script;
        // The steps are used up in the order the dialogs open. The login opens during bring-up, so
        // its step has to be queued before the rig starts.
        script.then([](QDialog* dialog) {  // the login
            qobject_cast<TfrmEnterPassword*>(dialog)->form()->editPassword->setText("secret");
            qobject_cast<TfrmEnterPassword*>(dialog)->form()->btnOK->click();
        });
        WindowRig rig(optionsFor(0x0401, QStringLiteral("secret")));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        // Queued only after the login has used the first step, so it meets the password change
        // dialog that the menu opens below.
        script.then([&](QDialog* dialog) {
            auto* change = qobject_cast<TfrmChangePassword*>(dialog);
            QVERIFY(change);
            QCOMPARE(change->form()->editOldPassword->text(), QString());  // cleared before showing
            change->form()->editOldPassword->setText(old);
            change->form()->editNewPassword->setText(fresh);
            change->form()->editNewPasswordRepeat->setText(repeat);
            change->form()->Button1->click();
        });
        rig.form()->mnuChangePassword->trigger();
        QCOMPARE(log.texts(), QStringList{message});
        QCOMPARE(log.last().caption, QStringLiteral("Изменение пароля"));
        // Of the three messages only the success starts with "Пароль"; the others start with
        // "Повтор" and "Старый". The expected icon and stored password follow from this.
        const bool changed = message.startsWith(QStringLiteral("Пароль"));
        QCOMPARE(log.last().icon, changed ? MessageIcon::Information : MessageIcon::Error);
        // The 8 bytes at offset 56 hold the encoded password. After a refusal they must still be
        // those of "secret", in the taximeter and in the window's own image alike.
        QCOMPARE(rig.taximeter.memory().bytes(56, 8),
                 code(changed ? fresh : QStringLiteral("secret")));
        QCOMPARE(rig.window->settings().bytes(56, 8),
                 code(changed ? fresh : QStringLiteral("secret")));
    }

    void passwordDialogCancelSendsNothing() {
        MessageLog log;
        DialogScript script;
        WindowRig rig(optionsFor(0x0401));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        rig.taximeter.clearReceived();
        // Bring-up has already read from the taximeter, so the reads are compared with this count
        // and not with zero.
        const int reads = rig.taximeter.readCount();
        rig.form()->btnChangePassword->click();
        // No step was queued, so the test itself fills in nothing. One run shows that the dialog
        // did open, without which the checks below would mean little.
        QCOMPARE(script.runs(), 1);
        QCOMPARE(log.count(), 0);
        QCOMPARE(rig.taximeter.writeCount(), 0);
        QVERIFY(rig.taximeter.readCount() - reads <= 1);  // at most a liveness probe
    }

    void loginAsksForPassword() {
        MessageLog log;
        DialogScript script;
        // The first step gives a wrong password, which must bring one error box and the same
        // dialog again. The second gives the right one, in Cyrillic, so the encoding of such
        // letters is tested too.
        script.then([](QDialog* dialog) {
            auto* enter = qobject_cast<TfrmEnterPassword*>(dialog);
            QVERIFY(enter);
            // The field has to be empty when the dialog opens.
            QCOMPARE(enter->form()->editPassword->text(), QString());
            enter->form()->editPassword->setText(QStringLiteral("wrong"));
            enter->form()->btnOK->click();
        });
        script.then([](QDialog* dialog) {
            auto* enter = qobject_cast<TfrmEnterPassword*>(dialog);
            enter->form()->editPassword->setText(QStringLiteral("Пароль"));
            enter->form()->btnOK->click();
        });
        WindowRig rig(optionsFor(0x0401, QStringLiteral("Пароль")));
        QVERIFY(rig.start());
        // The link becomes ready only after the second attempt, so both steps have run by the time
        // the script is checked.
        QVERIFY(rig.waitReady());
        QCOMPARE(script.runs(), 2);
        QCOMPARE(script.captions(), (QStringList{"Введите пароль", "Введите пароль"}));
        QCOMPARE(log.texts(),
                 QStringList{QStringLiteral("Неправильный пароль.\nПопробуйте еще раз.")});
        QCOMPARE(log.last().caption, QStringLiteral("Ввод пароля"));
        QCOMPARE(rig.window->frmEnterPassword()->password(), QString());  // not kept
    }
};

QTEST_MAIN(TestDeviceWindow)
#include "tst_devicewindow.moc"
