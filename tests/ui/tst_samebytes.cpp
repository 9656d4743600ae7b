// The window and the command line start from one set of settings: the window's design.
// The same read and the same edit give the same bytes in both, for every firmware; what
// a firmware does not show is built from the design in both.

#include <QLineEdit>
#include <QMainWindow>
#include <QtTest>

#include "core/firmware.h"
#include "form/settingseditor.h"
#include "form/settingslisting.h"
#include "sim/defaultmemory.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

class SameBytesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }

    // Every box, check box and choice of the designed window, as the form starts.
    void designIsTheFormsStart() {
        QMainWindow host;
        Ui::TForm1 ui;
        ui.setupUi(&host);
        const SettingsForm start;
        for (const FormTextBox& box : FormTextBoxes()) {
            auto* edit = host.findChild<QLineEdit*>(QLatin1String(box.name));
            QVERIFY2(edit, box.name);
            QCOMPARE(start.*box.member, edit->text());
        }
        for (const FormCheckBox& box : FormCheckBoxes()) {
            auto* check = host.findChild<QCheckBox*>(QLatin1String(box.name));
            QVERIFY2(check, box.name);
            QVERIFY2(start.*box.member == check->isChecked(), box.name);
        }
        QCOMPARE(start.radioCeil, ui.radioCeil->isChecked());
        QCOMPARE(start.radioTimeOnly, ui.radioTimeOnly->isChecked());
        QCOMPARE(start.lblPriceWaitStepText, ui.lblPriceWaitStepText->text());
    }

    void sameEditSameBytes_data() {
        QTest::addColumn<uint16_t>("fw");
        for (int major = 1; major <= 4; ++major) {
            for (int minor = 0; minor <= 9; ++minor) {
                const auto word = static_cast<uint16_t>(major * 256 + minor);
                if (!IsValidFirmwareVersion(word) || FirmwareRules(word).newerThanSupported()) {
                    continue;
                }
                QTest::newRow(qPrintable(FirmwareVersionText(word))) << word;
            }
        }
    }
    // zr58ctl's "set wait_speed=18" and the window's box set to 18, from one read.
    void sameEditSameBytes() {
        QFETCH(uint16_t, fw);
        sim::Options options;
        options.firmware = fw;
        const SettingsBlock read = sim::defaultMemory(options);

        MessageLog log;
        auto window = openWindow();
        showBlock(*window, fw, read);
        window->form()->editWaitSpeed->setText(QStringLiteral("18"));
        QVERIFY(window->BuildSettingsBlock());
        QCOMPARE(log.count(), 0);

        SettingsEditor headless = SettingsEditor::headless();
        headless.state().FwVersion = fw;
        headless.state().settings = read;
        headless.ShowSettingsBlock();
        headless.takeMessages();
        QCOMPARE(
            setListedField(headless, QStringLiteral("wait_speed"), QStringLiteral("18")).outcome,
            SetOutcome::Done);
        QVERIFY(headless.BuildSettingsBlock());

        const SettingsBlock& fromWindow = window->settings();
        const SettingsBlock& fromCommandLine = headless.state().settings;
        for (int offset = 0; offset < kBlockSize; ++offset) {
            QVERIFY2(fromWindow.u8(offset) == fromCommandLine.u8(offset),
                     qPrintable(QStringLiteral("byte %1: window %2, command line %3")
                                    .arg(offset)
                                    .arg(fromWindow.u8(offset), 2, 16, QLatin1Char('0'))
                                    .arg(fromCommandLine.u8(offset), 2, 16, QLatin1Char('0'))));
        }
    }
};

QTEST_MAIN(SameBytesTest)
#include "tst_samebytes.moc"
