// Building a settings block from the form: the exact error lines in step order, one
// message, the maximum-price rules, the boxes marked red, and the fields each
// generation writes or keeps.

#include <QtTest>

#include "editor_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

const QString kCountLine30000 =
    QStringLiteral("Количество импульсов на километр - целое число от 1 до 30000\n");
// It has no line break at its end, unlike the other error lines, and nightOrder compares the whole
// text with it.
const QString kNightOrder = QStringLiteral("Час начала ночи должен быть больше часа конца ночи");

// Gives the whole two-line text for one price. Firmware 2.5 words it differently, so maxPriceOn25
// spells out its own.
QString maxPriceLine(const QString& limit, const QString& part, const QString& unit) {
    return QStringLiteral("Максимальная цена (с учетом коэффициентов) должна быть меньше ") +
           limit + QLatin1Char(' ') + unit + QStringLiteral("\nУменьшите цену ") + part +
           QStringLiteral(" и/или соответствующие коэффициенты\n");
}

// Turns a box name from a test table into the form member that holds its text. An unknown name
// gives a null member pointer, which must be checked before it is used on a form.
QString SettingsForm::*TextBox(const QString& name) {
    for (const FormTextBox& box : FormTextBoxes()) {
        if (QLatin1String(box.name) == name) return box.member;
    }
    return nullptr;
}

}  // namespace

class SettingsBuilderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests, since the typed and expected numbers in them use a decimal
    // comma, such as 2,55.
    void initTestCase() { useRussianNumbers(); }

    void defaultsBuildWithoutMessage();
    void impulses_data();
    void impulses();
    void rejectedImpulsesKeepStoredPairForSpeed();
    void waitSpeedLimit();
    void travelRowsBeyondCountAreZero();
    void nightOrder_data();
    void nightOrder();
    void rejectedCoefficientSuppressesMaxPrice();
    void oneTravelRowMaxPriceMessage();
    void earlierLinesDoNotSuppressMaxPrice();
    void maxPriceOn25();
    void fineResolutionChecksOnlyTravelRows();
    void everyBadFieldInOneMessage();
    void textThatIsNotANumber_data();
    void textThatIsNotANumber();
    void untouchedRegions();
};

// The start-up form builds without a message into the design's values.
void SettingsBuilderTest::defaultsBuildWithoutMessage() {
    EditorRig rig;
    QCOMPARE(rig.messages(), QStringList());
    QVERIFY(rig.build());
    QCOMPARE(rig.messages(), QStringList());
    const SettingsBlock& s = rig.settings();
    // The two words together hold 6000: the first is a tenth of the count, the second is that
    // tenth plus the remainder of the division, here 0.
    QCOMPARE(s.u16(Field::ImpulsesPerKmA), uint16_t{600});
    QCOMPARE(s.u16(Field::ImpulsesPerKmB), uint16_t{600});
    QCOMPARE(s.u16(Field::WaitSpeedCode), uint16_t{30});
    QCOMPARE(s.u16(Field::WaitPrice), uint16_t{30});
    QCOMPARE(s.u16(Field::BasePrice), uint16_t{100});
    QCOMPARE(s.u16(Field::TimePrice), uint16_t{30});
    // The whole word is compared, so the boarding price sharing it must be 0 and no other flag may
    // be set.
    QCOMPARE(s.u16(Field::BoardingWord), uint16_t(kPullUpBit | kNoModeSwitchBit));
    for (int offset :
         {Field::ZagDistKoeff, Field::NightDistKoeff, Field::ZagTimeKoeff, Field::NightTimeKoeff}) {
        // In hundredths a stored 100 is the neutral coefficient 1,00; the same coefficient in
        // tenths is stored as 10.
        QCOMPARE(s.u8(offset), uint8_t{100});
    }
    QCOMPARE(s.u8(Field::NightStartHour), uint8_t{23});
    QCOMPARE(s.u8(Field::DayStartHour), uint8_t{6});
    QCOMPARE(s.u8(Field::OptionFlags), uint8_t(kRoundUpBit | kTenthsResolutionBit));
    QCOMPARE(s.u8(Field::RoundFactor), uint8_t{0});
    // The price table starts out blank, with neither a start distance nor a price in it.
    QCOMPARE(s.bytes(Field::TravelPoints, 16), QByteArray(16, '\0'));
}

void SettingsBuilderTest::impulses_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<QString>("text");
    // In rejected rows b is a mere filler, as the test compares the words only after an accepted
    // count.
    QTest::addColumn<int>("a");  // -1: rejected
    QTest::addColumn<int>("b");
    QTest::addColumn<QString>("line");
    // The higher limit begins with 4.1: the same text is refused on 4.0 in the next row, and 61001
    // is refused here with the new limit in its line.
    QTest::newRow("61000 on 4.1") << 0x0401 << "61000" << 6100 << 6100 << "";
    QTest::newRow("61000 on 4.0") << 0x0400 << "61000" << -1 << 0 << kCountLine30000;
    QTest::newRow("61001 on 4.1")
        << 0x0401 << "61001" << -1 << 0
        << "Количество импульсов на километр - целое число от 1 до 61000\n";
    // The count is split as 6005 / 10 = 600 and 600 + 5 = 605, so nine times the first word plus
    // the second gives 6005 again.
    QTest::newRow("6005 on 3.0") << 0x0300 << "6005" << 600 << 605 << "";
    // A count below ten leaves the first word at 0 and puts the whole count in the second, so 0
    // there is a valid result.
    QTest::newRow("9 on 1.8") << 0x0108 << "9" << 0 << 9 << "";
    QTest::newRow("0 on 3.0") << 0x0300 << "0" << -1 << 0 << kCountLine30000;
    QTest::newRow("12,5 on 2.5") << 0x0205 << "12,5" << -1 << 0 << kCountLine30000;
}

void SettingsBuilderTest::impulses() {
    QFETCH(int, fw);
    QFETCH(QString, text);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QString, line);
    EditorRig rig = shown(static_cast<uint16_t>(fw), 0);
    // A copy taken before the build, to prove that a refused build changes nothing in the stored
    // block.
    const SettingsBlock before = rig.settings();
    rig.form().editCount = text;
    const bool built = rig.build();
    QCOMPARE(built, a >= 0);
    QCOMPARE(rig.rejected("editCount"), a < 0);
    if (a >= 0) {
        QCOMPARE(rig.messages(), QStringList());
        QCOMPARE(rig.settings().u16(Field::ImpulsesPerKmA), uint16_t(a));
        QCOMPARE(rig.settings().u16(Field::ImpulsesPerKmB), uint16_t(b));
        return;
    }
    QCOMPARE(rig.messages(), QStringList{line});
    QCOMPARE(rig.settings(), before);
    // The same rig is used again, so this also shows that a good text clears the red mark left by
    // the bad one.
    rig.form().editCount = QStringLiteral("6000");
    QVERIFY(rig.build());
    QVERIFY(!rig.rejected("editCount"));
}

// The speed code depends on the impulse count, so the test pins down which count is used when the
// typed one is refused and when it is accepted.
void SettingsBuilderTest::rejectedImpulsesKeepStoredPairForSpeed() {
    SettingsBlock block = currentBlock();
    SetImpulsesPerKm(block, 5000);
    EditorRig rig = shown(0x0401, 0, block);
    rig.form().editCount = QStringLiteral("abc");
    rig.form().editWaitSpeed = QStringLiteral("20");
    QString errors;
    // workCopy hands back the block even when there are errors, which lets the test see what the
    // later steps did after the count was refused.
    SettingsBlock work = rig.workCopy(&errors);
    QCOMPARE(errors,
             QStringLiteral("Количество импульсов на километр - целое число от 1 до 61000\n"));
    // The stored 5000 is used: 20 * 5000 / 3600 is about 27,8, which gives 28. A count of 6000
    // would have given about 33.
    QCOMPARE(work.u16(Field::WaitSpeedCode), uint16_t{28});

    rig.form().editCount = QStringLiteral("6000");
    rig.form().editWaitSpeed = QStringLiteral("10");
    // The error text from the first call must be gone afterwards, so workCopy has to replace the
    // string and not add to it.
    work = rig.workCopy(&errors);
    QVERIFY(errors.isEmpty());
    // Now the typed 6000 counts and not the stored 5000: 10 * 6000 / 3600 is about 16,7, giving
    // 17, where 5000 would give about 14.
    QCOMPARE(work.u16(Field::WaitSpeedCode), uint16_t{17});
}

void SettingsBuilderTest::waitSpeedLimit() {
    SettingsBlock block = currentBlock();
    // An arbitrary code that the shown speed is not expected to matter for: if it is still 77
    // after the refusal, the step left the field alone.
    block.setU16(Field::WaitSpeedCode, 77);
    EditorRig rig = shown(0x0300, 0, block);
    rig.form().editWaitSpeed = QStringLiteral("191");
    QString errors;
    SettingsBlock work = rig.workCopy(&errors);
    QCOMPARE(errors, QStringLiteral("Мин. скорость движения - целое число от 0 до 190\n"));
    QCOMPARE(work.u16(Field::WaitSpeedCode), uint16_t{77});
    rig.form().editWaitSpeed = QStringLiteral("190");
    work = rig.workCopy(&errors);
    QVERIFY(errors.isEmpty());
    // The count was not typed in this test, so the 6000 here has to match the one currentBlock
    // holds.
    QCOMPARE(work.u16(Field::WaitSpeedCode), WaitSpeedCodeFor(6000, 190));
}

void SettingsBuilderTest::travelRowsBeyondCountAreZero() {
    SettingsBlock block = currentBlock();
    block.setU16(travelStartDistOffset(0), 10);
    block.setU16(travelPriceOffset(0), 120);
    // A start distance of 0 ends the table at this entry, even though it has a price and the
    // entries after it are filled in.
    block.setU16(travelStartDistOffset(1), 0);
    block.setU16(travelPriceOffset(1), 77);
    block.setU16(travelStartDistOffset(2), 30);
    block.setU16(travelPriceOffset(2), 99);
    block.setU16(travelStartDistOffset(3), 40);
    block.setU16(travelPriceOffset(3), 88);
    EditorRig rig = shown(0x0401, kTenthsResolutionBit, block);
    // One used entry gives three rows, while oneTravelRowMaxPriceMessage gets six from a full
    // table.
    QCOMPARE(rig.travelRowCount(), uint8_t{3});
    QVERIFY(rig.build());
    const SettingsBlock& s = rig.settings();
    QCOMPARE(s.u16(travelStartDistOffset(0)), uint16_t{10});
    QCOMPARE(s.u16(travelPriceOffset(0)), uint16_t{120});
    // The twelve bytes from entry 1 onwards are cleared, which takes away the stray price 77 and
    // the complete entries with prices 99 and 88.
    QCOMPARE(s.bytes(travelStartDistOffset(1), 12), QByteArray(12, '\0'));
}

void SettingsBuilderTest::nightOrder_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<QString>("night");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("errors");
    QTest::newRow("2.5: 23-6") << 0x0205 << "23"
                               << "6"
                               << "";
    // The order is checked on 2.5 and 2.6 but no longer on 3.0, where the same hours 1 and 6 build
    // without a line.
    QTest::newRow("2.5: 1-6") << 0x0205 << "1"
                              << "6" << kNightOrder;
    QTest::newRow("2.6: 1-6") << 0x0206 << "1"
                              << "6" << kNightOrder;
    // Equal hours pass; the order line appears when the night hour is the smaller one.
    QTest::newRow("2.5: 6-6") << 0x0205 << "6"
                              << "6"
                              << "";
    QTest::newRow("3.0: 1-6") << 0x0300 << "1"
                              << "6"
                              << "";
    // The refused 24 leaves the stored night hour of 23 in place, and 23 against 6 raises no order
    // line on top.
    QTest::newRow("2.5: 24 keeps 23") << 0x0205 << "24"
                                      << "6"
                                      << "Час - целое число от 0 до 23\n";
    // Both boxes are refused with the same line, so it appears twice, as the line does not say
    // which hour is meant.
    QTest::newRow("2.5: 7,5 and -1")
        << 0x0205 << "7,5"
        << "-1"
        << "Час - целое число от 0 до 23\nЧас - целое число от 0 до 23\n";
    // Were the refused 24 compared with 23, an order line would follow the hour line; its absence
    // shows that the bad text does not reach the order check.
    QTest::newRow("2.5: kept 23 before 24") << 0x0205 << "23"
                                            << "24"
                                            << "Час - целое число от 0 до 23\n";
}

void SettingsBuilderTest::nightOrder() {
    QFETCH(int, fw);
    QFETCH(QString, night);
    QFETCH(QString, day);
    QFETCH(QString, errors);
    EditorRig rig = shown(static_cast<uint16_t>(fw));
    rig.form().editNightStartHour = night;
    rig.form().editDayStartHour = day;
    QString text;
    rig.workCopy(&text);
    QCOMPARE(text, errors);
    // A broken order marks both boxes red, since either hour could be changed to mend it, while an
    // hour out of range marks just its own box.
    const bool orderBroken = errors == kNightOrder;
    QCOMPARE(rig.rejected("editNightStartHour"), orderBroken || night == "24" || night == "7,5");
    QCOMPARE(rig.rejected("editDayStartHour"), orderBroken || day == "-1" || day == "24");
}

void SettingsBuilderTest::rejectedCoefficientSuppressesMaxPrice() {
    SettingsBlock block = currentBlock();
    block.setU16(Field::BasePrice, 999);  // 99,9 with 1,1 exceeds the limit
    block.setU16(travelStartDistOffset(0), 10);
    block.setU16(travelPriceOffset(0), 999);
    EditorRig rig = shown(0x0300, kTenthsResolutionBit, block);
    rig.form().editZagDistKoeff = QStringLiteral("1,1");
    // This text is just past the limit of 10,0. A refused coefficient leaves no value to multiply
    // by, and it silences the maximum-price check for the kilometre prices too, not just for the
    // night minutes it belongs to.
    rig.form().editNightTimeKoeff = QStringLiteral("10,1");
    QString errors;
    rig.workCopy(&errors);
    QCOMPARE(errors,
             QStringLiteral("Коэффициент для минут ночью - число от 0,0 до 10,0 с шагом 0,1\n"));

    // With this coefficient valid again, the price check runs and finds 99,9 * 1,1 = 109,89, over
    // the limit of 99,9.
    rig.form().editNightTimeKoeff = QStringLiteral("1,0");
    rig.workCopy(&errors);
    // The first section fails, so the travel rows are no longer checked.
    QCOMPARE(errors, maxPriceLine("99,9", "поездки (часть 1)", "руб./км"));
}

void SettingsBuilderTest::oneTravelRowMaxPriceMessage() {
    SettingsBlock block = currentBlock();
    // The coefficient is in tenths here, so 11 means 1,1.
    block.setU8(Field::ZagDistKoeff, 11);
    for (int entry = 0; entry < kTravelPointCount; ++entry) {
        block.setU16(travelStartDistOffset(entry), static_cast<uint16_t>(10 * (entry + 1)));
        // Entry 0 stays within the limit at 10,0 * 1,1 = 11,0, while the later entries exceed it
        // at 99,9 * 1,1.
        block.setU16(travelPriceOffset(entry), entry == 0 ? 100 : 999);
    }
    EditorRig rig = shown(0x0300, kTenthsResolutionBit, block);
    QCOMPARE(rig.travelRowCount(), uint8_t{6});
    QVERIFY(!rig.build());
    // Part 1 is the base price, so table entry 1 is part 3. The entries after it are over the
    // limit as well, but the first one found is the one reported.
    QCOMPARE(rig.messages(), QStringList{maxPriceLine("99,9", "поездки (часть 3)", "руб./км")});
}

void SettingsBuilderTest::earlierLinesDoNotSuppressMaxPrice() {
    SettingsBlock block = currentBlock();
    block.setU16(Field::BasePrice, 999);
    block.setU16(Field::WaitPrice, 999);
    block.setU8(Field::ZagDistKoeff, 11);
    block.setU8(Field::ZagTimeKoeff, 11);
    EditorRig rig = shown(0x0300, kTenthsResolutionBit, block);
    // A bad count does not stop the price check, unlike a refused coefficient, because prices and
    // coefficients are still known.
    rig.form().editCount = QStringLiteral("0");
    QString errors;
    rig.workCopy(&errors);
    // The kilometre and waiting prices are separate checks, so each adds its own line, after the
    // count line of the earlier step.
    QCOMPARE(errors, kCountLine30000 + maxPriceLine("99,9", "поездки (часть 1)", "руб./км") +
                         maxPriceLine("99,9", "простоя", "руб./мин"));
}

// On 2.5 the limit is 65,5 and not 99,9: a price of 656 tenths is refused, and 655, exactly at the
// limit, passes.
void SettingsBuilderTest::maxPriceOn25() {
    SettingsBlock block = currentBlock();
    block.setU16(Field::BasePrice, 656);
    EditorRig rig = shown(0x0205, 0, block);
    QString errors;
    rig.workCopy(&errors);
    QCOMPARE(errors,
             QStringLiteral("Максимальная цена поездки (часть 1) (с учетом коэффициентов) должна "
                            "быть меньше 65,5руб./км\nУменьшите цену поездки (часть 1) и/или "
                            "соответствующие коэффициенты\n"));
    // The build reads the form's text, so after changing the stored price directly the block has
    // to be shown again before it counts.
    rig.settings().setU16(Field::BasePrice, 655);
    rig.showAgain();
    rig.workCopy(&errors);
    QVERIFY(errors.isEmpty());
}

void SettingsBuilderTest::fineResolutionChecksOnlyTravelRows() {
    SettingsBlock block = currentBlock();
    block.setU16(Field::BasePrice, 999);
    // These prices are far beyond the limit once multiplied, as 99,9 * 2,55 is about 254,7, and
    // still raise no line, because without travel rows there is nothing to check at this
    // resolution.
    block.setU16(Field::WaitPrice, 9999);
    for (int offset :
         {Field::ZagDistKoeff, Field::NightDistKoeff, Field::ZagTimeKoeff, Field::NightTimeKoeff}) {
        block.setU8(offset, 255);
    }
    EditorRig rig = shown(0x0401, kTenthsResolutionBit, block);
    // Makes sure the rig really works in hundredths; in tenths the same byte would read 25,5 and
    // the test would prove something else.
    QCOMPARE(rig.form().editZagDistKoeff, QStringLiteral("2,55"));
    QString errors;
    SettingsBlock work = rig.workCopy(&errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QCOMPARE(work.u8(Field::ZagDistKoeff), uint8_t{255});

    rig.settings().setU16(travelStartDistOffset(0), 10);
    // One travel row with the same price as the base is enough to bring the line, and it names
    // part 2, not part 1.
    rig.settings().setU16(travelPriceOffset(0), 999);
    rig.showAgain();
    rig.workCopy(&errors);
    QCOMPARE(errors, maxPriceLine("99,9", "поездки (часть 2)", "руб./км"));

    // As hundredths this is 256, one more than a byte can hold. The travel row is still too dear,
    // but the refused coefficient silences the price line.
    rig.form().editZagDistKoeff = QStringLiteral("2,56");
    rig.workCopy(&errors);
    QCOMPARE(errors,
             QStringLiteral("Коэффициент для километров загородом - число от 0,00 до 2,55\n"));
}

void SettingsBuilderTest::everyBadFieldInOneMessage() {
    // With flags 0 the coefficients on 4.1 are in tenths, which is why the expected line below
    // gives 0,0 to 10,0 and not the hundredths range.
    EditorRig rig = shown(0x0401, 0);
    SettingsForm& f = rig.form();
    // The texts here sit just outside their ranges, such as 191 against 190, 820 against 819, 2001
    // against 2000 and 6554 against 6553, so a limit moved by one would be noticed.
    f.editCount = QStringLiteral("0");
    f.editWaitSpeed = QStringLiteral("191");
    f.editAltPriceBoarding = QStringLiteral("820");
    f.editPriceWait = QStringLiteral("1000");
    f.editNightDistKoeff = QStringLiteral("10,1");
    f.editNightStartHour = QStringLiteral("24");
    rig.setRound(true);
    f.editRoundFactor = QStringLiteral("1");
    f.editPriceTime = QStringLiteral("1000,0");
    f.editPreStandstillWaitSec = QStringLiteral("2001");
    f.editMinTravelPriceGor = QStringLiteral("6554");
    f.editMinTravelPriceFreeDistanceZag = QStringLiteral("100");
    const SettingsBlock before = rig.settings();
    QVERIFY(!rig.build());
    // The list has a single element: the lines are gathered into one message in the order of the
    // build steps, and changing that order breaks the comparison.
    QCOMPARE(rig.messages(),
             QStringList{QStringLiteral(
                 "Количество импульсов на километр - целое число от 1 до 61000\n"
                 "Мин. скорость движения - целое число от 0 до 190\n"
                 "Цена посадки - целое число от 0 до 819\n"
                 "Цена простоя - число от 0,0 до 999,9 с шагом 0,1\n"
                 "Коэффициент для километров ночью - число от 0,0 до 10,0 с шагом 0,1\n"
                 "Час - целое число от 0 до 23\n"
                 "Округление может производиться до числа - целое число от 2 до 255\n"
                 "Цена минуты пути в повременном режиме - число от 0,0 до 999,9 с шагом 0,1\n"
                 "Задержка перед включением простоя - целое число от 0 до 2000\n"
                 "Цена минимальной поездки в городе - целое число от 0 до 6553\n"
                 "Максимальный путь за минимальную цену поездки загородом - число от 0,0 до "
                 "99,9 с шагом 0,1\n")});
    // Nothing is written even though the other fields were valid, so a build is stored whole or
    // not at all.
    QCOMPARE(rig.settings(), before);
    for (const char* box : {"editCount", "editWaitSpeed", "editAltPriceBoarding", "editPriceWait",
                            "editNightDistKoeff", "editNightStartHour", "editRoundFactor",
                            "editPriceTime", "editPreStandstillWaitSec", "editMinTravelPriceGor",
                            "editMinTravelPriceFreeDistanceZag"}) {
        QVERIFY2(rig.rejected(QLatin1String(box)), box);
    }
    // The hour line does not name its box, so this shows that the mark went to the night hour
    // alone.
    QVERIFY(!rig.rejected("editDayStartHour"));
}

// A box whose text is not a number is refused with its usual line and stays red; the
// stored value is kept. An empty decimal box reads as 0.
void SettingsBuilderTest::textThatIsNotANumber_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");  // empty: accepted
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("stored");  // the field's value afterwards (one byte or a word)
    const QString waitPrice = QStringLiteral("Цена простоя - число от 0,0 до 999,9 с шагом 0,1\n");
    QTest::newRow("4.1 wait price abc") << 0x0401 << "editPriceWait"
                                        << "abc" << waitPrice << int(Field::WaitPrice) << 30;
    // The last character is the letter O and not a zero; the number must not be read up to the
    // first bad character.
    QTest::newRow("4.1 wait price 1O") << 0x0401 << "editPriceWait"
                                       << "1O" << waitPrice << int(Field::WaitPrice) << 30;
    QTest::newRow("4.1 wait price 5 руб.") << 0x0401 << "editPriceWait"
                                           << "5 руб." << waitPrice << int(Field::WaitPrice) << 30;
    // The stored 30 becomes 0 here, so an empty box is a change of value and not a request to keep
    // the old one.
    QTest::newRow("4.1 wait price empty") << 0x0401 << "editPriceWait"
                                          << ""
                                          << "" << int(Field::WaitPrice) << 0;
    QTest::newRow("4.1 time price abc")
        << 0x0401 << "editPriceTime"
        << "abc"
        << "Цена минуты пути в повременном режиме - число от 0,0 до 999,9 с шагом 0,1\n"
        << int(Field::TimePrice) << 30;
    QTest::newRow("4.1 hundredths coefficient 1O")
        << 0x0401 << "editZagDistKoeff"
        << "1O"
        << "Коэффициент для километров загородом - число от 0,00 до 2,55\n"
        << int(Field::ZagDistKoeff) << 100;
    // On 3.0 the coefficient is in tenths, so the kept value is 10, where the 4.1 rows expect 100
    // for the same 1,0.
    QTest::newRow("3.0 tenths coefficient x")
        << 0x0300 << "editNightDistKoeff"
        << "x"
        << "Коэффициент для километров ночью - число от 0,0 до 10,0 с шагом 0,1\n"
        << int(Field::NightDistKoeff) << 10;
    QTest::newRow("4.1 min trip distance 1,5 км")
        << 0x0401 << "editMinTravelPriceFreeDistanceGor"
        << "1,5 км"
        << "Максимальный путь за минимальную цену поездки в городе - число от 0,0 до 99,9 с "
           "шагом 0,1\n"
        << int(Field::MinTripDistGor) << 0;
    // The text is far longer than any accepted number but its value is 5, so length alone must not
    // refuse it.
    QTest::newRow("4.1 delay with leading zeros") << 0x0401 << "editPreStandstillWaitSec"
                                                  << "0000000000000000000005"
                                                  << "" << int(Field::PreStandstillSecWide) << 5;
    QTest::newRow("1.8 halves wait price abc")
        << 0x0108 << "editPriceWait"
        << "abc"
        << "Цена простоя - число от 0,0 до 100,0 с шагом 0,5\n"
        << int(Field::WaitPrice) << 30;
    QTest::newRow("1.8 halves wait price 2,5O")
        << 0x0108 << "editPriceWait"
        << "2,5O"
        << "Цена простоя - число от 0,0 до 100,0 с шагом 0,5\n"
        << int(Field::WaitPrice) << 30;
    // On 1.8 the price is stored in halves, so 2,5 becomes 5.
    QTest::newRow("1.8 halves wait price 2,5") << 0x0108 << "editPriceWait"
                                               << "2,5"
                                               << "" << int(Field::WaitPrice) << 5;
    // A number the step cannot hold would be changed without a word: refused instead.
    QTest::newRow("4.1 wait price 5,04") << 0x0401 << "editPriceWait"
                                         << "5,04" << waitPrice << int(Field::WaitPrice) << 30;
    QTest::newRow("4.1 wait price 1e1") << 0x0401 << "editPriceWait"
                                        << "1e1" << waitPrice << int(Field::WaitPrice) << 30;
    // A trailing zero adds nothing that tenths cannot hold, so this is accepted as 51, while 5,04
    // above is refused.
    QTest::newRow("4.1 wait price 5,10 holds 5,1") << 0x0401 << "editPriceWait"
                                                   << "5,10"
                                                   << "" << int(Field::WaitPrice) << 51;
    // Three decimals are one too many for hundredths, although 1,201 lies well inside the range.
    QTest::newRow("4.1 hundredths coefficient 1,201")
        << 0x0401 << "editZagDistKoeff"
        << "1,201"
        << "Коэффициент для километров загородом - число от 0,00 до 2,55\n"
        << int(Field::ZagDistKoeff) << 100;
    QTest::newRow("3.0 tenths coefficient 1,25")
        << 0x0300 << "editNightDistKoeff"
        << "1,25"
        << "Коэффициент для километров ночью - число от 0,0 до 10,0 с шагом 0,1\n"
        << int(Field::NightDistKoeff) << 10;
    // Exponent notation is refused here too, although 1e1 is 10 and would fit the range and the
    // step.
    QTest::newRow("1.8 halves wait price 1e1")
        << 0x0108 << "editPriceWait"
        << "1e1"
        << "Цена простоя - число от 0,0 до 100,0 с шагом 0,5\n"
        << int(Field::WaitPrice) << 30;
}

void SettingsBuilderTest::textThatIsNotANumber() {
    QFETCH(int, fw);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, line);
    QFETCH(int, offset);
    QFETCH(int, stored);
    // On 4.1 this flag together with the coefficients of 100 set below gives a form in hundredths
    // reading 1,00, which the 4.1 coefficient rows rely on as the kept value.
    const uint8_t flags = fw == 0x0401 ? kTenthsResolutionBit : 0;
    SettingsBlock block = currentBlock();
    if (fw == 0x0401) {
        for (int coefficient : {Field::ZagDistKoeff, Field::NightDistKoeff, Field::ZagTimeKoeff,
                                Field::NightTimeKoeff})
            block.setU8(coefficient, 100);
    }
    EditorRig rig = shown(static_cast<uint16_t>(fw), flags, block);
    QString SettingsForm::*member = TextBox(box);
    // Stops on a misspelt box name in the table before the null member is used.
    QVERIFY(member);
    rig.form().*member = text;
    const bool built = rig.build();
    QCOMPARE(built, line.isEmpty());
    QCOMPARE(rig.messages(), line.isEmpty() ? QStringList() : QStringList{line});
    // The legacy check of the wait price in halves leaves the box colour as it is.
    if (fw == 0x0108)
        QVERIFY(!rig.checkedLast(box));
    else
        QCOMPARE(rig.rejected(box), !line.isEmpty());
    // Says which of the table's offsets are single bytes. A new row for another one-byte field has
    // to be added here, or its neighbour would be read along with it.
    const bool word = offset != Field::ZagDistKoeff && offset != Field::NightDistKoeff;
    QCOMPARE(word ? int(rig.settings().u16(offset)) : int(rig.settings().u8(offset)), stored);
}

void SettingsBuilderTest::untouchedRegions() {
    // One firmware from before the current layout and one that uses it, since they keep different
    // regions.
    for (uint16_t fw : {uint16_t{0x0108}, uint16_t{0x0401}}) {
        SettingsBlock block = currentBlock();
        // Each byte gets its own position as its value, so a region that was shifted or partly
        // overwritten would differ from the original.
        for (int i = Field::FiscCntPrice; i < Field::TravelPoints; ++i) block.setU8(i, uint8_t(i));
        for (int i = Field::PasswordField; i < Field::PreStandstillSec; ++i)
            block.setU8(i, uint8_t(0xA0 + i));
        // Differs from the 7000 typed below, so a build that wrote the typed count into the
        // measured one would be caught.
        block.setU16(Field::MeasuredImpulsesPerKm, 6123);
        block.setFirmwareWord(fw);
        EditorRig rig = shown(fw, 0, block);
        rig.form().editCount = QStringLiteral("7000");
        QVERIFY(rig.build());
        const SettingsBlock& s = rig.settings();
        // The comparison is with the local block, which the rig's build does not alter, so it
        // still holds the bytes as prepared.
        QCOMPARE(s.region(Regions::Counter), block.region(Regions::Counter));
        QCOMPARE(s.region(Regions::password), block.region(Regions::password));
        QCOMPARE(s.u16(Field::MeasuredImpulsesPerKm), uint16_t{6123});
        QCOMPARE(s.firmwareWord(), fw);
        QCOMPARE(s.bytes(76, 2), QByteArray(2, '\0'));
        // Reads the count back from its two stored words, which shows that the build did take
        // effect around the untouched regions.
        QCOMPARE(ImpulsesPerKm(s), 7000u);
        // Of the two firmwares just 1.8 gets here; on 4.1 these regions belong to the form and may
        // change in a build.
        if (fw < 0x0205) {  // the current layout's regions are kept as read
            QCOMPARE(s.region(Regions::Option), block.region(Regions::Option));
            QCOMPARE(s.region(Regions::TravelPoints), block.region(Regions::TravelPoints));
            QCOMPARE(s.region(Regions::Extra), block.region(Regions::Extra));
        }
    }
}

QTEST_GUILESS_MAIN(SettingsBuilderTest)
#include "tst_settingsbuilder.moc"
