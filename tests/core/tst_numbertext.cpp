// Number texts: formatting with the user's separator, reading with comma or point,
// rounding up on the digits typed.
#include <QtTest>

#include "core/numbertext.h"

using namespace zr58;

// Checks both directions between stored integers and typed text. Formatting depends on the default
// locale, which is shared by the whole process, so a slot that changes it sets it back to Russian
// before it ends. Reading accepts comma and point under either locale.
class TestNumberText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the other slots. Without it the expected commas would depend
    // on the settings of the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void format() {
        QCOMPARE(FormatTenths(0), QStringLiteral("0,0"));
        QCOMPARE(FormatTenths(15), QStringLiteral("1,5"));
        QCOMPARE(FormatTenths(9999), QStringLiteral("999,9"));
        QCOMPARE(FormatTenths(65535), QStringLiteral("6553,5"));  // no grouping
        QCOMPARE(FormatHundredths(100), QStringLiteral("1,00"));
        QCOMPARE(FormatHundredths(255), QStringLiteral("2,55"));
        QCOMPARE(FormatHundredths(7), QStringLiteral("0,07"));
        // The same stored number is read in two units: 105 whole units, or 105 tenths, which is
        // 10,5.
        QCOMPARE(FormatPrice(105, true), QStringLiteral("105"));
        QCOMPARE(FormatPrice(105, false), QStringLiteral("10,5"));
        QCOMPARE(FormatTripTime(0, 0, 0), QStringLiteral("000:00:00"));
        QCOMPARE(FormatTripTime(5, 7, 9), QStringLiteral("005:07:09"));
        // Three digits are the least width of the hours, not a limit, so a longer count is written
        // in full.
        QCOMPARE(FormatTripTime(1234, 0, 0), QStringLiteral("1234:00:00"));
        QCOMPARE(formatRealTenths(TenthsValue(123)), QStringLiteral("12,3"));
        QCOMPARE(formatRealPrice(PriceValue(15, true), true), QStringLiteral("15"));
        QCOMPARE(formatRealPrice(PriceValue(155, false), false), QStringLiteral("15,5"));
    }

    void formatFollowsLocale() {
        // The C locale writes a point, which shows that the separator comes from the default
        // locale and is not fixed.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(FormatTenths(15), QStringLiteral("1.5"));
        QCOMPARE(TenthsOf(QStringLiteral("1,5")), 15);  // reading does not depend on it
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

    void parseDecimal_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("comma") << "1,5" << 1.5;
        QTest::newRow("point") << "1.5" << 1.5;
        QTest::newRow("trailing text") << "2,5 км" << 2.5;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("leading blanks and sign") << "  -3,25" << -3.25;
        QTest::newRow("exponent") << "1,5e2" << 150.0;
        QTest::newRow("dangling exponent") << "7e" << 7.0;
        // With both signs in the text the comma does not act as the separator, so reading stops in
        // front of it and gives 1.
        QTest::newRow("point wins over comma") << "1,2.5" << 1.0;
        QTest::newRow("leading separator") << ",5" << 0.5;
        QTest::newRow("trailing separator") << "5," << 5.0;
        QTest::newRow("lone separator") << "," << 0.0;
        // The value lies below the smallest double and becomes zero, even behind 330 leading
        // zeros. The next row goes beyond the largest double and becomes infinity.
        QTest::newRow("tiny beyond double") << QString(330, u'0') + "1e-330" << 0.0;
        QTest::newRow("huge beyond double") << "1e400" << HUGE_VAL;
    }
    void parseDecimal() {
        QFETCH(QString, text);
        QFETCH(double, value);
        // QCOMPARE allows doubles a tiny relative difference, so these rows do not test the last
        // bit.
        QCOMPARE(ParseDecimal(text), value);
    }

    // Digits beyond the scale round up, not to the nearest: 1,01 gives 11 tenths. Up means towards
    // the larger number, so -0,05 gives 0 tenths. The rounding must work on the digits: as a
    // double, 1.1 times 100 lies slightly above 110 and would round up to 111.
    void scaled_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("tenths");
        QTest::addColumn<qint64>("hundredths");
        QTest::newRow("1,5") << "1,5" << qint64(15) << qint64(150);
        QTest::newRow("1.5") << "1.5" << qint64(15) << qint64(150);
        QTest::newRow("1,1") << "1,1" << qint64(11) << qint64(110);
        QTest::newRow("0,07") << "0,07" << qint64(1) << qint64(7);
        QTest::newRow("2,55") << "2,55" << qint64(26) << qint64(255);
        QTest::newRow("1,01") << "1,01" << qint64(11) << qint64(101);
        QTest::newRow("1,234") << "1,234" << qint64(13) << qint64(124);
        QTest::newRow("-0,05") << "-0,05" << qint64(0) << qint64(-5);
        QTest::newRow("-0,1") << "-0,1" << qint64(-1) << qint64(-10);
        QTest::newRow("empty") << "" << qint64(0) << qint64(0);
        QTest::newRow("2,5 км") << "2,5 км" << qint64(25) << qint64(250);
        // The result may exceed 16 bits and is not cut, so a caller can still see that 65536 is
        // too large for a word.
        QTest::newRow("6553,6") << "6553,6" << qint64(65536) << qint64(655360);
        QTest::newRow("exponent") << "1e-1" << qint64(1) << qint64(10);
        // The bound is 2 to the power of 32, one more than a uint32_t holds, and it is the same
        // for both scales.
        QTest::newRow("huge is clamped") << "1e30" << qint64(4294967296) << qint64(4294967296);
    }
    void scaled() {
        QFETCH(QString, text);
        QFETCH(qint64, tenths);
        QFETCH(qint64, hundredths);
        QCOMPARE(TenthsOf(text), tenths);
        QCOMPARE(HundredthsOf(text), hundredths);
    }

    void roundTrip() {
        for (uint32_t v = 0; v <= 65535; ++v) {
            // Checked with QFAIL so that the failing text itself is printed.
            if (TenthsOf(FormatTenths(v)) != v) QFAIL(qPrintable(FormatTenths(v)));
        }
        for (uint32_t v = 0; v <= 255; ++v) QCOMPARE(HundredthsOf(FormatHundredths(v)), qint64(v));
        QLocale::setDefault(QLocale::c());
        // With the C locale the texts carry a point. A step of 7 shares no factor with 10, so all
        // last digits still occur.
        for (uint32_t v = 0; v <= 65535; v += 7) QCOMPARE(TenthsOf(FormatTenths(v)), qint64(v));
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

    // Whether a scale keeps the typed number as it is.
    void holdsExactly_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("holds");
        QTest::newRow("one decimal in tenths") << "20,1" << 1 << true;
        QTest::newRow("two decimals in tenths") << "20.01" << 1 << false;
        // What counts is the value and not the number of digits: 5,10 is 51 tenths exactly.
        QTest::newRow("trailing zero") << "5,10" << 1 << true;
        QTest::newRow("whole number") << "12" << 1 << true;
        QTest::newRow("three decimals in hundredths") << "1,201" << 2 << false;
        QTest::newRow("two decimals in hundredths") << "1,25" << 2 << true;
        QTest::newRow("exponent") << "1e1" << 1 << false;
        // Any exponent is refused, even here, where the number is simply 15.
        QTest::newRow("exponent that is whole") << "1,5E+1" << 2 << false;
        QTest::newRow("negative with a half") << "-0,05" << 1 << false;
        // A text without a number counts as held, since there are no digits to lose.
        QTest::newRow("blank") << "" << 1 << true;
        QTest::newRow("no number") << "abc" << 1 << true;
    }
    void holdsExactly() {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(bool, holds);
        // Qualified because the slot of the same name hides the function inside the class.
        QCOMPARE(zr58::holdsExactly(text, decimals), holds);
    }

    // Unlike ParseDecimal, parseInteger takes the whole text or nothing: 12a is refused instead of
    // being read as 12. Blanks around the number and a sign are allowed.
    void integer_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << "190" << true << qint64(190);
        QTest::newRow("signed") << "-1" << true << qint64(-1);
        QTest::newRow("plus") << "+7" << true << qint64(7);
        QTest::newRow("blanks") << " 12 " << true << qint64(12);
        QTest::newRow("65537") << "65537" << true << qint64(65537);
        QTest::newRow("decimal comma") << "12,5" << false << qint64(0);
        QTest::newRow("decimal point") << "7.5" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("sign only") << "-" << false << qint64(0);
        QTest::newRow("letters") << "12a" << false << qint64(0);
        QTest::newRow("too long") << "1234567890123456789012" << false << qint64(0);
        // Leading zeros do not count towards the length; the limit is 18 digits after them.
        QTest::newRow("leading zeros") << "0000000000000000000005" << true << qint64(5);
        QTest::newRow("18 digits after zeros")
            << "000" + QString(18, u'9') << true << qint64(999999999999999999);
        // This number would still fit a qint64, but the limit goes by digits, and 18 digits fit
        // whatever they are.
        QTest::newRow("19 digits") << "1000000000000000000" << false << qint64(0);
        // Refused before the value grows past a qint64.
        QTest::newRow("19 nines") << QString(19, u'9') << false << qint64(0);
        QTest::newRow("19 nines after zeros") << "00" + QString(19, u'9') << false << qint64(0);
    }
    void integer() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        const auto parsed = parseInteger(text);
        QCOMPARE(parsed.has_value(), ok);
        // Refused rows carry 0 only to fill the column, so the value is compared for accepted
        // texts alone.
        if (ok) QCOMPARE(*parsed, value);
    }
};

QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
