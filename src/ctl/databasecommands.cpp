/*
 * Carries out the two history actions that work on a database: preparing its schema, and moving a
 * folder's history and ledger into it. A caller asks isDatabaseAction first and only then calls
 * databaseAction, which picks the action by the first operand and returns the exit status. The
 * import opens the folder, then the server, copies, prints the counts and last verifies the copied
 * ledger chains on the server. Each step that fails ends the run before the next begins.
 */
#include "databasecommands.h"

#include <QDir>

#include "ctlstatus.h"
#include "historyaccess.h"
#include "link/terminationsignals.h"
#include "storage/folderledger.h"
#include "storage/historyimport.h"
#include "storage/historystores.h"
#include "storage/settingshistory.h"
#include "storage/storequeue.h"

namespace zr58::ctl {

namespace {

// The URL must already be operand 1, after the action word: at() does not tolerate a shorter list.
int initDb(const CtlArguments& arguments, const Console& console) {
    // Ctrl+C at the password prompt ends the prompt, not the process.
    TerminationSignals termination;
    termination.install();
    const DatabaseInit init = initDatabase(arguments.operands.at(1), ctlStoreOptions(console));
    // Stopped at the prompt, or while the server kept the connection waiting.
    if (passwordPromptInterrupted() || (!init.ok && TerminationSignals::wasRequested()))
        return kInterrupted;
    // A signal that arrives after a successful init does not reach this point as an interruption:
    // the work is done and is reported so.
    if (!init.ok) {
        console.error(init.message);
        return kBadInput;
    }
    console.out(init.message);
    return kDone;
}

// The refused part appears only when it is not zero: 12 stored, 3 present, 0 failed ends after
// "уже были 3", while 2 failed adds ", не перенесено 2".
void printCounts(const Console& console, const QString& what, const ImportCounts& counts) {
    console.out(QStringLiteral("%1: перенесено %2, уже были %3%4")
                    .arg(what)
                    .arg(counts.stored)
                    .arg(counts.present)
                    .arg(counts.failed ? QStringLiteral(", не перенесено %1").arg(counts.failed)
                                       : QString()));
}

int import(const CtlArguments& arguments, const Console& console) {
    const QString folder = arguments.operands.at(1);
    const SettingsHistory fromHistory(folder);
    const FolderLedger fromLedger(folder);
    // The folder is checked before the server is opened, so a wrong path fails without a password
    // prompt.
    if (const QString problem = fromHistory.rootProblemText(); !problem.isEmpty()) {
        console.error(problem);
        return kBadInput;
    }
    TerminationSignals termination;
    termination.install();
    // The entries moved carry their values in the window's terms, as those stored by a bench.
    const HistoryStores to = openHistoryStores(arguments.historyUrl, ctlStoreOptions(console));
    if (passwordPromptInterrupted()) return kInterrupted;
    // Two checks follow: this one for a problem met while opening the stores, the next for one the
    // opened history itself reports.
    if (!to.problem.isEmpty()) {
        console.error(
            QStringLiteral("База данных истории %1: %2").arg(to.history->location(), to.problem));
        return kBadInput;
    }
    // A server that is away would leave everything to wait: the import is done now or not.
    if (const QString problem = to.history->problem(); !problem.isEmpty()) {
        console.error(QStringLiteral("База данных истории %1 недоступна: %2")
                          .arg(to.history->location(), problem));
        return kBadInput;
    }
    console.progress(QStringLiteral("Перенос истории настроек %1 в %2")
                         .arg(QDir::toNativeSeparators(folder), to.history->location()));
    // Straight to the server, never into the queue: what the import counts as moved is
    // on the server, and a server lost half-way stops it, to be resumed.
    HistoryStore& toHistory = to.queue ? to.queue->remoteHistory() : *to.history;
    LedgerStore& toLedger = to.queue ? to.queue->remoteLedger() : *to.ledger;
    const ImportResult result =
        importHistory(fromHistory, fromLedger, toHistory, toLedger,
                      [&console](const QString& serial, int done, int all) {
                          // The count passed in is of taximeters already finished, hence the one
                          // added: 0 of 5 is shown as "1 из 5".
                          console.progress(QStringLiteral("Таксометр %1 (%2 из %3)")
                                               .arg(serialTitle(serial))
                                               .arg(done + 1)
                                               .arg(all));
                      });
    // Problems and counts are printed even for an import that stopped half-way, so the user sees
    // how much was moved.
    for (const QString& problem : result.problems) console.error(problem);
    printCounts(console, QStringLiteral("Записи истории"), result.entries);
    printCounts(console, QStringLiteral("Записи журнала"), result.records);
    if (!result.stoppedBy.isEmpty()) {
        console.error(QStringLiteral("Перенос прерван: %1. Повторите команду: уже "
                                     "перенесенное не переносится еще раз")
                          .arg(result.stoppedBy));
        return kBadInput;
    }
    // Verification reads through the same direct ledger the import wrote to, so it judges what the
    // server holds. The results of all serials are summed into one check.
    LedgerCheck check;
    for (const QString& serial : result.ledgerSerials) {
        const LedgerCheck one = toLedger.verify(serial);
        check.records += one.records;
        check.problems << one.problems;
    }
    for (const ChainProblem& problem : check.problems) console.out(problem.text);
    // An import without any ledger serials says nothing here, since no chain was verified.
    if (check.problems.isEmpty() && !result.ledgerSerials.isEmpty()) {
        console.out(QStringLiteral("Журнал обслуживания на сервере цел: таксометров %1, записей %2")
                        .arg(result.ledgerSerials.size())
                        .arg(check.records));
    }
    // Incompleteness outranks a broken chain: with both, the status is 3, not 1.
    if (!result.complete()) return kBadInput;
    return check.problems.isEmpty() ? kDone : kDiffers;
}

}  // namespace

bool isDatabaseAction(const CtlArguments& arguments) {
    // value(0) yields an empty string when there are no operands, so a bare "history" is simply
    // not a database action.
    const QString action = arguments.operands.value(0);
    return arguments.command == QLatin1String("history") &&
           (action == kInitDb || action == kImport);
}

// Call only when isDatabaseAction returned true: constFirst() needs an operand, and anything other
// than init-db is run as an import.
int databaseAction(const CtlArguments& arguments, const Console& console) {
    return arguments.operands.constFirst() == kInitDb ? initDb(arguments, console)
                                                      : import(arguments, console);
}

}  // namespace zr58::ctl
