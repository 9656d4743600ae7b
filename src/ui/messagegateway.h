#pragma once
// The one way the window talks to the user in boxes: every message box goes through
// showMessage and every modal dialog through runModal. Tests replace both with
// functions that record what would be shown and answer without a person.

#include <QMessageBox>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace zr58 {

enum class MessageIcon { None, Information, Warning, Error, Question };

struct MessageRecord {
    QWidget* owner = nullptr;
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::None;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Receives the box instead of the user and returns the button "pressed".
using MessageInterceptor = std::function<int(const MessageRecord&)>;
// Runs a dialog instead of its modal loop and returns the dialog's result code.
using ModalRunner = std::function<int(QDialog*)>;

// Shows a modal box and returns the QMessageBox::StandardButton that closed it.
int showMessage(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon,
                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// Shows a dialog modally (QDialog::exec) and returns its result code.
int runModal(QDialog* dialog);

// An empty function restores the real boxes and dialogs.
void setMessageInterceptor(MessageInterceptor interceptor);

// With nobody at the screen (the production mode) no box waits for a person: each one
// becomes one line on standard error, "caption: text", and is answered with its default
// button (Ok when it has none). An interceptor still comes first.
void setUnattended(bool on);
// The line an unattended box writes, without its line end.
QString unattendedLine(const QString& caption, const QString& text);
void setModalRunner(ModalRunner runner);

}  // namespace zr58
