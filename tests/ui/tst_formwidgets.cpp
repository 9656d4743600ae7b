// The window is wired to the settings editor: it moves the form to its widgets and back
// without losing or changing anything, shows the form's gating on every control, and its
// clicks (resolution, currency, rounding, the "V" button, a build) reach the editor and
// come back as widgets and message boxes. The rules themselves are tested in tests/form.

#include <QLineEdit>
#include <QtTest>

#include "core/firmware.h"
#include "sim/defaultmemory.h"
#include "ui/editcheck.h"
#include "ui/tfrmedittrpoint.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Asks isHidden and not isVisible: a control on a page that is not in front, or in a window that
// is not on screen, is not visible, yet it counts as shown here unless it was hidden itself.
bool shown(const QWidget* w) { return !w->isHidden(); }

// A headless editor gated as the window is at its first show, then showing block.
SettingsEditor headlessShowing(uint16_t fw, const SettingsBlock& block) {
    SettingsEditor editor = SettingsEditor::headless();
    // Gating runs while the editor still has its starting version; the version and the block come
    // after it, in the order a window goes through when it is opened and then shown a block.
    editor.ApplyFirmwareGating();
    editor.state().FwVersion = fw;
    editor.state().settings = block;
    editor.ShowSettingsBlock();
    // What the steps above queued is dropped, so the caller gets an editor without messages or
    // marks left over from its setup.
    editor.takeMessages();
    editor.takeMarks();
    return editor;
}

// Every switch of the form's gating against the control it stands for.
void compareGating(const TForm1& window, const FormGating& g) {
    // A failed QCOMPARE normally returns from this helper alone: the test is marked as failed, but
    // the caller goes on with its next statement.
    const Ui::TForm1* ui = window.form();
    QCOMPARE(ui->btnChangePassword->isEnabled(), g.btnChangePassword);
    // The button and the menu item share one switch, so neither may be enabled without the other.
    QCOMPARE(ui->mnuChangePassword->isEnabled(), g.btnChangePassword);
    QCOMPARE(ui->editPriceBoarding->isEnabled(), g.editPriceBoarding);
    QCOMPARE(shown(ui->grpSerialNum), g.grpSerialNum);
    QCOMPARE(shown(ui->pnlTravelPoints), g.pnlTravelPoints);
    QCOMPARE(shown(ui->grpGorzag), g.grpGorzag);
    QCOMPARE(shown(ui->grpKoeff), g.grpKoeff);
    QCOMPARE(shown(ui->pnlAltBoarding), g.pnlAltBoarding);
    QCOMPARE(shown(ui->btnCalcWaitPrice), g.btnCalcWaitPrice);
    QCOMPARE(shown(ui->lblPriceWaitStepText), g.lblPriceWaitStepText);
    QCOMPARE(shown(ui->grpNightBounds), g.grpNightBounds);
    QCOMPARE(shown(ui->grpDetails), g.grpDetails);
    // The counters page is tested through its tab: the tab widget hides a page that is not in
    // front anyway, so the page's own hidden state would say nothing about the gating.
    QCOMPARE(ui->PageControl1->isTabVisible(ui->PageControl1->indexOf(ui->tabCounters)),
             g.tabCounters);
    QCOMPARE(ui->radioTarifResolution->isEnabled(), g.radioTarifResolution);
    QCOMPARE(shown(ui->groupTimePrice), g.groupTimePrice);
    QCOMPARE(ui->lblWaitPrice->text(), g.lblWaitPrice);
    QCOMPARE(shown(ui->groupPreStandstill), g.groupPreStandstill);
    QCOMPARE(ui->groupMode->isEnabled(), g.groupMode);
    // isEnabledTo leaves out the state of groupMode itself. With the group disabled, isEnabled
    // would be false for these three controls whatever their own switches say.
    QCOMPARE(ui->radioDistAndWaitTime->isEnabledTo(ui->groupMode), g.radioDistAndWaitTime);
    QCOMPARE(ui->radioTimeOnly->isEnabledTo(ui->groupMode), g.radioTimeOnly);
    QCOMPARE(ui->chkChangeMode->isEnabledTo(ui->groupMode), g.chkChangeMode);
    QCOMPARE(ui->comboCurrency->isEnabled(), g.comboCurrency);
    QCOMPARE(ui->chkIsRound->isEnabled(), g.chkIsRound);
    QCOMPARE(ui->editRoundFactor->isEnabled(), g.editRoundFactor);
    QCOMPARE(ui->radioCeil->isEnabled(), g.radioCeil);
    QCOMPARE(ui->radioRound->isEnabled(), g.radioRound);
    QCOMPARE(shown(ui->groupRound), g.groupRound);
    QCOMPARE(shown(ui->groupSetMinPrice), g.groupSetMinPrice);
    QCOMPARE(ui->editMinTravelPriceZag->isEnabled(), g.editMinTravelPriceZag);
    QCOMPARE(ui->editMinTravelPriceFreeDistanceZag->isEnabled(),
             g.editMinTravelPriceFreeDistanceZag);
    QStringList items;
    // The items are compared as texts, so a wrong name or a wrong order fails as well as a wrong
    // count.
    for (int i = 0; i < ui->comboCurrency->count(); ++i) items << ui->comboCurrency->itemText(i);
    QCOMPARE(items, g.comboCurrencyItems);
}

// The two prices end in 5, so a step to whole units loses a digit and the loss can be seen. With
// the tenths flag, 105 reads as 10,5 and 155 as 15,5; without it they are whole prices. The travel
// point starts at 10, shown as 1,0 either way.
SettingsBlock pricedBlock(uint8_t coefficient, uint8_t flags) {
    SettingsBlock block = currentBlock();
    block.setU16(Field::BasePrice, 105);
    for (int offset :
         {Field::ZagDistKoeff, Field::NightDistKoeff, Field::ZagTimeKoeff, Field::NightTimeKoeff}) {
        block.setU8(offset, coefficient);
    }
    block.setU16(travelStartDistOffset(0), 10);
    block.setU16(travelPriceOffset(0), 155);
    // Replaces the whole flag byte, so options and currency bits from currentBlock do not carry
    // over. Flags of 0 mean whole units.
    block.setU8(Field::OptionFlags, flags);
    return block;
}

}  // namespace

class FormWidgetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test. The texts typed and expected below write decimals with a
    // comma, so the format has to be set before a window reads or shows a number.
    void initTestCase() { useRussianNumbers(); }

    // Widgets → image → widgets for every firmware: what the editor shows is on the
    // widgets, with every switch of its gating; a build takes it back without a box, and
    // showing the built image again gives the same widgets.
    void roundTrip_data() {
        QTest::addColumn<uint16_t>("fw");
        // The counter is an int, so it can step past the limit and end the loop even if the limit
        // were the top of uint16_t, where a 16-bit counter would wrap to 0.
        for (int w = 0x0100; w <= kNewestSupported; ++w) {
            const auto fw = static_cast<uint16_t>(w);
            // Numbers in the range that are not versions get no row. The version text becomes the
            // row's name in the test output.
            if (IsValidFirmwareVersion(fw))
                QTest::newRow(qPrintable(FirmwareVersionText(fw))) << fw;
        }
    }
    void roundTrip() {
        QFETCH(uint16_t, fw);
        sim::Options options;
        options.firmware = fw;
        SettingsBlock block = sim::defaultMemory(options);
        // The choices away from the window's design state.
        if (FirmwareRules(fw).extendedOptionFlags()) {
            // The bits are added with |, so flags the default memory already has stay set.
            // Firmware without the extended flags keeps its block as it came.
            block.setU8(Field::OptionFlags, block.u8(Field::OptionFlags) | kTimeOnlyBit |
                                                kHideTravelPriceBit | kSummaryOnlyBit);
        }
        // Created before the window, so the zero counts below also cover boxes raised while the
        // window opens and shows the block.
        MessageLog log;
        auto window = openWindow();
        // Another page is put in front first; otherwise the check after showBlock could pass
        // without showBlock having moved to tabMain.
        window->form()->PageControl1->setCurrentWidget(window->form()->TabSheet2);
        showBlock(*window, fw, block);
        QCOMPARE(window->form()->PageControl1->currentWidget(), window->form()->tabMain);

        const SettingsEditor headless = headlessShowing(fw, block);
        // A copy, kept for the comparison after the build. Its name hides the helper shown()
        // inside this function; compareGating stands outside and still uses the helper.
        const SettingsForm shown = window->currentForm();
        QVERIFY(shown == headless.form());
        compareGating(*window, shown.gating);
        QCOMPARE(window->form()->TravelGrid->item(0, 0)->text(), QStringLiteral("1"));
        QCOMPARE(window->state().CurrencyUnit, headless.state().CurrencyUnit);

        QVERIFY(window->BuildSettingsBlock());
        QCOMPARE(log.count(), 0);
        // Shows the block the build has just written, not the one given to showBlock, so a value
        // lost on its way from the widgets would differ from the kept copy.
        window->ShowSettingsBlock();
        QVERIFY(window->currentForm() == shown);
        QCOMPARE(log.count(), 0);
    }

    void firstShowIsNewestLayout() {
        auto window = openWindow();
        Ui::TForm1* ui = window->form();
        // No version or block has been set by the test: the checks see the state that openWindow
        // itself leaves.
        QCOMPARE(window->state().FwVersion, uint16_t{0x0401});
        QCOMPARE(ui->PageControl1->currentWidget(), ui->tabMain);
        // The element type is spelled out because the pointers are of different widget classes,
        // from which a braced list cannot deduce one type.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 ui->pnlTravelPoints, ui->grpKoeff, ui->pnlAltBoarding, ui->groupTimePrice,
                 ui->groupSetMinPrice, ui->grpSerialNum, ui->grpNightBounds, ui->grpDetails,
                 ui->groupCrc, ui->GroupBox3, ui->grpCurrency, ui->groupRound,
                 ui->groupPreStandstill, ui->radioTarifResolution, ui->groupMode}) {
            QVERIFY2(shown(w), qPrintable(w->objectName()));
        }
        QVERIFY(ui->PageControl1->isTabVisible(ui->PageControl1->indexOf(ui->tabCounters)));
        QCOMPARE(ui->comboCurrency->count(), 3);
        QCOMPARE(ui->comboCurrency->itemText(0), QStringLiteral("Рубли"));
        QCOMPARE(ui->comboCurrency->itemText(1), QStringLiteral("Тенге"));
        QCOMPARE(ui->comboCurrency->itemText(2), QStringLiteral("Сумы"));
        QCOMPARE(ui->lblRubKm->text(), QStringLiteral("руб./км"));
        QCOMPARE(ui->TravelGrid->horizontalHeaderItem(2)->text(),
                 QStringLiteral("Базовая цена, руб./км"));
    }

    // A box the user typed into keeps its text through any step of the editor.
    void typedTextSurvivesASwitch() {
        auto window = openWindow();
        window->form()->editPriceWait->setText(QStringLiteral("7,5"));
        // setChecked raises the toggle signals but not clicked, so the next check holds only if
        // the window reacts to the state of the box and not just to a click.
        window->form()->chkIsRound->setChecked(true);
        QVERIFY(window->form()->editRoundFactor->isEnabled());
        QComboBox* combo = window->form()->comboCurrency;
        combo->setCurrentIndex(1);
        // Setting the index from code does not raise activated, which Qt reserves for the user's
        // choice, so the signal is sent by hand to stand in for that choice.
        Q_EMIT combo->activated(1);
        QCOMPARE(window->form()->editPriceWait->text(), QStringLiteral("7,5"));
        QCOMPARE(window->form()->lblRub->text(), QStringLiteral("тенге"));
        QVERIFY(window->form()->chkIsRound->isChecked());
    }

    // A refused build is one error box with the window's caption; the refused box turns
    // red and loses its red when a build accepts it.
    void buildRefusalIsOneBoxAndRedBoxes() {
        auto window = prepared(0x0400, 0);
        // settings() gives access to the live block, so a copy is needed to show that a refused
        // build changes nothing, not even fields whose boxes were valid.
        const SettingsBlock before = window->settings();
        // 61000 is above the limit of 30000 but still fits 16 bits, so the range rule has to
        // refuse it, not an overflow. 24 is the first hour past the range.
        window->form()->editCount->setText(QStringLiteral("61000"));
        window->form()->editNightStartHour->setText(QStringLiteral("24"));
        MessageLog log;
        QVERIFY(!window->BuildSettingsBlock());
        QCOMPARE(log.count(), 1);
        // Both refusals are gathered into one text, a line for each, so a single build reports
        // both.
        QCOMPARE(log.last().text,
                 QStringLiteral("Количество импульсов на километр - целое число от 1 до 30000\n"
                                "Час - целое число от 0 до 23\n"));
        QCOMPARE(log.last().caption, QStringLiteral("Настройка ZR-58Э 1.96"));
        QCOMPARE(log.last().icon, MessageIcon::Error);
        QCOMPARE(log.last().owner, window.get());
        QVERIFY(isMarkedRejected(window->form()->editCount));
        QVERIFY(isMarkedRejected(window->form()->editNightStartHour));
        // This hour box was left valid and must stay unmarked although the other hour was refused.
        QVERIFY(!isMarkedRejected(window->form()->editDayStartHour));
        QCOMPARE(window->settings(), before);

        window->form()->editCount->setText(QStringLiteral("6000"));
        // 23 is the upper bound and must pass. The count below is still 1 because the log keeps
        // the first box and the accepted build adds none.
        window->form()->editNightStartHour->setText(QStringLiteral("23"));
        QVERIFY(window->BuildSettingsBlock());
        QCOMPARE(log.count(), 1);
        QVERIFY(!isMarkedRejected(window->form()->editCount));
        QVERIFY(!isMarkedRejected(window->form()->editNightStartHour));
    }

    // A click on "1" and back rescales what the window shows.
    void resolutionClick() {
        MessageLog log;
        auto window = openWindow();
        Ui::TForm1* ui = window->form();
        // The flag makes 105 mean 10,5 and the coefficient 125 mean 1,25. In whole units 105
        // becomes 10, 155 becomes 15 and 125 becomes 12, shown as 1,2. The last digit is cut, not
        // rounded: rounding would turn 155 into 16.
        showBlock(*window, 0x0401, pricedBlock(125, kTenthsResolutionBit));
        ui->radioTarifResolution->button(1)->click();
        QVERIFY(window->state().IsOnes);
        QCOMPARE(window->settings().u16(Field::BasePrice), uint16_t{10});
        QCOMPARE(ui->editZagDistKoeff->text(), QStringLiteral("1,2"));
        QCOMPARE(gridRows(*window).mid(0, 3), (QStringList{"1|0,0|10", "2|1,0|15", "||"}));
        // The way back multiplies what is left by ten, so cut digits do not return: 10 becomes
        // 100, shown as 10,0 and not 10,5, and 12 becomes 120, shown as 1,20 and not 1,25.
        ui->radioTarifResolution->button(0)->click();
        QVERIFY(!window->state().IsOnes);
        QCOMPARE(ui->editNightTimeKoeff->text(), QStringLiteral("1,20"));
        QCOMPARE(gridRows(*window).mid(0, 2), (QStringList{"1|0,0|10,0", "2|1,0|15,0"}));
        QCOMPARE(log.count(), 0);
    }

    // A switch that cuts tenths off says in the status bar which values changed; a switch
    // that cuts nothing says nothing and takes the earlier notice away.
    void resolutionSwitchSaysWhatItCut_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("item");
        QTest::addColumn<QStringList>("cut");
        QTest::newRow("0,1 to 1") << int(kTenthsResolutionBit) << 1
                                  << QStringList{QStringLiteral("Точка пути №1"),
                                                 QStringLiteral("Точка пути №2"),
                                                 QStringLiteral("загород, для километров")};
        QTest::newRow("1 to 0,1") << 0 << 0 << QStringList();
    }
    void resolutionSwitchSaysWhatItCut() {
        QFETCH(int, flags);
        QFETCH(int, item);
        QFETCH(QStringList, cut);
        MessageLog log;
        auto window = openWindow();
        Ui::TForm1* ui = window->form();
        showBlock(*window, 0x0401, pricedBlock(125, uint8_t(flags)));
        window->showNotice(QString());
        ui->radioTarifResolution->button(item)->click();
        const QString notice = window->notice();
        if (cut.isEmpty()) {
            QCOMPARE(notice, QString());
            return;
        }
        QVERIFY2(notice.startsWith(QStringLiteral("При точности 1 округлено: ")),
                 qPrintable(notice));
        for (const QString& label : cut) QVERIFY2(notice.contains(label), qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral("10,5")), qPrintable(notice));
        // Back to "0,1": nothing more is cut, the notice goes.
        ui->radioTarifResolution->button(0)->click();
        QCOMPARE(window->notice(), QString());
        // Other settings shown (a read, a file) take it away too.
        showBlock(*window, 0x0401, pricedBlock(125, kTenthsResolutionBit));
        ui->radioTarifResolution->button(1)->click();
        QVERIFY(!window->notice().isEmpty());
        window->setOrigin(fileOrigin(QStringLiteral("route.zrs")));
        QCOMPARE(window->notice(), QString());
        QCOMPARE(log.count(), 0);
    }

    // The program's own change of the choice raises the same handler, which follows it
    // without rescaling while ConvertFlag is clear.
    void programmaticResolutionChange() {
        auto window = openWindow();
        showBlock(*window, 0x0401, pricedBlock(125, kTenthsResolutionBit));
        const SettingsBlock before = window->settings();
        // The flag has to be clear before the index changes, since the handler runs inside
        // setItemIndex, and set again afterwards, or later clicks would not rescale either.
        window->state().ConvertFlag = false;
        window->form()->radioTarifResolution->setItemIndex(1);
        window->state().ConvertFlag = true;
        QVERIFY(window->state().IsOnes);
        QCOMPARE(window->settings(), before);
        // The stored numbers are the same but now count as whole units: the grid shows 105 where
        // tenths would give 10,5.
        QCOMPARE(gridRows(*window).mid(0, 2), (QStringList{"1|0,0|105", "2|1,0|155"}));
    }

    // A refused switch to "0,1": the choice is back on "1" while its box is open, the
    // box has the window's caption, and a travel point added in the dialog stays.
    void refusedResolutionClick() {
        auto window = openWindow();
        Ui::TForm1* ui = window->form();
        // Flags of 0 start in whole units, where a coefficient of 10 is 1,0 and 26 is 2,6. In
        // tenths 10 would become 100, but 26 would become 260, more than the field's single byte
        // holds.
        SettingsBlock block = pricedBlock(10, 0);
        block.setU8(Field::ZagDistKoeff, 26);
        showBlock(*window, 0x0401, block);
        {
            // The answer is prepared before the click, because the dialog needs it while click()
            // is still running. The script's scope ends before the refused switch is tried.
            DialogScript script;
            script.then(acceptTravelPoint(QStringLiteral("2,0"), QStringLiteral("77")));
            ui->btnAddTrPoint->click();
        }
        const QStringList rows = gridRows(*window);
        QCOMPARE(rows.mid(0, 3), (QStringList{"1|0,0|105", "2|1,0|155", "3|2,0|77"}));

        // These lists record the choice at the moment the box appears. Checks made after the click
        // could not tell whether the choice went back before the box or only once it was closed.
        QList<int> choiceDuringBox;
        QList<bool> wholeCheckedDuringBox;
        QList<MessageRecord> boxes;
        // The lambda holds references to the lists and to ui, and its return value answers the
        // box, so no one has to press a button for the test to go on.
        setMessageInterceptor([&](const MessageRecord& record) {
            boxes << record;
            choiceDuringBox << ui->radioTarifResolution->itemIndex();
            wholeCheckedDuringBox << ui->radioTarifResolution->button(1)->isChecked();
            return int(QMessageBox::Ok);
        });
        ui->radioTarifResolution->button(0)->click();
        // Removed before the first check, since a failed check leaves the function and the
        // interceptor would then refer to locals that no longer exist.
        setMessageInterceptor({});

        QCOMPARE(boxes.size(), 1);
        QVERIFY(
            boxes.first().text.endsWith(QStringLiteral("Точность установки тарифов не изменена")));
        QCOMPARE(boxes.first().caption, window->windowTitle());
        QCOMPARE(boxes.first().icon, MessageIcon::Error);
        QCOMPARE(choiceDuringBox, QList<int>{1});
        QCOMPARE(wholeCheckedDuringBox, QList<bool>{true});
        QCOMPARE(ui->radioTarifResolution->itemIndex(), 1);
        // The index and the buttons are checked separately, so a correct index cannot cover up a
        // wrong button being chosen on screen.
        QVERIFY(ui->radioTarifResolution->button(1)->isChecked());
        QVERIFY(!ui->radioTarifResolution->button(0)->isChecked());
        QCOMPARE(gridRows(*window), rows);
    }

    // Only the user's choice in the list changes the currency; every unit label follows.
    void currencyChange_data() {
        QTest::addColumn<int>("fw");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("unit");
        // Each row takes the last currency its firmware offers: 3.1 lists two, 4.1 lists three.
        QTest::newRow("tenge on 3.1") << 0x0301 << 1 << "тенге";
        QTest::newRow("sums on 4.1") << 0x0401 << 2 << "сумов";
    }
    void currencyChange() {
        QFETCH(int, fw);
        QFETCH(int, index);
        QFETCH(QString, unit);
        auto window = prepared(static_cast<uint16_t>(fw));
        Ui::TForm1* ui = window->form();
        QComboBox* combo = ui->comboCurrency;
        combo->setCurrentIndex(index);
        // The list already stands on the new item, yet the unit is still roubles: a changed index
        // alone does not count as a choice.
        QCOMPARE(window->state().CurrencyUnit, QStringLiteral("руб."));
        Q_EMIT combo->activated(index);
        QCOMPARE(window->state().CurrencyUnit, unit);
        QCOMPARE(combo->currentIndex(), index);
        for (QLabel* label : {ui->lblRub, ui->lblRub2, ui->lblRub3, ui->lblRub4}) {
            QCOMPARE(label->text(), unit);
        }
        // The third label belongs to the travel point dialog, which findChild reaches as a child
        // of the window. The dialog has to exist before it is first opened, or the pointer would
        // be null here.
        for (QLabel* label : {ui->lblRubKm, ui->lblRubKm2,
                              window->findChild<TfrmEditTrPoint*>()->form()->lblRubKm}) {
            QCOMPARE(label->text(), unit + QStringLiteral("/км"));
        }
        QCOMPARE(ui->lblRubMin->text(), unit + QStringLiteral("/мин."));
        QCOMPARE(ui->lblRubMin2->text(), unit + QStringLiteral("/мин."));
        QCOMPARE(ui->TravelGrid->horizontalHeaderItem(2)->text(),
                 QStringLiteral("Базовая цена, ") + unit + QStringLiteral("/км"));
    }

    // A taximeter's unlisted currency chooses no item; the labels keep the last unit.
    void unlistedCurrencyShown() {
        SettingsBlock block = currentBlock();
        block.setU8(Field::OptionFlags, static_cast<uint8_t>(1 << kCurrencyIndexShift));
        auto window = openWindow();
        showBlock(*window, 0x0401, block);
        Ui::TForm1* ui = window->form();
        // The next block leaves the unit at tenge, so labels that nobody rewrote would still look
        // right. Spoiling two of them by hand makes a skipped update visible.
        ui->lblRub->setText(QStringLiteral("stale"));
        ui->lblRubMin2->setText(QStringLiteral("stale"));
        // Index 5 is past the three items, so the list ends at -1 while CurrencyUnit keeps the
        // tenge of the block shown before.
        block.setU8(Field::OptionFlags, static_cast<uint8_t>(5 << kCurrencyIndexShift));
        showBlock(*window, 0x0401, block);
        QCOMPARE(window->state().CurrencyUnit, QStringLiteral("тенге"));
        QCOMPARE(ui->lblRub->text(), QStringLiteral("тенге"));
        QCOMPARE(ui->lblRubMin2->text(), QStringLiteral("тенге/мин."));
        QCOMPARE(ui->comboCurrency->currentIndex(), -1);
        // A read on 3.2 with "Сумы" shows its unit on the labels.
        block.setU8(Field::OptionFlags, static_cast<uint8_t>(2 << kCurrencyIndexShift));
        showBlock(*window, 0x0302, block);
        QCOMPARE(ui->comboCurrency->currentIndex(), 2);
        QCOMPARE(ui->lblRubMin->text(), QStringLiteral("сумов/мин."));
    }

    // The rounding check box enables its box and both ways; 3.7 keeps no rounding step, so
    // there it is not offered at all.
    void roundingClick() {
        auto window = prepared(0x0401);
        Ui::TForm1* ui = window->form();
        ui->PageControl1->setCurrentWidget(ui->TabSheet2);
        ui->radioCeil->setChecked(true);
        QVERIFY(!ui->editRoundFactor->isEnabled());
        ui->chkIsRound->click();
        QVERIFY(ui->editRoundFactor->isEnabled());
        QVERIFY(ui->radioRound->isEnabled());
        QVERIFY(ui->radioCeil->isEnabled());
        QVERIFY(ui->radioCeil->isChecked());
        ui->chkIsRound->click();
        QVERIFY(!ui->editRoundFactor->isEnabled());
        QVERIFY(!ui->radioCeil->isEnabled());
        QVERIFY(!ui->radioRound->isEnabled());

        auto on37 = prepared(0x0307);
        Ui::TForm1* ui37 = on37->form();
        QVERIFY(!ui37->groupRound->isHidden());
        QVERIFY(!ui37->lblRoundNote->isHidden());
        QVERIFY(ui->lblRoundNote->isHidden());
        QVERIFY(!ui37->chkIsRound->isEnabled());
        QVERIFY(!ui37->chkIsRound->isChecked());
        QVERIFY(!ui37->editRoundFactor->isEnabled());
    }

    // The "V" button proposes the wait price; a price that is not whole is one error
    // box and the wait price stays.
    void waitPriceButton() {
        auto window = prepared(0x0108, 0);
        Ui::TForm1* ui = window->form();
        QVERIFY(shown(ui->btnCalcWaitPrice));
        // The proposal is speed times price per kilometre, spread over 60 minutes: 27 * 10 / 60 =
        // 4,5 per minute.
        ui->editWaitSpeed->setText(QStringLiteral("27"));
        ui->editPriceGorod->setText(QStringLiteral("10"));
        MessageLog log;
        ui->btnCalcWaitPrice->click();
        QCOMPARE(ui->editPriceWait->text(), QStringLiteral("4,5"));
        QCOMPARE(log.count(), 0);

        // A value other than 4,5 is put in first, so a leftover of the earlier proposal would be
        // noticed as well as a new one. The formula would give 18 * 1,5 / 60 = 0,45, but the price
        // 1,5 is refused and nothing is written.
        ui->editPriceWait->setText(QStringLiteral("2,5"));
        ui->editWaitSpeed->setText(QStringLiteral("18"));
        ui->editPriceGorod->setText(QStringLiteral("1,5"));
        ui->btnCalcWaitPrice->click();
        QCOMPARE(ui->editPriceWait->text(), QStringLiteral("2,5"));
        QCOMPARE(log.count(), 1);
        QVERIFY(log.last().text.contains(QStringLiteral("1,5")));
        QCOMPARE(log.last().icon, MessageIcon::Error);
        QCOMPARE(log.last().caption, kApplicationTitle);
    }
};

// QTEST_MAIN supplies the application object that widgets need. The class with Q_OBJECT is defined
// in a .cpp, so its moc output is included at the end, where the class is already known.
QTEST_MAIN(FormWidgetsTest)
#include "tst_formwidgets.moc"
