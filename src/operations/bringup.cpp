#include "bringup.h"

#include <QLoggingCategory>
#include <array>

#include "confirmedread.h"
#include "core/firmware.h"
#include "core/numbertext.h"
#include "link/devicelink.h"

Q_LOGGING_CATEGORY(lcOps, "zr58.ops", QtWarningMsg)

namespace zr58 {

namespace {

// The identification as used here: bytes 0-2 hold the serial number, 3-4 the CRC, 7 the version.
constexpr int kIdentRecordSize = kIdentRecordBytes;
constexpr int kSerialSize = 3;
constexpr int kIdentVersionByte = 7;

// The low byte comes first: ident[3] = 0x0A and ident[4] = 0x01 give "0x10A", without padding
// zeros. Only the digits are put in upper case, not the "x".
QString crcText(const std::array<uint8_t, kIdentRecordSize>& ident) {
    const uint16_t crc = uint16_t(ident[3] | (ident[4] << 8));
    return QStringLiteral("0x") + QString::number(crc, 16).toUpper();
}

// Takes the result as filled so far, so box texts found before the failure still reach the caller.
BringUpResult fail(BringUpResult result, BringUpResult::Status status) {
    result.status = status;
    return result;
}

}  // namespace

// The high nibble comes first and leading zeros stay: 0x01 0x23 0x45 give "012345".
QString ByteDigitsText(const uint8_t* bytes, int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        text.append(QChar(u'0' + (bytes[i] >> 4)));
        text.append(QChar(u'0' + (bytes[i] & 0x0F)));
    }
    return text;
}

BringUpResult BringUpDevice(DeviceLink& link, SettingsBlock& block, uint16_t& fw) {
    using Status = BringUpResult::Status;
    BringUpResult result;
    link.setConnActions(false);
    block.clear();
    if (!link.ReadBlock(kReadCommand, block.data(), kPlainBytes)) {
        return fail(result, Status::FirstReadFailed);
    }
    fw = block.firmwareWord();
    std::array<uint8_t, kIdentRecordSize> ident{};
    bool identRead = false;
    if (!IsValidFirmwareVersion(fw)) {
        if (link.ReadBlock(kIdentCommand, ident.data(), kIdentRecordSize)) {
            identRead = true;
            result.identified = true;
            result.ident =
                QByteArray(reinterpret_cast<const char*>(ident.data()), kIdentRecordSize);
            fw = identVersionWord(ident[kIdentVersionByte]);
        }
        if (!IsValidFirmwareVersion(fw)) return fail(result, Status::DamagedBlock);
    }
    if (FirmwareRules(fw).identRecord()) {
        if (identRead || link.ReadBlock(kIdentCommand, ident.data(), kIdentRecordSize)) {
            result.identified = true;
            result.ident =
                QByteArray(reinterpret_cast<const char*>(ident.data()), kIdentRecordSize);
            result.serialText = ByteDigitsText(ident.data(), kSerialSize);
            result.identity.serial = result.serialText;
            // A version the table rejects never replaces the block's valid one.
            const uint16_t identified = identVersionWord(ident[kIdentVersionByte]);
            if (IsValidFirmwareVersion(identified)) fw = identified;
            result.identity.crc = FirmwareRules(fw).crcShown() ? crcText(ident) : kAbsentText;
        }
    } else {
        std::array<uint8_t, kSerialSize> serial{};
        if (link.ReadBlock(kIdentCommand, serial.data(), kSerialSize)) {
            result.identified = true;
            result.ident = QByteArray(reinterpret_cast<const char*>(serial.data()), kSerialSize);
            result.serialText = ByteDigitsText(serial.data(), kSerialSize);
            result.identity.serial = result.serialText;
        } else {
            result.identity.serial = kSerialErrorText;
        }
        result.identity.crc = kAbsentText;
    }
    if (!FirmwareRules(fw).serialNumberShown()) result.identity.serial = kAbsentText;
    if (FirmwareRules(fw).extraSection() &&
        !link.ReadBlockAt(kReadCommand, block.data() + kPlainBytes, kPlainBytes,
                          kDeviceBytes - kPlainBytes)) {
        return fail(result, Status::SecondReadFailed);
    }
    qCInfo(lcOps) << "taximeter read, firmware" << FirmwareVersionText(fw);
    result.status = Status::Ready;
    return result;
}

namespace {

// One bring-up's reading: what it leaves behind, compared whole between runs.
struct BringUpRun {
    BringUpResult result;
    SettingsBlock block;
    uint16_t fw = 0;

    friend bool operator==(const BringUpRun&, const BringUpRun&) = default;
};

}  // namespace

BringUpResult BringUpConfirmed(DeviceLink& link, SettingsBlock& block, uint16_t& fw) {
    BringUpRun agreed;
    agreed.fw = fw;
    const Agreement agreement = readAgreed(
        [&link, fw](BringUpRun& run) {
            run.fw = fw;
            run.result = BringUpDevice(link, run.block, run.fw);
            // A damaged block may be one flipped bit too: it is confirmed like a good one.
            return run.result.status == BringUpResult::Status::Ready ||
                   run.result.status == BringUpResult::Status::DamagedBlock;
        },
        agreed);
    if (agreement == Agreement::Garbled) {
        // Nothing read may be used; the block is left cleared, as before a first read.
        block.clear();
        BringUpResult garbled;
        garbled.status = BringUpResult::Status::Garbled;
        return garbled;
    }
    block = agreed.block;
    fw = agreed.fw;
    return agreed.result;
}

bool serialModeRequested(const QStringList& arguments) {
    return arguments.size() >= 2 && arguments.at(1).toLower() == QLatin1String("-serial");
}

std::optional<int> serialExitCode(const QString& serialText) {
    const std::optional<qint64> value = parseInteger(serialText);
    // The range is checked on the 64-bit value, before the cast to int could cut it.
    if (value && *value >= 0 && *value <= 999999) return int(*value);
    return std::nullopt;
}

QString identUnansweredText(uint16_t fw) {
    if (!FirmwareRules(fw).serialNumberShown()) {
        return QStringLiteral("Таксометр не ответил на запрос идентификации");
    }
    return QStringLiteral(
        "Таксометр не ответил на запрос серийного номера: настройки не сохранены в истории");
}

QString bringUpFailureText(BringUpResult::Status status) {
    using Status = BringUpResult::Status;
    switch (status) {
        case Status::FirstReadFailed:
            return QStringLiteral("Ошибка чтения параметров таксометра, подключите его еще раз");
        case Status::DamagedBlock:
            return QStringLiteral(
                "Блок настроек таксометра поврежден.\nОтправьте его в сервисный центр.");
        case Status::SecondReadFailed:
            return QStringLiteral("Ошибка чтения настроек таксометра, подключите его еще раз");
        case Status::Garbled:
            return QStringLiteral(
                "Ответ таксометра искажен: повторные чтения не совпали.\n"
                "Проверьте кабель и подключите таксометр еще раз.");
        case Status::Ready:
            break;
    }
    return {};
}

}  // namespace zr58
