#include "numbertext.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace zr58 {

namespace {

// One more than the largest uint32_t, so a clamped result still shows as out of range for a 32-bit
// value.
constexpr qint64 kClamp = 4294967296LL;  // 2^32
constexpr int kMaxIntegerDigits = 18;    // every such number fits in a qint64

// A decimal literal taken apart: value = sign * 0.<digits> * 10^point, digits without
// leading zeros being significant or not.
struct DecimalLiteral {
    bool negative = false;
    QString digits;  // integer and fraction digits, in order
    // "1,5e3" gives digits 15 and point 4, "5e-3" gives digits 5 and point -2, so it must be
    // bounded before it is used as an index.
    int point = 0;   // position of the decimal point within digits (may be outside)
    QString text;    // the literal in C form, for conversion to double
    int end = 0;     // index of the first character after the literal
    bool exponent = false;
};

// Longest leading decimal literal: blanks, sign, digits, separator, digits, exponent.
std::optional<DecimalLiteral> scanDecimal(const QString& input) {
    const QChar sep = input.contains(QLatin1Char('.')) ? QLatin1Char('.') : QLatin1Char(',');
    // The indices below are ints: a text longer than that is no number.
    if (input.size() > std::numeric_limits<int>::max()) return std::nullopt;
    int i = 0;
    const int n = static_cast<int>(input.size());
    while (i < n && input[i].isSpace()) ++i;
    DecimalLiteral lit;
    if (i < n && (input[i] == QLatin1Char('+') || input[i] == QLatin1Char('-'))) {
        lit.negative = input[i] == QLatin1Char('-');
        ++i;
    }
    auto isDigit = [&](int k) {
        return k < n && input[k] >= QLatin1Char('0') && input[k] <= QLatin1Char('9');
    };
    int intCount = 0;
    while (isDigit(i)) {
        lit.digits.append(input[i++]);
        ++intCount;
    }
    int fracCount = 0;
    if (i < n && input[i] == sep) {
        int k = i + 1;
        while (isDigit(k)) {
            lit.digits.append(input[k++]);
            ++fracCount;
        }
        if (intCount > 0 || fracCount > 0) i = k;
    }
    if (intCount == 0 && fracCount == 0) return std::nullopt;
    lit.point = intCount;
    lit.end = i;
    QString exponentText;
    if (i < n && (input[i] == QLatin1Char('e') || input[i] == QLatin1Char('E'))) {
        int k = i + 1;
        bool expNegative = false;
        if (k < n && (input[k] == QLatin1Char('+') || input[k] == QLatin1Char('-'))) {
            expNegative = input[k] == QLatin1Char('-');
            ++k;
        }
        if (isDigit(k)) {
            qint64 exponent = 0;
            while (isDigit(k)) {
                exponent = std::min<qint64>(exponent * 10 + (input[k].unicode() - u'0'), 100000);
                ++k;
            }
            lit.point += static_cast<int>(expNegative ? -exponent : exponent);
            lit.end = k;
            lit.exponent = true;
            exponentText = (expNegative ? QStringLiteral("e-") : QStringLiteral("e+")) +
                           QString::number(exponent);
        }
    }
    const QString intDigits = intCount > 0 ? lit.digits.left(intCount) : QStringLiteral("0");
    lit.text = (lit.negative ? QStringLiteral("-") : QString()) + intDigits + QLatin1Char('.') +
               lit.digits.mid(intCount) + QLatin1Char('0') + exponentText;
    return lit;
}

// The literal times 10^scale, rounded towards plus infinity, on the digits.
qint64 scaledCeil(const QString& text, int scale) {
    // Moves the point by scale and splits the digits there: "1,23" at scale 1 has point 2, so
    // whole is 12, the leftover 3 is a fraction and the result is 13. Text without a number gives
    // 0, just as "0" does; isDecimalText tells "abc" from it.
    const auto lit = scanDecimal(text);
    if (!lit) return 0;
    const int point = lit->point + scale;
    qint64 whole = 0;
    bool clamped = false;
    for (int k = 0; k < std::max(point, 0); ++k) {
        if (k >= lit->digits.size() && whole == 0) break;  // zeros stay zero
        const int digit = k < lit->digits.size() ? lit->digits[k].unicode() - u'0' : 0;
        whole = whole * 10 + digit;
        // Checked after each digit, so whole is below 2^32 before the next multiplication and
        // cannot overflow.
        if (whole >= kClamp) {
            whole = kClamp;
            clamped = true;
            break;
        }
    }
    bool fraction = false;
    // With a point left of the digits all of them are fraction: "5e-3" at scale 1 has point -1,
    // whole 0 and result 1.
    for (int k = std::max(point, 0); k < lit->digits.size() && !clamped; ++k) {
        if (lit->digits[k] != QLatin1Char('0')) fraction = true;
    }
    if (lit->negative) return -whole;  // ceil of a negative drops the fraction
    return fraction ? whole + 1 : whole;
}

QString fixedFromScaled(qint64 scaled, int decimals) {
    // The sign is taken off first because -5 / 10 is 0 and would lose it; -5 with one decimal
    // becomes "-0,5". The remainder is padded with zeros, so 205 with two decimals is "2,05".
    const bool negative = scaled < 0;
    const qint64 magnitude = negative ? -scaled : scaled;
    qint64 divisor = 1;
    for (int i = 0; i < decimals; ++i) divisor *= 10;
    QString text = QString::number(magnitude / divisor);
    if (decimals > 0) {
        text += decimalSeparator() +
                QStringLiteral("%1").arg(magnitude % divisor, decimals, 10, QLatin1Char('0'));
    }
    return negative ? QLatin1Char('-') + text : text;
}

}  // namespace

QString decimalSeparator() { return QLocale().decimalPoint(); }

QString FormatTenths(uint32_t v) { return fixedFromScaled(v, 1); }
QString FormatHundredths(uint32_t v) { return fixedFromScaled(v, 2); }
QString FormatPrice(uint32_t v, bool isOnes) {
    return isOnes ? QString::number(v) : FormatTenths(v);
}
QString formatInteger(qint64 v) { return QString::number(v); }

QString FormatTripTime(uint16_t hours, uint8_t minutes, uint8_t seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 3, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

double TenthsValue(uint32_t v) {
    return v / 10.0;
}  // the nearest double: 0.7, not 0.7000000000000001
double HundredthsValue(uint32_t v) { return v / 100.0; }
double PriceValue(uint32_t v, bool isOnes) { return isOnes ? double(v) : TenthsValue(v); }

// Rounding to the nearest tenth absorbs binary error: 3 * 0.1 is slightly above 0.3, yet prints as
// "0,3".
QString formatRealTenths(double value) { return fixedFromScaled(std::llround(value * 10.0), 1); }
QString formatRealPrice(double value, bool isOnes) {
    return isOnes ? fixedFromScaled(std::llround(value), 0) : formatRealTenths(value);
}

double ParseDecimal(const QString& text) {
    const auto lit = scanDecimal(text);
    if (!lit) return 0.0;
    bool ok = false;
    const double value = lit->text.toDouble(&ok);
    if (ok) return value;
    // Out of the double range: keep the sign and the direction; leading zeros do not
    // make a number large.
    const qsizetype significant = lit->digits.indexOf(QRegularExpression(QStringLiteral("[1-9]")));
    // Compares the point with the first nonzero digit: "0,001e400" has point 401 and that digit at
    // 3, so it is huge; "1e-400" has point -399 and becomes 0.
    if (significant < 0 || lit->point - significant <= 0) return 0.0;
    return lit->negative ? -HUGE_VAL : HUGE_VAL;
}

bool isDecimalText(const QString& text) {
    const auto lit = scanDecimal(text);
    // With no literal the scan starts at 0, so blank text passes but a lone "-" does not.
    const int rest = lit ? lit->end : 0;
    for (int k = rest; k < text.size(); ++k) {
        if (!text[k].isSpace()) return false;
    }
    return true;
}

bool holdsExactly(const QString& text, int decimals) {
    const auto lit = scanDecimal(text);
    if (!lit) return true;
    if (lit->exponent) return false;
    // Starts at the first digit the scale cannot hold: for one decimal, "1,50" has only a 0 there
    // and passes, "1,55" fails.
    for (int k = std::max(lit->point + decimals, 0); k < lit->digits.size(); ++k) {
        if (lit->digits[k] != QLatin1Char('0')) return false;
    }
    return true;
}

qint64 TenthsOf(const QString& text) { return scaledCeil(text, 1); }
qint64 HundredthsOf(const QString& text) { return scaledCeil(text, 2); }

std::optional<qint64> parseInteger(const QString& text) {
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    // Blank text or a bare sign is no integer here, although isDecimalText accepts blank text.
    if (i >= t.size()) return std::nullopt;
    qint64 value = 0;
    int significant = 0;  // leading zeros do not make a number long
    for (; i < t.size(); ++i) {
        if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9')) return std::nullopt;
        const int digit = t[i].unicode() - u'0';
        // Counted before the value grows, so that it never passes a qint64.
        if ((value != 0 || digit != 0) && ++significant > kMaxIntegerDigits) return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace zr58
