#pragma once
// Writing to a ready taximeter: saving the settings, resetting the fiscal counters
// and changing the password. Each reports its outcome; the window turns it into a box.

#include <QString>

#include "confirmedread.h"
#include "core/settingsblock.h"

namespace zr58 {

class DeviceLink;

// Garbled and OtherTaximeter are refusals before the write: the taximeter's answers did
// not agree, or another taximeter than the one read is on the cable. Nothing is sent.
// What a write refused for another taximeter on the cable begins with.
inline const QString kOtherTaximeterText =
    QStringLiteral("Подключен другой таксометр: серийный номер не тот, что был прочитан");

enum class WriteOutcome { NotReady, Verified, Failed, Garbled, OtherTaximeter };

// Writes the block as the firmware takes it: 76 bytes from 3.0 on, else 63.
WriteOutcome saveToDevice(DeviceLink& link, const SettingsBlock& block, uint16_t fw);

// Reads what the taximeter holds now into block, with the same reads as the bring-up:
// bytes 0-62, and 63-75 from 3.0 on, confirmed by a second reading. NoAnswer when it
// does not answer, Garbled when the readings never agree (block then cleared).
Agreement readDeviceSettings(DeviceLink& link, SettingsBlock& block, uint16_t fw);

// Zeroes the counters and writes bytes 0-62. When the write is not verified the
// block gets its counters back, so that a later save cannot erase counters the
// taximeter still holds.
WriteOutcome ResetCounters(DeviceLink& link, SettingsBlock& block);

enum class PasswordOutcome {
    NotReady,
    RepeatMismatch,
    NewTooLong,        // the taximeter keeps 7 characters: nothing is sent
    NewNotInCodePage,  // a character the taximeter cannot keep: nothing is sent
    NoAnswer,
    Garbled,         // the taximeter's first 63 bytes never read the same twice: nothing is sent
    OtherTaximeter,  // another taximeter than the one read is on the cable: nothing is sent
    OldWrong,
    Changed,
    WriteFailed
};

// Checks that the taximeter is still the one identified (identity: the confirmed
// identification, see checkIdentity), reads its first 63 bytes (confirmed by a second
// reading), checks the old password against the stored code, writes the new code back;
// on success the block's password field follows.
PasswordOutcome changePassword(DeviceLink& link, SettingsBlock& block, const QString& oldPassword,
                               const QString& newPassword, const QString& repeat,
                               const QByteArray& identity = {});

// What the technician is told about a password change's outcome.
QString passwordOutcomeText(PasswordOutcome outcome);

}  // namespace zr58
