// The settings form without a window: showing a block, building it back with the
// window's checks, error lines and marks, the gating of each firmware, and the
// resolution and currency choices carried between reads.

#include <QLocale>
#include <QTest>

#include "core/firmware.h"
#include "form/settingseditor.h"
#include "sim/defaultmemory.h"

using namespace zr58;

namespace {

// Drives the settings editor as plain data and compares what comes out with exact texts, bytes and
// marks. The helpers supply a simulated taximeter's memory for a firmware word and an editor that
// has already shown it. Tests then change boxes or settings bytes, call one editor operation, and
// read the form, the state, the queued messages and the box marks. Taking messages or marks
// empties their queue, so where a test takes them decides which operation the next check covers.
// Each test builds its own editors, and the tests share only the default locale, set once before
// them.
QList<uint16_t> knownFirmware() {
    QList<uint16_t> words;
    // The counter is an int, wider than the 16-bit firmware word, so the increment cannot wrap
    // round whatever the upper limit is.
    for (int w = 0x0100; w <= kNewestSupported; ++w) {
        // The loop walks every number in the range, and words that are not valid versions are
        // dropped here, so a newly supported firmware gets its round trip row without an edit to
        // this test.
        if (IsValidFirmwareVersion(static_cast<uint16_t>(w))) words << static_cast<uint16_t>(w);
    }
    return words;
}

// Only the firmware is chosen; the other simulator options keep their defaults. Tests that depend
// on a particular setting must therefore write it into the block themselves.
SettingsBlock taximeterMemory(uint16_t fw) {
    sim::Options options;
    options.firmware = fw;
    return sim::defaultMemory(options);
}

// An editor that has shown `block` as read from a taximeter of firmware fw.
SettingsEditor shownFor(uint16_t fw, const SettingsBlock& block) {
    // The version and the block must both be in the state before the showing, which works from
    // them. Messages and marks raised by the showing are left queued, so a caller that wants only
    // those of a later step has to take them first.
    SettingsEditor editor;
    editor.state().FwVersion = fw;
    editor.state().settings = block;
    editor.ShowSettingsBlock();
    return editor;
}

QString fieldName(const FieldMark& mark) { return mark.name; }

// Reduces the marks to the names of refused boxes, in the order of their first refusal. Accepted
// marks are skipped, and a box refused twice is listed once, so the result can be compared
// directly with a row's expected list.
QStringList rejectedOf(const QList<FieldMark>& marks) {
    QStringList names;
    for (const FieldMark& mark : marks) {
        if (!mark.accepted && !names.contains(mark.name)) names << mark.name;
    }
    return names;
}

// Turns a box name from a data row into a pointer to the form's text member, so one test body can
// type into different boxes. An unlisted name gives a null member pointer, which must not be
// applied to a form: names used in the rows have to be in FormTextBoxes().
QString SettingsForm::*TextBox(const QString& name) {
    for (const FormTextBox& box : FormTextBoxes()) {
        if (QLatin1String(box.name) == name) return box.member;
    }
    return nullptr;
}

}  // namespace

// Qt Test runs the private slots as tests, feeds each slot the rows of the slot with the same name
// plus _data, and runs initTestCase once before them all. The class has Q_OBJECT in a .cpp file,
// so the generated .moc must be included after it.
class SettingsEditorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts use the Russian decimal comma, as in "1,50"; without a fixed default
    // locale the results could follow the settings of the machine running the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // What a taximeter holds comes back unchanged from its form, byte for byte over what
    // the firmware saves; 3.0 in whole units switches the mode switch off on purpose.
    void roundTrip_data() {
        QTest::addColumn<uint16_t>("fw");
        for (uint16_t fw : knownFirmware())
            QTest::newRow(qPrintable(FirmwareVersionText(fw))) << fw;
    }
    void roundTrip() {
        QFETCH(uint16_t, fw);
        const SettingsBlock block = taximeterMemory(fw);
        SettingsEditor editor = shownFor(fw, block);
        // Taking the messages here separates the two steps: this check covers the showing, the one
        // after the build covers the build alone.
        QCOMPARE(editor.takeMessages(), QStringList());
        QVERIFY(editor.BuildSettingsBlock());
        QCOMPARE(editor.takeMessages(), QStringList());
        QCOMPARE(rejectedOf(editor.takeMarks()), QStringList());

        SettingsBlock expected = block;
        if (fw == 0x0300 && !block.optionFlag(kTenthsResolutionBit)) {
            // The bit is added with OR because the same word also holds the boarding price, which
            // must come back unchanged.
            expected.setU16(Field::BoardingWord,
                            expected.u16(Field::BoardingWord) | kNoModeSwitchBit);
        }
        // Firmware that shows no rounding choice keeps the rounding direction's bit as read.
        const int length = FirmwareRules(fw).saveLength();
        // The comparison stops at the length this firmware saves, so bytes beyond it are not
        // checked. Going byte by byte lets a failure name the offset.
        for (int i = 0; i < length; ++i) {
            QVERIFY2(editor.state().settings.u8(i) == expected.u8(i),
                     qPrintable(QStringLiteral("byte %1").arg(i)));
        }
        // A second showing of the built block gives the same form.
        const SettingsForm first = editor.form();
        // The form was copied first because this call fills it again. The block shown now is the
        // built one, so a setting that changed its look on the way through the build would show up
        // as a difference.
        editor.ShowSettingsBlock();
        QVERIFY(editor.form() == first);
    }

    // The boxes of a current-layout block as a 4.1 taximeter's memory shows them.
    void showsTheBoxes() {
        SettingsBlock block = taximeterMemory(0x0401);
        // The whole option byte is replaced, not merged, so flags from the default memory cannot
        // influence the result. The currency index sits in the upper part of the byte, hence the
        // shift.
        block.setU8(Field::OptionFlags,
                    kTenthsResolutionBit | kTimeOnlyBit | (1 << kCurrencyIndexShift));
        // With the tenths bit set the coefficient counts hundredths: 150 is shown as "1,50". The
        // trip price below counts tenths but is shown in whole units: 1230 becomes "123".
        block.setU8(Field::ZagDistKoeff, 150);
        block.setU16(Field::MinTripPriceGor, 1230);
        const SettingsEditor editor = shownFor(0x0401, block);
        const SettingsForm& f = editor.form();
        QCOMPARE(f.editZagDistKoeff, QStringLiteral("1,50"));
        QCOMPARE(f.editMinTravelPriceGor, QStringLiteral("123"));
        QVERIFY(f.radioTimeOnly);
        QCOMPARE(f.radioTarifResolution, SettingsForm::kTenthsItem);
        QCOMPARE(f.comboCurrency, uint8_t{1});
        QCOMPARE(editor.state().CurrencyUnit, QStringLiteral("тенге"));
        QVERIFY(!editor.state().IsOnes);
    }

    // One bad box gives the window's exact error line and marks exactly that box; the
    // settings stay as they were.
    void buildRefuses_data() {
        QTest::addColumn<uint16_t>("fw");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("errors");
        QTest::addColumn<QStringList>("rejected");
        // Fixes the column order in one place; the streamed values must match the types and order
        // of the columns declared above.
        const auto row = [](const char* name, uint16_t fw, const char* box, const QString& text,
                            const QString& errors, QStringList rejected) {
            QTest::newRow(name) << fw << QString::fromLatin1(box) << text << errors << rejected;
        };
        row("4.1 impulses 0", 0x0401, "editCount", "0",
            "Количество импульсов на километр - целое число от 1 до 61000\n", {"editCount"});
        // 61000 is the top of the range on 4.1 but lies above the 30000 of 4.0, so this row fails
        // if the two firmwares ever share one limit.
        row("4.0 impulses 61000", 0x0400, "editCount", "61000",
            "Количество импульсов на километр - целое число от 1 до 30000\n", {"editCount"});
        row("1.1 city price", 0x0101, "editPriceGorod", "101",
            "Цена в городе - целое число от 0 до 100\n", {"editPriceGorod"});
        // 3,3 lies inside the range but between the steps 3,0 and 3,5. The error line is expected
        // without a red box, so the rejected list is empty.
        row("1.8 wait price halves", 0x0108, "editPriceWait", "3,3",
            "Цена простоя - число от 0,0 до 100,0 с шагом 0,5\n", {});
        row("2.5 boarding", 0x0205, "editAltPriceBoarding", "66",
            "Цена посадки - целое число от 0 до 65\n", {"editAltPriceBoarding"});
        row("3.7 standstill", 0x0307, "editPreStandstillWaitSec", "2001",
            "Задержка перед включением простоя - целое число от 0 до 2000\n",
            {"editPreStandstillWaitSec"});
        // One second above the limit of 60 on 3.6; the same 61 would be within the 2000 allowed on
        // 3.7, which the row above tests with 2001.
        row("3.6 standstill", 0x0306, "editPreStandstillWaitSec", "61",
            "Задержка перед включением простоя - целое число от 0 до 60\n",
            {"editPreStandstillWaitSec"});
        row("4.1 hour", 0x0401, "editNightStartHour", "24", "Час - целое число от 0 до 23\n",
            {"editNightStartHour"});
        // The hour 1 is valid by itself; the refusal comes from comparing it with the other hour,
        // so both boxes are marked. The row needs the default memory's night to end at 1 or later.
        // Unlike the range lines, this text has no line break at its end.
        row("2.5 night order", 0x0205, "editNightStartHour", "1",
            "Час начала ночи должен быть больше часа конца ночи",
            {"editNightStartHour", "editDayStartHour"});
        row("3.4 minimum trip distance", 0x0304, "editMinTravelPriceFreeDistanceZag", "100,0",
            "Максимальный путь за минимальную цену поездки загородом - число от 0,0 до 99,9 с "
            "шагом 0,1\n",
            {"editMinTravelPriceFreeDistanceZag"});
        // Text that is no number gets the same line as a number out of range.
        row("4.1 time price", 0x0401, "editPriceTime", "x",
            "Цена минуты пути в повременном режиме - число от 0,0 до 999,9 с шагом 0,1\n",
            {"editPriceTime"});
    }
    void buildRefuses() {
        QFETCH(uint16_t, fw);
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, errors);
        QFETCH(QStringList, rejected);
        SettingsEditor editor = shownFor(fw, taximeterMemory(fw));
        // A copy, taken before the build, so that the last check can show that a refused build
        // wrote nothing, not even the boxes that passed.
        const SettingsBlock before = editor.state().settings;
        editor.form().*TextBox(box) = text;
        // Drops the marks left by the showing, so only those of the build are compared. Messages
        // are not dropped: the single expected entry also requires the showing to have raised
        // none.
        editor.takeMarks();
        QVERIFY(!editor.BuildSettingsBlock());
        QCOMPARE(editor.takeMessages(), QStringList{errors});
        QCOMPARE(rejectedOf(editor.takeMarks()), rejected);
        QVERIFY(editor.state().settings == before);
    }

    // The "V" button multiplies the two boxes; numbers of up to 18 digits whose product
    // has no 64-bit form are refused with the error line of the box out of its range,
    // and the wait price stays.
    void waitPriceProposal_data() {
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("error");
        const QString speedLine =
            QStringLiteral("Мин. скорость движения - целое число от 0 до 190\n");
        const QString priceLine = QStringLiteral("Цена в городе - целое число от 0 до 100\n");
        // Eighteen nines still fit a signed 64-bit integer, whose maximum has 19 digits. The boxes
        // can therefore be read as numbers, and it is the multiplication that has no result.
        const QString nines(18, QLatin1Char('9'));
        // 27 × 10 / 60 = 4,5.
        QTest::newRow("27 x 10") << "27"
                                 << "10"
                                 << "4,5" << QString();
        // Both the speed of 60000 and its product with 100 are fine for 64 bits, and 60000 × 100 /
        // 60 = 100000 is proposed although 190 is the highest speed the error line allows. The
        // ranges matter only once the product does not fit.
        QTest::newRow("large, still a product") << "60000"
                                                << "100"
                                                << "100000" << QString();
        // 3037000499² / 60 held in single precision is 153722875298185216, shown in its
        // shortest form.
        QTest::newRow("largest product") << "3037000499"
                                         << "3037000499"
                                         << "153722875298185200" << QString();
        // 100 is the highest allowed price, so only the speed is blamed for the product that does
        // not fit. The next row mirrors this with 190, the highest allowed speed.
        QTest::newRow("speed of 18 digits") << nines << "100" << QString() << speedLine;
        QTest::newRow("price of 18 digits") << "190" << nines << QString() << priceLine;
        QTest::newRow("both of 18 digits") << nines << nines << QString() << speedLine + priceLine;
        // The product is far below the smallest 64-bit value, so overflow has to be caught in the
        // negative direction too.
        QTest::newRow("negative, 18 digits")
            << "-" + nines << nines << QString() << speedLine + priceLine;
        // 3037000500² is 9223372037000250000, just above the 64-bit maximum of
        // 9223372036854775807, while the square of 3037000499 still fits. The two rows together
        // pin the exact border.
        QTest::newRow("just past the product")
            << "3037000500"
            << "3037000500" << QString() << speedLine + priceLine;
        QTest::newRow("not a number")
            << "x"
            << "10" << QString() << QStringLiteral("'x' не является целым числом");
    }
    void waitPriceProposal() {
        QFETCH(QString, speed);
        QFETCH(QString, price);
        QFETCH(QString, proposed);
        QFETCH(QString, error);
        SettingsEditor editor = shownFor(0x0108, taximeterMemory(0x0108));
        const QString before = editor.form().editPriceWait;
        editor.form().editWaitSpeed = speed;
        editor.form().editPriceGorod = price;

        // The error comes back as the return value, and an empty string means that a price was
        // proposed.
        QCOMPARE(editor.calcWaitPrice(), error);

        // The proposed column counts only in rows without an error; in the others the box must
        // still hold the text it had after the showing.
        QCOMPARE(editor.form().editPriceWait, error.isEmpty() ? proposed : before);
    }

    // Every checked box is marked, so that a corrected box loses its red.
    void acceptedBoxesAreMarked() {
        SettingsEditor editor = shownFor(0x0401, taximeterMemory(0x0401));
        QVERIFY(editor.BuildSettingsBlock());
        QStringList names;
        // Names are gathered from accepted and refused marks alike, since the question is only
        // whether a box was marked. Marks on boxes not listed below do not fail the test.
        for (const FieldMark& mark : editor.takeMarks()) names << fieldName(mark);
        for (const char* box :
             {"editCount", "editWaitSpeed", "editAltPriceBoarding", "editPriceWait",
              "editZagDistKoeff", "editNightTimeKoeff", "editNightStartHour", "editDayStartHour",
              "editPriceTime", "editPreStandstillWaitSec", "editMinTravelPriceZag"}) {
            QVERIFY2(names.contains(QLatin1String(box)), box);
        }
    }

    // Gating as data: what each generation offers.
    void gating_data() {
        QTest::addColumn<uint16_t>("fw");
        QTest::addColumn<bool>("travelPoints");
        QTest::addColumn<bool>("resolutionChoice");
        QTest::addColumn<bool>("timePrice");
        QTest::addColumn<bool>("modeSwitch");
        QTest::addColumn<int>("currencies");
        QTest::addColumn<bool>("rounding");
        QTest::addColumn<bool>("minimumTrip");
        QTest::addColumn<QString>("waitCaption");
        QTest::newRow("1.1") << uint16_t{0x0101} << false << false << false << false << 3 << false
                             << false << "Цена простоя";
        QTest::newRow("2.5") << uint16_t{0x0205} << true << false << false << false << 3 << false
                             << false << "Цена простоя";
        // The number of currencies and the rounding group do not simply grow with the version: 2.7
        // offers two currencies where 2.5 has three, and rounding is present on 3.2, absent on 3.6
        // and back on 4.1. A plain "from version" comparison would not satisfy these rows.
        QTest::newRow("2.7") << uint16_t{0x0207} << true << true << false << false << 2 << true
                             << false << "Цена простоя/ пути";
        QTest::newRow("3.0") << uint16_t{0x0300} << true << true << true << true << 2 << true
                             << false << "Цена простоя";
        QTest::newRow("3.2") << uint16_t{0x0302} << true << true << true << true << 3 << true
                             << false << "Цена простоя";
        QTest::newRow("3.6") << uint16_t{0x0306} << true << true << true << true << 3 << false
                             << true << "Цена простоя";
        QTest::newRow("4.1") << uint16_t{0x0401} << true << true << true << true << 3 << true
                             << true << "Цена простоя";
    }
    void gating() {
        QFETCH(uint16_t, fw);
        QFETCH(bool, travelPoints);
        QFETCH(bool, resolutionChoice);
        QFETCH(bool, timePrice);
        QFETCH(bool, modeSwitch);
        QFETCH(int, currencies);
        QFETCH(bool, rounding);
        QFETCH(bool, minimumTrip);
        QFETCH(QString, waitCaption);
        SettingsEditor editor;
        editor.state().FwVersion = fw;
        // Called directly with nothing but the version set and no block shown, so the result
        // depends on the firmware alone.
        editor.ApplyFirmwareGating();
        const FormGating& g = editor.form().gating;
        QVERIFY(g.firmwareApplied);
        QCOMPARE(g.pnlTravelPoints, travelPoints);
        // The town and out-of-town group and the travel point panel exclude each other, so one
        // column covers both.
        QCOMPARE(g.grpGorzag, !travelPoints);
        QCOMPARE(g.radioTarifResolution, resolutionChoice);
        QCOMPARE(g.groupTimePrice, timePrice);
        QCOMPARE(g.chkChangeMode, modeSwitch);
        QCOMPARE(g.comboCurrencyItems.size(), currencies);
        QCOMPARE(g.groupRound, rounding);
        QCOMPARE(g.groupSetMinPrice, minimumTrip);
        QCOMPARE(g.lblWaitPrice, waitCaption);
        // Gating alone moves nothing into the image.
        QVERIFY(editor.state().settings == SettingsBlock());
    }

    // The user's switch to whole units rescales the prices kept in the image; the
    // program's own switch only follows it.
    void resolutionSwitch() {
        SettingsBlock block = taximeterMemory(0x0401);
        block.setU8(Field::OptionFlags, kTenthsResolutionBit);
        // 250 tenths is 25,0, which has an exact whole form. That lets the switch to whole units
        // and back end at the starting number.
        block.setU16(Field::BasePrice, 250);
        // All four coefficients are set to 1,50 so that each has a form in tenths as well as in
        // hundredths, and none of them can get in the way of the switch.
        for (int offset : {Field::ZagDistKoeff, Field::NightDistKoeff, Field::ZagTimeKoeff,
                           Field::NightTimeKoeff}) {
            block.setU8(offset, 150);
        }
        SettingsEditor editor = shownFor(0x0401, block);
        editor.form().radioTarifResolution = SettingsForm::kWholeUnitsItem;
        // Setting the form's choice does nothing by itself; this call compares it with the state
        // and carries the change out.
        editor.UpdateTariffResolution();
        QVERIFY(editor.state().IsOnes);
        QCOMPARE(editor.state().settings.u16(Field::BasePrice), uint16_t{25});
        QCOMPARE(editor.form().editZagDistKoeff, QStringLiteral("1,5"));
        // The grid holds its own copy of the price and must be rescaled with the image. Row 1 is
        // the first travel point.
        QCOMPARE(editor.form().TravelGrid.row(1).price, uint16_t{25});

        // Back to tenths: 1,5 has a hundredths form, so the switch is taken.
        editor.form().radioTarifResolution = SettingsForm::kTenthsItem;
        editor.UpdateTariffResolution();
        // No messages were taken earlier in this test, so the empty list covers the showing and
        // both switches.
        QCOMPARE(editor.takeMessages(), QStringList());
        QCOMPARE(editor.state().settings.u16(Field::BasePrice), uint16_t{250});
        QCOMPARE(editor.form().editZagDistKoeff, QStringLiteral("1,50"));

        // The program's switch follows without rescaling.
        editor.state().ConvertFlag = false;
        // With ConvertFlag off the same change of choice counts as the program's. IsOnes turns
        // true, but the price stays at 250 instead of becoming 25.
        editor.form().radioTarifResolution = SettingsForm::kWholeUnitsItem;
        editor.UpdateTariffResolution();
        // Put back so that a later change of the choice would count as the user's again.
        editor.state().ConvertFlag = true;
        QVERIFY(editor.state().IsOnes);
        QCOMPARE(editor.state().settings.u16(Field::BasePrice), uint16_t{250});
    }

    // A coefficient beyond 2,55 has no hundredths form: the switch to "0,1" is refused
    // with one message and the choice goes back.
    void fineResolutionRefused() {
        SettingsBlock block = taximeterMemory(0x0401);
        // No tenths bit means whole units, where a coefficient byte counts tenths: 10 is 1,0 and
        // 30 is 3,0.
        block.setU8(Field::OptionFlags, 0);
        for (int offset : {Field::ZagDistKoeff, Field::ZagTimeKoeff, Field::NightTimeKoeff}) {
            block.setU8(offset, 10);
        }
        // 3,0 would need 300 hundredths, and a byte ends at 255. The other three become 100 and
        // fit, so the one expected message must name this coefficient.
        block.setU8(Field::NightDistKoeff, 30);
        SettingsEditor editor = shownFor(0x0401, block);
        editor.form().radioTarifResolution = SettingsForm::kTenthsItem;
        editor.UpdateTariffResolution();
        const QStringList messages = editor.takeMessages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(
                     QStringLiteral("Коэффициент для километров ночью 3,0 больше 2,55")),
                 qPrintable(messages.first()));
        QVERIFY(
            messages.first().endsWith(QStringLiteral("Точность установки тарифов не изменена")));
        QCOMPARE(editor.form().radioTarifResolution, SettingsForm::kWholeUnitsItem);
        QVERIFY(editor.state().IsOnes);
        // The refusal must come before any rescaling: the byte is still 30, and the state still
        // says whole units.
        QCOMPARE(editor.state().settings.u8(Field::NightDistKoeff), uint8_t{30});
    }

    // Currency carried between reads: an unlisted index is kept and written back; "Сумы"
    // falls back to roubles on a firmware without it.
    void currency_data() {
        QTest::addColumn<uint16_t>("fw");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("unit");
        QTest::newRow("4.1 roubles") << uint16_t{0x0401} << 0 << 0 << "руб.";
        QTest::newRow("4.1 sums") << uint16_t{0x0401} << 2 << 2 << "сумов";
        QTest::newRow("3.1 sums") << uint16_t{0x0301} << 2 << 0 << "руб.";
        // The index stays 5 in the form although no listed currency matches it, and only the unit
        // text falls back to roubles.
        QTest::newRow("4.1 unlisted 5") << uint16_t{0x0401} << 5 << 5 << "руб.";
    }
    void currency() {
        QFETCH(uint16_t, fw);
        QFETCH(int, index);
        QFETCH(int, shown);
        QFETCH(QString, unit);
        SettingsBlock block = taximeterMemory(fw);
        // Replaces the whole byte, so the index under test is the only thing that differs between
        // rows of the same firmware.
        block.setU8(Field::OptionFlags,
                    static_cast<uint8_t>(kTenthsResolutionBit | (index << kCurrencyIndexShift)));
        SettingsEditor editor = shownFor(fw, block);
        QCOMPARE(int(editor.form().comboCurrency), shown);
        QCOMPARE(editor.state().CurrencyUnit, unit);
        QVERIFY(editor.BuildSettingsBlock());
        // What is written back is what was shown: 5 stays 5, while index 2 on 3.1 becomes 0 in the
        // block as well.
        QCOMPARE(int(editor.state().settings.currencyIndex()), shown);
    }

    // Travel points out of order are left out with one message per showing.
    void travelOrderOncePerShowing() {
        SettingsBlock block = taximeterMemory(0x0401);
        // 40 and 30 both fall short of the 50 before them, yet only one message may appear.
        block.setU16(travelStartDistOffset(0), 50);
        block.setU16(travelStartDistOffset(1), 40);
        block.setU16(travelStartDistOffset(2), 30);
        SettingsEditor editor = shownFor(0x0401, block);
        QCOMPARE(editor.takeMessages(),
                 QStringList{
                     QStringLiteral("Расстояние в таблице должно возрастать от записи к записи")});
        // The count is one higher than the number of points: the base point and the one at 50 give
        // 3.
        QCOMPARE(editor.form().TravelGrid.travelRowCount(), uint8_t{3});
    }

    // Works through append, edit and delete on one editor, each refused step leaving the grid as
    // it was for the next. The order matters, because the row numbers used later rely on which
    // points were accepted.
    void travelEdits() {
        // The first row of a new editor is at 0,0 km.
        SettingsEditor editor = SettingsEditor::headless();
        QCOMPARE(editor.form().TravelGrid.travelRowCount(), uint8_t{2});
        editor.appendTravelPoint(50, 120);
        // 40 does not exceed the 50 just added, so the point is refused and the grid stays at two
        // points.
        editor.appendTravelPoint(40, 120);
        QCOMPARE(editor.takeMessages(),
                 QStringList{
                     QStringLiteral("Расстояние в таблице должно возрастать от записи к записи")});
        // Row 1 is the first travel point and has to start at 0,0 km, so a start of 10 is refused.
        editor.editTravelPoint(1, 10, 100);
        QCOMPARE(editor.takeMessages(),
                 QStringList{QStringLiteral("Первый участок пути должен начинаться с 0,0 км")});
        // Row 2 is the point at 50 and goes without a message. Only then is row 1 the last point
        // left, which is what makes the second deletion fail.
        editor.deleteTravelRow(2);
        editor.deleteTravelRow(1);
        QCOMPARE(editor.takeMessages(), QStringList{QStringLiteral("Минимум одна точка пути")});
        QCOMPARE(editor.form().TravelGrid.travelRowCount(), uint8_t{2});
    }
};

// Starts the tests under a QCoreApplication, with no GUI, so the editor and its form must not need
// widgets.
QTEST_GUILESS_MAIN(SettingsEditorTest)
#include "tst_settingseditor.moc"
