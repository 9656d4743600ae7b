#pragma once
// The window's side of settings files, preferences and the recent-files list: it runs
// the file dialogs, loads a file into the settings and shows it, builds the settings
// and saves them, keeps the recent entries at the end of the File menu, and moves the
// currency, count mode and resolution between the window and the preferences file.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/firmware.h"
#include "form/settingsconversion.h"
#include "session/servicerecords.h"
#include "storage/preferencesfile.h"
#include "storage/recentfiles.h"
#include "storage/serviceledger.h"
#include "storage/settingsfileio.h"
#include "storage/settingshistory.h"

class QFileDialog;

namespace zr58 {

class TForm1;

class FileController : public QObject {
    Q_OBJECT
public:
    FileController(TForm1& window, const QString& preferencesFolder);

    // Written when missing or when forced, read otherwise (then applied to the window).
    void SyncPreferences(bool forceWrite);
    QString preferencesPath() const { return m_preferences.path(); }

    // A file of the window's generation loads into the settings and is shown; one of
    // another generation is carried over field by field after the preview "Перенос
    // настроек" (fileFirmware: the firmware that saved it when known, else assumed).
    // CannotOpen has told "Не удалось открыть файл"; Refused (damaged) has told nothing.
    enum class FileLoad { Loaded, CannotOpen, Refused, Cancelled };
    // source names what is loaded in the preview ("Файл <name>" when empty).
    FileLoad loadFile(const QString& path, uint16_t fileFirmware = 0, const QString& source = {});
    bool LoadSettingsFile(const QString& path) { return loadFile(path) == FileLoad::Loaded; }
    bool SaveSettingsFile(const QString& path);
    void mnuOpenFileClick();
    // Loads the file as File > Open does once a file is chosen: shown and remembered as
    // a recent file, or the damaged-file box.
    void openFile(const QString& path);
    void mnuSaveFileClick();
    // The settings history of the connected taximeter (or of every taximeter) against
    // the window; an entry chosen there loads as a settings file does.
    void mnuHistoryClick();
    void mnuCompareFileClick();
    void mnuSaveSheetClick();
    // The protocol of the newest ledger record of this session's taximeter.
    void mnuSaveProtocolClick();
    std::optional<LedgerRecord> newestProtocolRecord() const;
    // Asks where, proposing the record's own name, and saves its protocol there.
    void saveProtocol(const LedgerRecord& record);
    // Where the settings history and the ledger are kept, for benches that share them: a
    // folder, or a database server by its URL; kept in the preferences (the URL never
    // with a password).
    void mnuHistoryFolderClick();
    // "Файл → Техник и мастерская...": kept in the preferences at once.
    void mnuServicePersonClick();
    const QString& historyFolder() const { return m_historyFolder; }
    const QString& historyUrl() const { return m_historyUrl; }
    // The server when one is chosen, else the folder (empty: the usual one).
    QString historyLocation() const;
    bool loadHistoryEntry(const HistoryEntry& entry);
    void saveHistoryEntryAs(const HistoryEntry& entry);
    // A recent entry clicked in the File menu: loaded, or dropped from the list.
    void openRecentFile(const RecentEntry& entry);

    RecentFiles& recentFiles() { return m_recent; }
    // Where the file dialogs open: the folder of the last file chosen, else of the newest
    // recent file, else the user's documents (the home folder when there is none).
    QString dialogFolder() const;

private:
    Preferences preferencesOfWindow() const;
    void applyPreferences(const Preferences& preferences);
    void showUnreadablePreferences(bool atClose);
    void showOrigin(const QString& path);
    bool replaceAsked(const QString& replacement);
    static QString fileReplacement(const QString& path);
    FileLoad loadChecked(const SettingsFileCheck& check, uint16_t fileFirmware,
                         const QString& shown);
    FileLoad convertFile(const QString& source, const QByteArray& bytes, SettingsFileKind kind,
                         uint16_t fileFirmware, QList<FirmwareChoice> choices = {});
    void showSaveToFileOutcome(bool saved);
    // Runs a file dialog in dialogFolder(); the chosen path, or nothing.
    std::optional<QString> chooseFile(QFileDialog* dialog, const QString& proposedName = {});
    // A new settings file's name: the serial number shown and today's date.
    QString proposedFileName() const;

    TForm1& m_window;
    PreferencesFile m_preferences;
    QString m_historyFolder;               // chosen by the user; empty: the usual one
    QString m_historyUrl;                  // the server chosen instead; empty: the folder
    ServicePerson m_person;                // set by the user, for the service ledger
    bool m_preferencesUnreadable = false;  // reported once; never written over
    RecentFiles m_recent;
    QString m_lastFolder;
    int m_chosenIsOnes = 0;  // the resolution last chosen where the firmware lets one choose
};

}  // namespace zr58
