// The carry as a property over every pair of releases 1.1-4.1 and random valid settings
// (seeded, so a failure repeats): the target, read under its own firmware, holds the
// source's values where it takes them and its own everywhere else, the counters, password
// and identification bytes untouched; carried back, every field both firmwares took comes
// home unchanged.

#include <QRandomGenerator>
#include <QTest>

#include "core/firmware.h"
#include "core/settingsblock.h"
#include "form/settingsconversion.h"
#include "form/settingsvalues.h"
#include "sim/defaultmemory.h"

using namespace zr58;

namespace {

// Sends generated settings through encode, decode and carry for each ordered pair of releases, as
// many times as this constant says. memoryOf() supplies the starting blocks, randomValues() varies
// the decoded source within its firmware's limits, and encodeSettings() turns that into the source
// block. carrySettings() then applies the source's values to a target block, and the test compares
// decoded fields, travel points and raw bytes with the states decoded beforehand. A second carry
// in the other direction starts from the target's values and ends on the source block.
constexpr int kSeedsPerPair = 2;

SettingsBlock memoryOf(uint16_t fw) {
    sim::Options options;
    options.firmware = fw;
    return sim::defaultMemory(options);
}

// Joins the firmware lists of the three settings file kinds. A new kind has to be added here, or
// releases that belong to it alone stay untested.
QList<uint16_t> releases() {
    QList<uint16_t> all;
    for (const SettingsFileKind kind :
         {SettingsFileKind::Tariff, SettingsFileKind::Options, SettingsFileKind::Extra})
        all << firmwaresOfKind(kind);
    return all;
}

// Settings a technician of this firmware could save: every field within the limits of
// every firmware that has it, prices low enough for any maximum with coefficients.
SettingsValues randomValues(uint16_t fw, QRandomGenerator& random) {
    const FirmwareRules rules(fw);
    // QRandomGenerator::bounded leaves out its upper end, so 1 is added to make both ends
    // possible: pick(0, 1) yields 0 or 1.
    const auto pick = [&random](int low, int high) {
        return qint64(random.bounded(low, high + 1));
    };
    // Starts from the decoded default memory, so a field that is not varied below still has a
    // value.
    SettingsValues values = decodeSettings(memoryOf(fw), fw);
    QMap<QString, qint64>& f = values.fields;
    const QSet<QString> kept = keptKeys(fw);
    // Drops keys that this firmware does not keep. The value has been drawn by the time of the
    // call, so a dropped key still uses up its random number.
    const auto set = [&](const char* key, qint64 value) {
        if (kept.contains(QLatin1String(key))) f.insert(QLatin1String(key), value);
    };
    // Decided before the prices and coefficients, because it sets the steps they may take.
    // Resolution is counted in tenths: 10 stands for whole units and 1 for 0,1.
    const bool wholeUnits = rules.resolutionSelectable() && random.bounded(2) == 1;
    set("resolution", wholeUnits ? 10 : 1);
    set("impulses_per_km", pick(4000, 30000));
    set("wait_speed", pick(0, 190));
    set("pullup_resistor", pick(0, 1));
    set("boarding_price", pick(0, 65));
    set("price_town", 10 * pick(0, 100));
    set("price_out_of_town", 10 * pick(0, 100));
    // Prices are in tenths here. With halves, 5 * pick(0, 200) runs from 0,0 to 100,0 in steps of
    // 0,5; without them the legacy layout gets multiples of 10, that is whole units.
    if (rules.legacyLayout()) {
        set("wait_price", rules.legacyHalvesWaitPrice() ? 5 * pick(0, 200) : 10 * pick(0, 100));
    } else {
        set("wait_price", pick(0, 290));
    }
    // Coefficients are in hundredths. A step of 10 draws 10 to 15 and gives 100, 110 up to 150; a
    // step of 1 gives any number from 100 to 150. The finer step needs both a firmware with fine
    // coefficients and tenths resolution.
    const int coefficientStep = rules.fineCoefficients() && !wholeUnits ? 1 : 10;
    for (const char* key :
         {"coef_out_of_town_km", "coef_night_km", "coef_out_of_town_min", "coef_night_min"})
        set(key, coefficientStep * pick(100 / coefficientStep, 150 / coefficientStep));
    set("night_start_hour", pick(12, 23));
    set("day_start_hour", pick(0, 11));
    for (const char* key : {"hide_tariff_price", "summary_only", "count_mode", "rounding_mode",
                            "min_trip_includes_wait"})
        set(key, pick(0, 1));
    set("count_mode_switch", wholeUnits && rules.modeSwitchOffWithWholeUnits() ? 0 : pick(0, 1));
    set("currency", pick(0, rules.sumCurrency() ? 2 : 1));
    set("time_price", pick(0, 999));
    const qint64 rounding = pick(0, 1);
    set("rounding", rounding);
    // A step goes with rounding switched on. When it is off the key is removed, not set to 0, so
    // that a step decoded from the default memory does not stay behind.
    if (rounding) {
        set("rounding_step", pick(2, 255));
    } else {
        f.remove(QStringLiteral("rounding_step"));
    }
    set("standstill_delay", pick(0, 60));
    set("min_trip_price_town", pick(0, 6553));
    set("min_trip_distance_town", pick(0, 999));
    set("min_trip_price_out_of_town", pick(0, 6553));
    set("min_trip_distance_out_of_town", pick(0, 999));
    if (keepsTravelPoints(fw)) {
        // The default points go first; otherwise the new ones, which start again at 0, would be
        // appended behind them.
        values.travel.clear();
        const int points = int(pick(1, 5));
        uint16_t from = 0;
        for (int i = 0; i < points; ++i) {
            // In whole units the price is a multiple of 10, from 10 to 290; in tenths a last digit
            // is added, so 12 and 7 make 127, or 12,7.
            const auto price = uint32_t(pick(1, 29) * 10 + (wholeUnits ? 0 : pick(0, 9)));
            values.travel.append({from, price});
            // A step of at least 1 keeps the start distances strictly rising, and with five points
            // the last one starts at 800 at most.
            from = uint16_t(from + pick(1, 200));
        }
    }
    return values;
}

// Fields whose value follows from another the carry sets: the resolution a carry of
// tenths prices asks for, the mode switch that 3.0 keeps off with whole units.
bool followsAnother(const QString& key) {
    return key == QLatin1String("resolution") || key == QLatin1String("count_mode_switch");
}

QString pairName(uint16_t from, uint16_t to, int seed) {
    return QStringLiteral("%1 to %2, seed %3")
        .arg(FirmwareVersionText(from), FirmwareVersionText(to))
        .arg(seed);
}

}  // namespace

class CarryPropertiesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Makes one row per ordered pair, including a release paired with itself. The row name is the
    // pair's name up to the comma, without the seed.
    void everyPairKeepsMeaning_data() {
        QTest::addColumn<uint16_t>("from");
        QTest::addColumn<uint16_t>("to");
        for (const uint16_t from : releases()) {
            for (const uint16_t to : releases())
                QTest::addRow("%s", qPrintable(pairName(from, to, 0).section(',', 0, 0)))
                    << from << to;
        }
    }

    void everyPairKeepsMeaning() {
        QFETCH(uint16_t, from);
        QFETCH(uint16_t, to);
        for (int seed = 0; seed < kSeedsPerPair; ++seed) {
            const QString name = pairName(from, to, seed);
            // Both versions and the seed go into the generator's start value, so a pair repeats
            // its numbers whichever rows are run. For 2.6 to 4.1, seed 0 gives 0x02060401 and seed
            // 1 gives 0x02061AEE.
            QRandomGenerator random((quint32(from) << 16 | to) ^ quint32(seed * 7919));
            // The source as its taximeter holds it.
            const SettingsBlock sourceMemory = memoryOf(from);
            const EncodedSettings source =
                encodeSettings(randomValues(from, random), from, sourceMemory);
            QVERIFY2(source.ok(),
                     qPrintable(name + QStringLiteral(": ") + source.refusals.value(0).line));
            // The reference is what the encoded block really holds, not the generated values, so
            // the comparison below concerns the carry and not the encoding.
            const SettingsValues meant = decodeSettings(source.block, from);

            const SettingsBlock target = memoryOf(to);
            // Decoded before the carry as the yardstick for fields that the carry leaves alone.
            const SettingsValues own = decodeSettings(target, to);
            const CarriedSettings carry = carrySettings(meant, target, to);
            QVERIFY2(carry.ok(), qPrintable(name));
            const SettingsValues now = decodeSettings(carry.block, to);
            QStringList leftOut;
            for (const Refusal& refusal : carry.leftOut) leftOut << refusal.key();
            for (auto it = now.fields.cbegin(); it != now.fields.cend(); ++it) {
                const QString& key = it.key();
                // Such a field may change without being listed as carried, so neither the source's
                // nor the target's old value has to match.
                if (followsAnother(key) && !carry.carried.contains(key)) continue;
                const bool carried = carry.carried.contains(key);
                // Carried from the source, or left out with a reason, or the source has none.
                QVERIFY2(carried ? meant.has(key) : !meant.has(key) || leftOut.contains(key),
                         qPrintable(name + QStringLiteral(" ") + key));
                const qint64 expected = carried ? meant.value(key) : own.value(key);
                QVERIFY2(it.value() == expected,
                         qPrintable(QStringLiteral("%1: %2 is %3, expected %4")
                                        .arg(name, key)
                                        .arg(it.value())
                                        .arg(expected)));
            }
            // The first point decides for the whole table: if it was carried, the result must be
            // the source's leading points, cut to the number the target now holds; otherwise the
            // target's own table must be intact.
            if (keepsTravelPoints(to)) {
                const QList<TravelValue> expected =
                    carry.carried.contains(QStringLiteral("travel_point_1"))
                        ? meant.travel.mid(0, now.travel.size())
                        : own.travel;
                QVERIFY2(now.travel == expected, qPrintable(name + QStringLiteral(" travel")));
            }
            // Compared as raw bytes, so a change that decoding would not show is caught as well.
            for (const Region region : {Regions::Counter, Regions::password})
                QVERIFY2(carry.block.region(region) == target.region(region), qPrintable(name));
            QVERIFY(carry.block.bytes(Field::MeasuredImpulsesPerKm, 4) ==
                    target.bytes(Field::MeasuredImpulsesPerKm, 4));

            // Back onto the first taximeter: what both took comes home unchanged.
            const CarriedSettings back = carrySettings(now, source.block, from);
            QVERIFY2(back.ok(), qPrintable(name + QStringLiteral(" back")));
            const SettingsValues home = decodeSettings(back.block, from);
            for (const QString& key : std::as_const(carry.carried)) {
                // Two kinds of field are passed over: those the way back did not take and those
                // the source never had. std::as_const on the loop keeps the Qt container from
                // detaching.
                if (!back.carried.contains(key) || !meant.has(key)) continue;
                QVERIFY2(home.value(key) == meant.value(key),
                         qPrintable(QStringLiteral("%1 back: %2 is %3, was %4")
                                        .arg(name, key)
                                        .arg(home.value(key))
                                        .arg(meant.value(key))));
            }
        }
    }
};

QTEST_GUILESS_MAIN(CarryPropertiesTest)
#include "tst_carryproperties.moc"
