/*
 * Lays out two dialogs that share one kind of button row and only hand back text; storing it is
 * left to the caller. Accept and reject go straight to QDialog's slots, so the caller has to check
 * the dialog's result before using values() or reason(). In the reason dialog, follow() decides
 * when the accept button may be pressed.
 */
#include "servicedialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zr58 {

namespace {

// Returns the box for the caller's layout and passes the accept button out through the reference,
// so that a dialog can enable or disable it later.
QDialogButtonBox* buttons(QDialog* dialog, const QString& acceptText, QPushButton*& accept) {
    auto* box = new QDialogButtonBox(dialog);
    accept = box->addButton(acceptText, QDialogButtonBox::AcceptRole);
    box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    accept->setDefault(true);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

}  // namespace

TfrmServicePerson::TfrmServicePerson(const ServicePerson& person, QWidget* parent)
    : QDialog(parent),
      m_technician(new QLineEdit(person.technician, this)),
      m_workshop(new QLineEdit(person.workshop, this)),
      m_accept(nullptr) {
    setWindowTitle(QStringLiteral("Техник и мастерская"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Записываются в журнал обслуживания при каждой работе с таксометром."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Техник:"), m_technician);
    form->addRow(QStringLiteral("Мастерская:"), m_workshop);
    layout->addLayout(form);
    layout->addWidget(buttons(this, QStringLiteral("Принять"), m_accept));
    m_technician->setMinimumWidth(280);
}

ServicePerson TfrmServicePerson::values() const {
    return {m_technician->text().trimmed(), m_workshop->text().trimmed()};
}

TfrmReason::TfrmReason(const QString& action, const QString& notice, QWidget* parent)
    : QDialog(parent),
      m_list(new QComboBox(this)),
      m_other(new QLineEdit(this)),
      m_notice(new QLabel(notice, this)),
      m_accept(nullptr) {
    setWindowTitle(QStringLiteral("Причина работ"));
    auto* layout = new QVBoxLayout(this);
    auto* what = new QLabel(action + QStringLiteral(". Причина (для журнала обслуживания):"), this);
    what->setWordWrap(true);
    layout->addWidget(what);
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("font-weight: bold"));
    m_notice->setVisible(!notice.isEmpty());
    layout->addWidget(m_notice);
    m_list->addItems(interventionReasons());
    layout->addWidget(m_list);
    m_other->setPlaceholderText(QStringLiteral("Опишите причину"));
    m_other->setMinimumWidth(320);
    layout->addWidget(m_other);
    layout->addWidget(buttons(this, QStringLiteral("Записать"), m_accept));
    // Connected only after the buttons exist: follow() uses m_accept, which is null until
    // buttons() has set it. The direct call below sets the first state, since the list was filled
    // before this connection.
    connect(m_list, &QComboBox::currentIndexChanged, this, &TfrmReason::follow);
    connect(m_other, &QLineEdit::textChanged, this, &TfrmReason::follow);
    follow();
}

// "Другое…" needs its text before the write may go.
void TfrmReason::follow() {
    // The free-text item is known by its place, the last one: with 5 items it is index 4. reason()
    // repeats this test, so both must change together.
    const bool other = m_list->currentIndex() == m_list->count() - 1;
    m_other->setEnabled(other);
    m_accept->setEnabled(!other || !m_other->text().trimmed().isEmpty());
}

QString TfrmReason::reason() const {
    // Text typed earlier stays in the disabled box when a listed reason is picked, so the box is
    // read only for the last item.
    if (m_list->currentIndex() == m_list->count() - 1) return m_other->text().trimmed();
    return m_list->currentText();
}

}  // namespace zr58
