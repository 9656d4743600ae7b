#pragma once
// Shared helpers of the window tests: Russian number texts, a recorder for message
// boxes, a script that answers modal dialogs, and a shown main window.

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/settingsblock.h"
#include "editor_fixture.h"
#include "ui/dialogforms.h"
#include "ui/filecontroller.h"
#include "ui/messagegateway.h"
#include "ui/tform1.h"
#include "ui/tform1form.h"
#include "ui/tfrmedittrpoint.h"

class QAction;

namespace zr58::test {

// Records every message box while alive; each box is answered with Ok.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    const QList<MessageRecord>& records() const { return m_records; }
    QStringList texts() const;
    int count() const { return static_cast<int>(m_records.size()); }
    const MessageRecord& last() const { return m_records.last(); }
    void clear() { m_records.clear(); }

private:
    QList<MessageRecord> m_records;
};

// Answers modal dialogs in order while alive. A step fills the shown dialog and
// accepts or rejects it; a dialog still open after its step is cancelled, as a person
// would after a refusal. Without a step the dialog is cancelled.
class DialogScript {
public:
    using Step = std::function<void(QDialog*)>;

    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    void then(Step step) { m_steps.append(std::move(step)); }
    int runs() const { return m_runs; }
    QStringList captions() const { return m_captions; }

private:
    QList<Step> m_steps;
    QStringList m_captions;
    int m_runs = 0;
};

// A step that types into the travel point dialog and presses "Принять".
DialogScript::Step acceptTravelPoint(const QString& distance, const QString& price);

// Options for a window under test: its preferences in preferencesFolder (a scratch
// folder of this process when empty), its settings history in that scratch folder, and
// either the given port or a cable search that
// finds nothing, so that no test reads the user's preferences or opens a real cable. Qt's
// own user settings (the file dialog's history) go to the scratch folder too.
WindowOptions testWindowOptions(const QString& preferencesFolder = {},
                                std::optional<QString> port = std::nullopt);

// The environment for a program under test: this process's own, with the home, the
// configuration folder and the data folder in `home`, so that the program never reads or
// writes the user's preferences or settings history.
QProcessEnvironment programEnvironment(const QString& home);

// A main window after start-up, shown (so gated for 4.1).
std::unique_ptr<TForm1> openWindow();

// Puts a block into the window as a device read would and shows it.
void showBlock(TForm1& window, uint16_t fw, const SettingsBlock& block);

// A window showing `block` (with the given option flags) on the given firmware.
std::unique_ptr<TForm1> prepared(uint16_t fw, uint8_t flags = kTenthsResolutionBit);
std::unique_ptr<TForm1> prepared(uint16_t fw, uint8_t flags, SettingsBlock block);

// The window's fields built into a copy of its settings; the error lines in *errors.
SettingsBlock workCopy(TForm1& window, QString* errors = nullptr);

// The window's side of files and preferences.
FileController& fileControllerOf(const TForm1& window);
// The number of the first unused row of the travel grid.
uint8_t TravelRowCount(const TForm1& window);

// Texts of the travel grid, row by row ("1|0,0|10,0"), for used and unused rows.
QStringList gridRows(const TForm1& window);

// A main window after start-up whose preferences file lives in preferencesFolder.
std::unique_ptr<TForm1> openWindowIn(const QString& preferencesFolder, bool shown = true);

// A step that types path into a file dialog and confirms it. A question the dialog asks
// itself (replacing an existing file) is answered "Yes" and its text added to *questions.
DialogScript::Step chooseFile(const QString& path, QStringList* questions = nullptr);

// The File menu's item texts in order, a separator as "-".
QStringList fileMenuTexts(const TForm1& window);
// The File menu's recent entry shown with "&<digit> ", or null.
QAction* recentMenuItem(const TForm1& window, int digit);

// A settings file of the given kind ('1', '2' or '3') holding the sections of block.
QByteArray settingsFileOf(char kind, const SettingsBlock& block);

// Whole content of a file (empty when it cannot be read); writing replaces the file.
QByteArray readFileBytes(const QString& path);
bool writeFileBytes(const QString& path, const QByteArray& bytes);

}  // namespace zr58::test
