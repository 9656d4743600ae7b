/*
 * Carries out the changes to a ready taximeter and keeps the settings block in memory in step with
 * it. Each operation asks deviceReady() before it uses the link. They differ in what they send:
 * saveToDevice() sends the block as it is, ResetCounters() changes the block first and undoes that
 * on failure, and changePassword() sends a fresh copy of the device's own bytes and touches the
 * block only after success.
 */
#include "deviceoperations.h"

#include <array>
#include <cstring>

#include "core/firmware.h"
#include "core/passwordcode.h"
#include "link/devicelink.h"

namespace zr58 {

WriteOutcome saveToDevice(DeviceLink& link, const SettingsBlock& block, uint16_t fw) {
    if (!link.deviceReady()) return WriteOutcome::NotReady;
    const bool ok = FirmwareRules(fw).extraSection()
                        ? link.WriteBlockAt(block.data(), 0, kDeviceBytes)
                        : link.WriteBlock(block.data(), kPlainBytes);
    // Failed does not mean unchanged: the taximeter may already hold some or all of the new bytes.
    return ok ? WriteOutcome::Verified : WriteOutcome::Failed;
}

bool readDeviceSettings(DeviceLink& link, SettingsBlock& block, uint16_t fw) {
    if (!link.deviceReady()) return false;
    // From here on the old content is gone, so after a false result the block may be empty or half
    // filled; only the not-ready return leaves it alone.
    block.clear();
    if (!link.ReadBlock(kReadCommand, block.data(), kPlainBytes)) return false;
    return !FirmwareRules(fw).extraSection() ||
           link.ReadBlockAt(kReadCommand, block.data() + kPlainBytes, kPlainBytes,
                            kDeviceBytes - kPlainBytes);
}

WriteOutcome ResetCounters(DeviceLink& link, SettingsBlock& block) {
    if (!link.deviceReady()) return WriteOutcome::NotReady;
    const QByteArray counters = block.region(Regions::Counter);
    block.setBytes(Regions::Counter.offset, QByteArray(Regions::Counter.size, '\0'));
    // The whole plain part goes out, so other edits waiting in the block's first 63 bytes are
    // written along with the zeroes.
    if (link.WriteBlock(block.data(), kPlainBytes)) return WriteOutcome::Verified;
    block.setBytes(Regions::Counter.offset, counters);
    return WriteOutcome::Failed;
}

PasswordOutcome changePassword(DeviceLink& link, SettingsBlock& block, const QString& oldPassword,
                               const QString& newPassword, const QString& repeat) {
    if (newPassword != repeat) return PasswordOutcome::RepeatMismatch;
    // A password cut or changed on its way would lock the technician out.
    switch (fitOfNewPassword(newPassword)) {
        case PasswordFit::TooLong:
            return PasswordOutcome::NewTooLong;
        case PasswordFit::NotInCodePage:
            return PasswordOutcome::NewNotInCodePage;
        case PasswordFit::Fits:
            break;
    }
    if (!link.deviceReady()) return PasswordOutcome::NotReady;
    // Works on what the device holds, not on block, so that edits not yet saved are not written
    // along with the password.
    std::array<uint8_t, 64> copy{};
    copy[63] = kPasswordFiller;  // the plain read carries code bytes 0-6 only
    if (!link.ReadBlock(kReadCommand, copy.data(), kPlainBytes)) return PasswordOutcome::NoAnswer;
    const PasswordCode old = EncodePassword(oldPassword);
    uint8_t* field = copy.data() + Field::PasswordField;
    // Compares the encoded forms. The plain read ends at byte 62 with code byte 6, so the last
    // code byte is compared with the filler set in copy[63], not with anything read.
    if (std::memcmp(old.data(), field, old.size()) != 0) return PasswordOutcome::OldWrong;
    const PasswordCode code = EncodePassword(repeat);
    std::memcpy(field, code.data(), code.size());
    if (!link.WriteBlock(copy.data(), kPlainBytes)) return PasswordOutcome::WriteFailed;
    // Without this a later save would write the old password back.
    block.setBytes(Field::PasswordField,
                   QByteArray(reinterpret_cast<const char*>(code.data()), int(code.size())));
    return PasswordOutcome::Changed;
}

QString passwordOutcomeText(PasswordOutcome outcome) {
    switch (outcome) {
        case PasswordOutcome::RepeatMismatch:
            return QStringLiteral("Повтор нового пароля не совпадает");
        case PasswordOutcome::NewTooLong:
            // One arg() call fills both places marked %1.
            return QStringLiteral("Новый пароль длиннее %1 символов: таксометр хранит не больше %1")
                .arg(kPasswordChars);
        case PasswordOutcome::NewNotInCodePage:
            return QStringLiteral(
                "В новом пароле есть символ, которого таксометр не хранит: можно только "
                "латинские и русские буквы, цифры и знаки кодировки Windows-1251");
        case PasswordOutcome::NotReady:
        case PasswordOutcome::NoAnswer:
            return QStringLiteral("Устройство не отвечает");
        case PasswordOutcome::OldWrong:
            return QStringLiteral("Старый пароль не верен");
        case PasswordOutcome::WriteFailed:
            return QStringLiteral("Ошибка записи");
        case PasswordOutcome::Changed:
            return QStringLiteral("Пароль успешно изменен.");
    }
    return {};
}

}  // namespace zr58
