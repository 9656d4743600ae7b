/*
 * Assembles commands from a byte stream, one byte per call. The first byte decides the form, and
 * m_stage and m_pending carry the unfinished command between calls. The byte that completes a
 * command returns it and leaves the parser ready for the next; other bytes return nothing.
 */
#include "sim/commandparser.h"

namespace zr58::sim {

void CommandParser::reset() {
    m_stage = Stage::First;
    m_pending = {};
}

std::optional<Command> CommandParser::feed(uint8_t byte) {
    switch (m_stage) {
        case Stage::First:
            return first(byte);
        case Stage::Offset:
            m_pending.offset = byte;
            m_stage = Stage::Count;
            return std::nullopt;
        case Stage::Count:
            return countKnown(byte);
        case Stage::Data:
            m_pending.data.append(static_cast<char>(byte));
            // With a count of 3, two data bytes return nothing and the third completes the write.
            if (m_pending.data.size() < m_pending.count) return std::nullopt;
            break;
    }
    // Copied first, because reset() clears m_pending.
    Command done = m_pending;
    reset();
    return done;
}

std::optional<Command> CommandParser::first(uint8_t byte) {
    m_pending = {};
    if (byte == kIdentify) return Command{Command::Kind::Identify, 0, 0, {}};
    if (byte == kExtendedRead || byte == kExtendedWrite) {
        m_pending.kind = byte == kExtendedRead ? Command::Kind::Read : Command::Kind::Write;
        m_stage = Stage::Offset;
        return std::nullopt;
    }
    // The count is the distance from kExtendedRead: one above it reads one byte from offset 0.
    if (byte > kExtendedRead) return Command{Command::Kind::Read, 0, byte - kExtendedRead, {}};
    if (byte <= kPlainWriteMax) {
        m_pending.kind = Command::Kind::Write;
        m_pending.count = byte;
        m_stage = Stage::Data;
    }
    // 0x41-0x7F mean nothing to the taximeter and are dropped.
    return std::nullopt;
}

std::optional<Command> CommandParser::countKnown(uint8_t count) {
    m_pending.count = count;
    // Reads and empty writes carry no data, so they are complete here; waiting would swallow the
    // next command's first byte.
    if (m_pending.kind == Command::Kind::Write && count > 0) {
        m_stage = Stage::Data;
        return std::nullopt;
    }
    Command done = m_pending;
    reset();
    return done;
}

}  // namespace zr58::sim
