// Fault drills: the window against a simulated taximeter that falls silent, answers a
// byte short, corrupts a read-back, reboots, loses its cable or sends noise. The
// taximeter answers at the real byte rate, so that timing faults cannot hide behind
// instant answers. Each drill
// checks what the technician is told, that the settings image holds what it should,
// that the technician's files are intact, and that the next hello brings the taximeter
// back (or that it never went away).
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "core/passwordcode.h"
#include "sim/taximeter.h"
#include "storage/preferencesfile.h"
#include "storage/settingsfileio.h"
#include "ui/devicecontroller.h"
#include "ui/dialogforms.h"
#include "ui/filecontroller.h"
#include "ui/panelstatusbar.h"
#include "ui/shape.h"
#include "ui/tfrmchangepassword.h"
#include "ui/tfrmenterpassword.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

const QString kReadParametersFailed =
    QStringLiteral("Ошибка чтения параметров таксометра, подключите его еще раз");
const QString kReadSettingsFailed =
    QStringLiteral("Ошибка чтения настроек таксометра, подключите его еще раз");
const QString kSaveFailed = QStringLiteral("Ошибка записи, попробуйте сохранить еще раз");
const QString kSaved = QStringLiteral("Данные сохранены, можно отключить устройство");
const QString kResetFailed = QStringLiteral("Ошибка записи, попробуйте еще раз");
const QString kConnected = QStringLiteral("Подключен таксометр");
const QString kDisconnected = QStringLiteral("Отключен");

// The taximeter's own hello period: four hellos of a rebooted taximeter fit into one
// liveness probe's wait.
constexpr int kHelloMs = 250;
// Above a failed read's wait plus the probe period: the taximeter keeps its login
// while the window does.
constexpr int kIdleDropMs = 1600;
constexpr int kReplugMs = 700;
constexpr uint8_t kProbeByte = 0x84;
constexpr uint8_t kExtendedWriteByte = 0x00;

QByteArray Code(const QString& password) {
    const PasswordCode code = EncodePassword(password);
    return QByteArray(reinterpret_cast<const char*>(code.data()), int(code.size()));
}

// Records every box; a question is answered "Yes", everything else "OK".
class BoxLog {
public:
    BoxLog() {
        SetMessageInterceptor([this](const MessageRecord& record) {
            if (record.icon == MessageIcon::Question) {
                questions << record.text;
                return int(QMessageBox::Yes);
            }
            records << record;
            return int(QMessageBox::Ok);
        });
    }
    ~BoxLog() { SetMessageInterceptor({}); }
    BoxLog(const BoxLog&) = delete;
    BoxLog& operator=(const BoxLog&) = delete;

    QStringList texts() const {
        QStringList out;
        for (const MessageRecord& record : records) out << record.text;
        return out;
    }

    QList<MessageRecord> records;
    QStringList questions;
};

DialogScript::Step Login(const QString& password) {
    return [password](QDialog* dialog) {
        auto* enter = qobject_cast<TfrmEnterPassword*>(dialog);
        QVERIFY(enter);
        enter->form()->editPassword->setText(password);
        enter->form()->btnOK->click();
    };
}

DialogScript::Step NewPassword(const QString& old, const QString& fresh) {
    return [old, fresh](QDialog* dialog) {
        auto* change = qobject_cast<TfrmChangePassword*>(dialog);
        QVERIFY(change);
        change->form()->editOldPassword->setText(old);
        change->form()->editNewPassword->setText(fresh);
        change->form()->editNewPasswordRepeat->setText(fresh);
        change->form()->Button1->click();
    };
}

// Every setting the technician sees in the window, as text (the identification boxes
// belong to the taximeter, not to its settings).
QStringList WindowFields(const TForm1& window) {
    QStringList fields;
    const QWidget* central = window.centralWidget();
    const Ui::TForm1* form = window.form();
    for (const QLineEdit* edit : central->findChildren<QLineEdit*>()) {
        if (edit == form->editSerialNum || edit == form->editCRC) continue;
        fields << edit->objectName() + QLatin1Char('=') + edit->text();
    }
    for (const QAbstractButton* button : central->findChildren<QAbstractButton*>()) {
        if (button->isCheckable())
            fields << button->objectName() +
                          (button->isChecked() ? QStringLiteral("=on") : QStringLiteral("=off"));
    }
    for (const QComboBox* combo : central->findChildren<QComboBox*>())
        fields << combo->objectName() + QLatin1Char('=') + QString::number(combo->currentIndex());
    return fields << GridRows(window);
}

sim::Options Drill(sim::Options options, const QTemporaryDir& dir) {
    options.linkPath = dir.filePath(QStringLiteral("zr58"));
    options.helloIntervalMs = kHelloMs;
    options.idleDropMs = kIdleDropMs;
    // A login that ends before the taximeter's verdict (a second hello crossed the
    // answer on a busy machine) leaves the taximeter waiting for a code: not for long.
    options.codeWaitMs = kIdleDropMs;
    options.pace = true;
    // ZR58_DRILL_TRACE=FILE keeps the taximeter's side of the wire of the last drill run.
    options.traceFile = qEnvironmentVariable("ZR58_DRILL_TRACE");
    return options;
}

// The window on the link of a simulated taximeter. A settings file of the technician's
// and the preferences file live in a scratch folder and are checked at the end.
struct DrillRig {
    explicit DrillRig(sim::Options options = {}) : taximeter(Drill(std::move(options), dir)) {}

    bool startTaximeter() { return taximeter.start(); }
    bool openWindow() {
        window =
            std::make_unique<TForm1>(TestWindowOptions(dir.path(), taximeter.options().linkPath));
        DeviceLink& link = window->device().link();
        // After the window's own slot, so that the bring-up has finished.
        QObject::connect(&link, &DeviceLink::bringUpDue, &context, [this, &link] {
            if (link.deviceReady()) ++readies;
        });
        QObject::connect(&link, &DeviceLink::linkWasReset, &context, [this] { ++resets; });
        QObject::connect(&taximeter, &sim::Taximeter::pcByte, &context, [this](uint8_t byte) {
            if (byte == kProbeByte) ++probes;
        });
        userFile = dir.filePath(QStringLiteral("technician.zrs"));
        if (!SaveSettingsFile(userFile, CurrentBlock(), 0x0401)) return false;
        userFileBytes = fileBytes(userFile);
        window->show();
        return true;
    }
    bool start() { return startTaximeter() && openWindow(); }
    bool waitReadies(int count, int timeoutMs = 15000) {
        return QTest::qWaitFor([&] { return readies >= count; }, timeoutMs);
    }
    // Ends once `count` more probes have been answered and checked: the next one has begun.
    bool waitProbes(int count) {
        const int target = probes + count + 1;
        return QTest::qWaitFor([&] { return probes >= target; }, 15000);
    }
    bool waitReset(int timeoutMs = 15000) {
        return QTest::qWaitFor([&] { return !link().deviceReady(); }, timeoutMs);
    }

    DeviceLink& link() const { return window->device().link(); }
    Ui::TForm1* form() const { return window->form(); }
    QByteArray deviceBytes() const { return taximeter.memory().bytes(0, kDeviceBytes); }
    QByteArray shownBytes() const { return window->settings().bytes(0, kDeviceBytes); }
    uint16_t deviceWaitPrice() const { return taximeter.memory().u16(Field::WaitPrice); }

    static QByteArray fileBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The technician's file is as it was and loads; closing the window writes a
    // preferences file that reads back cleanly.
    void checkFilesIntact() {
        QCOMPARE(fileBytes(userFile), userFileBytes);
        SettingsBlock loaded;
        uint16_t fw = 0;
        QCOMPARE(LoadSettingsFile(userFile, loaded, fw), LoadOutcome::Loaded);
        QCOMPARE(loaded.region(Regions::Tariff), CurrentBlock().region(Regions::Tariff));
        window->close();
        const PreferencesReadOutcome preferences = PreferencesFile(dir.path()).read();
        QVERIFY(!preferences.failed);
        QVERIFY(preferences.badValues.isEmpty());
    }

    QTemporaryDir dir;
    BoxLog boxes;
    DialogScript script;
    sim::Taximeter taximeter;
    std::unique_ptr<TForm1> window;
    QObject context;
    int readies = 0;
    int resets = 0;
    int probes = 0;
    QString userFile;
    QByteArray userFileBytes;
};

enum class BringUpFault { SilentFromFirstRead, SilentFromSecondRead, FirstAnswerShort };

}  // namespace

Q_DECLARE_METATYPE(BringUpFault)

class TestFaultDrills : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UseRussianNumbers(); }

    // The window shows a settings file when a taximeter that fails its bring-up is
    // plugged in: the file's values stay, the next hello reads the taximeter.
    void bringUpFails_data() {
        QTest::addColumn<BringUpFault>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("bytesRead");
        QTest::addColumn<QString>("serialBox");  // the identification was read
        QTest::newRow("silent at the first read")
            << BringUpFault::SilentFromFirstRead << kReadParametersFailed << 0 << QString();
        QTest::newRow("silent at the second read")
            << BringUpFault::SilentFromSecondRead << kReadSettingsFailed << kPlainBytes
            << QStringLiteral("001234");
        QTest::newRow("first answer a byte short")
            << BringUpFault::FirstAnswerShort << kReadParametersFailed << 0 << QString();
    }
    void bringUpFails() {
        QFETCH(BringUpFault, fault);
        QFETCH(QString, message);
        QFETCH(int, bytesRead);
        QFETCH(QString, serialBox);
        DrillRig rig;
        if (fault == BringUpFault::SilentFromFirstRead) rig.taximeter.stopAnsweringAfter(0);
        if (fault == BringUpFault::SilentFromSecondRead) rig.taximeter.stopAnsweringAfter(2);
        if (fault == BringUpFault::FirstAnswerShort) rig.taximeter.shortenNextAnswer();
        QVERIFY(rig.openWindow());  // the cable is not plugged in yet
        SettingsBlock fileBlock = CurrentBlock();
        fileBlock.setU16(Field::WaitPrice, 77);
        const QString shownFile = rig.dir.filePath(QStringLiteral("shown.zrs"));
        QVERIFY(SaveSettingsFile(shownFile, fileBlock, 0x0401));
        QVERIFY(rig.window->files().LoadSettingsFile(shownFile));
        const QStringList fields = WindowFields(*rig.window);

        QVERIFY(rig.startTaximeter());
        QVERIFY(QTest::qWaitFor([&] { return !rig.boxes.records.isEmpty(); }, 15000));
        QCOMPARE(rig.boxes.texts(), QStringList{message});
        QCOMPARE(rig.boxes.records[0].caption, QStringLiteral("Инициализация"));
        QCOMPARE(rig.boxes.records[0].icon, MessageIcon::Error);
        QVERIFY(!rig.link().deviceReady());
        QCOMPARE(rig.window->panelText(0), kDisconnected);
        QCOMPARE(rig.form()->shpStatus->brushColor(), kLampOff);
        QCOMPARE(WindowFields(*rig.window), fields);  // the file's values are still shown
        QCOMPARE(rig.form()->editSerialNum->text(), serialBox);
        // The image holds what was read before the failure and zeros elsewhere.
        QByteArray image(kBlockSize, '\0');
        image.replace(0, bytesRead, rig.taximeter.memory().bytes(0, bytesRead));
        QCOMPARE(rig.window->settings().bytes(0, kBlockSize), image);
        QCOMPARE(rig.taximeter.writeCount(), 0);
        // Saving what the window shows gives back the file it showed.
        const QString savedFile = rig.dir.filePath(QStringLiteral("saved.zrs"));
        QVERIFY(rig.window->files().SaveSettingsFile(savedFile));
        QCOMPARE(DrillRig::fileBytes(savedFile), DrillRig::fileBytes(shownFile));

        rig.taximeter.stopAnsweringAfter(sim::kNoLimit);
        QVERIFY(rig.waitReadies(1));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        QCOMPARE(rig.window->panelText(0), kConnected);
        QCOMPARE(rig.form()->lblFWVer->text(), QStringLiteral("4.1"));
        QCOMPARE(rig.boxes.records.size(), 1);
        rig.checkFilesIntact();
    }

    // The taximeter stores the write, then falls silent: the save is reported failed,
    // the probe drops the link, and the reconnection shows what was stored.
    void silentDuringSaveReadBack() {
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        const QStringList fields = WindowFields(*rig.window);
        rig.taximeter.stopAnsweringAfter(0);
        rig.form()->btnSave->click();
        QCOMPARE(rig.boxes.texts(), QStringList{kSaveFailed});
        QCOMPARE(rig.boxes.records[0].caption, QStringLiteral("Сохранение"));
        QCOMPARE(rig.boxes.records[0].icon, MessageIcon::Error);
        QCOMPARE(rig.window->settings().u16(Field::WaitPrice), uint16_t(123));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());  // stored before the silence

        QVERIFY(rig.waitReset());
        QCOMPARE(rig.window->panelText(0), kDisconnected);
        QCOMPARE(WindowFields(*rig.window), fields);
        rig.taximeter.stopAnsweringAfter(sim::kNoLimit);
        QVERIFY(rig.waitReadies(2));
        QCOMPARE(rig.form()->editPriceWait->text(), QStringLiteral("12,3"));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        QCOMPARE(rig.boxes.records.size(), 1);
        rig.checkFilesIntact();
    }

    // Silent while the password changes: before the read nothing is written; after the
    // write only the read-back is lost, so the taximeter holds the new password while
    // the window keeps the old code. Either way the next login takes the password the
    // taximeter really holds.
    void silentDuringPasswordChange_data() {
        QTest::addColumn<int>("answered");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("held");
        QTest::newRow("at the read")
            << 0 << QStringLiteral("Устройство не отвечает") << QStringLiteral("secret");
        QTest::newRow("at the read-back")
            << 1 << QStringLiteral("Ошибка записи") << QStringLiteral("fresh");
    }
    void silentDuringPasswordChange() {
        QFETCH(int, answered);
        QFETCH(QString, message);
        QFETCH(QString, held);
        sim::Options options;
        options.password = QStringLiteral("secret");
        DrillRig rig(options);
        rig.script.then(Login(QStringLiteral("secret")));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        rig.script.then(NewPassword(QStringLiteral("secret"), QStringLiteral("fresh")));
        rig.taximeter.stopAnsweringAfter(answered);
        rig.form()->btnChangePassword->click();
        QCOMPARE(rig.boxes.texts(), QStringList{message});
        QCOMPARE(rig.boxes.records[0].caption, QStringLiteral("Изменение пароля"));
        QCOMPARE(rig.boxes.records[0].icon, MessageIcon::Error);
        QCOMPARE(rig.taximeter.memory().region(Regions::Password), Code(held));
        QCOMPARE(rig.window->settings().region(Regions::Password), Code(QStringLiteral("secret")));

        QVERIFY(rig.waitReset());
        rig.script.then(Login(held));
        rig.taximeter.stopAnsweringAfter(sim::kNoLimit);
        QVERIFY(rig.waitReadies(2));
        QCOMPARE(rig.script.runs(), 3);
        QCOMPARE(rig.window->settings().region(Regions::Password), Code(held));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        QCOMPARE(rig.boxes.records.size(), 1);
        rig.checkFilesIntact();
    }

    // A read-back a byte short fails the save but not the link: the next probe starts
    // over, and saving again succeeds.
    void readBackShortDuringSave() {
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        rig.taximeter.shortenNextAnswer();
        rig.form()->btnSave->click();
        QCOMPARE(rig.boxes.texts(), QStringList{kSaveFailed});
        QVERIFY(rig.waitProbes(2));
        QVERIFY(rig.link().deviceReady());
        QCOMPARE(rig.resets, 0);
        QCOMPARE(rig.window->panelText(0), kConnected);
        QCOMPARE(rig.form()->editPriceWait->text(), QStringLiteral("12,3"));
        rig.form()->btnSave->click();
        QCOMPARE(rig.boxes.texts(), (QStringList{kSaveFailed, kSaved}));
        QCOMPARE(rig.deviceWaitPrice(), uint16_t(123));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        rig.checkFilesIntact();
    }

    // A probe answered a byte short drops the link without a box; the settings stay
    // shown and the next hello reads the taximeter again.
    void probeAnswerShort() {
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        const QStringList fields = WindowFields(*rig.window);
        const QByteArray memory = rig.deviceBytes();
        rig.taximeter.shortenNextAnswer();
        QVERIFY(rig.waitReset());
        QCOMPARE(rig.window->panelText(0), kDisconnected);
        QCOMPARE(WindowFields(*rig.window), fields);
        QVERIFY(rig.waitReadies(2));
        QCOMPARE(rig.deviceBytes(), memory);
        QCOMPARE(rig.shownBytes(), memory);
        QCOMPARE(WindowFields(*rig.window), fields);
        QCOMPARE(rig.boxes.records.size(), 0);
        rig.checkFilesIntact();
    }

    // The taximeter stored the save, but its read-back comes back wrong: the save is
    // reported failed, the link stays, and saving again verifies.
    void corruptReadBackOfSave() {
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        rig.taximeter.corruptNextReadBack();
        rig.form()->mnuSaveSettings->trigger();
        QCOMPARE(rig.boxes.texts(), QStringList{kSaveFailed});
        QCOMPARE(rig.window->settings().u16(Field::WaitPrice), uint16_t(123));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        QTest::qWait(700);  // a probe
        QVERIFY(rig.link().deviceReady());
        QCOMPARE(rig.resets, 0);
        rig.form()->btnSave->click();
        QCOMPARE(rig.boxes.texts(), (QStringList{kSaveFailed, kSaved}));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        rig.checkFilesIntact();
    }

    // A corrupted read-back of the password write: the taximeter took the new code,
    // the window keeps the old one, and after a reboot the new password logs in.
    void corruptReadBackOfPasswordChange() {
        sim::Options options;
        options.password = QStringLiteral("secret");
        DrillRig rig(options);
        rig.script.then(Login(QStringLiteral("secret")));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        rig.script.then(NewPassword(QStringLiteral("secret"), QStringLiteral("fresh")));
        rig.taximeter.corruptNextReadBack();
        rig.form()->btnChangePassword->click();
        QCOMPARE(rig.boxes.texts(), QStringList{QStringLiteral("Ошибка записи")});
        QCOMPARE(rig.taximeter.memory().region(Regions::Password), Code(QStringLiteral("fresh")));
        QCOMPARE(rig.window->settings().region(Regions::Password), Code(QStringLiteral("secret")));
        QVERIFY(rig.link().deviceReady());

        rig.script.then(Login(QStringLiteral("fresh")));
        rig.taximeter.reboot();
        QVERIFY(rig.waitReset());
        QVERIFY(rig.waitReadies(2));
        QCOMPARE(rig.window->settings().region(Regions::Password), Code(QStringLiteral("fresh")));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        QCOMPARE(rig.boxes.records.size(), 1);
        rig.checkFilesIntact();
    }

    // A counter reset whose read-back is corrupted: the tool cannot tell whether the
    // taximeter zeroed its counters, so it keeps the counts it read; a later save then
    // writes exactly what the window shows, and the window never shows zeros it did not
    // confirm.
    void corruptReadBackOfCounterReset() {
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        const QString shownCount = rig.form()->editFiscCntCount->text();
        QVERIFY(shownCount != QStringLiteral("0"));
        const QByteArray counters = rig.window->settings().region(Regions::Counter);
        rig.taximeter.corruptNextReadBack();
        rig.form()->Button1->click();
        QCOMPARE(rig.boxes.texts(), QStringList{kResetFailed});
        QCOMPARE(rig.boxes.records[0].caption, QStringLiteral("Сброс счетчиков"));
        QCOMPARE(rig.window->settings().region(Regions::Counter), counters);
        QCOMPARE(rig.form()->editFiscCntCount->text(), shownCount);
        QVERIFY(rig.link().deviceReady());

        rig.form()->btnSave->click();
        QCOMPARE(rig.boxes.texts(), (QStringList{kResetFailed, kSaved}));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        rig.checkFilesIntact();
    }

    // A reboot shows only through the liveness probe: no box, the link resets and the
    // next hello reads the taximeter again. In the middle of a save's write wait the
    // save is reported failed, but what the taximeter stored is what comes back.
    void rebootWhileConnected_data() {
        QTest::addColumn<bool>("duringSave");
        QTest::newRow("idle") << false;
        QTest::newRow("in a save's write wait") << true;
    }
    void rebootWhileConnected() {
        QFETCH(bool, duringSave);
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        if (duringSave) {
            QObject::connect(&rig.taximeter, &sim::Taximeter::writeStored, &rig.context,
                             [&] { rig.taximeter.reboot(); });
            rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
            rig.form()->btnSave->click();
            QCOMPARE(rig.boxes.texts(), QStringList{kSaveFailed});
            QCOMPARE(rig.deviceWaitPrice(), uint16_t(123));
        } else {
            rig.taximeter.reboot();
        }
        const QStringList fields = WindowFields(*rig.window);
        QVERIFY(rig.waitReset());
        QCOMPARE(rig.window->panelText(0), kDisconnected);
        QCOMPARE(rig.form()->lblFWVer->text(), QString());
        QVERIFY(rig.waitReadies(2));
        QCOMPARE(rig.window->panelText(0), kConnected);
        QCOMPARE(WindowFields(*rig.window), fields);
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        QCOMPARE(rig.boxes.records.size(), duringSave ? 1 : 0);
        rig.checkFilesIntact();
    }

    // The cable comes out while a save waits and goes back in 0.7 s later: the save is
    // reported failed, the port indicator goes out and on, and the taximeter is read
    // again with whatever it stored.
    void cablePulledDuringWrite_data() {
        QTest::addColumn<bool>("stored");
        QTest::newRow("before the taximeter stored the write") << false;
        QTest::newRow("after it stored the write") << true;
    }
    void cablePulledDuringWrite() {
        QFETCH(bool, stored);
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        const QString oldPrice = rig.form()->editPriceWait->text();
        const uint16_t oldWaitPrice = rig.deviceWaitPrice();
        bool armed = false;
        if (stored) {
            QObject::connect(&rig.taximeter, &sim::Taximeter::writeStored, &rig.context, [&] {
                if (std::exchange(armed, false)) rig.taximeter.unplug(kReplugMs);
            });
        } else {
            QObject::connect(&rig.taximeter, &sim::Taximeter::pcByte, &rig.context,
                             [&](uint8_t byte) {
                                 if (byte == kExtendedWriteByte && std::exchange(armed, false))
                                     rig.taximeter.unplug(kReplugMs);
                             });
        }
        QSignalSpy ports(&rig.link(), &DeviceLink::portStateChanged);
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        armed = true;
        rig.form()->btnSave->click();
        QVERIFY(!armed);
        QCOMPARE(rig.boxes.texts(), QStringList{kSaveFailed});
        QCOMPARE(rig.boxes.records[0].icon, MessageIcon::Error);
        QVERIFY(!ports.isEmpty());
        QCOMPARE(ports.first().at(0).toBool(), false);
        QCOMPARE(rig.window->settings().u16(Field::WaitPrice), uint16_t(123));

        QVERIFY(rig.waitReadies(2));
        QCOMPARE(ports.last().at(0).toBool(), true);
        QCOMPARE(rig.form()->shpPortOpened->brushColor(), kLampOn);
        QCOMPARE(rig.form()->lblPortNum->text(), QStringLiteral("zr58"));
        QCOMPARE(rig.deviceWaitPrice(), stored ? uint16_t(123) : oldWaitPrice);
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        QCOMPARE(rig.form()->editPriceWait->text(), stored ? QStringLiteral("12,3") : oldPrice);
        QCOMPARE(rig.boxes.records.size(), 1);
        rig.checkFilesIntact();
    }

    // Noise from the taximeter while nothing is asked is dropped. Noise inside a probe is
    // not the memory the probe must see: the link resets without a box and the next hello
    // reads the taximeter again. Either way a save then verifies.
    void garbageWhileIdle_data() {
        QTest::addColumn<bool>("inProbe");
        QTest::newRow("between probes") << false;
        QTest::newRow("inside a probe") << true;
    }
    void garbageWhileIdle() {
        QFETCH(bool, inProbe);
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        const QStringList fields = WindowFields(*rig.window);
        const QByteArray memory = rig.deviceBytes();
        const QByteArray noise = sim::GarbageBytes(64);
        bool sent = false;
        if (inProbe) {
            QObject::connect(&rig.taximeter, &sim::Taximeter::pcByte, &rig.context,
                             [&](uint8_t byte) {
                                 if (byte == kProbeByte && !std::exchange(sent, true))
                                     rig.taximeter.sendGarbage(noise);
                             });
            QVERIFY(rig.waitReset());
            QVERIFY(rig.waitReadies(2));
        } else {
            rig.taximeter.sendGarbage(noise);
            sent = true;
            QVERIFY(rig.waitProbes(2));
            QCOMPARE(rig.resets, 0);
        }
        QVERIFY(sent);
        QVERIFY(rig.link().deviceReady());
        QCOMPARE(rig.boxes.records.size(), 0);
        QCOMPARE(WindowFields(*rig.window), fields);
        QCOMPARE(rig.shownBytes(), memory);

        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        rig.form()->btnSave->click();
        QCOMPARE(rig.boxes.texts(), QStringList{kSaved});
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        rig.checkFilesIntact();
    }

    // The taximeter goes away while the dialog "Изменение пароля" is open: "Принять" still
    // gets an answer, and nothing is sent.
    void linkLostWhilePasswordDialogOpen() {
        sim::Options options;
        options.password = QStringLiteral("secret");
        DrillRig rig(options);
        rig.script.then(Login(QStringLiteral("secret")));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        bool gone = false;
        rig.script.then([&](QDialog* dialog) {
            rig.taximeter.stopAnsweringAfter(0);
            gone = rig.waitReset();  // the probe fails while the dialog is open
            NewPassword(QStringLiteral("secret"), QStringLiteral("fresh"))(dialog);
        });
        const int writes = rig.taximeter.writeCount();
        rig.form()->btnChangePassword->click();
        QVERIFY(gone);
        QCOMPARE(rig.boxes.texts(), QStringList{QStringLiteral("Устройство не отвечает")});
        QCOMPARE(rig.boxes.records[0].caption, QStringLiteral("Изменение пароля"));
        QCOMPARE(rig.boxes.records[0].icon, MessageIcon::Error);
        QCOMPARE(rig.taximeter.writeCount(), writes);
        QCOMPARE(rig.taximeter.memory().region(Regions::Password), Code(QStringLiteral("secret")));

        rig.script.then(Login(QStringLiteral("secret")));
        rig.taximeter.stopAnsweringAfter(sim::kNoLimit);
        QVERIFY(rig.waitReadies(2));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        rig.checkFilesIntact();
    }

    // The taximeter goes away while the counter-reset question is open: "Да" still gets
    // an answer, and the counters stay as they were.
    void linkLostWhileCounterQuestionOpen() {
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        const QByteArray counters = rig.window->settings().region(Regions::Counter);
        const QString shownCount = rig.form()->editFiscCntCount->text();
        bool gone = false;
        SetMessageInterceptor([&](const MessageRecord& record) {
            if (record.icon == MessageIcon::Question) {
                rig.taximeter.stopAnsweringAfter(0);
                gone = rig.waitReset();  // the probe fails while the question is open
                return int(QMessageBox::Yes);
            }
            rig.boxes.records << record;
            return int(QMessageBox::Ok);
        });
        const int writes = rig.taximeter.writeCount();
        rig.form()->Button1->click();
        QVERIFY(gone);
        QCOMPARE(rig.boxes.texts(), QStringList{QStringLiteral("Устройство не отвечает")});
        QCOMPARE(rig.boxes.records[0].caption, QStringLiteral("Сброс счетчиков"));
        QCOMPARE(rig.boxes.records[0].icon, MessageIcon::Error);
        QCOMPARE(rig.taximeter.writeCount(), writes);
        QCOMPARE(rig.window->settings().region(Regions::Counter), counters);
        QCOMPARE(rig.form()->editFiscCntCount->text(), shownCount);

        rig.taximeter.stopAnsweringAfter(sim::kNoLimit);
        QVERIFY(rig.waitReadies(2));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        rig.checkFilesIntact();
    }

    // The cable comes out during the bring-up and goes back in while its failure box is
    // open: the taximeter is read again behind the box, and closing the box leaves it
    // connected and ready.
    void cablePluggedBackWhileBringUpBoxOpen() {
        DrillRig rig;
        bool armed = true;
        QObject::connect(&rig.taximeter, &sim::Taximeter::pcByte, &rig.context, [&](uint8_t byte) {
            if (byte == 0xBF && std::exchange(armed, false)) rig.taximeter.unplug(kReplugMs);
        });
        bool readyBehindBox = false;
        SetMessageInterceptor([&](const MessageRecord& record) {
            rig.boxes.records << record;
            if (record.caption == QStringLiteral("Инициализация")) {
                readyBehindBox = QTest::qWaitFor([&] { return rig.link().deviceReady(); }, 20000);
            }
            return int(QMessageBox::Ok);
        });
        QVERIFY(rig.start());
        QVERIFY(QTest::qWaitFor([&] { return !rig.boxes.records.isEmpty(); }, 15000));
        QVERIFY(!armed);
        QVERIFY(readyBehindBox);
        QCOMPARE(rig.boxes.texts(), QStringList{kReadParametersFailed});
        QVERIFY(rig.link().deviceReady());
        QCOMPARE(rig.window->panelText(0), kConnected);
        QCOMPARE(rig.form()->shpStatus->brushColor(), kLampOn);
        QCOMPARE(rig.form()->lblFWVer->text(), QStringLiteral("4.1"));
        // It stays so: probes are answered and the link is not reset.
        const int resets = rig.resets;
        QSignalSpy probes(&rig.taximeter, &sim::Taximeter::readServed);
        QVERIFY(QTest::qWaitFor([&] { return probes.count() >= 2; }, 15000));
        QVERIFY(rig.link().deviceReady());
        QCOMPARE(rig.resets, resets);
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        QCOMPARE(rig.boxes.records.size(), 1);
        rig.checkFilesIntact();
    }
};

QTEST_MAIN(TestFaultDrills)
#include "tst_faultdrills.moc"
