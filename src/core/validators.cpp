/*
 * Judges numbers typed as text against limits. Each text check turns the text into a whole count
 * of its unit (tenths, hundredths or ones) and compares it with bounds in that same unit, so no
 * floating point enters the comparison here. The price check works on numbers already converted
 * and tests their product instead.
 */
#include "validators.h"

#include "firmware.h"
#include "numbertext.h"

namespace zr58 {

namespace {

// Both bounds are inclusive. The comparison is made in 64 bits, so 65537 is refused rather than
// wrapping to 1, and an accepted value always fits uint16_t.
Checked judge(std::optional<qint64> value, uint16_t lower, uint16_t upper, const QString& line) {
    if (value && *value >= lower && *value <= upper) return {value, QString()};
    return {std::nullopt, line};
}

// Text that is not a number is refused like a value out of range, never read as 0.
std::optional<qint64> scaled(const QString& text, qint64 (*scale)(const QString&)) {
    if (!isDecimalText(text)) return std::nullopt;
    return scale(text);
}

// The bounds are counts of tenths, so FormatTenths(1) prints the step itself.
QString tenthsLine(const QString& title, uint16_t lower, uint16_t upper) {
    return title + QStringLiteral(" - число от ") + FormatTenths(lower) + QStringLiteral(" до ") +
           FormatTenths(upper) + QStringLiteral(" с шагом ") + FormatTenths(1) +
           QStringLiteral("\n");
}

QString hundredthsLine(const QString& title, uint16_t lower, uint16_t upper) {
    return title + QStringLiteral(" - число от ") + FormatHundredths(lower) +
           QStringLiteral(" до ") + FormatHundredths(upper) + QStringLiteral("\n");
}

}  // namespace

Checked CheckTenths(const QString& text, const QString& title, uint16_t lower, uint16_t upper) {
    return judge(scaled(text, TenthsOf), lower, upper, tenthsLine(title, lower, upper));
}

Checked CheckHundredths(const QString& text, const QString& title, uint16_t lower, uint16_t upper) {
    return judge(scaled(text, HundredthsOf), lower, upper, hundredthsLine(title, lower, upper));
}

// A number off the step is refused with the field's line: it names the range and step.
Checked checkTenthsExactly(const QString& text, const QString& title, uint16_t lower,
                           uint16_t upper) {
    // Has to run before CheckTenths, which would round the extra digits away and could then accept
    // the number.
    if (!holdsExactly(text, 1)) return {std::nullopt, tenthsLine(title, lower, upper)};
    return CheckTenths(text, title, lower, upper);
}

Checked checkHundredthsExactly(const QString& text, const QString& title, uint16_t lower,
                               uint16_t upper) {
    if (!holdsExactly(text, 2)) return {std::nullopt, hundredthsLine(title, lower, upper)};
    return CheckHundredths(text, title, lower, upper);
}

Checked CheckInteger(const QString& text, const QString& title, uint16_t lower, uint16_t upper) {
    return judge(parseInteger(text), lower, upper,
                 title + QStringLiteral(" - целое число от ") + QString::number(lower) +
                     QStringLiteral(" до ") + QString::number(upper) + QStringLiteral("\n"));
}

Checked CheckHour(const QString& text) {
    return judge(parseInteger(text), 0, 23, QStringLiteral("Час - целое число от 0 до 23\n"));
}

QString CheckMaxPrice(uint16_t fw, bool isOnes, uint16_t price, uint8_t coefficientA,
                      uint8_t coefficientB, const QString& title, const QString& unit,
                      bool waiting) {
    // Coefficients are in tenths, so 10 means 1,0. A smaller one must not make room for a price
    // too large by itself: price 500 with coefficients 5 and 15 counts as 500 * 10 * 15 = 75000.
    const uint32_t a = std::max<uint32_t>(coefficientA, 10);
    const uint32_t b = std::max<uint32_t>(coefficientB, 10);
    // The largest product, 65535 * 255 * 255 = 4261413375, still fits 32 bits; wider parameters
    // would need a wider type. It carries a factor of 100 from the two tenths, and the limit is
    // compared on that scale.
    const uint32_t product = uint32_t{price} * a * b;
    const auto limit = FirmwareRules(fw).maxPrice(waiting, isOnes, title, unit);
    if (product <= limit.limit) return QString();
    return limit.head + QStringLiteral("\nУменьшите цену ") + title +
           QStringLiteral(" и/или соответствующие коэффициенты\n");
}

}  // namespace zr58
