// zr58ctl's writing commands as real processes against zr58-sim: write, set,
// reset-counters and password. The simulator's memory file shows afterwards exactly which
// bytes changed; a refusal changes none.

#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include "core/settingsfile.h"
#include "ctl_fixture.h"
#include "form/settingseditor.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// The major version is in the high byte and the minor in the low one: 4.1 is 0x0401, as 2.6 is
// 0x0206 in the rows below.
constexpr uint16_t kFw41 = 0x0401;

// Bytes a command must have changed: a byte or a little-endian word at offset.
struct ByteChange {
    // Counted from the start of the settings block, as SettingsBlock's setters take it.
    int offset;
    // 1 for a byte; setSpellings writes any other size as a 16-bit word.
    int size;
    // An int, so that flag expressions fit without a narrowing error in the braces; it is cast to
    // the field's width when applied.
    int value;
};

}  // namespace

class TestCtlWrite : public QObject {
    Q_OBJECT
private:
    // Owned for one test function or data row, from init() to cleanup().
    std::unique_ptr<CtlFixture> f;

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so no row sees memory
    // changed by an earlier one. The simulator is not started here because the tests need
    // different setups.
    void init() {
        f = std::make_unique<CtlFixture>();
        QVERIFY(f->isValid());
    }
    // Runs after a failed test as well, so the fixture is gone before the next init().
    void cleanup() { f.reset(); }

    // The file's sections land, read back verified; counters, the password field and the
    // bytes no file carries stay; each changed field is printed.
    void writeChangesFileSections() {
        SimSetup setup;
        setup.password = QStringLiteral("4321");
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        // The base for both the file and the expectation, so the two differ from the taximeter
        // only in the fields set below.
        const SettingsBlock start = f->startMemory();
        SettingsBlock file = start;
        file.setU8(Field::NightStartHour, 21);         // options
        file.setU16(Field::WaitPrice, 45);             // tariff
        file.setU16(travelPriceOffset(1), 120);        // travel points
        file.setU16(Field::PreStandstillSecWide, 90);  // extra
        // Outside the file's sections: must not reach the taximeter.
        file.setU16(Field::FiscCntTrips, 1);
        file.setU16(Field::MeasuredImpulsesPerKm, 1);
        const QString path = f->writeSettingsFile(QStringLiteral("t.zrs"), file, kFw41);

        // The empty third argument is standard input. The password goes in through the
        // environment, which leaves standard input unused.
        const CtlRun run = f->run(QStringList{"write", path} << f->portOptions(), {},
                                  passwordEnvironment(setup.password));
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        SettingsBlock expected = start;
        expected.setU8(Field::NightStartHour, 21);
        expected.setU16(Field::WaitPrice, 45);
        expected.setU16(travelPriceOffset(1), 120);
        expected.setU16(Field::PreStandstillSecWide, 90);
        QVERIFY(f->memoryIs(expected));
        // The block built by hand must equal the one the helper derives from the file's sections.
        // This checks the helper and the four values against each other.
        QCOMPARE(expected, withFileSections(start, file, kFw41));
        const QStringList changes = run.changeLines();
        // Six fields were set in the file's block but four lines are expected: the two outside the
        // file's sections must not be reported either.
        QVERIFY2(changes.size() == 4, qPrintable(run.describe()));
        // 23 is the simulator's starting value. The line is matched by its old and new values, so
        // the wording of the field's name may change freely.
        QVERIFY2(changes.filter(QStringLiteral(": 23 → 21")).size() == 1,
                 qPrintable(run.describe()));
        QVERIFY2(changes.filter(QStringLiteral(": 120 → 90")).size() == 1,
                 qPrintable(run.describe()));
    }

    // A value the window refuses: nothing is written, status 3, the window's error line.
    void writeRefusedValue_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("line");
        // The first hour past the end of the range 0 to 23.
        QTest::newRow("night start 25")
            << int(Field::NightStartHour) << 1 << 25 << "Час - целое число от 0 до 23";
        // Prices are stored in tenths here, so 10000 stands for 1000,0, and the error line must
        // name the limit 999.
        QTest::newRow("wait price 1000,0") << int(Field::WaitPrice) << 2 << 10000 << "999";
        // One more than the limit 2000 that the error line must show.
        QTest::newRow("standstill delay 2001")
            << int(Field::PreStandstillSecWide) << 2 << 2001 << "2000";
    }
    void writeRefusedValue() {
        QFETCH(int, offset);
        QFETCH(int, size);
        QFETCH(int, value);
        QFETCH(QString, line);
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        SettingsBlock file = f->startMemory();
        // If fields were written as they are checked, this one could land before the bad one is
        // found. The memory comparison at the end would then fail.
        file.setU8(Field::DayStartHour, 5);  // a valid change that must not land either
        if (size == 1) {
            file.setU8(offset, uint8_t(value));
        } else {
            file.setU16(offset, uint16_t(value));
        }
        const QString path = f->writeSettingsFile(QStringLiteral("bad.zrs"), file, kFw41);
        const CtlRun run = f->run(QStringList{"write", path} << f->portOptions());
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        // The two streams are joined because the test fixes the message and not the stream it
        // comes on.
        QVERIFY2((run.outText() + run.errText()).contains(line), qPrintable(run.describe()));
        QVERIFY(f->memoryIs(f->startMemory()));
    }

    // Files the taximeter cannot take: another generation, damaged, truncated.
    void writeRefusedFile_data() {
        QTest::addColumn<QByteArray>("content");
        SimSetup setup;
        // Made before setup.firmware changes, because the damaged rows below need a file that fits
        // 4.1 apart from the damage.
        const QByteArray good = encodeSettingsFile(defaultSimMemory(setup), kFw41);
        setup.firmware = QStringLiteral("2.6");
        // A well-formed file, so the refusal has to come from its generation and not from damage.
        QTest::newRow("kind 2 to 4.1") << encodeSettingsFile(defaultSimMemory(setup), 0x0206);
        setup.firmware = QStringLiteral("1.8");
        QTest::newRow("kind 1 to 4.1") << encodeSettingsFile(defaultSimMemory(setup), 0x0108);
        // Two bytes are swapped for two others, so the length and all that follows stay as in the
        // good file.
        QTest::newRow("wrong magic") << QByteArray("XR") + good.mid(2);
        // The third byte of the header gives the kind; here it is one that does not exist, while
        // the first two bytes remain right.
        QTest::newRow("unknown kind") << QByteArray("ZR9") + good.mid(3);
        // The header is intact and only the end is missing, so a check of the first bytes alone
        // would not catch it.
        QTest::newRow("truncated") << good.left(good.size() - 5);
        // Three bytes are just the magic and the kind, with no settings after them.
        QTest::newRow("header only") << good.left(3);
        QTest::newRow("empty") << QByteArray();
    }
    void writeRefusedFile() {
        QFETCH(QByteArray, content);
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const QString path = f->writeFile(QStringLiteral("bad.zrs"), content);
        const CtlRun run = f->run(QStringList{"write", path} << f->portOptions());
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY2(!run.errText().isEmpty(), "a refusal says why");
        QCOMPARE(run.changeLines(), QStringList());
        QVERIFY(f->memoryIs(f->startMemory()));
    }

    // set changes exactly the named fields, in the window's terms.
    void set() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        // The price is typed with a decimal comma and stored in tenths, so 4,5 becomes 45.
        const CtlRun run =
            f->run(QStringList{"set", "wait_price=4,5", "night_start_hour=22"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        SettingsBlock expected = f->startMemory();
        expected.setU16(Field::WaitPrice, 45);
        expected.setU8(Field::NightStartHour, 22);
        QVERIFY(f->memoryIs(expected));
        const QStringList changes = run.changeLines();
        QVERIFY2(changes.size() == 2, qPrintable(run.describe()));
        QVERIFY2(changes.filter(QStringLiteral(": 23 → 22")).size() == 1,
                 qPrintable(run.describe()));
    }

    // Every kind of value in its documented spellings; pairs apply in order.
    void setSpellings_data() {
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<QList<ByteChange>>("changes");
        QTest::addColumn<int>("changedFields");
        // setSpellings starts the simulator with the default setup, so this block gives the same
        // starting flags that the expected values are built on.
        const SettingsBlock m = defaultSimMemory({});
        const uint8_t flags = m.u8(Field::OptionFlags);
        // The key's number is two above the helper's index: travel_point_2 is index 0. Its value
        // is distance:price, both in tenths, so 12,5:18 becomes 125 and 180. The other three keys
        // share one flag byte, which is why three byte changes stand for four changed fields.
        QTest::newRow("travel point, bools, rounding mode")
            << QStringList{"travel_point_2=12,5:18", "hide_tariff_price=да", "summary_only=no",
                           "rounding_mode=up"}
            << QList<ByteChange>{{travelStartDistOffset(0), 2, 125},
                                 {travelPriceOffset(0), 2, 180},
                                 {Field::OptionFlags, 1,
                                  (flags | kHideTravelPriceBit | kRoundUpBit) & ~kSummaryOnlyBit}}
            << 4;
        // The later pair wins and only the net change from 23 to 22 is reported, hence one line
        // and not two.
        QTest::newRow("pairs in order") << QStringList{"night_start_hour=20", "night_start_hour=22"}
                                        << QList<ByteChange>{{Field::NightStartHour, 1, 22}} << 1;
        // The two fields have different steps: the price is in tenths, 4.5 to 45, and the
        // coefficient in hundredths, 1.35 to 135.
        QTest::newRow("decimal point")
            << QStringList{"wait_price=4.5", "coef_night_km=1.35"}
            << QList<ByteChange>{{Field::WaitPrice, 2, 45}, {Field::NightDistKoeff, 1, 135}} << 2;
        // The shift binds tighter than the OR, so this is index 1 moved to the currency's place
        // and added to the starting flags.
        QTest::newRow("currency by name")
            << QStringList{"currency=kzt"}
            << QList<ByteChange>{{Field::OptionFlags, 1, flags | 1 << kCurrencyIndexShift}} << 1;
        // Two of the three fields are single bits in a shared word or byte, so the expected values
        // clear just that bit and keep its neighbours as they were.
        QTest::newRow("bools 0, false, нет")
            << QStringList{"pullup_resistor=0", "min_trip_includes_wait=false", "summary_only=нет"}
            << QList<ByteChange>{{Field::BoardingWord, 2, m.u16(Field::BoardingWord) & ~kPullUpBit},
                                 {Field::MinTripFlags, 1, 0},
                                 {Field::OptionFlags, 1, flags & ~kSummaryOnlyBit}}
            << 3;
        // Key 3 is index 1. Distance and price both go to 0, yet the point counts as one changed
        // field.
        QTest::newRow("empty deletes the last travel point")
            << QStringList{"travel_point_3="}
            << QList<ByteChange>{{travelStartDistOffset(1), 2, 0}, {travelPriceOffset(1), 2, 0}}
            << 1;
    }
    void setSpellings() {
        QFETCH(QStringList, pairs);
        QFETCH(QList<ByteChange>, changes);
        QFETCH(int, changedFields);
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const CtlRun run = f->run(QStringList{"set"} << pairs << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        SettingsBlock expected = f->startMemory();
        // The changes are laid over the start memory, so bytes a row does not name are expected to
        // stay the same.
        for (const ByteChange& change : changes) {
            if (change.size == 1) {
                expected.setU8(change.offset, uint8_t(change.value));
            } else {
                expected.setU16(change.offset, uint16_t(change.value));
            }
        }
        QVERIFY(f->memoryIs(expected));
        // One line per changed field: a new currency changes the units of the prices, not
        // their values, and the counters are not written at all.
        QVERIFY2(run.changeLines().size() == changedFields, qPrintable(run.describe()));
    }

    // A switch of the resolution rescales the prices as the window's switch does.
    void setResolutionAsTheWindow() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const CtlRun run = f->run(QStringList{"set", "resolution=1"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));

        // The expected block comes from the window's own editor code, run in this process, and not
        // from constants. Command and window therefore have to agree on every rescaled field.
        SettingsEditor window;
        window.create();
        // The version and the settings must be in place before the gating and the display calls,
        // which work from this state.
        window.state().FwVersion = kFw41;
        window.state().settings = f->startMemory();
        window.ApplyFirmwareGating();
        window.ShowSettingsBlock();
        // The choice is set first and the update called after it, as when a user clicks the
        // button. BuildSettingsBlock then puts the form's values back into state().settings.
        window.form().radioTarifResolution = SettingsForm::kWholeUnitsItem;
        window.UpdateTariffResolution();
        QVERIFY(window.BuildSettingsBlock());
        const SettingsBlock expected = window.state().settings;
        // Checks that the window really rescaled: 250 tenths became 25 whole units. Without this
        // line, a switch that did nothing on both sides would pass.
        QCOMPARE(expected.u16(Field::BasePrice), uint16_t(25));  // 25,0 became 25
        QVERIFY(f->memoryIs(expected));
    }

    // A refused pair refuses the whole command: memory unchanged.
    void setRefused_data() {
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        // Status 3 means the key was understood and its value refused. The rows with status 2 fail
        // earlier, on the command line itself.
        QTest::newRow("hour 25") << QStringList{"night_start_hour=25"} << 3
                                 << "Час - целое число от 0 до 23";
        // The good pair comes first, so writing pair by pair would leave 45 in the wait price and
        // fail the memory comparison.
        QTest::newRow("good pair, then hour 25")
            << QStringList{"wait_price=4,5", "night_start_hour=25"} << 3
            << "Час - целое число от 0 до 23";
        QTest::newRow("not a number") << QStringList{"night_start_hour=abc"} << 3 << "Час";
        // The unknown key decides the status even though a valid pair stands before it.
        QTest::newRow("unknown key")
            << QStringList{"wait_price=4,5", "no_such_key=1"} << 2 << "no_such_key";
        // A read-only field is a value the window does not take: its box is read only.
        QTest::newRow("read-only counter")
            << QStringList{"counter_trips=0"} << 3 << "«Счетчик, поездок» только для чтения";
        QTest::newRow("read-only serial")
            << QStringList{"serial=000001"} << 3 << "«Серийный номер» только для чтения";
        // Without an equals sign it is no pair at all, which gives status 2; an empty value after
        // the sign gives status 3 in the rows below.
        QTest::newRow("no value") << QStringList{"night_start_hour"} << 2 << "night_start_hour";
        QTest::newRow("bad bool") << QStringList{"summary_only=maybe"} << 3 << "«maybe»";
        // An unset variable in a script gives an empty value: it never writes a 0.
        for (const char* key :
             {"wait_price", "coef_night_km", "time_price", "min_trip_distance_town"}) {
            // The message has to name the key, so that a script's author can tell which variable
            // was empty. Contrast travel_point_3= in setSpellings, where an empty value is
            // meaningful and deletes the point.
            QTest::newRow(qPrintable(QStringLiteral("empty %1").arg(QLatin1String(key))))
                << QStringList{QStringLiteral("%1=").arg(QLatin1String(key))} << 3
                << QStringLiteral("у ключа «%1» пустое значение").arg(QLatin1String(key));
        }
        // A lone space counts as empty too and is not reported as a bad number.
        QTest::newRow("blank value") << QStringList{"night_start_hour= "} << 3 << "пустое значение";
        // A number the field's step cannot hold is refused, never rounded.
        QTest::newRow("wait price 5.04")
            << QStringList{"wait_price=5.04"} << 3 << "Цена простоя - число от 0.0 до";
        // The step is 0.01, so 1.201 would be 120.1 hundredths.
        QTest::newRow("coefficient 1.201")
            << QStringList{"coef_night_km=1.201"} << 3 << " - число от 0.00 до";
        // Many number parsers read 1e1 as 10, a price that would fit; the command must refuse the
        // spelling itself.
        QTest::newRow("exponent") << QStringList{"wait_price=1e1"} << 3 << "Цена простоя - число";
        // The distance is valid and only the price after the colon is too fine: 20.01 would be
        // 200.1 tenths.
        QTest::newRow("travel price 20.01")
            << QStringList{"travel_point_2=10:20.01"} << 3 << " - число от";
    }
    void setRefused() {
        QFETCH(QStringList, pairs);
        QFETCH(int, status);
        QFETCH(QString, line);
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const CtlRun run = f->run(QStringList{"set"} << pairs << f->portOptions());
        QVERIFY2(run.endedWith(status), qPrintable(run.describe()));
        QVERIFY2((run.outText() + run.errText()).contains(line), qPrintable(run.describe()));
        // A refused command must not print changes either, since a reader would take them as done.
        QCOMPARE(run.changeLines(), QStringList());
        QVERIFY(f->memoryIs(f->startMemory()));
    }

    // The resolution switch refills the travel points from the taximeter: one that breaks
    // their order is named by its distance, once, and nothing is written.
    void resolutionWithAPointOutOfOrder() {
        SettingsBlock memory = defaultSimMemory({});
        memory.setU16(travelStartDistOffset(0), 100);
        memory.setU16(travelStartDistOffset(1), 50);
        memory.setU16(travelPriceOffset(1), 150);
        memory.setU16(travelStartDistOffset(2), 300);
        memory.setU16(travelPriceOffset(2), 100);
        SimSetup setup;
        setup.memory = memory;
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const CtlRun run = f->run(QStringList{"set", "resolution=1"} << f->portOptions());
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY2(run.errText().contains(QRegularExpression(
                     QStringLiteral("от 5[.,]0 км стоит после точки от 10[.,]0 км"))),
                 qPrintable(run.describe()));
        QCOMPARE(run.errText().count(QStringLiteral("должно возрастать")), 1);
        QVERIFY(f->memoryIs(f->startMemory()));
    }

    // Without --yes nothing happens; with it the counters are zero and nothing else moves.
    void resetCounters() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const CtlRun refused =
            f->run(QStringList{"reset-counters", "--reason", "Ремонт"} << f->portOptions());
        QVERIFY2(refused.endedWith(2), qPrintable(refused.describe()));
        QVERIFY(!refused.errText().isEmpty());
        QVERIFY(f->memoryIs(f->startMemory()));

        const CtlRun run = f->run(QStringList{"reset-counters", "--yes", "--reason", "Ремонт"}
                                  << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        SettingsBlock expected = f->startMemory();
        expected.setBytes(Regions::Counter.offset, QByteArray(Regions::Counter.size, '\0'));
        QVERIFY(f->memoryIs(expected));
    }

    // Old and new password as two lines on standard input; the old one also logs in.
    // Afterwards the new password logs in and the old one is refused with status 6.
    void passwordThroughStandardInput() {
        SimSetup setup;
        setup.password = QStringLiteral("1111");
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        // No password is given in the environment, so the first line has to serve both as the
        // login and as the old password.
        const CtlRun run = f->run(QStringList{"password"} << f->portOptions(), "1111\n2222\n");
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QVERIFY2(!run.outText().contains(QStringLiteral("2222")), "no password in the output");
        QVERIFY2(!run.errText().contains(QStringLiteral("2222")), "no password in the output");
        SettingsBlock expected = f->startMemory();
        // The field holds the password in its coded form, so the text goes through codeBytes
        // before it is compared.
        expected.setBytes(Field::PasswordField, codeBytes(QStringLiteral("2222")));
        QVERIFY(f->memoryIs(expected));

        // The simulator is still running with the changed memory. A real login shows that the new
        // password works, which the bytes alone would not.
        const CtlRun newOne = f->run(QStringList{"info"} << f->portOptions(), {},
                                     passwordEnvironment(QStringLiteral("2222")));
        QVERIFY2(newOne.endedWith(0), qPrintable(newOne.describe()));
        // Without this run, a simulator that let any password in would pass the check above.
        const CtlRun oldOne = f->run(QStringList{"info"} << f->portOptions(), {},
                                     passwordEnvironment(QStringLiteral("1111")));
        QVERIFY2(oldOne.endedWith(6), qPrintable(oldOne.describe()));
        QVERIFY(!oldOne.errText().isEmpty());
        // Compared with the changed block and not the start memory: neither the login nor the
        // refused one may alter anything further.
        QVERIFY(f->memoryIs(expected));
    }

    // A wrong old password is a refused login: status 6, the password stays.
    void passwordWrongOld() {
        SimSetup setup;
        setup.password = QStringLiteral("1111");
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        // The second line is the same new password that passwordThroughStandardInput stores, so
        // only the old one can be the reason for the refusal.
        const CtlRun run = f->run(QStringList{"password"} << f->portOptions(), "9999\n2222\n");
        QVERIFY2(run.endedWith(6), qPrintable(run.describe()));
        QVERIFY(!run.errText().isEmpty());
        QVERIFY(f->memoryIs(f->startMemory()));
    }

    // A taximeter with a password, no ZR58_PASSWORD and standard input not a terminal:
    // nobody to ask, status 6, nothing changed.
    void passwordNeededAndNoneGiven_data() {
        QTest::addColumn<QStringList>("command");
        // One command that reads and one that writes, since both have to log in first.
        QTest::newRow("info") << QStringList{"info"};
        QTest::newRow("set") << QStringList{"set", "night_start_hour=22"};
    }
    void passwordNeededAndNoneGiven() {
        QFETCH(QStringList, command);
        SimSetup setup;
        setup.password = QStringLiteral("1111");
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        // Standard input holds the right password on purpose. Status 6 then shows that these
        // commands do not take it from there, unlike the password command.
        const CtlRun run = f->run(command << f->portOptions(), "1111\n");
        QVERIFY2(run.endedWith(6), qPrintable(run.describe()));
        QVERIFY(f->memoryIs(f->startMemory()));
    }

    // The trace holds the bytes each way but never the password's code.
    void traceMasksPassword() {
        SimSetup setup;
        setup.password = QStringLiteral("1111");
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        const QString trace = f->path(QStringLiteral("wire.log"));
        // The login must succeed with the password from the environment; otherwise the exchange
        // that has to be masked might not be in the trace.
        const CtlRun run = f->run(QStringList{"info", "--trace", trace} << f->portOptions(), {},
                                  passwordEnvironment(setup.password));
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const QByteArray log = f->readFile(QStringLiteral("wire.log"));
        // An empty or nearly empty trace would pass the search below without proving anything, so
        // a minimum size is required first.
        QVERIFY2(log.size() > 100, log.constData());
        const QByteArray code = codeBytes(setup.password);
        // The usual ways to print bytes in hex. For bytes AB CD they are "ab cd", "AB CD", "abcd",
        // "ABCD", "0xAB 0xCD" and "0xab 0xcd". Upper case is applied before the prefixes go in, so
        // the x stays small. A new trace format needs its own form here, or the search would miss
        // the code.
        const QByteArray forms[] = {code.toHex(' '),
                                    code.toHex(' ').toUpper(),
                                    code.toHex(),
                                    code.toHex().toUpper(),
                                    "0x" + code.toHex(' ').toUpper().replace(" ", " 0x"),
                                    "0x" + code.toHex(' ').replace(" ", " 0x")};
        for (const QByteArray& form : forms) QVERIFY2(!log.contains(form), form.constData());
    }
};

// Creates a QCoreApplication, so the tests need no display. The SettingsEditor used in
// setResolutionAsTheWindow therefore has to work without a GUI application.
QTEST_GUILESS_MAIN(TestCtlWrite)
#include "tst_ctlwrite.moc"
