// The listing of values is what the window shows: settings decoded straight from a block
// list exactly as an editor lists after showing the same block, and each listed value is
// what the editor's control shows, for every release 1.1-4.1 and for settings in whole
// units, with rounding and another currency, and with counters; edits not yet saved are
// listed as values.

#include <QLocale>
#include <QTest>

#include "core/firmware.h"
#include "core/numbertext.h"
#include "form/settingrows.h"
#include "form/settingsconversion.h"
#include "form/settingseditor.h"
#include "form/settingslisting.h"
#include "form/settingsvalues.h"
#include "sim/defaultmemory.h"

using namespace zr58;

namespace {

const QString kSerial = QStringLiteral("001234");
const QString kCrc = QStringLiteral("5A3C");

enum class Variant { AsDelivered, WholeUnits, RoundingAndTenge, TenthsWithCounters };

// The block a taximeter of fw holds in the variant's settings.
SettingsBlock blockOf(uint16_t fw, Variant variant) {
    sim::Options options;
    options.firmware = fw;
    SettingsBlock memory = sim::defaultMemory(options);
    SettingsValues values = decodeSettings(memory, fw);
    const QSet<QString> kept = keptKeys(fw);
    const auto set = [&](const char* key, qint64 value) {
        if (kept.contains(QLatin1String(key))) values.fields.insert(QLatin1String(key), value);
    };
    switch (variant) {
        case Variant::AsDelivered:
            return memory;
        case Variant::WholeUnits:
            set("resolution", 10);
            break;
        case Variant::RoundingAndTenge:
            set("rounding", 1);
            set("rounding_step", 5);
            set("rounding_mode", 1);
            set("currency", 1);
            set("hide_tariff_price", 1);
            break;
        case Variant::TenthsWithCounters:
            set("resolution", 1);
            set("wait_price", values.value(QStringLiteral("wait_price")) +
                                  (FirmwareRules(fw).legacyLayout() ? 10 : 5));
            memory.setU32(Field::FiscCntPrice, 123457);
            memory.setU16(Field::FiscCntHours, 17);
            memory.setU8(Field::FiscCntMinutes, 5);
            memory.setU8(Field::FiscCntSeconds, 9);
            memory.setU32(Field::FiscCntDist, 98765);
            memory.setU16(Field::FiscCntTrips, 321);
            memory.setU16(Field::MeasuredImpulsesPerKm, 4321);
            break;
    }
    const EncodedSettings encoded = encodeSettings(values, fw, memory);
    return encoded.ok() ? encoded.block : SettingsBlock{};
}

SettingsEditor identifiedEditor(const SettingsBlock& block, uint16_t fw) {
    SettingsEditor editor = SettingsEditor::headless();
    editor.state().FwVersion = fw;
    editor.state().settings = block;
    editor.ShowSettingsBlock();
    editor.takeMessages();
    // As the bring-up's identification fills them in.
    editor.form().editSerialNum = kSerial;
    editor.form().editCRC = kCrc;
    return editor;
}

QString described(const QList<ListedField>& fields) {
    QStringList lines;
    for (const ListedField& field : fields) {
        lines << QStringLiteral("%1 = %2 [%3] %4%5")
                     .arg(field.key, listingLine(field), field.json.toVariant().toString(),
                          field.editable ? QStringLiteral("editable") : QStringLiteral("fixed"),
                          field.json.isNull() ? QStringLiteral(" null") : QString());
    }
    return lines.join(QLatin1Char('\n'));
}

// What the editor's controls show for a listed field: its box's text, its check box, its
// choice, its travel point row.
QString controlShows(const ListedField& field, const SettingsEditor& editor) {
    const SettingsForm& form = editor.form();
    if (field.key.startsWith(QLatin1String("travel_point_"))) {
        const int row = field.key.mid(13).toInt();
        if (!form.TravelGrid.inUse(row)) return QStringLiteral("(no row)");
        const TravelPoint point = form.TravelGrid.row(row);
        return QStringLiteral("от %1 км, %2")
            .arg(FormatTenths(point.distance), FormatPrice(point.price, editor.state().IsOnes));
    }
    for (const SettingRow& row : settingRows()) {
        if (QLatin1String(row.key) != field.key) continue;
        if (row.shownBy && !(form.gating.*row.shownBy)) continue;  // another layout's box
        if (row.textBox && !(form.*row.textBox).isEmpty()) return form.*row.textBox;
        if (row.checkBox) return form.*row.checkBox ? QStringLiteral("да") : QStringLiteral("нет");
        switch (row.kind) {
            case ListedKind::Resolution:
                return form.wholeUnits() ? QStringLiteral("1") : QStringLiteral("0,1");
            case ListedKind::Currency:
                return form.gating.comboCurrencyItems.value(form.comboCurrency);
            case ListedKind::CountMode:
                return form.radioTimeOnly ? QStringLiteral("Только время в пути")
                                          : QStringLiteral("Расстояние и время простоя");
            case ListedKind::RoundingMode:
                return form.radioCeil ? QStringLiteral("Округлять в большую сторону")
                                      : QStringLiteral("Округлять арифметически");
            default:
                break;
        }
    }
    return QStringLiteral("(no control)");
}

}  // namespace

Q_DECLARE_METATYPE(Variant)

class ListedValuesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void valuesListAsTheBoxesShowThem_data() {
        QTest::addColumn<uint16_t>("fw");
        QTest::addColumn<Variant>("variant");
        const QList<std::pair<const char*, Variant>> variants = {
            {"as delivered", Variant::AsDelivered},
            {"whole units", Variant::WholeUnits},
            {"rounding and tenge", Variant::RoundingAndTenge},
            {"tenths with counters", Variant::TenthsWithCounters}};
        QList<uint16_t> all;
        for (const SettingsFileKind kind :
             {SettingsFileKind::Tariff, SettingsFileKind::Options, SettingsFileKind::Extra})
            all << firmwaresOfKind(kind);
        for (const uint16_t fw : all) {
            for (const auto& [name, variant] : variants) {
                QTest::addRow("%s %s", qPrintable(FirmwareVersionText(fw)), name) << fw << variant;
            }
        }
    }
    void valuesListAsTheBoxesShowThem() {
        QFETCH(uint16_t, fw);
        QFETCH(Variant, variant);
        const SettingsBlock block = blockOf(fw, variant);
        QVERIFY2(block != SettingsBlock{}, "the variant's settings build");
        if (qEnvironmentVariableIsSet("SHOW"))
            qInfo().noquote() << described(listSettings(identifiedEditor(block, fw)));
        const QList<ListedField> fromValues =
            listSettings(decodeSettings(block, fw), readingsOf(block, kSerial, kCrc));
        const SettingsEditor editor = identifiedEditor(block, fw);
        const QList<ListedField> fromEditor = listSettings(editor);
        QCOMPARE(described(fromValues), described(fromEditor));
        QCOMPARE(fromValues, fromEditor);
        QVERIFY(fromValues.size() > 10);
        // Each value is what the window's control shows for it.
        for (const ListedField& field : fromValues)
            QCOMPARE(field.key + QLatin1String(": ") + field.value,
                     field.key + QLatin1String(": ") + controlShows(field, editor));
    }

    // Edits not yet saved are listed as values: one the checks take in the firmware's own
    // terms with its exact number, one they refuse as it was typed (there is no value).
    void editsAreListedAsValues() {
        sim::Options options;
        options.firmware = 0x0401;
        SettingsEditor editor = identifiedEditor(sim::defaultMemory(options), 0x0401);
        editor.form().editPriceWait = QStringLiteral("0.7");
        editor.form().editNightDistKoeff = QStringLiteral("1.3");
        editor.form().editPriceTime = QStringLiteral("abc");
        const QList<ListedField> fields = listSettings(editor);
        const auto find = [&fields](const char* key) {
            for (const ListedField& field : fields) {
                if (field.key == QLatin1String(key)) return field;
            }
            return ListedField{};
        };
        QCOMPARE(find("wait_price").value, QStringLiteral("0,7"));
        QCOMPARE(find("wait_price").json.toDouble(), 0.7);
        QCOMPARE(find("coef_night_km").value, QStringLiteral("1,30"));
        QCOMPARE(find("time_price").value, QStringLiteral("abc"));
        QVERIFY(find("time_price").json.isNull());
        // The comparison is by value: the edit that the checks take is one change, the
        // refused one another.
        const SettingsEditor shown = identifiedEditor(sim::defaultMemory(options), 0x0401);
        QStringList changed;
        for (const FieldChange& change : compareListings(listSettings(shown), fields))
            changed << change.key;
        QCOMPARE(changed, (QStringList{"wait_price", "coef_night_km", "time_price"}));
    }
};

QTEST_GUILESS_MAIN(ListedValuesTest)
#include "tst_listedvalues.moc"
