// A settings file against what an editor shows, without a window: which side is which,
// which bytes are refused instead of compared, what the file's showing complained of,
// and the line said when the two are of different generations.

#include <QLocale>
#include <QTest>
#include <algorithm>

#include "core/firmware.h"
#include "core/settingsfile.h"
#include "form/settingscomparison.h"
#include "form/settingseditor.h"
#include "sim/defaultmemory.h"

using namespace zr58;

namespace {

SettingsBlock taximeterMemory(uint16_t fw) {
    sim::Options options;
    options.firmware = fw;
    return sim::defaultMemory(options);
}

SettingsEditor shownTaximeter(uint16_t fw) {
    SettingsEditor editor = SettingsEditor::headless();
    editor.state().FwVersion = fw;
    editor.state().settings = taximeterMemory(fw);
    editor.ShowSettingsBlock();
    editor.takeMessages();
    return editor;
}

QStringList changedKeys(const QList<FieldChange>& changes) {
    QStringList keys;
    for (const FieldChange& change : changes) keys << change.key;
    return keys;
}

}  // namespace

class SettingsComparisonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // The window reads a file's way to the window, zr58ctl a taximeter's way to the file:
    // the same fields, the sides swapped.
    void directionChoosesTheBeforeSide() {
        const SettingsEditor editor = shownTaximeter(0x0401);
        SettingsBlock stored = editor.state().settings;
        stored.setU16(Field::WaitPrice, uint16_t(stored.u16(Field::WaitPrice) + 5));
        const QByteArray file = encodeSettingsFile(stored, 0x0401);

        const auto toEditor = compareSettingsFile(editor, file);
        const auto toFile = compareSettingsFile(editor, file, 0, ChangeDirection::EditorToFile);
        QVERIFY(toEditor && toFile);
        QCOMPARE(changedKeys(toEditor->changes), QStringList{QStringLiteral("wait_price")});
        QCOMPARE(changedKeys(toFile->changes), QStringList{QStringLiteral("wait_price")});
        const FieldChange& fromFile = toEditor->changes.constFirst();
        const FieldChange& fromTaximeter = toFile->changes.constFirst();
        QVERIFY(fromFile.before != fromFile.after);
        QCOMPARE(fromTaximeter.before, fromFile.after);
        QCOMPARE(fromTaximeter.after, fromFile.before);
        QVERIFY(toEditor->generationNote.isEmpty());
        QVERIFY(toEditor->fileMessages.isEmpty());
    }

    void sameSettingsDoNotDiffer() {
        const SettingsEditor editor = shownTaximeter(0x0307);
        const auto comparison =
            compareSettingsFile(editor, encodeSettingsFile(editor.state().settings, 0x0307), 0,
                                ChangeDirection::EditorToFile);
        QVERIFY(comparison);
        QVERIFY(comparison->changes.isEmpty());
    }

    // Only a whole settings file is compared: one cut short would show what it lacks as
    // the editor's own values.
    void refusedUnlessWhole_data() {
        QTest::addColumn<QByteArray>("file");
        const QByteArray whole = encodeSettingsFile(taximeterMemory(0x0401), 0x0401);
        QTest::newRow("not a settings file") << QByteArray("zr3 not a settings file");
        QTest::newRow("unknown kind") << QByteArray("ZR4") + whole.mid(3);
        QTest::newRow("header only") << QByteArray("ZR3");
        QTest::newRow("one byte short") << whole.chopped(1);
        QTest::newRow("empty") << QByteArray();
    }
    void refusedUnlessWhole() {
        QFETCH(QByteArray, file);
        QVERIFY(!compareSettingsFile(shownTaximeter(0x0401), file));
    }

    void bytesAfterAWholeFileIgnored() {
        const SettingsEditor editor = shownTaximeter(0x0401);
        const QByteArray file = encodeSettingsFile(editor.state().settings, 0x0401) + "tail";
        const auto comparison = compareSettingsFile(editor, file);
        QVERIFY(comparison);
        QVERIFY(comparison->changes.isEmpty());
    }

    // Travel points out of order are left out of the file's side, and the complaint comes
    // back as one trimmed line for zr58ctl to print.
    void fileComplaintsHandedBack() {
        const SettingsEditor editor = shownTaximeter(0x0401);
        SettingsBlock stored = editor.state().settings;
        const uint16_t distances[] = {10, 5, 20, 0};
        for (int entry = 0; entry < kTravelPointCount; ++entry)
            stored.setU16(travelStartDistOffset(entry), distances[entry]);
        const auto comparison = compareSettingsFile(editor, encodeSettingsFile(stored, 0x0401));
        QVERIFY(comparison);
        QCOMPARE(comparison->fileMessages,
                 QStringList{
                     QStringLiteral("Расстояние в таблице должно возрастать от записи к записи")});
        QVERIFY(!comparison->changes.isEmpty());
    }

    // A file of another generation is shown under the firmware its kind stands for, and
    // a line says it is compared through the conversion; one of the editor's generation is
    // shown under the editor's.
    void generationNote_data() {
        QTest::addColumn<uint>("fileFw");
        QTest::addColumn<bool>("known");  // a history entry's firmware, not assumed
        QTest::addColumn<QString>("note");
        QTest::newRow("1.8 entry, firmware known")
            << 0x0108u << true
            << QStringLiteral(
                   "Настройки сделаны на прошивке 1.8, а в окне — для прошивки 4.1: сравнение "
                   "через перенос настроек, каждая сторона показана по своей прошивке; «—» — "
                   "поля нет или оно не переносится");
        QTest::newRow("1.8 file") << 0x0108u << false
                                  << QStringLiteral(
                                         "Настройки сделаны для прошивок до 2.5 (взята прошивка "
                                         "1.8), а в окне — для прошивки 4.1: сравнение через "
                                         "перенос настроек, каждая сторона показана по своей "
                                         "прошивке; «—» — поля нет или оно не переносится");
        QTest::newRow("2.6 file") << 0x0206u << false
                                  << QStringLiteral(
                                         "Настройки сделаны для прошивок 2.5-2.x (взята прошивка "
                                         "2.6), а в окне — для прошивки 4.1: сравнение через "
                                         "перенос настроек, каждая сторона показана по своей "
                                         "прошивке; «—» — поля нет или оно не переносится");
        QTest::newRow("3.0 file") << 0x0300u << false << QString();
    }
    void generationNote() {
        QFETCH(uint, fileFw);
        QFETCH(bool, known);
        QFETCH(QString, note);
        const SettingsEditor editor = shownTaximeter(0x0401);
        const QByteArray file = encodeSettingsFile(taximeterMemory(uint16_t(fileFw)), fileFw);
        const auto comparison = compareSettingsFile(editor, file, known ? uint16_t(fileFw) : 0);
        QVERIFY(comparison);
        QCOMPARE(comparison->generationNote, note);
        // Fields only one firmware shows are missing on the other side.
        const bool oneSided =
            std::any_of(comparison->changes.cbegin(), comparison->changes.cend(),
                        [](const FieldChange& change) { return change.before.isEmpty(); });
        QCOMPARE(oneSided, !note.isEmpty());
    }

    // Across generations a field differs when its value carried over does, not its bytes:
    // 3 roubles a minute saved on 1.1 equal the window's 3,0; saved on 1.8 the same bytes
    // are 1,5. The legacy town price is the file's alone, each side in its own words.
    void acrossGenerationsThroughTheConversion_data() {
        QTest::addColumn<uint>("fileFw");
        QTest::addColumn<bool>("waitDiffers");
        QTest::newRow("saved on 1.1") << 0x0101u << false;
        QTest::newRow("saved on 1.8") << 0x0108u << true;
    }
    void acrossGenerationsThroughTheConversion() {
        QFETCH(uint, fileFw);
        QFETCH(bool, waitDiffers);
        SettingsEditor editor = shownTaximeter(0x0401);
        editor.state().settings.setU16(Field::WaitPrice, 30);
        editor.ShowSettingsBlock();
        SettingsBlock legacy = taximeterMemory(0x0101);
        legacy.setU16(Field::WaitPrice, 3);
        legacy.setU16(Field::BasePrice, 20);
        const QByteArray file = encodeSettingsFile(legacy, 0x0101);

        const auto comparison = compareSettingsFile(editor, file, uint16_t(fileFw));
        QVERIFY(comparison);
        QCOMPARE(changedKeys(comparison->changes).contains(QStringLiteral("wait_price")),
                 waitDiffers);
        const auto town = std::find_if(
            comparison->changes.cbegin(), comparison->changes.cend(),
            [](const FieldChange& change) { return change.key == QLatin1String("price_town"); });
        QVERIFY(town != comparison->changes.cend());
        QCOMPARE(town->before, QStringLiteral("20"));
        QVERIFY(town->after.isEmpty());
        // The other way round for zr58ctl: the sides swap.
        const auto swapped =
            compareSettingsFile(editor, file, uint16_t(fileFw), ChangeDirection::EditorToFile);
        QVERIFY(swapped);
        QCOMPARE(changedKeys(swapped->changes), changedKeys(comparison->changes));
    }

    // A value the window's firmware cannot hold is not carried: it is the file's alone,
    // though the window has a field of that name.
    void valueBeyondTheWindowIsTheFilesAlone() {
        SettingsEditor editor = shownTaximeter(0x0101);
        editor.state().settings.setU16(Field::WaitPrice, 3);
        editor.ShowSettingsBlock();
        SettingsBlock current = taximeterMemory(0x0401);
        current.setU16(Field::WaitPrice, 35);
        const auto comparison = compareSettingsFile(editor, encodeSettingsFile(current, 0x0401));
        QVERIFY(comparison);
        const auto wait = std::find_if(
            comparison->changes.cbegin(), comparison->changes.cend(),
            [](const FieldChange& change) { return change.key == QLatin1String("wait_price"); });
        QVERIFY(wait != comparison->changes.cend());
        QCOMPARE(wait->before, QStringLiteral("3,5"));
        QVERIFY2(wait->after.isEmpty(), qPrintable(wait->after));
    }
};

QTEST_GUILESS_MAIN(SettingsComparisonTest)
#include "tst_settingscomparison.moc"
