// What the setting rows promise, checked for every firmware: each place a firmware keeps
// lies inside the bytes it transfers and touches no other row's bits; a box the window
// shows and enables is exactly a box whose value the firmware keeps; each control and key
// exists once in the window's form; and every accepted value at a row's limits comes back
// from the block as the text that was typed.

#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

#include "core/firmware.h"
#include "core/numbertext.h"
#include "core/settingsblock.h"
#include "form/settingrows.h"
#include "form/settingseditor.h"
#include "form/settingslisting.h"
#include "form/tariffrules.h"

using namespace zr58;

namespace {

// Tries the version words from 0x0101 up to one past kNewestSupported and keeps those
// IsValidFirmwareVersion accepts, so a valid word just above the newest supported one is tested as
// well.
QList<uint16_t> everyFirmware() {
    QList<uint16_t> words;
    for (uint16_t word = 0x0101; word <= kNewestSupported + 1; ++word) {
        if (IsValidFirmwareVersion(word)) words << word;
    }
    return words;
}

// The bits a row writes, byte by byte from its offset.
QList<uint8_t> bitsOf(const SettingRow& row) {
    // A mask of 0 stands for the full width of the row: 0xFFFF gives FF FF for a two-byte row, and
    // a one-byte row takes just the low FF.
    const uint16_t mask = row.mask != 0 ? row.mask : 0xFFFF;
    QList<uint8_t> bytes;
    for (int index = 0; index < row.width; ++index) {
        // The low byte of the mask comes first, on the reckoning that a word lies low byte first
        // in the block: mask 0x0100 in a two-byte row gives 00 at the offset and 01 in the byte
        // after it.
        bytes << static_cast<uint8_t>(mask >> (8 * index));
    }
    return bytes;
}

QString nameOf(const SettingRow& row) {
    return QStringLiteral("%1 at %2").arg(QLatin1String(row.widget)).arg(row.offset);
}

// A null flag sets no condition, so a row with three null flags counts as editable on any
// firmware; otherwise one false flag is enough to refuse it.
bool shownAndEnabled(const SettingRow& row, const FormGating& gating) {
    for (const GatingFlag flag : {row.shownBy, row.groupEnabledBy, row.enabledBy}) {
        if (flag && !(gating.*flag)) return false;
    }
    return true;
}

// A form that cannot be opened gives an empty set rather than a failure here;
// controlsAndKeysExistOnce looks for a known name first to tell that case apart.
QSet<QString> windowControlNames() {
    QFile file(QStringLiteral(ZR58_MAIN_WINDOW_UI));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QSet<QString> names;
    QXmlStreamReader xml(&file);
    // atEnd() also turns true on malformed XML, so the loop cannot hang and returns the names
    // gathered up to that point.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("widget") || xml.name() == QLatin1String("action")) {
            names << xml.attributes().value(QLatin1String("name")).toString();
        }
    }
    return names;
}

// A row's accepted range as typed texts: the first and last accepted, the first refused.
struct Limits {
    QString lowest;
    QString highest;
    QString beyond;
};

// The value is in the row's stored unit, not in whole units: 15 in a Tenths row is one and a half,
// and 5 in a Halves row becomes 25 tenths, two and a half.
QString typed(const SettingRow& row, qint64 value, bool hundredths) {
    switch (row.check) {
        case RowCheck::Tenths:
            return FormatTenths(static_cast<uint32_t>(value));
        case RowCheck::Halves:
            return FormatTenths(static_cast<uint32_t>(value * 5));
        case RowCheck::Coefficient:
            return hundredths ? FormatHundredths(static_cast<uint32_t>(value))
                              : FormatTenths(static_cast<uint32_t>(value));
        default:
            return QString::number(value);
    }
}

// The upper limit comes from a FirmwareRules method where the row names one, since it may differ
// between firmwares, and from the row's fixed number otherwise. The special cases below then bring
// it into the unit typed() expects.
Limits limitsOf(const SettingRow& row, const FirmwareRules& rules, bool fine) {
    qint64 upper = row.upperBy ? (rules.*row.upperBy)() : row.upper;
    if (row.check == RowCheck::Hour) upper = 23;
    // The row gives this limit in whole units while typed() counts halves: 100 becomes 200, typed
    // as one hundred, and the refused text is 201, one hundred and a half.
    if (row.check == RowCheck::Halves) upper *= 2;
    // The row's own limit is in tenths, so the hundredths scale needs a limit of its own.
    if (row.check == RowCheck::Coefficient && fine) upper = kMaxHundredthsCoefficient;
    return {typed(row, row.lower, fine), typed(row, upper, fine), typed(row, upper + 1, fine)};
}

}  // namespace

class SettingRowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the slot with the same name plus _data first and then calls the test once for
    // each row it added, so the two names must stay in step.
    void placesFitTheTransferAndNeverOverlap_data();
    void placesFitTheTransferAndNeverOverlap();
    void keptExactlyWhereShownAndEnabled_data();
    void keptExactlyWhereShownAndEnabled();
    void controlsAndKeysExistOnce();
    void limitsSurviveTheBlock_data();
    void limitsSurviveTheBlock();
    void checkBoxesSurviveTheBlock_data();
    void checkBoxesSurviveTheBlock();
    void shownBlockBuildsBackToItself_data();
    void shownBlockBuildsBackToItself();
};

void SettingRowsTest::placesFitTheTransferAndNeverOverlap_data() {
    QTest::addColumn<uint16_t>("firmware");
    for (const uint16_t word : everyFirmware()) {
        QTest::newRow(qPrintable(FirmwareVersionText(word))) << word;
    }
}

void SettingRowsTest::placesFitTheTransferAndNeverOverlap() {
    QFETCH(uint16_t, firmware);
    const FirmwareRules rules(firmware);
    // Both arrays start empty for each firmware: taken gathers the bits claimed so far, and owner
    // names the latest row to claim a byte, for the failure text.
    std::array<uint8_t, kBlockSize> taken{};
    std::array<QString, kBlockSize> owner{};
    QSet<QString> controls;
    for (const SettingRow& row : settingRows()) {
        // Rows this firmware does not keep may use the same bytes as rows it does keep, so they
        // are left out of the overlap check.
        if (!rowStored(row, rules)) continue;
        // This check comes before the bytes are indexed, because a failed QVERIFY2 leaves the
        // function and a row reaching too far never gets to the arrays below.
        QVERIFY2(row.offset + row.width <= rules.saveLength(),
                 qPrintable(nameOf(row) + QStringLiteral(" lies beyond the transferred bytes")));
        QVERIFY2(!controls.contains(QLatin1String(row.widget)),
                 qPrintable(nameOf(row) + QStringLiteral(": two places for one control")));
        controls << QLatin1String(row.widget);
        const QList<uint8_t> bits = bitsOf(row);
        for (int index = 0; index < bits.size(); ++index) {
            const int at = row.offset + index;
            // The comparison is by bits, so flags with masks 0x01 and 0x02 can share a byte, while
            // a row taking that whole byte as well fails on 0x03.
            QVERIFY2((taken.at(at) & bits[index]) == 0,
                     qPrintable(nameOf(row) + QStringLiteral(" overlaps ") + owner.at(at)));
            taken.at(at) |= bits[index];
            owner.at(at) = nameOf(row);
        }
    }
}

void SettingRowsTest::keptExactlyWhereShownAndEnabled_data() {
    placesFitTheTransferAndNeverOverlap_data();
}

// A box the user can change whose value no row keeps would be dropped at saving; a kept
// value the user cannot see would be saved unseen.
void SettingRowsTest::keptExactlyWhereShownAndEnabled() {
    QFETCH(uint16_t, firmware);
    const FirmwareRules rules(firmware);
    // The two sides come from separate sources: gating decides what the window lets the user edit,
    // rules decides what is kept in the block.
    const FormGating gating = gatingFor(firmware);
    QHash<QString, bool> stored;
    QHash<QString, bool> editable;
    for (const SettingRow& row : settingRows()) {
        if (row.step == BuildStep::None) continue;
        const QString control = QLatin1String(row.widget);
        // A control may have several rows with different places, and it counts as kept if one of
        // them is stored. The editable answer is taken from the last such row, so rows of one
        // control need the same gating flags.
        stored[control] = stored.value(control) || rowStored(row, rules);
        editable[control] = shownAndEnabled(row, gating);
    }
    // With no rows gathered the loop below would pass without checking anything.
    QVERIFY(!stored.isEmpty());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        QVERIFY2(it.value() == editable.value(it.key()),
                 qPrintable(it.key() + (it.value() ? QStringLiteral(" is kept but not editable")
                                                   : QStringLiteral(" is editable but not kept"))));
    }
}

void SettingRowsTest::controlsAndKeysExistOnce() {
    const QSet<QString> names = windowControlNames();
    QVERIFY2(names.contains(QStringLiteral("editPriceWait")), "the window's form was not read");
    for (const SettingRow& row : settingRows()) {
        QVERIFY2(names.contains(QLatin1String(row.widget)), row.widget);
    }
    for (const GatingSwitch& entry : gatingSwitches()) {
        QVERIFY2(names.contains(QLatin1String(entry.widget)), entry.widget);
    }
    QSet<QString> keys;
    for (const ListedKey& listed : listedKeys()) {
        // A key must be unique in the listing and must also be recognised by isListedKey, so that
        // the list and the lookup cannot drift apart.
        QVERIFY2(!keys.contains(listed.key), qPrintable(listed.key));
        keys << listed.key;
        QVERIFY2(isListedKey(listed.key), qPrintable(listed.key));
    }
    // Rows sharing a key are one field: the same box in another generation's place, or
    // the boarding price of either layout, never two fields listed for one firmware.
    for (const uint16_t word : everyFirmware()) {
        const FormGating gating = gatingFor(word);
        // The set is new for each firmware, so a key may come back in another generation but not
        // twice in the same one.
        QSet<QString> shown;
        for (const SettingRow& row : settingRows()) {
            if (row.kind == ListedKind::TravelPoints || rowRepeatsControl(row)) continue;
            if (row.shownBy && !(gating.*row.shownBy)) continue;
            QVERIFY2(!shown.contains(QLatin1String(row.key)),
                     qPrintable(FirmwareVersionText(word) + QLatin1Char(' ') + row.key));
            shown << QLatin1String(row.key);
        }
    }
}

void SettingRowsTest::limitsSurviveTheBlock_data() {
    QTest::addColumn<uint16_t>("firmware");
    QTest::addColumn<int>("index");
    // Set for a coefficient typed in hundredths; a firmware with fineCoefficients() gets such a
    // row twice, once in each scale.
    QTest::addColumn<bool>("fine");
    const QList<SettingRow>& rows = settingRows();
    for (const uint16_t word : everyFirmware()) {
        const FirmwareRules rules(word);
        for (int index = 0; index < rows.size(); ++index) {
            const SettingRow& row = rows[index];
            if (row.check == RowCheck::None || !rowStored(row, rules)) continue;
            const QString name = FirmwareVersionText(word) + QLatin1Char(' ') + nameOf(row);
            QTest::newRow(qPrintable(name)) << word << index << false;
            if (row.check == RowCheck::Coefficient && rules.fineCoefficients()) {
                QTest::newRow(qPrintable(name + QStringLiteral(" in hundredths")))
                    << word << index << true;
            }
        }
    }
}

// The lowest and highest accepted texts are stored and shown back as typed, without
// touching a bit outside the row's place; the next text is refused with the row's line.
void SettingRowsTest::limitsSurviveTheBlock() {
    QFETCH(uint16_t, firmware);
    QFETCH(int, index);
    QFETCH(bool, fine);
    const SettingRow& row = settingRows().at(index);
    const FirmwareRules rules(firmware);
    const Limits limits = limitsOf(row, rules, fine);
    for (const QString& text : {limits.lowest, limits.highest}) {
        const Checked checked = checkRow(row, text, rules, fine);
        QVERIFY2(checked.ok(), qPrintable(text + QStringLiteral(": ") + checked.message));
        SettingsBlock block;
        // The filler 0xA5 has both set and clear bits in each half of the byte, so a store that
        // sets or clears a whole neighbouring byte or half byte shows up.
        for (int at = 0; at < kBlockSize; ++at) block.setU8(at, 0xA5);
        const SettingsBlock before = block;
        storeRow(row, *checked.value, block);
        SettingsForm form;
        showRow(row, block, fine, form);
        QCOMPARE(form.*row.textBox, text);
        const QList<uint8_t> bits = bitsOf(row);
        for (int at = 0; at < kBlockSize; ++at) {
            const int inPlace = at - row.offset;
            // Bytes outside the row get an own mask of 0 and are compared whole; inside it only
            // the bits the row does not claim are compared. The & 0xFF below drops the high bits
            // that ~ brings in by widening to int.
            const uint8_t own = inPlace >= 0 && inPlace < bits.size() ? bits[inPlace] : 0;
            QCOMPARE(block.u8(at) & ~own & 0xFF, before.u8(at) & ~own & 0xFF);
        }
    }
    const Checked refused = checkRow(row, limits.beyond, rules, fine);
    QVERIFY2(!refused.ok(), qPrintable(limits.beyond));
    // The hour line begins with a general word for hour instead of the row's title, so this check
    // leaves hour rows out.
    if (row.check != RowCheck::Hour) QVERIFY(refused.message.startsWith(row.title));
}

// There is no firmware column, because storeRow and showRow work from the row alone.
void SettingRowsTest::checkBoxesSurviveTheBlock_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<uint8_t>("filler");
    const QList<SettingRow>& rows = settingRows();
    for (int index = 0; index < rows.size(); ++index) {
        const SettingRow& row = rows[index];
        if (!row.checkBox || row.width == 0) continue;
        for (const bool checked : {false, true}) {
            for (const uint8_t filler : {uint8_t{0x00}, uint8_t{0xFF}}) {
                QTest::newRow(qPrintable(
                    QStringLiteral("%1 %2 among %3")
                        .arg(QLatin1String(row.widget),
                             checked ? QStringLiteral("checked") : QStringLiteral("clear"))
                        .arg(uint{filler}, 2, 16, QLatin1Char('0'))))
                    << index << checked << filler;
            }
        }
    }
}

// A check box changes its own bit only, whatever its neighbours hold.
void SettingRowsTest::checkBoxesSurviveTheBlock() {
    QFETCH(int, index);
    QFETCH(bool, checked);
    QFETCH(uint8_t, filler);
    const SettingRow& row = settingRows().at(index);
    SettingsBlock block;
    for (int at = 0; at < kBlockSize; ++at) block.setU8(at, filler);
    storeRow(row, checked ? 1 : 0, block);
    SettingsForm form;
    // The form starts with the opposite state, so a showRow that left the box alone would fail.
    form.*row.checkBox = !checked;
    showRow(row, block, false, form);
    QCOMPARE(form.*row.checkBox, checked);
    const uint16_t word = row.width == 1 ? block.u8(row.offset) : block.u16(row.offset);
    const uint16_t full = row.width == 1 ? 0xFF : 0xFFFF;
    // For a one-byte row with mask 0x02 this is 0xFD, and the neighbours must still read 00 or FD,
    // depending on the filler.
    const uint16_t others = full & ~row.mask;
    QCOMPARE(word & others, (filler == 0 ? 0 : full) & others);
}

void SettingRowsTest::shownBlockBuildsBackToItself_data() {
    placesFitTheTransferAndNeverOverlap_data();
}

// Every box a firmware shows goes back into the very bits it came from: a block with a
// different value in every kept place, shown and built again, keeps those values, and
// shows as before.
void SettingRowsTest::shownBlockBuildsBackToItself() {
    QFETCH(uint16_t, firmware);
    const FirmwareRules rules(firmware);
    SettingsEditor editor = SettingsEditor::headless();
    editor.state().FwVersion = firmware;
    // This is a reference into the editor, so what is written here is what ShowSettingsBlock reads
    // and BuildSettingsBlock later changes.
    SettingsBlock& block = editor.state().settings;
    int value = 1;
    for (const SettingRow& row : settingRows()) {
        if (row.step == BuildStep::None || !rowStored(row, rules)) continue;
        if (row.checkBox) {
            storeRow(row, value++ % 2, block);
            continue;
        }
        const Limits limits = limitsOf(row, rules, false);
        const Checked lowest = checkRow(row, limits.lowest, rules, false);
        // The running counter adds 0, 1 or 2 to the lowest accepted value, so neighbouring places
        // differ and a value built into the wrong place is likely to show. Reading lowest.value
        // relies on that lowest text being accepted, which limitsSurviveTheBlock checks.
        storeRow(row, *lowest.value + value++ % 3, block);
    }
    // The counter could leave the night hour below the day hour, and the build would then be
    // refused; 23 and 6 satisfy the order.
    if (rules.nightOrderCheck()) {  // where the night must start after the day
        block.setU8(Field::NightStartHour, 23);
        block.setU8(Field::DayStartHour, 6);
    }
    editor.ShowSettingsBlock();
    // Messages from showing are dropped, so the failure text below holds just what the build said.
    editor.takeMessages();
    // A copy, unlike block, so it keeps the values from before the build.
    const SettingsBlock shown = block;
    const SettingsForm form = editor.form();
    QVERIFY2(editor.BuildSettingsBlock(), qPrintable(editor.takeMessages().join(u'|')));
    for (const SettingRow& row : settingRows()) {
        // Rows with BuildStep::None are not skipped here, unlike in the filling loop, so a kept
        // place the form does not build must come through unchanged too.
        if (row.width == 0 || !rowStored(row, rules)) continue;
        const QList<uint8_t> bits = bitsOf(row);
        for (int index = 0; index < bits.size(); ++index) {
            const int at = row.offset + index;
            QVERIFY2((block.u8(at) & bits[index]) == (shown.u8(at) & bits[index]),
                     qPrintable(nameOf(row)));
        }
    }
    editor.ShowSettingsBlock();
    QCOMPARE(editor.form(), form);
}

QTEST_GUILESS_MAIN(SettingRowsTest)
#include "tst_settingrows.moc"
