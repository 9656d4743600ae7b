// The settings sheet: one A4 page of PDF, rendered with poppler's pdftoppm and read back
// with pdftotext, holding the serial number, the firmware, the date, every setting the
// window shows with its value and unit on the label's line, the pages' titles and the
// signature lines. Settings the connected taximeter does not hold are headed so, and
// without a taximeter nothing is printed as read from one.

#include <QDate>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "core/firmware.h"
#include "drill_fixture.h"
#include "form/settingslisting.h"
#include "ui/settingssheet.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Both headings are matched as substrings. When a file is open and no taximeter is connected,
// kNotWritten is looked for in lower case, because there it follows other words instead of
// starting the heading.
const QString kNotWritten = QStringLiteral("Не записано в таксометр");
const QString kNotConnected = QStringLiteral("Таксометр не подключен");

QString tool(const QString& name) { return QStandardPaths::findExecutable(name); }

// Runs a poppler tool; its standard output.
QByteArray run(const QString& program, const QStringList& arguments) {
    // A program that can't start, runs past 60 seconds or exits with a nonzero code gives an empty
    // result. Callers don't test for that: they see it as missing text or missing page images, and
    // their own checks fail.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return process.readAllStandardOutput();
}

// The sheet as the technician saves it from the menu, and its text, line by line.
struct SavedSheet {
    QString path;
    QString text;
    // Each line has its runs of spaces collapsed and its ends trimmed, so comparisons don't depend
    // on the column padding pdftotext adds.
    QStringList lines;
    QStringList boxes;

    // The match is by prefix and the first hit wins, so a label that begins another label finds
    // whichever is printed first. The label has to be simplified like the lines. An empty result
    // means there is no such line.
    QString lineWith(const QString& label) const {
        for (const QString& line : lines)
            if (line.startsWith(label)) return line;
        return QString();
    }
};

// The message log and the answer to the file dialog are set up before the menu action, because
// trigger() runs the connected handler before it returns.
SavedSheet saveSheet(TForm1& window, const QString& path) {
    SavedSheet sheet;
    sheet.path = path;
    MessageLog log;
    DialogScript script;
    script.then(chooseFile(path));
    window.form()->mnuSaveSheet->trigger();
    sheet.boxes = log.texts();
    // The -layout option keeps a label and its value on one text line, which lineWith() relies on,
    // and "-" sends the text to standard output, where run() collects it.
    sheet.text = QString::fromUtf8(run(tool(QStringLiteral("pdftotext")),
                                       {QStringLiteral("-layout"), path, QStringLiteral("-")}));
    for (const QString& line : sheet.text.split(QLatin1Char('\n')))
        sheet.lines << line.simplified();
    return sheet;
}

// screenshots/sheet.sh keeps a sheet as a picture: ZR58_SHEET_SHOT names the folder.
void keepPicture(const SavedSheet& sheet, const QString& name) {
    const QString folder = qEnvironmentVariable("ZR58_SHEET_SHOT");
    if (folder.isEmpty()) return;
    // With -singlefile pdftoppm adds only .png to the given name, without a page number, so
    // callers pass the name without an extension.
    run(tool(QStringLiteral("pdftoppm")),
        {QStringLiteral("-r"), QStringLiteral("90"), QStringLiteral("-png"),
         QStringLiteral("-singlefile"), sheet.path, QDir(folder).filePath(name)});
}

// False only when both rounding lines are absent, so one stray line is enough to fail the case
// where rounding is off.
bool roundingShown(const SavedSheet& sheet) {
    return !sheet.lineWith(QStringLiteral("Округлять до")).isEmpty() ||
           !sheet.lineWith(QStringLiteral("Способ округления")).isEmpty();
}

}  // namespace

class TestSettingsSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        useRussianNumbers();
        // A failure here stops the whole run, since Qt Test skips the test functions when
        // initTestCase() fails. Otherwise missing tools would look like an empty sheet.
        QVERIFY2(!tool(QStringLiteral("pdftoppm")).isEmpty() &&
                     !tool(QStringLiteral("pdftotext")).isEmpty(),
                 "poppler-utils (scripts/deps.sh)");
    }

    // A taximeter read, one edit pending: every field on the label's line, the edit
    // among them, under a heading that says the taximeter does not hold it.
    void sheetHoldsTheWindow_data() {
        QTest::addColumn<int>("fw");
        QTest::addColumn<QStringList>("pages");
        // The version is packed with the major number in the high byte and the minor in the low
        // one: 4.1 is 0x0401. The counters page is expected for 4.1 but not for 1.8.
        QTest::newRow("4.1") << 0x0401
                             << QStringList{QStringLiteral("Основное"),
                                            QStringLiteral("Дополнительное"),
                                            QStringLiteral("Счетчики")};
        QTest::newRow("1.8") << 0x0108
                             << QStringList{QStringLiteral("Основное"),
                                            QStringLiteral("Дополнительное")};
    }
    void sheetHoldsTheWindow() {
        QFETCH(int, fw);
        QFETCH(QStringList, pages);
        sim::Options options;
        options.firmware = uint16_t(fw);
        DrillRig rig(options);
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        TForm1& window = *rig.window;
        const QString serial = rig.form()->editSerialNum->text();
        // The edit stays in the window only, which is what makes the sheet carry the kNotWritten
        // heading checked below.
        rig.form()->editPriceWait->setText(QStringLiteral("4,5"));  // an edit shows too
        const SavedSheet sheet = saveSheet(window, rig.dir.filePath(QStringLiteral("sheet.pdf")));
        QCOMPARE(sheet.boxes, QStringList{QStringLiteral("Лист настроек сохранен в файл")});

        // One page, with something drawn on it.
        const QString prefix = rig.dir.filePath(QStringLiteral("page"));
        // Without -singlefile pdftoppm writes one numbered image per page, so counting page*.png
        // counts the pages. A failed run leaves no image and fails the count as well.
        run(tool(QStringLiteral("pdftoppm")), {QStringLiteral("-r"), QStringLiteral("40"),
                                               QStringLiteral("-png"), sheet.path, prefix});
        const QStringList images =
            QDir(rig.dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files);
        QCOMPARE(images.size(), 1);
        const QImage page(rig.dir.filePath(images.first()));
        QVERIFY(!page.isNull());
        QVERIFY(page.height() > page.width());  // portrait A4
        // At 40 dpi an A4 page is about 331 by 468 pixels, some 155,000 in all, so the threshold
        // asks for under one percent of them to be dark: enough to rule out a blank page.
        int dark = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128;
        QVERIFY(dark > 1000);

        QVERIFY2(sheet.text.contains(kNotWritten), qPrintable(sheet.text));
        QVERIFY2(sheet.lineWith(QStringLiteral("Серийный номер:")).contains(serial),
                 qPrintable(sheet.text));
        QVERIFY(sheet.lineWith(QStringLiteral("Версия ПО:"))
                    .contains(FirmwareVersionText(uint16_t(fw))));
        QVERIFY(
            sheet.lineWith(QStringLiteral("Дата и время:"))
                .contains(QLocale().toString(QDate::currentDate(), QStringLiteral("dd.MM.yyyy"))));
        // A title must be a whole line by itself; the same words inside a longer line don't count.
        for (const QString& title : pages) QVERIFY2(sheet.lines.contains(title), qPrintable(title));
        int fields = 0;
        // The expected fields come from the window's own listing, so a newly listed setting is
        // checked without touching this test. Rounding fields not in use are dropped, as the sheet
        // doesn't print them.
        QList<ListedField> listed = listSettings(window.shownEditor());
        dropUnusedRounding(listed);
        for (const ListedField& field : std::as_const(listed)) {
            if (field.section == ListedSection::Identification) continue;
            ++fields;
            const QString line = sheet.lineWith(field.label.simplified());
            QVERIFY2(!line.isEmpty(), qPrintable(field.label));
            // Simplifying removes the trailing space left when a field has no unit.
            const QString value = (field.value + QLatin1Char(' ') + field.unit).simplified();
            QVERIFY2(line.endsWith(value), qPrintable(line + QStringLiteral(" / ") + value));
        }
        // Guards against an empty or very short listing, with which the loop above would pass
        // having checked almost nothing.
        QVERIFY(fields >= 10);
        QVERIFY(sheet.lineWith(QStringLiteral("Цена простоя")).contains(QStringLiteral("4,5")));
        if (fw == 0x0401) keepPicture(sheet, QStringLiteral("sheet-pending"));
        QVERIFY(sheet.text.contains(QStringLiteral("Техник:")));
        QVERIFY(sheet.text.contains(QStringLiteral("Клиент:")));
    }

    // The heading says whose settings the sheet lists; serial, firmware and counters are
    // printed only as read from the taximeter connected now.
    void sheetSaysWhoseSettings_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("change");  // "", "edit" or "file"
        // An empty list means that neither warning may appear, not that the heading goes
        // unchecked.
        QTest::addColumn<QStringList>("heading");
        QTest::newRow("verified in the taximeter") << true << QString() << QStringList();
        QTest::newRow("edits pending")
            << true << QStringLiteral("edit")
            << QStringList{kNotWritten, QStringLiteral("измененные в окне")};
        QTest::newRow("a file, the taximeter holds other values")
            << true << QStringLiteral("file")
            << QStringList{kNotWritten, QStringLiteral("Настройки из файла route.zrs")};
        QTest::newRow("no taximeter, defaults")
            << false << QString()
            << QStringList{kNotConnected, QStringLiteral("Настройки по умолчанию")};
        QTest::newRow("no taximeter, a file")
            << false << QStringLiteral("file")
            << QStringList{kNotConnected, kNotWritten.toLower(),
                           QStringLiteral("Настройки из файла route.zrs")};
    }
    void sheetSaysWhoseSettings() {
        QFETCH(bool, connected);
        QFETCH(QString, change);
        QFETCH(QStringList, heading);
        DrillRig rig;
        QVERIFY(connected ? rig.start() : rig.openWindow());
        if (connected) QVERIFY(rig.waitReadies(1));
        if (change == QLatin1String("edit")) {
            rig.form()->editPriceWait->setText(QStringLiteral("9,9"));
        } else if (change == QLatin1String("file")) {
            SettingsBlock block = currentBlock();
            // The price is stored in tenths: 99 is shown as 9,9, the same value the "edit" case
            // types in.
            block.setU16(Field::WaitPrice, 99);
            const QString path = rig.dir.filePath(QStringLiteral("route.zrs"));
            QVERIFY(writeFileBytes(path, settingsFileOf('3', block)));
            // This script ends with the block, before saveSheet() sets up its own for the save
            // dialog.
            DialogScript script;
            script.then(chooseFile(path));
            rig.form()->mnuOpenFile->trigger();
            // Proves the file was loaded before the sheet is saved.
            QCOMPARE(rig.form()->editPriceWait->text(), QStringLiteral("9,9"));
        }
        const SavedSheet sheet =
            saveSheet(*rig.window, rig.dir.filePath(QStringLiteral("sheet.pdf")));
        QCOMPARE(sheet.boxes.size(), 1);
        // Joining the text into one line lets a heading match even where it wraps on the page.
        const QString flat = sheet.text.simplified();
        for (const QString& words : heading) QVERIFY2(flat.contains(words), qPrintable(flat));
        if (heading.isEmpty()) {
            QVERIFY2(!flat.contains(kNotWritten) && !flat.contains(kNotConnected),
                     qPrintable(flat));
            keepPicture(sheet, QStringLiteral("sheet-verified"));
        }
        const QString serial = rig.form()->editSerialNum->text();
        // Comparing presence with the flag checks both directions: the line must be there with a
        // taximeter and must be absent without one.
        QCOMPARE(!sheet.lineWith(QStringLiteral("Серийный номер:")).isEmpty(), connected);
        QCOMPARE(!sheet.lineWith(QStringLiteral("Версия ПО:")).isEmpty(), connected);
        QCOMPARE(sheet.lines.contains(QStringLiteral("Счетчики")), connected);
        QCOMPARE(!sheet.lineWith(QStringLiteral("Счетчик, поездок")).isEmpty(), connected);
        if (connected) QVERIFY(sheet.lineWith(QStringLiteral("Серийный номер:")).contains(serial));
    }

    // Rounding that is off prints neither a step nor a way of rounding.
    void offRoundingHasNoStep_data() {
        QTest::addColumn<bool>("rounding");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void offRoundingHasNoStep() {
        QFETCH(bool, rounding);
        QTemporaryDir dir;
        auto window = openWindow();
        window->form()->chkIsRound->setChecked(rounding);
        const SavedSheet sheet = saveSheet(*window, dir.filePath(QStringLiteral("sheet.pdf")));
        // The rounding setting itself is printed in both cases, ending in yes or no; only its step
        // and method depend on it.
        QVERIFY2(sheet.lineWith(QStringLiteral("Округление окончательной стоимости"))
                     .endsWith(rounding ? QStringLiteral("да") : QStringLiteral("нет")),
                 qPrintable(sheet.text));
        QCOMPARE(roundingShown(sheet), rounding);
    }
};

QTEST_MAIN(TestSettingsSheet)
#include "tst_settingssheet.moc"
