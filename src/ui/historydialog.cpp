/*
 * Builds two dialogs around one shared differences table. In the history dialog, picking a
 * taximeter reloads m_entries and the entry table, the selection signal leads to showSelected, and
 * that asks the changes hook for the comparison to display. Table rows and m_entries run in
 * parallel, so a row number is enough to find its entry. Loading stores the entry and accepts the
 * dialog, while saving goes through a hook and leaves it open. The file dialog is filled once,
 * from a comparison that is already worked out.
 */
#include "historydialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zr58 {

namespace {

const QString kMissing = QStringLiteral("—");
const QString kDiffersText = QStringLiteral("Отличия от настроек в окне:");
const QString kSameText = QStringLiteral("Отличий от настроек в окне нет");
// Taximeters without a serial number cannot be told apart: they share one history.
const QString kSharedFolderText = QStringLiteral(
    "У таксометров без серийного номера общая история: записи могут быть "
    "сделаны для других таксометров.");

// Starts with no rows and as many columns as there are headers. Selecting whole rows, one at a
// time, is what lets selectedEntry take the row from the first selected cell.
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

// The row must already exist through setRowCount. The table owns the new items and deletes those
// they replace, so a refill needs no clean-up.
void setRow(QTableWidget* table, int row, const QStringList& cells) {
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
}

}  // namespace

QTableWidget* makeChangesTable(const QString& otherSide, QWidget* parent) {
    QTableWidget* table = makeTable({QStringLiteral("Настройка"), otherSide,
                                     QStringLiteral("В окне"), QStringLiteral("Ед. изм.")},
                                    parent);
    table->setObjectName(QStringLiteral("gridChanges"));
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);  // nothing to choose in it
    table->setWordWrap(true);
    table->setTextElideMode(Qt::ElideNone);
    // Lets a row grow in height when its label wraps; with a fixed height only the first line
    // would show.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    QHeaderView* header = table->horizontalHeader();
    // The label column takes the width the other three leave, so it is the one that wraps when the
    // dialog is narrow. The loop bound must follow the number of headers above.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 4; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    return table;
}

// Replaces the whole content; an empty list leaves the table without rows. The cells follow the
// header order: before is the entry or file side, after is the window side. A change with an empty
// before and an after of "5" shows as "—" and "5".
void showChanges(QTableWidget* table, const QList<FieldChange>& changes) {
    table->setRowCount(int(changes.size()));
    for (int row = 0; row < changes.size(); ++row) {
        const FieldChange& change = changes.at(row);
        setRow(table, row,
               {change.label, change.before.isEmpty() ? kMissing : change.before,
                change.after.isEmpty() ? kMissing : change.after, change.unit});
        // The item exists because setRow has just created it.
        table->item(row, 0)->setToolTip(change.label);
    }
    // The heights depend on the wrapped texts, so they are worked out after all rows are filled.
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

// Text and visibility change together, so an empty note both clears the label and gives its space
// back to the layout.
void showGenerationNote(QLabel* label, const QString& note) {
    label->setText(note);
    label->setVisible(!note.isEmpty());
}

// Only a reference to history is kept, so it must outlive the dialog. The hooks must be usable
// from the start: the first fill at the end of the constructor selects an entry if there is one,
// and that calls hooks.changes.
TfrmSettingsHistory::TfrmSettingsHistory(const SettingsHistory& history,
                                         const std::optional<QString>& connected,
                                         HistoryDialogHooks hooks, QWidget* parent)
    : QDialog(parent), m_history(history), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("frmSettingsHistory"));
    setWindowTitle(QStringLiteral("История настроек"));

    m_comboTaximeter = new QComboBox(this);
    m_comboTaximeter->setObjectName(QStringLiteral("comboTaximeter"));
    // A connected taximeter with an empty serial still counts as connected: the optional is set,
    // so the list holds just that one and not every serial of the history.
    const QStringList serials = connected ? QStringList{*connected} : history.serials();
    // The title is for display; the raw serial travels as item data, which showTaximeter reads
    // back to look up the entries.
    for (const QString& serial : serials) m_comboTaximeter->addItem(serialTitle(serial), serial);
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

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_lblSharedFolder);
    // The two tables share the spare height at about 2 to 3, in favour of the differences.
    layout->addWidget(m_gridEntries, 2);
    layout->addWidget(m_lblChanges);
    layout->addWidget(m_lblGeneration);
    layout->addWidget(m_gridChanges, 3);
    layout->addLayout(buttons);
    resize(560, 520);

    // Connected only after the list is filled: adding the first item moves the index from -1 to 0,
    // which would otherwise call showTaximeter before the tables exist. The direct call below
    // makes up for that missed signal.
    connect(m_comboTaximeter, &QComboBox::currentIndexChanged, this,
            &TfrmSettingsHistory::showTaximeter);
    connect(m_gridEntries, &QTableWidget::itemSelectionChanged, this,
            &TfrmSettingsHistory::showSelected);
    connect(m_btnLoadEntry, &QPushButton::clicked, this, &TfrmSettingsHistory::loadSelected);
    connect(m_btnSaveEntryAs, &QPushButton::clicked, this, &TfrmSettingsHistory::saveSelected);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    showTaximeter(m_comboTaximeter->currentIndex());
}

// An index of -1, from a list without taximeters, gives an empty serial and no entries.
void TfrmSettingsHistory::showTaximeter(int index) {
    const QString serial = index < 0 ? QString() : m_comboTaximeter->itemData(index).toString();
    // An empty serial alone is not enough for the note, since it also results from having no
    // taximeter at all; the index tells the two apart.
    m_lblSharedFolder->setVisible(index >= 0 && serial.isEmpty());
    // Replaced before the table is touched, because a selection signal during the refill looks up
    // its row in m_entries.
    m_entries = index < 0 ? QList<HistoryEntry>() : m_history.entries(serial);
    m_gridEntries->setRowCount(int(m_entries.size()));
    for (int row = 0; row < m_entries.size(); ++row)
        setRow(m_gridEntries, row, entryColumns(m_entries.at(row)));
    // The first row may have been selected in the list before: it is chosen anew.
    m_gridEntries->clearSelection();
    // Without rows there may be no selection change to signal, so the texts and buttons are
    // refreshed directly. Otherwise selecting row 0 brings showSelected in through the signal.
    if (m_entries.isEmpty()) {
        showSelected();
    } else {
        selectEntry(0);
    }
}

// Returns a copy, which stays valid when m_entries is replaced. The row is checked against
// m_entries and not the table: with 3 entries row 2 is accepted and row 3 gives nothing.
std::optional<HistoryEntry> TfrmSettingsHistory::selectedEntry() const {
    const QList<QTableWidgetItem*> items = m_gridEntries->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    const int row = items.constFirst()->row();
    if (row < 0 || row >= m_entries.size()) return std::nullopt;
    return m_entries.at(row);
}

void TfrmSettingsHistory::selectEntry(int row) { m_gridEntries->selectRow(row); }

// Ends in one of three states: nothing selected, an entry that cannot be read, or a comparison.
// The buttons and the generation note are reset first, so the early returns leave nothing from the
// previous entry.
void TfrmSettingsHistory::showSelected() {
    const std::optional<HistoryEntry> entry = selectedEntry();
    m_btnLoadEntry->setEnabled(entry.has_value());
    m_btnSaveEntryAs->setEnabled(entry.has_value());
    showGenerationNote(m_lblGeneration, QString());
    if (!entry) {
        // Tells an empty history from a list in which no row is selected.
        m_lblChanges->setText(m_entries.isEmpty() ? kEmptyHistoryText : kDiffersText);
        showChanges(m_gridChanges, {});
        return;
    }
    const std::optional<FileComparison> comparison = m_hooks.changes(*entry);
    if (!comparison) {
        m_lblChanges->setText(QStringLiteral("Запись истории не читается"));
        showChanges(m_gridChanges, {});
        // An unreadable entry cannot be loaded into the window, but it can still be saved
        // elsewhere.
        m_btnLoadEntry->setEnabled(false);
        return;
    }
    m_lblChanges->setText(comparison->changes.isEmpty() ? kSameText : kDiffersText);
    // Independent of the number of changes: the note can appear even when the settings do not
    // differ.
    showGenerationNote(m_lblGeneration, comparison->generationNote);
    showChanges(m_gridChanges, comparison->changes);
}

// m_chosen is set before accept, so the caller finds it once the dialog has closed. Without a
// selection it stays empty and the dialog remains open.
void TfrmSettingsHistory::loadSelected() {
    m_chosen = selectedEntry();
    if (m_chosen) accept();
}

void TfrmSettingsHistory::saveSelected() {
    if (const std::optional<HistoryEntry> entry = selectedEntry()) m_hooks.saveAs(*entry);
}

// The comparison is read only while the dialog is built, so it need not outlive the constructor.
// The sole button rejects, so the result code carries no choice.
TfrmCompareFile::TfrmCompareFile(const QString& path, const FileComparison& comparison,
                                 QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmCompareFile"));
    setWindowTitle(QStringLiteral("Сравнение с файлом"));
    auto* lblFile = new QLabel(QStringLiteral("Файл: ") + QFileInfo(path).fileName(), this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    // The label shows just the file name; the tooltip tells apart files of the same name in
    // different folders.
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
    resize(560, 420);
}

}  // namespace zr58
