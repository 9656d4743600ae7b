#include "messagegateway.h"

#include <QDialog>

namespace zr58 {

namespace {

MessageInterceptor& Interceptor() {
    static MessageInterceptor interceptor;
    return interceptor;
}

ModalRunner& Runner() {
    static ModalRunner runner;
    return runner;
}

QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

int ShowMessage(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon,
                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    if (Interceptor()) {
        return Interceptor()(MessageRecord{owner, text, caption, icon, buttons, defaultButton});
    }
    QMessageBox box(BoxIcon(icon), caption, text, buttons, owner);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    return box.exec();
}

int RunModal(QDialog* dialog) {
    if (Runner()) return Runner()(dialog);
    return dialog->exec();
}

void SetMessageInterceptor(MessageInterceptor interceptor) {
    Interceptor() = std::move(interceptor);
}

void SetModalRunner(ModalRunner runner) { Runner() = std::move(runner); }

}  // namespace zr58
