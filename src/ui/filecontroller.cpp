/*
 * Moves taximeter settings between the window and files, history entries and PDF documents, and
 * keeps the program's preferences. A load from a file or from the history passes through one
 * check, which either decodes the bytes straight into the window's settings block or sends them
 * through the conversion dialog when the layouts differ. The callers then name the origin of what
 * is shown, since the loading step does not. Saving goes the other way: the boxes are built into
 * the block first, and only a successful save moves the baseline against which edits count as
 * pending. History location and service person are handed to the device controller and written to
 * the preferences at once.
 */
#include "filecontroller.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "conversiondialog.h"
#include "core/settingsfile.h"
#include "devicecontroller.h"
#include "form/origintext.h"
#include "form/settingscomparison.h"
#include "form/settingsconversion.h"
#include "historydialog.h"
#include "historylocationdialog.h"
#include "messagegateway.h"
#include "report/protocolpage.h"
#include "report/protocolwriter.h"
#include "servicedialogs.h"
#include "settingssheet.h"
#include "storage/databaseaddress.h"
#include "storage/filereplace.h"
#include "storage/settingsfileio.h"
#include "tform1.h"
#include "tform1form.h"

namespace zr58 {

FileController::FileController(TForm1& window, const QString& preferencesFolder)
    : QObject(&window), m_window(window), m_preferences(preferencesFolder) {}

// Two sources are merged here: the mode, currency and resolution come from the window, while the
// history location and the service person come from the members, as the form does not hold them.
Preferences FileController::preferencesOfWindow() const {
    const SettingsForm& form = m_window.currentForm();
    Preferences preferences;
    preferences.cntMode = form.radioTimeOnly ? 1 : 0;
    // An unlisted currency a taximeter reported is kept as roubles.
    const bool listed = form.comboCurrency < form.gating.comboCurrencyItems.size();
    // An index is listed only below the number of items: with three currencies 0, 1 and 2 are
    // kept, and 3 is stored as 0.
    preferences.lang = listed ? form.comboCurrency : 0;
    // A choice the firmware forces (1.x, 2.5, 2.6) is not the technician's: the next start
    // without a taximeter shows the resolution chosen before.
    preferences.isOnes = FirmwareRules(m_window.state().FwVersion).resolutionSelectable()
                             ? form.radioTarifResolution
                             : m_chosenIsOnes;
    preferences.historyDir = m_historyFolder;
    preferences.historyUrl = m_historyUrl;
    preferences.technician = m_person.technician;
    preferences.workshop = m_person.workshop;
    return preferences;
}

// The currency is chosen in the list only; its unit follows at the next showing.
void FileController::applyPreferences(const Preferences& preferences) {
    // The present form is the starting point, so the fields that preferences do not cover keep
    // their values when it is shown again.
    SettingsForm form = m_window.currentForm();
    form.comboCurrency = static_cast<uint8_t>(preferences.lang);
    form.radioTimeOnly = preferences.cntMode == 1;
    m_window.state().IsOnes = preferences.isOnes == 1;
    // Remembered apart from the window's state, so that preferencesOfWindow can still save this
    // choice while a connected firmware forces another resolution.
    m_chosenIsOnes = preferences.isOnes == 1 ? 1 : 0;
    m_window.showForm(form);
    m_historyFolder = preferences.historyDir;
    m_historyUrl = preferences.historyUrl;
    // The folder and the URL must both be set before this call, because historyLocation() reads
    // the two to decide which one applies.
    m_window.device().useHistoryLocation(historyLocation());
    m_person = {preferences.technician, preferences.workshop};
    m_window.device().useServicePerson(m_person);
}

// One call either writes the window's preferences or brings the file's into the window;
// outcome.wrote tells which happened. An unreadable file or a failure returns early, so neither
// the window nor the remembered resolution changes. Bad values only cause a warning, and the rest
// of the sync goes on.
void FileController::SyncPreferences(bool forceWrite) {
    // A file that could not be read stays as it is for the whole run.
    if (m_preferencesUnreadable) return;
    // The struct goes in with the window's values, and what it holds after the call is what gets
    // applied when nothing was written.
    Preferences preferences = preferencesOfWindow();
    const SyncOutcome outcome =
        zr58::SyncPreferences(m_preferences, forceWrite, preferences, m_recent);
    if (outcome.unreadable) {
        // Set for the rest of the run: later calls, forced ones too, return at the top, so the
        // file is not overwritten and the message is not repeated.
        m_preferencesUnreadable = true;
        showUnreadablePreferences(outcome.wrote);
        return;
    }
    if (outcome.failed) {
        showMessage(&m_window, QStringLiteral("Ошибка сохранения параметров программы"),
                    m_window.caption(), MessageIcon::Error);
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
                    m_window.caption(), MessageIcon::Warning);
    }
    // After a write the window already shows these values, so they are applied only when the sync
    // did not write.
    if (!outcome.wrote) applyPreferences(preferences);
    // Under a firmware that forces the resolution this is the earlier choice coming back
    // unchanged; otherwise it is the one selected in the window.
    m_chosenIsOnes = preferences.isOnes;
}

void FileController::showUnreadablePreferences(bool atClose) {
    const QString head = QStringLiteral("Не удалось прочитать файл параметров программы %1.\n")
                             .arg(QDir::toNativeSeparators(m_preferences.path()));
    if (atClose) {
        showMessage(&m_window,
                    head + QStringLiteral("Файл оставлен без изменений, параметры программы "
                                          "не сохранены."),
                    m_window.caption(), MessageIcon::Error);
    } else {
        showMessage(&m_window,
                    head + QStringLiteral("Взяты значения по умолчанию, файл оставлен без "
                                          "изменений."),
                    m_window.caption(), MessageIcon::Warning);
    }
}

// Loads into the window but leaves the origin and the recent list to the caller, who knows what a
// success or failure means for them. An empty source gives the title "Файл " and the file's name,
// which the conversion dialog shows.
FileController::FileLoad FileController::loadFile(const QString& path, uint16_t fileFirmware,
                                                  const QString& source) {
    return loadChecked(
        inspectSettingsFile(path), fileFirmware,
        source.isEmpty() ? QStringLiteral("Файл ") + QFileInfo(path).fileName() : source);
}

// What was read of a file, or of a history entry, is all that is loaded.
FileController::FileLoad FileController::loadChecked(const SettingsFileCheck& check,
                                                     uint16_t fileFirmware, const QString& shown) {
    // A reference, not a copy: the plain decoding below writes directly into the window's own
    // settings block.
    EditorState& state = m_window.state();
    // Another layout's bytes never go into the block: its fields are carried. A file that
    // does not say its layout is carried when the layouts of its generation read it
    // differently on this firmware.
    if (check.complete() && state.FwVersion != 0) {
        // A firmware of 0 means unknown. For the window it skips conversion altogether; for the
        // file it leaves only the generation to compare, and then the possible layouts. A history
        // entry brings its own firmware, so its layout is compared directly.
        const SettingsFileKind kind = *check.kind;
        if (crossesGeneration(kind, state.FwVersion) ||
            (fileFirmware != 0 && crossesLayout(fileFirmware, state.FwVersion)))
            return convertFile(shown, check.bytes, kind, fileFirmware);
        if (fileFirmware == 0) {
            // An empty list means that no choice of firmware is needed, and the bytes go on to the
            // plain decoding. Otherwise these same choices are what the dialog offers.
            const QList<FirmwareChoice> choices =
                fileLayoutChoices(check.bytes, kind, state.FwVersion);
            if (!choices.isEmpty()) return convertFile(shown, check.bytes, kind, 0, choices);
        }
    }
    // This failure gets its own box here. A refused file is returned without one, so the caller
    // has to tell the user.
    if (check.outcome == LoadOutcome::CannotOpen) {
        showMessage(&m_window, QStringLiteral("Не удалось открыть файл"),
                    QStringLiteral("Загрузка настроек таксометра из файла"), MessageIcon::Error);
        return FileLoad::CannotOpen;
    }
    if (decodeSettingsFile(check.bytes, state.settings, state.FwVersion) != DecodeStatus::Loaded)
        return FileLoad::Refused;
    // The boxes are filled from the block first and then taken as the baseline; the other way
    // round the baseline would be the previous contents, and the loaded file would look like
    // pending edits.
    m_window.ShowSettingsBlock();
    m_window.keepShownSettings();
    return FileLoad::Loaded;
}

FileController::FileLoad FileController::convertFile(const QString& source, const QByteArray& bytes,
                                                     SettingsFileKind kind, uint16_t fileFirmware,
                                                     QList<FirmwareChoice> choices) {
    // A copy taken before the dialog opens, so each firmware tried in it is compared with the same
    // state of the window.
    const SettingsEditor window = m_window.shownEditor();
    // A known firmware gives a list of one, for which the dialog offers no choice. An unknown one
    // gives the firmwares of the file's generation, unless the caller has already narrowed them.
    if (choices.isEmpty()) {
        choices = TfrmConvertSettings::choicesOf(fileFirmware != 0 ? QList<uint16_t>{fileFirmware}
                                                                   : firmwaresOfKind(kind));
    }
    const uint16_t assumed = fileFirmware != 0 ? fileFirmware : assumedFirmwareFor(kind);
    // Runs anew for each firmware the dialog shows. It holds the bytes and the window's copy by
    // reference, which is valid because the dialog is modal and ends inside this function; it must
    // not be kept any longer.
    const auto convert = [&bytes, &window](uint16_t fw) {
        // The file alone, over neutral settings: nothing of the window reads as the file's.
        const std::optional<SettingsEditor> file =
            editorForFile(bytes, fw, SettingsEditor::headless());
        return convertSettings(*file, window);
    };
    TfrmConvertSettings dialog(source, choices, assumed, convert, &m_window);
    // Nothing in the window has been touched up to here, so cancelling needs no undoing.
    if (runModal(&dialog) != QDialog::Accepted) return FileLoad::Cancelled;
    // This refers to a result owned by the dialog, so it has to be used before the function
    // returns.
    const SettingsEditor& result = dialog.conversion().result;
    m_window.state() = result.state();
    m_window.showForm(result.form());
    // What was carried is what the file holds in this firmware's terms: the new baseline.
    m_window.keepShownSettings();
    return FileLoad::Loaded;
}

// Returns false when the boxes cannot be built into a settings block, and then the file is not
// touched.
bool FileController::SaveSettingsFile(const QString& path) {
    if (!m_window.BuildSettingsBlock()) return false;
    // The qualifier is needed: inside the class the bare name finds this one-argument member,
    // which hides the free function.
    return zr58::SaveSettingsFile(path, m_window.settings(), m_window.state().FwVersion);
}

void FileController::showOrigin(const QString& path) { m_window.setOrigin(fileOrigin(path)); }

// Edits in no taximeter and no file are replaced only when the technician agrees.
bool FileController::replaceAsked(const QString& replacement) {
    // With no pending edits the answer is yes without a question. The box defaults to "Нет", so a
    // stray Enter keeps the edits.
    if (!m_window.hasPendingEdits()) return true;
    return showMessage(&m_window,
                       QStringLiteral("В окне есть изменения, не записанные ни в таксометр, ни в "
                                      "файл.\nЗаменить их %1?")
                           .arg(replacement),
                       m_window.caption(), MessageIcon::Question,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// The phrase is in the instrumental case because it completes the question "Заменить их ...?" in
// replaceAsked.
QString FileController::fileReplacement(const QString& path) {
    return QStringLiteral("настройками из файла ") + QFileInfo(path).fileName();
}

// The first folder that still exists wins: the one last used, that of the first recent file, the
// documents folder, and at last the home folder. A folder that was deleted or sits on a removed
// drive is passed over.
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

QString FileController::proposedFileName() const {
    return proposedSettingsFileName(m_window.form()->editSerialNum->text(),
                                    m_window.state().FwVersion, QDate::currentDate());
}

std::optional<QString> FileController::chooseFile(QFileDialog* dialog,
                                                  const QString& proposedName) {
    // The folder is set before the name, so that the proposed name is taken within it.
    dialog->setDirectory(dialogFolder());
    if (!proposedName.isEmpty()) dialog->selectFile(proposedName);
    const bool accepted = runModal(dialog) == QDialog::Accepted;
    // The selection is read before dropFileDialogs, since the dialog belongs to the window and its
    // pointer is not to be used after that call.
    const QStringList chosen = dialog->selectedFiles();
    m_window.dropFileDialogs();
    if (!accepted || chosen.isEmpty()) return std::nullopt;
    // Only an accepted choice moves the starting folder; a cancelled dialog leaves it alone.
    m_lastFolder = QFileInfo(chosen.constFirst()).absolutePath();
    return chosen.constFirst();
}

void FileController::mnuOpenFileClick() {
    const std::optional<QString> chosen = chooseFile(m_window.dlgOpenFile());
    if (chosen) openFile(*chosen);
}

// The question comes before loading, because a successful load replaces the boxes. The file joins
// the recent list only once it is loaded, and a cancelled conversion ends without a further
// message.
void FileController::openFile(const QString& path) {
    if (!replaceAsked(fileReplacement(path))) return;
    switch (loadFile(path)) {
        case FileLoad::Loaded:
            showOrigin(path);
            m_recent.add(path);
            break;
        case FileLoad::CannotOpen:
        case FileLoad::Refused:
            showMessage(&m_window, kDamagedFileText, m_window.caption(), MessageIcon::Error);
            break;
        case FileLoad::Cancelled:
            break;
    }
}

void FileController::mnuSaveFileClick() {
    const std::optional<QString> chosen = chooseFile(m_window.dlgSaveFile(), proposedFileName());
    if (!chosen) return;
    // The suffix is settled once, so that the file written and the origin shown have the same
    // path.
    const QString path = withSettingsFileSuffix(*chosen);
    const bool saved = SaveSettingsFile(path);
    if (saved) {
        // Done only after a successful save: if it failed, the edits must stay pending, or a later
        // load would replace them without asking.
        m_window.keepShownSettings();
        // In the file now; the connected taximeter may hold other values (the mark says so).
        showOrigin(path);
    }
    showSaveToFileOutcome(saved);
}

void FileController::showSaveToFileOutcome(bool saved) {
    if (saved) {
        showMessage(&m_window, QStringLiteral("Настройки таксометра сохранены в файл"),
                    m_window.caption(), MessageIcon::Information);
    } else {
        showMessage(&m_window, QStringLiteral("Не удалось сохранить настройки таксометра в файл"),
                    m_window.caption(), MessageIcon::Error);
    }
}

void FileController::mnuHistoryClick() {
    const TaximeterSession& session = m_window.device().session();
    // The hooks let the dialog compare, save and list records without knowing the window. They run
    // only while it is open, and the session they refer to outlives it.
    HistoryDialogHooks hooks;
    hooks.changes = [this, &session](const HistoryEntry& entry) {
        return compareSettingsFile(m_window.shownEditor(), session.history().entryBytes(entry),
                                   entry.firmware);
    };
    hooks.saveAs = [this](const HistoryEntry& entry) { saveHistoryEntryAs(entry); };
    hooks.records = [&session](const QString& serial) { return session.ledger().records(serial); };
    hooks.saveProtocol = [this](const LedgerRecord& record) { saveProtocol(record); };
    TfrmSettingsHistory dialog(session.history(), session.keptSerial(), hooks, &m_window);
    if (runModal(&dialog) != QDialog::Accepted) return;
    const std::optional<HistoryEntry> entry = dialog.chosenEntry();
    // Asked after the dialog has closed; with "Нет" the chosen entry is dropped and the window
    // stays as it was.
    if (entry && replaceAsked(QStringLiteral("записью истории от ") + entryColumns(*entry).first()))
        loadHistoryEntry(*entry);
}

// The URL takes precedence whenever it is set, even if a folder is remembered too. Going back to a
// folder therefore requires clearing the URL.
QString FileController::historyLocation() const {
    return m_historyUrl.isEmpty() ? m_historyFolder : m_historyUrl;
}

void FileController::mnuHistoryFolderClick() {
    const TaximeterSession& session = m_window.device().session();
    // The folder in use, else the one chosen last, else the usual one.
    const QString usual =
        isDatabaseUrl(session.historyLocation())
            ? (m_historyFolder.isEmpty() ? SettingsHistory::defaultRoot() : m_historyFolder)
            : session.historyLocation();
    // The dialog opens on the server choice when a URL is in use, with the folder still passed in
    // for a change back.
    TfrmHistoryLocation place(usual, m_historyUrl, !m_historyUrl.isEmpty(), &m_window);
    if (runModal(&place) != QDialog::Accepted) return;
    if (place.serverChosen()) {
        // The folder is not cleared, so it can be proposed again when the user later leaves the
        // server.
        m_historyUrl = place.url();
        m_window.device().useHistoryLocation(m_historyUrl);
        // Kept at once: the window may end without writing its preferences.
        SyncPreferences(true);
        // A server that cannot be used, or not reached now, is told of at once: a
        // mistyped address is seen before the first taximeter.
        const QString problem = session.historyProblem().isEmpty() ? session.history().problem()
                                                                   : session.historyProblem();
        // This is only a warning: the address is already in use and stays chosen, so a server that
        // is down for the moment need not be entered again.
        if (!problem.isEmpty()) {
            showMessage(&m_window,
                        QStringLiteral("История настроек на сервере %1 недоступна: %2")
                            .arg(shownLocation(m_historyUrl), problem),
                        m_window.caption(), MessageIcon::Warning);
        }
        return;
    }
    QFileDialog* dialog = m_window.dlgHistoryFolder();
    // Starts from the history's own folder instead of dialogFolder(), and m_lastFolder is not
    // updated: choosing where the history lives does not move the dialogs for settings files.
    dialog->setDirectory(usual);
    const bool accepted = runModal(dialog) == QDialog::Accepted;
    const QStringList chosen = dialog->selectedFiles();
    m_window.dropFileDialogs();
    if (!accepted || chosen.isEmpty()) return;
    m_historyFolder = QDir::cleanPath(chosen.constFirst());
    // Without this historyLocation() would go on returning the server, and the saved preferences
    // would bring it back at the next start.
    m_historyUrl.clear();
    m_window.device().useHistoryLocation(m_historyFolder);
    // Kept at once: the window may end without writing its preferences.
    SyncPreferences(true);
}

void FileController::mnuServicePersonClick() {
    TfrmServicePerson dialog(m_person, &m_window);
    if (runModal(&dialog) != QDialog::Accepted) return;
    // Set before SyncPreferences, which collects the technician and the workshop from this member.
    m_person = dialog.values();
    m_window.device().useServicePerson(m_person);
    SyncPreferences(true);
}

// Takes the same path as a file, but with the firmware known from the entry. Returns true only
// when the window now shows the entry; a cancelled conversion gives false without a message.
bool FileController::loadHistoryEntry(const HistoryEntry& entry) {
    const FileLoad load =
        loadChecked(inspectSettingsBytes(m_window.device().session().history().entryBytes(entry)),
                    entry.firmware,
                    QStringLiteral("Запись истории таксометра %1 от %2")
                        .arg(serialTitle(entry.serial), entryColumns(entry).first()));
    if (load == FileLoad::Cancelled) return false;
    if (load != FileLoad::Loaded) {
        showMessage(&m_window, kDamagedFileText, m_window.caption(), MessageIcon::Error);
        return false;
    }
    // The origin has a later effect: DeviceController records a save of settings that came from a
    // history entry as a restore, not as an ordinary write.
    m_window.setOrigin(historyOrigin(entry.serial, entry.path, entry.when));
    return true;
}

// Copies the entry's stored bytes without passing them through the window, so the boxes, the
// origin and the baseline stay as they are.
void FileController::saveHistoryEntryAs(const HistoryEntry& entry) {
    const std::optional<QString> chosen = chooseFile(m_window.dlgSaveFile());
    if (!chosen) return;
    const QByteArray bytes = m_window.device().session().history().entryBytes(entry);
    // Empty bytes count as a failure, and the order of the test keeps an existing target file from
    // being replaced with nothing.
    showSaveToFileOutcome(!bytes.isEmpty() &&
                          replaceFileContent(withSettingsFileSuffix(*chosen), bytes));
}

// Only compares: the window is not changed, so pending edits need no question here and take part
// in the comparison.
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
        showMessage(&m_window, kDamagedFileText, m_window.caption(), MessageIcon::Error);
        return;
    }
    TfrmCompareFile dialog(*chosen, *comparison, &m_window);
    runModal(&dialog);
}

// The sheet shows the window as it is, edits included: what the technician hands over,
// headed so when the connected taximeter does not hold it.
void FileController::mnuSaveSheetClick() {
    QFileDialog* dialog = m_window.dlgSaveFile();
    // The dialog for settings files is borrowed for a PDF; chooseFile drops it afterwards,
    // together with this title, filter and suffix.
    dialog->setWindowTitle(QStringLiteral("Сохранить лист настроек"));
    dialog->setNameFilters({QStringLiteral("Документы PDF (*.pdf)")});
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    QString proposed = proposedFileName();
    // Only the part from the last dot is replaced, so "a.b.zrs" becomes "a.b.pdf". The length
    // given reaches past the end, and QString stops at the end of the text.
    proposed.replace(proposed.lastIndexOf(QLatin1Char('.')), proposed.size(),
                     QStringLiteral(".pdf"));
    const std::optional<QString> chosen = chooseFile(dialog, proposed);
    if (!chosen) return;
    if (writeSettingsSheet(*chosen, sheetOfWindow(m_window))) {
        showMessage(&m_window, QStringLiteral("Лист настроек сохранен в файл"), m_window.caption(),
                    MessageIcon::Information);
    } else {
        showMessage(&m_window, QStringLiteral("Не удалось сохранить лист настроек в файл"),
                    m_window.caption(), MessageIcon::Error);
    }
}

// Gives nothing when the session has no kept serial number; mnuSaveProtocolClick then ends without
// opening a dialog.
std::optional<LedgerRecord> FileController::newestProtocolRecord() const {
    const TaximeterSession& session = m_window.device().session();
    const std::optional<QString> serial = session.keptSerial();
    if (!serial) return std::nullopt;
    return session.ledger().newest(*serial);
}

void FileController::mnuSaveProtocolClick() {
    if (const std::optional<LedgerRecord> record = newestProtocolRecord()) saveProtocol(*record);
}

// Serves both the menu, with the newest record, and the history dialog, with the record picked
// there.
void FileController::saveProtocol(const LedgerRecord& record) {
    QFileDialog* dialog = m_window.dlgSaveFile();
    dialog->setWindowTitle(QStringLiteral("Сохранить протокол работ"));
    dialog->setNameFilters({QStringLiteral("Документы PDF (*.pdf)")});
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    const std::optional<QString> chosen = chooseFile(dialog, protocolFileName(record));
    if (!chosen) return;
    const QByteArray pdf = protocolPdf(protocolPageOf(record));
    // QSaveFile writes to a temporary file and replaces the target only at commit. An empty PDF, a
    // failed open or a short write stops the chain before that, and an earlier protocol of the
    // same name survives.
    QSaveFile file(*chosen);
    const bool saved = !pdf.isEmpty() && file.open(QIODevice::WriteOnly) &&
                       file.write(pdf) == pdf.size() && file.commit();
    showMessage(&m_window,
                saved ? QStringLiteral("Протокол работ сохранен в файл")
                      : QStringLiteral("Не удалось сохранить протокол работ в файл"),
                m_window.caption(), saved ? MessageIcon::Information : MessageIcon::Error);
}

// Differs from openFile in its care of the list: a loaded entry is not added again, and one that
// cannot be opened or read is taken out.
void FileController::openRecentFile(const RecentEntry& entry) {
    if (!replaceAsked(fileReplacement(entry.path))) return;
    switch (loadFile(entry.path)) {
        case FileLoad::Loaded:
            showOrigin(entry.path);
            break;
        case FileLoad::CannotOpen:  // "Не удалось открыть файл" was said
            m_recent.removeClicked(entry);
            break;
        case FileLoad::Refused:
            m_recent.removeClicked(entry);
            showMessage(&m_window,
                        QStringLiteral("Файл %1 поврежден, он убран из списка последних файлов")
                            .arg(QDir::toNativeSeparators(entry.path)),
                        m_window.caption(), MessageIcon::Error);
            break;
        // A cancelled conversion says nothing against the file, so its entry stays in the list.
        case FileLoad::Cancelled:
            break;
    }
}

}  // namespace zr58
