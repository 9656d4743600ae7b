// Settings carried from one firmware generation to another in the window's terms: over
// every pair of firmware releases, what carries, what is left out and what is kept follows
// the meaning of each field, and a file taken to another firmware and back keeps every
// field both firmwares have.

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <functional>

#include "core/firmware.h"
#include "core/settingsfile.h"
#include "form/settingsconversion.h"
#include "form/settingseditor.h"
#include "form/settingslisting.h"
#include "sim/defaultmemory.h"

using namespace zr58;

namespace {

using Values = QList<QPair<QString, QString>>;

// A technician's settings, in the order a user would type them; fields a firmware lacks
// are skipped. Every value fits every firmware that has the field.
const Values kSaved = {
    {"impulses_per_km", "6000"},
    {"wait_speed", "18"},
    {"wait_price", "3"},
    {"boarding_price", "20"},
    {"price_town", "20"},
    {"price_out_of_town", "30"},
    {"resolution", "0,1"},
    {"currency", "1"},
    {"count_mode", "time_only"},
    {"count_mode_switch", "нет"},
    {"pullup_resistor", "да"},
    {"coef_out_of_town_km", "1,5"},
    {"coef_out_of_town_min", "1,2"},
    {"coef_night_km", "2"},
    {"coef_night_min", "1,1"},
    {"night_start_hour", "22"},
    {"day_start_hour", "6"},
    {"hide_tariff_price", "да"},
    {"summary_only", "да"},
    {"time_price", "2,5"},
    {"rounding", "да"},
    {"rounding_step", "5"},
    {"rounding_mode", "arithmetic"},
    {"standstill_delay", "30"},
    {"min_trip_price_town", "50"},
    {"min_trip_distance_town", "2"},
    {"min_trip_includes_wait", "да"},
    {"min_trip_price_out_of_town", "70"},
    {"min_trip_distance_out_of_town", "3"},
    {"travel_point_1", "0:20"},
    {"travel_point_2", "5:15"},
    {"travel_point_3", "9:12"},
};
// What the taximeter a file goes to holds before: every value differs from kSaved.
const Values kOnTarget = {
    {"impulses_per_km", "5000"},
    {"wait_speed", "20"},
    {"wait_price", "4"},
    {"boarding_price", "10"},
    {"price_town", "25"},
    {"price_out_of_town", "35"},
    {"resolution", "1"},
    {"currency", "0"},
    {"count_mode", "distance_and_wait"},
    {"count_mode_switch", "да"},
    {"pullup_resistor", "нет"},
    {"coef_out_of_town_km", "1,3"},
    {"coef_out_of_town_min", "1,4"},
    {"coef_night_km", "1,6"},
    {"coef_night_min", "1,7"},
    {"night_start_hour", "21"},
    {"day_start_hour", "5"},
    {"hide_tariff_price", "нет"},
    {"summary_only", "нет"},
    {"time_price", "3,5"},
    {"rounding", "да"},
    {"rounding_step", "10"},
    {"rounding_mode", "up"},
    {"standstill_delay", "40"},
    {"min_trip_price_town", "60"},
    {"min_trip_distance_town", "2,5"},
    {"min_trip_includes_wait", "нет"},
    {"min_trip_price_out_of_town", "80"},
    {"min_trip_distance_out_of_town", "3,5"},
    {"travel_point_1", "0:30"},
    {"travel_point_2", "3:25"},
};

// The firmware releases that have a field, by what the field means to the taximeter.
using Has = std::function<bool(uint16_t)>;
bool legacy(uint16_t fw) { return fw < 0x0205; }
bool current(uint16_t fw) { return fw >= 0x0205; }
bool roundingGroup(uint16_t fw) {
    return (fw >= 0x0207 && fw <= 0x0305) || fw == 0x0307 || fw == 0x0308 || fw == 0x0400 ||
           fw == 0x0401;
}
const QHash<QString, Has>& fieldsByFirmware() {
    static const QHash<QString, Has> table = {
        {"impulses_per_km", [](uint16_t) { return true; }},
        {"wait_speed", [](uint16_t) { return true; }},
        {"wait_price", [](uint16_t) { return true; }},
        {"pullup_resistor", [](uint16_t) { return true; }},
        {"price_town", legacy},
        {"price_out_of_town", legacy},
        {"boarding_price", [](uint16_t fw) { return fw >= 0x0107; }},
        {"travel_point_1", current},
        {"travel_point_2", current},
        {"travel_point_3", current},
        {"coef_out_of_town_km", current},
        {"coef_out_of_town_min", current},
        {"coef_night_km", current},
        {"coef_night_min", current},
        {"night_start_hour", current},
        {"day_start_hour", current},
        {"hide_tariff_price", current},
        {"summary_only", current},
        {"resolution", [](uint16_t fw) { return fw >= 0x0207; }},
        {"currency", [](uint16_t fw) { return fw >= 0x0207; }},
        {"count_mode", [](uint16_t fw) { return fw >= 0x0207; }},
        {"time_price", [](uint16_t fw) { return fw >= 0x0209; }},
        {"count_mode_switch", [](uint16_t fw) { return fw >= 0x0300; }},
        {"standstill_delay", [](uint16_t fw) { return fw >= 0x0300; }},
        {"min_trip_price_town", [](uint16_t fw) { return fw >= 0x0303; }},
        {"min_trip_distance_town", [](uint16_t fw) { return fw >= 0x0303; }},
        {"min_trip_includes_wait", [](uint16_t fw) { return fw >= 0x0303; }},
        {"min_trip_price_out_of_town", [](uint16_t fw) { return fw >= 0x0304; }},
        {"min_trip_distance_out_of_town", [](uint16_t fw) { return fw >= 0x0304; }},
        // 3.7 offers rounding but keeps no step: rounding shows off after every read.
        {"rounding", [](uint16_t fw) { return roundingGroup(fw) && fw != 0x0307; }},
        {"rounding_mode", [](uint16_t fw) { return roundingGroup(fw) && fw != 0x0307; }},
        {"rounding_step", [](uint16_t fw) { return roundingGroup(fw) && fw != 0x0307; }},
    };
    return table;
}

QSet<QString> fieldsOf(uint16_t fw) {
    QSet<QString> keys;
    for (auto it = fieldsByFirmware().cbegin(); it != fieldsByFirmware().cend(); ++it) {
        if (it.value()(fw)) keys.insert(it.key());
    }
    return keys;
}

QList<uint16_t> releases() {
    QList<uint16_t> all;
    for (const SettingsFileKind kind :
         {SettingsFileKind::Tariff, SettingsFileKind::Options, SettingsFileKind::Extra})
        all << firmwaresOfKind(kind);
    return all;
}

// A taximeter of the firmware showing its own memory, then the values typed in where the
// firmware has the field, and built as a save builds it.
SettingsEditor typedOn(uint16_t fw, const Values& values) {
    sim::Options options;
    options.firmware = fw;
    SettingsEditor editor = SettingsEditor::headless();
    editor.state().FwVersion = fw;
    editor.state().settings = sim::defaultMemory(options);
    editor.ShowSettingsBlock();
    for (const auto& [key, value] : values) setListedField(editor, key, value);
    editor.takeMessages();
    if (!editor.BuildSettingsBlock()) {
        qWarning() << editor.takeMessages();
        return editor;
    }
    editor.ShowSettingsBlock();
    editor.takeMessages();
    editor.takeMarks();
    return editor;
}

QHash<QString, ListedField> settingsByKey(const SettingsEditor& editor) {
    QHash<QString, ListedField> byKey;
    for (const ListedField& field : listSettings(editor)) {
        if (field.section == ListedSection::Settings) byKey.insert(field.key, field);
    }
    return byKey;
}

QSet<QString> keySet(const QStringList& keys) { return {keys.cbegin(), keys.cend()}; }

// A file saved on the editor's firmware, read back as a file of that firmware.
SettingsEditor throughFile(const SettingsEditor& editor, const SettingsEditor& base) {
    const uint16_t fw = editor.state().FwVersion;
    const QByteArray file = encodeSettingsFile(editor.state().settings, fw);
    return *editorForFile(file, fw, base);
}

}  // namespace

class SettingsConversionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // The typed values took on every release, so that the pairs below test the conversion
    // and not a field the fixture failed to fill.
    void everyReleaseTakesTheTypedValues() {
        for (const uint16_t fw : releases()) {
            const SettingsEditor saved = typedOn(fw, kSaved);
            const QHash<QString, ListedField> fields = settingsByKey(saved);
            for (const QString& key : fieldsOf(fw)) {
                QVERIFY2(fields.value(key).editable,
                         qPrintable(FirmwareVersionText(fw) + QStringLiteral(" ") + key));
            }
        }
    }

    void roundTripOverEveryPair_data() {
        QTest::addColumn<uint16_t>("from");
        QTest::addColumn<uint16_t>("to");
        for (const uint16_t from : releases()) {
            for (const uint16_t to : releases()) {
                if (from == to) continue;
                QTest::addRow("%s to %s", qPrintable(FirmwareVersionText(from)),
                              qPrintable(FirmwareVersionText(to)))
                    << from << to;
            }
        }
    }

    void roundTripOverEveryPair() {
        QFETCH(uint16_t, from);
        QFETCH(uint16_t, to);
        const SettingsEditor original = throughFile(typedOn(from, kSaved), typedOn(from, kSaved));
        const SettingsEditor target = typedOn(to, kOnTarget);

        const SettingsConversion there = convertSettings(original, target);
        const QSet<QString> has = fieldsOf(from);
        const QSet<QString> hasToo = fieldsOf(to);
        QCOMPARE(keySet(there.keys(FieldFate::LeftOut)), has - hasToo);
        QCOMPARE(keySet(there.keys(FieldFate::Carried)), has & hasToo);
        // Kept are the target's own fields the file lacks, as far as the target lets them
        // be set (the mode switch is off with whole units on some firmware).
        QSet<QString> settable;
        for (const ListedField& field : listSettings(there.result))
            if (field.editable) settable.insert(field.key);
        QCOMPARE(keySet(there.keys(FieldFate::Kept)), (hasToo - has) & settable);

        // Carried fields hold the file's values in the target's terms, kept ones the
        // target's own.
        const QHash<QString, ListedField> was = settingsByKey(original);
        const QHash<QString, ListedField> before = settingsByKey(target);
        const QHash<QString, ListedField> now = settingsByKey(there.result);
        for (const QString& key : has& hasToo)
            QVERIFY2(now.value(key).json == was.value(key).json, qPrintable(key));
        for (const QString& key : (hasToo - has) & settable)
            QVERIFY2(now.value(key).json == before.value(key).json, qPrintable(key));

        // Saved on the target, then carried back onto the first taximeter.
        const SettingsConversion back =
            convertSettings(throughFile(there.result, target), original);
        QCOMPARE(keySet(back.keys(FieldFate::LeftOut)), (hasToo - has) & settable);
        const QHash<QString, ListedField> again = settingsByKey(back.result);
        for (const QString& key : has)
            QVERIFY2(again.value(key).value == was.value(key).value,
                     qPrintable(key + QStringLiteral(": ") + was.value(key).value +
                                QStringLiteral(" → ") + again.value(key).value));
    }

    // The complaint of the 1.1 file on a 4.1 taximeter: the wait price keeps its roubles
    // instead of its bytes, the legacy prices per km are left out, travel points are kept.
    void legacyFileOnCurrentFirmware() {
        const SettingsEditor legacyFile = typedOn(0x0101, kSaved);
        const SettingsEditor target = typedOn(0x0401, kOnTarget);
        const SettingsConversion conversion = convertSettings(legacyFile, target);
        QHash<QString, ConvertedField> byKey;
        for (const ConvertedField& field : conversion.fields) byKey.insert(field.key, field);
        QCOMPARE(byKey.value("wait_price").before, QStringLiteral("3"));
        QCOMPARE(byKey.value("wait_price").after, QStringLiteral("3,0"));
        QCOMPARE(byKey.value("price_town").fate, FieldFate::LeftOut);
        QCOMPARE(byKey.value("price_town").before, QStringLiteral("20"));
        QCOMPARE(byKey.value("travel_point_1").fate, FieldFate::Kept);
        QCOMPARE(conversion.result.state().settings.u16(Field::WaitPrice), uint16_t(30));
        QCOMPARE(conversion.result.state().settings.u16(Field::BasePrice),
                 target.state().settings.u16(Field::BasePrice));
        QVERIFY(conversionLine(byKey.value("wait_price")).contains(QStringLiteral("3 → 3,0")));
    }

    // The travel table goes whole: the target's points beyond the file's are removed, and
    // the report says so.
    void travelTableReplacesTheTargets() {
        // The taximeter's own points go, from the last: the file keeps the first only.
        Values one = kSaved;
        for (const char* key : {"travel_point_4", "travel_point_3", "travel_point_2"})
            one << qMakePair(QString::fromLatin1(key), QString());
        const SettingsEditor source = typedOn(0x0206, one);
        QVERIFY(!settingsByKey(source).contains(QStringLiteral("travel_point_2")));
        const SettingsEditor target = typedOn(0x0401, kOnTarget);
        QVERIFY(settingsByKey(target).contains(QStringLiteral("travel_point_2")));
        const SettingsConversion conversion = convertSettings(source, target);
        const QHash<QString, ListedField> now = settingsByKey(conversion.result);
        QVERIFY(now.contains(QStringLiteral("travel_point_1")));
        QVERIFY(!now.contains(QStringLiteral("travel_point_2")));
        QCOMPARE(now.value("travel_point_1").json,
                 settingsByKey(source).value("travel_point_1").json);
        const auto removed = std::find_if(conversion.fields.cbegin(), conversion.fields.cend(),
                                          [](const ConvertedField& field) {
                                              return field.key == QLatin1String("travel_point_2");
                                          });
        QVERIFY(removed != conversion.fields.cend());
        QCOMPARE(conversionLine(*removed), QStringLiteral("Точка пути №2: удалена"));
    }

    // A value the target cannot hold is left out with its reason and the target keeps its
    // own value: a wait price in tenths on whole units, a boarding price above 2.5's 65.
    void valuesBeyondTheTargetAreLeftOut_data() {
        QTest::addColumn<uint16_t>("from");
        QTest::addColumn<uint16_t>("to");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("tenths onto whole units")
            << uint16_t(0x0401) << uint16_t(0x0105) << QStringLiteral("wait_price") << "3,5";
        QTest::newRow("tenths onto halves")
            << uint16_t(0x0300) << uint16_t(0x0108) << QStringLiteral("wait_price") << "3,3";
        QTest::newRow("boarding above 65")
            << uint16_t(0x0401) << uint16_t(0x0205) << QStringLiteral("boarding_price") << "100";
        QTest::newRow("delay above 60")
            << uint16_t(0x0401) << uint16_t(0x0303) << QStringLiteral("standstill_delay") << "500";
    }

    void valuesBeyondTheTargetAreLeftOut() {
        QFETCH(uint16_t, from);
        QFETCH(uint16_t, to);
        QFETCH(QString, key);
        QFETCH(QString, value);
        Values values = kSaved;
        values << qMakePair(key, value);
        const SettingsEditor source = typedOn(from, values);
        QCOMPARE(settingsByKey(source).value(key).json.toDouble(),
                 value.replace(',', '.').toDouble());
        const SettingsEditor target = typedOn(to, kOnTarget);
        const SettingsConversion conversion = convertSettings(source, target);
        QVERIFY(conversion.keys(FieldFate::LeftOut).contains(key));
        QVERIFY(!conversion.keys(FieldFate::Carried).contains(key));
        QCOMPARE(settingsByKey(conversion.result).value(key).value,
                 settingsByKey(target).value(key).value);
        // The rest still carries.
        QVERIFY(conversion.keys(FieldFate::Carried).contains(QStringLiteral("impulses_per_km")));
    }
};

QTEST_GUILESS_MAIN(SettingsConversionTest)
#include "tst_settingsconversion.moc"
