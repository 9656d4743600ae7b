// The fields that each firmware generation writes from the form, and those it keeps
// as they were read: boarding word, legacy prices, option bits, rounding, time price,
// standstill delay, minimum trip and the currency index.

#include <QtTest>

#include "editor_fixture.h"

using namespace zr58;
using namespace zr58::test;

// Builds settings blocks from form input under chosen firmware numbers (0x0206 is 2.6) and
// compares the resulting bytes and refusal lines. The usual path is shown(), which loads a block
// into a rig, then writes to the form's controls, then workCopy(), which returns the built block
// and hands refusals back as text. Marker values put in the block beforehand reveal whether a
// firmware wrote a field or left it alone. The currency test goes through build() instead, because
// it reads the result from the rig's own settings and shows it again.
class BlockFieldsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }

    void boarding_data();
    void boarding();
    void legacyWaitPrice_data();
    void legacyWaitPrice();
    void legacyPrices();
    void optionBits();
    void roundFactor_data();
    void roundFactor();
    void timePrice();
    void standstillDelay();
    void minimumTrip();
    void unlistedCurrencyKeptUntilPicked();
};

// An accepted word is the price times 80 plus flag bits. 65 gives 65 * 80 + 1 = 5201 and 819 gives
// 65521, while 820 * 80 = 65600 no longer fits 16 bits, hence the upper limit of 819.
void BlockFieldsTest::boarding_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("changeMode");
    QTest::addColumn<int>("word");  // -1: rejected
    QTest::addColumn<QString>("line");
    QTest::newRow("2.6: 66") << 0x0206 << "66" << false << -1
                             << "Цена посадки - целое число от 0 до 65\n";
    QTest::newRow("2.6: 65") << 0x0206 << "65" << false << 5201 << "";
    QTest::newRow("2.7: 819") << 0x0207 << "819" << false << 65521 << "";
    QTest::newRow("2.7: 820") << 0x0207 << "820" << false << -1
                              << "Цена посадки - целое число от 0 до 819\n";
    QTest::newRow("2.4 legacy box: 819") << 0x0204 << "819" << false << 65521 << "";
    // The text is not a number, yet no line is expected: 1.6 does not read the price box, and the
    // word holds just the low flag bit.
    QTest::newRow("1.6 has no price") << 0x0106 << "нет" << false << 1 << "";
    // 805 is 10 * 80 + 1 + 4. The 4 is an inverted flag: it is set while the mode switch is not
    // allowed and gone in the next row, which expects 801.
    QTest::newRow("3.0 no mode switch") << 0x0300 << "10" << false << 805 << "";
    QTest::newRow("3.0 mode switch allowed") << 0x0300 << "10" << true << 801 << "";
}

void BlockFieldsTest::boarding() {
    QFETCH(int, fw);
    QFETCH(QString, text);
    QFETCH(bool, changeMode);
    QFETCH(int, word);
    QFETCH(QString, line);
    EditorRig rig = shown(static_cast<uint16_t>(fw), 0);
    SettingsForm& f = rig.form();
    // The pull-up box is ticked for all rows, which accounts for the 1 at the end of each accepted
    // word.
    f.chkPullup = true;
    (fw >= 0x0205 ? f.editAltPriceBoarding : f.editPriceBoarding) = text;
    f.chkChangeMode = changeMode;
    QString errors;
    const SettingsBlock work = rig.workCopy(&errors);
    QCOMPARE(errors, line);
    // Rows with -1 are judged by their refusal line alone; the word built after a refusal is not
    // looked at.
    if (word >= 0) QCOMPARE(work.u16(Field::BoardingWord), uint16_t(word));
}

// From 1.8 the legacy price is stored in halves, so 2,5 becomes 5 and 100 becomes 200. 1.7 stores
// whole units, so 100 stays 100 and 2,5 is refused. The row with 2.5 holds the box to taking a dot
// as well as a comma.
void BlockFieldsTest::legacyWaitPrice_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored");  // -1: rejected
    QTest::addColumn<QString>("line");
    const QString halves = QStringLiteral("Цена простоя - число от 0,0 до 100,0 с шагом 0,5\n");
    const QString whole = QStringLiteral("Цена простоя - целое число от 0 до 100\n");
    QTest::newRow("1.8: 2,5") << 0x0108 << "2,5" << 5 << "";
    QTest::newRow("1.8: 2.5") << 0x0108 << "2.5" << 5 << "";
    // 2,3 lies within the range but is 4,6 halves, so the step refuses it; 100,5 in the next row
    // fits the step and fails on the range.
    QTest::newRow("1.8: 2,3") << 0x0108 << "2,3" << -1 << halves;
    QTest::newRow("1.8: 100,5") << 0x0108 << "100,5" << -1 << halves;
    QTest::newRow("2.4: 100") << 0x0204 << "100" << 200 << "";
    QTest::newRow("2.4: -0,5") << 0x0204 << "-0,5" << -1 << halves;
    QTest::newRow("1.7: 100") << 0x0107 << "100" << 100 << "";
    QTest::newRow("1.7: 2,5") << 0x0107 << "2,5" << -1 << whole;
    QTest::newRow("1.7: 101") << 0x0107 << "101" << -1 << whole;
}

void BlockFieldsTest::legacyWaitPrice() {
    QFETCH(int, fw);
    QFETCH(QString, text);
    QFETCH(int, stored);
    QFETCH(QString, line);
    EditorRig rig = shown(static_cast<uint16_t>(fw), 0);
    rig.form().editPriceWait = text;
    QString errors;
    const SettingsBlock work = rig.workCopy(&errors);
    QCOMPARE(errors, line);
    if (stored >= 0) QCOMPARE(work.u16(Field::WaitPrice), uint16_t(stored));
    // The halves check never colours the box; the whole-unit check does.
    const bool halves = fw >= 0x0108;
    QCOMPARE(rig.checkedLast("editPriceWait"), !halves);
    // The rejected mark is looked at just where the whole-unit check ran; it has to agree with
    // whether the row expects a stored value.
    if (!halves) QCOMPARE(rig.rejected("editPriceWait"), stored < 0);
}

// On 2.4 the out-of-town price goes into the TimePrice word, the same word that holds the minute
// price on 3.2 in timePrice(). A change to that field's handling therefore has to respect both
// layouts.
void BlockFieldsTest::legacyPrices() {
    EditorRig rig = shown(0x0204, 0);
    rig.form().editPriceGorod = QStringLiteral("15");
    rig.form().editPriceZagorod = QStringLiteral("25");
    QString errors;
    SettingsBlock work = rig.workCopy(&errors);
    QVERIFY(errors.isEmpty());
    QCOMPARE(work.u16(Field::BasePrice), uint16_t{15});
    QCOMPARE(work.u16(Field::TimePrice), uint16_t{25});
    rig.form().editPriceGorod = QStringLiteral("101");
    rig.form().editPriceZagorod = QStringLiteral("x");
    rig.workCopy(&errors);
    // Both faulty boxes are reported in one pass, town first: the first refusal does not stop the
    // checks that follow.
    QCOMPARE(errors, QStringLiteral("Цена в городе - целое число от 0 до 100\n"
                                    "Цена загородом - целое число от 0 до 100\n"));
}

// The same edits are made on both firmwares. 4.1 writes the count mode and the currency into the
// option byte, while 2.6 takes the two display bits and leaves the others as read, here 0.
void BlockFieldsTest::optionBits() {
    for (uint16_t fw : {uint16_t{0x0401}, uint16_t{0x0206}}) {
        EditorRig rig = shown(fw, 0);
        SettingsForm& f = rig.form();
        f.chkHideTravelPrice = true;
        f.chkSummaryOnly = true;
        f.radioCeil = false;
        f.radioTimeOnly = true;
        f.comboCurrency = 1;
        QString errors;
        const SettingsBlock work = rig.workCopy(&errors);
        QVERIFY(errors.isEmpty());
        const uint8_t expected = fw == 0x0206 ? uint8_t(kHideTravelPriceBit | kSummaryOnlyBit)
                                              : uint8_t(kHideTravelPriceBit | kSummaryOnlyBit |
                                                        kTimeOnlyBit | (1 << kCurrencyIndexShift));
        QCOMPARE(work.u8(Field::OptionFlags), expected);
    }
    // With no edits at all, showing and building must give back the same byte, including currency
    // index 2 in its shifted place.
    EditorRig rig = shown(0x0401, kRoundUpBit | kTenthsResolutionBit | (2 << kCurrencyIndexShift));
    QCOMPARE(rig.workCopy().u8(Field::OptionFlags),
             uint8_t(kRoundUpBit | kTenthsResolutionBit | (2 << kCurrencyIndexShift)));
}

void BlockFieldsTest::roundFactor_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("factor");
    QTest::newRow("4.1 on 5") << 0x0401 << true << "5" << 5;
    // Switching rounding off stores 0 and ignores the 5 still standing in the box.
    QTest::newRow("4.1 off") << 0x0401 << false << "5" << 0;
    QTest::newRow("3.5 on 255") << 0x0305 << true << "255" << 255;
    // 3.7 keeps no step the window could show: a save leaves its byte as it is.
    QTest::newRow("3.7 keeps the byte") << 0x0307 << true << "1" << 42;
    QTest::newRow("2.6 keeps the byte") << 0x0206 << true << "5" << 42;
}

void BlockFieldsTest::roundFactor() {
    QFETCH(int, fw);
    QFETCH(bool, on);
    QFETCH(QString, text);
    QFETCH(int, factor);
    SettingsBlock block = currentBlock();
    // 42 differs from each value typed in the rows, so finding it afterwards proves that the byte
    // was not written.
    block.setU8(Field::RoundFactor, 42);
    EditorRig rig = shown(static_cast<uint16_t>(fw), 0, block);
    rig.form().chkIsRound = on;
    rig.form().editRoundFactor = text;
    QString errors;
    const SettingsBlock work = rig.workCopy(&errors);
    // No row may draw a message, not even 3.7 with a step of 1, since a box the firmware does not
    // save is not checked either.
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QCOMPARE(work.u8(Field::RoundFactor), uint8_t(factor));
}

// One word under three rules: 2.9 takes tenths up to 99,9, 3.2 takes them up to 999,9 (stored as
// 9999), and 2.8 does not write it, so the 4321 read from the block survives the typed 1,0.
void BlockFieldsTest::timePrice() {
    SettingsBlock block = currentBlock();
    block.setU16(Field::TimePrice, 4321);
    EditorRig rig = shown(0x0209, 0, block);
    rig.form().editPriceTime = QStringLiteral("100,0");
    QString errors;
    rig.workCopy(&errors);
    QCOMPARE(errors,
             QStringLiteral(
                 "Цена минуты пути в повременном режиме - число от 0,0 до 99,9 с шагом 0,1\n"));
    rig = shown(0x0302, 0, block);
    rig.form().editPriceTime = QStringLiteral("999,9");
    QCOMPARE(rig.workCopy().u16(Field::TimePrice), uint16_t{9999});
    rig = shown(0x0208, 0, block);
    rig.form().editPriceTime = QStringLiteral("1,0");
    QCOMPARE(rig.workCopy().u16(Field::TimePrice), uint16_t{4321});
}

// The delay has two homes: a 16-bit field on 4.1 and a single byte on 3.1. Both are filled with
// markers first, because a save must write the one its firmware uses and leave the other alone.
void BlockFieldsTest::standstillDelay() {
    SettingsBlock block = currentBlock();
    block.setU8(Field::PreStandstillSec, 33);
    block.setU16(Field::PreStandstillSecWide, 1111);
    EditorRig rig = shown(0x0401, 0, block);
    rig.form().editPreStandstillWaitSec = QStringLiteral("2000");
    SettingsBlock work = rig.workCopy();
    QCOMPARE(work.u16(Field::PreStandstillSecWide), uint16_t{2000});
    QCOMPARE(work.u8(Field::PreStandstillSec), uint8_t{33});

    rig = shown(0x0301, 0, block);
    rig.form().editPreStandstillWaitSec = QStringLiteral("60");
    work = rig.workCopy();
    QCOMPARE(work.u8(Field::PreStandstillSec), uint8_t{60});
    QCOMPARE(work.u16(Field::PreStandstillSecWide), uint16_t{1111});
    // 61 is the first value past the limit of 60 that goes with the byte field; 4.1 took 2000
    // above.
    rig.form().editPreStandstillWaitSec = QStringLiteral("61");
    QString errors;
    rig.workCopy(&errors);
    QCOMPARE(errors,
             QStringLiteral("Задержка перед включением простоя - целое число от 0 до 60\n"));
}

void BlockFieldsTest::minimumTrip() {
    SettingsBlock block = currentBlock();
    block.setU16(Field::MinTripPriceZag, 1234);
    block.setU16(Field::MinTripDistZag, 567);
    EditorRig rig = shown(0x0303, 0, block);
    SettingsForm& f = rig.form();
    f.editMinTravelPriceGor = QStringLiteral("6553");
    f.editMinTravelPriceFreeDistanceGor = QStringLiteral("99,9");
    f.chkIncludeWaitPriceToMinTravelPrice = true;
    SettingsBlock work = rig.workCopy();
    // The price box takes whole units and the word holds tenths: 6553 * 10 = 65530 still fits 16
    // bits, whereas 6554 would give 65540.
    QCOMPARE(work.u16(Field::MinTripPriceGor), uint16_t{65530});
    // Distances are kept in tenths of a kilometre, so 99,9 is stored as 999.
    QCOMPARE(work.u16(Field::MinTripDistGor), uint16_t{999});
    QCOMPARE(work.u8(Field::MinTripFlags), kIncludeWaitPriceBit);
    QCOMPARE(work.u16(Field::MinTripPriceZag), uint16_t{1234});  // out of town from 3.4
    QCOMPARE(work.u16(Field::MinTripDistZag), uint16_t{567});

    // From 3.4 the out-of-town pair is written too, so the markers 1234 and 567 give way to 120
    // and 25.
    rig = shown(0x0304, 0, block);
    rig.form().editMinTravelPriceZag = QStringLiteral("12");
    rig.form().editMinTravelPriceFreeDistanceZag = QStringLiteral("2,5");
    work = rig.workCopy();
    QCOMPARE(work.u16(Field::MinTripPriceZag), uint16_t{120});
    QCOMPARE(work.u16(Field::MinTripDistZag), uint16_t{25});
}

void BlockFieldsTest::unlistedCurrencyKeptUntilPicked() {
    EditorRig rig = shown(0x0401, kTenthsResolutionBit | (5 << kCurrencyIndexShift));
    // No list item is chosen.
    QCOMPARE(int(rig.form().comboCurrency), 5);
    // An index past the end of the list doubles as "nothing chosen" and as the stored value
    // itself. Clamping it to the list would lose the 5 at the next save.
    QVERIFY(rig.form().comboCurrency >= rig.form().gating.comboCurrencyItems.size());
    QVERIFY(rig.build());
    QCOMPARE(rig.settings().currencyIndex(), uint8_t{5});
    rig.showAgain();  // gating again keeps it as well
    QVERIFY(rig.build());
    QCOMPARE(rig.settings().currencyIndex(), uint8_t{5});

    // The user picks "Тенге" in the list.
    rig.form().comboCurrency = 1;
    // The unit text follows applyCurrency, while the index that build() stores comes from the
    // list.
    rig.applyCurrency(1);
    QCOMPARE(rig.state().CurrencyUnit, QStringLiteral("тенге"));
    QVERIFY(rig.build());
    QCOMPARE(rig.settings().currencyIndex(), uint8_t{1});
}

// Runs the tests on a QCoreApplication without a GUI; the .moc include after it is needed because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(BlockFieldsTest)
#include "tst_blockfields.moc"
