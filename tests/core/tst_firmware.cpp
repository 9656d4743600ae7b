// Version words: validity, text, identification byte, and the rules the firmware table
// gives them. The table is not restated here: every word must read as the row at or
// below it, the rules must agree with one another (limits, save length, file kind), and
// each rule must change at the firmware that changed it.
#include <QtTest>
#include <algorithm>
#include <iterator>
#include <vector>

#include "core/firmware.h"

using namespace zr58;

namespace {

// Everything the rules answer for one word, as one line of tokens: a flag's
// name when it holds, name=value for the rest, and the four price limits
// (travel whole, travel tenths, waiting whole, waiting tenths) with the text of
// their message.
QString profile(uint16_t fw) {
    // The profile is the common currency of these tests: two words have the same rules, as far as
    // they are asked here, when their profiles are equal. A new rule needs a token here, or the
    // tests that compare profiles will not notice it.
    const FirmwareRules r(fw);
    QStringList p;
    // A flag that does not hold leaves no token, so switching it on or off shows as a token gained
    // or lost.
    const auto flag = [&p](bool on, const char* name) {
        if (on) p << QLatin1String(name);
    };
    // A value always leaves a token, so a change shows as two differences: the old text lost and
    // the new one gained.
    const auto value = [&p](const char* name, const QString& text) {
        p << QLatin1String(name) + QLatin1Char('=') + text;
    };
    const auto number = [&value](const char* name, qint64 n) { value(name, QString::number(n)); };
    flag(r.passwordChange(), "password");
    flag(r.legacyBoardingPrice(), "boarding");
    // Only halves get a token; any other answer shows by its absence.
    flag(r.legacyWaitPrice() == LegacyWaitPrice::Halves, "halves");
    flag(r.serialNumberShown(), "serial");
    // The opposite of "serial" as a token of its own. It changes whenever "serial" does, which is
    // why noOtherChange() takes it as derived.
    flag(!r.serialNumberShown(), "noSerial");
    flag(r.currentLayout(), "layout");
    // Indexed by the enumerator's number, so the order must follow that of Resolution. An
    // enumerator added there needs its text here, or the index runs past the end of the array.
    const char* resolutions[] = {"ones", "tenths", "any"};
    value("res", QLatin1String(resolutions[int(r.resolution())]));
    flag(r.resolutionSelectable(), "selectable");
    flag(r.timePrice(), "time");
    // A space would split the token in two, so "Цена простоя/ пути" becomes "Цена_простоя/_пути";
    // the change table writes it the same way.
    value("label", QString(r.waitPriceLabel()).replace(QLatin1Char(' '), QLatin1Char('_')));
    flag(r.preStandstill(), "pre");
    // Indexed like the resolutions above: the order must follow that of CountMode.
    const char* counts[] = {"off", "forced", "full"};
    value("count", QLatin1String(counts[int(r.countMode())]));
    flag(r.currencySelectable(), "currency");
    flag(r.sumCurrency(), "sum");
    flag(r.roundingGroupShown(), "roundGroup");
    flag(r.roundingOnlyArithmetic(), "arithmetic");
    flag(r.roundingStep(), "roundStep");
    flag(r.fineCoefficients(), "fine");
    flag(r.modeSwitchOffWithWholeUnits(), "switchOffOnes");
    flag(r.extendedOptionFlags(), "optionFlags");
    flag(r.fiscalPriceInTenths(), "fiscalTenths");
    number("impulses", r.impulsesMax());
    number("boardingMax", r.boardingMax());
    number("tenthsMax", r.tenthsPriceMax());
    flag(r.nightOrderCheck(), "nightCheck");
    flag(r.modeSwitchBit(), "modeBit");
    flag(r.wideStandstill(), "wideStandstill");
    number("standstillMax", r.standstillMax());
    flag(r.minTripTown(), "minTown");
    flag(r.minTripOutOfTown(), "minOutOfTown");
    flag(r.extraSection(), "extra");
    number("save", r.saveLength());
    flag(r.identRecord(), "ident");
    flag(r.crcShown(), "crc");
    flag(r.newerThanSupported(), "newer");
    // The number behind the kind is taken as a character code, which makes tokens such as file=2
    // and file=3.
    value("file", QChar(char(r.fileKind())));
    // Asks for all four combinations of travel or waiting price with whole units or tenths, as
    // each may have a limit and a message of its own.
    for (bool waiting : {false, true}) {
        for (bool isOnes : {true, false}) {
            // T and U are short marks in place of the caller's texts, so that the token shows
            // where they end up in the message, as in 65500:T_65,5U.
            const FirmwareRules::MaxPrice m =
                r.maxPrice(waiting, isOnes, QStringLiteral("T"), QStringLiteral("U"));
            QString head = m.head;
            // Drops the fixed words of the message and keeps what varies. The spaces are replaced
            // last, because the phrases to be removed contain spaces themselves. A limit of 99900
            // whose message ends in "99,9 U" gives travelTenths=99900:99,9_U.
            head.remove(QStringLiteral("Максимальная цена "))
                .remove(QStringLiteral("(с учетом коэффициентов) должна быть меньше "))
                .replace(QLatin1Char(' '), QLatin1Char('_'));
            value(waiting ? (isOnes ? "waitOnes" : "waitTenths")
                          : (isOnes ? "travelOnes" : "travelTenths"),
                  QString::number(m.limit) + QLatin1Char(':') + head);
        }
    }
    return p.join(QLatin1Char(' '));
}

// A profile token by token, so that a failure names the token that differs.
QStringList tokensOf(const QString& profile) { return profile.split(QLatin1Char(' ')); }

// Validity alone is not enough: 9.9 is a valid word but lies after the newest supported firmware.
bool isRelease(uint16_t word) { return IsValidFirmwareVersion(word) && word <= kNewestSupported; }

// The releases, oldest first.
QList<uint16_t> allReleases() {
    QList<uint16_t> words;
    // The counter is wider than the word on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (uint w = 0; w <= 0xFFFF; ++w) {
        if (isRelease(uint16_t(w))) words << uint16_t(w);
    }
    return words;
}

// The profile without its price limits.
QStringList withoutPrices(const QString& profile) {
    QStringList tokens = tokensOf(profile);
    // The two prefixes catch travelOnes, travelTenths, waitOnes and waitTenths. The limit
    // tenthsMax stays in, as it is a rule of its own and not one of the four price messages.
    tokens.removeIf([](const QString& t) {
        return t.startsWith(QLatin1String("travel")) || t.startsWith(QLatin1String("wait"));
    });
    return tokens;
}

// Where the rules change between one release and the next, each change once: a token of
// the profile that the firmware `at` gained or lost against `before`.
struct Change {
    // Becomes the name of the test row, so it should be unique and say what changes.
    const char* name;
    // The word directly before `at` in the order of releases, not in number: 0x0209 comes before
    // 0x0300. noOtherChange() finds an entry only by exactly this pair.
    uint16_t before;
    uint16_t at;
    // Must equal the token of profile() in full, with underscores for spaces and the value after
    // the equals sign.
    const char* token;
    // For a value the gain of its new text is enough; noOtherChange() accepts the loss of the old
    // text without an entry.
    bool gained;
};

// Used twice: each entry is a row of rulesChangeAtTheirFirmware(), and together they are the
// differences noOtherChange() allows. In the price tokens the number before the colon is the limit
// as maxPrice() returns it, and its scale depends on the case: 99900 stands beside the text 999 as
// well as beside 99,9. A rule that switches on, off and on again has an entry for every switch, as
// "serial" does between 2.1 and 2.5.
const Change kChanges[] = {
    {"password change from 1.6", 0x0105, 0x0106, "password", true},
    {"legacy boarding price from 1.7", 0x0106, 0x0107, "boarding", true},
    {"wait price in halves from 1.8", 0x0107, 0x0108, "halves", true},
    {"serial number on 2.1", 0x0200, 0x0201, "serial", true},
    {"no serial number on 2.2", 0x0201, 0x0202, "serial", false},
    {"serial number on 2.3", 0x0202, 0x0203, "serial", true},
    {"serial number from 2.5", 0x0204, 0x0205, "serial", true},
    {"travel points from 2.5", 0x0204, 0x0205, "layout", true},
    {"tenths forced on 2.5", 0x0204, 0x0205, "res=tenths", true},
    {"night order checked from 2.5", 0x0204, 0x0205, "nightCheck", true},
    {"boarding up to 65 from 2.5", 0x0204, 0x0205, "boardingMax=65", true},
    {"settings file kind 2 from 2.5", 0x0204, 0x0205, "file=2", true},
    {"resolution choice from 2.7", 0x0206, 0x0207, "selectable", true},
    {"mode switch forced on from 2.7", 0x0206, 0x0207, "count=forced", true},
    {"wait or path price on 2.7", 0x0206, 0x0207, "label=Цена_простоя/_пути", true},
    {"rounding from 2.7", 0x0206, 0x0207, "roundStep", true},
    {"fiscal price in tenths up to 2.6", 0x0206, 0x0207, "fiscalTenths", false},
    {"night order check up to 2.6", 0x0206, 0x0207, "nightCheck", false},
    {"boarding up to 819 from 2.7", 0x0206, 0x0207, "boardingMax=819", true},
    {"time price from 2.9", 0x0208, 0x0209, "time", true},
    {"wait price label back on 2.9", 0x0208, 0x0209, "label=Цена_простоя", true},
    {"extra section from 3.0", 0x0209, 0x0300, "extra", true},
    {"save length 76 from 3.0", 0x0209, 0x0300, "save=76", true},
    {"full count mode from 3.0", 0x0209, 0x0300, "count=full", true},
    {"settings file kind 3 from 3.0", 0x0209, 0x0300, "file=3", true},
    {"mode switch off with whole units only on 3.0", 0x0300, 0x0301, "switchOffOnes", false},
    {"sums and wide prices from 3.2", 0x0301, 0x0302, "sum", true},
    {"wait price up to 999,9 from 3.2", 0x0301, 0x0302, "tenthsMax=9999", true},
    {"minimum trip in town from 3.3", 0x0302, 0x0303, "minTown", true},
    {"minimum trip out of town from 3.4", 0x0303, 0x0304, "minOutOfTown", true},
    {"fine coefficients from 3.6", 0x0305, 0x0306, "fine", true},
    {"no rounding on 3.6", 0x0305, 0x0306, "roundGroup", false},
    {"arithmetic rounding on 3.7", 0x0306, 0x0307, "arithmetic", true},
    {"identification record on 3.7", 0x0306, 0x0307, "ident", true},
    {"CRC on 3.7", 0x0306, 0x0307, "crc", true},
    {"wide standstill on 3.7", 0x0306, 0x0307, "wideStandstill", true},
    {"no CRC after 3.7", 0x0307, 0x0308, "crc", false},
    {"narrow standstill on 3.8", 0x0307, 0x0308, "wideStandstill", false},
    {"no identification record on 3.8", 0x0307, 0x0308, "ident", false},
    {"rounding both ways again on 3.8", 0x0307, 0x0308, "arithmetic", false},
    {"rounding step again on 3.8", 0x0307, 0x0308, "roundStep", true},
    {"no rounding on 3.9", 0x0308, 0x0309, "roundGroup", false},
    {"wide standstill from 4.0", 0x0309, 0x0400, "wideStandstill", true},
    {"identification record from 4.0", 0x0309, 0x0400, "ident", true},
    {"61000 impulses on 4.1", 0x0400, 0x0401, "impulses=61000", true},
    {"newer after 4.1", 0x0401, 0x0402, "newer", true},
    {"no serial number on 2.4", 0x0203, 0x0204, "serial", false},
    {"travel price with coefficients below 65,5 on 2.5", 0x0204, 0x0205, "travelOnes=65500:T_65,5U",
     true},
    {"travel price in tenths below 65,5 on 2.5", 0x0204, 0x0205, "travelTenths=65500:T_65,5U",
     true},
    {"wait price with coefficients below 65,5 on 2.5", 0x0204, 0x0205, "waitOnes=65500:T_65,5U",
     true},
    {"wait price in tenths below 65,5 on 2.5", 0x0204, 0x0205, "waitTenths=65500:T_65,5U", true},
    {"travel price up to 999 again on 2.6", 0x0205, 0x0206, "travelOnes=99900:999_U", true},
    {"travel price in tenths up to 99,9 again on 2.6", 0x0205, 0x0206, "travelTenths=99900:99,9_U",
     true},
    {"wait price up to 999 again on 2.6", 0x0205, 0x0206, "waitOnes=99900:999_U", true},
    {"wait price in tenths up to 99,9 again on 2.6", 0x0205, 0x0206, "waitTenths=99900:99,9_U",
     true},
    {"any resolution from 2.7", 0x0206, 0x0207, "res=any", true},
    {"currency choice from 2.7", 0x0206, 0x0207, "currency", true},
    {"rounding group from 2.7", 0x0206, 0x0207, "roundGroup", true},
    {"mode switch off with whole units on 3.0", 0x0209, 0x0300, "switchOffOnes", true},
    {"wait price with coefficients up to 999,9 from 3.2", 0x0301, 0x0302, "waitOnes=999900:999,9_U",
     true},
    {"wait price in tenths up to 999,9 from 3.2", 0x0301, 0x0302, "waitTenths=999900:999,9_U",
     true},
    {"travel price in tenths with coefficients up to 99,9 from 3.6", 0x0305, 0x0306,
     "travelTenths=9990000:99,9_U", true},
    {"no rounding step on 3.6", 0x0305, 0x0306, "roundStep", false},
    {"rounding group again on 3.7", 0x0306, 0x0307, "roundGroup", true},
    {"no rounding step on 3.9", 0x0308, 0x0309, "roundStep", false},
    {"rounding group again on 4.0", 0x0309, 0x0400, "roundGroup", true},
    {"rounding step again on 4.0", 0x0309, 0x0400, "roundStep", true},
    {"no wide travel price after 3.9", 0x0309, 0x030A, "travelTenths=99900:99,9_U", true},
    {"30000 impulses when newer", 0x0401, 0x0402, "impulses=30000", true},
    {"no wide travel price when newer", 0x0401, 0x0402, "travelTenths=99900:99,9_U", true},
    {"no rounding when newer", 0x0401, 0x0402, "roundGroup", false},
    {"no rounding step when newer", 0x0401, 0x0402, "roundStep", false},
    {"no wide standstill when newer", 0x0401, 0x0402, "wideStandstill", false},
    {"no identification record when newer", 0x0401, 0x0402, "ident", false},
};

}  // namespace

// The tests hold the rules from several sides. oldestFirmware() fixes the starting point,
// rulesChangeAtTheirFirmware() each step from there, and noOtherChange() rules out steps that are
// not listed; the tests of words between and after the releases cover the rest of the 16-bit
// range. A slot ending in _data supplies the rows for the slot of the same name, and no test
// depends on what another one did.
class TestFirmware : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A word without a firmware of its own reads as the release below it: below 1.1 as
    // 1.1, a minor beyond 9 of majors 1 and 2 as x.9.
    void wordsBetweenReleasesReadAsTheReleaseBelow_data() {
        QTest::addColumn<uint>("first");
        QTest::addColumn<uint>("last");
        QTest::addColumn<uint>("readsAs");
        // Both ends of a range are included. This is the one range that reads upwards, since no
        // release lies below 1.1. The words from 3.10 on are missing here because one of their
        // prices differs from 3.9; they have the next test.
        QTest::newRow("below 1.1") << 0x0000u << 0x0100u << 0x0101u;
        QTest::newRow("1.10 to 1.255") << 0x010Au << 0x01FFu << 0x0109u;
        QTest::newRow("2.10 to 2.255") << 0x020Au << 0x02FFu << 0x0209u;
    }
    void wordsBetweenReleasesReadAsTheReleaseBelow() {
        QFETCH(uint, first);
        QFETCH(uint, last);
        QFETCH(uint, readsAs);
        const QString expected = profile(uint16_t(readsAs));
        for (uint word = first; word <= last; ++word) {
            const QString actual = profile(uint16_t(word));
            // Comparing whole strings first keeps the loop quick; the profiles are split into
            // tokens only for a word that differs.
            if (actual == expected) continue;
            // The row name covers up to 257 words, so the word at fault is printed before the
            // comparison ends the test.
            qWarning("word 0x%04X", word);
            QCOMPARE(tokensOf(actual), tokensOf(expected));
        }
    }

    // 3.10 and up keep the rules of 3.9 except its wide travel price: with coefficients
    // a travel price in tenths stays below 99,9 again.
    void minorsBeyond39KeepItsRulesButTheWideTravelPrice() {
        const QString release = profile(0x0309);
        for (uint word = 0x030A; word <= 0x03FF; ++word) {
            const QString actual = profile(uint16_t(word));
            // Checked in two steps: apart from the prices the word agrees with 3.9, and with the
            // prices it agrees with 3.10, so that all words of the range share one set of limits.
            QCOMPARE(withoutPrices(actual), withoutPrices(release));
            QCOMPARE(actual, profile(0x030A));
        }
        // The first false asks for the travel price, the second for prices in tenths.
        const auto tenths = [](uint16_t fw) {
            return FirmwareRules(fw).maxPrice(false, false, QStringLiteral("T"),
                                              QStringLiteral("U"));
        };
        // The limit falls by a factor of 100, from 9990000 to 99900, and is then the same as on
        // 3.5, the last release before the fine coefficients.
        QCOMPARE(tenths(0x0309).limit, 9990000u);
        QCOMPARE(tenths(0x030A).limit, 99900u);
        QCOMPARE(tenths(0x030A).limit, tenths(0x0305).limit);
    }

    // Every word after the newest release is one firmware newer than this tool knows: it
    // gets the warning, is read and saved as the newest layout, and keeps only rules that
    // need no knowledge of one release.
    void newerWordsAreOneUnknownFirmware() {
        const QString newer = profile(kNewestSupported + 1);
        // Goes on to 0xFFFF and so includes words that are no valid version, such as 0x040A:
        // whatever a device reports, the rules must give one and the same answer.
        for (uint word = kNewestSupported + 1; word <= 0xFFFF; ++word) {
            const QString actual = profile(uint16_t(word));
            if (actual == newer) continue;
            qWarning("word 0x%04X", word);
            QCOMPARE(tokensOf(actual), tokensOf(newer));
        }
        const FirmwareRules rules(kNewestSupported + 1);
        const FirmwareRules newest(kNewestSupported);
        QVERIFY(rules.newerThanSupported());
        // These four answers decide how settings are laid out and read, so they are compared with
        // the newest release instead of being written out. They should then still hold when a
        // newer release is added.
        QCOMPARE(rules.fileKind(), newest.fileKind());
        QCOMPARE(rules.saveLength(), newest.saveLength());
        QCOMPARE(rules.countMode(), newest.countMode());
        QCOMPARE(rules.resolution(), newest.resolution());
        // 4.1 has the identification record, the rounding group and the wide standstill, so these
        // are answers an unknown firmware loses. The CRC was already gone after 3.7.
        QVERIFY(!rules.identRecord());
        QVERIFY(!rules.crcShown());
        QVERIFY(!rules.roundingGroupShown());
        QVERIFY(!rules.wideStandstill());
        // The lower of the two limits, although 4.1 itself allows 61000.
        QCOMPARE(rules.impulsesMax(), uint16_t(30000));
    }

    // The releases are the valid words from 1.1 to the newest supported; none of them is
    // newer than this tool knows.
    void releasesAreKnown() {
        const QList<uint16_t> releases = allReleases();
        QCOMPARE(releases.first(), uint16_t{0x0101});
        QCOMPARE(releases.last(), kNewestSupported);
        // Nine releases 1.1 to 1.9, ten each for 2.0 to 2.9 and 3.0 to 3.9, then 4.0 and 4.1: 31
        // in all. A newly supported release changes this sum.
        QCOMPARE(releases.size(), 9 + 10 + 10 + 2);
        for (uint16_t word : releases) QVERIFY(!FirmwareRules(word).newerThanSupported());
    }

    // The rules agree with one another for every word: what is saved, in which file
    // kind, with which limits, and which choices go together.
    void rulesAgree() {
        // Words that are no valid version are included, since the rules answer for them too and
        // must not contradict themselves there.
        for (uint w = 0; w <= 0xFFFF; ++w) {
            const uint16_t word = uint16_t(w);
            const FirmwareRules r(word);
            const auto where = [word] {
                return qPrintable(QStringLiteral("0x%1").arg(word, 4, 16, QLatin1Char('0')));
            };
            // Save length and file kind follow the layout.
            QVERIFY2(r.saveLength() == (r.extraSection() ? 76 : 63), where());
            // Read with the next check this splits the words in three: Tariff without the current
            // layout, Extra with the extra section, and what remains, such as 2.5 to 2.9, in
            // between.
            QVERIFY2((r.fileKind() == SettingsFileKind::Extra) == r.extraSection(), where());
            QVERIFY2((r.fileKind() == SettingsFileKind::Tariff) == !r.currentLayout(), where());
            // When only the kind of a file is known, a firmware is assumed for it; that firmware
            // must itself use the same kind, or the file would be treated as one of another
            // layout.
            QVERIFY2(FirmwareRules(assumedFirmwareFor(r.fileKind())).fileKind() == r.fileKind(),
                     where());
            QVERIFY2(r.preStandstill() == r.extraSection(), where());
            // Limits follow their switches.
            QVERIFY2(r.standstillMax() == (r.wideStandstill() ? 2000 : 60), where());
            // The limits count tenths: 9999 is 999,9 and 999 is 99,9.
            QVERIFY2(r.tenthsPriceMax() == (r.sumCurrency() ? 9999 : 999), where());
            QVERIFY2(r.impulsesMax() == 30000 || r.impulsesMax() == 61000, where());
            // The low limit of 65 may occur only together with the night order check, as on 2.5
            // and 2.6. Every other word must give 819.
            QVERIFY2(r.boardingMax() == 819 || (r.boardingMax() == 65 && r.nightOrderCheck()),
                     where());
            // Choices that come together.
            QVERIFY2(r.resolutionSelectable() == r.currencySelectable(), where());
            QVERIFY2(r.extendedOptionFlags() == r.currencySelectable(), where());
            QVERIFY2(r.modeSwitchBit() == (r.countMode() == CountMode::Full), where());
            // From here on most checks run one way: "not A, or B" means that A needs B, while B
            // may stand alone. 2.7 offers the currency choice without the sums, which come with
            // 3.2.
            QVERIFY2(!r.sumCurrency() || r.currencySelectable(), where());
            QVERIFY2(!r.roundingStep() || r.roundingGroupShown(), where());
            // The step and the arithmetic-only rule each need the group, but not each other: 3.7
            // shows the group with arithmetic rounding and has no step.
            QVERIFY2(!r.roundingOnlyArithmetic() || r.roundingGroupShown(), where());
            QVERIFY2(!r.minTripOutOfTown() || r.minTripTown(), where());
            QVERIFY2(!r.crcShown() || r.identRecord(), where());
            QVERIFY2(!r.fineCoefficients() || r.resolutionSelectable(), where());
            QVERIFY2(!r.modeSwitchOffWithWholeUnits() || r.countMode() == CountMode::Full, where());
            QVERIFY2(!r.timePrice() || r.currentLayout(), where());
            // Before the current layout the only resolution is whole units.
            QVERIFY2(r.currentLayout() || r.resolution() == Resolution::ForcedOnes, where());
            QVERIFY2(r.countMode() == CountMode::Disabled || r.currencySelectable(), where());
            // The two exclude each other: the fiscal price in tenths ends with 2.6 and the
            // currency choice begins with 2.7.
            QVERIFY2(!r.fiscalPriceInTenths() || !r.currencySelectable(), where());
        }
    }

    // The oldest firmware, from which the changes below lead to every other.
    void oldestFirmware() {
        // The answers are written out here and not compared with those of another word. The change
        // table only says what is gained or lost, so without a fixed start a rule wrong on every
        // release could pass.
        const FirmwareRules r(0x0101);
        QVERIFY(!r.passwordChange() && !r.legacyBoardingPrice() && !r.serialNumberShown());
        QCOMPARE(r.legacyWaitPrice(), LegacyWaitPrice::WholeUnits);
        QVERIFY(!r.currentLayout() && !r.timePrice() && !r.extraSection());
        QCOMPARE(r.resolution(), Resolution::ForcedOnes);
        QCOMPARE(r.countMode(), CountMode::Disabled);
        QCOMPARE(r.waitPriceLabel(), QStringLiteral("Цена простоя"));
        QVERIFY(r.fiscalPriceInTenths());
        QVERIFY(!r.nightOrderCheck() && !r.roundingGroupShown() && !r.minTripTown());
        QVERIFY(!r.identRecord() && !r.crcShown() && !r.newerThanSupported());
        QCOMPARE(r.impulsesMax(), uint16_t(30000));
        QCOMPARE(r.boardingMax(), uint16_t(819));
        QCOMPARE(r.tenthsPriceMax(), uint16_t(999));
        QCOMPARE(r.standstillMax(), uint16_t(60));
        QCOMPARE(r.saveLength(), 63);
        QCOMPARE(r.fileKind(), SettingsFileKind::Tariff);
        for (bool waiting : {false, true}) {
            QCOMPARE(r.maxPrice(waiting, true, QStringLiteral("T"), QStringLiteral("U")).limit,
                     99900u);
            const FirmwareRules::MaxPrice tenths =
                r.maxPrice(waiting, false, QStringLiteral("T"), QStringLiteral("U"));
            QCOMPARE(tenths.limit, 99900u);
            // The limit is 99900 for whole units and for tenths alike, so the text of the message
            // is what shows that tenths were meant.
            QVERIFY(tenths.head.endsWith(QStringLiteral("99,9 U")));
        }
    }

    // Each rule changes at the firmware that changed it: the word before keeps the old
    // answer, the word itself gives the new one.
    void rulesChangeAtTheirFirmware_data() {
        QTest::addColumn<uint>("before");
        QTest::addColumn<uint>("at");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("gained");  // false: the token is lost at `at`
        // The rows come straight from the table, so a new entry there is tested without any change
        // here.
        for (const Change& change : kChanges) {
            QTest::newRow(change.name) << uint(change.before) << uint(change.at)
                                       << QString::fromUtf8(change.token) << change.gained;
        }
    }
    void rulesChangeAtTheirFirmware() {
        QFETCH(uint, before);
        QFETCH(uint, at);
        QFETCH(QString, token);
        QFETCH(bool, gained);
        // The list is searched for whole tokens, so "serial" is not found in "noSerial", nor
        // "boarding" in "boardingMax=65". The word before must give the opposite answer, which
        // catches an entry placed one release too late: the wide standstill must be missing on 3.6
        // and present on 3.7.
        QCOMPARE(tokensOf(profile(uint16_t(before))).contains(token), !gained);
        QCOMPARE(tokensOf(profile(uint16_t(at))).contains(token), gained);
    }

    // Nothing else changes: between two releases in a row (and from 3.9 and 4.1 into the
    // rows that are no release) every token that differs is one of the changes above, so that the
    // rules of every firmware follow from those of 1.1 and the changes.
    void noOtherChange() {
        const QList<uint16_t> releases = allReleases();
        // The steps from a release into words that are no release. allReleases() does not yield
        // them, so they are put in by hand.
        QList<std::pair<uint16_t, uint16_t>> pairs = {{0x0309, 0x030A},
                                                      {kNewestSupported, kNewestSupported + 1}};
        // Starts at 1 because each release is paired with the one before it: 31 releases give 30
        // pairs, those across a change of major such as 1.9 to 2.0 among them.
        for (qsizetype i = 1; i < releases.size(); ++i)
            pairs.append({releases[i - 1], releases[i]});
        // Differences are collected over all pairs and judged once at the end, so that the first
        // one does not hide the others.
        QStringList unnamed;
        for (const auto& pair : pairs) {
            // Named copies, not structured bindings: the lambda below captures them.
            const uint16_t before = pair.first;
            const uint16_t at = pair.second;
            const QStringList was = tokensOf(profile(before));
            const QStringList is = tokensOf(profile(at));
            // Tells whether a difference is accounted for: by a derived answer, by the new text of
            // a value, or by an entry of the table for this very pair.
            const auto named = [&](const QString& token, bool gained) {
                // Answers that follow from others (see rulesAgree), and a value's old
                // text, which its new text names.
                static const QStringList derived = {
                    "noSerial", "modeBit", "selectable",     "optionFlags", "pre",
                    "save=",    "file=",   "standstillMax=", "tenthsMax="};
                for (const QString& d : derived) {
                    // An entry ending in "=" stands for every value of that name: "save=" covers
                    // save=63 and save=76. The others must match the whole token.
                    if (token == d || (d.endsWith(QLatin1Char('=')) && token.startsWith(d)))
                        return true;
                }
                // Each value has exactly one token in a profile, so one that is lost has been
                // replaced. When boardingMax=65 gives way to boardingMax=819, it is the gained
                // token that needs an entry.
                if (!gained && token.contains(QLatin1Char('='))) return true;
                // Pair, direction and token must all match, so the entry for the serial number on
                // 2.1 does not excuse its return on 2.3.
                return std::any_of(std::begin(kChanges), std::end(kChanges), [&](const Change& c) {
                    return c.before == before && c.at == at && c.gained == gained &&
                           QString::fromUtf8(c.token) == token;
                });
            };
            // Gains and losses are looked for separately, because a flag that goes leaves nothing
            // behind in the new profile.
            for (const QString& token : is) {
                if (!was.contains(token) && !named(token, true))
                    unnamed << QStringLiteral("%1 -> %2 gains %3")
                                   .arg(before, 4, 16, QLatin1Char('0'))
                                   .arg(at, 4, 16, QLatin1Char('0'))
                                   .arg(token);
            }
            for (const QString& token : was) {
                if (!is.contains(token) && !named(token, false))
                    unnamed << QStringLiteral("%1 -> %2 loses %3")
                                   .arg(before, 4, 16, QLatin1Char('0'))
                                   .arg(at, 4, 16, QLatin1Char('0'))
                                   .arg(token);
            }
        }
        QCOMPARE(unnamed, QStringList());
    }

    // The rows sit on the edges of the valid range: the major runs from 1 to 9 and the minor from
    // 0 to 9, with 1.0 as the exception. 0x0A00 and 0x010A fail because each part has to be a
    // single decimal digit. Validity says nothing about support: 9.9 is valid although it is newer
    // than the tool knows.
    void validity_data() {
        QTest::addColumn<uint>("word");
        QTest::addColumn<bool>("valid");
        QTest::newRow("0x0000") << 0x0000u << false;
        QTest::newRow("0x0100") << 0x0100u << false;
        QTest::newRow("0x0101") << 0x0101u << true;
        QTest::newRow("0x0109") << 0x0109u << true;
        QTest::newRow("0x010A") << 0x010Au << false;
        QTest::newRow("0x0200") << 0x0200u << true;
        QTest::newRow("0x0209") << 0x0209u << true;
        QTest::newRow("0x0909") << 0x0909u << true;
        QTest::newRow("0x0A00") << 0x0A00u << false;
        QTest::newRow("0x0A01") << 0x0A01u << false;
        QTest::newRow("0x1001") << 0x1001u << false;
        QTest::newRow("0xFFFF") << 0xFFFFu << false;
    }
    void validity() {
        QFETCH(uint, word);
        QFETCH(bool, valid);
        QCOMPARE(IsValidFirmwareVersion(uint16_t(word)), valid);
    }

    void text() {
        // The high byte is the major and the low byte the minor, so 0x0307 reads 3.7.
        QCOMPARE(FirmwareVersionText(0x0307), QStringLiteral("3.7"));
        QCOMPARE(FirmwareVersionText(0x0401), QStringLiteral("4.1"));
        QCOMPARE(FirmwareVersionText(0x0205), QStringLiteral("2.5"));
    }

    // What the programs' firmware options take: the text of a valid version.
    void versionText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("word");  // -1: refused
        QTest::newRow("4.1") << "4.1" << 0x0401;
        QTest::newRow("3.7") << "3.7" << 0x0307;
        QTest::newRow("1.1") << "1.1" << 0x0101;
        // The parser judges form and validity only; whether the tool knows the firmware is for
        // newerThanSupported() to say.
        QTest::newRow("newer than the tool") << "4.2" << 0x0402;
        QTest::newRow("9.9") << "9.9" << 0x0909;
        // White space around the text is dropped, while a space inside, as in "4. 1" below, makes
        // it invalid.
        QTest::newRow("white space around") << " 2.5\n" << 0x0205;
        QTest::newRow("1.0 is not a version") << "1.0" << -1;
        QTest::newRow("major 0") << "0.5" << -1;
        // Must be refused and not cut down to 4.1: the minor 10 would be the word 0x040A, which is
        // not valid.
        QTest::newRow("two-digit minor") << "4.10" << -1;
        QTest::newRow("two-digit major") << "10.1" << -1;
        // Refused although its value would be clear, so that each version has just one spelling
        // apart from the white space around it.
        QTest::newRow("leading zero") << "04.1" << -1;
        QTest::newRow("sign") << "+4.1" << -1;
        QTest::newRow("comma") << "4,1" << -1;
        QTest::newRow("three parts") << "4.1.0" << -1;
        QTest::newRow("space inside") << "4. 1" << -1;
        QTest::newRow("letters") << "4.a" << -1;
        // Arabic-Indic digits. Unicode counts them as decimal digits, so a parser that relies on a
        // general digit test would take this text for 4.1.
        QTest::newRow("other digits") << "٤.١" << -1;
        QTest::newRow("bare") << "41" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void versionText() {
        QFETCH(QString, text);
        QFETCH(int, word);
        const std::optional<uint16_t> parsed = parseFirmwareVersion(text);
        QCOMPARE(parsed.has_value(), word >= 0);
        // The value is read only when there is one, since taking it from an empty optional is
        // undefined. For a refused text the check above has already said everything.
        if (parsed) QCOMPARE(int(*parsed), word);
    }

    // Every valid word reads back from its own text.
    void versionTextRoundTrip() {
        for (uint32_t word = 0; word <= 0xFFFF; ++word) {
            if (!IsValidFirmwareVersion(uint16_t(word))) continue;
            const QString text = FirmwareVersionText(uint16_t(word));
            // The expected word is wrapped in an optional, so that a text the parser refuses
            // counts as a mismatch and is not dereferenced.
            QCOMPARE(parseFirmwareVersion(text), std::optional<uint16_t>(uint16_t(word)));
        }
    }

    // The byte carries the major in its upper four bits and the minor in the lower four: 0x41
    // gives 0x0401. The exception is 7, which has no major and still means 3.7.
    void identByte_data() {
        QTest::addColumn<uint>("packed");
        QTest::addColumn<uint>("word");
        QTest::newRow("7 is 3.7") << 0x07u << 0x0307u;
        QTest::newRow("0x41") << 0x41u << 0x0401u;
        QTest::newRow("0x23") << 0x23u << 0x0203u;
        // Only 7 gets the special reading. Zero stays the word 0x0000, which is not a valid
        // version.
        QTest::newRow("0x00") << 0x00u << 0x0000u;
        QTest::newRow("0x42") << 0x42u << 0x0402u;
        // Two bytes, 0x07 and 0x37, lead to the same word, so a byte cannot always be recovered
        // from the word it gave.
        QTest::newRow("0x37 is 3.7 too") << 0x37u << 0x0307u;
    }
    void identByte() {
        QFETCH(uint, packed);
        QFETCH(uint, word);
        QCOMPARE(uint(identVersionWord(uint8_t(packed))), word);
    }

    // The byte a taximeter puts into its identification record, and back.
    void identVersionByte_data() {
        QTest::addColumn<uint>("word");
        QTest::addColumn<uint>("packed");
        // The special case in the sending direction: 3.7 becomes 0x07 and not 0x37, while its
        // neighbour 3.6 is packed in the regular way as 0x36.
        QTest::newRow("3.7 sends 7") << 0x0307u << 0x07u;
        QTest::newRow("3.6") << 0x0306u << 0x36u;
        QTest::newRow("4.1") << 0x0401u << 0x41u;
        QTest::newRow("1.1") << 0x0101u << 0x11u;
        QTest::newRow("4.2, newer") << 0x0402u << 0x42u;
        QTest::newRow("9.9, newer") << 0x0909u << 0x99u;
    }
    void identVersionByte() {
        QFETCH(uint, word);
        QFETCH(uint, packed);
        // The namespace is needed because the test slot has the same name and hides the function
        // inside the class.
        QCOMPARE(uint(zr58::identVersionByte(uint16_t(word))), packed);
        QCOMPARE(uint(identVersionWord(uint8_t(packed))), word);
    }
    // Goes from word to byte to word only. The other direction would not hold for every byte: 0x37
    // reads as 3.7, which is sent as 0x07. Valid words fit because both of their parts are at most
    // 9 and so need four bits each.
    void identVersionByteRoundTrip() {
        for (uint word = 0; word <= 0xFFFF; ++word) {
            if (!IsValidFirmwareVersion(uint16_t(word))) continue;
            QCOMPARE(uint(identVersionWord(zr58::identVersionByte(uint16_t(word)))), word);
        }
    }

    // The rounding step, the rounding group and the layout follow the version
    // table.
    void rounding_data() {
        // The rows stand on both sides of each switch. The group comes with 2.7, is missing on 3.6
        // and 3.9, and goes again for words after 4.1. 3.7 is the odd one, with the group shown,
        // arithmetic rounding only and no step.
        QTest::addColumn<uint>("fw");
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("step");
        QTest::addColumn<bool>("arithmeticOnly");
        QTest::newRow("0x0206") << 0x0206u << false << false << false;
        QTest::newRow("0x0207") << 0x0207u << true << true << false;
        QTest::newRow("0x0305") << 0x0305u << true << true << false;
        QTest::newRow("0x0306") << 0x0306u << false << false << false;
        QTest::newRow("0x0307") << 0x0307u << true << false << true;
        QTest::newRow("0x0308") << 0x0308u << true << true << false;
        QTest::newRow("0x0309") << 0x0309u << false << false << false;
        QTest::newRow("0x0400") << 0x0400u << true << true << false;
        QTest::newRow("0x0401") << 0x0401u << true << true << false;
        QTest::newRow("0x0402") << 0x0402u << false << false << false;
    }
    void rounding() {
        QFETCH(uint, fw);
        QFETCH(bool, group);
        QFETCH(bool, step);
        QFETCH(bool, arithmeticOnly);
        const FirmwareRules rules{uint16_t(fw)};
        QCOMPARE(rules.roundingGroupShown(), group);
        QCOMPARE(rules.roundingStep(), step);
        QCOMPARE(rules.roundingOnlyArithmetic(), arithmeticOnly);
    }

    void serialNumber_data() {
        QTest::addColumn<uint>("fw");
        QTest::addColumn<bool>("shown");
        // The answer goes back and forth before it settles: no on 2.0, yes on 2.1, no on 2.2, yes
        // on 2.3, no on 2.4, and yes from 2.5. A single "from this version on" comparison could
        // not express that, so these words are listed one by one.
        for (uint fw : {0x0106u, 0x0200u, 0x0202u, 0x0204u}) QTest::addRow("%x", fw) << fw << false;
        for (uint fw : {0x0201u, 0x0203u, 0x0205u, 0x0401u}) QTest::addRow("%x", fw) << fw << true;
    }
    void serialNumber() {
        QFETCH(uint, fw);
        QFETCH(bool, shown);
        QCOMPARE(FirmwareRules(uint16_t(fw)).serialNumberShown(), shown);
    }

    // Plain numbers on both sides of a border, asked of the rules directly. They do not pass
    // through profile(), so a mistake in how it builds its tokens cannot hide a wrong limit here.
    void limitsAndTransfers() {
        QCOMPARE(FirmwareRules(0x0401).impulsesMax(), uint16_t(61000));
        QCOMPARE(FirmwareRules(0x0400).impulsesMax(), uint16_t(30000));
        // The low boarding limit holds for two releases only: 2.4 gives 819, 2.5 and 2.6 give 65,
        // and 2.7 gives 819 again.
        QCOMPARE(FirmwareRules(0x0205).boardingMax(), uint16_t(65));
        QCOMPARE(FirmwareRules(0x0206).boardingMax(), uint16_t(65));
        QCOMPARE(FirmwareRules(0x0207).boardingMax(), uint16_t(819));
        QCOMPARE(FirmwareRules(0x0204).boardingMax(), uint16_t(819));
        QCOMPARE(FirmwareRules(0x0301).tenthsPriceMax(), uint16_t(999));
        QCOMPARE(FirmwareRules(0x0302).tenthsPriceMax(), uint16_t(9999));
        QCOMPARE(FirmwareRules(0x0209).saveLength(), 63);
        QCOMPARE(FirmwareRules(0x0300).saveLength(), 76);
        QVERIFY(FirmwareRules(0x0400).wideStandstill());
        QVERIFY(!FirmwareRules(0x0301).wideStandstill());
        QCOMPARE(FirmwareRules(0x0401).standstillMax(), uint16_t(2000));
        QCOMPARE(FirmwareRules(0x0301).standstillMax(), uint16_t(60));
        QVERIFY(FirmwareRules(0x0402).newerThanSupported());
        QVERIFY(!FirmwareRules(0x0401).newerThanSupported());
        QCOMPARE(FirmwareRules(0x0204).fileKind(), SettingsFileKind::Tariff);
        // 2.255 is no release and reads as 2.9, so it gets the file kind of 2.9 and not that of
        // 3.0, the next word after it.
        QCOMPARE(FirmwareRules(0x02FF).fileKind(), SettingsFileKind::Options);
        QCOMPARE(FirmwareRules(0x0300).fileKind(), SettingsFileKind::Extra);
        // The label must match to the character, including the space after the slash. It holds for
        // 2.7 and 2.8 and changes back on 2.9.
        QCOMPARE(FirmwareRules(0x0208).waitPriceLabel(), QStringLiteral("Цена простоя/ пути"));
        QCOMPARE(FirmwareRules(0x0209).waitPriceLabel(), QStringLiteral("Цена простоя"));
        QCOMPARE(FirmwareRules(0x0206).waitPriceLabel(), QStringLiteral("Цена простоя"));
    }

    // Releases that lay their settings out alike, as groups: the same bytes mean the same
    // values within a group and differ between groups (2.6 prices in tenths against 2.7's
    // resolution bit, 3.0's tenths coefficients against 3.6's hundredths, the delay in
    // byte 64 against bytes 74-75, 3.7 without a rounding step).
    void settingsLayoutsGroupTheReleases() {
        // Each of the 31 releases stands in exactly one group. A group need not be a run of
        // neighbours: 3.6 and 3.9 belong together, while 3.7 and 3.8 between them each stand
        // alone. A newly supported release has to be added to a group or get one of its own.
        const QList<QList<uint16_t>> groups = {
            {0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106},
            {0x0107},
            {0x0108, 0x0109, 0x0200, 0x0201, 0x0202, 0x0203, 0x0204},
            {0x0205, 0x0206},
            {0x0207, 0x0208},
            {0x0209},
            {0x0300, 0x0301},
            {0x0302},
            {0x0303},
            {0x0304, 0x0305},
            {0x0306, 0x0309},
            {0x0307},
            {0x0308},
            {0x0400, 0x0401},
        };
        // Every release is compared with every other in both orders and with itself, 961
        // comparisons in all, so the answer must also be the same whichever side asks.
        for (const QList<uint16_t>& group : groups) {
            for (const QList<uint16_t>& other : groups) {
                for (const uint16_t a : group) {
                    for (const uint16_t b : other) {
                        // Both loops refer to elements of the same list, so equal addresses mean
                        // the same group. That works only while group and other are references;
                        // copies would have addresses of their own and every pair would count as
                        // different.
                        QVERIFY2(FirmwareRules(a).sameSettingsLayout(FirmwareRules(b)) ==
                                     (&group == &other),
                                 qPrintable(FirmwareVersionText(a) + QStringLiteral(" / ") +
                                            FirmwareVersionText(b)));
                    }
                }
            }
        }
    }
};

// The class is defined in this source file and not in a header, so the code moc generates for its
// slots is included below, after the definition it needs.
QTEST_GUILESS_MAIN(TestFirmware)
#include "tst_firmware.moc"
