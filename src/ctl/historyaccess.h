#pragma once
// Where zr58ctl keeps the settings history and the service ledger: a folder
// (--history-dir, else ZR58_HISTORY_DIR, else the user's) or a PostgreSQL database
// (--history-url, else ZR58_HISTORY_URL). An option wins over either variable, and of the
// variables the URL wins; an empty variable is as unset. A database's password comes from
// PGPASSWORD or ~/.pgpass, else from the terminal without echo, asked once per run; it is
// never taken from the URL, the command line or a file of the program's.

#include <QString>
#include <optional>

#include "console.h"
#include "ctlcommandline.h"
#include "storage/historystores.h"

namespace zr58::ctl {

// The folder or the URL the run keeps the history and the ledger in.
QString historyLocation(const CtlArguments& arguments);

// The stores' options for this run: the password asked on the terminal (only when standard
// input is one; otherwise the line that says why none is asked goes to standard error).
StoreOptions ctlStoreOptions(const Console& console);
// Whether Ctrl+C (or SIGTERM, SIGHUP) ended the password prompt.
bool passwordPromptInterrupted();

// The history and the ledger the run names, or nothing when they cannot be used: the
// reason is told and *status is the exit status (3, or 130 for an ended prompt).
std::optional<HistoryStores> openRunStores(const CtlArguments& arguments, const Console& console,
                                           int* status);

// The same, for a command that lists the history: the line that names it is told, and a
// history that cannot be listed at all (no folder, no server) is refused as the store
// says, with status 3.
std::optional<HistoryStores> openRunHistory(const CtlArguments& arguments, const Console& console,
                                            int* status);

}  // namespace zr58::ctl
