#pragma once
// The intervention protocol: one A4 page a workshop hands the customer after a verified
// operation, made from one ledger record alone (so that any record, however old, gives
// the same page). What the page says is decided here, as plain lines and table rows,
// without painting; protocolwriter.h paints it.
//
//   LedgerRecord --> protocolPageOf --> ProtocolPage --> protocolHtml --> protocolPdf

#include <QList>
#include <QString>
#include <QStringList>

#include "protocolname.h"
#include "storage/serviceledger.h"

namespace zr58 {

struct ProtocolLine {
    QString label;
    QString value;
    friend bool operator==(const ProtocolLine&, const ProtocolLine&) = default;
};

// One changed field or counter, each side with its unit; "—" where a side has none.
struct ProtocolChange {
    QString label;
    QString before;
    QString after;
    friend bool operator==(const ProtocolChange&, const ProtocolChange&) = default;
};

struct ProtocolPage {
    QString title;
    QList<ProtocolLine> identity;  // serial, CRC, firmware
    QList<ProtocolLine> work;      // workshop, technician, reason, date and time, operation
    QList<ProtocolChange> changes;
    QString noChanges;  // in place of the table when nothing changed
    QList<ProtocolChange> counters;
    QString written;            // whether the write was verified; empty for a read
    QString needsVerification;  // "требуется поверка" when the record says so, else empty
    QStringList findings;    // what a read found changed outside the ledger
    QString recordLine;      // the record's short id, for checking the page later
    QString shortRecordId;   // the id as it stands in recordLine
    QStringList signatures;  // "Подпись техника", "Подпись клиента"
};

ProtocolPage protocolPageOf(const LedgerRecord& record);
// The fields whose value or unit differs, compared by key: after's order, then the
// fields only before held.
QList<ProtocolChange> changedFields(const QList<LedgerField>& before,
                                    const QList<LedgerField>& after);
QString protocolHtml(const ProtocolPage& page);

}  // namespace zr58
