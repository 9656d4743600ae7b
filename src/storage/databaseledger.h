#pragma once
// The service ledger in a PostgreSQL database (schema: databaseschema.h): a record per
// row, its canonical text kept as the bytes its id hashes, so that verification hashes
// what is stored; the database itself refuses a record whose id is not that hash. Appends
// of one taximeter take turns (an advisory lock of the serial held to the end of the
// transaction), so benches at once make no needless branch.

#include <memory>

#include "serviceledger.h"

namespace zr58 {

class DatabaseConnection;

class DatabaseLedger : public LedgerStore {
public:
    explicit DatabaseLedger(std::shared_ptr<const DatabaseConnection> connection);

    QString location() const override;
    std::optional<LedgerRecord> append(LedgerRecord record) override;
    RecordOutcome keep(const LedgerRecord& record) override;
    QList<LedgerRecord> records(const QString& serial) const override;
    std::optional<LedgerRecord> newest(const QString& serial) const override;
    QStringList serials() const override;
    QString problem() const override;
    std::optional<LedgerRecord> find(const QString& id) const override;
    LedgerCheck verify(const std::optional<QString>& serial = std::nullopt) const override;

private:
    std::shared_ptr<const DatabaseConnection> m_connection;
};

}  // namespace zr58
