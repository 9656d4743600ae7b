/*
 * Turns one ledger record into the wording of a protocol and then into HTML. protocolPageOf makes
 * the decisions: which fields changed, which placeholder stands for a missing value, which notices
 * apply. protocolHtml only lays out what the page holds, and an empty member mostly means that its
 * part is left out. The two steps share no state besides the page, and text is stored there
 * unescaped, since escaping belongs to the HTML step.
 */
#include "protocolpage.h"

#include "core/firmware.h"

namespace zr58 {

namespace {

// Stands for a side or a name that is missing, so that a cell or line is not left blank.
const QString kNone = QStringLiteral("—");

QString withUnit(const LedgerField& field) {
    return field.unit.isEmpty() ? field.value : field.value + QLatin1Char(' ') + field.unit;
}

// The first field with this key, or null. The pointer goes into the caller's list, so it is good
// only while that list lives unchanged.
const LedgerField* fieldOf(const QList<LedgerField>& fields, const QString& key) {
    for (const LedgerField& field : fields) {
        if (field.key == key) return &field;
    }
    return nullptr;
}

// The reading operations are the ones named here; any other value of the enum counts as a write
// and gets a line about its verification.
bool writes(LedgerOperation operation) {
    return operation != LedgerOperation::FirstRead && operation != LedgerOperation::Finding;
}

// With no counters on either side the list is empty and protocolHtml drops the table. With one
// side alone, the other column shows dashes: a first read gives "—" and then the value. Unlike
// changedFields, this keeps rows whose two sides are equal.
QList<ProtocolChange> counterRows(const LedgerRecord& record) {
    if (!record.countersBefore && !record.countersAfter) return {};
    // before and after are references and may bind to this object, so it has to outlive the rows
    // built from them.
    const LedgerCounters none{kNone, kNone, kNone, kNone};
    const LedgerCounters& before = record.countersBefore ? *record.countersBefore : none;
    const LedgerCounters& after = record.countersAfter ? *record.countersAfter : none;
    return {
        {QStringLiteral("Цена"), before.price, after.price},
        {QStringLiteral("Время в пути, ччч:мм:сс"), before.time, after.time},
        {QStringLiteral("Расстояние, км"), before.distance, after.distance},
        {QStringLiteral("Поездок, шт."), before.trips, after.trips},
    };
}

// Text from the record passes through here before it joins the markup; a "<" in a reason would
// otherwise be read as a tag.
QString esc(const QString& text) { return text.toHtmlEscaped(); }

void appendLines(QString& html, const QList<ProtocolLine>& lines) {
    html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">");
    for (const ProtocolLine& line : lines) {
        // One arg() call with both texts fills the places in a single pass, so a label or value
        // that itself contains "%2" is printed as it stands. Chained calls would substitute into
        // it.
        html += QStringLiteral("<tr><td width=\"35%\">%1:</td><td><b>%2</b></td></tr>")
                    .arg(esc(line.label), esc(line.value));
    }
    html += QStringLiteral("</table>");
}

void appendChanges(QString& html, const QString& heading, const QList<ProtocolChange>& rows) {
    html += QStringLiteral(
                "<h3>%1</h3><table width=\"100%\" border=\"1\" cellspacing=\"0\" "
                "cellpadding=\"3\" style=\"border-collapse: collapse\">"
                "<tr><th width=\"44%\">Поле</th><th>Было</th><th>Стало</th></tr>")
                .arg(esc(heading));
    for (const ProtocolChange& row : rows) {
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td><b>%3</b></td></tr>")
                    .arg(esc(row.label), esc(row.before), esc(row.after));
    }
    html += QStringLiteral("</table>");
}

}  // namespace

// Values are compared as exact text. With before holding a = 3,0 and b = 5, and after holding a =
// 3,5 and c = 1, the rows are a: 3,0 to 3,5; c: dash to 1; b: 5 to dash. Keys match the fields up,
// while the label shown is after's wherever after has the field.
QList<ProtocolChange> changedFields(const QList<LedgerField>& before,
                                    const QList<LedgerField>& after) {
    QList<ProtocolChange> changes;
    for (const LedgerField& now : after) {
        const LedgerField* was = fieldOf(before, now.key);
        // The unit counts too: the same number in another unit is a change.
        if (was && was->value == now.value && was->unit == now.unit) continue;
        changes.append({now.label, was ? withUnit(*was) : kNone, withUnit(now)});
    }
    // The loop above walks after alone, so fields that disappeared are picked up here.
    for (const LedgerField& was : before) {
        if (!fieldOf(after, was.key)) changes.append({was.label, withUnit(was), kNone});
    }
    return changes;
}

ProtocolPage protocolPageOf(const LedgerRecord& record) {
    ProtocolPage page;
    page.title = QStringLiteral("Протокол работ с таксометром ZR-58");
    page.identity = {
        {QStringLiteral("Серийный номер"),
         record.serial.isEmpty() ? QStringLiteral("отсутствует") : record.serial},
        {QStringLiteral("CRC"), record.crc.isEmpty() ? QStringLiteral("отсутствует") : record.crc},
        {QStringLiteral("Версия ПО"), FirmwareVersionText(record.firmware)},
    };
    // UTC keeps the page the same on benches in different time zones, and agrees with the time in
    // the protocol's file name.
    const QString utc = record.when.toUTC().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
                        QStringLiteral(" UTC");
    page.work = {
        {QStringLiteral("Мастерская"), record.workshop.isEmpty() ? kNone : record.workshop},
        {QStringLiteral("Техник"), record.technician.isEmpty() ? kNone : record.technician},
        {QStringLiteral("Причина"), record.reason.isEmpty() ? kReasonNotGiven : record.reason},
        {QStringLiteral("Дата и время"), utc},
        {QStringLiteral("Работа"), operationTitle(record.operation)},
    };
    // A first read has no before: nothing it shows was changed by this bench.
    if (!record.before.isEmpty()) page.changes = changedFields(record.before, record.after);
    // Also reached by a record without a before, whose comparison was skipped. protocolHtml prints
    // this sentence exactly when changes is empty, so the two must be set together.
    if (page.changes.isEmpty()) page.noChanges = QStringLiteral("Настройки не изменялись.");
    page.counters = counterRows(record);
    if (writes(record.operation)) {
        page.written = record.verified ? QStringLiteral("Запись проверена чтением из таксометра.")
                                       : QStringLiteral(
                                             "Запись НЕ подтверждена чтением из "
                                             "таксометра.");
    }
    if (record.needsVerification) page.needsVerification = QStringLiteral("требуется поверка");
    page.findings = record.findings;
    // Kept apart from recordLine as well, because protocolHtml searches the line for this text to
    // set it in another face.
    page.shortRecordId = shortId(record.id);
    page.recordLine = QStringLiteral("Запись журнала: %1 (проверка: zr58ctl ledger verify %2)")
                          .arg(page.shortRecordId, record.serial);
    page.signatures = {QStringLiteral("Подпись техника"), QStringLiteral("Подпись клиента")};
    return page;
}

// Warnings and findings come ahead of the tables. The settings heading is printed even when
// nothing changed, with a sentence in place of the table; counters and the verification line
// vanish when empty.
QString protocolHtml(const ProtocolPage& page) {
    QString html = QStringLiteral("<html><body><h2>%1</h2>").arg(esc(page.title));
    appendLines(html, page.identity);
    html += QStringLiteral("<p></p>");
    appendLines(html, page.work);
    if (!page.needsVerification.isEmpty()) {
        html += QStringLiteral("<p style=\"color: #b00000\"><b>Внимание: %1.</b></p>")
                    .arg(esc(page.needsVerification));
    }
    for (const QString& finding : page.findings) {
        html += QStringLiteral("<p style=\"color: #b00000\">%1</p>").arg(esc(finding));
    }
    if (page.changes.isEmpty()) {
        html += QStringLiteral("<h3>Изменения настроек</h3><p>%1</p>").arg(esc(page.noChanges));
    } else {
        appendChanges(html, QStringLiteral("Изменения настроек"), page.changes);
    }
    if (!page.counters.isEmpty()) appendChanges(html, QStringLiteral("Счетчики"), page.counters);
    if (!page.written.isEmpty()) html += QStringLiteral("<p><b>%1</b></p>").arg(esc(page.written));
    // The id in a fixed-width face: a proportional one sets "ff" or "fi" as one ligature
    // glyph, which reads back (copied, or by a PDF reader) as another character.
    QString recordLine = esc(page.recordLine);
    // Both the line and the id are escaped before the search, so they still match, and the span is
    // added after escaping so that it stays markup. An empty id is skipped because an empty search
    // text matches between characters and would scatter spans through the line.
    if (!page.shortRecordId.isEmpty()) {
        recordLine.replace(esc(page.shortRecordId),
                           QStringLiteral("<span style=\"font-family: 'DejaVu Sans Mono', "
                                          "Consolas, 'Courier New', monospace\">%1</span>")
                               .arg(esc(page.shortRecordId)));
    }
    html += QStringLiteral("<p>%1</p>").arg(recordLine);
    html +=
        QStringLiteral("<p><br></p><table width=\"100%\" cellspacing=\"0\" cellpadding=\"6\"><tr>");
    for (const QString& signature : page.signatures) {
        html +=
            QStringLiteral("<td width=\"50%\">%1: ______________________</td>").arg(esc(signature));
    }
    html += QStringLiteral("</tr><tr>");
    // One caption cell for each signature, so that the second row lines up under the first.
    for (qsizetype i = 0; i < page.signatures.size(); ++i) {
        html += QStringLiteral("<td>(подпись, фамилия)</td>");
    }
    html += QStringLiteral("</tr></table></body></html>");
    return html;
}

}  // namespace zr58
