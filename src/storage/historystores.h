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
    // null for a folder, and for a URL that cannot be used.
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
    // The values of a settings file in the window's terms, kept beside an entry in a
    // database for queries; empty: an entry keeps none.
    std::function<QList<LedgerField>(const QByteArray& settingsFile, uint16_t fw)> describeSettings;
};

// Where a program keeps the history unless told: ZR58_HISTORY_URL when set (the fleet's
// server), else the folder (SettingsHistory::defaultRoot: ZR58_HISTORY_DIR or the user's).
QString defaultHistoryLocation();

// "postgresql://..." or "postgres://...".
bool isDatabaseUrl(const QString& location);
// A folder path or a database URL. A URL's stores connect at once (the password is
// asked here, in the caller's thread, when one is needed); a server that is away leaves
// problem empty, for entries may wait for it, while a schema this program cannot use
// (none, older or newer) is told there.
HistoryStores openHistoryStores(const QString& location, const StoreOptions& options = {});

// What zr58ctl history init-db did to a database's schema.
struct DatabaseInit {
    bool ok = false;
    int versionBefore = 0;  // 0: there was no schema
    int version = 0;        // the version it has now
    QString message;        // for the person: what was done, or why nothing could be
};
// Creates the history schema in the database, or takes it to the newest version this
// program knows; changes nothing where it is that version already.
DatabaseInit initDatabase(const QString& url, const StoreOptions& options = {});

}  // namespace zr58
