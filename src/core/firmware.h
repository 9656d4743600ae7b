#pragma once
// Firmware version words and every rule that depends on them. The window, the
// showing and building of settings, the bring-up and the files ask this table; no
// other code compares version numbers.
//
// A version word is major * 256 + minor: 0x0401 is 4.1. Ranges below include both
// ends; "from" includes its bound, "below" excludes it.

#include <QString>
#include <cstdint>

namespace zr58 {

inline constexpr uint16_t kDefaultFirmware = 0x0401;  // assumed before any taximeter is read
inline constexpr uint16_t kNewestSupported = 0x0401;  // newer firmware gets a warning

bool IsValidFirmwareVersion(uint16_t word);
// "4.1": major digit, full stop, minor digit.
QString FirmwareVersionText(uint16_t word);
// Version byte of the identification record: 7 stands for 3.7, otherwise nibbles.
uint16_t IdentVersionWord(uint8_t packed);

enum class Resolution { ForcedOnes, ForcedTenths, Selectable };
enum class CountMode { Disabled, SwitchForcedOn, Full };
enum class LegacyWaitPrice { WholeUnits, Halves };
enum class SettingsFileKind : char { Tariff = '1', Options = '2', Extra = '3' };

class FirmwareRules {
public:
    explicit FirmwareRules(uint16_t fw) : v(fw) {}
    uint16_t version() const { return v; }

    // --- gating of the window -----------------------------------------------------
    bool passwordChange() const { return v >= 0x0106; }
    bool legacyBoardingPrice() const { return v >= 0x0107; }  // boarding price exists
    bool serialNumberShown() const { return !(v <= 0x0200 || v == 0x0202 || v == 0x0204); }
    bool currentLayout() const { return v >= 0x0205; }  // travel points, coefficients, night
    Resolution resolution() const {
        return v < 0x0205   ? Resolution::ForcedOnes
               : v < 0x0207 ? Resolution::ForcedTenths
                            : Resolution::Selectable;
    }
    bool resolutionSelectable() const { return resolution() == Resolution::Selectable; }
    bool timePrice() const { return v >= 0x0209; }  // group "Повременный режим"
    QString waitPriceLabel() const {
        return (v >= 0x0207 && v <= 0x0208) ? QStringLiteral("Цена простоя/ пути")
                                            : QStringLiteral("Цена простоя");
    }
    bool preStandstill() const { return v >= 0x0300; }
    CountMode countMode() const {
        return v < 0x0207   ? CountMode::Disabled
               : v < 0x0300 ? CountMode::SwitchForcedOn
                            : CountMode::Full;
    }
    bool currencySelectable() const { return v >= 0x0207; }
    bool sumCurrency() const { return v >= 0x0302; }  // third currency "Сумы"
    bool roundingGroupShown() const {
        return v >= 0x0207 &&
               (v < 0x0306 || v == 0x0307 || v == 0x0308 || v == 0x0400 || v == 0x0401);
    }
    bool roundingOnlyArithmetic() const { return v == 0x0307; }
    // The rounding step lives in byte 25 (shown and written); 3.7 offers the group but
    // keeps no step.
    bool roundingStep() const {
        return (v >= 0x0207 && v <= 0x0305) || v == 0x0308 || v == 0x0400 || v == 0x0401;
    }
    // Coefficients in hundredths when the resolution is "0,1".
    bool fineCoefficients() const { return v >= 0x0306; }
    bool modeSwitchOffWithWholeUnits() const { return v == 0x0300; }

    // --- fields of the block ------------------------------------------------------
    bool extendedOptionFlags() const {
        return v >= 0x0207;
    }  // round up, mode, resolution, currency
    bool fiscalPriceInTenths() const { return v < 0x0207; }
    LegacyWaitPrice legacyWaitPrice() const {
        return v < 0x0108 ? LegacyWaitPrice::WholeUnits : LegacyWaitPrice::Halves;
    }
    uint16_t impulsesMax() const { return v == 0x0401 ? 61000 : 30000; }
    uint16_t boardingMax() const { return (v >= 0x0205 && v <= 0x0206) ? 65 : 819; }
    uint16_t tenthsPriceMax() const { return v >= 0x0302 ? 9999 : 999; }  // wait and time price
    bool nightOrderCheck() const { return v >= 0x0205 && v <= 0x0206; }
    bool modeSwitchBit() const { return v >= 0x0300; }
    bool wideStandstill() const { return v == 0x0307 || v == 0x0400 || v == 0x0401; }
    uint16_t standstillMax() const { return wideStandstill() ? 2000 : 60; }
    bool minTripTown() const { return v >= 0x0303; }
    bool minTripOutOfTown() const { return v >= 0x0304; }

    // --- transfers and identification ---------------------------------------------
    bool extraSection() const { return v >= 0x0300; }  // bytes 63-75 read and written
    int saveLength() const { return extraSection() ? kDeviceBytesSaved : 63; }
    bool identRecord() const { return v == 0x0307 || v == 0x0400 || v == 0x0401; }
    bool crcShown() const { return v == 0x0307; }
    bool serialNumberAbsent() const { return !serialNumberShown(); }
    bool newerThanSupported() const { return v > kNewestSupported; }
    SettingsFileKind fileKind() const {
        return v < 0x0205   ? SettingsFileKind::Tariff
               : v < 0x0300 ? SettingsFileKind::Options
                            : SettingsFileKind::Extra;
    }

    // --- maximum price including coefficients -----------------------------------------
    struct MaxPrice {
        uint32_t limit;
        QString head;  // text before "\nУменьшите цену ..."
    };
    MaxPrice maxPrice(bool waiting, bool isOnes, const QString& title, const QString& unit) const;

private:
    static constexpr int kDeviceBytesSaved = 76;
    uint16_t v;
};

// Version assumed for a settings file loaded while no version is known.
uint16_t AssumedFirmwareFor(SettingsFileKind kind);

}  // namespace zr58
