// Showing a settings block in the form: every generation's layout, the number texts,
// the counters, the choices that follow option bits, and the "V" wait price proposal.

#include <QtTest>

#include "core/numbertext.h"
#include "editor_fixture.h"

using namespace zr58;
using namespace zr58::test;

// Each test builds a settings block, has the rig show it in the form as a given firmware version
// would, then compares the form's boxes, flags and gating with what that version should display.
// Firmware is a word with the major number in the high byte and the minor in the low one, so
// 0x0108 is 1.8. Tests with a _data twin run once for each row; the others call show() several
// times on one rig to prove that values left by an earlier show are replaced. The last two tests
// skip the block: they gate the form, type into it and ask for the wait price proposal.
class SettingsViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts use the decimal comma, so the number format has to be set before the
    // first test runs.
    void initTestCase() { useRussianNumbers(); }
    // Qt Test calls this before each data row as well as before each plain test. The rows that
    // expect a box to keep its content depend on it, since they compare with the values of a fresh
    // rig.
    void init() { m_rig = EditorRig(); }

    void sensorAndSpeed_data();
    void sensorAndSpeed();
    void legacyPrices_data();
    void legacyPrices();
    void legacyBoarding_data();
    void legacyBoarding();
    void currentLayoutBoxes();
    void counters_data();
    void counters();
    void coefficients_data();
    void coefficients();
    void rounding_data();
    void rounding();
    void currencyOnOlderFirmware();
    void delayBox_data();
    void delayBox();
    void countModeFollowsBlock();
    void changeModeFollowsBit();
    void minimumTrip_data();
    void minimumTrip();
    void travelPointsFollowBlockResolution();
    void timePriceFrom29();
    void showingLeavesBlockAlone();
    void waitPriceProposal_data();
    void waitPriceProposal();
    void waitPriceProposalRefusesText();

private:
    // The form lives inside m_rig, so shows within one test work on the same form and state
    // carries over between them until the next init().
    SettingsForm& f() { return m_rig.form(); }
    EditorRig m_rig;
};

// The rows fit a count of nine times a plus b, kept to 16 bits: 600 * 9 + 600 = 6000. They also
// fit a speed of code * 3602 / count with the fraction dropped: 30 * 3602 / 6000 = 18.01 gives 18,
// and 28 * 3602 / 5000 = 20.17 gives 20.
void SettingsViewTest::sensorAndSpeed_data() {
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("speed");
    QTest::newRow("6000, 18 km/h") << 600 << 600 << 30 << "6000"
                                   << "18";
    QTest::newRow("5000, 20 km/h") << 500 << 500 << 28 << "5000"
                                   << "20";
    // A zero pair is shown as 1, which also keeps the speed division away from a zero divisor: 1 *
    // 3602 / 1 = 3602.
    QTest::newRow("cleared pair shows 1") << 0 << 0 << 1 << "1"
                                          << "3602";
    // 7282 * 9 = 65538 is 2 past the 16-bit range, and adding b = 10 leaves 12.
    QTest::newRow("above 16 bits wraps") << 7282 << 10 << 0 << "12"
                                         << "0";
}

void SettingsViewTest::sensorAndSpeed() {
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, code);
    QFETCH(QString, count);
    QFETCH(QString, speed);
    SettingsBlock block = currentBlock();
    block.setU16(Field::ImpulsesPerKmA, static_cast<uint16_t>(a));
    block.setU16(Field::ImpulsesPerKmB, static_cast<uint16_t>(b));
    block.setU16(Field::WaitSpeedCode, static_cast<uint16_t>(code));
    // A measured count unlike any of the expected ones, so that mixing up the two boxes would fail
    // the comparison.
    block.setU16(Field::MeasuredImpulsesPerKm, 5987);
    // One version from the old layout and one from the current one: these three boxes must read
    // the same in both.
    for (uint16_t fw : {uint16_t{0x0108}, uint16_t{0x0401}}) {
        m_rig.show(fw, block);
        QCOMPARE(f().editCount, count);
        QCOMPARE(f().editWaitSpeed, speed);
        QCOMPARE(f().editCountMeas, QStringLiteral("5987"));
    }
}

// The step of the wait price changes between 1.7 and 1.8. Up to 1.7 the stored number is the price
// itself; from 1.8 it counts halves, so 7 reads 3,5 and 200 reads 100,0, with the decimal kept
// even when it is zero.
void SettingsViewTest::legacyPrices_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<int>("waitPrice");
    QTest::addColumn<QString>("waitText");
    QTest::addColumn<QString>("stepText");
    QTest::newRow("1.6 whole units") << 0x0106 << 3 << "3"
                                     << "(с шагом 1)";
    QTest::newRow("1.7 whole units") << 0x0107 << 100 << "100"
                                     << "(с шагом 1)";
    QTest::newRow("1.8 halves") << 0x0108 << 7 << "3,5"
                                << "(с шагом 0,5)";
    QTest::newRow("2.4 halves") << 0x0204 << 200 << "100,0"
                                << "(с шагом 0,5)";
}

void SettingsViewTest::legacyPrices() {
    QFETCH(int, fw);
    QFETCH(int, waitPrice);
    QFETCH(QString, waitText);
    QFETCH(QString, stepText);
    SettingsBlock block = currentBlock();
    block.setU16(Field::WaitPrice, static_cast<uint16_t>(waitPrice));
    // Base and time price stay whole in all the rows, even where the wait price is in halves. In
    // these versions the TimePrice field fills the out-of-town box, while timePriceFrom29 expects
    // it in a box of its own.
    block.setU16(Field::BasePrice, 12);
    block.setU16(Field::TimePrice, 17);
    m_rig.show(static_cast<uint16_t>(fw), block);
    QCOMPARE(f().editPriceWait, waitText);
    QCOMPARE(f().lblPriceWaitStepText, stepText);
    QCOMPARE(f().editPriceGorod, QStringLiteral("12"));
    QCOMPARE(f().editPriceZagorod, QStringLiteral("17"));
}

// The word packs a price and flags: the price is the word divided by 80, and the lowest bit is the
// pull-up. 0x0321 is 801 = 10 * 80 + 1, so price 10 with pull-up; 0x0320 is 800, the same price
// without it.
void SettingsViewTest::legacyBoarding_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pullUp");
    // On 1.6 the price part is ignored and the box says there is none, yet the pull-up bit of the
    // same word is still read.
    QTest::newRow("1.6 has no boarding price") << 0x0106 << 0x0321 << "нет" << true;
    QTest::newRow("1.8 word 801") << 0x0108 << 0x0321 << "10" << true;
    QTest::newRow("1.7 without pull-up") << 0x0107 << 0x0320 << "10" << false;
    // 0xFFF5 is 65525 = 819 * 80 + 5. The remainder is odd, so the pull-up is set, and 819 is the
    // highest price a 16-bit word can hold.
    QTest::newRow("2.4 largest") << 0x0204 << 0xFFF5 << "819" << true;
}

void SettingsViewTest::legacyBoarding() {
    QFETCH(int, fw);
    QFETCH(int, word);
    QFETCH(QString, text);
    QFETCH(bool, pullUp);
    SettingsBlock block = currentBlock();
    block.setU16(Field::BoardingWord, static_cast<uint16_t>(word));
    m_rig.show(static_cast<uint16_t>(fw), block);
    QCOMPARE(f().editPriceBoarding, text);
    QCOMPARE(f().chkPullup, pullUp);
}

void SettingsViewTest::currentLayoutBoxes() {
    SettingsBlock block = currentBlock();
    block.setU16(Field::WaitPrice, 1234);
    // 80 is a multiple of 16, so the price part leaves the four lowest bits free for flags. The
    // mode switch bit must neither disturb the 65 nor be taken for the pull-up, which is checked
    // below.
    block.setU16(Field::BoardingWord, 65 * 80 | kNoModeSwitchBit);
    block.setU8(Field::NightStartHour, 30);
    block.setU8(Field::DayStartHour, 5);
    block.setU8(Field::OptionFlags, kHideTravelPriceBit | kTenthsResolutionBit);
    m_rig.show(0x0401, block);
    QCOMPARE(f().lblPriceWaitStepText, QStringLiteral("(с шагом 0,1)"));
    QCOMPARE(f().editPriceWait, QStringLiteral("123,4"));
    QCOMPARE(f().editAltPriceBoarding, QStringLiteral("65"));
    QVERIFY(!f().chkPullup);
    QCOMPARE(f().editNightStartHour, QStringLiteral("30"));  // shown whatever its range
    QCOMPARE(f().editDayStartHour, QStringLiteral("5"));
    QVERIFY(f().chkHideTravelPrice);
    QVERIFY(!f().chkSummaryOnly);

    // The whole option byte is replaced, which drops the hide bit. The second show must therefore
    // clear one box as well as set the other.
    block.setU8(Field::OptionFlags, kSummaryOnlyBit | kTenthsResolutionBit);
    m_rig.show(0x0401, block);
    QVERIFY(!f().chkHideTravelPrice);
    QVERIFY(f().chkSummaryOnly);
}

// The money counter changes its unit at 2.7: the same stored 12345 reads 1234,5 below it and 12345
// from there on. The rows sit on both sides of that border.
void SettingsViewTest::counters_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<QString>("price");
    QTest::newRow("2.5 price in tenths") << 0x0205 << "1234,5";
    QTest::newRow("2.6 price in tenths") << 0x0206 << "1234,5";
    QTest::newRow("2.7 whole units") << 0x0207 << "12345";
    QTest::newRow("4.1 whole units") << 0x0401 << "12345";
}

void SettingsViewTest::counters() {
    QFETCH(int, fw);
    QFETCH(QString, price);
    SettingsBlock block = currentBlock();
    block.setU32(Field::FiscCntPrice, 12345);
    // Distance is in tenths in all versions tested, so unlike the price it has one expected text
    // for all the rows.
    block.setU32(Field::FiscCntDist, 98765);
    block.setU16(Field::FiscCntHours, 5);
    block.setU8(Field::FiscCntMinutes, 7);
    block.setU8(Field::FiscCntSeconds, 9);
    block.setU16(Field::FiscCntTrips, 4321);
    m_rig.show(static_cast<uint16_t>(fw), block);
    QCOMPARE(f().editFiscCntPrice, price);
    QCOMPARE(f().editFiscCntTime, QStringLiteral("005:07:09"));
    QCOMPARE(f().editFiscCntDist, QStringLiteral("9876,5"));
    QCOMPARE(f().editFiscCntCount, QStringLiteral("4321"));

    // The counters alone are shown again after a reset.
    m_rig.settings().setU32(Field::FiscCntPrice, 0);
    // The reset is made directly in the rig's own settings, because the local block has already
    // been handed over and showCounters() is called without one.
    m_rig.settings().setU16(Field::FiscCntHours, 0);
    m_rig.settings().setU8(Field::FiscCntMinutes, 0);
    m_rig.settings().setU8(Field::FiscCntSeconds, 0);
    m_rig.showCounters();
    QCOMPARE(f().editFiscCntTime, QStringLiteral("000:00:00"));
    // Zero follows the same unit rule as any other sum, so the decimal stays below 2.7.
    QCOMPARE(f().editFiscCntPrice, fw < 0x0207 ? QStringLiteral("0,0") : QStringLiteral("0"));
}

void SettingsViewTest::coefficients_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<bool>("tenthsResolution");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("3.6 fine") << 0x0306 << true << 125 << "1,25";
    QTest::newRow("3.6 whole units") << 0x0306 << false << 12 << "1,2";
    QTest::newRow("3.5 always tenths") << 0x0305 << true << 12 << "1,2";
    QTest::newRow("2.5 tenths") << 0x0205 << false << 25 << "2,5";
    // 254 is the largest value usable here, because the test stores value + 1 in another field and
    // 255 is the limit of a byte.
    QTest::newRow("4.1 fine") << 0x0401 << true << 254 << "2,54";
}

void SettingsViewTest::coefficients() {
    QFETCH(int, fw);
    QFETCH(bool, tenthsResolution);
    QFETCH(int, value);
    QFETCH(QString, text);
    SettingsBlock block = currentBlock();
    block.setU8(Field::OptionFlags, tenthsResolution ? kTenthsResolutionBit : 0);
    block.setU8(Field::ZagDistKoeff, static_cast<uint8_t>(value));
    // Neighbouring values and a zero give the four fields different contents, so a box filled from
    // the wrong field is noticed.
    block.setU8(Field::NightDistKoeff, static_cast<uint8_t>(value + 1));
    block.setU8(Field::ZagTimeKoeff, static_cast<uint8_t>(value - 1));
    block.setU8(Field::NightTimeKoeff, 0);
    m_rig.show(static_cast<uint16_t>(fw), block);
    QCOMPARE(f().editZagDistKoeff, text);
    // The number of decimals is taken from the expected text: "1,25" has length 4 and its comma at
    // index 1, leaving 3, while "1,2" leaves 2. The other three boxes must use the same format as
    // the first.
    const bool hundredths = text.size() - text.indexOf(QLatin1Char(',')) == 3;
    auto format = [&](int v) {
        return hundredths ? FormatHundredths(static_cast<uint32_t>(v))
                          : FormatTenths(static_cast<uint32_t>(v));
    };
    QCOMPARE(f().editNightDistKoeff, format(value + 1));
    QCOMPARE(f().editZagTimeKoeff, format(value - 1));
    QCOMPARE(f().editNightTimeKoeff, format(0));
}

void SettingsViewTest::rounding_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<int>("factor");
    QTest::addColumn<bool>("roundUp");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("factorText");
    QTest::addColumn<bool>("ceil");
    // A factor of zero means rounding is off: the box shows 0 and the check is cleared, but the
    // direction is still read from the option bit.
    QTest::newRow("3.0 off") << 0x0300 << 0 << true << false << "0" << true;
    QTest::newRow("3.8 five, arithmetic") << 0x0308 << 5 << false << true << "5" << false;
    QTest::newRow("2.7 ten, up") << 0x0207 << 10 << true << true << "10" << true;
    QTest::newRow("4.0 255") << 0x0400 << 255 << false << true << "255" << false;
    // No rounding step: the box and the radio buttons keep what they held.
    QTest::newRow("3.6 keeps") << 0x0306 << 9 << false << false << "5" << true;
    // The block holds 9 and no round-up bit, yet 5 and the upward direction are expected, which
    // are the values of the fresh rig. The check itself is cleared, not kept.
    QTest::newRow("3.7 keeps") << 0x0307 << 9 << false << false << "5" << true;
    QTest::newRow("4.2 keeps") << 0x0402 << 9 << false << false << "5" << true;
}

void SettingsViewTest::rounding() {
    QFETCH(int, fw);
    QFETCH(int, factor);
    QFETCH(bool, roundUp);
    QFETCH(bool, checked);
    QFETCH(QString, factorText);
    QFETCH(bool, ceil);
    SettingsBlock block = currentBlock();
    block.setU8(Field::RoundFactor, static_cast<uint8_t>(factor));
    // The round-up bit shares its byte with the resolution bit, so both have to be written at
    // once; a second setU8 would erase the first.
    block.setU8(Field::OptionFlags, kTenthsResolutionBit | (roundUp ? kRoundUpBit : 0));
    m_rig.show(static_cast<uint16_t>(fw), block);
    QCOMPARE(f().chkIsRound, checked);
    QCOMPARE(f().editRoundFactor, factorText);
    QCOMPARE(f().radioCeil, ceil);
    // The factor box is open for editing exactly when rounding is checked, including the versions
    // without rounding, where both are off.
    QCOMPARE(f().gating.editRoundFactor, checked);
}

// Index 2 is accepted from 3.2 on. Version 3.1 falls back to index 0 and roubles, although the
// block holds the same byte in all three shows.
void SettingsViewTest::currencyOnOlderFirmware() {
    SettingsBlock block = currentBlock();
    block.setU8(Field::OptionFlags, static_cast<uint8_t>(2 << kCurrencyIndexShift));
    m_rig.show(0x0301, block);
    QCOMPARE(int(f().comboCurrency), 0);
    QCOMPARE(m_rig.state().CurrencyUnit, QStringLiteral("руб."));
    m_rig.show(0x0302, block);
    QCOMPARE(int(f().comboCurrency), 2);
    QCOMPARE(m_rig.state().CurrencyUnit, QStringLiteral("сумов"));
    // Below 2.7 the option bits carry no currency: roubles.
    m_rig.show(0x0206, block);
    // The show before left another unit in the state, so this passes only if roubles are set anew
    // and not merely left alone.
    QCOMPARE(m_rig.state().CurrencyUnit, QStringLiteral("руб."));
}

// The delay moves around with the version: one byte at 64 for 3.0 and 3.1, two bytes at 74-75 for
// 3.7 to 4.1, and back to the single byte in 4.2. On 2.9 it is not shown and the box keeps the 0
// of a fresh rig.
void SettingsViewTest::delayBox_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<QString>("text");
    QTest::newRow("3.0 byte 64") << 0x0300 << "45";
    QTest::newRow("3.1 byte 64") << 0x0301 << "45";
    QTest::newRow("3.7 bytes 74-75") << 0x0307 << "1500";
    QTest::newRow("4.0 bytes 74-75") << 0x0400 << "1500";
    QTest::newRow("4.1 bytes 74-75") << 0x0401 << "1500";
    QTest::newRow("4.2 byte 64") << 0x0402 << "45";
    QTest::newRow("2.9 keeps the box") << 0x0209 << "0";
}

void SettingsViewTest::delayBox() {
    QFETCH(int, fw);
    QFETCH(QString, text);
    SettingsBlock block = currentBlock();
    block.setU8(Field::PreStandstillSec, 45);
    // Both fields are filled with different numbers, so the text tells which one was read. 1500
    // does not fit in a byte, which also proves that the wide field is read whole.
    block.setU16(Field::PreStandstillSecWide, 1500);
    m_rig.show(static_cast<uint16_t>(fw), block);
    QCOMPARE(f().editPreStandstillWaitSec, text);
}

void SettingsViewTest::countModeFollowsBlock() {
    SettingsBlock block = currentBlock();
    // Set beforehand so that the first show has something to clear.
    f().radioTimeOnly = true;
    m_rig.show(0x0401, block);
    QVERIFY(!f().radioTimeOnly);
    block.setU8(Field::OptionFlags, kTimeOnlyBit);
    m_rig.show(0x0401, block);
    QVERIFY(f().radioTimeOnly);
    // The block still carries the time-only bit here; the version alone has to switch the mode
    // off.
    m_rig.show(0x0206, block);  // no count mode below 2.7
    QVERIFY(!f().radioTimeOnly);
}

// The bit is inverted with respect to the box: kNoModeSwitchBit set in the boarding word means the
// box is unchecked.
void SettingsViewTest::changeModeFollowsBit() {
    SettingsBlock block = currentBlock();
    block.setU8(Field::OptionFlags, kTenthsResolutionBit);
    m_rig.show(0x0401, block);
    QVERIFY(f().chkChangeMode);
    block.setU16(Field::BoardingWord, kNoModeSwitchBit);
    m_rig.show(0x0401, block);
    QVERIFY(!f().chkChangeMode);
    // The bit is still set from the step above, so the checked box can come from the gating and
    // not from the block.
    m_rig.show(0x0209, block);  // gating forces it on below 3.0
    QVERIFY(f().chkChangeMode);
}

// The minimum trip arrives in two steps: town values and the wait price choice with 3.3,
// out-of-town values with 3.4. Where a part is unsupported its boxes read zero, although the block
// has numbers for it.
void SettingsViewTest::minimumTrip_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("townPrice");
    QTest::addColumn<QString>("townDist");
    QTest::addColumn<bool>("include");
    QTest::addColumn<bool>("outOfTown");
    QTest::addColumn<QString>("zagPrice");
    QTest::addColumn<QString>("zagDist");
    QTest::newRow("3.2 none") << 0x0302 << false << "0"
                              << "0,0" << false << false << "0"
                              << "0,0";
    QTest::newRow("3.3 town") << 0x0303 << true << "10"
                              << "1,5" << true << false << "0"
                              << "0,0";
    QTest::newRow("3.4 both") << 0x0304 << true << "10"
                              << "1,5" << true << true << "99"
                              << "99,9";
    QTest::newRow("4.1 both") << 0x0401 << true << "10"
                              << "1,5" << true << true << "99"
                              << "99,9";
}

void SettingsViewTest::minimumTrip() {
    QFETCH(int, fw);
    QFETCH(bool, group);
    QFETCH(QString, townPrice);
    QFETCH(QString, townDist);
    QFETCH(bool, include);
    QFETCH(bool, outOfTown);
    QFETCH(QString, zagPrice);
    QFETCH(QString, zagDist);
    SettingsBlock block = currentBlock();
    // Prices lose their last digit and distances keep it: 105 reads 10 and 999 reads 99, while
    // distance 15 reads 1,5 and 999 reads 99,9.
    block.setU16(Field::MinTripPriceGor, 105);  // the tenth is dropped
    block.setU16(Field::MinTripDistGor, 15);
    block.setU8(Field::MinTripFlags, kIncludeWaitPriceBit);
    block.setU16(Field::MinTripPriceZag, 999);
    block.setU16(Field::MinTripDistZag, 999);
    // Checked in advance so that the 3.2 row proves the box is cleared when the firmware has no
    // minimum trip.
    f().chkIncludeWaitPriceToMinTravelPrice = true;
    m_rig.show(static_cast<uint16_t>(fw), block);
    QCOMPARE(f().gating.groupSetMinPrice, group);
    QCOMPARE(f().editMinTravelPriceGor, townPrice);
    QCOMPARE(f().editMinTravelPriceFreeDistanceGor, townDist);
    QCOMPARE(f().chkIncludeWaitPriceToMinTravelPrice, include);
    QCOMPARE(f().gating.editMinTravelPriceZag, outOfTown);
    QCOMPARE(f().gating.editMinTravelPriceFreeDistanceZag, outOfTown);
    QCOMPARE(f().editMinTravelPriceZag, zagPrice);
    QCOMPARE(f().editMinTravelPriceFreeDistanceZag, zagDist);
}

// The table's first row is made from the base price at distance zero, so stored point 0 appears as
// row 2, and an empty row follows the last point. Only prices change with the resolution: distance
// 15 reads 1,5 throughout, while 120 reads 12,0 or 120.
void SettingsViewTest::travelPointsFollowBlockResolution() {
    SettingsBlock block = currentBlock();
    block.setU16(Field::BasePrice, 105);
    block.setU16(travelStartDistOffset(0), 15);
    block.setU16(travelPriceOffset(0), 120);
    block.setU8(Field::OptionFlags, kTenthsResolutionBit);
    m_rig.show(0x0401, block);
    QCOMPARE(m_rig.gridRows().mid(0, 3), (QStringList{"1|0,0|10,5", "2|1,5|12,0", "||"}));
    QVERIFY(!m_rig.state().IsOnes);

    // The stored numbers are not touched between the shows, so a changed price text comes purely
    // from how they are read. The resolution must be settled before the table is filled, or the
    // rows would follow the previous show.
    block.setU8(Field::OptionFlags, 0);  // whole units
    m_rig.show(0x0401, block);
    QCOMPARE(f().radioTarifResolution, 1);
    QVERIFY(m_rig.state().IsOnes);
    QCOMPARE(m_rig.gridRows().mid(0, 2), (QStringList{"1|0,0|105", "2|1,5|120"}));

    // 2.5 knows tenths only: the table follows the forced "0,1", not the earlier "1".
    m_rig.show(0x0205, block);
    QCOMPARE(f().radioTarifResolution, 0);
    QVERIFY(!m_rig.state().IsOnes);
    QCOMPARE(m_rig.gridRows().mid(0, 2), (QStringList{"1|0,0|10,5", "2|1,5|12,0"}));
    // Base price, one stored point and the empty row make three.
    QCOMPARE(m_rig.travelRowCount(), uint8_t{3});
}

// TimePrice gets its own box at 2.9. Below that the box is not written, so text placed there by
// hand survives the show.
void SettingsViewTest::timePriceFrom29() {
    SettingsBlock block = currentBlock();
    block.setU16(Field::TimePrice, 75);
    f().editPriceTime = QStringLiteral("typed");
    m_rig.show(0x0208, block);
    QCOMPARE(f().editPriceTime, QStringLiteral("typed"));
    m_rig.show(0x0209, block);
    QCOMPARE(f().editPriceTime, QStringLiteral("7,5"));
}

// Showing must be free of side effects on the data. Filling the form sets the resolution choice,
// and if that set off a rescale, 105 would come back as 10 or 1050; comparing the whole block
// catches such a change in any field.
void SettingsViewTest::showingLeavesBlockAlone() {
    SettingsBlock block = currentBlock();
    block.setU16(Field::BasePrice, 105);
    block.setU8(Field::ZagDistKoeff, 125);
    block.setU8(Field::OptionFlags, static_cast<uint8_t>(5 << kCurrencyIndexShift));
    block.setU16(travelStartDistOffset(0), 10);
    block.setU16(travelPriceOffset(0), 155);
    for (uint16_t fw : {uint16_t{0x0106}, uint16_t{0x0205}, uint16_t{0x0306}, uint16_t{0x0401}}) {
        m_rig.show(fw, block);
        QCOMPARE(m_rig.settings(), block);
        QVERIFY(m_rig.state().ConvertFlag);
    }
}

// The proposal is speed * price / 60, rounded down to the step of the firmware. 29 * 10 / 60 =
// 4.83 becomes 4,5 in halves and 4 in whole units; 190 * 100 / 60 = 316.67 becomes 316,5. A whole
// result has no decimals, unlike the 100,0 shown for a stored price.
void SettingsViewTest::waitPriceProposal_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("proposal");
    QTest::newRow("18 x 10") << 0x0108 << "18"
                             << "10"
                             << "3";
    QTest::newRow("20 x 10") << 0x0108 << "20"
                             << "10"
                             << "3";
    QTest::newRow("27 x 10") << 0x0108 << "27"
                             << "10"
                             << "4,5";
    QTest::newRow("29 x 10") << 0x0108 << "29"
                             << "10"
                             << "4,5";
    QTest::newRow("30 x 7") << 0x0204 << "30"
                            << "7"
                            << "3,5";
    QTest::newRow("190 x 100") << 0x0204 << "190"
                               << "100"
                               << "316,5";
    QTest::newRow("whole units 27 x 10") << 0x0107 << "27"
                                         << "10"
                                         << "4";
    QTest::newRow("whole units 29 x 10") << 0x0101 << "29"
                                         << "10"
                                         << "4";
}

void SettingsViewTest::waitPriceProposal() {
    QFETCH(int, fw);
    QFETCH(QString, speed);
    QFETCH(QString, price);
    QFETCH(QString, proposal);
    // Gating alone tells the form which step applies; no block is needed because the inputs are
    // the typed texts.
    m_rig.gate(static_cast<uint16_t>(fw));
    f().editWaitSpeed = speed;
    f().editPriceGorod = price;
    // An empty return value stands for success. A refusal returns its text, as the next test
    // shows.
    QCOMPARE(m_rig.calcWaitPrice(), QString());
    QCOMPARE(f().editPriceWait, proposal);
}

// The town price must be a whole number here, so 1,5 is refused. The proposal is then not written
// and the earlier wait price stays.
void SettingsViewTest::waitPriceProposalRefusesText() {
    m_rig.gate(0x0108);
    f().editPriceWait = QStringLiteral("2,5");
    f().editWaitSpeed = QStringLiteral("18");
    f().editPriceGorod = QStringLiteral("1,5");
    const QString error = m_rig.calcWaitPrice();
    QCOMPARE(f().editPriceWait, QStringLiteral("2,5"));
    // The message has to quote the rejected input, so the user can see which box is meant.
    QVERIFY(error.contains(QStringLiteral("1,5")));
    // The error is handed back to the caller and must not be reported a second time through the
    // rig's messages.
    QCOMPARE(m_rig.messages(), QStringList());
}

// The guiless main creates no GUI application, so this test and its fixture must stay free of
// widgets.
QTEST_GUILESS_MAIN(SettingsViewTest)
#include "tst_settingsview.moc"
