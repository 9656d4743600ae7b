#pragma once
// Checks of typed numbers against the taximeter's limits. Each gives the accepted
// value or the one message line that the error box lists for the field.

#include <QString>
#include <cstdint>
#include <optional>

namespace zr58 {

struct Checked {
    std::optional<qint64> value;  // set when accepted
    QString message;              // empty when accepted, else one line ending in "\n"
    bool ok() const { return value.has_value(); }
};

Checked CheckTenths(const QString& text, const QString& title, uint16_t lower, uint16_t upper);
Checked CheckHundredths(const QString& text, const QString& title, uint16_t lower, uint16_t upper);
// As CheckTenths and CheckHundredths, and a number the step cannot hold as typed (1,25
// in tenths, or 1e1) is refused with the same line instead of being rounded.
Checked checkTenthsExactly(const QString& text, const QString& title, uint16_t lower,
                           uint16_t upper);
Checked checkHundredthsExactly(const QString& text, const QString& title, uint16_t lower,
                               uint16_t upper);
Checked CheckInteger(const QString& text, const QString& title, uint16_t lower, uint16_t upper);
Checked CheckHour(const QString& text);

// Price times both coefficients (each counted as at least 1,0) against the firmware's
// largest price; empty when it fits.
QString CheckMaxPrice(uint16_t fw, bool isOnes, uint16_t price, uint8_t coefficientA,
                      uint8_t coefficientB, const QString& title, const QString& unit,
                      bool waiting);

}  // namespace zr58
