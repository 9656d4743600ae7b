/*
 * Shows what a transfer of settings between firmwares would do, before the user agrees to it. The
 * caller hands in a conversion function and the firmwares the source may come from; the dialog
 * runs the function for the selected one, keeps the result in m_conversion and builds the heading,
 * the table and the state of the transfer button from it. Each change of the selection repeats
 * this from the start. Accepting only closes the dialog: nothing here writes settings to the
 * window or the device.
 */
#include "conversiondialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "historydialog.h"

namespace zr58 {

namespace {

// Stands in a cell whose side of the transfer has no value to show.
const QString kMissing = QStringLiteral("—");

// An empty value gives the dash alone, without the unit, so a bare unit never appears in a cell.
QString withUnit(const QString& value, const QString& unit) {
    if (value.isEmpty()) return kMissing;
    return unit.isEmpty() ? value : value + QLatin1Char(' ') + unit;
}

// For a carried field the reason replaces the plain wording, while for one left out it is appended
// after the colon.
QString fateText(const ConvertedField& field) {
    switch (field.fate) {
        case FieldFate::Carried:
            return field.reason.isEmpty() ? QStringLiteral("переносится") : field.reason;
        case FieldFate::LeftOut:
            return QStringLiteral("не переносится: ") + field.reason;
        case FieldFate::Kept:
            return QStringLiteral("остается как в окне");
    }
    // Reached only by a fate outside the three above. The switch has no default, so a compiler can
    // warn when a new fate is added.
    return {};
}

}  // namespace

// Keeps the order of the list, which decides the fallback choice. It runs while the arguments of
// the delegated constructor are built, before any member exists, so it must use none.
QList<FirmwareChoice> TfrmConvertSettings::choicesOf(const QList<uint16_t>& firmwares) {
    QList<FirmwareChoice> choices;
    for (const uint16_t fw : firmwares) choices.append({fw, FirmwareVersionText(fw)});
    return choices;
}

TfrmConvertSettings::TfrmConvertSettings(const QString& source, const QList<uint16_t>& firmwares,
                                         uint16_t assumed, Convert convert, QWidget* parent)
    : TfrmConvertSettings(source, choicesOf(firmwares), assumed, std::move(convert), parent) {}

// convert is called before this constructor returns and again on every change of firmware, so
// whatever it refers to must be ready now and outlive the dialog.
TfrmConvertSettings::TfrmConvertSettings(const QString& source,
                                         const QList<FirmwareChoice>& choices, uint16_t assumed,
                                         Convert convert, QWidget* parent)
    : QDialog(parent), m_convert(std::move(convert)), m_source(source) {
    setObjectName(QStringLiteral("TfrmConvertSettings"));
    setWindowTitle(QStringLiteral("Перенос настроек"));

    m_lblConversion = new QLabel(this);
    m_lblConversion->setObjectName(QStringLiteral("lblConversion"));
    m_lblConversion->setWordWrap(true);

    auto* lblFileFirmware = new QLabel(QStringLiteral("Файл сохранен на прошивке:"), this);
    m_comboFileFirmware = new QComboBox(this);
    m_comboFileFirmware->setObjectName(QStringLiteral("comboFileFirmware"));
    for (const FirmwareChoice& choice : choices)
        m_comboFileFirmware->addItem(choice.text, QVariant::fromValue(uint(choice.firmware)));
    // findData gives -1 when assumed is not among the choices, and max turns that into the first
    // entry: with choices 10 and 20, assumed 20 selects index 1 and assumed 30 selects index 0.
    // The number is looked up as uint because it was stored as uint.
    m_comboFileFirmware->setCurrentIndex(
        std::max(0, m_comboFileFirmware->findData(QVariant::fromValue(uint(assumed)))));
    m_comboFileFirmware->setEnabled(choices.size() > 1);
    lblFileFirmware->setBuddy(m_comboFileFirmware);

    m_gridConversion = new QTableWidget(0, 4, this);
    m_gridConversion->setObjectName(QStringLiteral("gridConversion"));
    m_gridConversion->setHorizontalHeaderLabels(
        {QStringLiteral("Настройка"), QStringLiteral("В файле"),
         QStringLiteral("В окне после переноса"), QStringLiteral("Перенос")});
    m_gridConversion->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_gridConversion->setSelectionMode(QAbstractItemView::NoSelection);
    m_gridConversion->verticalHeader()->hide();
    m_gridConversion->setWordWrap(true);
    // Rows follow the widths the table gets once shown.
    m_gridConversion->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    showLabelsWhole(m_gridConversion);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* btnConvert =
        buttons->addButton(QStringLiteral("Перенести"), QDialogButtonBox::AcceptRole);
    btnConvert->setObjectName(QStringLiteral("btnConvert"));
    m_btnConvert = btnConvert;
    // An autoDefault button becomes the default one when it gets the focus, which would override
    // the default given to Cancel below.
    btnConvert->setAutoDefault(false);
    QPushButton* btnCancel =
        buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setDefault(true);  // Return never carries settings by accident
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* firmwareRow = new QHBoxLayout;
    firmwareRow->addWidget(lblFileFirmware);
    firmwareRow->addWidget(m_comboFileFirmware);
    firmwareRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblConversion);
    layout->addLayout(firmwareRow);
    layout->addWidget(m_gridConversion);
    layout->addWidget(buttons);
    resize(720, 520);

    // Connected only after the list is filled and the index set, so neither of these starts a
    // conversion while the dialog is half built.
    connect(m_comboFileFirmware, &QComboBox::currentIndexChanged, this, [this](int index) {
        showConversion(uint16_t(m_comboFileFirmware->itemData(index).toUInt()));
    });
    // The first conversion has to be started by hand, since no signal reached the handler; all
    // widgets it fills exist by now.
    showConversion(uint16_t(m_comboFileFirmware->currentData().toUInt()));
}

// Rebuilds everything that depends on the source firmware, so nothing from the previous choice
// remains.
void TfrmConvertSettings::showConversion(uint16_t fileFirmware) {
    // Replaces the previous result, which ends the life of any reference into it.
    m_conversion.emplace(m_convert(fileFirmware));
    // Equal file kinds mean that the generation alone does not explain the transfer, so the
    // heading needs the other wording below.
    const bool sameGeneration =
        FirmwareRules(fileFirmware).fileKind() == FirmwareRules(m_conversion->to).fileKind();
    // A single firmware is known (a history entry's), never assumed.
    const bool known = m_comboFileFirmware->count() == 1;
    QString made = known ? QStringLiteral("%1: настройки сделаны на прошивке %2 другого поколения")
                         : QStringLiteral("%1 сохранен для другого поколения прошивок (%2)");
    if (sameGeneration) {
        made = known ? QStringLiteral(
                           "%1: настройки сделаны на прошивке %2, которая хранит их "
                           "иначе")
                     : QStringLiteral(
                           "%1 хранит только поколение прошивок, а прошивки этого "
                           "поколения читают его по-разному (взята %2)");
    }
    // Both values go into one arg call, so a "%2" inside the source name stays as it is. The last
    // arg belongs to the second literal only, which has its own %1.
    m_lblConversion->setText(
        made.arg(m_source, FirmwareVersionText(fileFirmware)) +
        QStringLiteral(", а в окне — прошивка %1. Настройки переносятся по смыслу, а не байт за "
                       "байтом; после переноса их можно сохранить в таксометр как обычно.")
            .arg(FirmwareVersionText(m_conversion->to)));
    // Nothing that does not build is carried: the window refuses what zr58ctl refuses.
    m_btnConvert->setEnabled(m_conversion->ok());
    // The refusals are added to the text just set; as that text is written anew each time, they do
    // not pile up over several choices.
    if (!m_conversion->ok()) {
        QStringList lines;
        for (const Refusal& refusal : m_conversion->refusals) lines << refusal.line;
        m_lblConversion->setText(m_lblConversion->text() +
                                 QStringLiteral("\nНастройки не переносятся: ") +
                                 lines.join(QLatin1Char(' ')));
    }
    const QList<ConvertedField>& fields = m_conversion->fields;
    m_gridConversion->setRowCount(int(fields.size()));
    for (int row = 0; row < fields.size(); ++row) {
        const ConvertedField& field = fields.at(row);
        // A kept field shows no file value and one left out shows no resulting value, even if the
        // conversion filled them in; a carried field shows both.
        const QString before =
            field.fate == FieldFate::Kept ? kMissing : withUnit(field.before, field.unit);
        const QString after =
            field.fate == FieldFate::LeftOut ? kMissing : withUnit(field.after, field.unit);
        const QStringList cells = {field.label, before, after, fateText(field)};
        // The table owns its items and deletes the one a new item replaces, so refilling the rows
        // leaks nothing.
        for (int column = 0; column < cells.size(); ++column)
            m_gridConversion->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    widenToTable(this, m_gridConversion);
}

}  // namespace zr58
