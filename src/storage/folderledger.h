#pragma once
// The service ledger in the history folder, beside each taximeter's entries:
//   <root>/<serial folder>/ledger/20270104-012233-123_bench1-9f3a05c2_0123456789abcdef.json
// One file per record, its name made from the record alone (UTC time, bench, short id),
// so that listing the folder by name lists the records oldest first, two benches never
// choose the same name and a file holding another record than its name says is found.
// A record takes its name only once it is whole on the disk and never replaces a file;
// appends of one folder take turns where they can (a lock file), and a branch of the
// chain where they could not. Nothing here rewrites or removes a record.

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "serviceledger.h"
#include "settingshistory.h"

namespace zr58 {

class FolderLedger : public LedgerStore {
public:
    explicit FolderLedger(QString root = SettingsHistory::defaultRoot());
    QString root() const { return m_root; }

    // The ledger's folder of a serial, relative to the root: "<serial folder>/ledger".
    static QString folderName(const QString& serial);
    // The name a record's file has: what its content says, and nothing else.
    static QString recordFileName(const LedgerRecord& record);
    // The record's file (whether or not it is there).
    QString pathOf(const LedgerRecord& record) const;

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
    QString folderPath(const QString& serial) const;
    LedgerCheck verifySerial(const QString& serial) const;

    QString m_root;
};

}  // namespace zr58
