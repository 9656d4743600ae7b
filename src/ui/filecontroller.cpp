#include "filecontroller.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QRadioButton>
#include <QStandardPaths>

#include "messagegateway.h"
#include "radiogroup.h"
#include "storage/settingsfileio.h"
#include "tform1.h"
#include "tform1form.h"

namespace zr58 {

FileController::FileController(TForm1& window, const QString& preferencesFolder)
    : QObject(&window), m_window(window), m_preferences(preferencesFolder) {
    connect(&m_recent, &RecentFiles::changed, this, &FileController::showRecentFiles);
}

Preferences FileController::preferencesOfWindow() const {
    const Ui::TForm1* form = m_window.form();
    Preferences preferences;
    preferences.cntMode = form->radioTimeOnly->isChecked() ? 1 : 0;
    // No list item is chosen while a taximeter's unlisted currency is shown.
    preferences.lang = qMax(0, form->comboCurrency->currentIndex());
    preferences.isOnes = form->radioTarifResolution->itemIndex();
    return preferences;
}

void FileController::applyPreferences(const Preferences& preferences) {
    Ui::TForm1* form = m_window.form();
    {
        const QSignalBlocker quiet(form->comboCurrency);  // the currency applies at showing
        form->comboCurrency->setCurrentIndex(preferences.lang);
    }
    if (preferences.cntMode == 1) {
        form->radioTimeOnly->setChecked(true);
    } else if (form->radioTimeOnly->isChecked()) {
        form->radioDistAndWaitTime->setChecked(true);
    }
    m_window.IsOnes = preferences.isOnes == 1;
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
        ShowMessage(&m_window, QStringLiteral("Ошибка сохранения параметров программы"),
                    m_window.windowTitle(), MessageIcon::Error);
        return;
    }
    if (!outcome.badValues.isEmpty()) {
        QStringList keys;
        for (const BadPreference& bad : outcome.badValues) {
            keys << QStringLiteral("%1=%2").arg(bad.key, bad.value);
        }
        ShowMessage(&m_window,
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
        ShowMessage(&m_window,
                    head + QStringLiteral("Файл оставлен без изменений, параметры программы "
                                          "не сохранены."),
                    m_window.windowTitle(), MessageIcon::Error);
    } else {
        ShowMessage(&m_window,
                    head + QStringLiteral("Взяты значения по умолчанию, файл оставлен без "
                                          "изменений."),
                    m_window.windowTitle(), MessageIcon::Warning);
    }
}

bool FileController::LoadSettingsFile(const QString& path) {
    switch (zr58::LoadSettingsFile(path, m_window.settings(), m_window.FwVersion)) {
        case LoadOutcome::CannotOpen:
            ShowMessage(&m_window, QStringLiteral("Не удалось открыть файл"),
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
    return zr58::SaveSettingsFile(path, m_window.settings(), m_window.FwVersion);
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
    const bool accepted = RunModal(dialog) == QDialog::Accepted;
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
        ShowMessage(&m_window, QStringLiteral("Файл поврежден"), m_window.windowTitle(),
                    MessageIcon::Error);
    }
}

void FileController::mnuSaveFileClick() {
    const std::optional<QString> chosen = chooseFile(m_window.dlgSaveFile());
    if (!chosen) return;
    const QString path = WithSettingsFileSuffix(*chosen);
    if (SaveSettingsFile(path)) {
        ShowMessage(&m_window, QStringLiteral("Настройки таксометра сохранены в файл"),
                    m_window.windowTitle(), MessageIcon::Information);
    } else {
        ShowMessage(&m_window, QStringLiteral("Не удалось сохранить настройки таксометра в файл"),
                    m_window.windowTitle(), MessageIcon::Error);
    }
}

void FileController::OpenRecentFile(const RecentEntry& entry) {
    if (LoadSettingsFile(entry.path)) {
        showOrigin(entry.path);
    } else {
        m_recent.removeClicked(entry);
    }
}

void FileController::showRecentFiles() {
    QMenu* menu = m_window.form()->mnuFile;
    for (QAction* old : m_recentActions) {
        menu->removeAction(old);
        old->deleteLater();  // one of them may be the entry being clicked
    }
    m_recentActions.clear();
    if (m_recent.separatorShown() && !m_recentSeparator) m_recentSeparator = menu->addSeparator();
    for (const RecentEntry& entry : m_recent.entries()) {
        QAction* action = menu->addAction(entry.menuText());
        connect(action, &QAction::triggered, this, [this, entry] { OpenRecentFile(entry); });
        m_recentActions << action;
    }
}

}  // namespace zr58
