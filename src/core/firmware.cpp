#include "firmware.h"

#include <algorithm>
#include <iterator>
#include <tuple>

namespace zr58 {

namespace {

// The cells of the table below.
constexpr bool X = true;
constexpr bool _ = false;
constexpr BlockLayout Leg = BlockLayout::Legacy;
constexpr BlockLayout Cur = BlockLayout::Current;
constexpr BlockLayout Ext = BlockLayout::Extended;
constexpr Resolution R1 = Resolution::ForcedOnes;
constexpr Resolution R01 = Resolution::ForcedTenths;
constexpr Resolution Any = Resolution::Selectable;
constexpr CountMode Off = CountMode::Disabled;
constexpr CountMode On = CountMode::SwitchForcedOn;
constexpr CountMode Full = CountMode::Full;

// One row per firmware, oldest first, in the order of FirmwareRow's members: the first
// word of the row, its identification byte (0: not a release), block layout, tariff
// resolution, count mode, largest impulses per km, largest boarding price, then the
// flags (X: the firmware has it):
//   pw password change          bp boarding price (legacy)   hw wait price in halves
//   sn serial number            of extended option flags     pl "Цена простоя/ пути"
//   tp time price               ft fiscal price in tenths    nc night order check
//   65 prices below 65,5        su currency "Сумы"           wp wait and time price 999,9
//   rg rounding group           rs rounding step             ar arithmetic rounding only
//   cr CRC shown                so switch off with ones      fc fine coefficients
//   wt wide travel price        ws wide standstill delay     ir identification record
//   mt minimum trip in town     mo minimum trip out of town  nw newer than this tool
// A word below the first row reads as the first row. Two rows are no releases: 3.10 and
// up, which keep major 3's rules but none of 3.6-3.9's wide travel price, and every word
// after the newest release, which keeps the newest generation's rules but none that
// belong to one release.
// clang-format off
constexpr FirmwareRow kFirmwareTable[] = {
//   ver     id    lay  res  count imp    brd   pw bp hw sn of pl tp ft nc 65 su wp rg rs ar cr so fc wt ws ir mt mo nw
    {0x0101, 0x11, Leg, R1,  Off,  30000, 819,  _, _, _, _, _, _, _, X, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
    {0x0102, 0x12, Leg, R1,  Off,  30000, 819,  _, _, _, _, _, _, _, X, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
    {0x0103, 0x13, Leg, R1,  Off,  30000, 819,  _, _, _, _, _, _, _, X, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
    {0x0104, 0x14, Leg, R1,  Off,  30000, 819,  _, _, _, _, _, _, _, X, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
    {0x0105, 0x15, Leg, R1,  Off,  30000, 819,  _, _, _, _, _, _, _, X, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
    {0x0106, 0x16, Leg, R1,  Off,  30000, 819,  X, _, _, _, _, _, _, X, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
    {0x0107, 0x17, Leg, R1,  Off,  30000, 819,  X, X, _, _, _, _, _, X, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
    {0x0108, 0x18, Leg, R1,  Off,  30000, 819,  X, X, X, _, _, _, _, X, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
    {0x0109, 0x19, Leg, R1,  Off,  30000, 819,  X, X, X, _, _, _, _, X, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
    {0x0200, 0x20, Leg, R1,  Off,  30000, 819,  X, X, X, _, _, _, _, X, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
    {0x0201, 0x21, Leg, R1,  Off,  30000, 819,  X, X, X, X, _, _, _, X, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
    {0x0202, 0x22, Leg, R1,  Off,  30000, 819,  X, X, X, _, _, _, _, X, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
    {0x0203, 0x23, Leg, R1,  Off,  30000, 819,  X, X, X, X, _, _, _, X, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
    {0x0204, 0x24, Leg, R1,  Off,  30000, 819,  X, X, X, _, _, _, _, X, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
    {0x0205, 0x25, Cur, R01, Off,  30000, 65,   X, X, X, X, _, _, _, X, X, X, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
    {0x0206, 0x26, Cur, R01, Off,  30000, 65,   X, X, X, X, _, _, _, X, X, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
    {0x0207, 0x27, Cur, Any, On,   30000, 819,  X, X, X, X, X, X, _, _, _, _, _, _, X, X, _, _, _, _, _, _, _, _, _, _},
    {0x0208, 0x28, Cur, Any, On,   30000, 819,  X, X, X, X, X, X, _, _, _, _, _, _, X, X, _, _, _, _, _, _, _, _, _, _},
    {0x0209, 0x29, Cur, Any, On,   30000, 819,  X, X, X, X, X, _, X, _, _, _, _, _, X, X, _, _, _, _, _, _, _, _, _, _},
    {0x0300, 0x30, Ext, Any, Full, 30000, 819,  X, X, X, X, X, _, X, _, _, _, _, _, X, X, _, _, X, _, _, _, _, _, _, _},
    {0x0301, 0x31, Ext, Any, Full, 30000, 819,  X, X, X, X, X, _, X, _, _, _, _, _, X, X, _, _, _, _, _, _, _, _, _, _},
    {0x0302, 0x32, Ext, Any, Full, 30000, 819,  X, X, X, X, X, _, X, _, _, _, X, X, X, X, _, _, _, _, _, _, _, _, _, _},
    {0x0303, 0x33, Ext, Any, Full, 30000, 819,  X, X, X, X, X, _, X, _, _, _, X, X, X, X, _, _, _, _, _, _, _, X, _, _},
    {0x0304, 0x34, Ext, Any, Full, 30000, 819,  X, X, X, X, X, _, X, _, _, _, X, X, X, X, _, _, _, _, _, _, _, X, X, _},
    {0x0305, 0x35, Ext, Any, Full, 30000, 819,  X, X, X, X, X, _, X, _, _, _, X, X, X, X, _, _, _, _, _, _, _, X, X, _},
    {0x0306, 0x36, Ext, Any, Full, 30000, 819,  X, X, X, X, X, _, X, _, _, _, X, X, _, _, _, _, _, X, X, _, _, X, X, _},
    {0x0307, 0x07, Ext, Any, Full, 30000, 819,  X, X, X, X, X, _, X, _, _, _, X, X, X, _, X, X, _, X, X, X, X, X, X, _},
    {0x0308, 0x38, Ext, Any, Full, 30000, 819,  X, X, X, X, X, _, X, _, _, _, X, X, X, X, _, _, _, X, X, _, _, X, X, _},
    {0x0309, 0x39, Ext, Any, Full, 30000, 819,  X, X, X, X, X, _, X, _, _, _, X, X, _, _, _, _, _, X, X, _, _, X, X, _},
    {0x030A, 0,    Ext, Any, Full, 30000, 819,  X, X, X, X, X, _, X, _, _, _, X, X, _, _, _, _, _, X, _, _, _, X, X, _},
    {0x0400, 0x40, Ext, Any, Full, 30000, 819,  X, X, X, X, X, _, X, _, _, _, X, X, X, X, _, _, _, X, X, X, X, X, X, _},
    {0x0401, 0x41, Ext, Any, Full, 61000, 819,  X, X, X, X, X, _, X, _, _, _, X, X, X, X, _, _, _, X, X, X, X, X, X, _},
    {0x0402, 0,    Ext, Any, Full, 30000, 819,  X, X, X, X, X, _, X, _, _, _, X, X, _, _, _, _, _, X, _, _, _, X, X, X},
};
// clang-format on

static_assert(std::size(kFirmwareTable) >= 2 &&
                  kFirmwareTable[std::size(kFirmwareTable) - 2].version == kNewestSupported &&
                  kFirmwareTable[std::size(kFirmwareTable) - 1].version == kNewestSupported + 1 &&
                  kFirmwareTable[std::size(kFirmwareTable) - 1].newer,
              "the last row is for firmware newer than the newest release");
static_assert(std::is_sorted(std::begin(kFirmwareTable), std::end(kFirmwareTable),
                             [](const FirmwareRow& a, const FirmwareRow& b) {
                                 return a.version < b.version;
                             }),
              "rows are in version order");

const FirmwareRow& RowFor(uint16_t word) {
    const auto after =
        std::upper_bound(std::begin(kFirmwareTable), std::end(kFirmwareTable), word,
                         [](uint16_t w, const FirmwareRow& row) { return w < row.version; });
    return after == std::begin(kFirmwareTable) ? *after : *(after - 1);
}

uint8_t packedNibbles(uint16_t word) {
    return static_cast<uint8_t>((word >> 8) << 4 | (word & 0x0F));
}

// The columns that decide what a byte of the settings means; the others are limits,
// gating of the window or identification.
auto meaningOf(const FirmwareRow& row) {
    return std::make_tuple(row.layout, row.resolution, row.countMode, row.boardingPrice,
                           row.halfWaitPrice, row.optionFlags, row.timePrice, row.fiscalTenths,
                           row.sumCurrency, row.roundingStep, row.fineCoefficients,
                           row.wideStandstill, row.minTripTown, row.minTripOutOfTown);
}

}  // namespace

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

std::optional<uint16_t> parseFirmwareVersion(QStringView text) {
    const QStringView version = text.trimmed();
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (version.size() != 3 || !isDigit(version[0]) || version[1] != u'.' || !isDigit(version[2])) {
        return std::nullopt;
    }
    const auto word =
        static_cast<uint16_t>((version[0].unicode() - u'0') << 8 | (version[2].unicode() - u'0'));
    if (!IsValidFirmwareVersion(word)) return std::nullopt;
    return word;
}

uint16_t identVersionWord(uint8_t packed) {
    for (const FirmwareRow& row : kFirmwareTable) {
        if (row.identByte != 0 && row.identByte == packed) return row.version;
    }
    return static_cast<uint16_t>((packed >> 4) * 256 + (packed & 0x0F));
}

uint8_t identVersionByte(uint16_t word) {
    const FirmwareRow& row = RowFor(word);
    return row.version == word && row.identByte != 0 ? row.identByte : packedNibbles(word);
}

FirmwareRules::FirmwareRules(uint16_t fw) : m_version(fw), m_row(&RowFor(fw)) {}

SettingsFileKind FirmwareRules::fileKind() const {
    switch (m_row->layout) {
        case BlockLayout::Legacy:
            return SettingsFileKind::Tariff;
        case BlockLayout::Current:
            return SettingsFileKind::Options;
        case BlockLayout::Extended:
            break;
    }
    return SettingsFileKind::Extra;
}

bool FirmwareRules::sameSettingsLayout(const FirmwareRules& other) const {
    return meaningOf(*m_row) == meaningOf(*other.m_row);
}

FirmwareRules::MaxPrice FirmwareRules::maxPrice(bool waiting, bool isOnes, const QString& title,
                                                const QString& unit) const {
    const QString head =
        QStringLiteral("Максимальная цена (с учетом коэффициентов) должна быть меньше ");
    if (m_row->shortPriceLimit) {
        return {65500, QStringLiteral("Максимальная цена ") + title +
                           QStringLiteral(" (с учетом коэффициентов) должна быть меньше 65,5") +
                           unit};
    }
    const QString whole = head + QStringLiteral("999 ") + unit;
    const QString tenths = head + QStringLiteral("99,9 ") + unit;
    // A wait price up to 999,9 may stay up to 999,9 with its coefficients.
    if (waiting && m_row->wideTenthsPrice) return {999900, head + QStringLiteral("999,9 ") + unit};
    if (!waiting && !isOnes && m_row->wideTravelPrice) return {9990000, tenths};
    return {99900, isOnes ? whole : tenths};
}

uint16_t assumedFirmwareFor(SettingsFileKind kind) {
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
