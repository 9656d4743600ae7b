#pragma once
// Splits what a logged-in PC sends into the taximeter's block commands. The first byte
// decides: 0x00 extended write (offset, n, data), 0x01-0x40 plain write of n = byte data
// bytes, 0x80 extended read (offset, n), 0xC1 identification, 0x81-0xFF plain read of
// n = byte - 0x80. A command is complete only when its last byte has arrived.

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace zr58::sim {

struct Command {
    enum class Kind { Read, Identify, Write };
    Kind kind = Kind::Read;
    int offset = 0;
    int count = 0;
    QByteArray data;  // the bytes of a write

    friend bool operator==(const Command&, const Command&) = default;
};

inline constexpr uint8_t kExtendedWrite = 0x00;
inline constexpr uint8_t kPlainWriteMax = 0x40;
inline constexpr uint8_t kExtendedRead = 0x80;
inline constexpr uint8_t kIdentify = 0xC1;

class CommandParser {
public:
    std::optional<Command> feed(uint8_t byte);
    void reset();
    bool midCommand() const { return m_stage != Stage::First; }

private:
    enum class Stage { First, Offset, Count, Data };

    std::optional<Command> first(uint8_t byte);
    std::optional<Command> countKnown(uint8_t count);

    Stage m_stage = Stage::First;
    Command m_pending;
};

}  // namespace zr58::sim
