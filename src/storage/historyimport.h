#pragma once
// Moves one history and its ledger into another store, as they are: every entry and
// every record kept under its own id (HistoryStore::keep, LedgerStore::keep), each
// taximeter's oldest first, so that a chain arrives in its order. What the target holds
// already is counted and left, so that an import cut short and run again stores only
// what is missing. An entry whose file cannot be read and a record that is not whole
// are told of and left out; a target that cannot be reached any more ends the import.

#include <QString>
#include <QStringList>
#include <functional>

#include "historystore.h"
#include "serviceledger.h"

namespace zr58 {

struct ImportCounts {
    int stored = 0;   // new in the target
    int present = 0;  // the target held it already
    int failed = 0;   // left out: unreadable, not whole, or refused by the target
};

struct ImportResult {
    ImportCounts entries;
    ImportCounts records;
    QStringList problems;  // a line for each entry or record left out
    // Set when the import ended before its end: the target's problem.
    QString stoppedBy;
    QStringList ledgerSerials;  // the taximeters whose records were imported
    bool complete() const { return stoppedBy.isEmpty() && !entries.failed && !records.failed; }
};

// progress is told of each taximeter before its entries ("" for no serial number), with
// how many come before it and how many there are.
ImportResult importHistory(
    const HistoryStore& fromHistory, const LedgerStore& fromLedger, const HistoryStore& toHistory,
    LedgerStore& toLedger,
    const std::function<void(const QString& serial, int done, int all)>& progress = {});

}  // namespace zr58
