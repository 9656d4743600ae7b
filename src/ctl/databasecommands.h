#pragma once
// zr58ctl history init-db URL: the database's schema made or brought to the program's
// version. zr58ctl history import FOLDER --history-url URL: a folder's history and ledger
// moved into the database as they are, resumably; then every imported chain checked on
// the server. Status 0 when all is there and intact, 1 when a chain on the server is not,
// 3 when the server cannot be reached, refuses the schema or refused an entry or record.

#include "console.h"
#include "ctlcommandline.h"

namespace zr58::ctl {

// history init-db or history import.
bool isDatabaseAction(const CtlArguments& arguments);
int databaseAction(const CtlArguments& arguments, const Console& console);

}  // namespace zr58::ctl
