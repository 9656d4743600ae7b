#pragma once
// The two small dialogs of the service ledger. "Техник и мастерская": who serves the
// taximeters at this bench, set once and kept in the preferences. "Причина работ": why
// the taximeter is written, asked in the save step (a short list, "Другое…" with a text),
// with a warning when the change needs the taximeter verified again. Each hands back a
// value; "Отмена" changes nothing.

#include <QDialog>
#include <QString>

#include "session/servicerecords.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zr58 {

class TfrmServicePerson : public QDialog {
    Q_OBJECT
public:
    explicit TfrmServicePerson(const ServicePerson& person, QWidget* parent = nullptr);
    ServicePerson values() const;

    QLineEdit* technicianEdit() const { return m_technician; }
    QLineEdit* workshopEdit() const { return m_workshop; }
    QPushButton* acceptButton() const { return m_accept; }

private:
    QLineEdit* m_technician;
    QLineEdit* m_workshop;
    QPushButton* m_accept;
};

class TfrmReason : public QDialog {
    Q_OBJECT
public:
    // action: what is about to happen ("Запись настроек в таксометр"); notice: told above
    // the choice (the need for a new verification), empty for none.
    TfrmReason(const QString& action, const QString& notice, QWidget* parent = nullptr);
    // The chosen reason; "Другое…" gives its text.
    QString reason() const;

    QComboBox* reasonList() const { return m_list; }
    QLineEdit* otherEdit() const { return m_other; }
    QLabel* noticeLabel() const { return m_notice; }
    QPushButton* acceptButton() const { return m_accept; }

private:
    void follow();

    QComboBox* m_list;
    QLineEdit* m_other;
    QLabel* m_notice;
    QPushButton* m_accept;
};

}  // namespace zr58
