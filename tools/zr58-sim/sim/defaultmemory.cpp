/*
 * Builds the memory image a simulated taximeter starts from, and loads and saves that image as a
 * raw file. defaultMemory fills a block group by group, asking FirmwareRules which fields and
 * units apply, then adds the firmware word and the password code. initialMemory picks the source:
 * an existing memory file is taken whole, otherwise the defaults are built and a named settings
 * file is decoded over them. saveMemoryFile writes exactly the kBlockSize bytes that
 * loadMemoryFile insists on, so a saved image can be read at the next start.
 */
#include "sim/defaultmemory.h"

#include <QFile>
#include <QSaveFile>

#include "core/firmware.h"
#include "core/passwordcode.h"
#include "core/settingsfile.h"

namespace zr58::sim {

namespace {

constexpr uint32_t kImpulses = 6000;
constexpr uint32_t kWaitSpeedKmh = 18;
constexpr uint16_t kBoardingPrice = 50;

// Whole units up to 2.4 and from 2.7; 2.5 and 2.6 know only tenths; from 3.6 the
// taximeter is set up in tenths so that the fine coefficients are in use.
bool usesTenths(const FirmwareRules& rules) {
    return rules.resolution() == Resolution::ForcedTenths || rules.fineCoefficients();
}

void fillTariff(SettingsBlock& m, const FirmwareRules& rules) {
    SetImpulsesPerKm(m, kImpulses);
    m.setU16(Field::WaitSpeedCode, WaitSpeedCodeFor(kImpulses, kWaitSpeedKmh));
    m.setU16(Field::MeasuredImpulsesPerKm, 5987);
    if (rules.currentLayout()) {
        // The price stays the same in either unit: 25 is stored as 25 in whole units and as 250 in
        // tenths. fillOptions and this function must both follow usesTenths, or tariffs and travel
        // prices would disagree.
        const uint16_t scale = usesTenths(rules) ? 10 : 1;
        m.setU16(Field::WaitPrice, 50);  // 5,0 a minute
        m.setU16(Field::BasePrice, 25 * scale);
        m.setU16(Field::TimePrice, rules.timePrice() ? 100 : 0);
    } else {
        // Firmware counting in halves stores 6 where the other stores 3; both mean 3 a minute.
        const bool halves = rules.legacyWaitPrice() == LegacyWaitPrice::Halves;
        m.setU16(Field::WaitPrice, halves ? 6 : 3);  // 3 a minute
        m.setU16(Field::BasePrice, 20);              // in town, per km
        m.setU16(Field::TimePrice, 30);              // out of town, per km
    }
    // The pull-up bit and the boarding price share one word. Firmware without a legacy boarding
    // price still gets the bit, with no price added.
    uint16_t boarding = kPullUpBit;
    if (rules.legacyBoardingPrice()) boarding += kBoardingPrice * kBoardingPriceScale;
    m.setU16(Field::BoardingWord, boarding);
}

void fillOptions(SettingsBlock& m, const FirmwareRules& rules) {
    const bool tenths = usesTenths(rules);
    // The stored form of coefficient 1.0: 100 in hundredths, 10 in tenths. The factors below
    // multiply before dividing, so 1.5 becomes 150 or 15 and 1.2 becomes 120 or 12, all within a
    // byte.
    const uint8_t one = (tenths && rules.fineCoefficients()) ? 100 : 10;
    m.setU8(Field::ZagDistKoeff, static_cast<uint8_t>(one * 3 / 2));
    m.setU8(Field::NightDistKoeff, static_cast<uint8_t>(one * 6 / 5));
    m.setU8(Field::ZagTimeKoeff, one);
    m.setU8(Field::NightTimeKoeff, one);
    m.setU8(Field::NightStartHour, 23);
    m.setU8(Field::DayStartHour, 6);
    uint8_t flags = kSummaryOnlyBit;
    if (rules.extendedOptionFlags() && tenths) flags |= kTenthsResolutionBit;
    m.setU8(Field::OptionFlags, flags);
    m.setU8(Field::RoundFactor, rules.roundingStep() ? 5 : 0);

    // Only the prices follow the resolution; the start distances are in tenths of a kilometre
    // either way. A price of 20 becomes 200 when tenths are in use, while 10,0 km stays 100.
    const uint16_t scale = tenths ? 10 : 1;
    m.setU16(travelStartDistOffset(0), 100);  // from 10,0 km
    m.setU16(travelPriceOffset(0), 20 * scale);
    m.setU16(travelStartDistOffset(1), 300);  // from 30,0 km
    m.setU16(travelPriceOffset(1), 15 * scale);
}

void fillCounters(SettingsBlock& m) {
    m.setU32(Field::FiscCntPrice, 123456);
    m.setU32(Field::FiscCntDist, 98765);
    m.setU8(Field::FiscCntSeconds, 12);
    m.setU8(Field::FiscCntMinutes, 34);
    m.setU16(Field::FiscCntHours, 567);
    m.setU16(Field::FiscCntTrips, 890);
}

void fillExtra(SettingsBlock& m, const FirmwareRules& rules) {
    if (rules.wideStandstill()) {
        m.setU16(Field::PreStandstillSecWide, 120);
    } else {
        m.setU8(Field::PreStandstillSec, 5);
    }
    if (rules.minTripTown()) {
        // The factor ten is fixed here and does not depend on usesTenths, unlike the tariff
        // prices.
        m.setU16(Field::MinTripPriceGor, 100 * 10);
        m.setU16(Field::MinTripDistGor, 30);
        m.setU8(Field::MinTripFlags, kIncludeWaitPriceBit);
    }
    if (rules.minTripOutOfTown()) {
        m.setU16(Field::MinTripPriceZag, 150 * 10);
        m.setU16(Field::MinTripDistZag, 50);
    }
}

}  // namespace

SettingsBlock defaultMemory(const Options& options) {
    const FirmwareRules rules(options.firmware);
    SettingsBlock m;
    fillTariff(m, rules);
    if (rules.currentLayout()) fillOptions(m, rules);
    fillCounters(m);
    if (rules.extraSection()) fillExtra(m, rules);
    // blockWord lets the memory name another firmware than the identification does; the layout
    // above still follows options.firmware.
    m.setFirmwareWord(options.blockWord.value_or(options.firmware));
    const PasswordCode code = EncodePassword(options.password);
    for (int i = 0; i < int(code.size()); ++i) m.setU8(Field::PasswordField + i, code[i]);
    return m;
}

namespace {

std::optional<SettingsBlock> loadMemoryFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot open %1").arg(path);
        return std::nullopt;
    }
    // Asking for one byte more than an image exposes a file that is too long without reading all
    // of it; a short file or a failed read misses the size as well.
    const QByteArray bytes = file.read(kBlockSize + 1);
    if (bytes.size() != kBlockSize) {
        if (error) {
            *error = QStringLiteral("%1 holds %2 bytes, a memory image has %3")
                         .arg(path)
                         .arg(file.size())
                         .arg(kBlockSize);
        }
        return std::nullopt;
    }
    SettingsBlock memory;
    memory.setBytes(0, bytes);
    return memory;
}

}  // namespace

bool saveMemoryFile(const QString& path, const SettingsBlock& memory, QString* error) {
    QSaveFile file(path);
    const QByteArray bytes(reinterpret_cast<const char*>(memory.data()), kBlockSize);
    // Nothing replaces the old file until commit succeeds. If an earlier step fails, the && chain
    // stops and QSaveFile discards its temporary file, leaving the previous image intact.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

std::optional<SettingsBlock> initialMemory(const Options& options, QString* error) {
    // A memory file that does not exist yet is no error: the first run starts from the defaults,
    // and a later save creates the file.
    if (!options.memoryFile.isEmpty() && QFile::exists(options.memoryFile))
        return loadMemoryFile(options.memoryFile, error);
    SettingsBlock memory = defaultMemory(options);
    if (options.settingsFile.isEmpty()) return memory;
    QFile file(options.settingsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot open %1").arg(options.settingsFile);
        return std::nullopt;
    }
    uint16_t fw = options.firmware;
    // Decoding works on the local block, so a file that fails halfway cannot leak a partly changed
    // memory to the caller.
    if (decodeSettingsFile(file.readAll(), memory, fw) != DecodeStatus::Loaded) {
        if (error) *error = QStringLiteral("%1 is not a settings file").arg(options.settingsFile);
        return std::nullopt;
    }
    return memory;
}

}  // namespace zr58::sim
