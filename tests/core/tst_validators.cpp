// Range validators and the maximum price including coefficients.
#include <QtTest>

#include "core/validators.h"

using namespace zr58;

// The checks turn typed text into the integer the device stores, or into a Russian message for the
// user. Expected messages are compared to the letter, so a change of wording has to be made here
// too.
class TestValidators : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all rows, so code that asks for the default QLocale gets the decimal comma
    // whatever the machine's own settings are.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Limits and results are in stored units, not typed ones: for tenths, 999 means 99,9 and the
    // text 1,5 gives 15; for hundredths, 255 means 2,55.
    void range_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        // The marker cannot clash with a real result because lower is 0 in every row.
        QTest::addColumn<qint64>("value");  // -1: rejected
        QTest::newRow("190 of 190") << "int"
                                    << "190" << 0 << 190 << qint64(190);
        QTest::newRow("191 of 190") << "int"
                                    << "191" << 0 << 190 << qint64(-1);
        // Cut to 16 bits, 65537 would become 1 and pass as in range, so the limits must be applied
        // to the full number.
        QTest::newRow("65537 of 100") << "int"
                                      << "65537" << 0 << 100 << qint64(-1);
        QTest::newRow("12,5 as integer") << "int"
                                         << "12,5" << 0 << 100 << qint64(-1);
        // An empty integer is refused, while empty or blank tenths and empty hundredths below
        // count as 0.
        QTest::newRow("empty integer") << "int"
                                       << "" << 0 << 100 << qint64(-1);
        QTest::newRow("1,5 tenths") << "tenths"
                                    << "1,5" << 0 << 999 << qint64(15);
        QTest::newRow("1.5 tenths") << "tenths"
                                    << "1.5" << 0 << 999 << qint64(15);
        QTest::newRow("empty tenths") << "tenths"
                                      << "" << 0 << 999 << qint64(0);
        QTest::newRow("-0,1 tenths") << "tenths"
                                     << "-0,1" << 0 << 999 << qint64(-1);
        // -0,05 is -0.5 tenths and rounds up to 0, which is allowed; -0,1 is a whole -1 and falls
        // below the lower limit.
        QTest::newRow("-0,05 tenths") << "tenths"
                                      << "-0,05" << 0 << 999 << qint64(0);
        // One step above what 16 bits can hold: 65536 would wrap to 0.
        QTest::newRow("6553,6 km") << "tenths"
                                   << "6553,6" << 0 << 65535 << qint64(-1);
        QTest::newRow("6553,5 km") << "tenths"
                                   << "6553,5" << 0 << 65535 << qint64(65535);
        // In binary floating point 0.07 * 100 comes out slightly above 7, and 1.1 * 100 slightly
        // above 110. Plain rounding up would give 8 and 111, so this row and the next guard
        // against that excess.
        QTest::newRow("0,07 hundredths") << "hundredths"
                                         << "0,07" << 0 << 255 << qint64(7);
        QTest::newRow("1,1 hundredths") << "hundredths"
                                        << "1,1" << 0 << 255 << qint64(110);
        // Real fractions do round up: 123.4 hundredths become 124.
        QTest::newRow("1,234 hundredths") << "hundredths"
                                          << "1,234" << 0 << 255 << qint64(124);
        QTest::newRow("2,56 hundredths") << "hundredths"
                                         << "2,56" << 0 << 255 << qint64(-1);
        // Text that is not a number is refused, never read as 0 or as its leading digits.
        QTest::newRow("letters tenths") << "tenths"
                                        << "abc" << 0 << 999 << qint64(-1);
        QTest::newRow("letter O after 1, tenths") << "tenths"
                                                  << "1O" << 0 << 999 << qint64(-1);
        QTest::newRow("unit after number, tenths") << "tenths"
                                                   << "2,5 км" << 0 << 999 << qint64(-1);
        QTest::newRow("two separators, tenths") << "tenths"
                                                << "1,5,3" << 0 << 999 << qint64(-1);
        QTest::newRow("sign only, tenths") << "tenths"
                                           << "-" << 0 << 999 << qint64(-1);
        QTest::newRow("blank tenths") << "tenths"
                                      << "   " << 0 << 999 << qint64(0);
        QTest::newRow("blanks around tenths") << "tenths"
                                              << " 1,5 " << 0 << 999 << qint64(15);
        // Exponent notation is accepted as a number: 1,5e1 is 15, stored as 150 tenths.
        QTest::newRow("exponent tenths") << "tenths"
                                         << "1,5e1" << 0 << 999 << qint64(150);
        QTest::newRow("letters hundredths") << "hundredths"
                                            << "x" << 0 << 255 << qint64(-1);
        QTest::newRow("letter O after 1, hundredths") << "hundredths"
                                                      << "1O" << 0 << 255 << qint64(-1);
        QTest::newRow("empty hundredths") << "hundredths"
                                          << "" << 0 << 255 << qint64(0);
        // Length alone is no reason to refuse: this has as many digits as the 22-digit row below,
        // but its value is 5.
        QTest::newRow("leading zeros integer") << "int"
                                               << "0000000000000000000005" << 0 << 100 << qint64(5);
        QTest::newRow("leading zeros, signed")
            << "int"
            << "-00000000000000000000000" << 0 << 100 << qint64(0);
        // The value is above 10^21, beyond a 64-bit integer, and must be refused, not wrapped into
        // the range.
        QTest::newRow("22 digits integer") << "int"
                                           << "1000000000000000000005" << 0 << 100 << qint64(-1);
    }
    void range() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, lower);
        QFETCH(int, upper);
        QFETCH(qint64, value);
        const QString title = QStringLiteral("Поле");
        // Any kind other than int and tenths goes to CheckHundredths, so a misspelt kind in a row
        // would be checked as hundredths.
        const Checked c = kind == "int"      ? CheckInteger(text, title, lower, upper)
                          : kind == "tenths" ? CheckTenths(text, title, lower, upper)
                                             : CheckHundredths(text, title, lower, upper);
        QCOMPARE(c.ok(), value >= 0);
        QCOMPARE(c.message.isEmpty(), value >= 0);
        // QCOMPARE returns from the test on failure, so the value is dereferenced only after ok()
        // has been confirmed above.
        if (value >= 0) QCOMPARE(*c.value, value);
    }

    // Limits are printed in the typed form, so 999 becomes 99,9 and 255 becomes 2,55, and each
    // message ends with a line break. Here 100 is 1000 tenths against 999, 3 is 300 hundredths
    // against 255, and 0 is below the lower limit of 1.
    void lines() {
        QCOMPARE(CheckTenths("100", "Цена простоя", 0, 999).message,
                 QStringLiteral("Цена простоя - число от 0,0 до 99,9 с шагом 0,1\n"));
        QCOMPARE(CheckHundredths("3", "Коэффициент для минут ночью", 0, 255).message,
                 QStringLiteral("Коэффициент для минут ночью - число от 0,00 до 2,55\n"));
        QCOMPARE(CheckInteger("0", "Количество импульсов на километр", 1, 30000).message,
                 QStringLiteral("Количество импульсов на километр - целое число от 1 до 30000\n"));
    }

    void hour_data() {
        QTest::addColumn<QString>("text");
        // As in range_data, -1 marks text that must be refused, which works because no valid hour
        // is negative.
        QTest::addColumn<int>("value");
        QTest::newRow("23") << "23" << 23;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("24") << "24" << -1;
        QTest::newRow("-1") << "-1" << -1;
        QTest::newRow("7,5") << "7,5" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("leading zeros") << "000000000000000000000023" << 23;
    }
    void hour() {
        QFETCH(QString, text);
        QFETCH(int, value);
        const Checked c = CheckHour(text);
        if (value < 0) {
            // CheckHour takes only the text, so the title and the limits in this message are its
            // own.
            QCOMPARE(c.message, QStringLiteral("Час - целое число от 0 до 23\n"));
            QVERIFY(!c.ok());
        } else {
            QCOMPARE(*c.value, qint64(value));
            QVERIFY(c.message.isEmpty());
        }
    }

    // Prices are in tenths, or in whole units when isOnes is set, and a and b are coefficients in
    // tenths unless a row shows otherwise. The price times both coefficients must not exceed the
    // limit: 999 * 1,1 is 1098,9 and fails against 999.
    void maxPrice_data() {
        QTest::addColumn<uint>("fw");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<bool>("isOnes");
        QTest::addColumn<uint>("price");
        QTest::addColumn<uint>("a");
        QTest::addColumn<uint>("b");
        QTest::addColumn<QString>("head");  // empty: passes
        // The common start of the messages; each failing row adds its own limit and unit.
        const QString h = "Максимальная цена (с учетом коэффициентов) должна быть меньше ";
        QTest::newRow("3.0 999 x1 x1 passes")
            << 0x0300u << false << false << 999u << 10u << 10u << "";
        QTest::newRow("3.0 999 x1,1 fails")
            << 0x0300u << false << false << 999u << 11u << 10u << h + "99,9 руб./км";
        QTest::newRow("3.0 whole units")
            << 0x0300u << false << true << 999u << 11u << 10u << h + "999 руб./км";
        // Coefficients below 1,0 are raised to 1,0, so 5 and 0 leave the price at 999 and cannot
        // hide one that is too high by itself.
        QTest::newRow("coefficient 0,5 counts as 1,0")
            << 0x0300u << false << false << 999u << 5u << 0u << "";
        // Here the coefficients are in hundredths, so 100 means 1,00 and the product stays at 999.
        // Read as tenths it would be a hundredfold price.
        QTest::newRow("4.1 fine 999 x100 x100")
            << 0x0401u << false << false << 999u << 100u << 100u << "";
        QTest::newRow("4.1 fine 999 x101 x100")
            << 0x0401u << false << false << 999u << 101u << 100u << h + "99,9 руб./км";
        // With whole units the same firmware takes tenths again: 11 counts as 1,1 and fails,
        // whereas 0,11 would have been raised to 1,0 and passed.
        QTest::newRow("4.1 whole")
            << 0x0401u << false << true << 999u << 11u << 10u << h + "999 руб./км";
        // Waiting on this firmware has a limit of 9999 tenths, ten times the travel limit in the
        // rows above.
        QTest::newRow("3.2 waiting 9999 x10 x10")
            << 0x0302u << true << false << 9999u << 10u << 10u << "";
        QTest::newRow("3.2 waiting over")
            << 0x0302u << true << false << 9999u << 11u << 10u << h + "999,9 руб./мин";
        QTest::newRow("3.3 travel over")
            << 0x0303u << false << false << 999u << 11u << 10u << h + "99,9 руб./км";
        QTest::newRow("3.5 travel whole")
            << 0x0305u << false << true << 999u << 11u << 10u << h + "999 руб./км";
        // The same numbers pass on 4.1. Here 100 is read as tenths, so each coefficient multiplies
        // the price by 10.
        QTest::newRow("4.2 is not in the wide list")
            << 0x0402u << false << false << 999u << 100u << 100u << h + "99,9 руб./км";
        // For 2.5 the limit is 655, and its message differs too: it names the price in the first
        // sentence and has no space before the unit.
        QTest::newRow("2.5 at the limit") << 0x0205u << false << false << 655u << 10u << 10u << "";
        QTest::newRow("2.5 over") << 0x0205u << false << false << 656u << 10u << 10u
                                  << "Максимальная цена поездки (часть 1) (с учетом коэффициентов) "
                                     "должна быть меньше 65,5руб./км";
    }
    void maxPrice() {
        QFETCH(uint, fw);
        QFETCH(bool, waiting);
        QFETCH(bool, isOnes);
        QFETCH(uint, price);
        QFETCH(uint, a);
        QFETCH(uint, b);
        QFETCH(QString, head);
        const QString title = waiting ? "простоя" : "поездки (часть 1)";
        const QString unit = waiting ? "руб./мин" : "руб./км";
        const QString msg = CheckMaxPrice(uint16_t(fw), isOnes, uint16_t(price), uint8_t(a),
                                          uint8_t(b), title, unit, waiting);
        if (head.isEmpty()) {
            // On failure the unexpected message itself is printed, which tells which limit was
            // hit.
            QVERIFY2(msg.isEmpty(), qPrintable(msg));
        } else {
            // The second sentence is the same for every failing row apart from the title, so the
            // rows hold only the first one.
            QCOMPARE(msg,
                     head + "\nУменьшите цену " + title + " и/или соответствующие коэффициенты\n");
        }
    }

    // Spells out one whole message, so a mistake in how maxPrice joins its pieces cannot go
    // unnoticed.
    void maxPriceFullMessage() {
        QCOMPARE(
            CheckMaxPrice(0x0300, false, 999, 11, 10, "поездки (часть 1)", "руб./км", false),
            QStringLiteral("Максимальная цена (с учетом коэффициентов) должна быть меньше 99,9 "
                           "руб./км\nУменьшите цену поездки (часть 1) и/или соответствующие "
                           "коэффициенты\n"));
    }
};

QTEST_GUILESS_MAIN(TestValidators)
#include "tst_validators.moc"
