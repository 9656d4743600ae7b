// The main window as built: every catalogued control with its name, text and initial
// state, the menus, status bar, indicators and file dialogs, the about box, the exit
// commands, Enter for saving, and texts that fit their controls.

#include <QFileDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "ui/dialogforms.h"
#include "ui/panelstatusbar.h"
#include "ui/shape.h"
#include "ui/tfrmchangepassword.h"
#include "ui/tfrmedittrpoint.h"
#include "ui/tfrmenterpassword.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// A group box keeps its text in title, so it is handled first. Labels, buttons and line edits are
// read through the Qt property "text". A widget without that property yields an empty string
// instead of an error, which textControls then takes as nothing to check.
QString textOf(const QWidget* w) {
    if (auto* group = qobject_cast<const QGroupBox*>(w)) return group->title();
    return w->property("text").toString();
}

// Controls whose texts must be shown whole.
QList<QWidget*> textControls(QWidget* root) {
    // Searches the whole tree below root, so nested panels and child dialogs are covered too. A
    // caller that wants another tab measured must switch to it first, because controls on a page
    // that is not showing are filtered out.
    QList<QWidget*> out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
            qobject_cast<QGroupBox*>(w)) {
            // isVisible is false for a control whose parent or page is hidden, and such a control
            // may not have been laid out yet, so its size would mean nothing. Empty texts have
            // nothing to cut off.
            if (w->isVisible() && !textOf(w).isEmpty()) out << w;
        }
    }
    return out;
}

// Compares each control's actual size with the size its text needs, by a rule that depends on the
// kind of control. The window must already be shown, or textControls returns an empty list and
// nothing is compared. A failed QVERIFY2 leaves this helper at the first control that is too small
// and marks the running test as failed, but the caller carries on after the call.
void verifyTextsFit(QWidget* root) {
    // Pending layout and resize events have to be handled first, otherwise the widths and heights
    // read below could be those from before the last change.
    QCoreApplication::processEvents();
    for (QWidget* w : textControls(root)) {
        // QSize() is -1 x -1, so expandedTo leaves a group box's minimum hint as it is. Other
        // controls need the larger of their minimum and preferred size, taken separately for width
        // and height: 40x20 and 60x15 give 60x20.
        QSize need =
            w->minimumSizeHint().expandedTo(qobject_cast<QGroupBox*>(w) ? QSize() : w->sizeHint());
        // Replaces the size computed above, because the preferred width of a wrapping label is not
        // a width it has to have. With less width the text takes more lines, and heightForWidth
        // tells how tall they are.
        if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap()) {
            // A wrapped text needs the height of all its lines at the width it was given.
            need = QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()));
        }
        // Replaces the hints with the width of the text plus 8 pixels and the height of one line.
        // A caption 60 pixels wide thus needs a button of at least 68.
        if (qobject_cast<QPushButton*>(w)) {  // buttons may be narrower than the style's default
            need =
                QSize(w->fontMetrics().horizontalAdvance(textOf(w)) + 8, w->fontMetrics().height());
        }
        // The first arg call fills in name and text together, then the four numbers take the
        // remaining places in order: actual width and height, then needed width and height.
        QVERIFY2(w->width() >= need.width() && w->height() >= need.height(),
                 qPrintable(QStringLiteral("%1 \"%2\" is %3x%4, needs %5x%6")
                                .arg(w->objectName(), textOf(w))
                                .arg(w->width())
                                .arg(w->height())
                                .arg(need.width())
                                .arg(need.height())));
    }
}

}  // namespace

// Checks the main window without a simulated taximeter. Each test function builds its own TForm1,
// so changed state, open pages and sizes do not carry over to the next. Tests of the state as
// created construct the window directly and leave it unshown, while those that click, type,
// measure or paint take one from openWindow. A slot ending in _data supplies rows, and Qt Test
// runs the slot of the same name once per row.
class MainWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the other slots. The texts expected below have a decimal
    // comma, such as 3,0 and 1,00.
    void initTestCase() { useRussianNumbers(); }

    void catalogueTexts_data();
    void catalogueTexts();
    void designStates();
    void tabsAndCaption();
    void menus();
    void statusBarAndIndicators();
    void fileDialogs();
    void aboutBoxNamesNewestFirmware();
    void exitCommandsClose_data();
    void exitCommandsClose();
    void menuItemsClickButtons();
    void enterSaves();
    void resizableWindow();
    void textsFit_data();
    void textsFit();
};

// Each row pairs a control's object name with the text it must have in a newly created window. For
// an edit field that is its default value, for a group box its title. An empty string demands that
// the control exists and shows nothing.
void MainWindowTest::catalogueTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const char* const rows[][2] = {
        // tab "Основное"
        {"grpGorzag", "Цены"},
        {"Label1", "Город"},
        {"editPriceGorod", "10"},
        {"lblRubKm", "руб./км"},
        {"Label2", "Загород"},
        {"editPriceZagorod", "10"},
        {"lblRubKm2", "руб./км"},
        {"Label13", "Посадка"},
        {"editPriceBoarding", "0"},
        {"lblRub", "руб."},
        {"btnAddTrPoint", "Добавить"},
        {"btnEditTrPoint", "Изменить"},
        {"btnDelTrPoint", "Удалить"},
        {"grpWait", "Простой"},
        {"editWaitSpeed", "18"},
        {"Label8", "Мин. скорость движения"},
        {"Label7", "км/ч"},
        {"btnCalcWaitPrice", "V"},
        {"editPriceWait", "3,0"},
        {"lblWaitPrice", "Цена простоя/ пути"},
        {"lblRubMin", "руб./мин."},
        {"lblPriceWaitStepText", "(с шагом 0,5)"},
        {"editAltPriceBoarding", "0"},
        {"Label21", "Посадка"},
        {"lblRub2", "руб."},
        {"grpKoeff", "Коэффициенты"},
        {"editZagDistKoeff", "1,00"},
        {"editZagTimeKoeff", "1,00"},
        {"editNightDistKoeff", "1,00"},
        {"editNightTimeKoeff", "1,00"},
        {"Label19", "Загород"},
        {"Label20", "Ночь"},
        {"Label27", "Для километров"},
        {"Label28", "Для минут"},
        {"groupTimePrice", "Повременный режим"},
        {"editPriceTime", "3,0"},
        {"Label3", "Цена пути "},
        {"lblRubMin2", "руб./мин."},
        {"groupSetMinPrice", "Минимальная цена поездки"},
        {"editMinTravelPriceGor", "0"},
        {"editMinTravelPriceZag", "0"},
        {"Label4", "Минимальная цена поездки"},
        {"Label5", "Город"},
        {"Label6", "Загород"},
        {"lblRub4", "руб."},
        {"editMinTravelPriceFreeDistanceGor", "0,0"},
        {"editMinTravelPriceFreeDistanceZag", "0,0"},
        {"Label14", "Путь за минимальн. цену поездки"},
        {"Label22", "км"},
        {"chkIncludeWaitPriceToMinTravelPrice", "Включить цену времени простоя"},
        {"Label26", "в минимальную цену поездки"},
        // tab "Дополнительное"
        {"grpSerialNum", "Серийный номер"},
        {"editSerialNum", ""},
        {"grpNightBounds", "Ночь"},
        {"editNightStartHour", "23"},
        {"Label29", "с"},
        {"Label30", "ч."},
        {"editDayStartHour", "6"},
        {"Label31", "до"},
        {"Label32", "ч."},
        {"grpDetails", "Информация о поездке"},
        {"chkHideTravelPrice", "Скрыть цену тарифа в пути"},
        {"chkSummaryOnly", "Только общая информация"},
        {"Label33", " о всей поездке"},
        {"radioTarifResolution", "Точность установки тарифов"},
        {"groupMode", "Режим счета"},
        {"radioDistAndWaitTime", "Расстояние и время простоя"},
        {"radioTimeOnly", "Только время в пути"},
        {"chkChangeMode", "Переключать с таксометра"},
        {"groupCrc", "CRC"},
        {"editCRC", ""},
        {"GroupBox3", "Датчик"},
        {"editCount", "6000"},
        {"Label9", "Установлено"},
        {"Label10", "имп./км"},
        {"editCountMeas", ""},
        {"Label11", "Измерено"},
        {"Label12", "имп./км"},
        {"chkPullup", "Подтягивающий резистор"},
        {"grpCurrency", "Валюта"},
        {"groupRound", "Округление окончательной стоимости"},
        {"chkIsRound", "Округлять до"},
        {"editRoundFactor", "5"},
        {"radioCeil", "Округлять в большую сторону"},
        {"radioRound", "Округлять арифметически"},
        {"groupPreStandstill", "Задержка перед включением простоя"},
        {"editPreStandstillWaitSec", "0"},
        {"lblSec", "сек."},
        // tab "Счетчики"
        {"editFiscCntPrice", "0,0"},
        {"Label15", "Цена"},
        {"lblRub3", "руб"},
        {"editFiscCntTime", "000:00:00"},
        {"Label16", "Время в пути"},
        {"Label24", "ччч:мм:сс"},
        {"editFiscCntDist", "0,0"},
        {"Label17", "Расстояние"},
        {"Label23", "км"},
        {"editFiscCntCount", "0"},
        {"Label18", "Поездок"},
        {"Label25", "шт."},
        {"Button1", "Сброс"},
        // strip
        {"btnChangePassword", "Изменить пароль"},
        {"btnSave", "Сохранить"},
        {"btnExit", "Выход"},
        {"lblFWVer", ""},
        {"lblPortNum", ""},
    };
    // The object name also serves as the row's name, so a failure points at the control and a
    // single control can be run from the command line. The literals are UTF-8 and have to be
    // decoded as such for the Russian texts to compare equal.
    for (const auto& row : rows) {
        QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1]);
    }
}

// Runs once per row, with a new window each time, so no row sees changes left by another.
void MainWindowTest::catalogueTexts() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    TForm1 window(testWindowOptions());  // as created, before its first showing
    auto* w = window.findChild<QWidget*>(name);
    // A renamed or removed control stops the row here with its name. textOf must not be reached
    // with a null pointer, since it reads a property from the widget.
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(textOf(w), text);
}

// Fixes the state the window has before it is shown and before any settings are loaded into it.
// Panels are checked with isHidden, which tells whether the widget itself is hidden. isVisible
// would be false for every child of a window that has not been shown, and so could not tell the
// panels apart.
void MainWindowTest::designStates() {
    TForm1 window(testWindowOptions());
    Ui::TForm1* ui = window.form();
    QCOMPARE(window.objectName(), QStringLiteral("Form1"));
    QVERIFY(ui->pnlTravelPoints->isHidden());
    QVERIFY(ui->grpKoeff->isHidden());
    // The list type is spelled out because the pointers are of different widget classes, from
    // which the compiler could not deduce a common element type.
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->grpGorzag, ui->grpWait, ui->pnlAltBoarding, ui->groupTimePrice,
             ui->groupSetMinPrice, ui->groupRound, ui->groupPreStandstill}) {
        QVERIFY2(!w->isHidden(), qPrintable(w->objectName()));
    }
    // This holds for the window as created. menuItemsClickButtons takes its window from openWindow
    // and expects the same button to react to a click there.
    QVERIFY(!ui->btnChangePassword->isEnabled());
    QVERIFY(ui->btnSave->isEnabled());
    QVERIFY(!ui->editCountMeas->isEnabled());
    // These two show values that are not typed in, so they are read-only, frameless and bold. The
    // counter fields below are only required to be read-only.
    for (QLineEdit* e : {ui->editSerialNum, ui->editCRC}) {
        QVERIFY(e->isReadOnly());
        QVERIFY(!e->hasFrame());
        QVERIFY(e->font().bold());
    }
    for (QLineEdit* e :
         {ui->editFiscCntPrice, ui->editFiscCntTime, ui->editFiscCntDist, ui->editFiscCntCount}) {
        QVERIFY(e->isReadOnly());
    }
    QVERIFY(ui->chkPullup->isChecked());
    QVERIFY(ui->radioDistAndWaitTime->isChecked());
    QVERIFY(ui->radioCeil->isChecked());
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             ui->radioTimeOnly, ui->radioRound, ui->chkChangeMode, ui->chkIsRound,
             ui->chkHideTravelPrice, ui->chkSummaryOnly, ui->chkIncludeWaitPriceToMinTravelPrice}) {
        QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
    }
    // textsFit selects the currency at index 1 and relies on there being that many entries.
    QCOMPARE(ui->comboCurrency->count(), 3);
    QCOMPARE(ui->comboCurrency->currentIndex(), 0);
    QCOMPARE(ui->radioTarifResolution->count(), 2);
    QCOMPARE(ui->radioTarifResolution->button(0)->text(), QStringLiteral("0,1"));
    QCOMPARE(ui->radioTarifResolution->button(1)->text(), QStringLiteral("1"));
    QCOMPARE(ui->radioTarifResolution->itemIndex(), 0);
    // The window opens on the second page, not the first: tabsAndCaption finds TabSheet2 at index
    // 1.
    QCOMPARE(ui->PageControl1->currentWidget(), ui->TabSheet2);
    QCOMPARE(window.state().FwVersion, uint16_t{0x0401});
    QCOMPARE(window.state().CurrencyUnit, QString());
    QVERIFY(!window.state().IsOnes);
    QCOMPARE(ui->TravelGrid->horizontalHeaderItem(2)->text(), QStringLiteral("Базовая цена, /км"));
    QCOMPARE(ui->TravelGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(ui->TravelGrid->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(!ui->TravelGrid->verticalHeader()->isVisible());
    QCOMPARE(ui->TravelGrid->rowCount(), 5);
    QCOMPARE(ui->TravelGrid->columnCount(), 3);
    // The dialogs exist from the start, hidden.
    QVERIFY(window.findChild<TfrmEditTrPoint*>() &&
            window.findChild<TfrmEditTrPoint*>()->isHidden());
    // The pointer is tested first, so a dialog that was not created fails the check instead of
    // crashing it.
    QVERIFY(window.frmEnterPassword() && window.frmEnterPassword()->isHidden());
    QVERIFY(window.frmChangePassword() && window.frmChangePassword()->isHidden());
}

// The page order matters beyond this test: textsFit selects pages by the indexes 0 to 2, so a page
// added or moved here changes what it measures.
void MainWindowTest::tabsAndCaption() {
    TForm1 window(testWindowOptions());
    Ui::TForm1* ui = window.form();
    QCOMPARE(window.windowTitle(), QStringLiteral("Настройка ZR-58Э 1.96"));
    QCOMPARE(kApplicationTitle, QStringLiteral("Настройка ZR-58Э"));
    QCOMPARE(ui->PageControl1->count(), 3);
    QCOMPARE(ui->PageControl1->widget(0), ui->tabMain);
    QCOMPARE(ui->PageControl1->widget(1), ui->TabSheet2);
    QCOMPARE(ui->PageControl1->widget(2), ui->tabCounters);
    QCOMPARE(ui->PageControl1->tabText(0), QStringLiteral("Основное"));
    QCOMPARE(ui->PageControl1->tabText(1), QStringLiteral("Дополнительное"));
    QCOMPARE(ui->PageControl1->tabText(2), QStringLiteral("Счетчики"));
}

void MainWindowTest::menus() {
    TForm1 window(testWindowOptions());
    Ui::TForm1* ui = window.form();
    QCOMPARE(ui->MainMenu->objectName(), QStringLiteral("MainMenu"));
    // The actions come in the order shown on the menu bar. The size is compared before indexing,
    // so a missing menu fails the test rather than reading past the end of the list.
    const QList<QAction*> top = ui->MainMenu->actions();
    QCOMPARE(top.size(), 3);
    QCOMPARE(top[0]->menu(), ui->mnuFile);
    QCOMPARE(top[1]->menu(), ui->N1);
    QCOMPARE(top[2]->menu(), ui->N2);
    // Alt+Ф, Alt+Т, Alt+П open the menus.
    QCOMPARE(ui->mnuFile->title(), QStringLiteral("&Файл"));
    QCOMPARE(ui->N1->title(), QStringLiteral("&Таксометр"));
    QCOMPARE(ui->N2->title(), QStringLiteral("&Помощь"));
    QCOMPARE(ui->mnuOpenFile->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(ui->mnuSaveFile->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(ui->N7->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QCOMPARE(ui->mnuAbout->shortcut(), QKeySequence(QStringLiteral("F1")));
    // Turns a menu into a list of "name=text" entries in display order, so that one comparison
    // covers the order, object names and captions, and also catches an added or missing item.
    auto names = [](const QMenu* menu) {
        QStringList out;
        for (const QAction* a : menu->actions())
            out << a->objectName() + QLatin1Char('=') + a->text();
        return out;
    };
    // A separator is an action too and has no text, hence the entry "N6=". The check after this
    // one looks at index 7, the eighth entry counted from 0, to confirm that it really is a
    // separator and not an item with an empty caption.
    QCOMPARE(
        names(ui->mnuFile),
        (QStringList{
            "mnuOpenFile=Загрузить настройки из файла", "mnuSaveFile=Сохранить настройки в файл",
            "mnuHistory=История настроек...", "mnuHistoryFolder=Папка истории настроек...",
            "mnuServicePerson=Техник и мастерская...", "mnuCompareFile=Сравнить с файлом...",
            "mnuSaveSheet=Сохранить лист настроек (PDF)...", "N6=", "N7=Выход"}));
    QVERIFY(ui->mnuFile->actions()[7]->isSeparator());
    QCOMPARE(names(ui->N1), (QStringList{"mnuSaveSettings=Сохранить настройки",
                                         "mnuChangePassword=Изменить пароль",
                                         "mnuSaveProtocol=Протокол работ (PDF)..."}));
    QVERIFY(!ui->mnuSaveProtocol->isEnabled());  // no taximeter, no ledger record
    QCOMPARE(names(ui->N2), QStringList{"mnuAbout=О программе"});
}

// Uses an opened window, because panel widths are set by the layout and the lamp has to be
// painted.
void MainWindowTest::statusBarAndIndicators() {
    auto window = openWindow();
    Ui::TForm1* ui = window->form();
    QCOMPARE(window->form()->StatusBar->panelText(0), QStringLiteral("Отключен"));
    QCOMPARE(window->form()->StatusBar->panelText(1), QStringLiteral("Настройки по умолчанию"));
    // The first panel has a fixed width. The second is given only a lower bound, as its width may
    // vary with the window.
    QCOMPARE(ui->StatusBar->panel(0)->width(), 250);
    QVERIFY(ui->StatusBar->panel(1)->width() > 50);
    // Writing through the window must reach the panel's own label, which is read back here
    // directly.
    window->setPanelText(0, QStringLiteral("Подключен таксометр"));
    QCOMPARE(ui->StatusBar->panel(0)->text(), QStringLiteral("Подключен таксометр"));

    QCOMPARE(ui->shpStatus->kind(), Shape::Kind::Circle);
    QCOMPARE(ui->shpStatus->size(), QSize(25, 25));
    QCOMPARE(ui->shpPortOpened->kind(), Shape::Kind::RoundRect);
    QCOMPARE(ui->shpPortOpened->size(), QSize(48, 25));
    QCOMPARE(ui->shpStatus->brushColor(), QColor(0xC0, 0xC0, 0xC0));
    QCOMPARE(ui->shpPortOpened->brushColor(), QColor(0xC0, 0xC0, 0xC0));
    // The labels are children of the lamps and so are drawn on top of them. That is why the loop
    // below requires that they do not fill their background, which would cover the lamp's colour.
    QCOMPARE(ui->lblFWVer->parentWidget(), ui->shpStatus);
    QCOMPARE(ui->lblPortNum->parentWidget(), ui->shpPortOpened);
    for (QLabel* label : {ui->lblFWVer, ui->lblPortNum}) {
        QVERIFY(label->font().bold());
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::yellow));
        QVERIFY(!label->autoFillBackground());
    }
    // The lamp paints its brush.
    ui->shpStatus->setBrushColor(kLampOn);
    // Checks real painting, not just the stored colour. The lamp is 25x25 with pixels 0 to 24, so
    // (12, 12) is its centre, well away from the outline. The grab includes the label on top,
    // which must leave that pixel uncovered.
    const QImage image = ui->shpStatus->grab().toImage();
    QCOMPARE(image.pixelColor(12, 12), kLampOn);
}

// Inspects the two dialogs without opening them. They share filters and suffix and differ in
// title, accept mode and, for loading, the demand for an existing file.
void MainWindowTest::fileDialogs() {
    TForm1 window(testWindowOptions());
    const QStringList filters = {QStringLiteral("Файлы настроек ZR-58 (*.zrs)"),
                                 QStringLiteral("Все файлы (*)")};
    QFileDialog* open = window.dlgOpenFile();
    QFileDialog* save = window.dlgSaveFile();
    QCOMPARE(open->objectName(), QStringLiteral("dlgOpenFile"));
    QCOMPARE(save->objectName(), QStringLiteral("dlgSaveFile"));
    QCOMPARE(open->windowTitle(), QStringLiteral("Загрузить настройки из файла"));
    QCOMPARE(save->windowTitle(), QStringLiteral("Сохранить настройки в файл"));
    // The default suffix is what turns a typed name like "a" into "a.zrs". Being children of the
    // window, the dialogs are destroyed together with it.
    for (QFileDialog* dialog : {open, save}) {
        QCOMPARE(dialog->nameFilters(), filters);
        QCOMPARE(dialog->selectedNameFilter(), filters.first());
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("zrs"));
        QVERIFY(dialog->isHidden());
        QCOMPARE(dialog->parentWidget(), &window);
    }
    QCOMPARE(open->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(open->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(save->acceptMode(), QFileDialog::AcceptSave);
    // With this option off, Qt asks before an existing file is replaced.
    QVERIFY(!save->testOption(QFileDialog::DontConfirmOverwrite));
}

// Writes two different firmware versions into the window's state and expects the same text both
// times, so the version named in the box must not follow the state. MessageLog records the text,
// caption, icon and owner of each message for the checks.
void MainWindowTest::aboutBoxNamesNewestFirmware() {
    auto window = openWindow();
    MessageLog log;
    for (uint16_t fw : {uint16_t{0x0401}, uint16_t{0x0205}}) {
        window->state().FwVersion = fw;
        window->form()->mnuAbout->trigger();
        QCOMPARE(log.last().text, QStringLiteral("Настройка ZR-58Э 1.96\nДля таксометров с "
                                                 "версией ПО до 4.1 включительно"));
        QCOMPARE(log.last().caption, QStringLiteral("О программе"));
        QCOMPARE(log.last().icon, MessageIcon::Information);
        QCOMPARE(log.last().owner, window.get());
    }
    // One message per trigger: a second box for the same command would go unnoticed by the checks
    // on last().
    QCOMPARE(log.count(), 2);
}

// Both ways out run through the same test body: false clicks the button, true triggers the menu
// item.
void MainWindowTest::exitCommandsClose_data() {
    QTest::addColumn<bool>("menu");
    QTest::newRow("btnExit") << false;
    QTest::newRow("N7") << true;
}

void MainWindowTest::exitCommandsClose() {
    QFETCH(bool, menu);
    auto window = openWindow();
    QVERIFY(window->isVisible());
    if (menu) {
        window->form()->N7->trigger();
    } else {
        window->form()->btnExit->click();
    }
    // The window is still read after closing and is owned by the pointer from openWindow, so
    // closing may hide it but must not delete it.
    QVERIFY(!window->isVisible());
}

// Shows that the menu items work by clicking the matching buttons, by counting the buttons'
// clicked signals. A menu item that did the job by itself would leave the count unchanged.
void MainWindowTest::menuItemsClickButtons() {
    auto window = openWindow();
    MessageLog log;  // "Таксометр не подключен"
    Ui::TForm1* ui = window->form();
    // A spy counts only signals sent after it was created, so both are set up before the first
    // trigger.
    QSignalSpy save(ui->btnSave, &QPushButton::clicked);
    QSignalSpy password(ui->btnChangePassword, &QPushButton::clicked);
    ui->mnuSaveSettings->trigger();
    QCOMPARE(save.count(), 1);
    ui->mnuChangePassword->trigger();
    QCOMPARE(password.count(), 1);
    // For this version the password command must be unavailable. Triggering a disabled action and
    // clicking a disabled button both do nothing, so the count has to stay at 1 after both
    // attempts.
    showBlock(*window, 0x0105, currentBlock());
    ui->mnuChangePassword->trigger();
    ui->btnChangePassword->click();
    QCOMPARE(password.count(), 1);  // both disabled alike
}

// Return and the keypad's Enter are distinct keys in Qt, so one is sent to each of two edit
// fields. Both must end up as a click on the save button, giving a count of 2.
void MainWindowTest::enterSaves() {
    auto window = openWindow();
    MessageLog log;
    Ui::TForm1* ui = window->form();
    QSignalSpy save(ui->btnSave, &QPushButton::clicked);
    QSignalSpy exit(ui->btnExit, &QPushButton::clicked);
    QTest::keyClick(ui->editPriceWait, Qt::Key_Return);
    QTest::keyClick(ui->editCount, Qt::Key_Enter);
    QCOMPARE(save.count(), 2);
    // The count of saves is compared again afterwards, because the window must not also treat a
    // key used by the exit button as a request to save.
    QTest::keyClick(ui->btnExit, Qt::Key_Return);  // a focused button takes Enter itself
    QCOMPARE(exit.count(), 1);
    QCOMPARE(save.count(), 2);
}

// The designed size is the default; on a 1024x600 screen the window shrinks, the pages
// scroll and the buttons and the status bar stay in view; it also grows.
void MainWindowTest::resizableWindow() {
    auto window = openWindow();
    QCoreApplication::processEvents();
    // Taken after events are processed, so that it is the settled size. The later steps use it as
    // the reference for shrinking and growing.
    const QSize designed = window->size();
    QVERIFY(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    verifyTextsFit(window.get());           // the designed size shows every text whole
    const QSize small(1024 - 8, 600 - 60);  // a frame and a panel
    // Guards the rest of the test: if the designed height already fitted into 540 pixels,
    // shrinking would prove nothing.
    QVERIFY(designed.height() > small.height());
    // boundedTo takes the smaller value in each direction, so the result equals the hint only if
    // the hint fits into 1016x540 both ways. A hint of 1100x500 would become 1016x500 and fail.
    QVERIFY2(window->minimumSizeHint().boundedTo(small) == window->minimumSizeHint(),
             qPrintable(QStringLiteral("%1x%2")
                            .arg(window->minimumSizeHint().width())
                            .arg(window->minimumSizeHint().height())));
    window->resize(small);
    // The window system may apply a resize later, so the size is polled until it matches or the
    // wait runs out.
    QTRY_COMPARE(window->size(), small);
    Ui::TForm1* ui = window->form();
    const QRect inside = window->rect();
    for (QWidget* w : std::initializer_list<QWidget*>{ui->btnSave, ui->btnExit, ui->StatusBar}) {
        // Positions are relative to a widget's parent, so they are first mapped to the window. The
        // whole rectangle must lie inside, not just its corner.
        const QRect shown(w->mapTo(window.get(), QPoint(0, 0)), w->size());
        QVERIFY2(w->isVisible() && inside.contains(shown), qPrintable(w->objectName()));
    }
    auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("pagesScroll"));
    QVERIFY(scroll);
    // A maximum above 0 means the pages are taller than the area showing them, so they can be
    // scrolled.
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // The size the window takes on that screen leaves room for the pages' scroll bar: they
    // scroll up and down only, nothing is cut at their right edge.
    window->resize(window->sizeForScreen(small));
    // At this size the vertical scroll bar must still be needed, as otherwise the check of the
    // horizontal one would not show that room was left for it.
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    QVERIFY(window->height() <= small.height() && window->width() <= small.width());
    const QSize large = designed + QSize(200, 150);
    window->resize(large);
    QTRY_COMPARE(window->size(), large);
}

// Three versions times three pages give nine rows. %x prints without the leading zero, so 0x0401
// on the first page is named "401 tab 0".
void MainWindowTest::textsFit_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<int>("tab");
    for (int fw : {0x0401, 0x0307, 0x0108}) {
        for (int tab = 0; tab < 3; ++tab) {
            QTest::addRow("%x tab %d", fw, tab) << fw << tab;
        }
    }
}

// Lets the window arrange itself for a version and the chosen currency, then measures one page.
// The page is selected before verifyTextsFit, which sees only visible controls.
void MainWindowTest::textsFit() {
    QFETCH(int, fw);
    QFETCH(int, tab);
    auto window = openWindow();
    showBlock(*window, static_cast<uint16_t>(fw), currentBlock());
    window->form()->comboCurrency->setCurrentIndex(1);  // the longest unit
    // Setting the index from code does not send activated, which Qt reserves for a choice by the
    // user. It is sent by hand so that whatever is connected to it runs as it would after a real
    // choice.
    Q_EMIT window->form()->comboCurrency->activated(1);
    window->form()->PageControl1->setCurrentIndex(tab);
    verifyTextsFit(window.get());
}

// Supplies main with an application object and runs the slots above. The moc file included after
// it is needed because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
