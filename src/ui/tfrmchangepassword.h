#pragma once
// Asks for the old password and the new one twice. The caller clears the boxes before
// showing and takes the three texts after "Принять".

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class TfrmChangePassword;
}

namespace zr58 {

struct PasswordChangeInput {
    QString oldPassword;
    QString newPassword;
    QString newPasswordRepeat;
};

class TfrmChangePassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChangePassword(QWidget* parent = nullptr);
    ~TfrmChangePassword() override;

    Ui::TfrmChangePassword* form() const { return m_ui.get(); }

    PasswordChangeInput values() const;
    void clearFields();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TfrmChangePassword> m_ui;
};

}  // namespace zr58
