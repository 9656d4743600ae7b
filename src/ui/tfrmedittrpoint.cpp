#include "tfrmedittrpoint.h"

#include "core/numbertext.h"
#include "editcheck.h"
#include "messagegateway.h"
#include "ui_tfrmedittrpoint.h"

namespace zr58 {

namespace {
constexpr uint16_t kMaxDistance = 65535;  // 6553,5 km
constexpr uint16_t kMaxPrice = 999;       // 999 units or 99,9 in tenths
const QString kDistanceTitle = QStringLiteral("Расстояние");
const QString kPriceTitle = QStringLiteral("Базовая цена пути");
}  // namespace

TfrmEditTrPoint::TfrmEditTrPoint(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmEditTrPoint>()) {
    m_ui->setupUi(this);
    connect(m_ui->btnOK, &QPushButton::clicked, this, &TfrmEditTrPoint::accept);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TfrmEditTrPoint::reject);
}

TfrmEditTrPoint::~TfrmEditTrPoint() = default;

void TfrmEditTrPoint::setUnitText(const QString& text) { m_ui->lblRubKm->setText(text); }

void TfrmEditTrPoint::ResetTravelPointDialog() {
    m_ui->editComment->clear();
    m_ui->editDist->setText(FormatTenths(0));
    m_ui->editPrice->setText(FormatPrice(0, m_isOnes));
}

void TfrmEditTrPoint::setFields(const QString& distance, const QString& price) {
    m_ui->editDist->setText(distance);
    m_ui->editPrice->setText(price);
}

QString TfrmEditTrPoint::ValidateTravelPoint() {
    QString errors;
    if (auto distance = EditTenths(m_ui->editDist, kDistanceTitle, 0, kMaxDistance, errors)) {
        m_values.PointDistance = static_cast<uint16_t>(*distance);
    }
    const auto price = m_isOnes ? EditInteger(m_ui->editPrice, kPriceTitle, 0, kMaxPrice, errors)
                                : EditTenths(m_ui->editPrice, kPriceTitle, 0, kMaxPrice, errors);
    if (price) m_values.PointPrice = static_cast<uint16_t>(*price);
    m_values.PointComment = m_ui->editComment->text();
    return errors;
}

void TfrmEditTrPoint::accept() {
    const QString errors = ValidateTravelPoint();
    if (!errors.isEmpty()) {
        ShowMessage(this, errors, windowTitle(), MessageIcon::Error);
        return;  // the dialog stays open
    }
    QDialog::accept();
}

void TfrmEditTrPoint::showEvent(QShowEvent* event) {
    MarkEdit(m_ui->editDist, true);
    MarkEdit(m_ui->editPrice, true);
    QDialog::showEvent(event);
}

}  // namespace zr58
