// The travel points grid and its dialog. The rows live in the form's travel table,
// which keeps their order; the grid only shows them, and every refusal is one error box
// with the window's caption.

#include <QTableWidget>

#include "messagegateway.h"
#include "tform1.h"
#include "tfrmedittrpoint.h"
#include "ui_tform1.h"

namespace zr58 {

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
    dialog->setIsOnes(state().IsOnes);
    dialog->ResetTravelPointDialog();
    dialog->setWindowTitle(QStringLiteral("Новая точка пути"));
    if (runModal(dialog) != QDialog::Accepted) return;
    const TravelPointInput& input = dialog->values();
    edit([&] { m_editor.appendTravelPoint(input.PointDistance, input.PointPrice); });
}

void TForm1::btnEditTrPointClick() {
    const int row = selectedTravelRow();
    if (!m_editor.form().TravelGrid.inUse(row)) return;
    QTableWidget* grid = m_ui->TravelGrid;
    TfrmEditTrPoint* dialog = m_frmEditTrPoint;
    dialog->setIsOnes(state().IsOnes);
    dialog->setWindowTitle(QStringLiteral("Точка пути №") + grid->item(row - 1, 0)->text());
    dialog->setFields(grid->item(row - 1, 1)->text(), grid->item(row - 1, 2)->text());
    dialog->setStartFixed(row == 1);
    if (runModal(dialog) != QDialog::Accepted) return;
    const TravelPointInput& input = dialog->values();
    edit([&] { m_editor.editTravelPoint(row, input.PointDistance, input.PointPrice); });
}

void TForm1::btnDelTrPointClick() {
    const int row = selectedTravelRow();
    edit([&] { m_editor.deleteTravelRow(row); });
}

void TForm1::TravelGridDblClick() { btnEditTrPointClick(); }

}  // namespace zr58
