#pragma once
// Decisions of the window that need no widgets: the wait price proposed by the "V"
// button, the rescaling of stored prices when the tariff resolution is switched, the
// coefficients that cannot be kept in hundredths, and the currency units.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

#include "core/firmware.h"
#include "core/settingsblock.h"

namespace zr58 {

struct CoefficientField {
    int offset;     // byte of the block
    QString title;  // as the error lines name it
};
// In the order the window checks them.
const std::array<CoefficientField, 4>& coefficientFields();

inline constexpr uint8_t kMaxHundredthsCoefficient = 255;  // 2,55 in one byte

// Wait price per minute for the city price per km at the minimum speed, as its text;
// none when speed times price has no 64-bit form (numbers of up to 18 digits each).
std::optional<QString> proposedWaitPrice(qint64 speedKmh, qint64 pricePerKm, LegacyWaitPrice scale);

// Keeps the money amounts of the base price, the used travel points and (when asked)
// the coefficients in the new unit: div 10 to whole units, times 10 to tenths.
void rescaleTariffs(SettingsBlock& block, bool toWholeUnits, bool coefficients);

// One line per coefficient whose tenths have no hundredths form in a byte.
QStringList coefficientsBeyondHundredths(const SettingsBlock& block);
// One line per price in whole units (the base price and the used travel points) whose
// tenths have no form in a 16-bit word, named with its part of the trip.
QStringList pricesBeyondTenths(const SettingsBlock& block, const QString& unit);

struct CurrencyChoice {
    uint8_t index;                // what the list shows and the block keeps
    std::optional<QString> unit;  // none: the unit stays as it is
};
CurrencyChoice currencyFor(uint8_t index, const FirmwareRules& rules);

}  // namespace zr58
