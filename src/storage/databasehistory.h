#pragma once
// The settings history in a PostgreSQL database (schema: databaseschema.h). An entry keeps
// the id it would have in a folder (SettingsHistory::entryId), so that a command line names
// the same entry in both; its settings file is kept as it is, beside its values in the
// window's terms for queries. Benches that store the same taximeter take turns on it
// (an advisory lock of the serial held to the end of the transaction), so that the same
// settings stored by two at once are kept once.

#include <QByteArray>
#include <QList>
#include <QVariantList>
#include <functional>
#include <memory>

#include "historystore.h"
#include "serviceledger.h"

namespace zr58 {

class DatabaseConnection;

// The values of a settings file in the window's terms; nothing when they are not known.
using SettingsDescriber =
    std::function<QList<LedgerField>(const QByteArray& settingsFile, uint16_t fw)>;

class DatabaseHistory : public HistoryStore {
public:
    explicit DatabaseHistory(std::shared_ptr<const DatabaseConnection> connection,
                             SettingsDescriber describeSettings = {});

    QString location() const override;
    RecordOutcome record(const QString& serial, const SettingsBlock& block, uint16_t fw,
                         HistoryEvent event,
                         const QDateTime& when = QDateTime::currentDateTimeUtc()) const override;
    // Unchanged when an entry of that id holds these bytes, Failed when it holds others.
    RecordOutcome keep(const HistoryEntry& entry, const QByteArray& bytes) const override;
    QList<HistoryEntry> entries(const QString& serial) const override;
    std::optional<HistoryEntry> newestEntry(const QString& serial) const override;
    // In one query, from the table the inserts keep.
    QList<HistoryEntry> newestEntries(const std::optional<QDateTime>& since = {}) const override;
    QStringList serials() const override;
    // An entry by its id, with or without ".zrs".
    std::optional<HistoryEntry> find(const QString& idOrPath) const override;
    QByteArray entryBytes(const HistoryEntry& entry) const override;
    QString problem() const override;
    QString problemText() const override;

private:
    QList<HistoryEntry> listed(const QString& sql, const QVariantList& values) const;
    RecordOutcome store(const HistoryEntry& entry, const QByteArray& bytes) const;

    std::shared_ptr<const DatabaseConnection> m_connection;
    SettingsDescriber m_describeSettings;
};

}  // namespace zr58
