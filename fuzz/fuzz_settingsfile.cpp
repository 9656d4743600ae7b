// Fuzz target for the settings-file decoder. Input: the firmware word in force (2 bytes,
// little-endian), a seed for the block that is loaded into (1 byte), then the file.
// Each decode is compared with a model that copies the kind's sections byte for byte;
// the result is re-encoded and decoded again.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/firmware.h"
#include "core/settingsblock.h"
#include "core/settingsfile.h"

using namespace zr58;

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

constexpr Region kSections[] = {Regions::Tariff, Regions::Option, Regions::TravelPoints,
                                Regions::Extra};

// Sections, file length and version assumed when none is known, per kind '1', '2', '3'.
struct KindFacts {
    int sections;
    int length;
    uint16_t assumedFw;
};
constexpr KindFacts kKinds[] = {{1, 17, 0x0108}, {3, 41, 0x0206}, {4, 53, 0x0401}};

// Bytes that no settings file carries.
bool neverStored(int offset) {
    return (offset >= 14 && offset <= 17) || (offset >= 26 && offset <= 39) ||
           (offset >= 56 && offset <= 63) || offset >= 76;
}

int kindIndexForFirmware(uint16_t fw) { return fw < 0x0205 ? 0 : fw < 0x0300 ? 1 : 2; }

SettingsBlock seededBlock(uint8_t seed) {
    SettingsBlock block;
    for (int i = 0; i < kBlockSize; ++i) block.setU8(i, static_cast<uint8_t>(seed * 7 + i * 31));
    return block;
}

// What a load must leave in the block: each section of the kind takes the file's bytes, in
// order; everything else stays.
SettingsBlock modelLoad(const SettingsBlock& before, const QByteArray& file, int kind) {
    SettingsBlock expected = before;
    int at = 3;
    for (int s = 0; s < kKinds[kind].sections; ++s) {
        for (int i = 0; i < kSections[s].size; ++i, ++at) {
            if (at < file.size()) expected.setU8(kSections[s].offset + i, uint8_t(file[at]));
        }
    }
    return expected;
}

void checkReEncoding(const SettingsBlock& loaded, const QByteArray& file, int kind, uint16_t fw) {
    // Encoded for the file's own kind: the bytes the file held come back unchanged.
    const QByteArray own = encodeSettingsFile(loaded, kKinds[kind].assumedFw);
    require(own.size() == kKinds[kind].length, "re-encoded file has the kind's length");
    const int held = std::min<int>(file.size(), own.size());
    require(own.left(held) == file.left(held), "re-encoding reproduces the file's bytes");

    // Encoded for the firmware now in force: the sections both kinds carry match the file.
    const int fwKind = kindIndexForFirmware(fw);
    const QByteArray forFw = encodeSettingsFile(loaded, fw);
    require(forFw.size() == kKinds[fwKind].length, "file for the firmware has its kind's length");
    require(forFw.left(2) == "ZR" && forFw[2] == char('1' + fwKind),
            "file for the firmware has the header of its kind");
    const int common = std::min(kKinds[kind].sections, kKinds[fwKind].sections);
    int commonBytes = 3;
    for (int s = 0; s < common; ++s) commonBytes += kSections[s].size;
    const int shared = std::min<int>(commonBytes, file.size());
    require(forFw.mid(3, shared - 3) == file.mid(3, shared - 3),
            "sections present in the file survive re-encoding for the firmware");

    // Loading the re-encoded file is a fixed point.
    SettingsBlock again = loaded;
    uint16_t fwAgain = fw;
    require(decodeSettingsFile(forFw, again, fwAgain) == DecodeStatus::Loaded,
            "an encoded file loads");
    require(again == loaded && fwAgain == fw, "loading an encoded block changes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint16_t fwBefore = static_cast<uint16_t>(data[0] | (data[1] << 8));
    const SettingsBlock before = seededBlock(data[2]);
    const QByteArray file(reinterpret_cast<const char*>(data + 3), int(size - 3));

    SettingsBlock block = before;
    uint16_t fw = fwBefore;
    const DecodeStatus status = decodeSettingsFile(file, block, fw);

    const bool magic = file.size() >= 3 && file[0] == 'Z' && file[1] == 'R';
    const bool knownKind = magic && file[2] >= '1' && file[2] <= '3';
    if (!magic) {
        require(status == DecodeStatus::BadHeader, "a wrong or short header is BadHeader");
    } else if (!knownKind) {
        require(status == DecodeStatus::UnknownKind, "a kind other than 1-3 is UnknownKind");
    } else if (file.size() < kKinds[file[2] - '1'].length) {
        require(status == DecodeStatus::Truncated, "a file shorter than its kind is Truncated");
    } else {
        require(status == DecodeStatus::Loaded, "a whole file with a known header loads");
    }
    if (status != DecodeStatus::Loaded) {
        require(block == before && fw == fwBefore, "a refused file changes nothing");
        return 0;
    }

    const int kind = file[2] - '1';
    for (int i = 0; i < kBlockSize; ++i) {
        if (neverStored(i)) require(block.u8(i) == before.u8(i), "never-stored bytes untouched");
    }
    require(block == modelLoad(before, file, kind), "the block holds exactly the file's sections");
    require(fw == (fwBefore != 0 ? fwBefore : kKinds[kind].assumedFw),
            "a known version stays; an unknown one becomes the kind's");
    checkReEncoding(block, file, kind, fw);
    return 0;
}
