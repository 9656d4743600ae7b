#include "settingsblock.h"

#include <algorithm>

namespace zr58 {

uint16_t SettingsBlock::u16(int offset) const {
    return static_cast<uint16_t>(m_bytes.at(offset) | (m_bytes.at(offset + 1) << 8));
}

uint32_t SettingsBlock::u32(int offset) const {
    return static_cast<uint32_t>(u16(offset)) | (static_cast<uint32_t>(u16(offset + 2)) << 16);
}

void SettingsBlock::setU16(int offset, uint16_t value) {
    m_bytes.at(offset) = static_cast<uint8_t>(value & 0xFF);
    m_bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

void SettingsBlock::setU32(int offset, uint32_t value) {
    setU16(offset, static_cast<uint16_t>(value & 0xFFFF));
    setU16(offset + 2, static_cast<uint16_t>(value >> 16));
}

uint16_t SettingsBlock::firmwareWord() const {
    // High byte first: 4.1 is stored as 04 01, which u16 would read as 0x0104.
    return static_cast<uint16_t>((m_bytes[Field::FirmwareVersion] << 8) |
                                 m_bytes[Field::FirmwareVersion + 1]);
}

void SettingsBlock::setFirmwareWord(uint16_t word) {
    m_bytes[Field::FirmwareVersion] = static_cast<uint8_t>(word >> 8);
    m_bytes[Field::FirmwareVersion + 1] = static_cast<uint8_t>(word & 0xFF);
}

QByteArray SettingsBlock::bytes(int offset, int count) const {
    QByteArray out;
    for (int i = std::max(offset, 0); i < offset + count && i < kBlockSize; ++i)
        out.append(static_cast<char>(m_bytes[i]));
    return out;
}

void SettingsBlock::setBytes(int offset, const QByteArray& data) {
    for (int i = 0; i < data.size(); ++i) {
        const int at = offset + i;
        if (at >= 0 && at < kBlockSize) m_bytes[at] = static_cast<uint8_t>(data[i]);
    }
}

uint32_t impulsesSum(const SettingsBlock& block) {
    return 9u * block.u16(Field::ImpulsesPerKmA) + block.u16(Field::ImpulsesPerKmB);
}

uint32_t ImpulsesPerKm(const SettingsBlock& block) {
    // The sum is taken modulo 65536, and 0 becomes 1 so that the result can be a divisor.
    const uint32_t n = impulsesSum(block) % 65536u;
    return n == 0 ? 1 : n;
}

void SetImpulsesPerKm(SettingsBlock& block, uint32_t n) {
    // Splits n so that 9 * A + B gives it back: 6004 is stored as 600 and 604, and 5400 + 604 is
    // 6004. ImpulsesPerKm returns the same n only from 1 to 65535.
    const uint32_t a = n / 10;
    block.setU16(Field::ImpulsesPerKmA, static_cast<uint16_t>(a));
    block.setU16(Field::ImpulsesPerKmB, static_cast<uint16_t>(n - 9 * a));
}

// The taximeter's constants are 6004 impulses, 30 and 18; exact integer arithmetic
// gives the whole number wherever the true value is whole.
uint16_t WaitSpeedCodeFor(uint32_t n, uint32_t speedKmh) {
    const uint64_t num = uint64_t{n} * 30u * speedKmh;
    const uint64_t den = uint64_t{6004} * 18u;
    return static_cast<uint16_t>((num + den - 1) / den);
}

uint32_t WaitSpeedOf(uint16_t code, uint32_t n) {
    if (n == 0) n = 1;
    const uint64_t num = uint64_t{code} * 18u * 6004u;
    return static_cast<uint32_t>(num / (30u * uint64_t{n}));
}

// Integer division drops whatever the word holds below the scale.
uint32_t BoardingPriceOf(uint16_t boardingWord) { return boardingWord / kBoardingPriceScale; }

}  // namespace zr58
