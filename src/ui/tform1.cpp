#include "tform1.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>

#include "core/firmware.h"
#include "core/numbertext.h"
#include "devicecontroller.h"
#include "filecontroller.h"
#include "form/settingrows.h"
#include "form/settingsedits.h"
#include "messagegateway.h"
#include "queuestatus.h"
#include "shape.h"
#include "storage/preferencesfile.h"
#include "storage/settingsfileio.h"
#include "tfrmchangepassword.h"
#include "tfrmedittrpoint.h"
#include "tfrmenterpassword.h"
#include "ui_tform1.h"

namespace zr58 {

namespace {

const QString kOpenFileTitle = QStringLiteral("Загрузить настройки из файла");
const QString kSaveFileTitle = QStringLiteral("Сохранить настройки в файл");
const QStringList kFileFilters = {QStringLiteral("Файлы настроек ZR-58 (*.zrs)"),
                                  QStringLiteral("Все файлы (*)")};

// Indents a label that carries the second line of a check box caption.
void indentLikeCheckBoxText(QLabel* label, const QWidget* checkBox) {
    const QStyle* style = checkBox->style();
    label->setIndent(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, checkBox) +
                     style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, checkBox));
}

}  // namespace

TForm1::TForm1(const WindowOptions& options, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TForm1>()) {
    m_ui->setupUi(this);
    m_caption = windowTitle();
    setUpDesignState();
    setUpTravelGrid();
    reservePageRoom();
    scrollPagesOnSmallScreens();
    setUpKeyboard();
    nameControlsForScreenReaders();
    m_frmEditTrPoint = new TfrmEditTrPoint(this);
    m_files =
        new FileController(*this, options.preferencesFolder.isEmpty() ? PreferencesFolder()
                                                                      : options.preferencesFolder);
    m_device = new DeviceController(*this, m_editor, options);
    m_startFile = options.file;
    connect(&m_files->recentFiles(), &RecentFiles::changed, this, &TForm1::showRecentFiles);
    connectControls();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::setUpDesignState() {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    m_ui->shpStatus->setKind(Shape::Kind::Circle);
    m_ui->shpPortOpened->setKind(Shape::Kind::RoundRect);
    for (QLabel* lamp : {m_ui->lblFWVer, m_ui->lblPortNum}) {
        QPalette palette = lamp->palette();
        palette.setColor(QPalette::WindowText, Qt::yellow);
        lamp->setPalette(palette);
    }

    m_ui->radioTarifResolution->setItems({QStringLiteral("0,1"), QStringLiteral("1")}, 2);
    m_ui->radioTarifResolution->setItemIndex(0);

    m_ui->btnCalcWaitPrice->setToolTip(
        QStringLiteral("Предложить цену простоя: цена километра в городе, пересчитанная на "
                       "минуту езды с минимальной скоростью движения"));

    indentLikeCheckBoxText(m_ui->Label33, m_ui->chkSummaryOnly);
    indentLikeCheckBoxText(m_ui->Label26, m_ui->chkIncludeWaitPriceToMinTravelPrice);

    const QList<QAction*> fileItems = m_ui->mnuFile->actions();
    for (QAction* item : fileItems) {
        if (item->isSeparator()) item->setObjectName(QStringLiteral("N6"));
    }
    // Enter clicks a focused button; elsewhere it reaches the window and saves.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(true);

    m_ui->StatusBar->setPanelText(0, QStringLiteral("Отключен"));
    m_ui->StatusBar->setPanelText(1, originStatusText(m_origin));
}

void TForm1::setUpTravelGrid() {
    QTableWidget* grid = m_ui->TravelGrid;
    for (int r = 0; r < grid->rowCount(); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) grid->setItem(r, c, new QTableWidgetItem);
    }
    const QFontMetrics metrics = grid->fontMetrics();
    const int rowHeight = metrics.height() + 8;
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    const int padding = 2 * metrics.averageCharWidth() + 8;
    const int distanceWidth =
        qMax(140, metrics.horizontalAdvance(QStringLiteral("Расстояние, км")) + padding);
    const int priceWidth =
        qMax(140, metrics.horizontalAdvance(QStringLiteral("Базовая цена, тенге/км")) + padding);
    grid->setColumnWidth(0, 30);
    grid->setColumnWidth(1, distanceWidth);
    grid->setColumnWidth(2, priceWidth);
    const int frame = 2 * grid->frameWidth();
    grid->setFixedSize(
        30 + distanceWidth + priceWidth + frame,
        grid->horizontalHeader()->sizeHint().height() + grid->rowCount() * rowHeight + frame);
}

// The pages get the room of every firmware layout at once, so that the fixed-size
// window keeps one size whatever the taximeter shows.
void TForm1::reservePageRoom() {
    QWidget* const designHidden[] = {m_ui->pnlTravelPoints, m_ui->grpKoeff};
    for (QWidget* w : designHidden) w->setVisible(true);
    for (int i = 0; i < m_ui->PageControl1->count(); ++i) {
        if (QLayout* pageLayout = m_ui->PageControl1->widget(i)->layout()) {
            pageLayout->invalidate();
            pageLayout->activate();  // drops the size hints cached in nested layouts
        }
    }
    m_ui->PageControl1->setMinimumSize(m_ui->PageControl1->sizeHint());
    for (QWidget* w : designHidden) w->setVisible(false);
}

// The designed size stays the default; a smaller screen gets a smaller window whose pages
// scroll, while the buttons and the status bar stay in view.
void TForm1::scrollPagesOnSmallScreens() {
    m_designedSize = sizeHint();
    QWidget* pages = m_ui->PageControl1;
    auto* scroll = new QScrollArea(centralWidget());
    scroll->setObjectName(QStringLiteral("pagesScroll"));
    // A Tab stop of its own would show nothing: the controls inside take the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    delete centralWidget()->layout()->replaceWidget(pages, scroll);
    scroll->setWidget(pages);
    resize(m_designedSize);
}

// The designed size, or the screen's room when that is smaller.
void TForm1::fitScreen() {
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown) return;
    const QSize frame =
        isWindow() && windowHandle() ? frameGeometry().size() - geometry().size() : QSize();
    resize(sizeForScreen(shown->availableSize() - frame));
}

QSize TForm1::sizeForScreen(const QSize& room) const {
    QSize size = m_designedSize;
    // Pages that scroll up and down take a scroll bar's width from their own: the window
    // gives it, rather than the pages scrolling sideways as well.
    if (size.height() > room.height())
        size.rwidth() += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return size.boundedTo(room);
}

void TForm1::setUpKeyboard() {
    QTableWidget* grid = m_ui->TravelGrid;
    // Tab leaves the table; Enter or F2 opens the chosen point's dialog.
    grid->setTabKeyNavigation(false);
    grid->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->TravelGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2) {
            btnEditTrPointClick();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// A screen reader names every box as its label reads, not by the group around it.
// A check box or a radio button keeps the text the screen shows as its name (with the
// second line of a two-line caption); the setting's label may call it otherwise.
void TForm1::nameControlsForScreenReaders() {
    for (const SettingRow& row : settingRows()) {
        if (!row.widget || row.label.isEmpty() || rowRepeatsControl(row)) continue;
        auto* control = findChild<QWidget*>(QLatin1String(row.widget));
        const auto* choice = qobject_cast<QAbstractButton*>(control);
        if (control && (!choice || row.label.startsWith(choice->text())))
            control->setAccessibleName(row.label);
    }
    Ui::TForm1* ui = m_ui.get();
    ui->editPriceWait->setAccessibleName(ui->lblWaitPrice->text());
    ui->TravelGrid->setAccessibleName(QStringLiteral("Точки пути"));
    ui->shpStatus->setAccessibleName(QStringLiteral("Индикатор таксометра"));
    ui->shpPortOpened->setAccessibleName(QStringLiteral("Индикатор порта"));
    showDevice(std::nullopt);
    showPort(std::nullopt);
}

TfrmEnterPassword* TForm1::frmEnterPassword() const {
    if (!m_frmEnterPassword) m_frmEnterPassword = new TfrmEnterPassword(const_cast<TForm1*>(this));
    return m_frmEnterPassword;
}

TfrmChangePassword* TForm1::frmChangePassword() const {
    if (!m_frmChangePassword)
        m_frmChangePassword = new TfrmChangePassword(const_cast<TForm1*>(this));
    return m_frmChangePassword;
}

QFileDialog* TForm1::makeFileDialog(const QString& name, const QString& title) {
    auto* dialog = new QFileDialog(this, title);
    dialog->setObjectName(name);
    dialog->setNameFilters(kFileFilters);
    dialog->selectNameFilter(kFileFilters.first());
    dialog->setDefaultSuffix(QString::fromLatin1(kSettingsFileSuffix));
    return dialog;
}

QFileDialog* TForm1::dlgOpenFile() {
    if (!m_dlgOpenFile) {
        m_dlgOpenFile = makeFileDialog(QStringLiteral("dlgOpenFile"), kOpenFileTitle);
        m_dlgOpenFile->setAcceptMode(QFileDialog::AcceptOpen);
        m_dlgOpenFile->setFileMode(QFileDialog::ExistingFile);
    }
    return m_dlgOpenFile;
}

QFileDialog* TForm1::dlgSaveFile() {
    if (!m_dlgSaveFile) {
        m_dlgSaveFile = makeFileDialog(QStringLiteral("dlgSaveFile"), kSaveFileTitle);
        m_dlgSaveFile->setAcceptMode(QFileDialog::AcceptSave);
        m_dlgSaveFile->setFileMode(QFileDialog::AnyFile);
    }
    return m_dlgSaveFile;
}

QFileDialog* TForm1::dlgHistoryFolder() {
    if (!m_dlgHistoryFolder) {
        m_dlgHistoryFolder = new QFileDialog(this, QStringLiteral("Папка истории настроек"));
        m_dlgHistoryFolder->setObjectName(QStringLiteral("dlgHistoryFolder"));
        m_dlgHistoryFolder->setAcceptMode(QFileDialog::AcceptOpen);
        m_dlgHistoryFolder->setFileMode(QFileDialog::Directory);
        m_dlgHistoryFolder->setOption(QFileDialog::ShowDirsOnly);
    }
    return m_dlgHistoryFolder;
}

// A hidden dialog would go on watching the folder it showed last.
void TForm1::dropFileDialogs() {
    for (QFileDialog** dialog : {&m_dlgOpenFile, &m_dlgSaveFile, &m_dlgHistoryFolder}) {
        if (*dialog) (*dialog)->deleteLater();
        *dialog = nullptr;
    }
}

void TForm1::connectControls() {
    Ui::TForm1* ui = m_ui.get();
    connect(ui->btnSave, &QPushButton::clicked, this, &TForm1::btnSaveClick);
    connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui->btnChangePassword, &QPushButton::clicked, this, &TForm1::btnChangePasswordClick);
    connect(ui->btnExit, &QPushButton::clicked, this, &TForm1::btnExitClick);
    connect(ui->btnCalcWaitPrice, &QPushButton::clicked, this, &TForm1::btnCalcWaitPriceClick);
    connect(ui->btnAddTrPoint, &QPushButton::clicked, this, &TForm1::btnAddTrPointClick);
    connect(ui->btnEditTrPoint, &QPushButton::clicked, this, &TForm1::btnEditTrPointClick);
    connect(ui->btnDelTrPoint, &QPushButton::clicked, this, &TForm1::btnDelTrPointClick);
    connect(ui->TravelGrid, &QTableWidget::doubleClicked, this, &TForm1::TravelGridDblClick);

    connect(ui->mnuOpenFile, &QAction::triggered, this, &TForm1::mnuOpenFileClick);
    connect(ui->mnuSaveFile, &QAction::triggered, this, &TForm1::mnuSaveFileClick);
    connect(ui->mnuHistory, &QAction::triggered, this, &TForm1::mnuHistoryClick);
    connect(ui->mnuCompareFile, &QAction::triggered, this, &TForm1::mnuCompareFileClick);
    connect(ui->mnuSaveSheet, &QAction::triggered, this, &TForm1::mnuSaveSheetClick);
    connect(ui->mnuSaveProtocol, &QAction::triggered, this, &TForm1::mnuSaveProtocolClick);
    connect(ui->N1, &QMenu::aboutToShow, this, &TForm1::updateProtocolAction);
    connect(ui->mnuHistoryFolder, &QAction::triggered, this, &TForm1::mnuHistoryFolderClick);
    connect(ui->mnuServicePerson, &QAction::triggered, this, &TForm1::mnuServicePersonClick);
    connect(ui->N7, &QAction::triggered, this, &TForm1::btnExitClick);
    connect(ui->mnuSaveSettings, &QAction::triggered, ui->btnSave, &QPushButton::click);
    connect(ui->mnuChangePassword, &QAction::triggered, ui->btnChangePassword, &QPushButton::click);
    connect(ui->mnuAbout, &QAction::triggered, this, &TForm1::mnuAboutClick);

    connect(ui->radioTarifResolution, &RadioGroup::clicked, this,
            &TForm1::radioTarifResolutionClick);
    connect(ui->comboCurrency, &QComboBox::activated, this, &TForm1::comboCurrencyChange);
    connect(ui->chkIsRound, &QCheckBox::toggled, this, &TForm1::chkIsRoundClick);

    for (const FormTextBox& box : FormTextBoxes()) {
        if (auto* edit = findChild<QLineEdit*>(QLatin1String(box.name))) {
            connect(edit, &QLineEdit::textEdited, this, [this, edit] { recheckRejected(edit); });
        }
    }
    // Any change of a box or choice may make or end pending edits.
    for (QLineEdit* box : ui->PageControl1->findChildren<QLineEdit*>()) {
        connect(box, &QLineEdit::textChanged, this, &TForm1::scheduleEditMark);
    }
    for (QAbstractButton* choice : ui->PageControl1->findChildren<QAbstractButton*>()) {
        if (choice->isCheckable())
            connect(choice, &QAbstractButton::toggled, this, &TForm1::scheduleEditMark);
    }
    connect(ui->comboCurrency, &QComboBox::currentIndexChanged, this, &TForm1::scheduleEditMark);
}

void TForm1::FormCreate() {
    // [locale] The user's locale is adopted in main() before the window is created.
    m_ui->TravelGrid->setHorizontalHeaderLabels(
        {QStringLiteral("№"), QStringLiteral("Расстояние, км"),
         QStringLiteral("Базовая цена, ") + state().CurrencyUnit + QStringLiteral("/км")});
    m_ui->TravelGrid->setColumnWidth(0, 30);
    // Before the first row and block: it may set IsOnes, the currency and the mode.
    readForm();
    m_files->SyncPreferences(false);
    edit([this] { m_editor.create(); });
    keepShownSettings();
}

void TForm1::FormShow() {
    ApplyFirmwareGating();
    m_device->start();
    // After the window is on the screen, so that a box about the file has it as owner.
    if (!m_startFile.isEmpty())
        QTimer::singleShot(0, this, [this] { m_files->openFile(m_startFile); });
}

// The preferences are written at every close, so that a technician who worked without
// a cable finds the currency, mode, resolution and recent files again.
void TForm1::FormClose() {
    m_device->stop();
    readForm();
    m_files->SyncPreferences(true);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!closeAsked(event)) return;
    FormClose();
    QMainWindow::closeEvent(event);
}

// Pending edits, and settings the connected taximeter does not hold, are not dropped
// unasked: "Да" saves as the button does and closes once the taximeter holds them
// verified; "Отмена" (or Esc) keeps the window open.
bool TForm1::closeAsked(QCloseEvent* event) {
    if (m_closeUnasked || !(hasPendingEdits() || (m_taximeter && !heldByTaximeter()))) return true;
    const int answer = showMessage(
        this, QStringLiteral("Сохранить изменения в таксометр?"), caption(), MessageIcon::Question,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer != QMessageBox::Yes && answer != QMessageBox::Cancel) return true;  // "Нет"
    event->ignore();
    if (answer == QMessageBox::Yes) {
        // Closed from the event loop: this close is still under way.
        m_device->save([this](bool verified) {
            if (verified) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        });
    }
    return false;
}

void TForm1::showEvent(QShowEvent* event) {
    if (!m_shown) {
        m_shown = true;
        fitScreen();
        // Once shown, the window manager's frame is known.
        QTimer::singleShot(0, this, &TForm1::fitScreen);
        FormShow();
    }
    QMainWindow::showEvent(event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_ui->btnSave->click();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TForm1::setPanelText(int panel, const QString& text) {
    m_ui->StatusBar->setPanelText(panel, text);
}

void TForm1::setOrigin(const SettingsOrigin& origin) {
    m_origin = origin;
    m_origin.edited = false;
    // The values a resolution switch cut are no longer the ones shown.
    if (!m_resolutionNotice.isEmpty() && notice() == m_resolutionNotice) showNotice(QString());
    m_resolutionNotice.clear();
    showEditMark();
}

SettingsOrigin TForm1::origin() const {
    SettingsOrigin origin = m_origin;
    origin.edited = hasPendingEdits();
    return origin;
}

void TForm1::keepTaximeterSettings(const QString& serial) {
    keepTaximeterSettings(serial, widgetForm());
}

void TForm1::keepTaximeterSettings(const QString& serial, const SettingsForm& held) {
    m_taximeter = ConnectedTaximeter{serial, held};
    showEditMark();
}

void TForm1::forgetTaximeter() {
    m_taximeter.reset();
    showEditMark();
}

std::optional<QString> TForm1::connectedSerial() const {
    if (!m_taximeter) return std::nullopt;
    return m_taximeter->serial;
}

bool TForm1::heldByTaximeter() const {
    return m_taximeter && sameSettings(m_taximeter->held, widgetForm());
}

bool TForm1::holdsUnwrittenSettings() const {
    if (hasPendingEdits()) return true;
    const bool loaded = m_origin.kind == SettingsOriginKind::File ||
                        m_origin.kind == SettingsOriginKind::HistoryEntry;
    return loaded && !heldByTaximeter();
}

void TForm1::keepShownSettings() {
    m_keptForm = widgetForm();
    showEditMark();
}

bool TForm1::hasPendingEdits() const { return !sameSettings(m_keptForm, widgetForm()); }

SettingsValues TForm1::pendingEdits() const {
    if (origin().kind != SettingsOriginKind::Taximeter)
        return formValues(widgetForm(), state().FwVersion, state().IsOnes);
    return changedValues(m_keptForm, widgetForm(), state().FwVersion, state().IsOnes);
}

// Once per turn of the event loop: a rendering form changes many boxes one by one.
void TForm1::scheduleEditMark() {
    if (m_editMarkDue) return;
    m_editMarkDue = true;
    QTimer::singleShot(0, this, [this] {
        m_editMarkDue = false;
        showEditMark();
    });
}

// The mark tells settings that would be lost at a close: edits in no taximeter and no
// file, or settings the connected taximeter does not hold.
void TForm1::showEditMark() {
    const bool pending = hasPendingEdits() || (m_taximeter && !heldByTaximeter());
    setWindowTitle(pending ? m_caption + QStringLiteral("[*]") : m_caption);
    setWindowModified(pending);
    m_ui->StatusBar->setPanelText(1, originStatusText(origin()));
}

// A lamp's label tells a screen reader its role and its value.
void TForm1::showDevice(const std::optional<QString>& firmwareText) {
    m_ui->shpStatus->setBrushColor(firmwareText ? kLampOn : kLampOff);
    m_ui->lblFWVer->setText(firmwareText.value_or(QString()));
    m_ui->lblFWVer->setAccessibleName(
        QStringLiteral("Версия ПО таксометра: ") +
        firmwareText.value_or(QStringLiteral("таксометр не подключен")));
}

void TForm1::showPort(const std::optional<QString>& portName) {
    m_ui->shpPortOpened->setBrushColor(portName ? kLampOn : kLampOff);
    m_ui->lblPortNum->setText(portName.value_or(QString()));
    m_ui->lblPortNum->setAccessibleName(QStringLiteral("Порт кабеля: ") +
                                        portName.value_or(QStringLiteral("не открыт")));
}

void TForm1::showNotice(const QString& text) { m_ui->StatusBar->setNotice(text); }

void TForm1::showHistoryQueue(StoreQueue* queue) { showQueueIn(*m_ui->StatusBar, queue); }
QString TForm1::notice() const { return m_ui->StatusBar->notice(); }

void TForm1::showRecentFiles() {
    QMenu* menu = m_ui->mnuFile;
    for (QAction* old : std::as_const(m_recentActions)) {
        menu->removeAction(old);
        old->deleteLater();  // one of them may be the entry being clicked
    }
    m_recentActions.clear();
    const RecentFiles& recent = m_files->recentFiles();
    if (recent.separatorShown() && !m_recentSeparator) m_recentSeparator = menu->addSeparator();
    for (const RecentEntry& entry : recent.entries()) {
        QAction* action = menu->addAction(entry.menuText());
        connect(action, &QAction::triggered, m_files,
                [files = m_files, entry] { files->openRecentFile(entry); });
        m_recentActions << action;
    }
}

void TForm1::btnSaveClick() { m_device->save(); }
void TForm1::Button1Click() { m_device->zeroCounters(); }
void TForm1::btnChangePasswordClick() { m_device->changePassword(); }
void TForm1::mnuOpenFileClick() { m_files->mnuOpenFileClick(); }
void TForm1::mnuSaveFileClick() { m_files->mnuSaveFileClick(); }
void TForm1::mnuHistoryClick() { m_files->mnuHistoryClick(); }
void TForm1::mnuCompareFileClick() { m_files->mnuCompareFileClick(); }
void TForm1::mnuSaveSheetClick() { m_files->mnuSaveSheetClick(); }
void TForm1::mnuSaveProtocolClick() { m_files->mnuSaveProtocolClick(); }
void TForm1::updateProtocolAction() {
    m_ui->mnuSaveProtocol->setEnabled(m_files->newestProtocolRecord().has_value());
}
void TForm1::mnuHistoryFolderClick() { m_files->mnuHistoryFolderClick(); }

void TForm1::mnuServicePersonClick() { m_files->mnuServicePersonClick(); }

void TForm1::mnuAboutClick() {
    showMessage(this,
                caption() + QStringLiteral("\nДля таксометров с версией ПО до ") +
                    FirmwareVersionText(kNewestSupported) + QStringLiteral(" включительно"),
                QStringLiteral("О программе"), MessageIcon::Information);
}

void TForm1::btnExitClick() { close(); }

}  // namespace zr58
