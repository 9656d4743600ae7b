// The travel points grid and its dialog. The rows live in a TravelTable that keeps
// their order; the grid only shows them, and every refusal is one error box with the
// window's caption.

#include <QTableWidget>
#include <cmath>
#include <utility>

#include "core/numbertext.h"
#include "messagegateway.h"
#include "tform1.h"
#include "tfrmedittrpoint.h"
#include "ui_tform1.h"

namespace zr58 {

namespace {

const QString kOrderMessage =
    QStringLiteral("Расстояние в таблице должно возрастать от записи к записи");
const QString kFullMessage = QStringLiteral("Достигнуто максимальное количество точек пути");
const QString kLastRowMessage = QStringLiteral("Минимум одна точка пути");
const QString kFirstRowMessage = QStringLiteral("Первый участок пути должен начинаться с 0,0 км");

uint16_t ToWord(double value) {
    return static_cast<uint16_t>(std::clamp<long long>(std::llround(value), 0, 0xFFFF));
}

TravelPoint PointOf(double distanceKm, double price, bool isOnes) {
    return {ToWord(distanceKm * 10), ToWord(isOnes ? price : price * 10)};
}

}  // namespace

void TForm1::renderTravelGrid() {
    QTableWidget* grid = m_ui->TravelGrid;
    for (int row = 1; row <= TravelTable::kMaxRows; ++row) {
        const bool used = m_travel.inUse(row);
        const TravelPoint point = m_travel.row(row);
        grid->item(row - 1, 0)->setText(used ? QString::number(row) : QString());
        grid->item(row - 1, 1)->setText(used ? FormatTenths(point.distance) : QString());
        grid->item(row - 1, 2)->setText(used ? FormatPrice(point.price, IsOnes) : QString());
    }
}

bool TForm1::SetTravelRow(int row, const QString& /*comment*/, double distance, double price) {
    if (m_travel.set(row, PointOf(distance, price, IsOnes)) == TravelOutcome::OrderBroken) {
        showError(kOrderMessage);
        return false;
    }
    renderTravelGrid();
    return true;
}

void TForm1::AppendTravelRow(const QString& /*comment*/, double distance, double price) {
    switch (m_travel.append(PointOf(distance, price, IsOnes))) {
        case TravelOutcome::TableFull:
            showError(kFullMessage);
            return;
        case TravelOutcome::OrderBroken:
            showError(kOrderMessage);
            return;
        default:
            renderTravelGrid();
            return;
    }
}

// Every travel point out of order is left out; the message is shown once per filling.
void TForm1::FillTravelGrid(const SettingsBlock& block) {
    m_travel.clear();
    m_travel.append(PointOf(0, PriceValue(block.u16(Field::BasePrice), IsOnes), IsOnes));
    bool refused = false;
    for (int entry = 0; entry < kTravelPointCount; ++entry) {
        const uint16_t start = block.u16(TravelStartDistOffset(entry));
        if (start == 0) break;
        const TravelPoint point = PointOf(
            TenthsValue(start), PriceValue(block.u16(TravelPriceOffset(entry)), IsOnes), IsOnes);
        if (m_travel.append(point) == TravelOutcome::OrderBroken) refused = true;
    }
    renderTravelGrid();
    if (refused) reportTravelOrder();
}

void TForm1::reportTravelOrder() {
    if (m_travelOrderHeld > 0) {
        m_travelOrderRefused = true;
        return;
    }
    showError(kOrderMessage);
}

void TForm1::holdTravelOrderMessage() {
    if (m_travelOrderHeld++ == 0) m_travelOrderRefused = false;
}

void TForm1::releaseTravelOrderMessage() {
    if (--m_travelOrderHeld > 0) return;
    if (std::exchange(m_travelOrderRefused, false)) showError(kOrderMessage);
}

int TForm1::selectedTravelRow() const {
    const QList<QTableWidgetSelectionRange> ranges = m_ui->TravelGrid->selectedRanges();
    int top = m_ui->TravelGrid->currentRow();
    for (const QTableWidgetSelectionRange& range : ranges) {
        if (top < 0 || range.topRow() < top) top = range.topRow();
    }
    return qMax(top, 0) + 1;
}

void TForm1::btnAddTrPointClick() {
    TfrmEditTrPoint* dialog = m_frmEditTrPoint;
    dialog->setIsOnes(IsOnes);
    dialog->ResetTravelPointDialog();
    dialog->setWindowTitle(QStringLiteral("Новая точка пути"));
    if (RunModal(dialog) != QDialog::Accepted) return;
    const TravelPointInput& input = dialog->values();
    AppendTravelRow(QString(), TenthsValue(input.PointDistance),
                    PriceValue(input.PointPrice, IsOnes));
}

void TForm1::btnEditTrPointClick() {
    const int row = selectedTravelRow();
    if (!m_travel.inUse(row)) return;
    QTableWidget* grid = m_ui->TravelGrid;
    TfrmEditTrPoint* dialog = m_frmEditTrPoint;
    dialog->setIsOnes(IsOnes);
    dialog->setWindowTitle(QStringLiteral("Точка пути №") + grid->item(row - 1, 0)->text());
    dialog->setFields(grid->item(row - 1, 1)->text(), grid->item(row - 1, 2)->text());
    if (RunModal(dialog) != QDialog::Accepted) return;
    const TravelPointInput& input = dialog->values();
    switch (m_travel.edit(row, PointOf(TenthsValue(input.PointDistance),
                                       PriceValue(input.PointPrice, IsOnes), IsOnes))) {
        case TravelOutcome::FirstRowNotAtZero:
            showError(kFirstRowMessage);
            break;
        case TravelOutcome::OrderBroken:
            showError(kOrderMessage);
            break;
        default:
            renderTravelGrid();
            break;
    }
}

void TForm1::btnDelTrPointClick() {
    const int row = selectedTravelRow();
    if (m_travel.remove(row) == TravelOutcome::LastRowKept) showError(kLastRowMessage);
    renderTravelGrid();
}

void TForm1::TravelGridDblClick() { btnEditTrPointClick(); }

}  // namespace zr58
