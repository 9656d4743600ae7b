#include "tfrmedittrpoint.h"

#include "core/numbertext.h"
#include "editcheck.h"
#include "form/traveltable.h"
#include "messagegateway.h"
#include "ui_tfrmedittrpoint.h"

namespace zr58 {

TfrmEditTrPoint::TfrmEditTrPoint(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmEditTrPoint>()) {
    m_ui->setupUi(this);
    connect(m_ui->btnOK, &QPushButton::clicked, this, &TfrmEditTrPoint::accept);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TfrmEditTrPoint::reject);
}

TfrmEditTrPoint::~TfrmEditTrPoint() = default;

void TfrmEditTrPoint::setUnitText(const QString& text) { m_ui->lblRubKm->setText(text); }

void TfrmEditTrPoint::ResetTravelPointDialog() {
    setStartFixed(false);
    m_ui->editComment->clear();
    m_ui->editDist->setText(FormatTenths(0));
    m_ui->editPrice->setText(FormatPrice(0, m_isOnes));
}

void TfrmEditTrPoint::setStartFixed(bool fixed) {
    m_ui->editDist->setReadOnly(fixed);
    m_ui->editDist->setFocusPolicy(fixed ? Qt::NoFocus : Qt::StrongFocus);
    m_ui->editDist->setToolTip(
        fixed ? QStringLiteral("Первая точка пути всегда начинается с 0,0 км") : QString());
}

void TfrmEditTrPoint::setFields(const QString& distance, const QString& price) {
    m_ui->editDist->setText(distance);
    m_ui->editPrice->setText(price);
}

QString TfrmEditTrPoint::ValidateTravelPoint() {
    const TravelPointCheck check =
        checkTravelPoint(m_ui->editDist->text(), m_ui->editPrice->text(), m_isOnes);
    QString errors;
    if (auto distance = takeChecked(m_ui->editDist, check.distance, errors)) {
        // Each number is stored as soon as its own box passes, while a box that fails leaves the
        // earlier number in place. The two belong together only after an empty return.
        m_values.PointDistance = static_cast<uint16_t>(*distance);
    }
    if (auto price = takeChecked(m_ui->editPrice, check.price, errors)) {
        m_values.PointPrice = static_cast<uint16_t>(*price);
    }
    m_values.PointComment = m_ui->editComment->text();
    return errors;
}

void TfrmEditTrPoint::accept() {
    const QString errors = ValidateTravelPoint();
    if (!errors.isEmpty()) {
        showMessage(this, errors, windowTitle(), MessageIcon::Error);
        return;  // the dialog stays open
    }
    QDialog::accept();
}

void TfrmEditTrPoint::showEvent(QShowEvent* event) {
    markEdit(m_ui->editDist, true);
    markEdit(m_ui->editPrice, true);
    QDialog::showEvent(event);
    if (m_ui->editDist->isReadOnly()) m_ui->editPrice->setFocus(Qt::OtherFocusReason);
}

}  // namespace zr58
