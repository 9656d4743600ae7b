/*
 * Builds and runs the two dialogs that show settings differences. In the history dialog a choice
 * runs downwards: the taximeter in the combo box fills the entry and ledger grids, and the
 * selected entry goes to a hook of the caller, whose comparison fills the differences table and
 * may widen the dialog. Grid rows match the cached lists by index, so a list and its grid have to
 * be replaced together. The file dialog receives a finished comparison and shows it once, in its
 * constructor.
 */
#include "historydialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zr58 {

namespace {

const QString kMissing = QStringLiteral("—");
// The last column of a settings table (unit, reason) is given this many characters.
constexpr int kLastColumnChars = 24;
// What a cell takes around its text (the focus frame's margins and the grid line).
constexpr int kCellPadding = 8;
const QString kDiffersText = QStringLiteral("Отличия от настроек в окне:");
const QString kSameText = QStringLiteral("Отличий от настроек в окне нет");
// Taximeters without a serial number cannot be told apart: they share one history.
const QString kSharedFolderText = QStringLiteral(
    "У таксометров без серийного номера общая история: записи могут быть "
    "сделаны для других таксометров.");

// Read-only table with no rows, where a click selects one whole row. The callers rely on that: the
// row of the first selected item is the row chosen.
QTableWidget* makeTable(const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->setWordWrap(false);
    table->horizontalHeader()->setHighlightSections(false);
    return table;
}

// The row must exist already, so callers set the row count first. The table owns the new items and
// deletes those they replace.
void setRow(QTableWidget* table, int row, const QStringList& cells) {
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
}

}  // namespace

// Starts from the common table and turns selection off. Long text wraps instead of being elided,
// and row heights follow their contents, so a wrapped label makes its row taller.
QTableWidget* makeChangesTable(const QString& otherSide, QWidget* parent) {
    QTableWidget* table = makeTable({QStringLiteral("Настройка"), otherSide,
                                     QStringLiteral("В окне"), QStringLiteral("Ед. изм.")},
                                    parent);
    table->setObjectName(QStringLiteral("gridChanges"));
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);  // nothing to choose in it
    table->setWordWrap(true);
    table->setTextElideMode(Qt::ElideNone);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    showLabelsWhole(table);
    return table;
}

// The setting's name is never cut: its column takes the longest label, the values
// theirs, and the last column the rest of the room (wrapping there).
void showLabelsWhole(QTableWidget* table) {
    QHeaderView* header = table->horizontalHeader();
    const int last = table->columnCount() - 1;
    // The name column's width is set from code by fitNameColumn(). Interactive leaves such a width
    // standing, while ResizeToContents or Stretch would have the header work it out itself.
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    for (int column = 1; column < last; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(last, QHeaderView::Stretch);
}

// The name column as wide as its longest label, with the cell's padding on both sides.
void fitNameColumn(QTableWidget* table) {
    // Cells and header may use different fonts, so each text is measured with the metrics of its
    // own.
    const QFontMetrics metrics = table->fontMetrics();
    const QTableWidgetItem* title = table->horizontalHeaderItem(0);
    int widest =
        title ? table->horizontalHeader()->fontMetrics().horizontalAdvance(title->text()) : 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (const QTableWidgetItem* item = table->item(row, 0))
            widest = qMax(widest, metrics.horizontalAdvance(item->text()));
    }
    table->setColumnWidth(0, widest + 2 * metrics.averageCharWidth() + kCellPadding);
}

// Call it once the table is filled and the dialog has its layout and starting size, as widths are
// read from all of these. The dialog is only made wider here: a later, narrower set of changes
// leaves its width as it is.
void widenToTable(QDialog* dialog, QTableWidget* table) {
    fitNameColumn(table);
    if (QLayout* layout = dialog->layout()) layout->activate();  // the table's share is known
    const QHeaderView* header = table->horizontalHeader();
    // The last column gets room for its title and a few words at least.
    const int last = header->count() - 1;
    const QTableWidgetItem* title = table->horizontalHeaderItem(last);
    const QFontMetrics metrics = header->fontMetrics();
    // The stretched column's present width is just what was left over, so it is replaced by what
    // the column needs: the wider of its title and 24 average characters, 168 pixels at 7 each.
    const int lastRoom = qMax(metrics.horizontalAdvance(title ? title->text() : QString()),
                              kLastColumnChars * metrics.averageCharWidth());
    const int columns =
        header->length() - header->sectionSize(last) + lastRoom + 4 * metrics.averageCharWidth();
    // The scroll bar is counted whether or not it shows, and the last term is what the dialog
    // places beside the table. Take a header of 700 pixels, a last section of 100 and a lastRoom
    // of 168: columns is 700 - 100 + 168 + 28 = 796. With a frame of 1, a scroll bar of 16 and 20
    // beside the table, needed is 834, which a screen with 800 free cuts to 800.
    const int needed = columns + 2 * table->frameWidth() +
                       table->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                       (dialog->width() - table->width());
    int room = needed;
    if (const QScreen* screen = dialog->screen())
        room = qMin(needed, screen->availableSize().width());
    if (room <= dialog->width()) return;
    dialog->resize(room, dialog->height());
    if (QLayout* layout = dialog->layout()) layout->activate();  // the columns get the room
}

// Replaces all that the table showed; an empty list leaves it with no rows. An empty before or
// after becomes a dash, so that a missing value does not look like a blank cell.
void showChanges(QTableWidget* table, const QList<FieldChange>& changes) {
    table->setRowCount(int(changes.size()));
    for (int row = 0; row < changes.size(); ++row) {
        const FieldChange& change = changes.at(row);
        setRow(table, row,
               {change.label, change.before.isEmpty() ? kMissing : change.before,
                change.after.isEmpty() ? kMissing : change.after, change.unit});
        table->item(row, 0)->setToolTip(change.label);
    }
    table->resizeRowsToContents();
}

// Above a differences table: said only when the two sides are of different generations.
QLabel* makeGenerationLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("lblGeneration"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

// An empty note both clears and hides the label, which is how the previous entry's note is
// removed.
void showGenerationNote(QLabel* label, const QString& note) {
    label->setText(note);
    label->setVisible(!note.isEmpty());
}

// The cells must keep the order of the headers given to m_gridRecords, as setRow() fills columns
// by position. The time is converted to the local zone for display.
QStringList recordColumns(const LedgerRecord& record) {
    // First reads and findings show a dash whatever verified holds; other operations show yes or
    // no. A Finding with verified false thus gives a dash and not a no.
    const bool writes = record.operation != LedgerOperation::FirstRead &&
                        record.operation != LedgerOperation::Finding;
    return {record.when.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
            operationTitle(record.operation),
            record.technician,
            record.reason,
            writes ? (record.verified ? QStringLiteral("да") : QStringLiteral("нет")) : kMissing,
            shortId(record.id)};
}

// The store is kept by reference and must outlive the dialog. The changes and saveAs hooks are
// called without a test and have to be set, while records and saveProtocol may be empty. A
// connected that holds a value limits the list to that serial, even when it is an empty string.
TfrmSettingsHistory::TfrmSettingsHistory(const HistoryStore& history,
                                         const std::optional<QString>& connected,
                                         HistoryDialogHooks hooks, QWidget* parent)
    : QDialog(parent), m_history(history), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("frmSettingsHistory"));
    setWindowTitle(QStringLiteral("История настроек"));

    m_comboTaximeter = new QComboBox(this);
    m_comboTaximeter->setObjectName(QStringLiteral("comboTaximeter"));
    const QStringList serials = connected ? QStringList{*connected} : history.serials();
    for (const QString& serial : serials) m_comboTaximeter->addItem(serialTitle(serial), serial);
    // The box is enabled only where there is a choice: no connected taximeter and at least two
    // serials.
    m_comboTaximeter->setEnabled(!connected && serials.size() > 1);
    auto* lblTaximeter = new QLabel(QStringLiteral("Таксометр:"), this);
    lblTaximeter->setBuddy(m_comboTaximeter);
    auto* top = new QHBoxLayout;
    top->addWidget(lblTaximeter);
    top->addWidget(m_comboTaximeter, 1);
    m_lblSharedFolder = new QLabel(kSharedFolderText, this);
    m_lblSharedFolder->setObjectName(QStringLiteral("lblSharedFolder"));
    m_lblSharedFolder->setWordWrap(true);
    m_lblSharedFolder->hide();

    m_gridEntries = makeTable(
        {QStringLiteral("Дата и время"), QStringLiteral("Прошивка"), QStringLiteral("Действие")},
        this);
    m_gridEntries->setObjectName(QStringLiteral("gridEntries"));
    m_gridEntries->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_gridEntries->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_gridEntries->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);

    m_lblChanges = new QLabel(this);
    m_lblChanges->setObjectName(QStringLiteral("lblChanges"));
    m_lblGeneration = makeGenerationLabel(this);
    m_gridChanges = makeChangesTable(QStringLiteral("В истории"), this);

    m_btnLoadEntry = new QPushButton(QStringLiteral("Загрузить в окно"), this);
    m_btnLoadEntry->setObjectName(QStringLiteral("btnLoadEntry"));
    m_btnSaveEntryAs = new QPushButton(QStringLiteral("Сохранить как..."), this);
    m_btnSaveEntryAs->setObjectName(QStringLiteral("btnSaveEntryAs"));
    auto* btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnLoadEntry);
    buttons->addWidget(m_btnSaveEntryAs);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    buttons->removeWidget(btnClose);

    // The entries and their differences on the first page, the ledger on the second.
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pagesHistory"));
    auto* entriesPage = new QWidget(m_pages);
    auto* entriesLayout = new QVBoxLayout(entriesPage);
    entriesLayout->addWidget(m_gridEntries, 2);
    entriesLayout->addWidget(m_lblChanges);
    entriesLayout->addWidget(m_lblGeneration);
    entriesLayout->addWidget(m_gridChanges, 3);
    entriesLayout->addLayout(buttons);
    m_pages->addTab(entriesPage, QStringLiteral("Записи истории"));

    auto* recordsPage = new QWidget(m_pages);
    m_gridRecords = makeTable(
        {QStringLiteral("Дата и время"), QStringLiteral("Работа"), QStringLiteral("Техник"),
         QStringLiteral("Причина"), QStringLiteral("Проверено"), QStringLiteral("Запись")},
        recordsPage);
    m_gridRecords->setObjectName(QStringLiteral("gridRecords"));
    for (int column = 0; column < m_gridRecords->columnCount(); ++column) {
        m_gridRecords->horizontalHeader()->setSectionResizeMode(column,
                                                                QHeaderView::ResizeToContents);
    }
    m_gridRecords->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    m_btnSaveProtocol = new QPushButton(QStringLiteral("Протокол работ (PDF)..."), recordsPage);
    m_btnSaveProtocol->setObjectName(QStringLiteral("btnSaveProtocol"));
    auto* recordButtons = new QHBoxLayout;
    recordButtons->addWidget(m_btnSaveProtocol);
    recordButtons->addStretch(1);
    auto* recordsLayout = new QVBoxLayout(recordsPage);
    recordsLayout->addWidget(m_gridRecords, 1);
    recordsLayout->addLayout(recordButtons);
    m_pages->addTab(recordsPage, QStringLiteral("Журнал обслуживания"));

    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    closeRow->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_lblSharedFolder);
    layout->addWidget(m_pages, 1);
    layout->addLayout(closeRow);
    resize(640, 560);

    // The combo box was filled before this connection, so its first index change did not reach
    // showTaximeter(), and the call at the end makes up for it. That call needs the connections in
    // place, because selecting a first row updates the differences and the protocol button through
    // signals.
    connect(m_comboTaximeter, &QComboBox::currentIndexChanged, this,
            &TfrmSettingsHistory::showTaximeter);
    connect(m_gridEntries, &QTableWidget::itemSelectionChanged, this,
            &TfrmSettingsHistory::showSelected);
    connect(m_btnLoadEntry, &QPushButton::clicked, this, &TfrmSettingsHistory::loadSelected);
    connect(m_btnSaveEntryAs, &QPushButton::clicked, this, &TfrmSettingsHistory::saveSelected);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_gridRecords, &QTableWidget::itemSelectionChanged, this,
            [this] { m_btnSaveProtocol->setEnabled(!m_gridRecords->selectedItems().isEmpty()); });
    connect(m_btnSaveProtocol, &QPushButton::clicked, this,
            &TfrmSettingsHistory::saveSelectedProtocol);
    showTaximeter(m_comboTaximeter->currentIndex());
}

// Loads both lists for the taximeter at index and selects the first row of each. An index of -1
// means no taximeter and empties both. It is tested apart from the serial, since an empty serial
// is a valid key, the one for which the shared-history notice appears.
void TfrmSettingsHistory::showTaximeter(int index) {
    const QString serial = index < 0 ? QString() : m_comboTaximeter->itemData(index).toString();
    m_lblSharedFolder->setVisible(index >= 0 && serial.isEmpty());
    // The list is replaced before its grid, because changing the grid can emit a selection change,
    // and showSelected() then looks the row up in m_entries.
    m_entries = index < 0 ? QList<HistoryEntry>() : m_history.entries(serial);
    m_gridEntries->setRowCount(int(m_entries.size()));
    for (int row = 0; row < m_entries.size(); ++row)
        setRow(m_gridEntries, row, entryColumns(m_entries.at(row)));
    m_records = index < 0 || !m_hooks.records ? QList<LedgerRecord>() : m_hooks.records(serial);
    m_gridRecords->setRowCount(int(m_records.size()));
    for (int row = 0; row < m_records.size(); ++row)
        setRow(m_gridRecords, row, recordColumns(m_records.at(row)));
    m_gridRecords->clearSelection();
    // Selecting a record enables the button again through the selection signal; with no records it
    // stays disabled.
    m_btnSaveProtocol->setEnabled(false);
    if (!m_records.isEmpty()) selectRecord(0);
    // The first row may have been selected in the list before: it is chosen anew.
    m_gridEntries->clearSelection();
    if (m_entries.isEmpty()) {
        // An empty grid has no row to select and so no signal to rely on, hence the direct call.
        showSelected();
    } else {
        selectEntry(0);
    }
}

// The selected row's number is also the index in m_entries; the bounds test covers a moment when
// grid and list differ in length. The result is a copy, so a later reload does not touch it.
std::optional<HistoryEntry> TfrmSettingsHistory::selectedEntry() const {
    const QList<QTableWidgetItem*> items = m_gridEntries->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    const int row = items.constFirst()->row();
    if (row < 0 || row >= m_entries.size()) return std::nullopt;
    return m_entries.at(row);
}

void TfrmSettingsHistory::selectEntry(int row) { m_gridEntries->selectRow(row); }
void TfrmSettingsHistory::selectRecord(int row) { m_gridRecords->selectRow(row); }

void TfrmSettingsHistory::saveSelectedProtocol() {
    const QList<QTableWidgetItem*> items = m_gridRecords->selectedItems();
    if (items.isEmpty() || !m_hooks.saveProtocol) return;
    const int row = items.constFirst()->row();
    if (row >= 0 && row < m_records.size()) m_hooks.saveProtocol(m_records.at(row));
}

// Brings the buttons, caption, note and differences in line with the selection. Each branch
// refills the table, so no rows of the previous entry remain.
void TfrmSettingsHistory::showSelected() {
    const std::optional<HistoryEntry> entry = selectedEntry();
    m_btnLoadEntry->setEnabled(entry.has_value());
    m_btnSaveEntryAs->setEnabled(entry.has_value());
    // Cleared before the early returns, so that neither leaves the previous entry's note on show.
    showGenerationNote(m_lblGeneration, QString());
    if (!entry) {
        m_lblChanges->setText(m_entries.isEmpty() ? kEmptyHistoryText : kDiffersText);
        showChanges(m_gridChanges, {});
        return;
    }
    const std::optional<FileComparison> comparison = m_hooks.changes(*entry);
    if (!comparison) {
        m_lblChanges->setText(QStringLiteral("Запись истории не читается"));
        showChanges(m_gridChanges, {});
        // An entry that cannot be compared cannot be loaded either, but the save button stays
        // enabled.
        m_btnLoadEntry->setEnabled(false);
        return;
    }
    m_lblChanges->setText(comparison->changes.isEmpty() ? kSameText : kDiffersText);
    showGenerationNote(m_lblGeneration, comparison->generationNote);
    showChanges(m_gridChanges, comparison->changes);
    widenToTable(this, m_gridChanges);
}

// The choice is stored before accept(), so chosenEntry() already holds it when the dialog closes.
// With no selection the dialog stays open.
void TfrmSettingsHistory::loadSelected() {
    m_chosen = selectedEntry();
    if (m_chosen) accept();
}

void TfrmSettingsHistory::saveSelected() {
    if (const std::optional<HistoryEntry> entry = selectedEntry()) m_hooks.saveAs(*entry);
}

// The path is used for display alone, the bare name in the label and the whole in its tooltip; the
// file is not opened here.
TfrmCompareFile::TfrmCompareFile(const QString& path, const FileComparison& comparison,
                                 QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmCompareFile"));
    setWindowTitle(QStringLiteral("Сравнение с файлом"));
    auto* lblFile = new QLabel(QStringLiteral("Файл: ") + QFileInfo(path).fileName(), this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setToolTip(path);
    auto* lblChanges = new QLabel(comparison.changes.isEmpty() ? kSameText : kDiffersText, this);
    lblChanges->setObjectName(QStringLiteral("lblChanges"));
    QLabel* lblGeneration = makeGenerationLabel(this);
    showGenerationNote(lblGeneration, comparison.generationNote);
    QTableWidget* grid = makeChangesTable(QStringLiteral("В файле"), this);
    showChanges(grid, comparison.changes);
    auto* btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblFile);
    layout->addWidget(lblChanges);
    layout->addWidget(lblGeneration);
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);
    // The starting size has to be set before widenToTable(), which grows the dialog from its
    // current width.
    resize(560, 420);
    widenToTable(this, grid);
}

}  // namespace zr58
