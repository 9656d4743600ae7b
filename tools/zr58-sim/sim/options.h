#pragma once
// How a simulated taximeter is set up: its firmware, identity, password, timing and the
// faults it shows from the start. The program fills this from its command line; tests
// fill it directly.

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace zr58::sim {

inline constexpr int kNoLimit = -1;

// One bit of one answer inverted on its way, as line noise does: the n-th answer of its
// kind (from 1; memory reads and identifications are counted apart), byte `offset` of
// that answer, bit `bit` (0 the lowest). The answer keeps its length.
struct BitFlip {
    enum class Answer { Read, Ident };
    Answer answer = Answer::Read;
    int nth = 1;
    int offset = 0;
    int bit = 0;

    friend bool operator==(const BitFlip&, const BitFlip&) = default;
};

struct Options {
    uint16_t firmware = 0x0401;         // what the identification reports
    std::optional<uint16_t> blockWord;  // bytes 16-17 of memory when set apart from firmware
    QString password;                   // empty: no password, hello 0xA5
    QString serial = QStringLiteral("001234");
    uint16_t crc = 0x1A2B;
    std::optional<uint8_t> identVersion;  // version byte of the record, else from firmware
    bool identSilent = false;             // the identification goes unanswered
    bool pace = false;                    // send at the 19200-baud byte rate
    QString linkPath;                     // symlink kept pointing at the current pty
    QString traceFile;
    QString settingsFile;  // a settings file laid over the default memory
    // The memory kept through a power cycle: read at start when the file exists (it then
    // replaces the default memory and the settings file), rewritten after every write.
    QString memoryFile;
    int helloIntervalMs = 250;
    int idleDropMs = 3000;   // logged in, silence from the PC drops the login
    int codeWaitMs = 20000;  // after a password hello, wait this long for a code

    // Faults present from the start; times count from start().
    int stopAnsweringAfter = kNoLimit;  // reads answered before the taximeter falls silent
    bool shortAnswers = false;
    bool corruptReadBacks = false;  // every first read after a write has one byte flipped
    int rebootAtMs = kNoLimit;
    int unplugAtMs = kNoLimit;
    int replugAfterMs = 1000;
    int garbageAtMs = kNoLimit;
    int garbageCount = 16;
    QList<BitFlip> flips;
};

// "0x1A2B", "1A2B" -> 0x1A2B.
std::optional<uint16_t> parseHexWord(const QString& text);
// "read3:10:7": bit 7 of byte 10 of the third memory read; "ident:2:0": bit 0 of byte 2
// of the first identification ("read" and "ident" without a number mean the first).
std::optional<BitFlip> parseBitFlip(const QString& text);
// Six decimal digits -> three bytes, two digits each, high nibble first.
std::optional<std::array<uint8_t, 3>> serialBcd(const QString& digits);
// An empty text when the options can be used, else what is wrong with them.
QString checkOptions(const Options& options);

// Version byte of the identification record, as the tool's firmware table has it.
uint8_t packedVersion(uint16_t firmware);
// Firmware that answers the identification with the 8-byte record: what the tool's
// firmware table says (3.7, 4.0, 4.1), and on purpose also every firmware newer than
// the tool knows (4.2 and later). Such a taximeter sends its whole record although the
// tool asks it for 3 bytes: this is the one place where the simulator plays a
// taximeter the tool does not know.
bool hasIdentRecord(uint16_t firmware);
// The identification answer of a taximeter with these options: 8 or 3 bytes.
QByteArray identAnswer(const Options& options);

// A fixed, repeatable burst of noise.
QByteArray garbageBytes(int count);

}  // namespace zr58::sim
