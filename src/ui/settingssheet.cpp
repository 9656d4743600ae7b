/*
 * Turns what the window shows into a PDF in three steps: sheetOfWindow() takes a snapshot,
 * sheetHtml() renders it as HTML, and writeSettingsSheet() converts that and saves it. The last
 * two steps read only the snapshot, so edits made in the window after it do not reach the paper.
 * Each field is placed by finding the control that shows it and then the tab page that holds the
 * control.
 */
#include "settingssheet.h"

#include <QLocale>
#include <QSaveFile>
#include <QTabWidget>
#include <algorithm>

#include "core/firmware.h"
#include "form/origintext.h"
#include "form/settingrows.h"
#include "report/onepagepdf.h"
#include "tform1.h"
#include "ui_tform1.h"

namespace zr58 {

namespace {

// The control that shows a listed field; the travel points are the table's.
QWidget* controlOf(TForm1& window, const ListedField& field) {
    if (field.key.startsWith(QLatin1String("travel_point"))) return window.form()->TravelGrid;
    for (const SettingRow& row : settingRows()) {
        if (row.key && field.key == QLatin1String(row.key) && row.widget) {
            return window.findChild<QWidget*>(QLatin1String(row.widget));
        }
    }
    // Null for a field without a named control; sheetOfWindow() then puts it on the first page.
    return nullptr;
}

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

void dropUnusedRounding(QList<ListedField>& fields) {
    // Only a listed rounding field whose value is not true counts as off; when the field is
    // absent, the step and mode stay.
    const bool off = std::any_of(fields.cbegin(), fields.cend(), [](const ListedField& f) {
        return f.key == QLatin1String("rounding") && !f.json.toBool();
    });
    if (!off) return;
    fields.removeIf([](const ListedField& f) {
        return f.key == QLatin1String("rounding_step") || f.key == QLatin1String("rounding_mode");
    });
}

SettingsSheet sheetOfWindow(TForm1& window) {
    const SettingsEditor editor = window.shownEditor();
    SettingsSheet sheet;
    const std::optional<QString> connected = window.connectedSerial();
    sheet.notice = sheetNotice(window.origin(), connected, window.heldByTaximeter());
    sheet.identified = connected.has_value();
    sheet.serial = editor.form().editSerialNum.trimmed();
    sheet.firmware = FirmwareVersionText(editor.state().FwVersion);
    sheet.made = QDateTime::currentDateTime();
    const QTabWidget* pages = window.form()->PageControl1;
    // One group per tab, empty ones included, so that a page number is also its index in groups.
    // The empty groups may go only after the fields are placed, or the indexes would shift.
    for (int i = 0; i < pages->count(); ++i) sheet.groups.append({pages->tabText(i), {}});
    QList<ListedField> fields = listSettings(editor);
    dropUnusedRounding(fields);
    for (const ListedField& field : std::as_const(fields)) {
        if (field.section == ListedSection::Identification) continue;  // in the heading
        if (field.section == ListedSection::Counters && !sheet.identified) continue;
        const QWidget* control = controlOf(window, field);
        // Page 0 also takes a field whose control is missing or lies outside the tabs.
        // isAncestorOf() looks through nested containers, so the depth of the control within its
        // page does not matter.
        int page = 0;
        for (int i = 0; control && i < pages->count(); ++i) {
            if (pages->widget(i)->isAncestorOf(control)) page = i;
        }
        sheet.groups[page].fields.append(field);
    }
    sheet.groups.removeIf([](const SheetGroup& group) { return group.fields.isEmpty(); });
    return sheet;
}

QString sheetHtml(const SettingsSheet& sheet) {
    const QLocale locale;
    QString html = QStringLiteral("<html><body><h2>Лист настроек таксометра ZR-58</h2>");
    if (!sheet.notice.isEmpty()) {
        html +=
            QStringLiteral("<p style=\"color: #b00000\"><b>%1</b></p>").arg(escaped(sheet.notice));
    }
    html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">");
    const auto headRow = [&html](const QString& label, const QString& value) {
        // Both texts go into one arg() call: with two chained calls, a "%2" inside the label would
        // be taken for the second place.
        html += QStringLiteral("<tr><td>%1:</td><td><b>%2</b></td></tr>")
                    .arg(escaped(label), escaped(value));
    };
    if (sheet.identified) {
        headRow(QStringLiteral("Серийный номер"),
                sheet.serial.isEmpty() ? QStringLiteral("нет") : sheet.serial);
        headRow(QStringLiteral("Версия ПО"), sheet.firmware);
    }
    headRow(QStringLiteral("Дата и время"),
            locale.toString(sheet.made, QStringLiteral("dd.MM.yyyy HH:mm")));
    html += QStringLiteral("</table>");
    for (const SheetGroup& group : sheet.groups) {
        html += QStringLiteral(
                    "<h3>%1</h3><table width=\"100%\" border=\"1\" cellspacing=\"0\" "
                    "cellpadding=\"3\" style=\"border-collapse: collapse\">")
                    .arg(escaped(group.title));
        for (const ListedField& field : group.fields) {
            // A value "3,5" with the unit "км" prints as "3,5 км"; without a unit no trailing
            // space is added.
            const QString value =
                field.unit.isEmpty() ? field.value : field.value + QLatin1Char(' ') + field.unit;
            html += QStringLiteral("<tr><td width=\"65%\">%1</td><td>%2</td></tr>")
                        .arg(escaped(field.label), escaped(value));
        }
        html += QStringLiteral("</table>");
    }
    html += QStringLiteral(
        "<p><br></p><table width=\"100%\" cellspacing=\"0\" cellpadding=\"6\">"
        "<tr><td width=\"50%\">Техник: ______________________</td>"
        "<td>Клиент: ______________________</td></tr>"
        "<tr><td>(подпись, фамилия)</td><td>(подпись, фамилия)</td></tr></table>"
        "</body></html>");
    return html;
}

bool writeSettingsSheet(const QString& path, const SettingsSheet& sheet) {
    const QByteArray pdf = onePagePdf(sheetHtml(sheet),
                                      QStringLiteral("Лист настроек таксометра ZR-58 %1")
                                          .arg(sheet.identified ? sheet.serial : QString()),
                                      kApplicationTitle, 9);
    // QSaveFile writes to a temporary file and replaces the target only at commit(), so a failed
    // or short write leaves an earlier sheet at this path intact. An empty PDF stops the chain
    // below before the file is opened.
    QSaveFile file(path);
    return !pdf.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size() &&
           file.commit();
}

}  // namespace zr58
