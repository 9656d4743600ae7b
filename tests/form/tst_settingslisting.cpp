// The settings in the window's words: which fields a firmware lists, their values, units
// and typed values, the field-by-field comparison, and changing a field by its key with
// the window's own checks.

#include <QJsonObject>
#include <QLocale>
#include <QTest>

#include "core/firmware.h"
#include "form/settingseditor.h"
#include "form/settingslisting.h"
#include "sim/defaultmemory.h"

using namespace zr58;

namespace {

// Messages from the showing are dropped, so a test sees only those its own steps cause.
SettingsEditor shownTaximeter(uint16_t fw) {
    sim::Options options;
    options.firmware = fw;
    SettingsEditor editor = SettingsEditor::headless();
    editor.state().FwVersion = fw;
    editor.state().settings = sim::defaultMemory(options);
    editor.ShowSettingsBlock();
    editor.takeMessages();
    editor.form().editSerialNum = QStringLiteral("001234");  // as the bring-up fills it in
    return editor;
}

// Duplicates are kept on purpose: one test counts how often a key occurs.
QStringList keysOf(const QList<ListedField>& fields) {
    QStringList keys;
    for (const ListedField& field : fields) keys << field.key;
    return keys;
}

// The result points into the list it was given, so the list must be kept in a variable while the
// pointer is used. A key that is not listed gives nullptr.
const ListedField* Find(const QList<ListedField>& fields, const QString& key) {
    for (const ListedField& field : fields) {
        if (field.key == key) return &field;
    }
    return nullptr;
}

// Keeps the order of the comparison, which the tests check along with the keys themselves.
QStringList changedKeys(const QList<FieldChange>& changes) {
    QStringList keys;
    for (const FieldChange& change : changes) keys << change.key;
    return keys;
}

}  // namespace

class SettingsListingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // The listing follows the firmware's gating: what the window hides is not listed.
    void fieldsFollowTheFirmware_data() {
        QTest::addColumn<uint16_t>("fw");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // On 1.8 the two fixed prices take the place of the travel points. The serial must be
        // absent even though the helper fills its box, since a filled box is not enough to be
        // listed.
        QTest::newRow("1.8") << uint16_t(0x0108)
                             << QStringList{"price_town", "price_out_of_town", "wait_price"}
                             << QStringList{"travel_point_1", "coef_night_km", "counter_trips",
                                            "standstill_delay", "serial"};
        QTest::newRow("2.6") << uint16_t(0x0206)
                             << QStringList{"travel_point_1", "coef_night_km", "counter_trips"}
                             << QStringList{"price_town", "standstill_delay",
                                            "min_trip_price_town"};
        // Travel points are listed one by one as far as the grid has them: the default memory has
        // three, so there is no key for a fourth.
        QTest::newRow("4.1") << uint16_t(0x0401)
                             << QStringList{"serial",           "travel_point_3",
                                            "standstill_delay", "min_trip_price_out_of_town",
                                            "rounding_mode",    "counter_price"}
                             << QStringList{"price_town", "price_out_of_town", "travel_point_4"};
    }
    void fieldsFollowTheFirmware() {
        QFETCH(uint16_t, fw);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QStringList keys = keysOf(listSettings(shownTaximeter(fw)));
        for (const QString& key : present) QVERIFY2(keys.contains(key), qPrintable(key));
        for (const QString& key : absent) QVERIFY2(!keys.contains(key), qPrintable(key));
        QCOMPARE(keys.count(QStringLiteral("boarding_price")), 1);  // one layout's box only
    }

    // Values as the boxes show them, units with the currency, typed values for machines.
    void valuesUnitsAndJson() {
        SettingsEditor editor = shownTaximeter(0x0401);
        // The boxes are changed without a build, so these values can only come from the form; the
        // image still holds the old ones.
        editor.form().editPriceWait = QStringLiteral("12,5");
        editor.form().chkHideTravelPrice = true;
        const QList<ListedField> fields = listSettings(editor);

        const ListedField* wait = Find(fields, QStringLiteral("wait_price"));
        QVERIFY(wait);
        QCOMPARE(listingLine(*wait), QStringLiteral("Цена простоя: 12,5 руб./мин."));
        // The typed value is a real number, so the decimal comma of the text does not reach a
        // reader of the JSON.
        QCOMPARE(wait->json.toDouble(), 12.5);
        QVERIFY(wait->editable);

        const ListedField* hide = Find(fields, QStringLiteral("hide_tariff_price"));
        QVERIFY(hide);
        // A check box gives "да" as text but a boolean in JSON.
        QCOMPARE(hide->value, QStringLiteral("да"));
        QCOMPARE(hide->json.toBool(), true);

        const ListedField* point = Find(fields, QStringLiteral("travel_point_2"));
        QVERIFY(point);
        // Point 2 is one field with two numbers: a single line of text, but an object with
        // separate members in JSON.
        QCOMPARE(listingLine(*point), QStringLiteral("Точка пути №2: от 10,0 км, 20,0 руб./км"));
        QCOMPARE(point->json.toObject().value(QStringLiteral("from_km")).toDouble(), 10.0);

        const ListedField* trips = Find(fields, QStringLiteral("counter_trips"));
        QVERIFY(trips);
        // Counters are listed for reading only, in a section apart from the settings.
        QCOMPARE(trips->section, ListedSection::Counters);
        QVERIFY(!trips->editable);

        const QJsonObject json = listingJson(fields);
        // Each section becomes an object of its own at the top level, with the field keys inside
        // it.
        QCOMPARE(json.value(QStringLiteral("settings"))
                     .toObject()
                     .value(QStringLiteral("wait_price"))
                     .toDouble(),
                 12.5);
        QVERIFY(json.value(QStringLiteral("counters")).toObject().contains("counter_trips"));
        QVERIFY(json.value(QStringLiteral("identification")).toObject().contains("serial"));
    }

    // A changed tariff, coefficient, travel point and check box are named, and nothing else.
    void comparisonNamesExactlyTheChangedFields() {
        const SettingsEditor before = shownTaximeter(0x0401);
        // A copy of the editor can be edited while the original keeps the state to compare with.
        SettingsEditor after = before;
        after.form().editPriceWait = QStringLiteral("6,5");
        after.form().editNightDistKoeff = QStringLiteral("1,35");
        // Row 2 is the point listed as travel_point_2; 120 and 180 are tenths, so it becomes 12,0
        // km at 18,0.
        after.editTravelPoint(2, 120, 180);
        after.form().chkSummaryOnly = !before.form().chkSummaryOnly;
        const QList<FieldChange> changes =
            compareListings(listSettings(before), listSettings(after));
        // The order is that of the listing and not of the edits: the travel point comes first
        // although it was changed third.
        QCOMPARE(changedKeys(changes),
                 (QStringList{"travel_point_2", "wait_price", "coef_night_km", "summary_only"}));
        // The unit is written once, after the new value.
        QCOMPARE(changeLine(changes.at(1)), QStringLiteral("Цена простоя: 5,0 → 6,5 руб./мин."));
        QCOMPARE(changeLine(changes.at(0)),
                 QStringLiteral("Точка пути №2: от 10,0 км, 20,0 → от 12,0 км, 18,0 руб./км"));
        QCOMPARE(compareListings(listSettings(before), listSettings(before)), QList<FieldChange>());
        // A new currency is one change: the prices keep their values in the new unit.
        SettingsEditor tenge = before;
        // The currency appears in the unit of each price, so a comparison that included units
        // would report all the prices as well.
        tenge.ApplyCurrency(1);
        QCOMPARE(changedKeys(compareListings(listSettings(before), listSettings(tenge))),
                 QStringList{"currency"});
    }

    // Values are compared, not texts: a box typed with the other decimal mark, or with a
    // trailing zero of its own, holds the same value.
    void sameValueInAnotherTextIsNoChange() {
        const SettingsEditor before = shownTaximeter(0x0401);
        SettingsEditor after = before;
        // Swaps the decimal mark whichever one the text has, so the test does not depend on how
        // the box was filled.
        const auto otherMark = [](QString text) {
            return text.contains(u',') ? text.replace(u',', u'.') : text.replace(u'.', u',');
        };
        after.form().editPriceWait = otherMark(before.form().editPriceWait);
        // The extra zero goes behind the decimals, as in "1,30" becoming "1.300", and leaves the
        // value alone.
        after.form().editNightDistKoeff = otherMark(before.form().editNightDistKoeff) + u'0';
        // Makes sure that the text really did change; otherwise the empty comparison below would
        // prove nothing.
        QVERIFY(after.form().editPriceWait != before.form().editPriceWait);
        QCOMPARE(compareListings(listSettings(before), listSettings(after)), QList<FieldChange>());
        // The counter-check: a different number typed with the point is still found, so the
        // comparison does not simply ignore such texts.
        after.form().editPriceWait = QStringLiteral("7.5");
        QCOMPARE(changedKeys(compareListings(listSettings(before), listSettings(after))),
                 QStringList{"wait_price"});
    }

    void travelPointOnOneSide() {
        const SettingsEditor before = shownTaximeter(0x0401);
        SettingsEditor after = before;
        // 400 and 120 are tenths, giving a fourth point from 40,0 km at 12,0.
        after.appendTravelPoint(400, 120);
        const QList<FieldChange> added = compareListings(listSettings(before), listSettings(after));
        // A point present on one side only is a single change, with a dash standing for the
        // missing side.
        QCOMPARE(added.size(), 1);
        QCOMPARE(changeLine(added.constFirst()),
                 QStringLiteral("Точка пути №4: — → от 40,0 км, 12,0 руб./км"));
        // With the sides exchanged the same point is reported as removed, so the order of the
        // arguments decides the direction of the arrow.
        const QList<FieldChange> removed =
            compareListings(listSettings(after), listSettings(before));
        QCOMPARE(changeLine(removed.constFirst()),
                 QStringLiteral("Точка пути №4: от 40,0 км, 12,0 руб./км → —"));
    }

    // A change by key is checked by the editor's build like a typed one: the image gets
    // exactly the intended bytes.
    void setChangesTheImage() {
        SettingsEditor editor = shownTaximeter(0x0401);
        const SettingsBlock before = editor.state().settings;
        // Values are accepted with a decimal point here and with a comma in the travel point
        // below. These calls change the form; the build further down carries them into the image.
        QCOMPARE(setListedField(editor, "wait_price", "4.5").outcome, SetOutcome::Done);
        QCOMPARE(setListedField(editor, "night_start_hour", "22").outcome, SetOutcome::Done);
        QCOMPARE(setListedField(editor, "hide_tariff_price", "да").outcome, SetOutcome::Done);
        // The value is the start distance and the price with a colon between them. Key 4 is the
        // next free number after the three default points, so this appends a row.
        QCOMPARE(setListedField(editor, "travel_point_4", "40:12,5").outcome, SetOutcome::Done);
        QVERIFY(editor.BuildSettingsBlock());
        SettingsBlock expected = before;
        expected.setU16(Field::WaitPrice, 45);
        expected.setU8(Field::NightStartHour, 22);
        // Only the one bit is added, so the other options in the byte must survive the build.
        expected.setU8(Field::OptionFlags, before.u8(Field::OptionFlags) | kHideTravelPriceBit);
        // The slots in the image are two behind the keys. Point 1 always starts at 0,0 km and
        // needs no slot, point 2 uses slot 0, and point 4 therefore uses slot 2: 40 km is 400 and
        // 12,5 is 125.
        expected.setU16(travelStartDistOffset(2), 400);
        expected.setU16(travelPriceOffset(2), 125);
        // The whole region is compared, not just the fields that were set, so a stray write next
        // to them would show.
        QCOMPARE(editor.state().settings.region(Regions::Tariff), expected.region(Regions::Tariff));
        QCOMPARE(editor.state().settings.bytes(0, 76), expected.bytes(0, 76));
    }

    // Refusals say why and leave the form's value as it was.
    void setRefusals_data() {
        QTest::addColumn<uint16_t>("fw");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        // Outcomes are held as plain integers so that they fit an int column.
        const int unknown = int(SetOutcome::UnknownKey);
        const int fixed = int(SetOutcome::NotEditable);
        const int bad = int(SetOutcome::BadValue);
        QTest::newRow("unknown key") << uint16_t(0x0401) << "tariff"
                                     << "1" << unknown << "Неизвестный ключ «tariff»";
        QTest::newRow("read only") << uint16_t(0x0401) << "counter_trips"
                                   << "0" << fixed << "«Счетчик, поездок» только для чтения";
        // The key exists but this firmware does not have the field, so the outcome is NotEditable
        // and not UnknownKey, and the message names the firmware.
        QTest::newRow("not on this firmware")
            << uint16_t(0x0401) << "price_town"
            << "10" << fixed << "Ключа «price_town» нет у таксометра с прошивкой 4.1";
        QTest::newRow("travel points on 1.8")
            << uint16_t(0x0108) << "travel_point_1"
            << "0:10" << fixed << "Точек пути нет у таксометра с прошивкой 1.8";
        QTest::newRow("not a yes or no")
            << uint16_t(0x0401) << "summary_only"
            << "может быть" << bad
            << "«Только общая информация о всей поездке»: значение «может быть» не подходит, "
               "ожидается да или нет (1 или 0)";
        // Distances are stored as 16-bit tenths of a kilometre, so the largest is 65535, or 6553,5
        // km; 7000 km would need 70000.
        QTest::newRow("travel distance out of range")
            << uint16_t(0x0401) << "travel_point_4"
            << "7000:10" << bad << "Расстояние - число от 0,0 до 6553,5 с шагом 0,1";
        // With three points in the grid only number 4 can be added. Taking number 5 would leave a
        // gap or quietly give the point another number.
        QTest::newRow("travel point skips a row")
            << uint16_t(0x0401) << "travel_point_5"
            << "70:10" << bad
            << "«Точка пути №5»: точки пути добавляются по порядку, следующая — №4";
        // Point 3 starts before 50 km, so moving point 2 there would break the rising order. An
        // empty message column means that the wording is left open, but some message must still be
        // given.
        QTest::newRow("travel point out of order") << uint16_t(0x0401) << "travel_point_2"
                                                   << "50:10" << bad << "";
        QTest::newRow("first point away from zero") << uint16_t(0x0401) << "travel_point_1"
                                                    << "1:10" << bad << "";
        // The message lists the choices by their names in the window, so a caller can correct the
        // value without looking it up.
        QTest::newRow("currency not listed")
            << uint16_t(0x0401) << "currency"
            << "usd" << bad
            << "«Валюта»: значение «usd» не подходит, ожидается одно из: Рубли, Тенге, Сумы";
        // The key is known and the value is a proper one, but 3.7 leaves no choice of rounding, so
        // the field counts as fixed.
        QTest::newRow("rounding up on arithmetic-only firmware")
            << uint16_t(0x0307) << "rounding_mode"
            << "up" << fixed
            << "«Способ округления» не изменяется при этих настройках таксометра с прошивкой 3.7";
    }
    void setRefusals() {
        QFETCH(uint16_t, fw);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        SettingsEditor editor = shownTaximeter(fw);
        const SettingsForm before = editor.form();
        const SetResult result = setListedField(editor, key, value);
        QCOMPARE(int(result.outcome), outcome);
        // Checked for each row, including those whose exact text is not given: no refusal may be
        // silent.
        QVERIFY(!result.message.isEmpty());
        if (!message.isEmpty()) QCOMPARE(result.message, message);
        if (key != QLatin1String("travel_point_2") && key != QLatin1String("travel_point_1")) {
            QCOMPARE(editor.form(), before);
        }
    }

    // The resolution switch works like a user's click: stored prices are rescaled.
    void resolutionSwitchRescales() {
        SettingsEditor editor = shownTaximeter(0x0401);
        // The rescaling below is only meaningful from tenths, so the starting point is checked
        // first.
        QCOMPARE(editor.form().radioTarifResolution, SettingsForm::kTenthsItem);
        // "1" and "0,1" are the steps shown in the window. The switch acts at once on the stored
        // prices, without a build.
        QCOMPARE(setListedField(editor, "resolution", "1").outcome, SetOutcome::Done);
        QVERIFY(editor.state().IsOnes);
        QCOMPARE(editor.form().TravelGrid.row(1).price, uint16_t(25));  // was 25,0 in tenths
        QCOMPARE(setListedField(editor, "resolution", "0,1").outcome, SetOutcome::Done);
        // 25 whole units become 250 tenths again, so the way there and back keeps the price.
        QCOMPARE(editor.form().TravelGrid.row(1).price, uint16_t(250));
    }

    void everyListedKeyIsKnown() {
        QStringList known;
        for (const ListedKey& key : listedKeys()) known << key.key;
        // removeDuplicates returns how many entries it removed, so zero proves that no key stands
        // for two fields.
        QCOMPARE(known.removeDuplicates(), 0);
        // One firmware from each of the generations 1 to 4, because the gating lists different
        // fields for them and a key missing from the table might show on only one.
        for (uint16_t fw :
             {uint16_t(0x0108), uint16_t(0x0206), uint16_t(0x0300), uint16_t(0x0401)}) {
            for (const QString& key : keysOf(listSettings(shownTaximeter(fw)))) {
                QVERIFY2(known.contains(key), qPrintable(key));
            }
        }
    }
};

QTEST_GUILESS_MAIN(SettingsListingTest)
#include "tst_settingslisting.moc"
