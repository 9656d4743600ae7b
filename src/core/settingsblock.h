#pragma once
// The image of the taximeter's settings memory: 78 bytes, of which 0-75 travel to the
// taximeter and into settings files. Multi-byte fields are little-endian, except the
// firmware word (bytes 16-17), which the taximeter keeps high byte first.

#include <QByteArray>
#include <array>
#include <cstdint>

namespace zr58 {

inline constexpr int kBlockSize = 78;    // the whole image
inline constexpr int kDeviceBytes = 76;  // bytes 0-75 exist in the taximeter
inline constexpr int kPlainBytes = 63;   // what the plain read and write carry

struct Region {
    int offset;
    int size;
};

// Regions of the block; their offsets are the same for every firmware.
namespace Regions {
inline constexpr Region Tariff{0, 14};
inline constexpr Region Option{18, 8};
inline constexpr Region Counter{26, 14};
inline constexpr Region TravelPoints{40, 16};
inline constexpr Region password{56, 8};
inline constexpr Region Extra{64, 12};
}  // namespace Regions

// Byte offsets of the fields.
namespace Field {
inline constexpr int ImpulsesPerKmA = 0;
inline constexpr int ImpulsesPerKmB = 2;
inline constexpr int WaitSpeedCode = 4;
inline constexpr int WaitPrice = 6;
inline constexpr int BasePrice = 8;
inline constexpr int TimePrice = 10;
inline constexpr int BoardingWord = 12;
inline constexpr int MeasuredImpulsesPerKm = 14;
inline constexpr int FirmwareVersion = 16;  // high byte first
inline constexpr int ZagDistKoeff = 18;
inline constexpr int NightDistKoeff = 19;
inline constexpr int ZagTimeKoeff = 20;
inline constexpr int NightTimeKoeff = 21;
inline constexpr int NightStartHour = 22;
inline constexpr int DayStartHour = 23;
inline constexpr int OptionFlags = 24;
inline constexpr int RoundFactor = 25;
inline constexpr int FiscCntPrice = 26;  // u32
inline constexpr int FiscCntDist = 30;   // u32
inline constexpr int FiscCntSeconds = 34;
inline constexpr int FiscCntMinutes = 35;
inline constexpr int FiscCntHours = 36;
inline constexpr int FiscCntTrips = 38;
inline constexpr int TravelPoints = 40;  // four entries of StartDist, SectionPrice
inline constexpr int PasswordField = 56;
inline constexpr int PreStandstillSec = 64;
inline constexpr int MinTripPriceGor = 65;
inline constexpr int MinTripDistGor = 67;
inline constexpr int MinTripFlags = 69;
inline constexpr int MinTripPriceZag = 70;
inline constexpr int MinTripDistZag = 72;
inline constexpr int PreStandstillSecWide = 74;
}  // namespace Field

inline constexpr int kTravelPointCount = 4;
inline constexpr int travelStartDistOffset(int entry) { return Field::TravelPoints + 4 * entry; }
inline constexpr int travelPriceOffset(int entry) { return Field::TravelPoints + 4 * entry + 2; }

// BoardingWord bits
inline constexpr uint16_t kPullUpBit = 0x0001;
inline constexpr uint16_t kNoModeSwitchBit = 0x0004;
inline constexpr uint16_t kBoardingPriceScale = 80;

// OptionFlags bits
inline constexpr uint8_t kHideTravelPriceBit = 0x01;
inline constexpr uint8_t kSummaryOnlyBit = 0x02;
inline constexpr uint8_t kRoundUpBit = 0x04;
inline constexpr uint8_t kTimeOnlyBit = 0x08;
inline constexpr uint8_t kTenthsResolutionBit = 0x10;
inline constexpr int kCurrencyIndexShift = 5;

// MinTripFlags bits
inline constexpr uint8_t kIncludeWaitPriceBit = 0x01;

class SettingsBlock {
public:
    SettingsBlock() = default;

    uint8_t u8(int offset) const { return m_bytes.at(offset); }
    uint16_t u16(int offset) const;
    uint32_t u32(int offset) const;
    void setU8(int offset, uint8_t value) { m_bytes.at(offset) = value; }
    void setU16(int offset, uint16_t value);
    void setU32(int offset, uint32_t value);

    uint16_t firmwareWord() const;  // bytes 16-17, high byte first
    void setFirmwareWord(uint16_t word);

    // Copies of and writes into a run of bytes; out-of-range parts are ignored.
    QByteArray bytes(int offset, int count) const;
    QByteArray region(Region r) const { return bytes(r.offset, r.size); }
    void setBytes(int offset, const QByteArray& data);

    uint8_t* data() { return m_bytes.data(); }
    const uint8_t* data() const { return m_bytes.data(); }
    void clear() { m_bytes.fill(0); }

    uint8_t currencyIndex() const { return u8(Field::OptionFlags) >> kCurrencyIndexShift; }
    bool optionFlag(uint8_t bit) const { return (u8(Field::OptionFlags) & bit) != 0; }

    friend bool operator==(const SettingsBlock&, const SettingsBlock&) = default;

private:
    std::array<uint8_t, kBlockSize> m_bytes{};
};

// Impulses per km as shown: (9 * A + B) mod 65536, with 0 shown as 1.
uint32_t ImpulsesPerKm(const SettingsBlock& block);
// The raw sum 9 * A + B (no modulo, no 0 -> 1), used when a wait speed is encoded.
uint32_t impulsesSum(const SettingsBlock& block);
// Writes the pair so that 9 * A + B == n: A = n div 10.
void SetImpulsesPerKm(SettingsBlock& block, uint32_t n);

// ceil(n * 30 * speed / (6004 * 18)), evaluated exactly.
uint16_t WaitSpeedCodeFor(uint32_t n, uint32_t speedKmh);
// floor(code * 18 * 6004 / (30 * n)), evaluated exactly; n is at least 1.
uint32_t WaitSpeedOf(uint16_t code, uint32_t n);

uint32_t BoardingPriceOf(uint16_t boardingWord);

}  // namespace zr58
