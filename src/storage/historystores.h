#pragma once
// Opens the history and the ledger a location names: a folder, or a database URL.

#include <QString>
#include <functional>
#include <memory>

#include "historystore.h"
#include "serviceledger.h"

namespace zr58 {

class StoreQueue;

// A history and its ledger, opened together from one location.
struct HistoryStores {
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<LedgerStore> ledger;
    // The local queue in front of a server's stores (history and ledger go through it);
    // null for a folder.
    std::shared_ptr<StoreQueue> queue;
    // Why the location cannot be used at all (a URL this build cannot open, a password in
    // the URL); empty when it can. Both stores are there either way.
    QString problem;
};

struct StoreOptions {
    // Asked when the database wants a password that neither PGPASSWORD nor the user's
    // .pgpass gives: the password, or nothing when the person gave none. Never kept.
    std::function<std::optional<QString>(const QString& prompt)> askPassword;
    // Where entries and records wait while the database cannot be reached; empty: the
    // user's data folder.
    QString queueFolder;
};

// "postgresql://..." or "postgres://...".
bool isDatabaseUrl(const QString& location);
// A folder path or a database URL.
HistoryStores openHistoryStores(const QString& location, const StoreOptions& options = {});

}  // namespace zr58
