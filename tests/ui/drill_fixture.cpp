/*
 * Joins a real TForm1 and a simulated taximeter through one link path in a scratch folder and
 * gathers what a drill compares afterwards. Signals from both ends feed the counters in DrillRig,
 * and the wait functions run the Qt event loop until a counter or the link state reaches the
 * wanted value. Message boxes go to a log instead of the screen, and prepared steps fill in the
 * password dialogs. link(), waitReset(), shownBytes() and checkFilesIntact() reach through window,
 * so openWindow() has to come first.
 */
#include "drill_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "core/passwordcode.h"
#include "storage/preferencesfile.h"
#include "storage/settingsfileio.h"
#include "ui/devicecontroller.h"
#include "ui/dialogforms.h"
#include "ui/tfrmchangepassword.h"
#include "ui/tfrmenterpassword.h"

namespace zr58::test {

namespace {

// Overrides only the link path, timing, pacing and trace file; whatever else a drill set in its
// options passes through.
sim::Options drill(sim::Options options, const QTemporaryDir& dir) {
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

}  // namespace

QByteArray code(const QString& password) {
    const PasswordCode code = EncodePassword(password);
    // This constructor copies the bytes, so the result outlives the local array.
    return QByteArray(reinterpret_cast<const char*>(code.data()), int(code.size()));
}

BoxLog::BoxLog() {
    setMessageInterceptor([this](const MessageRecord& record) {
        // Questions are kept apart from records, so texts() does not list them.
        if (record.icon == MessageIcon::Question) {
            questions << record.text;
            return int(QMessageBox::Yes);
        }
        records << record;
        return int(QMessageBox::Ok);
    });
}

// The interceptor holds this, so it must not outlive the log.
BoxLog::~BoxLog() { setMessageInterceptor({}); }

QStringList BoxLog::texts() const {
    QStringList out;
    for (const MessageRecord& record : records) out << record.text;
    return out;
}

DialogScript::Step Login(const QString& password) {
    return [password](QDialog* dialog) {
        auto* enter = qobject_cast<TfrmEnterPassword*>(dialog);
        // A failed QVERIFY returns from this step only: the dialog is left without a click and the
        // drill itself runs on.
        QVERIFY(enter);
        enter->form()->editPassword->setText(password);
        enter->form()->btnOK->click();
    };
}

DialogScript::Step newPassword(const QString& old, const QString& fresh) {
    return [old, fresh](QDialog* dialog) {
        auto* change = qobject_cast<TfrmChangePassword*>(dialog);
        QVERIFY(change);
        change->form()->editOldPassword->setText(old);
        change->form()->editNewPassword->setText(fresh);
        change->form()->editNewPasswordRepeat->setText(fresh);
        change->form()->Button1->click();
    };
}

QStringList windowFields(const TForm1& window) {
    QStringList fields;
    const QWidget* central = window.centralWidget();
    const Ui::TForm1* form = window.form();
    for (const QLineEdit* edit : central->findChildren<QLineEdit*>()) {
        if (edit == form->editSerialNum || edit == form->editCRC) continue;
        fields << edit->objectName() + QLatin1Char('=') + edit->text();
    }
    for (const QAbstractButton* button : central->findChildren<QAbstractButton*>()) {
        // Plain push buttons hold no setting and are left out.
        if (button->isCheckable())
            fields << button->objectName() +
                          (button->isChecked() ? QStringLiteral("=on") : QStringLiteral("=off"));
    }
    // The index is recorded, not the text; a combo with no selection gives -1.
    for (const QComboBox* combo : central->findChildren<QComboBox*>())
        fields << combo->objectName() + QLatin1Char('=') + QString::number(combo->currentIndex());
    return fields << gridRows(window);
}

// dir is declared before taximeter and so is constructed first; drill() needs its path here.
DrillRig::DrillRig(sim::Options options) : taximeter(drill(std::move(options), dir)) {}

bool DrillRig::openWindow() {
    window = std::make_unique<TForm1>(testWindowOptions(dir.path(), taximeter.options().linkPath));
    DeviceLink& link = window->device().link();
    // After the window's own slot, so that the bring-up has finished.
    QObject::connect(&link, &DeviceLink::bringUpDue, &context, [this, &link] {
        if (link.deviceReady()) ++readies;
    });
    // context is declared after window and taximeter, so it is destroyed before them and cuts
    // these connections before either is torn down.
    QObject::connect(&link, &DeviceLink::linkWasReset, &context, [this] { ++resets; });
    QObject::connect(&taximeter, &sim::Taximeter::pcByte, &context, [this](uint8_t byte) {
        if (byte == kProbeByte) ++probes;
    });
    userFile = dir.filePath(QStringLiteral("technician.zrs"));
    if (!SaveSettingsFile(userFile, currentBlock(), 0x0401)) return false;
    userFileBytes = fileBytes(userFile);
    window->show();
    return true;
}

bool DrillRig::waitReadies(int count, int timeoutMs) {
    // count is a total since openWindow(), not an increment: after a first login, waiting for the
    // second takes 2.
    return QTest::qWaitFor([&] { return readies >= count; }, timeoutMs);
}

bool DrillRig::waitProbes(int count) {
    // With probes at 3 and count 2 the target is 6: probes 4 and 5 are over once the sixth begins.
    const int target = probes + count + 1;
    return QTest::qWaitFor([&] { return probes >= target; }, 15000);
}

bool DrillRig::waitReset(int timeoutMs) {
    // Looks at the present state, not at resets, so it returns true at once if the device is not
    // ready yet.
    return QTest::qWaitFor([&] { return !link().deviceReady(); }, timeoutMs);
}

DeviceLink& DrillRig::link() const { return window->device().link(); }
QByteArray DrillRig::deviceBytes() const { return taximeter.memory().bytes(0, kDeviceBytes); }
QByteArray DrillRig::shownBytes() const { return window->settings().bytes(0, kDeviceBytes); }
uint16_t DrillRig::deviceWaitPrice() const { return taximeter.memory().u16(Field::WaitPrice); }

// A failed check returns from this function only, leaving the later checks undone and the window
// open; the caller carries on.
void DrillRig::checkFilesIntact() {
    QCOMPARE(fileBytes(userFile), userFileBytes);
    SettingsBlock loaded;
    uint16_t fw = 0;
    QCOMPARE(LoadSettingsFile(userFile, loaded, fw), LoadOutcome::Loaded);
    QCOMPARE(loaded.region(Regions::Tariff), currentBlock().region(Regions::Tariff));
    // Closing has to come before the read below, since it is what writes the preferences.
    window->close();
    const PreferencesReadOutcome preferences = PreferencesFile(dir.path()).read();
    QVERIFY(!preferences.failed);
    QVERIFY(preferences.badValues.isEmpty());
}

}  // namespace zr58::test
