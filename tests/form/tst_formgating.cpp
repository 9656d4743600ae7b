// The form adapts to each firmware: its gating is what the firmware rules say for every
// version word, including words between the table's rows, and the choices a firmware
// forces or leaves alone carry over from one generation to the next.

#include <QtTest>

#include "core/firmware.h"
#include "editor_fixture.h"

using namespace zr58;
using namespace zr58::test;

// Gating is tested in two ways: against FirmwareRules for a single version word, and as a sequence
// of gate() calls on one rig, where the earlier firmware's leftovers matter.
class FormGatingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }

    void followsTheRules_data();
    void followsTheRules();
    void gatingMovesNothingIntoTheImage();
    void currencyListFollowsFirmware();
    void resolutionChoiceKeptFrom27();
    void countModeComesBackFrom30();
    void changeModeStateLeftFrom30();
    void forcedResolutionNeverRescales();
};

// Every release, the first and last word of each gap between rows, and words beyond
// the newest release.
void FormGatingTest::followsTheRules_data() {
    QTest::addColumn<int>("fw");
    QList<int> words;
    for (int w = 0x0100; w <= 0x0A00; ++w) {
        const int minor = w & 0xFF;
        // For major 1, for example, this adds 0x010A and 0x01FF to the valid words.
        if (IsValidFirmwareVersion(uint16_t(w)) || minor == 0x0A || minor == 0xFF) words << w;
    }
    // 0x0000 and 0xFFFF are the ends of the 16-bit range and lie outside the loop.
    words << 0x0000 << 0x0100 << 0xFFFF;
    for (int w : std::as_const(words)) QTest::addRow("0x%04X", w) << w;
}

// The expectations come from a FirmwareRules object built from the same word, so this checks that
// the form agrees with the rules, not that the rules themselves are right.
void FormGatingTest::followsTheRules() {
    QFETCH(int, fw);
    const FirmwareRules rules(static_cast<uint16_t>(fw));
    // A new rig per row matters: several checks below expect start values, such as the tenths item
    // and currency 0, wherever the firmware leaves a choice alone.
    EditorRig rig;
    rig.gate(static_cast<uint16_t>(fw));
    const SettingsForm& f = rig.form();
    const FormGating& g = f.gating;
    QVERIFY(g.firmwareApplied);

    QCOMPARE(g.btnChangePassword, rules.passwordChange());
    QCOMPARE(g.editPriceBoarding, rules.legacyBoardingPrice());
    QCOMPARE(g.grpSerialNum, rules.serialNumberShown());

    const bool current = rules.currentLayout();
    QCOMPARE(g.pnlTravelPoints, current);
    QCOMPARE(g.grpGorzag, !current);
    QCOMPARE(g.grpKoeff, current);
    QCOMPARE(g.pnlAltBoarding, current);
    QCOMPARE(g.btnCalcWaitPrice, !current);
    QCOMPARE(g.lblPriceWaitStepText, !current);
    QCOMPARE(g.grpNightBounds, current);
    QCOMPARE(g.grpDetails, current);
    QCOMPARE(g.tabCounters, current);

    QCOMPARE(g.radioTarifResolution, rules.resolutionSelectable());
    // The last two cases expect the same item for different reasons: one is forced to tenths, the
    // other keeps the tenths that the editor started with.
    switch (rules.resolution()) {
        case Resolution::ForcedOnes:
            QCOMPARE(f.radioTarifResolution, SettingsForm::kWholeUnitsItem);
            break;
        case Resolution::ForcedTenths:
        case Resolution::Selectable:  // as it was at start
            QCOMPARE(f.radioTarifResolution, SettingsForm::kTenthsItem);
            break;
    }
    // A flag left clear by gating would make the user's next switch skip the rescaling.
    QVERIFY(rig.state().ConvertFlag);

    QCOMPARE(g.groupTimePrice, rules.timePrice());
    QCOMPARE(g.lblWaitPrice, rules.waitPriceLabel());
    QCOMPARE(g.groupPreStandstill, rules.preStandstill());

    // Being enabled and being checked are separate here: g holds whether a control is enabled, f
    // what it contains. SwitchForcedOn thus has a disabled check box that is ticked, and Disabled
    // one that is cleared.
    switch (rules.countMode()) {
        case CountMode::Disabled:
            QVERIFY(!g.groupMode);
            QVERIFY(g.radioDistAndWaitTime);
            QVERIFY(!g.radioTimeOnly);
            QVERIFY(!g.chkChangeMode);
            QVERIFY(!f.chkChangeMode);
            break;
        case CountMode::SwitchForcedOn:
            QVERIFY(g.groupMode);
            QVERIFY(g.radioDistAndWaitTime);
            QVERIFY(g.radioTimeOnly);
            QVERIFY(!g.chkChangeMode);
            QVERIFY(f.chkChangeMode);
            break;
        case CountMode::Full:
            QVERIFY(g.groupMode);
            QVERIFY(g.radioDistAndWaitTime);
            QVERIFY(g.radioTimeOnly);
            QVERIFY(g.chkChangeMode);
            break;
    }

    QCOMPARE(g.comboCurrency, rules.currencySelectable());
    if (!rules.currencySelectable()) {
        QCOMPARE(int(f.comboCurrency), 0);
        QCOMPARE(g.comboCurrencyItems.size(), 3);  // the list is left alone
    } else {
        // The third currency is listed just where the rules allow sums.
        QCOMPARE(g.comboCurrencyItems.size(), rules.sumCurrency() ? 3 : 2);
        if (rules.sumCurrency()) QCOMPARE(g.comboCurrencyItems.at(2), QStringLiteral("Сумы"));
        QVERIFY(!f.chkIsRound);
    }
    QCOMPARE(rig.state().CurrencyUnit, QStringLiteral("руб."));
    QCOMPARE(g.groupRound, rules.roundingGroupShown());
    QCOMPARE(g.groupSetMinPrice, rules.minTripTown());
    QCOMPARE(g.editMinTravelPriceZag, rules.minTripOutOfTown());
    QCOMPARE(g.editMinTravelPriceFreeDistanceZag, rules.minTripOutOfTown());
}

void FormGatingTest::gatingMovesNothingIntoTheImage() {
    EditorRig rig;
    // This must be a copy: settings() returns a reference, and comparing the image with itself
    // would prove nothing.
    const SettingsBlock before = rig.settings();
    for (uint16_t fw : {uint16_t{0x0101}, uint16_t{0x0205}, uint16_t{0x0207}, uint16_t{0x0300},
                        uint16_t{0x0306}, uint16_t{0x0402}}) {
        rig.gate(fw);
        QCOMPARE(rig.settings(), before);
    }
    QCOMPARE(rig.messages(), QStringList());
}

void FormGatingTest::currencyListFollowsFirmware() {
    EditorRig rig;
    const FormGating& g = rig.form().gating;
    // Index 2 is chosen first so that the next step has to take away the item in use; the choice
    // then falls back to 0 and the unit to roubles.
    rig.applyCurrency(2);
    QCOMPARE(rig.state().CurrencyUnit, QStringLiteral("сумов"));

    rig.gate(0x0301);
    QCOMPARE(g.comboCurrencyItems.size(), 2);
    QCOMPARE(int(rig.form().comboCurrency), 0);
    QCOMPARE(rig.state().CurrencyUnit, QStringLiteral("руб."));

    rig.gate(0x0302);
    // Gating twice shows that the third item is not added again: the list must have 3 entries, not
    // 4.
    rig.gate(0x0302);
    QCOMPARE(g.comboCurrencyItems.size(), 3);
    QCOMPARE(g.comboCurrencyItems.at(2), QStringLiteral("Сумы"));

    // Below 2.7 the list is not touched, only disabled at roubles.
    rig.gate(0x0301);
    rig.gate(0x0206);
    // The two entries are those left by 3.1; a list rebuilt for 2.6 could not be told from them by
    // content, but the size must not change.
    QCOMPARE(g.comboCurrencyItems.size(), 2);
    QVERIFY(!g.comboCurrency);
}

void FormGatingTest::resolutionChoiceKeptFrom27() {
    EditorRig rig;
    const SettingsForm& f = rig.form();
    // 2.4 forces item 1, whole units, and 2.7 then finds that item and keeps it as the choice.
    rig.gate(0x0204);
    QCOMPARE(f.radioTarifResolution, 1);
    rig.gate(0x0207);
    QVERIFY(f.gating.radioTarifResolution);
    QCOMPARE(f.radioTarifResolution, 1);
    QVERIFY(rig.state().IsOnes);  // taken from the choice from 2.7 on

    rig.gate(0x0206);
    QVERIFY(!f.gating.radioTarifResolution);
    QCOMPARE(f.radioTarifResolution, 0);
    QVERIFY(!rig.state().IsOnes);  // 2.5 and 2.6 know tenths only: the forced "0,1" holds

    rig.gate(0x0204);
    // IsOnes was false after 2.6. 2.4 moves the item back to 1 and 2.7 takes IsOnes from it, so
    // both steps are needed to make it true.
    rig.gate(0x0207);
    QVERIFY(rig.state().IsOnes);
    rig.gate(0x0204);
    QVERIFY(rig.state().IsOnes);  // the legacy layout has no travel points: it keeps its value
}

void FormGatingTest::countModeComesBackFrom30() {
    EditorRig rig;
    SettingsForm& f = rig.form();
    // Set before gating so that a disabled button can be seen to keep its choice; it counts again
    // once 3.0 enables the group.
    f.radioTimeOnly = true;
    rig.gate(0x0204);
    QVERIFY(!f.gating.radioTimeOnly);
    QVERIFY(f.radioTimeOnly);  // the chosen button is not changed here
    rig.gate(0x0300);
    QVERIFY(f.gating.radioTimeOnly);
    QVERIFY(f.gating.groupMode);
}

void FormGatingTest::changeModeStateLeftFrom30() {
    EditorRig rig;
    SettingsForm& f = rig.form();
    // The order matters: the loop ends with the box cleared, so the tick found after 2.8 must have
    // been forced by that firmware.
    for (bool checked : {true, false}) {
        f.chkChangeMode = checked;
        rig.gate(0x0300);
        QCOMPARE(f.chkChangeMode, checked);
    }
    rig.gate(0x0208);
    QVERIFY(f.chkChangeMode);
}

void FormGatingTest::forcedResolutionNeverRescales() {
    EditorRig rig;
    SettingsBlock block = currentBlock();
    // The values end in 5 so that a rescale would show: 105 would turn into 10 or 1050.
    block.setU16(Field::BasePrice, 105);
    block.setU8(Field::ZagDistKoeff, 125);
    block.setU16(travelStartDistOffset(0), 10);
    block.setU16(travelPriceOffset(0), 155);
    // The block goes straight into the image without being shown, so gating is the one step that
    // could alter it.
    rig.settings() = block;
    // 2.4 forces whole units and 2.5 tenths, so the item really flips on the way while the stored
    // numbers have to stay.
    for (uint16_t fw : {uint16_t{0x0204}, uint16_t{0x0205}, uint16_t{0x0401}, uint16_t{0x0108}}) {
        rig.gate(fw);
        QCOMPARE(rig.settings(), block);
    }
}

QTEST_GUILESS_MAIN(FormGatingTest)
#include "tst_formgating.moc"
