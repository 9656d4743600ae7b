#pragma once
// What the service ledger keeps of a taximeter, made from its settings image: the
// settings and counters in the window's terms, the image's hash, what changed since the
// last record without a record of its own, and whether a change needs a new verification.

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "core/settingsblock.h"
#include "storage/serviceledger.h"

namespace zr58 {

// Who serves the taximeter, set once per bench.
struct ServicePerson {
    QString technician;
    QString workshop;
};

// The operation a write is and why it is made; an empty reason is recorded as "не указана".
struct Intervention {
    LedgerOperation operation = LedgerOperation::Write;
    QString reason;
};

// The reasons the window offers; the last one asks for a text.
QStringList interventionReasons();

// The image as the window shows it.
struct ShownSettings {
    QList<LedgerField> settings;
    std::optional<LedgerCounters> counters;  // nothing where the firmware shows none
    QString imageHash;                       // hex SHA-256 of the image
};
ShownSettings shownSettings(const SettingsBlock& block, uint16_t fw);
// The settings a settings file holds, as the window shows them on firmware fw (what a
// database keeps of a history entry for queries); none when the bytes are no whole
// settings file.
QList<LedgerField> describedSettings(const QByteArray& settingsFile, uint16_t fw);

// What a read finds against the taximeter's last record: settings changed, counters lower,
// another firmware; empty when it holds what was recorded.
QStringList ledgerFindings(const LedgerRecord& last, const ShownSettings& now, uint16_t fw);

// A record whose change needs the taximeter verified again: the distance calibration
// changed, counters zeroed or lowered, another firmware.
bool changeNeedsVerification(const LedgerRecord& record, std::optional<uint16_t> firmwareBefore);

// Told before a write that needs a new verification.
extern const QString kNeedsVerificationText;

}  // namespace zr58
