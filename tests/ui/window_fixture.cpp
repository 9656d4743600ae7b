/*
 * Runs the main window in tests with no person at the screen. Two objects hook message boxes and
 * modal dialogs for as long as they live, so they must exist before the action that opens one.
 * Windows are built from options that point at a scratch folder, then given a firmware number and
 * a settings block as if a device had been read. The remaining helpers read the result back from
 * the grid, the menu, the work copy or files on disk.
 */
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "ui/dialogforms.h"
#include "ui/tfrmedittrpoint.h"

namespace zr58::test {

// The hook captures this, so the log must stay at one address until the destructor clears the
// hook.
MessageLog::MessageLog() {
    setMessageInterceptor([this](const MessageRecord& record) {
        m_records.append(record);
        return static_cast<int>(QMessageBox::Ok);
    });
}

// Puts in an empty hook, not the previous one, so two logs must not overlap in life.
MessageLog::~MessageLog() { setMessageInterceptor({}); }

QStringList MessageLog::texts() const {
    QStringList out;
    for (const MessageRecord& record : m_records) out << record.text;
    return out;
}

DialogScript::DialogScript() {
    setModalRunner([this](QDialog* dialog) {
        ++m_runs;
        m_captions << dialog->windowTitle();
        // show() does not reset the result as exec() would, so a reused dialog could otherwise
        // report its earlier answer.
        dialog->setResult(QDialog::Rejected);
        dialog->show();
        // The step leaves the queue before it runs, so a dialog opened from inside it takes the
        // next step.
        if (!m_steps.isEmpty()) m_steps.takeFirst()(dialog);
        // accept() and reject() hide the dialog, so one still visible was left open by its step or
        // had none.
        if (dialog->isVisible()) dialog->reject();
        return dialog->result();
    });
}

DialogScript::~DialogScript() { setModalRunner({}); }

DialogScript::Step acceptTravelPoint(const QString& distance, const QString& price) {
    // Both texts are captured by value because the step runs only when the dialog opens.
    return [distance, price](QDialog* dialog) {
        auto* point = qobject_cast<TfrmEditTrPoint*>(dialog);
        point->form()->editDist->setText(distance);
        point->form()->editPrice->setText(price);
        point->form()->btnOK->click();
    };
}

WindowOptions testWindowOptions(const QString& preferencesFolder, std::optional<QString> port) {
    // One folder per process: windows opened without a folder of their own share preferences, and
    // all share the history.
    static QTemporaryDir scratch;
    WindowOptions options;
    options.preferencesFolder = preferencesFolder.isEmpty() ? scratch.path() : preferencesFolder;
    options.historyFolder = scratch.filePath(QStringLiteral("history"));
    options.port = std::move(port);
    options.cableFinder = [] { return std::optional<QString>(); };
    // Qt's file dialog keeps its history in the user's configuration folder otherwise.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, scratch.path());
    return options;
}

QProcessEnvironment programEnvironment(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    return environment;
}

std::unique_ptr<TForm1> openWindow() {
    auto window = std::make_unique<TForm1>(testWindowOptions());
    window->show();
    return window;
}

void showBlock(TForm1& window, uint16_t fw, const SettingsBlock& block) {
    window.state().FwVersion = fw;
    window.settings() = block;
    window.ShowSettingsBlock();
    window.keepShownSettings();  // a read is no edit
}

std::unique_ptr<TForm1> prepared(uint16_t fw, uint8_t flags) {
    return prepared(fw, flags, currentBlock());
}

std::unique_ptr<TForm1> prepared(uint16_t fw, uint8_t flags, SettingsBlock block) {
    auto window = openWindow();
    // Overwrites the flags in the by-value copy, so the caller's block keeps its own.
    block.setU8(Field::OptionFlags, flags);
    showBlock(*window, fw, block);
    return window;
}

SettingsBlock workCopy(TForm1& window, QString* errors) {
    SettingsEditor editor = window.shownEditor();
    // A copy, so building the fields into it leaves the window's settings as they were.
    SettingsBlock work = editor.state().settings;
    const QString text = editor.buildWorkCopy(work);
    if (errors) *errors = text;
    return work;
}

FileController& fileControllerOf(const TForm1& window) {
    return *window.findChild<FileController*>();
}

uint8_t TravelRowCount(const TForm1& window) {
    const QTableWidget* grid = window.form()->TravelGrid;
    int row = 0;
    while (row < grid->rowCount() && !grid->item(row, 0)->text().isEmpty()) ++row;
    // Counts from 1: with two filled rows the loop stops at index 2 and gives 3; a full grid gives
    // its row count plus one.
    return static_cast<uint8_t>(row + 1);
}

QStringList gridRows(const TForm1& window) {
    const QTableWidget* grid = window.form()->TravelGrid;
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c) cells << grid->item(r, c)->text();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

std::unique_ptr<TForm1> openWindowIn(const QString& preferencesFolder, bool shown) {
    auto window = std::make_unique<TForm1>(testWindowOptions(preferencesFolder));
    if (shown) window->show();
    return window;
}

DialogScript::Step chooseFile(const QString& path, QStringList* questions) {
    return [path, questions](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        // Another kind of dialog is left open here, and the modal runner then cancels it.
        if (!files) return;
        // The dialog's own question runs a real modal box inside accept().
        QTimer::singleShot(0, files, [questions] {
            // Queued before accept(), this runs in the question's own event loop while accept() is
            // blocked. If nothing was asked, it finds no message box and does nothing.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            if (questions) *questions << box->text();
            box->button(QMessageBox::Yes)->click();
        });
        files->selectFile(path);
        dialog->accept();  // QFileDialog's own accept() checks the name like a click on its button
    };
}

QStringList fileMenuTexts(const TForm1& window) {
    QStringList texts;
    for (const QAction* item : window.form()->mnuFile->actions())
        texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
    return texts;
}

QAction* recentMenuItem(const TForm1& window, int digit) {
    // The trailing space keeps digit 1 from matching an entry that starts with "&10".
    const QString prefix = QStringLiteral("&%1 ").arg(digit);
    for (QAction* item : window.form()->mnuFile->actions())
        if (item->text().startsWith(prefix)) return item;
    return nullptr;
}

QByteArray settingsFileOf(char kind, const SettingsBlock& block) {
    QByteArray file = QByteArray("ZR") + kind;
    file += block.region(Regions::Tariff);
    // Kinds are cumulative: '1' stops after the tariff, '2' adds options and travel points, and
    // any other character also gets the extra region.
    if (kind == '1') return file;
    file += block.region(Regions::Option) + block.region(Regions::TravelPoints);
    if (kind == '2') return file;
    return file + block.region(Regions::Extra);
}

QByteArray readFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed open skips the write, and the file is closed on return, so a test can read it back
    // at once.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

}  // namespace zr58::test
