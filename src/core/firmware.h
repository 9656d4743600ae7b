#pragma once
// Firmware version words and every rule that depends on them. The window, the
// showing and building of settings, the bring-up, the files and the simulator ask
// these rules; no other code compares version numbers.
//
// A version word is major * 256 + minor: 0x0401 is 4.1. The rules come from one table
// in firmware.cpp, one row per firmware; a row holds from its version up to the next
// row's. Adding a firmware is adding a row.

#include <QString>
#include <cstdint>
#include <optional>

namespace zr58 {

inline constexpr uint16_t kDefaultFirmware = 0x0401;  // assumed before any taximeter is read
inline constexpr uint16_t kNewestSupported = 0x0401;  // newer firmware gets a warning

bool IsValidFirmwareVersion(uint16_t word);
// "4.1": major digit, full stop, minor digit.
QString FirmwareVersionText(uint16_t word);
// The word a version text stands for: one digit, a full stop, one digit, making a valid
// version; white space around it is ignored. Nothing for any other text. Every program's
// option that takes a firmware reads it here.
std::optional<uint16_t> parseFirmwareVersion(QStringView text);
// Version byte of the identification record: 7 stands for 3.7, otherwise nibbles.
uint16_t identVersionWord(uint8_t packed);
// The byte a taximeter of this firmware puts there; identVersionWord reads it back.
uint8_t identVersionByte(uint16_t word);

enum class Resolution : uint8_t { ForcedOnes, ForcedTenths, Selectable };
enum class CountMode : uint8_t { Disabled, SwitchForcedOn, Full };
enum class LegacyWaitPrice { WholeUnits, Halves };
enum class SettingsFileKind : char { Tariff = '1', Options = '2', Extra = '3' };
// Sections of the settings memory: the tariff alone; with options, coefficients and
// travel points; with the extra section (bytes 63-75) too.
enum class BlockLayout : uint8_t { Legacy, Current, Extended };

// One row of the firmware table.
struct FirmwareRow {
    uint16_t version;   // first word the row holds for
    uint8_t identByte;  // version byte of its identification record; 0: not a release
    BlockLayout layout;
    Resolution resolution;
    CountMode countMode;
    uint16_t impulsesMax;
    uint16_t boardingMax;
    bool passwordChange;
    bool boardingPrice;    // the legacy layout's boarding price
    bool halfWaitPrice;    // the legacy wait price counts halves
    bool serialNumber;     // the taximeter has one to show
    bool optionFlags;      // round up, mode, resolution and currency bits
    bool waitOrPathLabel;  // the wait price also prices the path: "Цена простоя/ пути"
    bool timePrice;        // group "Повременный режим"
    bool fiscalTenths;     // the fiscal price counter counts tenths
    bool nightOrderCheck;   // the night must start after the day
    bool shortPriceLimit;   // prices with coefficients stay below 65,5
    bool sumCurrency;       // third currency "Сумы"
    bool wideTenthsPrice;   // wait and time prices up to 999,9
    bool roundingGroup;     // the rounding group is shown
    bool roundingStep;      // byte 25 holds the step
    bool arithmeticOnly;    // rounding only arithmetic
    bool crc;               // the identification's CRC word is shown
    bool switchOffOnes;     // the mode switch is off with whole units
    bool fineCoefficients;  // coefficients in hundredths with tenths
    bool wideTravelPrice;   // travel prices with coefficients up to 99,9 in tenths
    bool wideStandstill;    // the delay before standstill in bytes 74-75
    bool identRecord;       // the identification answers with 8 bytes
    bool minTripTown;
    bool minTripOutOfTown;
    bool newer;  // newer than this tool knows
};

class FirmwareRules {
public:
    explicit FirmwareRules(uint16_t fw);
    uint16_t version() const { return m_version; }

    // --- gating of the window -----------------------------------------------------
    bool passwordChange() const { return m_row->passwordChange; }
    bool legacyBoardingPrice() const { return m_row->boardingPrice; }  // boarding price exists
    bool serialNumberShown() const { return m_row->serialNumber; }
    // Travel points, coefficients, night.
    bool currentLayout() const { return m_row->layout != BlockLayout::Legacy; }
    // City, out-of-town and boarding prices with the "V" button.
    bool legacyLayout() const { return !currentLayout(); }
    Resolution resolution() const { return m_row->resolution; }
    bool resolutionSelectable() const { return resolution() == Resolution::Selectable; }
    bool timePrice() const { return m_row->timePrice; }  // group "Повременный режим"
    QString waitPriceLabel() const {
        return m_row->waitOrPathLabel ? QStringLiteral("Цена простоя/ пути")
                                      : QStringLiteral("Цена простоя");
    }
    bool preStandstill() const { return extraSection(); }  // the delay lives there
    CountMode countMode() const { return m_row->countMode; }
    // The count mode's group and its time-only choice.
    bool countModeChoice() const { return countMode() != CountMode::Disabled; }
    bool currencySelectable() const { return m_row->optionFlags; }  // the choice is an option bit
    bool sumCurrency() const { return m_row->sumCurrency; }         // third currency "Сумы"
    bool roundingGroupShown() const { return m_row->roundingGroup; }
    // The group is shown where the rounding bits exist too.
    bool roundingOffered() const { return currencySelectable() && roundingGroupShown(); }
    bool roundingOnlyArithmetic() const { return m_row->arithmeticOnly; }
    // The rounding step lives in byte 25 (shown and written); 3.7 offers the group but
    // keeps no step.
    bool roundingStep() const { return m_row->roundingStep; }
    // The rounding group is shown, but there is no step to set (3.7).
    bool roundingWithoutStep() const { return roundingOffered() && !roundingStep(); }
    // Coefficients in hundredths when the resolution is "0,1".
    bool fineCoefficients() const { return m_row->fineCoefficients; }
    bool modeSwitchOffWithWholeUnits() const { return m_row->switchOffOnes; }

    // --- fields of the block ------------------------------------------------------
    // Round up, mode, resolution and currency bits.
    bool extendedOptionFlags() const { return m_row->optionFlags; }
    bool fiscalPriceInTenths() const { return m_row->fiscalTenths; }
    LegacyWaitPrice legacyWaitPrice() const {
        return m_row->halfWaitPrice ? LegacyWaitPrice::Halves : LegacyWaitPrice::WholeUnits;
    }
    // The legacy layout's wait price in whole units or in halves of a unit.
    bool legacyWholeWaitPrice() const { return legacyLayout() && !m_row->halfWaitPrice; }
    bool legacyHalvesWaitPrice() const { return legacyLayout() && m_row->halfWaitPrice; }
    uint16_t impulsesMax() const { return m_row->impulsesMax; }
    uint16_t boardingMax() const { return m_row->boardingMax; }
    uint16_t tenthsPriceMax() const { return m_row->wideTenthsPrice ? 9999 : 999; }  // wait, time
    bool nightOrderCheck() const { return m_row->nightOrderCheck; }
    // Bit 2 of the boarding word belongs to the switch "Переключать с таксометра".
    bool modeSwitchBit() const { return countMode() == CountMode::Full; }
    bool wideStandstill() const { return m_row->wideStandstill; }
    uint16_t standstillMax() const { return wideStandstill() ? 2000 : 60; }
    // The delay in byte 64 (every extra section but the wide one's).
    bool narrowStandstill() const { return preStandstill() && !wideStandstill(); }
    bool minTripTown() const { return m_row->minTripTown; }
    bool minTripOutOfTown() const { return m_row->minTripOutOfTown; }

    // --- transfers and identification ---------------------------------------------
    // Bytes 63-75 read and written.
    bool extraSection() const { return m_row->layout == BlockLayout::Extended; }
    int saveLength() const { return extraSection() ? kDeviceBytesSaved : 63; }
    bool identRecord() const { return m_row->identRecord; }
    bool crcShown() const { return m_row->crc; }
    bool newerThanSupported() const { return m_row->newer; }
    SettingsFileKind fileKind() const;
    // The same bytes of the settings mean the same values on both firmwares: their block
    // layout, scales, option bits and fields all agree (limits may differ). Settings are
    // copied as bytes only between such firmwares; every other move carries values.
    bool sameSettingsLayout(const FirmwareRules& other) const;

    // --- maximum price including coefficients -----------------------------------------
    struct MaxPrice {
        uint32_t limit;
        QString head;  // text before "\nУменьшите цену ..."
    };
    MaxPrice maxPrice(bool waiting, bool isOnes, const QString& title, const QString& unit) const;

private:
    static constexpr int kDeviceBytesSaved = 76;
    uint16_t m_version;
    const FirmwareRow* m_row;
};

// A rule of the table as a value, so that a table elsewhere can name the rule that
// shows its row: `FirmwareRule rule = &FirmwareRules::timePrice; (rules.*rule)()`.
using FirmwareRule = bool (FirmwareRules::*)() const;
using FirmwareLimit = uint16_t (FirmwareRules::*)() const;

// Version assumed for a settings file loaded while no version is known.
uint16_t assumedFirmwareFor(SettingsFileKind kind);

}  // namespace zr58
