/*
 * Routes message boxes and modal dialogs through replaceable functions held in process-wide state.
 * A message goes to the interceptor if one is installed, else to standard error in unattended
 * mode, else to a real box. A dialog has two ways: the installed runner or its own exec.
 */
#include "messagegateway.h"

#include <QDialog>
#include <cstdio>

namespace zr58 {

namespace {

// Created on first use, so it can be set at any point of start-up. An empty function tests as
// false and means none is installed.
MessageInterceptor& installedInterceptor() {
    static MessageInterceptor interceptor;
    return interceptor;
}

ModalRunner& installedRunner() {
    static ModalRunner runner;
    return runner;
}

bool& unattended() {
    static bool unattended = false;
    return unattended;
}

QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        // Leaves the switch for the common return, which gives a box without an icon.
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

int showMessage(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon,
                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    if (installedInterceptor()) {
        return installedInterceptor()(
            MessageRecord{owner, text, caption, icon, buttons, defaultButton});
    }
    if (unattended()) {
        std::fprintf(stderr, "%s\n", unattendedLine(caption, text).toLocal8Bit().constData());
        std::fflush(stderr);
        // A Yes/No box with No as default is answered No; NoButton stands for no default and gives
        // Ok.
        return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok;
    }
    QMessageBox box(boxIcon(icon), caption, text, buttons, owner);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    return box.exec();
}

int runModal(QDialog* dialog) {
    if (installedRunner()) return installedRunner()(dialog);
    return dialog->exec();
}

void setMessageInterceptor(MessageInterceptor interceptor) {
    installedInterceptor() = std::move(interceptor);
}

void setModalRunner(ModalRunner runner) { installedRunner() = std::move(runner); }

void setUnattended(bool on) { unattended() = on; }

// Line breaks in the text become spaces to keep one message on one line: caption "C" with text
// "A\nB" gives "C: A B".
QString unattendedLine(const QString& caption, const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return caption + QStringLiteral(": ") + line;
}

}  // namespace zr58
