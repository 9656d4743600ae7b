#include "settingsfile.h"

#include "firmware.h"

namespace zr58 {

namespace {

const Region kSectionsByKind[] = {Regions::Tariff, Regions::Option, Regions::TravelPoints,
                                  Regions::Extra};

int SectionCount(SettingsFileKind kind) {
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

QByteArray EncodeSettingsFile(const SettingsBlock& block, uint16_t fw) {
    const SettingsFileKind kind = FirmwareRules(fw).fileKind();
    QByteArray file("ZR");
    file.append(static_cast<char>(kind));
    for (int i = 0; i < SectionCount(kind); ++i) file.append(block.region(kSectionsByKind[i]));
    return file;
}

DecodeStatus DecodeSettingsFile(const QByteArray& file, SettingsBlock& block, uint16_t& fw) {
    if (file.size() < 3 || file[0] != 'Z' || file[1] != 'R') return DecodeStatus::BadHeader;
    const char kindChar = file[2];
    if (kindChar != '1' && kindChar != '2' && kindChar != '3') return DecodeStatus::UnknownKind;
    const auto kind = static_cast<SettingsFileKind>(kindChar);
    int at = 3;
    for (int i = 0; i < SectionCount(kind); ++i) {
        const Region section = kSectionsByKind[i];
        const QByteArray part = file.mid(at, section.size);  // what the file still holds
        block.setBytes(section.offset, part);
        at += section.size;
    }
    if (fw == 0) fw = AssumedFirmwareFor(kind);
    return DecodeStatus::Loaded;
}

}  // namespace zr58
