#include "historystores.h"

#include <QUrl>
#include <algorithm>

#include "folderledger.h"
#include "settingshistory.h"
#ifdef ZR58_HAVE_DATABASE
#include <QSqlQuery>

#include "databaseconnection.h"
#include "databasehistory.h"
#include "databaseledger.h"
#include "databaseschema.h"
#include "storequeue.h"
#endif

namespace zr58 {

#ifndef ZR58_HAVE_DATABASE
namespace {

const QString kNoDatabase = QStringLiteral("база данных истории не поддерживается этой сборкой");

}  // namespace
#endif

QList<HistoryEntry> HistoryStore::newestEntries(const std::optional<QDateTime>& since) const {
    QList<HistoryEntry> found;
    for (const QString& serial : serials()) {
        std::optional<HistoryEntry> newest = newestEntry(serial);
        if (newest && (!since || newest->when >= *since)) found << *newest;
    }
    return found;
}

QString defaultHistoryLocation() {
    const QString url = qEnvironmentVariable("ZR58_HISTORY_URL").trimmed();
    return url.isEmpty() ? SettingsHistory::defaultRoot() : url;
}

bool isDatabaseUrl(const QString& location) {
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

HistoryStores openHistoryStores(const QString& location, const StoreOptions& options) {
    HistoryStores stores;
    if (isDatabaseUrl(location)) {
#ifdef ZR58_HAVE_DATABASE
        auto connection = std::make_shared<const DatabaseConnection>(location, options.askPassword);
        stores.history = std::make_unique<DatabaseHistory>(connection, options.describeSettings);
        stores.ledger = std::make_unique<DatabaseLedger>(connection);
        if (connection->reach() == DatabaseConnection::Reach::Refused) {
            stores.problem = connection->problem();
            return stores;
        }
        // What the server does not take while it is away waits in the user's queue.
        return withQueue(std::move(stores), options.queueFolder.isEmpty()
                                                ? StoreQueue::defaultFolder(location)
                                                : options.queueFolder);
#else
        Q_UNUSED(options)
        // This build has no database driver: a URL names no folder, nothing is stored.
        stores.history = std::make_unique<SettingsHistory>(QString());
        stores.ledger = std::make_unique<FolderLedger>(QString());
        stores.problem = kNoDatabase;
#endif
        return stores;
    }
    stores.history = std::make_unique<SettingsHistory>(location);
    stores.ledger = std::make_unique<FolderLedger>(location);
    return stores;
}

DatabaseInit initDatabase(const QString& url, const StoreOptions& options) {
    DatabaseInit init;
#ifdef ZR58_HAVE_DATABASE
    const DatabaseConnection connection(url, options.askPassword,
                                        DatabaseConnection::Schema::Unchecked);
    const int known = knownSchemaVersion();
    const bool done = connection.run([&](DatabaseConnection::Work& work) {
        // Two at once: the second finds the first one's schema.
        if (!work.begin() || !work.query(kSqlTakeTurn, {QStringLiteral("zr58.schema")}))
            return false;
        std::optional<QSqlQuery> made =
            work.query(QStringLiteral("SELECT to_regclass('zr58.schema_version') IS NOT NULL"));
        if (!made || !made->next()) return false;
        init.versionBefore = 0;
        if (made->value(0).toBool()) {
            std::optional<QSqlQuery> newest = work.query(
                QStringLiteral("SELECT coalesce(max(version), 0) FROM zr58.schema_version"));
            if (!newest || !newest->next()) return false;
            init.versionBefore = newest->value(0).toInt();
        }
        init.version = init.versionBefore;
        if (init.versionBefore >= known) {
            work.rollback();
            return true;
        }
        for (int version = init.versionBefore + 1; version <= known; ++version) {
            for (const QString& statement : schemaMigration(version)) {
                if (!work.execute(statement)) return false;
            }
            if (!work.query(QStringLiteral("INSERT INTO zr58.schema_version (version) VALUES (?)"),
                            {version}))
                return false;
        }
        if (!work.commit()) return false;
        init.version = known;
        return true;
    });
    if (!done) {
        init.version = init.versionBefore;
        init.message = QStringLiteral("Схема базы данных истории %1 не создана: %2")
                           .arg(connection.location(), connection.problem());
        return init;
    }
    if (init.versionBefore > known) {
        init.message = schemaVersionProblem(init.versionBefore, connection.location());
        return init;
    }
    init.ok = true;
    init.message = init.versionBefore == known
                       ? QStringLiteral("Схема базы данных истории %1 уже версии %2")
                             .arg(connection.location(), QString::number(known))
                   : init.versionBefore == 0
                       ? QStringLiteral("Схема базы данных истории %1 создана: версия %2")
                             .arg(connection.location(), QString::number(known))
                       : QStringLiteral("Схема базы данных истории %1 обновлена: версия %2 -> %3")
                             .arg(connection.location(), QString::number(init.versionBefore),
                                  QString::number(known));
#else
    Q_UNUSED(url)
    Q_UNUSED(options)
    init.message = kNoDatabase;
#endif
    return init;
}

}  // namespace zr58
