#pragma once
// Entries and ledger records told apart by a number, for the tests that move or count them.

#include <QDateTime>

#include "core/settingsblock.h"
#include "storage/serviceledger.h"
#include "storage/settingshistory.h"

namespace zr58::test {

// Settings whose waiting price is n.
inline SettingsBlock numberedSettings(int n) {
    SettingsBlock block;
    block.setU16(Field::WaitPrice, uint16_t(n));
    return block;
}

// A write of the waiting price n on the taximeter, at when.
inline LedgerRecord numberedRecord(const QString& serial, int n, const QDateTime& when) {
    LedgerRecord record;
    record.when = when;
    record.bench = QStringLiteral("bench1-9f3a05c2");
    record.technician = QStringLiteral("Иванов И. И.");
    record.reason = QStringLiteral("Изменение тарифа %1").arg(n);
    record.operation = LedgerOperation::Write;
    record.serial = serial;
    record.firmware = 0x0401;
    record.after = {{QStringLiteral("wait_price"), QStringLiteral("Цена простоя"),
                     QString::number(n), QStringLiteral("руб./мин.")}};
    return record;
}

// Settings whose every byte differs with the seed.
inline SettingsBlock patternedSettings(uint8_t seed) {
    SettingsBlock block;
    for (int i = 0; i < kBlockSize; ++i) block.setU8(i, static_cast<uint8_t>(seed + 7 * i));
    return block;
}

// A `set` of this process's bench on the taximeter, told apart by its reason.
inline LedgerRecord benchOperation(const QString& serial, const QString& reason,
                                   const QDateTime& when) {
    LedgerRecord record;
    record.when = when;
    record.bench = SettingsHistory::benchTag();
    record.operation = LedgerOperation::Set;
    record.serial = serial;
    record.reason = reason;
    return record;
}

}  // namespace zr58::test
