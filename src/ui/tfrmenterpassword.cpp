/*
 * Shows one password box and the name of the asking port; the text goes back exactly as typed,
 * with no check here that the box is filled.
 */
#include "tfrmenterpassword.h"

#include "ui_tfrmenterpassword.h"

namespace zr58 {

TfrmEnterPassword::TfrmEnterPassword(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmEnterPassword>()) {
    m_ui->setupUi(this);
    connect(m_ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->Button1, &QPushButton::clicked, this, &QDialog::reject);
    // The caption shows whole beside the title bar's buttons.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 160);
}

TfrmEnterPassword::~TfrmEnterPassword() = default;

QString TfrmEnterPassword::password() const { return m_ui->editPassword->text(); }

void TfrmEnterPassword::setPassword(const QString& text) { m_ui->editPassword->setText(text); }

void TfrmEnterPassword::setPort(const QString& port) {
    m_ui->lblPort->setText(QStringLiteral("Пароль спрашивает таксометр на порту %1").arg(port));
}

void TfrmEnterPassword::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Typing can start at once on each show, even when a button had the focus at the end of the
    // last use.
    m_ui->editPassword->setFocus(Qt::OtherFocusReason);
}

}  // namespace zr58
