#pragma once
// Texts of stored numbers and back. Stored values are whole numbers of tenths,
// hundredths or units; texts use the user's decimal separator, and reading takes a
// comma or a point. Conversions work on the decimal digits, never on binary fractions.

#include <QString>
#include <cstdint>
#include <optional>

namespace zr58 {

QString decimalSeparator();  // of the default QLocale

QString FormatTenths(uint32_t v);      // 15 -> "1,5"
QString FormatHundredths(uint32_t v);  // 255 -> "2,55"
QString FormatPrice(uint32_t v, bool isOnes);
QString FormatTripTime(uint16_t hours, uint8_t minutes, uint8_t seconds);  // "005:07:09"
QString formatInteger(qint64 v);

double TenthsValue(uint32_t v);
double HundredthsValue(uint32_t v);
double PriceValue(uint32_t v, bool isOnes);
// A real number holding whole tenths (or whole units) as the grid writes it.
QString formatRealTenths(double value);
QString formatRealPrice(double value, bool isOnes);

// Longest leading decimal number of the text (point or comma); 0 when there is none.
double ParseDecimal(const QString& text);
// True when the text is one decimal number as ParseDecimal reads it, with nothing
// but blanks around it, or is blank (read as 0). "abc" and "1O" are not.
bool isDecimalText(const QString& text);
// True unless the text's number would change in a scale of that many decimals: more
// decimals than that (other than trailing zeros), or an exponent ("1e1"). A text that is
// no number holds nothing to change.
bool holdsExactly(const QString& text, int decimals);
// The number of the text in tenths / hundredths, rounded up on the digits typed.
// Magnitudes beyond 2^32 are clamped to it.
qint64 TenthsOf(const QString& text);
qint64 HundredthsOf(const QString& text);

// A plain decimal integer with an optional sign (surrounding blanks allowed); at most
// 18 digits after any leading zeros.
std::optional<qint64> parseInteger(const QString& text);

}  // namespace zr58
