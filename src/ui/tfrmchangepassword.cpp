/*
 * Hands back the three password texts as typed: nothing here compares the new password with its
 * repeat, so Accepted says only that the dialog was confirmed.
 */
#include "tfrmchangepassword.h"

#include "ui_tfrmchangepassword.h"

namespace zr58 {

TfrmChangePassword::TfrmChangePassword(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmChangePassword>()) {
    m_ui->setupUi(this);
    connect(m_ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmChangePassword::~TfrmChangePassword() = default;

PasswordChangeInput TfrmChangePassword::values() const {
    return {m_ui->editOldPassword->text(), m_ui->editNewPassword->text(),
            m_ui->editNewPasswordRepeat->text()};
}

void TfrmChangePassword::clearFields() {
    m_ui->editOldPassword->clear();
    m_ui->editNewPassword->clear();
    m_ui->editNewPasswordRepeat->clear();
}

void TfrmChangePassword::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A reused dialog would otherwise keep the focus where its last use left it.
    m_ui->editOldPassword->setFocus(Qt::OtherFocusReason);
}

}  // namespace zr58
