// The settings sheet: one A4 page of PDF, rendered with poppler's pdftoppm and read back
// with pdftotext, holding the serial number, the firmware, the date, every setting the
// window shows with its value and unit on the label's line, the pages' titles and the
// signature lines.

#include <QDate>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "core/firmware.h"
#include "form/settingslisting.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Gives an empty string when the program is not on the PATH, which is what initTestCase tests for.
QString tool(const QString& name) { return QStandardPaths::findExecutable(name); }

// Runs a poppler tool; its standard output.
QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A tool that fails to start, needs more than 60 seconds or exits with an error gives an empty
    // array. Callers notice it only through their next check: no page image or no text.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return process.readAllStandardOutput();
}

// Trims the line and turns each run of spaces into one. The column padding that pdftotext -layout
// puts between label and value would otherwise break the comparisons, so labels and values go
// through it too.
QString simplified(const QString& line) { return line.simplified(); }

}  // namespace

class TestSettingsSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A failure here makes QtTest skip the test functions, so missing tools are reported once
    // instead of as an empty sheet in each row.
    void initTestCase() {
        useRussianNumbers();
        QVERIFY2(!tool(QStringLiteral("pdftoppm")).isEmpty() &&
                     !tool(QStringLiteral("pdftotext")).isEmpty(),
                 "poppler-utils (scripts/deps.sh)");
    }

    void sheetHoldsTheWindow_data() {
        QTest::addColumn<int>("fw");
        QTest::addColumn<QStringList>("pages");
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
        QTemporaryDir dir;
        auto window = openWindow();
        showBlock(*window, uint16_t(fw), currentBlock());
        window->showIdentification(QStringLiteral("004217"), std::nullopt);
        window->form()->editPriceWait->setText(QStringLiteral("4,5"));  // an edit shows too
        MessageLog log;
        DialogScript script;
        const QString path = dir.filePath(QStringLiteral("sheet.pdf"));
        // The file choice is queued before trigger(), because the menu action runs inside that
        // call and the log is compared right after it.
        script.then(chooseFile(path));
        window->form()->mnuSaveSheet->trigger();
        QCOMPARE(log.texts(), QStringList{QStringLiteral("Лист настроек сохранен в файл")});

        // One page, with something drawn on it.
        const QString prefix = dir.filePath(QStringLiteral("page"));
        // pdftoppm adds a page number to the prefix and writes one file per page, so counting
        // page*.png counts the pages. At 40 dpi an A4 page is about 331 by 468 pixels.
        run(tool(QStringLiteral("pdftoppm")),
            {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"), path, prefix});
        const QStringList images =
            QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files);
        QCOMPARE(images.size(), 1);
        const QImage page(dir.filePath(images.first()));
        QVERIFY(!page.isNull());
        QVERIFY(page.height() > page.width());  // portrait A4
        int dark = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128;
        // Roughly 155,000 pixels are counted, so this asks for well under one percent of them to
        // be dark: enough to tell print from a blank page.
        QVERIFY(dark > 1000);

        const QString text =
            QString::fromUtf8(run(tool(QStringLiteral("pdftotext")),
                                  {QStringLiteral("-layout"), path, QStringLiteral("-")}));
        QStringList lines;
        for (const QString& line : text.split(QLatin1Char('\n'))) lines << simplified(line);
        // The first line that starts with the label wins. With no such line the result is empty,
        // and the contains() checks below then fail.
        const auto lineWith = [&lines](const QString& label) {
            for (const QString& line : std::as_const(lines))
                if (line.startsWith(label)) return line;
            return QString();
        };
        QVERIFY2(lineWith(QStringLiteral("Серийный номер:")).contains(QStringLiteral("004217")),
                 qPrintable(text));
        QVERIFY(lineWith(QStringLiteral("Версия ПО:")).contains(FirmwareVersionText(uint16_t(fw))));
        QVERIFY(
            lineWith(QStringLiteral("Дата и время:"))
                .contains(QLocale().toString(QDate::currentDate(), QStringLiteral("dd.MM.yyyy"))));
        // contains() on the list compares whole lines, so a title that merely occurs inside
        // another line does not count.
        for (const QString& title : pages) QVERIFY2(lines.contains(title), qPrintable(title));
        int fields = 0;
        for (const ListedField& field : listSettings(window->shownEditor())) {
            if (field.section == ListedSection::Identification) continue;
            ++fields;
            const QString line = lineWith(simplified(field.label));
            QVERIFY2(!line.isEmpty(), qPrintable(field.label));
            // With no unit the joining space is trimmed again: "4,5" and "" give "4,5". If value
            // and unit are both empty, only the label is really checked.
            const QString value = simplified(field.value + QLatin1Char(' ') + field.unit);
            QVERIFY2(line.endsWith(value), qPrintable(line + QStringLiteral(" / ") + value));
        }
        // Keeps the loop above from passing on an empty or very short listing.
        QVERIFY(fields >= 10);
        QVERIFY(lineWith(QStringLiteral("Цена простоя")).contains(QStringLiteral("4,5")));
        // screenshots/sheet.sh keeps the 4.1 page as a picture.
        const QString shot = qEnvironmentVariable("ZR58_SHEET_SHOT");
        if (!shot.isEmpty() && fw == 0x0401) {
            run(tool(QStringLiteral("pdftoppm")),
                {QStringLiteral("-r"), QStringLiteral("90"), QStringLiteral("-png"),
                 QStringLiteral("-singlefile"), path, shot});
        }
        QVERIFY(text.contains(QStringLiteral("Техник:")));
        QVERIFY(text.contains(QStringLiteral("Клиент:")));
    }
};

QTEST_MAIN(TestSettingsSheet)
#include "tst_settingssheet.moc"
