#include "tariffrules.h"

#include <QLocale>
#include <QtNumeric>
#include <cmath>

#include "core/numbertext.h"
#include "settingrows.h"

namespace zr58 {

// The coefficient rows by offset: the order their lines come in.
const std::array<CoefficientField, 4>& coefficientFields() {
    static const std::array<CoefficientField, 4> fields = [] {
        std::array<CoefficientField, 4> found{};
        for (const SettingRow& row : settingRows()) {
            if (row.scale != Scale::Coefficient) continue;
            // The offset itself gives the slot, so the four coefficients must lie in consecutive
            // bytes from ZagDistKoeff on.
            const int index = row.offset - Field::ZagDistKoeff;
            Q_ASSERT(index >= 0 && index < 4);
            found.at(index) = {row.offset, row.title};
        }
        return found;
    }();
    return fields;
}

std::optional<QString> proposedWaitPrice(qint64 speedKmh, qint64 pricePerKm,
                                         LegacyWaitPrice scale) {
    qint64 product = 0;
    if (qMulOverflow(speedKmh, pricePerKm, &product)) return std::nullopt;
    // Integer division drops the remainder: 30 km/h at 25 per km is 750 / 60 = 12.
    if (scale == LegacyWaitPrice::WholeUnits) return QString::number(product / 60);
    // The taximeter's own tool held the quotient in single precision.
    const float x = static_cast<float>(static_cast<double>(product) / 60.0);
    const double whole = std::floor(static_cast<double>(x));
    // The quotient goes down to a half step: a product of 700 gives 11.67 and becomes 11.5, while
    // 500 gives 8.33 and becomes 8.
    const double halves = (static_cast<double>(x) - whole >= 0.5) ? whole + 0.5 : whole;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(halves, 'f', QLocale::FloatingPointShortest);
}

void rescaleTariffs(SettingsBlock& block, bool toWholeUnits, bool coefficients) {
    auto scale16 = [&](int offset) {
        const uint16_t v = block.u16(offset);
        // Division drops the last digit, so 125 tenths become 12 units, and 120 tenths on the way
        // back.
        block.setU16(offset, static_cast<uint16_t>(toWholeUnits ? v / 10 : v * 10));
    };
    scale16(Field::BasePrice);
    if (coefficients) {
        for (const CoefficientField& field : coefficientFields()) {
            const uint8_t v = block.u8(field.offset);
            block.setU8(field.offset, static_cast<uint8_t>(toWholeUnits ? v / 10 : v * 10));
        }
    }
    for (int entry = 0; entry < kTravelPointCount; ++entry) {
        // A start distance of zero ends the used points; prices from there on stay untouched.
        if (block.u16(travelStartDistOffset(entry)) == 0) break;
        scale16(travelPriceOffset(entry));
    }
}

QStringList coefficientsBeyondHundredths(const SettingsBlock& block) {
    QStringList lines;
    for (const CoefficientField& field : coefficientFields()) {
        const uint8_t tenths = block.u8(field.offset);
        // 25 tenths make 250 and fit; 26 make 260 and are listed.
        if (tenths * 10 > kMaxHundredthsCoefficient) {
            lines << field.title + QLatin1Char(' ') + FormatTenths(tenths) +
                         QStringLiteral(" больше ") + FormatHundredths(kMaxHundredthsCoefficient) +
                         QStringLiteral(": в точности 0,1 его нельзя сохранить");
        }
    }
    return lines;
}

QStringList pricesBeyondTenths(const SettingsBlock& block, const QString& unit) {
    constexpr uint32_t kMaxWord = 0xFFFF;
    const auto line = [&unit](int part, uint16_t price) {
        return QStringLiteral(
                   "Цена поездки (часть %1) %2 %3/км больше %4 в десятых: в "
                   "точности 0,1 ее нельзя сохранить")
            .arg(part)
            .arg(price)
            .arg(unit, FormatTenths(kMaxWord));
    };
    QStringList lines;
    if (block.u16(Field::BasePrice) * 10U > kMaxWord) lines << line(1, block.u16(Field::BasePrice));
    for (int entry = 0; entry < kTravelPointCount; ++entry) {
        if (block.u16(travelStartDistOffset(entry)) == 0) break;
        const uint16_t price = block.u16(travelPriceOffset(entry));
        if (price * 10U > kMaxWord) lines << line(entry + 2, price);
    }
    return lines;
}

CurrencyChoice currencyFor(uint8_t index, const FirmwareRules& rules) {
    switch (index) {
        case 0:
            return {0, QStringLiteral("руб.")};
        case 1:
            return {1, QStringLiteral("тенге")};
        case 2:
            if (rules.sumCurrency()) return {2, QStringLiteral("сумов")};
            // Without this currency in the firmware the index falls back to 0, so the returned
            // index can differ from the one passed in.
            return {0, QStringLiteral("руб.")};
        default:
            return {index, std::nullopt};
    }
}

}  // namespace zr58
