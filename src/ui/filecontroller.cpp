#include "filecontroller.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/settingsfile.h"
#include "devicecontroller.h"
#include "form/settingscomparison.h"
#include "historydialog.h"
#include "messagegateway.h"
#include "storage/filereplace.h"
#include "storage/settingsfileio.h"
#include "tform1.h"

namespace zr58 {

FileController::FileController(TForm1& window, const QString& preferencesFolder)
    : QObject(&window), m_window(window), m_preferences(preferencesFolder) {}

Preferences FileController::preferencesOfWindow() const {
    const SettingsForm& form = m_window.currentForm();
    Preferences preferences;
    preferences.cntMode = form.radioTimeOnly ? 1 : 0;
    // An unlisted currency a taximeter reported is kept as roubles.
    const bool listed = form.comboCurrency < form.gating.comboCurrencyItems.size();
    preferences.lang = listed ? form.comboCurrency : 0;
    preferences.isOnes = form.radioTarifResolution;
    preferences.historyDir = m_historyFolder;
    return preferences;
}

// The currency is chosen in the list only; its unit follows at the next showing.
void FileController::applyPreferences(const Preferences& preferences) {
    SettingsForm form = m_window.currentForm();
    form.comboCurrency = static_cast<uint8_t>(preferences.lang);
    form.radioTimeOnly = preferences.cntMode == 1;
    m_window.state().IsOnes = preferences.isOnes == 1;
    m_window.showForm(form);
    m_historyFolder = preferences.historyDir;
    m_window.device().useHistoryFolder(m_historyFolder);
}

void FileController::SyncPreferences(bool forceWrite) {
    // A file that could not be read stays as it is for the whole run.
    if (m_preferencesUnreadable) return;
    Preferences preferences = preferencesOfWindow();
    const SyncOutcome outcome =
        zr58::SyncPreferences(m_preferences, forceWrite, preferences, m_recent);
    if (outcome.unreadable) {
        m_preferencesUnreadable = true;
        showUnreadablePreferences(outcome.wrote);
        return;
    }
    if (outcome.failed) {
        showMessage(&m_window, QStringLiteral("Ошибка сохранения параметров программы"),
                    m_window.windowTitle(), MessageIcon::Error);
        return;
    }
    if (!outcome.badValues.isEmpty()) {
        QStringList keys;
        for (const BadPreference& bad : outcome.badValues) {
            keys << QStringLiteral("%1=%2").arg(bad.key, bad.value);
        }
        showMessage(&m_window,
                    QStringLiteral("В файле параметров программы %1 неверные значения: %2.\n"
                                   "Вместо них взяты значения по умолчанию.")
                        .arg(QDir::toNativeSeparators(m_preferences.path()),
                             keys.join(QStringLiteral(", "))),
                    m_window.windowTitle(), MessageIcon::Warning);
    }
    if (!outcome.wrote) applyPreferences(preferences);
}

void FileController::showUnreadablePreferences(bool atClose) {
    const QString head = QStringLiteral("Не удалось прочитать файл параметров программы %1.\n")
                             .arg(QDir::toNativeSeparators(m_preferences.path()));
    if (atClose) {
        showMessage(&m_window,
                    head + QStringLiteral("Файл оставлен без изменений, параметры программы "
                                          "не сохранены."),
                    m_window.windowTitle(), MessageIcon::Error);
    } else {
        showMessage(&m_window,
                    head + QStringLiteral("Взяты значения по умолчанию, файл оставлен без "
                                          "изменений."),
                    m_window.windowTitle(), MessageIcon::Warning);
    }
}

bool FileController::LoadSettingsFile(const QString& path) {
    WindowState& state = m_window.state();
    switch (zr58::LoadSettingsFile(path, state.settings, state.FwVersion)) {
        case LoadOutcome::CannotOpen:
            showMessage(&m_window, QStringLiteral("Не удалось открыть файл"),
                        QStringLiteral("Загрузка настроек таксометра из файла"),
                        MessageIcon::Error);
            return false;
        case LoadOutcome::Corrupt:
            return false;
        case LoadOutcome::Loaded:
            break;
    }
    m_window.ShowSettingsBlock();
    return true;
}

bool FileController::SaveSettingsFile(const QString& path) {
    if (!m_window.BuildSettingsBlock()) return false;
    return zr58::SaveSettingsFile(path, m_window.settings(), m_window.state().FwVersion);
}

void FileController::showOrigin(const QString& path) {
    m_window.setPanelText(1, QStringLiteral("Настройки из ") + QFileInfo(path).fileName());
}

QString FileController::dialogFolder() const {
    QStringList candidates{m_lastFolder};
    if (!m_recent.entries().isEmpty())
        candidates << QFileInfo(m_recent.entries().constFirst().path).absolutePath();
    candidates << QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    for (const QString& folder : std::as_const(candidates)) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    }
    return QDir::homePath();
}

std::optional<QString> FileController::chooseFile(QFileDialog* dialog) {
    dialog->setDirectory(dialogFolder());
    const bool accepted = runModal(dialog) == QDialog::Accepted;
    const QStringList chosen = dialog->selectedFiles();
    m_window.dropFileDialogs();
    if (!accepted || chosen.isEmpty()) return std::nullopt;
    m_lastFolder = QFileInfo(chosen.constFirst()).absolutePath();
    return chosen.constFirst();
}

void FileController::mnuOpenFileClick() {
    const std::optional<QString> chosen = chooseFile(m_window.dlgOpenFile());
    if (!chosen) return;
    const QString& path = *chosen;
    if (LoadSettingsFile(path)) {
        showOrigin(path);
        m_recent.add(path);
    } else {
        showMessage(&m_window, kDamagedFileText, m_window.windowTitle(), MessageIcon::Error);
    }
}

void FileController::mnuSaveFileClick() {
    const std::optional<QString> chosen = chooseFile(m_window.dlgSaveFile());
    if (!chosen) return;
    showSaveToFileOutcome(SaveSettingsFile(withSettingsFileSuffix(*chosen)));
}

void FileController::showSaveToFileOutcome(bool saved) {
    if (saved) {
        showMessage(&m_window, QStringLiteral("Настройки таксометра сохранены в файл"),
                    m_window.windowTitle(), MessageIcon::Information);
    } else {
        showMessage(&m_window, QStringLiteral("Не удалось сохранить настройки таксометра в файл"),
                    m_window.windowTitle(), MessageIcon::Error);
    }
}

void FileController::mnuHistoryClick() {
    const TaximeterSession& session = m_window.device().session();
    HistoryDialogHooks hooks;
    hooks.changes = [this](const HistoryEntry& entry) {
        return compareSettingsFile(m_window.shownEditor(), inspectSettingsFile(entry.path).bytes,
                                   entry.firmware);
    };
    hooks.saveAs = [this](const HistoryEntry& entry) { saveHistoryEntryAs(entry); };
    TfrmSettingsHistory dialog(session.history(), session.keptSerial(), hooks, &m_window);
    if (runModal(&dialog) != QDialog::Accepted) return;
    if (const std::optional<HistoryEntry> entry = dialog.chosenEntry()) loadHistoryEntry(*entry);
}

void FileController::mnuHistoryFolderClick() {
    QFileDialog* dialog = m_window.dlgHistoryFolder();
    dialog->setDirectory(m_window.device().session().history().root());
    const bool accepted = runModal(dialog) == QDialog::Accepted;
    const QStringList chosen = dialog->selectedFiles();
    m_window.dropFileDialogs();
    if (!accepted || chosen.isEmpty()) return;
    m_historyFolder = QDir::cleanPath(chosen.constFirst());
    m_window.device().useHistoryFolder(m_historyFolder);
    // Kept at once: the window may end without writing its preferences.
    SyncPreferences(true);
}

bool FileController::loadHistoryEntry(const HistoryEntry& entry) {
    if (!LoadSettingsFile(entry.path)) {
        showMessage(&m_window, kDamagedFileText, m_window.windowTitle(), MessageIcon::Error);
        return false;
    }
    m_window.setPanelText(1,
                          QStringLiteral("Настройки из истории, ") + entryColumns(entry).first());
    return true;
}

void FileController::saveHistoryEntryAs(const HistoryEntry& entry) {
    const std::optional<QString> chosen = chooseFile(m_window.dlgSaveFile());
    if (!chosen) return;
    const QByteArray bytes = entryBytes(entry);
    showSaveToFileOutcome(!bytes.isEmpty() &&
                          replaceFileContent(withSettingsFileSuffix(*chosen), bytes));
}

void FileController::mnuCompareFileClick() {
    const std::optional<QString> chosen = chooseFile(m_window.dlgOpenFile());
    if (!chosen) return;
    const SettingsFileCheck check = inspectSettingsFile(*chosen);
    if (check.outcome == LoadOutcome::CannotOpen) {
        showMessage(&m_window, QStringLiteral("Не удалось открыть файл"),
                    QStringLiteral("Сравнение с файлом"), MessageIcon::Error);
        return;
    }
    // A file cut short is damaged here: compared, it would show what it lacks as equal.
    const std::optional<FileComparison> comparison =
        compareSettingsFile(m_window.shownEditor(), check.bytes);
    if (!comparison) {
        showMessage(&m_window, kDamagedFileText, m_window.windowTitle(), MessageIcon::Error);
        return;
    }
    TfrmCompareFile dialog(*chosen, *comparison, &m_window);
    runModal(&dialog);
}

void FileController::openRecentFile(const RecentEntry& entry) {
    if (LoadSettingsFile(entry.path)) {
        showOrigin(entry.path);
    } else {
        m_recent.removeClicked(entry);
    }
}

}  // namespace zr58
