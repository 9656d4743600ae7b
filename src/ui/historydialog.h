#pragma once
// The dialogs that show settings against the window: "История настроек" lists a
// taximeter's history entries (the connected one, or any taximeter of the history by
// serial) and shows how the chosen entry differs from the window; "Сравнение с файлом"
// shows how a settings file differs. What differs is worked out by the caller (see
// form/settingscomparison.h); the history dialog hands back the entry to load. Beside
// the entries, on a page of its own, it lists the taximeter's service ledger records and
// saves a chosen record's intervention protocol.

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "form/settingscomparison.h"
#include "form/settingslisting.h"
#include "storage/serviceledger.h"
#include "storage/settingshistory.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace zr58 {

// The differences table: label, the other side, the window, unit; "—" for a missing side.
// Labels wrap, so that each shows whole, and carry it as their tooltip too.
QTableWidget* makeChangesTable(const QString& otherSide, QWidget* parent);
void showChanges(QTableWidget* table, const QList<FieldChange>& changes);
// A settings table shows each name whole: every column but the last fits its contents,
// the last takes the rest. widenToTable(), once the table is filled, fits the name column
// to its longest label and widens the dialog (within the screen) so that no column is cut.
void showLabelsWhole(QTableWidget* table);
void widenToTable(QDialog* dialog, QTableWidget* table);

struct HistoryDialogHooks {
    // The changes from an entry to the window; nothing when the entry cannot be read.
    std::function<std::optional<FileComparison>(const HistoryEntry&)> changes;
    std::function<void(const HistoryEntry&)> saveAs;
    // A taximeter's ledger records, newest first, and the protocol of one saved.
    std::function<QList<LedgerRecord>(const QString& serial)> records;
    std::function<void(const LedgerRecord&)> saveProtocol;
};

// A record's row in the dialog: time, operation, technician, reason, verified, short id.
QStringList recordColumns(const LedgerRecord& record);

class TfrmSettingsHistory : public QDialog {
    Q_OBJECT
public:
    // connected: the serial of the connected taximeter, whose history alone is shown.
    TfrmSettingsHistory(const HistoryStore& history, const std::optional<QString>& connected,
                        HistoryDialogHooks hooks, QWidget* parent = nullptr);

    const QList<HistoryEntry>& entries() const { return m_entries; }
    // The entry "Загрузить в окно" was pressed for (the dialog is then accepted).
    std::optional<HistoryEntry> chosenEntry() const { return m_chosen; }
    std::optional<HistoryEntry> selectedEntry() const;
    void selectEntry(int row);
    const QList<LedgerRecord>& records() const { return m_records; }
    void selectRecord(int row);

private:
    void showTaximeter(int index);
    void showSelected();
    void loadSelected();
    void saveSelected();
    void saveSelectedProtocol();

    const HistoryStore& m_history;
    HistoryDialogHooks m_hooks;
    QList<HistoryEntry> m_entries;
    std::optional<HistoryEntry> m_chosen;
    QComboBox* m_comboTaximeter = nullptr;
    QLabel* m_lblSharedFolder = nullptr;  // for taximeters without a serial number
    QTableWidget* m_gridEntries = nullptr;
    QLabel* m_lblChanges = nullptr;
    QLabel* m_lblGeneration = nullptr;  // the entry is of another generation than the window
    QTableWidget* m_gridChanges = nullptr;
    QPushButton* m_btnLoadEntry = nullptr;
    QPushButton* m_btnSaveEntryAs = nullptr;
    QList<LedgerRecord> m_records;
    QTabWidget* m_pages = nullptr;
    QTableWidget* m_gridRecords = nullptr;
    QPushButton* m_btnSaveProtocol = nullptr;
};

class TfrmCompareFile : public QDialog {
    Q_OBJECT
public:
    TfrmCompareFile(const QString& path, const FileComparison& comparison,
                    QWidget* parent = nullptr);
};

}  // namespace zr58
