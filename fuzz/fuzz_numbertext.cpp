// Fuzz target for the number texts and the validators built on them. Every input is used
// four ways: as a UTF-8 text fed to the parsers; as the recipe of a plain decimal text
// whose tenths and hundredths are worked out independently with integer arithmetic; as
// values that must survive formatting and reading back; and as a price with coefficients
// checked against the firmware's table of largest prices. Texts are formatted with a comma
// (Russian settings) and read with either separator.

#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "core/numbertext.h"
#include "core/validators.h"

using namespace zr58;

namespace {

// Magnitude at which TenthsOf and HundredthsOf are expected to stop. It is one above the largest
// uint32_t, so every v that checkRoundTrips draws with next32 stays below it and must read back
// exactly, while a result equal to it counts as clamped.
constexpr qint64 kClamp = qint64(1) << 32;

// Aborting rather than returning an error is what makes the fuzzer stop and keep the input. The
// text is printed in brackets, so that blanks at its ends show.
void require(bool condition, const char* what, const QString& text = QString()) {
    if (condition) return;
    std::fprintf(stderr, "property violated: %s [%s]\n", what, qUtf8Printable(text));
    std::abort();
}

bool sameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Reads the input front to back; past its end every read gives zero.
class Bytes {
public:
    // Keeps only the pointer, so the buffer must outlive the object. The one in
    // LLVMFuzzerTestOneInput lives for a single call.
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t next16() {
        // The low byte is read in its own statement because C++ leaves the order of the operands
        // of | open. Bytes 34 12 (hex) thus give 0x1234 with any compiler, and a saved input keeps
        // its meaning.
        const uint16_t low = next();
        return static_cast<uint16_t>(low | (next() << 8));
    }
    uint32_t next32() {
        const uint32_t low = next16();
        return low | (uint32_t(next16()) << 16);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Bounds around v (or anywhere when there is no value), so that both edges get crossed.
std::pair<uint16_t, uint16_t> boundsNear(std::optional<qint64> v, Bytes& in) {
    // Without a value the centre takes two more bytes from the input, so the number of bytes used
    // here depends on the text.
    const qint64 centre = v ? *v : qint64(in.next16());
    // The offset runs from -2 to 2. For a value of 100, bytes 0 and 4 give the range 98 to 102,
    // which holds it, and bytes 0 and 1 give 98 to 99, which does not. A value of 70000 has both
    // bounds clamped to 65535 and must be refused.
    const qint64 a = std::clamp<qint64>(centre + int(in.next() % 5) - 2, 0, 65535);
    const qint64 b = std::clamp<qint64>(centre + int(in.next() % 5) - 2, 0, 65535);
    return {uint16_t(std::min(a, b)), uint16_t(std::max(a, b))};
}

// The tenths and hundredths must come from this same text, since they serve as the expected values
// of CheckTenths and CheckHundredths.
void checkValidators(const QString& text, qint64 tenths, qint64 hundredths, Bytes& in) {
    const QString title = QStringLiteral("Поле");
    // A box holding anything but one number (blanks around it allowed) is refused.
    const bool number = isDecimalText(text);
    // On bools, <= means "implies": it fails only for a blank text that isDecimalText refuses.
    require(text.trimmed().isEmpty() <= number, "a blank box reads as a number (0)", text);
    require(!parseInteger(text) || number, "an integer text is a number", text);
    require(!isDecimalText(text + QStringLiteral(" км")), "a number with a word is refused", text);
    using Check = Checked (*)(const QString&, const QString&, uint16_t, uint16_t);
    // An empty value means that the check must refuse the text whatever the bounds are.
    struct Case {
        Check check;
        std::optional<qint64> value;
    };
    // TenthsOf and HundredthsOf return a result even for a number followed by a word, so they
    // count as expected values only when the whole text is a number. parseInteger reports a
    // refusal by itself.
    const Case cases[] = {
        {CheckTenths, number ? std::optional<qint64>(tenths) : std::nullopt},
        {CheckHundredths, number ? std::optional<qint64>(hundredths) : std::nullopt},
        {CheckInteger, parseInteger(text)},
    };
    for (const Case& c : cases) {
        const auto [lower, upper] = boundsNear(c.value, in);
        const Checked result = c.check(text, title, lower, upper);
        // Both bounds belong to the range. An empty value makes this false, which also guards the
        // dereferences in the requirement on the accepted value below.
        const bool inRange = c.value && *c.value >= lower && *c.value <= upper;
        require(result.ok() == inRange, "a check accepts exactly the values in its range", text);
        require(!inRange || *result.value == *c.value, "an accepted value is the parsed one", text);
        require(result.ok() == result.message.isEmpty(), "a message comes with a refusal", text);
        require(result.ok() || (result.message.startsWith(title + QStringLiteral(" - ")) &&
                                result.message.endsWith(QLatin1Char('\n'))),
                "a refusal is one line naming the field", text);
    }
    const std::optional<qint64> hour = parseInteger(text);
    const Checked checkedHour = CheckHour(text);
    // The range of hours is fixed, so no bounds are drawn from the input and the refusal can be
    // compared as a whole sentence.
    require(checkedHour.ok() == (hour && *hour >= 0 && *hour <= 23), "hours are 0 to 23", text);
    require(
        checkedHour.ok() || checkedHour.message == QStringLiteral("Час - целое число от 0 до 23\n"),
        "the hour message", text);
}

// Properties of any text at all.
void checkArbitraryText(const QString& text, Bytes& in) {
    // These three readings are the reference for the rest of the function: each rewritten form of
    // the text is compared with them.
    const double value = ParseDecimal(text);
    const qint64 tenths = TenthsOf(text);
    const qint64 hundredths = HundredthsOf(text);

    require(!std::isnan(value), "ParseDecimal never gives NaN", text);
    // An e anywhere counts, even inside a word, which only makes the next requirement looser.
    // Without an exponent, 300 characters cannot reach the largest double, about 1.8e308.
    const bool hasExponent = text.contains(QLatin1Char('e'), Qt::CaseInsensitive);
    require(hasExponent || text.size() > 300 || std::isfinite(value),
            "a short text without an exponent reads as a finite number", text);
    require(tenths >= -kClamp && tenths <= kClamp, "tenths are clamped to 2^32", text);
    require(hundredths >= -kClamp && hundredths <= kClamp, "hundredths are clamped to 2^32", text);

    // One clamped result is enough to break the relation between the two. For 50000000 the tenths
    // are 500000000, but the hundredths stop at 4294967296, far below ten times the tenths.
    const bool clamped = std::llabs(tenths) == kClamp || std::llabs(hundredths) == kClamp;
    if (!clamped) {
        // ceil(100x) lies within ceil(10x) * 10 - 9 .. ceil(10x) * 10.
        require(hundredths <= tenths * 10 && hundredths >= tenths * 10 - 9,
                "hundredths agree with tenths", text);
        require(std::isfinite(value), "a number of unclamped tenths is finite", text);
        // ceil(10x) - 1 < 10x <= ceil(10x); the margin covers binary rounding of the value.
        const double scaled = value * 10.0;
        // The margin is 1e-9 for small values and grows in proportion above 1, as the rounding
        // error of a double does.
        const double margin = 1e-9 * std::max(1.0, std::fabs(scaled));
        // For 1,23 the scaled value is 12.3 and the tenths are 13: 12.3 is at most 13 and above
        // 12.
        require(scaled <= tenths + margin && scaled > tenths - 1 - margin,
                "tenths are the parsed value times ten rounded up", text);
    }
    // This and the next line hold for clamped results too, so they stand outside the block above.
    // Rounding up turns 0,001 into 1 tenth and -0,05 into 0.
    require(!(value > 0) || tenths >= 1, "a positive number has at least one tenth", text);
    require(!(value < 0) || tenths <= 0, "a negative number has no positive tenths", text);

    // The separator is the first point, else the first comma: a text without a point reads
    // the same with its commas written as points.
    if (!text.contains(QLatin1Char('.'))) {
        // Every comma is replaced, yet only the first acts as the separator: 1,2,3 and 1.2.3 both
        // read as 1.2.
        QString pointed = text;
        pointed.replace(QLatin1Char(','), QLatin1Char('.'));
        require(sameDouble(ParseDecimal(pointed), value), "comma and point read alike", text);
        require(TenthsOf(pointed) == tenths, "comma and point give the same tenths", text);
        require(HundredthsOf(pointed) == hundredths, "comma and point give the same hundredths",
                text);
    }
    // An ASCII text without letters other than e (no inf, nan or hex) reads as the C library
    // reads it once its separator is a point.
    static const QRegularExpression asciiOnly(QStringLiteral("^[\\x00-\\x7F]*$"));
    // E and e are left out of the class so that texts with an exponent are still compared with
    // strtod.
    static const QRegularExpression letter(QStringLiteral("[A-DF-Za-df-z]"));
    if (asciiOnly.match(text).hasMatch() && !letter.match(text).hasMatch()) {
        QString cText = text;
        if (!cText.contains(QLatin1Char('.'))) {
            const qsizetype comma = cText.indexOf(QLatin1Char(','));
            if (comma >= 0) cText[comma] = QLatin1Char('.');
        }
        // strtod follows the C library's locale, which QLocale::setDefault does not change, so it
        // expects a point. The conversion to Latin-1 loses nothing because the text is ASCII here.
        const double reference = std::strtod(cText.toLatin1().constData(), nullptr);
        require(value == reference, "ParseDecimal reads as strtod does", text);
    }
    // Whatever follows the number is ignored.
    const QString suffixed = text + QStringLiteral(" км");
    require(sameDouble(ParseDecimal(suffixed), value), "a trailing word is ignored", text);
    require(TenthsOf(suffixed) == tenths && HundredthsOf(suffixed) == hundredths,
            "a trailing word changes no tenths or hundredths", text);

    // A plain integer reads the same through every parser.
    if (const std::optional<qint64> integer = parseInteger(text)) {
        const qint64 magnitude = std::llabs(*integer);
        // A double holds every integer below 2^53 exactly; beyond that the comparison could fail
        // through rounding alone.
        if (magnitude < (qint64(1) << 53)) {
            require(value == double(*integer), "an integer text parses to the integer", text);
        }
        // The largest magnitude let through is 42949671, whose hundredths, 4294967100, are still
        // below the clamp.
        if (magnitude < kClamp / 100) {
            require(tenths == *integer * 10 && hundredths == *integer * 100,
                    "an integer text gives whole tenths and hundredths", text);
        }
    }
    checkValidators(text, tenths, hundredths, in);
}

// ceil(sign * digits * 10^shift), with the magnitude clamped to 2^32 as TenthsOf does:
// a positive value rounds up, a negative one drops its fraction.
qint64 referenceScaled(bool negative, const QString& digits, int shift) {
    // The return at the clamp keeps this below 2^32 before every multiplication, so it cannot
    // overflow however many zeros the shift adds.
    unsigned __int128 whole = 0;
    bool fraction = false;
    // For digits 1234 and shift -1 this is 3: the whole part is 123 and the 4 is a fraction,
    // giving 124, or -123 when negative. It can be below zero: 5 with shift -3 has no whole digits
    // and rounds up to 1.
    const int wholeDigits = int(digits.size()) + shift;  // digits before the point
    for (int k = 0; k < std::max(wholeDigits, 0); ++k) {
        // Positions past the last digit count as zeros, so 5 with shift 2 becomes 500.
        const int digit = k < digits.size() ? digits[k].unicode() - u'0' : 0;
        whole = whole * 10 + unsigned(digit);
        if (whole >= static_cast<unsigned __int128>(kClamp)) return negative ? -kClamp : kClamp;
    }
    for (int k = std::max(wholeDigits, 0); k < digits.size(); ++k) {
        if (digits[k] != QLatin1Char('0')) fraction = true;
    }
    const qint64 w = qint64(whole);
    if (negative) return -w;
    // The whole part is at most 2^32 - 1 here, so rounding up can just reach the clamp.
    return fraction ? std::min(w + 1, kClamp) : w;
}

// A plain decimal text built from the input: blanks, sign, integer digits, separator,
// fraction digits, exponent and a trailing word, each optional.
void checkPlainDecimal(Bytes& in) {
    // Bits of shape: 0x01 minus, 0x02 comma instead of point, 0x04 exponent, 0x08 leading blanks,
    // 0x10 plus when there is no minus, 0x20 a separator even without fraction digits, 0x40 a
    // trailing word.
    const uint8_t shape = in.next();
    const int intCount = in.next() % 12;
    const int fracCount = in.next() % 12;
    QString intDigits, fracDigits;
    for (int i = 0; i < intCount; ++i) intDigits += QChar(u'0' + in.next() % 10);
    for (int i = 0; i < fracCount; ++i) fracDigits += QChar(u'0' + in.next() % 10);
    // With no digits at all the text would hold no number to compare.
    if (intDigits.isEmpty() && fracDigits.isEmpty()) intDigits = QStringLiteral("0");
    const bool negative = shape & 0x01;
    const bool comma = shape & 0x02;
    const bool withExponent = shape & 0x04;
    // Drawn even when no exponent is written, so that this bit of shape does not shift the bytes
    // the later checks read. The range is -20 to 20.
    const int exponent = int(in.next() % 41) - 20;

    QString text = (shape & 0x08) ? QStringLiteral("  ") : QString();
    if (negative)
        text += QLatin1Char('-');
    else if (shape & 0x10)
        text += QLatin1Char('+');
    text += intDigits;
    if (!fracDigits.isEmpty() || (shape & 0x20)) {
        text += comma ? QLatin1Char(',') : QLatin1Char('.');
        text += fracDigits;
    }
    // The same number in a form strtod surely reads: no blanks, plus or word, and a point in any
    // case. The added zero changes no value but keeps a digit after the point, so 5 becomes 5.0.
    QString cForm = (negative ? QStringLiteral("-") : QString()) + intDigits + QLatin1Char('.') +
                    fracDigits + QLatin1Char('0');
    if (withExponent) {
        const QString e = QStringLiteral("e%1").arg(exponent);
        text += e;
        cForm += e;
    }
    if (shape & 0x40) text += QStringLiteral(" км");

    const QString digits = intDigits + fracDigits;
    // The value is digits * 10^pointShift. For 12,34e1 the digits are 1234 and the shift is 1 - 2
    // = -1, that is 123.4; one more power of ten gives 1234 tenths, two more give 12340
    // hundredths.
    const int pointShift = (withExponent ? exponent : 0) - int(fracDigits.size());
    require(TenthsOf(text) == referenceScaled(negative, digits, pointShift + 1),
            "tenths of a plain decimal match the digit arithmetic", text);
    require(HundredthsOf(text) == referenceScaled(negative, digits, pointShift + 2),
            "hundredths of a plain decimal match the digit arithmetic", text);
    const double reference = std::strtod(cForm.toLatin1().constData(), nullptr);
    require(ParseDecimal(text) == reference, "ParseDecimal matches strtod", text);
}

// Stored values written as text and read back.
void checkRoundTrips(Bytes& in) {
    const uint32_t v = in.next32();
    const QString tenthsText = FormatTenths(v);
    const QString hundredthsText = FormatHundredths(v);
    static const QRegularExpression tenthsForm(QStringLiteral("^[0-9]+,[0-9]$"));
    static const QRegularExpression hundredthsForm(QStringLiteral("^[0-9]+,[0-9]{2}$"));
    require(tenthsForm.match(tenthsText).hasMatch(), "FormatTenths shape", tenthsText);
    require(hundredthsForm.match(hundredthsText).hasMatch(), "FormatHundredths shape",
            hundredthsText);
    require(!tenthsText.startsWith(QStringLiteral("0")) || tenthsText.startsWith(u"0,"),
            "no leading zeros", tenthsText);
    // TenthsOf rounds up, so the slightest excess from binary arithmetic would show here as v + 1.
    require(TenthsOf(tenthsText) == v, "FormatTenths reads back", tenthsText);
    require(HundredthsOf(hundredthsText) == v, "FormatHundredths reads back", hundredthsText);
    QString pointed = tenthsText;
    pointed.replace(QLatin1Char(','), QLatin1Char('.'));
    require(TenthsOf(pointed) == v, "FormatTenths reads back with a point", pointed);
    // Exact equality is right here: the division and a correct parse both give the double nearest
    // to v / 10.
    require(ParseDecimal(tenthsText) == v / 10.0, "FormatTenths parses to v / 10", tenthsText);
    require(ParseDecimal(hundredthsText) == v / 100.0, "FormatHundredths parses to v / 100",
            hundredthsText);
    // The widening comes before the multiplication, which would wrap in 32 bits. A v of 500000000
    // gives 5000000000, so the clamp is expected instead.
    require(HundredthsOf(tenthsText) == std::min(qint64(v) * 10, kClamp),
            "tenths read as hundredths", tenthsText);

    require(FormatPrice(v, true) == QString::number(v), "whole-unit price", tenthsText);
    require(FormatPrice(v, false) == tenthsText, "tenths price", tenthsText);
    require(formatRealTenths(TenthsValue(v)) == tenthsText, "real tenths format back", tenthsText);
    require(formatRealPrice(PriceValue(v, true), true) == QString::number(v),
            "real whole price formats back", tenthsText);
    require(formatRealPrice(PriceValue(v, false), false) == tenthsText,
            "real tenths price formats back", tenthsText);

    // Hours of a trip are a running count, not a time of day, so all 16-bit values are tried;
    // minutes and seconds stay below 60.
    const uint16_t hours = in.next16();
    const uint8_t minutes = in.next() % 60;
    const uint8_t seconds = in.next() % 60;
    const QString time = FormatTripTime(hours, minutes, seconds);
    const QStringList parts = time.split(QLatin1Char(':'));
    require(parts.size() == 3, "trip time has three parts", time);
    // Hours are padded to three digits and grow when they need more: 7 takes three characters,
    // 12345 takes five.
    require(parts[0].size() == std::max<qsizetype>(3, QString::number(hours).size()) &&
                parts[1].size() == 2 && parts[2].size() == 2,
            "trip time widths", time);
    // The padded parts must read as decimal: 010 is 10, not octal 8.
    require(parseInteger(parts[0]) == hours && parseInteger(parts[1]) == minutes &&
                parseInteger(parts[2]) == seconds,
            "trip time parts read back", time);

    // Up to 18 digits, either sign.
    const uint64_t high = in.next32();
    const uint64_t raw = (high << 32) | in.next32();
    // The remainder is below 10^18, well within qint64, so neither the cast nor the change of sign
    // can overflow. The top bit of raw gives the sign.
    const qint64 integer = qint64(raw % 1000000000000000000ULL) * ((raw >> 63) ? -1 : 1);
    require(parseInteger(formatInteger(integer)) == integer, "FormatInteger reads back");
    require(parseInteger(QStringLiteral(" %1 ").arg(integer)) == integer,
            "blanks around an integer are allowed");
}

// The largest price including coefficients, per firmware, waiting flag and resolution.
struct PriceLimit {
    // Largest accepted product of the price and both coefficients. With both coefficients at 10
    // the factor is 100, so 99900 allows a price of 999, which the message calls 999 in whole
    // units and 99,9 in tenths.
    uint32_t limit;
    QString head;
};

PriceLimit referencePriceLimit(uint16_t fw, bool waiting, bool isOnes, const QString& title,
                               const QString& unit) {
    const QString start =
        QStringLiteral("Максимальная цена (с учетом коэффициентов) должна быть меньше ");
    // This version must be tested before the general case below 0x0302, which would otherwise take
    // it. Its limit depends on neither the waiting flag nor the resolution.
    if (fw == 0x0205) {
        return {65500, QStringLiteral("Максимальная цена ") + title +
                           QStringLiteral(" (с учетом коэффициентов) должна быть меньше 65,5") +
                           unit};
    }
    const QString tenths99 = start + QStringLiteral("99,9 ") + unit;
    const QString ones999 = start + QStringLiteral("999 ") + unit;
    // Returns before the waiting flag is looked at, so the flag matters only from 0x0302 on.
    if (fw < 0x0302) return {99900, isOnes ? ones999 : tenths99};
    if (waiting) return {999900, start + QStringLiteral("999,9 ") + unit};
    // The versions are not one continuous range: 0x030A, for one, falls between the two groups and
    // gets the ordinary limit.
    const bool fine = (fw >= 0x0306 && fw <= 0x0309) || fw == 0x0400 || fw == 0x0401;
    if (fine && !isOnes) return {9990000, tenths99};
    return {99900, isOnes ? ones999 : tenths99};
}

void checkPriceLimit(Bytes& in) {
    // Chosen to stand on both sides of the points where the table changes, such as 0x0204, 0x0205
    // and 0x0206, or 0x0309 and 0x030A.
    static constexpr uint16_t kVersions[] = {0x0108, 0x0204, 0x0205, 0x0206, 0x0301, 0x0302,
                                             0x0305, 0x0306, 0x0309, 0x030A, 0x0400, 0x0401};
    const uint8_t flags = in.next();
    const bool isOnes = flags & 0x01;
    const bool waiting = flags & 0x02;
    const bool atLimit = (flags & 0x0C) == 0x04;
    const uint8_t pick = in.next();
    // Three quarters of the picks use the list, and 192 is 16 * 12, so each of its entries is
    // equally likely. The rest take any 16-bit version.
    const uint16_t fw = pick < 192 ? kVersions[pick % std::size(kVersions)] : in.next16();
    const uint8_t a = in.next();
    const uint8_t b = in.next();
    const QString title = QStringLiteral("поездки (часть 1)");
    const QString unit = QStringLiteral("руб./км");
    const PriceLimit limit = referencePriceLimit(fw, waiting, isOnes, title, unit);
    // A coefficient below 10 counts as 10. The factor is therefore at least 100, so the division
    // below is sound, and at most 255 * 255 = 65025.
    const uint32_t factor = std::max<uint32_t>(a, 10) * std::max<uint32_t>(b, 10);
    // Often a price right at the limit, so that its edge gets crossed.
    const uint16_t price =
        atLimit ? uint16_t(std::min<uint32_t>(limit.limit / factor + in.next() % 3, 65536) - 1)
                : in.next16();
    // Near the limit the price is the quotient less one, the quotient or one more: 99900 / 100
    // gives 998, 999 or 1000, and only 1000 exceeds the limit. The largest product, 65535 * 65025
    // = 4261413375, still fits 32 bits.
    const uint32_t product = uint32_t(price) * factor;
    const QString expected = product <= limit.limit
                                 ? QString()
                                 : limit.head + QStringLiteral("\nУменьшите цену ") + title +
                                       QStringLiteral(" и/или соответствующие коэффициенты\n");
    const QString message = CheckMaxPrice(fw, isOnes, price, a, b, title, unit, waiting);
    require(message == expected, "CheckMaxPrice follows the table of limits", message);
    // Only the coefficients trade places; the message must not depend on their order.
    require(CheckMaxPrice(fw, isOnes, price, b, a, title, unit, waiting) == message,
            "the coefficients count alike", message);
}

}  // namespace

// libFuzzer calls this once before the first input. The default locale must be set by then,
// because the patterns in checkRoundTrips demand a comma.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // One reader passes through all the checks, so each goes on where the last one stopped.
    // Changing their order, or how many bytes one of them draws, changes what saved inputs mean to
    // those after it.
    Bytes in(data, size);
    checkArbitraryText(text, in);
    checkPlainDecimal(in);
    checkRoundTrips(in);
    checkPriceLimit(in);
    return 0;
}
