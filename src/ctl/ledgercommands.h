#pragma once
// zr58ctl ledger: the service ledger read without a taximeter. The records of every
// taximeter (or one) newest first, as lines, JSON or a CSV file; and `ledger verify`, the
// check of every chain: 0 when intact, 1 naming the first record that is not what its
// chain says, 3 when the ledger cannot be read.

#include "console.h"
#include "ctlcommandline.h"

namespace zr58::ctl {

int ledgerCommand(const CtlArguments& arguments, const Console& console);

}  // namespace zr58::ctl
