// Moves the settings form between the editor and the widgets. The editor decides; this
// file only copies texts, choices, visibility and captions, and shows the messages.

#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include "core/numbertext.h"
#include "editcheck.h"
#include "form/resolutionnotice.h"
#include "form/settingrows.h"
#include "form/settingslisting.h"
#include "messagegateway.h"
#include "tform1.h"
#include "tfrmedittrpoint.h"
#include "ui_tform1.h"

namespace zr58 {

void TForm1::readForm() { readFormInto(m_editor.form()); }

// Writes into whichever form it is given, so the same copying serves the editor's own form in
// readForm and separate copies in widgetForm and recheckRejected. A field whose widget is not
// found keeps its value, and the travel table is not read, since the grid only displays it.
void TForm1::readFormInto(SettingsForm& f) const {
    for (const FormTextBox& box : FormTextBoxes()) {
        if (auto* edit = findChild<QLineEdit*>(QLatin1String(box.name)))
            f.*box.member = edit->text();
    }
    for (const FormCheckBox& box : FormCheckBoxes()) {
        if (auto* check = findChild<QCheckBox*>(QLatin1String(box.name))) {
            f.*box.member = check->isChecked();
        }
    }
    const Ui::TForm1* ui = m_ui.get();
    f.lblPriceWaitStepText = ui->lblPriceWaitStepText->text();
    f.radioCeil = ui->radioCeil->isChecked();
    f.radioTimeOnly = ui->radioTimeOnly->isChecked();
    f.radioTarifResolution = ui->radioTarifResolution->itemIndex();
    // No list item is chosen while a taximeter's unlisted currency is shown.
    if (ui->comboCurrency->currentIndex() >= 0) {
        // Without the test above, an index of -1 would be cast to 255 and replace the number the
        // taximeter reported.
        f.comboCurrency = static_cast<uint8_t>(ui->comboCurrency->currentIndex());
    }
}

// The form as the widgets hold it, without touching the editor's: the travel points and
// what no widget holds come from the editor.
SettingsForm TForm1::widgetForm() const {
    SettingsForm f = m_editor.form();
    readFormInto(f);
    return f;
}

// The reference is to the editor's live form, which later reads and edits change. A caller that
// wants to alter it first takes a copy, as applyPreferences does.
const SettingsForm& TForm1::currentForm() {
    readForm();
    return m_editor.form();
}

SettingsEditor TForm1::shownEditor() {
    readForm();
    return m_editor;
}

void TForm1::showForm(const SettingsForm& form) {
    // Replaces the whole form, so text typed since the last readForm is lost unless the given form
    // was made from currentForm.
    m_editor.form() = form;
    renderForm();
}

void TForm1::renderForm() {
    const SettingsForm& f = m_editor.form();
    Ui::TForm1* ui = m_ui.get();
    // The program's own changes raise no handlers: the editor has followed them already.
    const QSignalBlocker quietRound(ui->chkIsRound);
    // Both blockers last until the method returns and so cover the setters further down.
    const QSignalBlocker quietResolution(ui->radioTarifResolution);
    for (const FormTextBox& box : FormTextBoxes()) {
        auto* edit = findChild<QLineEdit*>(QLatin1String(box.name));
        // Equal text is left alone because setText moves the cursor to the end and clears the undo
        // history.
        if (edit && edit->text() != f.*box.member) edit->setText(f.*box.member);
    }
    for (const FormCheckBox& box : FormCheckBoxes()) {
        if (auto* check = findChild<QCheckBox*>(QLatin1String(box.name))) {
            check->setChecked(f.*box.member);
        }
    }
    ui->lblPriceWaitStepText->setText(f.lblPriceWaitStepText);
    (f.radioCeil ? ui->radioCeil : ui->radioRound)->setChecked(true);
    (f.radioTimeOnly ? ui->radioTimeOnly : ui->radioDistAndWaitTime)->setChecked(true);
    ui->radioTarifResolution->setItemIndex(f.radioTarifResolution);

    // Must come before the currency is chosen: it may refill the list, which loses the choice.
    applyGating(f.gating);
    QComboBox* combo = ui->comboCurrency;
    // With three items, currency 3 gives -1 and the box shows no choice. readFormInto then leaves
    // the number in the form, so it survives the round trip.
    combo->setCurrentIndex(f.comboCurrency < combo->count() ? f.comboCurrency : -1);
    showCurrencyUnit();
    renderTravelGrid();
    scheduleEditMark();
}

void TForm1::applyGating(const FormGating& gating) {
    Ui::TForm1* ui = m_ui.get();
    // The switches that follow the form's own choices apply from the design state on.
    for (const GatingSwitch& entry : gatingSwitches()) {
        if (!entry.beforeFirmware && !gating.firmwareApplied) continue;
        auto* widget = findChild<QWidget*>(QLatin1String(entry.widget));
        const bool on = gating.*entry.flag;
        switch (entry.kind) {
            case SwitchKind::Visible:
                widget->setVisible(on);
                break;
            case SwitchKind::Enabled:
                widget->setEnabled(on);
                break;
            case SwitchKind::TabVisible:
                // The widget here is the page itself. Hiding a tab keeps its index, so indexOf
                // finds the page again when it is to be shown.
                ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(widget), on);
                break;
        }
    }
    // Until a firmware has been applied, the captions and the currency list below keep their
    // design contents.
    if (!gating.firmwareApplied) return;
    ui->mnuChangePassword->setEnabled(gating.btnChangePassword);
    ui->lblWaitPrice->setText(gating.lblWaitPrice);
    ui->editPriceWait->setAccessibleName(gating.lblWaitPrice);

    QComboBox* combo = ui->comboCurrency;
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    // An unchanged list is not refilled, which spares the current choice. When it is refilled,
    // signals are blocked because clear and addItems change the current index on their own.
    if (items != gating.comboCurrencyItems) {
        const QSignalBlocker quiet(combo);
        combo->clear();
        combo->addItems(gating.comboCurrencyItems);
    }
}

// The unit labels keep their design texts until a currency is first applied.
void TForm1::showCurrencyUnit() {
    Ui::TForm1* ui = m_ui.get();
    const QString& unit = state().CurrencyUnit;
    if (unit.isEmpty()) return;
    for (QLabel* label : {ui->lblRub, ui->lblRub2, ui->lblRub3, ui->lblRub4}) label->setText(unit);
    const QString perKm = unit + QStringLiteral("/км");
    const QString perMinute = unit + QStringLiteral("/мин.");
    ui->lblRubKm->setText(perKm);
    ui->lblRubKm2->setText(perKm);
    ui->lblRubMin->setText(perMinute);
    ui->lblRubMin2->setText(perMinute);
    m_frmEditTrPoint->setUnitText(perKm);
    if (QTableWidgetItem* header = ui->TravelGrid->horizontalHeaderItem(2)) {
        header->setText(QStringLiteral("Базовая цена, ") + perKm);
    }
}

void TForm1::renderTravelGrid() {
    QTableWidget* grid = m_ui->TravelGrid;
    const TravelTable& travel = m_editor.form().TravelGrid;
    const bool isOnes = state().IsOnes;
    // The table counts its rows from 1 and the grid from 0. Unused rows are written as empty text,
    // so a point that was removed also disappears from the grid.
    for (int row = 1; row <= TravelTable::kMaxRows; ++row) {
        const bool used = travel.inUse(row);
        const TravelPoint point = travel.row(row);
        grid->item(row - 1, 0)->setText(used ? QString::number(row) : QString());
        grid->item(row - 1, 1)->setText(used ? FormatTenths(point.distance) : QString());
        grid->item(row - 1, 2)->setText(used ? FormatPrice(point.price, isOnes) : QString());
    }
}

void TForm1::showMarks() {
    for (const FieldMark& mark : m_editor.takeMarks()) {
        if (auto* edit = findChild<QLineEdit*>(mark.name)) markEdit(edit, mark.accepted);
    }
}

void TForm1::showMarksAndMessages() {
    // The colours go on first, so the rejected boxes are already red while a message is up.
    showMarks();
    for (const QString& message : m_editor.takeMessages()) showError(message);
}

void TForm1::showError(const QString& text) {
    showMessage(this, text, caption(), MessageIcon::Error);
}

// --- the window's steps -----------------------------------------------------------------

void TForm1::ApplyFirmwareGating() {
    edit([this] { m_editor.ApplyFirmwareGating(); });
    m_ui->PageControl1->setCurrentWidget(m_ui->tabMain);
}

void TForm1::ShowSettingsBlock() {
    edit([this] { m_editor.ShowSettingsBlock(); });
    m_ui->PageControl1->setCurrentWidget(m_ui->tabMain);
}

void TForm1::ShowCounters() {
    edit([this] { m_editor.ShowCounters(); });
}

void TForm1::showIdentification(const std::optional<QString>& serial,
                                const std::optional<QString>& crc) {
    // An absent value leaves its box as it is; a present one replaces the text, even when it is
    // empty.
    edit([&] {
        if (serial) m_editor.form().editSerialNum = *serial;
        if (crc) m_editor.form().editCRC = *crc;
    });
}

bool TForm1::BuildSettingsBlock() {
    const bool built = edit([this] { return m_editor.BuildSettingsBlock(); });
    // Comes after the edit step because the box is found by its red colour, not from the build's
    // result.
    if (!built) showFirstRejected();
    return built;
}

// The first red box in the window's order, on whatever page it is, takes the focus.
void TForm1::showFirstRejected() {
    for (const FormTextBox& box : FormTextBoxes()) {
        auto* edit = findChild<QLineEdit*>(QLatin1String(box.name));
        if (!edit || !isMarkedRejected(edit)) continue;
        QTabWidget* pages = m_ui->PageControl1;
        for (int i = 0; i < pages->count(); ++i) {
            // The page is switched before the focus is set, so the box is visible when it receives
            // it. A box outside the pages leaves the current page alone.
            if (pages->widget(i)->isAncestorOf(edit)) pages->setCurrentIndex(i);
        }
        edit->setFocus(Qt::OtherFocusReason);
        // With the whole text selected, typing replaces the rejected value at once.
        edit->selectAll();
        return;
    }
}

// A red box turns back as soon as its value passes its check.
void TForm1::recheckRejected(QLineEdit* edit) {
    if (!isMarkedRejected(edit)) return;
    // The check runs on copies of the editor and the settings, so the marks and messages it raises
    // do not reach the window and the real block stays unchanged.
    SettingsEditor check = m_editor;
    readFormInto(check.form());
    SettingsBlock work = settings();
    check.buildWorkCopy(work);
    // The trial build checks the other fields too, but only an accepting mark for this box is
    // used. Typing therefore never turns a box red, and other red boxes wait for their own
    // recheck.
    for (const FieldMark& mark : check.takeMarks()) {
        if (mark.name == edit->objectName() && mark.accepted) markEdit(edit, true);
    }
}

void TForm1::UpdateTariffResolution() {
    edit([this] { m_editor.UpdateTariffResolution(); });
}

// A switch that cuts digits off says which values changed, in the status bar.
void TForm1::radioTarifResolutionClick() {
    // The click has turned the choice already; the boxes still hold the old resolution's
    // values.
    SettingsEditor was = shownEditor();
    was.form().radioTarifResolution =
        was.state().IsOnes ? SettingsForm::kWholeUnitsItem : SettingsForm::kTenthsItem;
    const QList<ListedField> before = listSettings(was);
    UpdateTariffResolution();
    const RadioGroup* choice = m_ui->radioTarifResolution;
    const QAbstractButton* chosen = choice->button(choice->itemIndex());
    const QString text = resolutionLossText(before, listSettings(shownEditor()),
                                            chosen ? chosen->text() : QString());
    if (!text.isEmpty()) {
        showNotice(text);
    } else if (!m_resolutionNotice.isEmpty() && notice() == m_resolutionNotice) {
        showNotice(QString());
    }
    m_resolutionNotice = text;
}

void TForm1::ApplyCurrency(uint8_t index) {
    edit([&] { m_editor.ApplyCurrency(index); });
}

void TForm1::comboCurrencyChange(int index) {
    // An index of -1 means that no item is chosen, as renderForm leaves it for an unlisted
    // currency; it must not be applied as a currency.
    if (index >= 0) ApplyCurrency(static_cast<uint8_t>(index));
}

void TForm1::UpdateRoundingControls() {
    edit([this] { m_editor.UpdateRoundingControls(); });
}

void TForm1::chkIsRoundClick() { UpdateRoundingControls(); }

void TForm1::btnCalcWaitPriceClick() {
    // The editor returns the reason as text, and an empty text means the price was calculated.
    const QString error = edit([this] { return m_editor.calcWaitPrice(); });
    if (!error.isEmpty()) showMessage(this, error, kApplicationTitle, MessageIcon::Error);
}

}  // namespace zr58
