// The three modal dialogs: captions, controls, default and cancel buttons, the input
// focus on showing, and the plain values they hand back.

#include <QtTest>

#include "ui/dialogforms.h"
#include "ui/tfrmchangepassword.h"
#include "ui/tfrmedittrpoint.h"
#include "ui/tfrmenterpassword.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

// The dialogs are taken from a real TForm1, since that is where they live between uses. They are
// opened with show() and not exec(), so each test keeps control, can press keys and buttons itself
// and reads result() straight afterwards. No taximeter is involved.
class DialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The travel point test types "2,5" and "12,3", which need the decimal comma.
    void initTestCase() { useRussianNumbers(); }

    void enterPasswordDialog();
    void changePasswordDialog();
    void travelPointDialog();
};

// Checks the form as built, then the three ways out: the default button accepts, the other button
// and Escape reject.
void DialogsTest::enterPasswordDialog() {
    TForm1 window(testWindowOptions());
    TfrmEnterPassword* dialog = window.frmEnterPassword();
    Ui::TfrmEnterPassword* ui = dialog->form();
    QCOMPARE(dialog->objectName(), QStringLiteral("frmEnterPassword"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Введите пароль"));
    QCOMPARE(ui->editPassword->echoMode(), QLineEdit::Password);
    // The form starts with asterisks in the field. They are real text, so the field has to be
    // emptied before a password is typed, or the letters would join them.
    QCOMPARE(ui->editPassword->text(), QStringLiteral("********"));
    QCOMPARE(ui->btnOK->text(), QStringLiteral("Принять"));
    QVERIFY(ui->btnOK->isDefault());
    QCOMPARE(ui->Button1->text(), QStringLiteral("Выход"));

    dialog->setPassword(QString());
    dialog->show();
    QCOMPARE(dialog->focusWidget(), ui->editPassword);
    QTest::keyClicks(ui->editPassword, QStringLiteral("secret7"));
    QCOMPARE(dialog->password(), QStringLiteral("secret7"));
    ui->btnOK->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    dialog->show();
    ui->Button1->click();
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    dialog->show();
    // The button above already left Rejected behind, and show() does not reset the result. Setting
    // Accepted first makes sure that the Rejected below comes from Escape.
    dialog->setResult(QDialog::Accepted);
    QTest::keyClick(ui->editPassword, Qt::Key_Escape);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!dialog->isVisible());
}

// The dialog hands back the three texts as typed; "b" and "c" differ here and it still accepts.
// Comparing them is left to the code that uses the values.
void DialogsTest::changePasswordDialog() {
    TForm1 window(testWindowOptions());
    TfrmChangePassword* dialog = window.frmChangePassword();
    Ui::TfrmChangePassword* ui = dialog->form();
    QCOMPARE(dialog->objectName(), QStringLiteral("frmChangePassword"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Изменение пароля"));
    QCOMPARE(ui->Label1->text(), QStringLiteral("Старый пароль:"));
    QCOMPARE(ui->Label2->text(), QStringLiteral("Новый пароль:"));
    QCOMPARE(ui->Label3->text(), QStringLiteral("Повтор нового пароля:"));
    for (QLineEdit* e : {ui->editOldPassword, ui->editNewPassword, ui->editNewPasswordRepeat}) {
        QCOMPARE(e->echoMode(), QLineEdit::Password);
        QVERIFY(e->text().isEmpty());
    }
    QCOMPARE(ui->Button1->text(), QStringLiteral("Принять"));
    QVERIFY(ui->Button1->isDefault());
    QCOMPARE(ui->Button2->text(), QStringLiteral("Отмена"));

    dialog->show();
    QCOMPARE(dialog->focusWidget(), ui->editOldPassword);
    ui->editOldPassword->setText(QStringLiteral("a"));
    ui->editNewPassword->setText(QStringLiteral("b"));
    ui->editNewPasswordRepeat->setText(QStringLiteral("c"));
    const PasswordChangeInput values = dialog->values();
    QCOMPARE(values.oldPassword, QStringLiteral("a"));
    QCOMPARE(values.newPassword, QStringLiteral("b"));
    QCOMPARE(values.newPasswordRepeat, QStringLiteral("c"));
    // Return is pressed in the middle field, so it has to reach the default button from there and
    // not just move the focus.
    QTest::keyClick(ui->editNewPassword, Qt::Key_Return);  // Enter accepts
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // The dialog is reused, so old entries stay until clearFields() is called. The previous result
    // is Accepted, so the Rejected below can come only from the cancel button.
    dialog->clearFields();
    QVERIFY(dialog->values().oldPassword.isEmpty());
    dialog->show();
    ui->Button2->click();
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
}

// This dialog is found by its type among the window's children; the window owns it, so it must not
// be deleted here.
void DialogsTest::travelPointDialog() {
    TForm1 window(testWindowOptions());
    TfrmEditTrPoint* dialog = window.findChild<TfrmEditTrPoint*>();
    Ui::TfrmEditTrPoint* ui = dialog->form();
    QCOMPARE(dialog->objectName(), QStringLiteral("frmEditTrPoint"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Точка пути"));
    QCOMPARE(ui->Label17->text(), QStringLiteral("Начинается с"));
    QCOMPARE(ui->Label2->text(), QStringLiteral("км"));
    QCOMPARE(ui->Label1->text(), QStringLiteral("Базовая цена"));
    QCOMPARE(ui->lblRubKm->text(), QStringLiteral("руб./км"));
    QCOMPARE(ui->Label4->text(), QStringLiteral("Комментарий"));
    // isHidden is true only for a widget hidden explicitly. The dialog has not been shown yet, so
    // a test of isVisible would be false for every control and prove nothing.
    QVERIFY(ui->Label4->isHidden());
    QVERIFY(ui->editComment->isHidden());
    QCOMPARE(ui->btnOK->text(), QStringLiteral("Принять"));
    QVERIFY(ui->btnOK->isDefault());
    QCOMPARE(ui->btnCancel->text(), QStringLiteral("Отмена"));

    // Cancelling never validates; the hidden comment travels with an accepted point.
    MessageLog log;
    dialog->show();
    // A negative distance is typed so that any check made on Escape would show up as a message
    // box.
    ui->editDist->setText(QStringLiteral("-5"));
    QTest::keyClick(ui->editDist, Qt::Key_Escape);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QCOMPARE(log.count(), 0);
    dialog->show();
    ui->editDist->setText(QStringLiteral("2,5"));
    ui->editPrice->setText(QStringLiteral("12,3"));
    ui->editComment->setText(QStringLiteral("note"));
    // Both numbers come back in tenths: "2,5" km gives 25 and "12,3" gives 123. The comment is
    // returned unchanged although its field is hidden, so editing a point does not lose it.
    QTest::keyClick(ui->editPrice, Qt::Key_Return);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->values().PointDistance, uint16_t{25});
    QCOMPARE(dialog->values().PointPrice, uint16_t{123});
    QCOMPARE(dialog->values().PointComment, QStringLiteral("note"));
}

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
