#pragma once
// Reading a taximeter that has just logged in: the settings memory, the firmware
// version and the identification. The window shows the outcome; after a failure's
// message it resets the link, so that no new login can start while the box is open.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/settingsblock.h"

namespace zr58 {

class DeviceLink;

// What the identification tells of the taximeter, as a value for whoever shows it: the
// serial number's and the CRC's text ("отсутствует" where the firmware has none, "ошибка"
// for a serial that could not be read); nothing where the last ones still stand.
struct TaximeterIdentity {
    std::optional<QString> serial;
    std::optional<QString> crc;
    friend bool operator==(const TaximeterIdentity&, const TaximeterIdentity&) = default;
};

struct BringUpResult {
    // Garbled: the reads never gave the same answer twice (the confirmed bring-up only).
    enum class Status { Ready, FirstReadFailed, DamagedBlock, SecondReadFailed, Garbled };
    Status status = Status::FirstReadFailed;
    TaximeterIdentity identity;
    QString serialText;       // the digits read, even where the box says "отсутствует"
    bool identified = false;  // the identification was answered
    QByteArray ident;         // the identification's bytes as answered; empty when not

    friend bool operator==(const BringUpResult&, const BringUpResult&) = default;
};

inline const QString kAbsentText = QStringLiteral("отсутствует");
inline const QString kSerialErrorText = QStringLiteral("ошибка");
// A taximeter whose firmware is newer than this tool knows has been read.
inline const QString kNewerFirmwareText = QStringLiteral(
    "Данная версия программы может не поддерживать часть функций подключенного таксометра.\n"
    "Установите новую версию программы.");

// An identification that went unanswered, told once the taximeter is ready; whether its
// settings were kept in the history depends on whether its firmware has a serial number.
QString identUnansweredText(uint16_t fw);

// What the technician is told when a bring-up ends in status (not Ready).
QString bringUpFailureText(BringUpResult::Status status);

// Clears the block, reads it and settles fw.
BringUpResult BringUpDevice(DeviceLink& link, SettingsBlock& block, uint16_t& fw);
// BringUpDevice run until two runs agree on everything they read (operations/
// confirmedread.h): what it leaves in block, fw and the result may be written back.
// A run whose read goes unanswered ends it as that run's failure; a damaged block is
// confirmed like a good one; runs that never agree end Garbled.
BringUpResult BringUpConfirmed(DeviceLink& link, SettingsBlock& block, uint16_t& fw);

// Two characters per byte: each nibble plus the code of '0' (10 to 15 give ":" to "?").
QString ByteDigitsText(const uint8_t* bytes, int count);

// The production mode: "-serial" as the first argument, in any letter case. It ends with
// the serial number as the exit code, or fails (nullopt) when the serial text is not a
// decimal integer 0-999999.
bool serialModeRequested(const QStringList& arguments);
std::optional<int> serialExitCode(const QString& serialText);

}  // namespace zr58
