#pragma once
// zr58ctl ledger protocol RECORD -o FILE.pdf: the intervention protocol of one ledger
// record (its id, its short id or its file), painted by the print module (printmodule.h).

#include <QDateTime>
#include <QString>
#include <optional>

#include "console.h"
#include "ctlcommandline.h"
#include "storage/serviceledger.h"

namespace zr58::ctl {

int ledgerProtocol(const CtlArguments& arguments, const Console& console);
// Writes the record's protocol to path by the rule of every output; the reason when it
// could not be made or written.
QString writeProtocol(const LedgerRecord& record, const QString& path);
// batch --protocols: the protocol of the record the write of this taximeter left (its
// newest write record since writeStarted) into the folder; told on the console when there
// is none or it cannot be written. Safe from the cables' threads.
void writeBatchProtocol(const LedgerStore& ledger, const QString& serial,
                        const QDateTime& writeStarted, const CtlArguments& arguments,
                        const Console& console);

}  // namespace zr58::ctl
