// The window moves the settings form to its widgets and back without losing or
// changing anything, and shows the form's gating, for every firmware.

#include <QtTest>

#include "core/firmware.h"
#include "sim/defaultmemory.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

class FormWidgetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UseRussianNumbers(); }

    void widgetsHoldTheForm_data() {
        QTest::addColumn<uint16_t>("fw");
        for (int w = 0x0100; w <= kNewestSupported; ++w) {
            const auto fw = static_cast<uint16_t>(w);
            if (IsValidFirmwareVersion(fw))
                QTest::newRow(qPrintable(FirmwareVersionText(fw))) << fw;
        }
    }
    void widgetsHoldTheForm() {
        QFETCH(uint16_t, fw);
        sim::Options options;
        options.firmware = fw;
        SettingsBlock block = sim::DefaultMemory(options);
        // The choices away from the window's design state.
        if (FirmwareRules(fw).extendedOptionFlags()) {
            block.setU8(Field::OptionFlags, block.u8(Field::OptionFlags) | kTimeOnlyBit |
                                                kHideTravelPriceBit | kSummaryOnlyBit);
        }
        auto window = OpenWindow();
        ShowBlock(*window, fw, block);

        const SettingsForm shown = window->editor().form();
        QVERIFY(window->currentForm() == shown);

        const FormGating& g = shown.gating;
        const Ui::TForm1* ui = window->form();
        QCOMPARE(!ui->pnlTravelPoints->isHidden(), g.pnlTravelPoints);
        QCOMPARE(!ui->grpGorzag->isHidden(), g.grpGorzag);
        QCOMPARE(!ui->groupTimePrice->isHidden(), g.groupTimePrice);
        QCOMPARE(!ui->groupRound->isHidden(), g.groupRound);
        QCOMPARE(!ui->groupSetMinPrice->isHidden(), g.groupSetMinPrice);
        QCOMPARE(ui->radioTarifResolution->isEnabled(), g.radioTarifResolution);
        QCOMPARE(ui->chkChangeMode->isEnabled(), g.chkChangeMode);
        QCOMPARE(ui->editRoundFactor->isEnabled(), g.editRoundFactor);
        QCOMPARE(ui->lblWaitPrice->text(), g.lblWaitPrice);
        QCOMPARE(ui->comboCurrency->count(), g.comboCurrencyItems.size());
        QCOMPARE(ui->TravelGrid->item(0, 0)->text(), QStringLiteral("1"));
    }

    // A box the user typed into keeps its text through any step of the editor.
    void typedTextSurvivesASwitch() {
        auto window = OpenWindow();
        window->form()->editPriceWait->setText(QStringLiteral("7,5"));
        window->form()->chkIsRound->setChecked(true);
        QVERIFY(window->form()->editRoundFactor->isEnabled());
        window->ApplyCurrency(1);
        QCOMPARE(window->form()->editPriceWait->text(), QStringLiteral("7,5"));
        QCOMPARE(window->form()->lblRub->text(), QStringLiteral("тенге"));
        QVERIFY(window->form()->chkIsRound->isChecked());
    }
};

QTEST_MAIN(FormWidgetsTest)
#include "tst_formwidgets.moc"
