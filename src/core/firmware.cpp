#include "firmware.h"

namespace zr58 {

bool IsValidFirmwareVersion(uint16_t word) {
    const int major = word >> 8;
    const int minor = word & 0xFF;
    return major >= 1 && major <= 9 && minor <= 9 && word > 0x0100;
}

QString FirmwareVersionText(uint16_t word) {
    QString text;
    text.append(QChar(u'0' + (word >> 8)));
    text.append(QLatin1Char('.'));
    text.append(QChar(u'0' + (word & 0xFF)));
    return text;
}

uint16_t IdentVersionWord(uint8_t packed) {
    if (packed == 7) return 0x0307;
    return static_cast<uint16_t>((packed >> 4) * 256 + (packed & 0x0F));
}

FirmwareRules::MaxPrice FirmwareRules::maxPrice(bool waiting, bool isOnes, const QString& title,
                                                const QString& unit) const {
    const QString head =
        QStringLiteral("Максимальная цена (с учетом коэффициентов) должна быть меньше ");
    if (v == 0x0205) {
        return {65500, QStringLiteral("Максимальная цена ") + title +
                           QStringLiteral(" (с учетом коэффициентов) должна быть меньше 65,5") +
                           unit};
    }
    const QString whole = head + QStringLiteral("999 ") + unit;
    const QString tenths = head + QStringLiteral("99,9 ") + unit;
    if (v < 0x0302) return {99900, isOnes ? whole : tenths};
    if (waiting) return {999900, head + QStringLiteral("999,9 ") + unit};
    const bool wideTravel =
        v == 0x0306 || v == 0x0307 || v == 0x0308 || v == 0x0309 || v == 0x0400 || v == 0x0401;
    if (wideTravel && !isOnes) return {9990000, tenths};
    return {99900, isOnes ? whole : tenths};
}

uint16_t AssumedFirmwareFor(SettingsFileKind kind) {
    switch (kind) {
        case SettingsFileKind::Tariff:
            return 0x0108;
        case SettingsFileKind::Options:
            return 0x0206;
        case SettingsFileKind::Extra:
            return 0x0401;
    }
    return kDefaultFirmware;
}

}  // namespace zr58
