/*
 * Turns option texts into values, checks a filled Options and builds the bytes that follow from
 * it. The parsers return nullopt for text they cannot take and leave the message to the caller,
 * while checkOptions returns the message itself. identAnswer packs the serial through serialBcd
 * and asks hasIdentRecord whether the longer record follows. No state is kept between calls.
 */
#include "sim/options.h"

#include <QRandomGenerator>
#include <QStringList>

#include "core/firmware.h"

namespace zr58::sim {

std::optional<uint16_t> parseHexWord(const QString& text) {
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) digits = digits.mid(2);
    // Four digits at most keep the value within 16 bits, so the cast below loses nothing.
    if (digits.isEmpty() || digits.size() > 4) return std::nullopt;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return static_cast<uint16_t>(value);
}

std::optional<BitFlip> parseBitFlip(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3) return std::nullopt;
    BitFlip flip;
    QString answer = parts.at(0).trimmed().toLower();
    if (answer.startsWith(QLatin1String("read"))) {
        flip.answer = BitFlip::Answer::Read;
        answer = answer.mid(4);
    } else if (answer.startsWith(QLatin1String("ident"))) {
        flip.answer = BitFlip::Answer::Ident;
        answer = answer.mid(5);
    } else {
        return std::nullopt;
    }
    // Starts true because the number may be left out: "ident:2:0" keeps nth at 1, "read3:10:7"
    // sets it to 3, and "readx:0:0" fails in toInt.
    bool nthOk = true;
    if (!answer.isEmpty()) flip.nth = answer.toInt(&nthOk);
    bool offsetOk = false;
    bool bitOk = false;
    flip.offset = parts.at(1).toInt(&offsetOk);
    flip.bit = parts.at(2).toInt(&bitOk);
    if (!nthOk || !offsetOk || !bitOk || flip.nth < 1 || flip.offset < 0 || flip.offset > 255 ||
        flip.bit < 0 || flip.bit > 7) {
        return std::nullopt;
    }
    return flip;
}

std::optional<std::array<uint8_t, 3>> serialBcd(const QString& digits) {
    if (digits.size() != 6) return std::nullopt;
    std::array<uint8_t, 3> bcd{};
    for (int i = 0; i < 6; ++i) {
        const QChar c = digits.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        const auto digit = static_cast<uint8_t>(c.unicode() - '0');
        // Even positions fill the high nibble and odd ones the low: "001234" becomes 0x00, 0x12,
        // 0x34.
        bcd[i / 2] = static_cast<uint8_t>(i % 2 == 0 ? digit << 4 : bcd[i / 2] | digit);
    }
    return bcd;
}

QString checkOptions(const Options& options) {
    if (!IsValidFirmwareVersion(options.firmware)) return QStringLiteral("invalid firmware");
    if (!serialBcd(options.serial)) return QStringLiteral("serial must be six decimal digits");
    if (options.helloIntervalMs <= 0 || options.idleDropMs <= 0 || options.codeWaitMs <= 0)
        return QStringLiteral("intervals must be positive");
    if (options.garbageCount < 0) return QStringLiteral("garbage count must not be negative");
    return {};
}

uint8_t packedVersion(uint16_t firmware) { return identVersionByte(firmware); }

bool hasIdentRecord(uint16_t firmware) {
    const FirmwareRules rules(firmware);
    return rules.identRecord() || rules.newerThanSupported();
}

QByteArray identAnswer(const Options& options) {
    // A serial that is not six digits becomes three zero bytes here; refusing it is the job of
    // checkOptions.
    const std::array<uint8_t, 3> serial =
        serialBcd(options.serial).value_or(std::array<uint8_t, 3>{});
    QByteArray answer;
    for (uint8_t b : serial) answer.append(static_cast<char>(b));
    if (!hasIdentRecord(options.firmware)) return answer;
    // Low byte first: a crc of 0x1A2B goes out as 0x2B, 0x1A.
    answer.append(static_cast<char>(options.crc & 0xFF));
    answer.append(static_cast<char>(options.crc >> 8));
    answer.append(2, '\0');
    answer.append(
        static_cast<char>(options.identVersion.value_or(packedVersion(options.firmware))));
    return answer;
}

QByteArray garbageBytes(int count) {
    // The fixed seed gives the same bytes in every run, so a test that uses them can be repeated.
    QRandomGenerator generator(58);
    QByteArray bytes(count, '\0');
    for (char& b : bytes) b = static_cast<char>(generator.bounded(256));
    return bytes;
}

}  // namespace zr58::sim
