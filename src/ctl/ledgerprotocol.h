#pragma once
// zr58ctl ledger protocol RECORD -o FILE.pdf: the intervention protocol of one ledger
// record (its id, its short id or its file), painted by the print module (printmodule.h).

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

}  // namespace zr58::ctl
