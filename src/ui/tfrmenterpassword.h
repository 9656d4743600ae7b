#pragma once
// Asks for the taximeter's password at login. The caller clears the box before
// showing and takes the typed text after "Принять".

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmEnterPassword;
}

namespace zr58 {

class TfrmEnterPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEnterPassword(QWidget* parent = nullptr);
    ~TfrmEnterPassword() override;

    Ui::TfrmEnterPassword* form() const { return m_ui.get(); }

    QString password() const;
    void setPassword(const QString& text);
    // Which port's taximeter asks.
    void setPort(const QString& port);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TfrmEnterPassword> m_ui;
};

}  // namespace zr58
