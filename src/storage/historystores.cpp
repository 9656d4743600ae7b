#include "historystores.h"

#include <QUrl>
#include <algorithm>

#include "folderledger.h"
#include "settingshistory.h"

namespace zr58 {

QList<HistoryEntry> HistoryStore::newestEntries(const std::optional<QDateTime>& since) const {
    QList<HistoryEntry> found;
    for (const QString& serial : serials()) {
        std::optional<HistoryEntry> newest = newestEntry(serial);
        if (newest && (!since || newest->when >= *since)) found << *newest;
    }
    return found;
}

bool isDatabaseUrl(const QString& location) {
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

HistoryStores openHistoryStores(const QString& location, const StoreOptions& options) {
    Q_UNUSED(options)
    HistoryStores stores;
    if (isDatabaseUrl(location)) {
        // Until the database store is built, a URL names no folder: nothing is stored.
        stores.history = std::make_unique<SettingsHistory>(QString());
        stores.ledger = std::make_unique<FolderLedger>(QString());
        stores.problem = QStringLiteral("база данных истории не поддерживается этой сборкой");
        return stores;
    }
    stores.history = std::make_unique<SettingsHistory>(location);
    stores.ledger = std::make_unique<FolderLedger>(location);
    return stores;
}

}  // namespace zr58
