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

Agreement readDeviceSettings(DeviceLink& link, SettingsBlock& block, uint16_t fw) {
    if (!link.deviceReady()) return Agreement::NoAnswer;
    const bool extra = FirmwareRules(fw).extraSection();
    const Agreement agreement = readAgreed(
        [&link, extra](SettingsBlock& read) {
            return link.ReadBlock(kReadCommand, read.data(), kPlainBytes) &&
                   (!extra || link.ReadBlockAt(kReadCommand, read.data() + kPlainBytes, kPlainBytes,
                                               kDeviceBytes - kPlainBytes));
        },
        block);
    if (agreement == Agreement::Garbled) block.clear();
    return agreement;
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
                               const QString& newPassword, const QString& repeat,
                               const QByteArray& identity) {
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
    switch (checkIdentity(link, identity)) {
        case IdentityCheck::Same:
            break;
        case IdentityCheck::Other:
            return PasswordOutcome::OtherTaximeter;
        case IdentityCheck::Garbled:
            return PasswordOutcome::Garbled;
        case IdentityCheck::NoAnswer:
            return PasswordOutcome::NoAnswer;
    }
    std::array<uint8_t, 64> copy{};
    switch (readAgreed(
        [&link](std::array<uint8_t, 64>& read) {
            read[63] = kPasswordFiller;  // the plain read carries code bytes 0-6 only
            return link.ReadBlock(kReadCommand, read.data(), kPlainBytes);
        },
        copy)) {
        case Agreement::NoAnswer:
            return PasswordOutcome::NoAnswer;
        case Agreement::Garbled:
            return PasswordOutcome::Garbled;
        case Agreement::Agreed:
            break;
    }
    const PasswordCode old = EncodePassword(oldPassword);
    uint8_t* field = copy.data() + Field::PasswordField;
    if (std::memcmp(old.data(), field, old.size()) != 0) return PasswordOutcome::OldWrong;
    const PasswordCode code = EncodePassword(repeat);
    std::memcpy(field, code.data(), code.size());
    if (!link.WriteBlock(copy.data(), kPlainBytes)) return PasswordOutcome::WriteFailed;
    block.setBytes(Field::PasswordField,
                   QByteArray(reinterpret_cast<const char*>(code.data()), int(code.size())));
    return PasswordOutcome::Changed;
}

QString passwordOutcomeText(PasswordOutcome outcome) {
    switch (outcome) {
        case PasswordOutcome::RepeatMismatch:
            return QStringLiteral("Повтор нового пароля не совпадает");
        case PasswordOutcome::NewTooLong:
            return QStringLiteral("Новый пароль длиннее %1 символов: таксометр хранит не больше %1")
                .arg(kPasswordChars);
        case PasswordOutcome::NewNotInCodePage:
            return QStringLiteral(
                "В новом пароле есть символ, которого таксометр не хранит: можно только "
                "латинские и русские буквы, цифры и знаки кодировки Windows-1251");
        case PasswordOutcome::NotReady:
        case PasswordOutcome::NoAnswer:
            return QStringLiteral("Устройство не отвечает");
        case PasswordOutcome::Garbled:
            return QStringLiteral(
                "Ответ таксометра искажен: повторные чтения не совпали, пароль не изменен.\n"
                "Проверьте кабель и попробуйте еще раз.");
        case PasswordOutcome::OtherTaximeter:
            return kOtherTaximeterText + QStringLiteral(", пароль не изменен.");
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
