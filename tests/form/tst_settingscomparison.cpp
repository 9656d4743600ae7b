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
    // a line says so; one of the editor's generation is shown under the editor's.
    void generationNote_data() {
        QTest::addColumn<uint>("fileFw");
        QTest::addColumn<QString>("note");
        QTest::newRow("1.8 file") << 0x0108u
                                  << QStringLiteral(
                                         "Настройки сделаны для прошивок до 2.5, а в окне — для "
                                         "прошивки 4.1: наборы настроек различаются, каждая "
                                         "сторона показана по своей прошивке");
        QTest::newRow("2.6 file") << 0x0206u
                                  << QStringLiteral(
                                         "Настройки сделаны для прошивок 2.5-2.x, а в окне — для "
                                         "прошивки 4.1: наборы настроек различаются, каждая "
                                         "сторона показана по своей прошивке");
        QTest::newRow("3.0 file") << 0x0300u << QString();
    }
    void generationNote() {
        QFETCH(uint, fileFw);
        QFETCH(QString, note);
        const SettingsEditor editor = shownTaximeter(0x0401);
        const QByteArray file = encodeSettingsFile(taximeterMemory(uint16_t(fileFw)), fileFw);
        const auto comparison = compareSettingsFile(editor, file);
        QVERIFY(comparison);
        QCOMPARE(comparison->generationNote, note);
        // Fields only one firmware shows are missing on the other side.
        const bool oneSided =
            std::any_of(comparison->changes.cbegin(), comparison->changes.cend(),
                        [](const FieldChange& change) { return change.before.isEmpty(); });
        QCOMPARE(oneSided, !note.isEmpty());
    }
};

QTEST_GUILESS_MAIN(SettingsComparisonTest)
#include "tst_settingscomparison.moc"
