#include "messagegateway.h"

#include <QDialog>
#include <cstdio>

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

bool& Unattended() {
    static bool unattended = false;
    return unattended;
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
    if (Unattended()) {
        std::fprintf(stderr, "%s\n", UnattendedLine(caption, text).toLocal8Bit().constData());
        std::fflush(stderr);
        return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok;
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

void SetUnattended(bool on) { Unattended() = on; }

QString UnattendedLine(const QString& caption, const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return caption + QStringLiteral(": ") + line;
}

}  // namespace zr58
