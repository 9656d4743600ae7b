/*
 * Turns a settings block into the bytes of a settings file and back. Encoding, decoding and the
 * length calculation walk one section table, so they agree on order and sizes. Decoding checks
 * header, kind and length before it writes to the block.
 */
#include "settingsfile.h"

#include "firmware.h"

namespace zr58 {

namespace {

constexpr int kHeaderLength = 3;  // "ZR" and the kind character
// In file order: each kind takes a run from the front, so reordering or inserting entries changes
// how existing files are read. Counters and password are not listed, so loading leaves them as
// they are.
const Region kSectionsByKind[] = {Regions::Tariff, Regions::Option, Regions::TravelPoints,
                                  Regions::Extra};

int sectionCount(SettingsFileKind kind) {
    switch (kind) {
        case SettingsFileKind::Tariff:
            return 1;
        case SettingsFileKind::Options:
            return 3;
        case SettingsFileKind::Extra:
            return 4;
    }
    return 0;
}

}  // namespace

QByteArray encodeSettingsFile(const SettingsBlock& block, uint16_t fw) {
    const SettingsFileKind kind = FirmwareRules(fw).fileKind();
    QByteArray file("ZR");
    file.append(static_cast<char>(kind));
    for (int i = 0; i < sectionCount(kind); ++i) file.append(block.region(kSectionsByKind[i]));
    return file;
}

DecodeStatus decodeSettingsFile(const QByteArray& file, SettingsBlock& block, uint16_t& fw) {
    // Tested here as well because settingsFileKind gives nullopt both for a bad header and for an
    // unknown kind.
    if (file.size() < kHeaderLength || !file.startsWith("ZR")) return DecodeStatus::BadHeader;
    const std::optional<SettingsFileKind> kind = settingsFileKind(file);
    if (!kind) return DecodeStatus::UnknownKind;
    // Must stay ahead of the loop, which overwrites the block section by section and cannot undo
    // it.
    if (file.size() < settingsFileLength(*kind)) return DecodeStatus::Truncated;
    int at = kHeaderLength;
    for (int i = 0; i < sectionCount(*kind); ++i) {
        const Region section = kSectionsByKind[i];
        const QByteArray part = file.mid(at, section.size);
        block.setBytes(section.offset, part);
        at += section.size;
    }
    // A nonzero fw is kept even when it belongs to another kind.
    if (fw == 0) fw = assumedFirmwareFor(*kind);
    return DecodeStatus::Loaded;
}

std::optional<SettingsFileKind> settingsFileKind(const QByteArray& file) {
    if (file.size() < kHeaderLength || !file.startsWith("ZR")) return std::nullopt;
    for (const SettingsFileKind kind :
         {SettingsFileKind::Tariff, SettingsFileKind::Options, SettingsFileKind::Extra}) {
        if (file[2] == static_cast<char>(kind)) return kind;
    }
    return std::nullopt;
}

qsizetype settingsFileLength(SettingsFileKind kind) {
    qsizetype length = kHeaderLength;
    for (int i = 0; i < sectionCount(kind); ++i) length += kSectionsByKind[i].size;
    return length;
}

}  // namespace zr58
