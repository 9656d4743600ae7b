// The window's start-up and shutdown: the state in which it is first shown (with and
// without a preferences file, in both tariff resolutions), the count mode and currency
// taken from the preferences and applied when the window is first shown, a start-up
// that finishes despite a bad preference, and the preferences written at every close.

#include <QHeaderView>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "core/firmware.h"
#include "form/tariffrules.h"
#include "sim/taximeter.h"
#include "ui/devicecontroller.h"
#include "ui/filecontroller.h"
#include "ui/panelstatusbar.h"
#include "ui/radiogroup.h"
#include "ui/shape.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

const QString kPreferencesName = QStringLiteral("zr-58e_st.ini");

// Builds the complete file, both as input for a start and as the exact text expected after a
// close, so key order, blank line and the seven recent slots all matter.
QString preferencesText(int cntMode, int lang, int isOnes, const QStringList& recent = {}) {
    QString text = QStringLiteral("[settings]\ncnt_mode=%1\nlang=%2\nis_ones=%3\n\n[recent]\n")
                       .arg(cntMode)
                       .arg(lang)
                       .arg(isOnes);
    // value() gives an empty string past the end of the list. Two recent files therefore fill
    // slots 1 and 2, and slots 3 to 7 are written as "3=" to "7=".
    for (int k = 1; k <= 7; ++k) text += QStringLiteral("%1=%2\n").arg(k).arg(recent.value(k - 1));
    return text;
}

// The coefficients as the user sees them; coefficientBytes reads the same settings from the block,
// so a test can check that display and stored value agree.
QStringList coefficientTexts(const TForm1& window) {
    const Ui::TForm1* ui = window.form();
    return {ui->editZagDistKoeff->text(), ui->editNightDistKoeff->text(),
            ui->editZagTimeKoeff->text(), ui->editNightTimeKoeff->text()};
}

// The stored bytes are scaled: "1,00" on the window goes with 100 in tenths resolution, and "1,0"
// with 10 in whole units.
QList<int> coefficientBytes(const TForm1& window) {
    QList<int> bytes;
    for (const CoefficientField& field : coefficientFields())
        bytes << window.settings().u8(field.offset);
    return bytes;
}

// The order must stay in step with expectedCurrencyTexts, since the two lists are compared element
// by element. The last entry is the price column's title in the grid.
QStringList currencyTexts(const TForm1& window) {
    const Ui::TForm1* ui = window.form();
    return {ui->lblRub->text(),
            ui->lblRub2->text(),
            ui->lblRubKm->text(),
            ui->lblRubKm2->text(),
            ui->lblRubMin->text(),
            ui->lblRubMin2->text(),
            ui->TravelGrid->horizontalHeaderItem(2)->text()};
}

QStringList expectedCurrencyTexts(const QString& unit) {
    return {unit,
            unit,
            unit + QStringLiteral("/км"),
            unit + QStringLiteral("/км"),
            unit + QStringLiteral("/мин."),
            unit + QStringLiteral("/мин."),
            QStringLiteral("Базовая цена, ") + unit + QStringLiteral("/км")};
}

}  // namespace

// Each test works in a preferences folder of its own: it prepares the file there or leaves it out,
// opens the window on that folder, and compares widgets, settings block, message log and file.
class StartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }
    // QtTest calls this before every data row, not just once per function, so no row sees
    // preferences written by an earlier one.
    void init() {
        m_folder.emplace();
        QVERIFY(m_folder->isValid());
    }
    // Destroying the QTemporaryDir also deletes the folder with the preferences in it.
    void cleanup() { m_folder.reset(); }

    void firstShownState_data();
    void firstShownState();
    void createdBeforeShowing();
    void countModeAndCurrencyFromPreferences_data();
    void countModeAndCurrencyFromPreferences();
    void badPreferenceDoesNotStopStartUp_data();
    void badPreferenceDoesNotStopStartUp();
    void closeWritesPreferencesWithoutPort_data();
    void closeWritesPreferencesWithoutPort();
    void closeWithTaximeterStopsLinkAndWrites();

private:
    QString preferencesPath() const { return m_folder->filePath(kPreferencesName); }
    bool writePreferences(const QString& text) {
        return writeFileBytes(preferencesPath(), text.toUtf8());
    }

    std::optional<QTemporaryDir> m_folder;
};

// The first two rows expect the same window, one without a file and one with is_ones=0, which pins
// tenths as the default. Item 0 of the resolution group is 0,1 and item 1 is 1.
void StartupTest::firstShownState_data() {
    QTest::addColumn<QString>("preferences");  // empty: no file yet
    QTest::addColumn<int>("resolutionItem");
    QTest::addColumn<QString>("resolutionText");
    QTest::addColumn<QString>("firstRow");
    QTest::addColumn<QString>("coefficient");
    QTest::addColumn<int>("coefficientByte");
    QTest::newRow("first start, tenths")
        << QString() << 0 << QStringLiteral("0,1") << QStringLiteral("1|0,0|10,0")
        << QStringLiteral("1,00") << 100;
    QTest::newRow("is_ones=0") << preferencesText(0, 0, 0) << 0 << QStringLiteral("0,1")
                               << QStringLiteral("1|0,0|10,0") << QStringLiteral("1,00") << 100;
    QTest::newRow("is_ones=1") << preferencesText(0, 0, 1) << 1 << QStringLiteral("1")
                               << QStringLiteral("1|0,0|10") << QStringLiteral("1,0") << 10;
}

void StartupTest::firstShownState() {
    QFETCH(QString, preferences);
    QFETCH(int, resolutionItem);
    QFETCH(QString, resolutionText);
    QFETCH(QString, firstRow);
    QFETCH(QString, coefficient);
    QFETCH(int, coefficientByte);
    // The file has to exist before the window is created, because the preferences are read during
    // start-up.
    if (!preferences.isEmpty()) QVERIFY(writePreferences(preferences));
    // Created ahead of the window so that a message shown during start-up is counted as well.
    MessageLog log;

    auto window = openWindowIn(m_folder->path());

    QCOMPARE(log.count(), 0);
    const Ui::TForm1* ui = window->form();
    QCOMPARE(window->state().FwVersion, uint16_t(0x0401));
    QCOMPARE(window->form()->StatusBar->panelText(0), QStringLiteral("Отключен"));
    QCOMPARE(window->form()->StatusBar->panelText(1), QStringLiteral("Настройки по умолчанию"));
    QCOMPARE(ui->shpStatus->brushColor(), kLampOff);
    QCOMPARE(ui->shpPortOpened->brushColor(), kLampOff);
    QCOMPARE(ui->lblFWVer->text(), QString());
    QCOMPARE(ui->lblPortNum->text(), QString());
    // The 4.1 layout on its main page.
    QCOMPARE(ui->PageControl1->currentWidget(), ui->tabMain);
    QVERIFY(ui->pnlTravelPoints->isVisible());
    QVERIFY(ui->grpKoeff->isVisible());
    QVERIFY(!ui->grpGorzag->isVisible());
    QVERIFY(ui->PageControl1->isTabVisible(ui->PageControl1->indexOf(ui->tabCounters)));
    QVERIFY(ui->radioTarifResolution->isEnabled());
    QCOMPARE(ui->radioTarifResolution->itemIndex(), resolutionItem);
    QCOMPARE(ui->radioTarifResolution->button(resolutionItem)->text(), resolutionText);
    QVERIFY(ui->radioTarifResolution->button(resolutionItem)->isChecked());
    QCOMPARE(window->state().IsOnes, resolutionItem == 1);
    // One travel row; the others are empty.
    const QStringList rows = gridRows(*window);
    QCOMPARE(rows.first(), firstRow);
    // gridRows joins the three cells of a row with bars, so an empty row reads "||".
    for (const QString& row : rows.mid(1)) QCOMPARE(row, QStringLiteral("||"));
    // The count is 2 although only the first row holds text, so it must not be taken for the
    // number of filled rows.
    QCOMPARE(TravelRowCount(*window), uint8_t(2));
    // Four equal copies are expected, one for each coefficient field.
    QCOMPARE(coefficientTexts(*window), QStringList(4, coefficient));
    QCOMPARE(coefficientBytes(*window), QList<int>(4, coefficientByte));
    // The block holds the window's defaults.
    QCOMPARE(window->settings().u16(Field::ImpulsesPerKmA), uint16_t(600));
    // The same price of 10 is stored in units of the resolution: 10,0 in tenths gives 100, while
    // 10 in whole units stays 10.
    QCOMPARE(window->settings().u16(Field::BasePrice), uint16_t(resolutionItem == 1 ? 10 : 100));
    QCOMPARE(ui->TravelGrid->horizontalHeaderItem(0)->text(), QStringLiteral("№"));
    QCOMPARE(ui->TravelGrid->columnWidth(0), 30);
    QCOMPARE(ui->TravelGrid->horizontalHeaderItem(1)->text(), QStringLiteral("Расстояние, км"));
    QCOMPARE(currencyTexts(*window), expectedCurrencyTexts(QStringLiteral("руб.")));
    // The preferences were written at the first start and only read otherwise.
    QCOMPARE(QString::fromUtf8(readFileBytes(preferencesPath())),
             preferences.isEmpty() ? preferencesText(0, 0, 0) : preferences);
}

// Before the first showing the currency is not yet applied to the grid's title.
void StartupTest::createdBeforeShowing() {
    MessageLog log;
    // The false argument leaves the window created but not shown, so the state between the two
    // steps can be examined.
    auto window = openWindowIn(m_folder->path(), false);
    QCOMPARE(log.count(), 0);
    // The title is already composed here but with an empty unit, which leaves "/км" directly after
    // the comma and space.
    QCOMPARE(window->form()->TravelGrid->horizontalHeaderItem(2)->text(),
             QStringLiteral("Базовая цена, /км"));
    QCOMPARE(gridRows(*window).first(), QStringLiteral("1|0,0|10,0"));
    QCOMPARE(coefficientTexts(*window), QStringList(4, QStringLiteral("1,00")));
    // The file exists before show(), so a first start writes it while the window is being created.
    QVERIFY(QFileInfo(preferencesPath()).isFile());
    window->show();
    QCOMPARE(window->form()->TravelGrid->horizontalHeaderItem(2)->text(),
             QStringLiteral("Базовая цена, руб./км"));
}

// lang is the index of the currency: 0 roubles, 1 tenge, 2 sums. The name in the combo box and the
// unit on the labels are different texts, hence two columns.
void StartupTest::countModeAndCurrencyFromPreferences_data() {
    QTest::addColumn<int>("cntMode");
    QTest::addColumn<int>("lang");
    QTest::addColumn<int>("isOnes");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("unit");
    QTest::newRow("time only, tenge, whole units") << 1 << 1 << 1 << "Тенге"
                                                   << "тенге";
    QTest::newRow("distance and wait, sum") << 0 << 2 << 0 << "Сумы"
                                            << "сумов";
    QTest::newRow("time only, roubles") << 1 << 0 << 0 << "Рубли"
                                        << "руб.";
}

void StartupTest::countModeAndCurrencyFromPreferences() {
    QFETCH(int, cntMode);
    QFETCH(int, lang);
    QFETCH(int, isOnes);
    QFETCH(QString, currency);
    QFETCH(QString, unit);
    QVERIFY(writePreferences(preferencesText(cntMode, lang, isOnes)));
    MessageLog log;

    auto window = openWindowIn(m_folder->path());

    QCOMPARE(log.count(), 0);
    const Ui::TForm1* ui = window->form();
    QCOMPARE(ui->radioTimeOnly->isChecked(), cntMode == 1);
    // Any mode other than 1 is expected to select distance and wait time, so exactly one of the
    // two buttons is checked.
    QCOMPARE(ui->radioDistAndWaitTime->isChecked(), cntMode != 1);
    QCOMPARE(ui->comboCurrency->currentText(), currency);
    QCOMPARE(window->state().CurrencyUnit, unit);
    // Covers all seven places that show the unit, including the grid title that is filled in at
    // the first showing.
    QCOMPARE(currencyTexts(*window), expectedCurrencyTexts(unit));
    QCOMPARE(ui->radioTarifResolution->itemIndex(), isOnes);
    // A block built now carries the currency and mode of the preferences.
    QVERIFY(window->BuildSettingsBlock());
    // The lang number goes into the block unchanged: the row with lang=2 expects currency index 2.
    QCOMPARE(int(window->settings().currencyIndex()), lang);
    QCOMPARE(window->settings().optionFlag(kTimeOnlyBit), cntMode == 1);
}

// Only plain decimal integers count as good values: an empty value, 1.0 and 0x1 are as bad as abc.
// In the cnt_mode row, lang=1 after the bad key must still take effect.
void StartupTest::badPreferenceDoesNotStopStartUp_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("badKeys");
    QTest::addColumn<int>("lang");
    QTest::addColumn<bool>("timeOnly");
    QTest::addColumn<bool>("isOnes");
    QTest::newRow("lang=abc") << QStringLiteral("[settings]\ncnt_mode=1\nlang=abc\nis_ones=1\n")
                              << QStringList{"lang"} << 0 << true << true;
    QTest::newRow("lang empty") << QStringLiteral("[settings]\ncnt_mode=1\nlang=\nis_ones=1\n")
                                << QStringList{"lang"} << 0 << true << true;
    QTest::newRow("cnt_mode=1.0") << QStringLiteral("[settings]\ncnt_mode=1.0\nlang=1\nis_ones=1\n")
                                  << QStringList{"cnt_mode"} << 1 << false << true;
    // Two bad keys in one file check that a single message names both, while the good cnt_mode=1
    // between them and the section header is kept.
    QTest::newRow("two bad values")
        << QStringLiteral("[settings]\ncnt_mode=1\nlang=0x1\nis_ones=one\n")
        << QStringList{"lang", "is_ones"} << 0 << true << false;
}

void StartupTest::badPreferenceDoesNotStopStartUp() {
    QFETCH(QString, text);
    QFETCH(QStringList, badKeys);
    QFETCH(int, lang);
    QFETCH(bool, timeOnly);
    QFETCH(bool, isOnes);
    // The recent section comes after the bad values, so finding its entry in the menu later shows
    // that reading went on past them. The path is only listed, never opened here.
    QVERIFY(writePreferences(text + QStringLiteral("[recent]\n1=/nowhere/a.zrs\n")));
    MessageLog log;

    auto window = openWindowIn(m_folder->path());

    QCOMPARE(log.count(), 1);  // one box, whatever the number of bad values
    QCOMPARE(log.last().icon, MessageIcon::Warning);
    QCOMPARE(log.last().caption, window->windowTitle());
    // The one message has to name every bad key, in the form "lang=".
    for (const QString& key : badKeys)
        QVERIFY2(log.last().text.contains(key + QLatin1Char('=')), qPrintable(log.last().text));
    const Ui::TForm1* ui = window->form();
    // Bad keys take their defaults; the keys after them are still read.
    QCOMPARE(ui->comboCurrency->currentIndex(), lang);
    QCOMPARE(ui->radioTimeOnly->isChecked(), timeOnly);
    QCOMPARE(window->state().IsOnes, isOnes);
    QCOMPARE(ui->radioTarifResolution->itemIndex(), isOnes ? 1 : 0);
    // Slot 1 comes from the section appended to the file above.
    QVERIFY(recentMenuItem(*window, 1));
    // The rest of the start-up ran: first row, block, coefficients, gating.
    QCOMPARE(gridRows(*window).first(),
             isOnes ? QStringLiteral("1|0,0|10") : QStringLiteral("1|0,0|10,0"));
    QCOMPARE(window->settings().u16(Field::ImpulsesPerKmA), uint16_t(600));
    QCOMPARE(coefficientTexts(*window),
             QStringList(4, isOnes ? QStringLiteral("1,0") : QStringLiteral("1,00")));
    QCOMPARE(coefficientBytes(*window), QList<int>(4, isOnes ? 10 : 100));
    QCOMPARE(ui->PageControl1->currentWidget(), ui->tabMain);

    // Reported once: the close writes the defaults in their place.
    window->close();
    const QString written = QString::fromUtf8(readFileBytes(preferencesPath()));
    // The line breaks on both sides make this match a whole line, so "lang=0" is not found inside
    // a longer key or value.
    for (const QString& key : badKeys)
        QVERIFY2(written.contains(QLatin1Char('\n') + key + QStringLiteral("=0\n")),
                 qPrintable(written));
    // Cleared so that the count below covers the second start alone, which must find nothing left
    // to report.
    log.clear();
    auto next = openWindowIn(m_folder->path());
    QCOMPARE(log.count(), 0);
}

// Three ways to leave the program, which must all end in the same question and the same file.
void StartupTest::closeWritesPreferencesWithoutPort_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("btnExit") << "btnExit";
    QTest::newRow("N7") << "N7";
    QTest::newRow("close box") << "close";
}

void StartupTest::closeWritesPreferencesWithoutPort() {
    QFETCH(QString, how);
    auto window = openWindowIn(m_folder->path());
    QVERIFY(!window->device().link().portOpen());
    Ui::TForm1* ui = window->form();
    ui->comboCurrency->setCurrentIndex(2);
    // setCurrentIndex does not emit activated(), which Qt reserves for a choice by the user, so
    // the test emits it to run the window's handler for such a choice.
    Q_EMIT ui->comboCurrency->activated(2);
    ui->radioTimeOnly->setChecked(true);
    ui->radioTarifResolution->setItemIndex(1);
    // The newest file goes first: b is added before a, and the file must then hold a in slot 1 and
    // b in slot 2.
    fileControllerOf(*window).recentFiles().add(QStringLiteral("/old/b.zrs"));
    fileControllerOf(*window).recentFiles().add(QStringLiteral("/new/a.zrs"));
    // Started after the changes above, so only messages from the closing itself are compared.
    MessageLog log;

    if (how == QLatin1String("btnExit")) {
        ui->btnExit->click();
    } else if (how == QLatin1String("N7")) {
        ui->N7->trigger();
    } else {
        QVERIFY(window->close());
    }

    QVERIFY(!window->isVisible());
    // The choices are settings of the taximeter too: asked about, not saved (Ok is no Да).
    QCOMPARE(log.texts(), QStringList{QStringLiteral("Сохранить изменения в таксометр?")});
    // The exact file follows from the choices made above: mode 1 for time only, currency index 2,
    // resolution item 1 for whole units, then the two recent files.
    QCOMPARE(
        QString::fromUtf8(readFileBytes(preferencesPath())),
        preferencesText(1, 2, 1, {QStringLiteral("/new/a.zrs"), QStringLiteral("/old/b.zrs")}));
}

void StartupTest::closeWithTaximeterStopsLinkAndWrites() {
    sim::Options options;
    options.firmware = 0x0401;
    sim::Taximeter taximeter(options);
    QString error;
    // The simulator has to run before the window is built, because its device path goes into the
    // window's options. Being declared first, it is also destroyed after the window.
    QVERIFY2(taximeter.start(&error), qPrintable(error));
    auto window =
        std::make_unique<TForm1>(testWindowOptions(m_folder->path(), taximeter.devicePath()));
    window->show();
    // qWaitFor keeps the event loop running while it polls, so the link can do its work; it gives
    // up after 15 seconds.
    QVERIFY(QTest::qWaitFor([&] { return window->device().link().deviceReady(); }, 15000));
    // Fixes the starting currency, as the expected file below has lang=0 and this test never
    // changes it.
    QCOMPARE(window->form()->comboCurrency->currentIndex(), 0);
    window->form()->radioTimeOnly->setChecked(true);
    MessageLog log;

    QVERIFY(window->close());

    QCOMPARE(log.texts(), QStringList{QStringLiteral("Сохранить изменения в таксометр?")});
    // The window object still exists after close(), so the link can be asked; it must have stopped
    // by the time the call returns.
    QVERIFY(!window->device().link().deviceReady());
    // The resolution is read from the window because this test does not set it; only the count
    // mode was changed by hand.
    QCOMPARE(QString::fromUtf8(readFileBytes(preferencesPath())),
             preferencesText(1, 0, window->form()->radioTarifResolution->itemIndex()));
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
