// Whether a form holds edits against the settings last read, loaded or written: what
// counts as an edit, what does not (a number typed another way, the identification,
// the counters, the gating), and that no box a technician can change is overlooked.

#include <QTest>
#include <functional>

#include "editor_fixture.h"
#include "form/settingrows.h"
#include "form/settingsedits.h"

using namespace zr58;
using namespace zr58::test;

using Change = std::function<void(SettingsForm&)>;
// Lets a function travel through a test data column and come back out of QFETCH.
Q_DECLARE_METATYPE(Change)

namespace {

// The form is returned by value, so it stays usable after the editor that filled it is gone.
SettingsForm shownForm() {
    SettingsEditor editor = SettingsEditor::headless();
    editor.state().FwVersion = 0x0401;
    editor.state().settings = currentBlock();
    editor.ShowSettingsBlock();
    editor.takeMessages();
    return editor.form();
}

}  // namespace

class TestSettingsEdits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }

    void editOrNot_data() {
        // Each row carries a function that changes a copy of the shown form, and whether that
        // change has to count as an edit.
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("edited");
        QTest::newRow("nothing") << Change([](SettingsForm&) {}) << false;
        QTest::newRow("point for comma")
            << Change([](SettingsForm& f) { f.editPriceWait.replace(',', '.'); }) << false;
        // This keeps the value only because the box shows a decimal part: "5,0" becomes "5,00",
        // whereas a bare "5" would become "50".
        QTest::newRow("trailing zero")
            << Change([](SettingsForm& f) { f.editPriceWait += QLatin1Char('0'); }) << false;
        QTest::newRow("blanks around")
            << Change([](SettingsForm& f) { f.editNightStartHour = ' ' + f.editNightStartHour; })
            << false;
        QTest::newRow("serial and crc") << Change([](SettingsForm& f) {
            f.editSerialNum = QStringLiteral("999999");
            f.editCRC = QStringLiteral("FFFF");
        }) << false;
        QTest::newRow("counters") << Change([](SettingsForm& f) {
            f.editFiscCntCount = QStringLiteral("77");
        }) << false;
        QTest::newRow("gating") << Change([](SettingsForm& f) { f.gating = gatingFor(0x0108); })
                                << false;
        QTest::newRow("wait price")
            << Change([](SettingsForm& f) { f.editPriceWait = QStringLiteral("3,5"); }) << true;
        // The text no longer reads as a number, so it cannot equal the old value and has to count
        // as an edit, as the emptied box does in the next row.
        QTest::newRow("letter for digit")
            << Change([](SettingsForm& f) { f.editCount.replace('0', 'O'); }) << true;
        QTest::newRow("emptied") << Change([](SettingsForm& f) { f.editCount.clear(); }) << true;
        QTest::newRow("check box")
            << Change([](SettingsForm& f) { f.chkHideTravelPrice = !f.chkHideTravelPrice; })
            << true;
        QTest::newRow("rounding way")
            << Change([](SettingsForm& f) { f.radioCeil = !f.radioCeil; }) << true;
        QTest::newRow("count mode")
            << Change([](SettingsForm& f) { f.radioTimeOnly = !f.radioTimeOnly; }) << true;
        QTest::newRow("resolution") << Change([](SettingsForm& f) {
            f.radioTarifResolution =
                f.wholeUnits() ? SettingsForm::kTenthsItem : SettingsForm::kWholeUnitsItem;
        }) << true;
        // Picks 2 when 1 is selected and 1 otherwise, so the row changes the currency whatever the
        // block holds.
        QTest::newRow("currency") << Change([](SettingsForm& f) {
            f.comboCurrency = f.comboCurrency == 1 ? 2 : 1;
        }) << true;
        // The point is appended straight to the grid, past the order check of the editor; only the
        // comparison is on trial.
        QTest::newRow("travel point added") << Change([](SettingsForm& f) {
            f.TravelGrid.append({50, 120});
        }) << true;
    }
    void editOrNot() {
        QFETCH(Change, change);
        QFETCH(bool, edited);
        const SettingsForm before = shownForm();
        SettingsForm now = before;
        change(now);
        // Compared in both directions, because the answer must not depend on which form is given
        // first.
        QCOMPARE(!sameSettings(before, now), edited);
        QCOMPARE(!sameSettings(now, before), edited);
    }

    // A box a technician can type into that the comparison skipped would lose its edit.
    void everySettableBoxCounts() {
        const SettingsForm before = shownForm();
        int boxes = 0;
        for (const SettingRow& row : settingRows()) {
            // Skips what cannot be typed into, and rows that only repeat a control.
            if (!row.settable || rowRepeatsControl(row)) continue;
            SettingsForm now = before;
            if (row.textBox) {
                // An unlikely number, so that it differs from whatever the box shows.
                now.*row.textBox = QStringLiteral("98765,4");
            } else if (row.checkBox) {
                now.*row.checkBox = !(now.*row.checkBox);
            } else {
                // A settable row with neither a text box nor a check box is not tried here;
                // choices such as the resolution have rows of their own above.
                continue;
            }
            ++boxes;
            QVERIFY2(!sameSettings(before, now), row.widget);
        }
        // Guards against a loop that skipped nearly every row and so passed without proving
        // anything.
        QVERIFY(boxes > 20);
    }
};

QTEST_GUILESS_MAIN(TestSettingsEdits)
#include "tst_settingsedits.moc"
