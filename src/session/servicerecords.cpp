/*
 * Derives ledger data from a settings image and judges the differences between two states.
 * shownSettings turns an image into listed fields, counters and a hash, and the other functions
 * work on those texts rather than on the raw bytes. ledgerFindings compares a fresh read with the
 * last record, while changeNeedsVerification looks at the two sides inside one record. Both share
 * countersLower, which turns the counter texts into numbers. Nothing here keeps state or touches
 * the device or the ledger.
 */
#include "servicerecords.h"

#include <QCryptographicHash>

#include "core/firmware.h"
#include "core/settingsfile.h"
#include "form/settingseditor.h"
#include "form/settingslisting.h"
#include "form/settingsvalues.h"

namespace zr58 {

namespace {

const QString kCalibrationKey = QStringLiteral("impulses_per_km");

// A counter as a number to compare: "9876,5", "123456", "567:34:12" (seconds).
double counterValue(const QString& text) {
    // Each part is added after multiplying the sum so far by 60: "567:34:12" gives 567, then
    // 34054, then 2043252 seconds. Compared as text, "99:00:00" would rank above "567:34:12".
    if (text.contains(QLatin1Char(':'))) {
        double seconds = 0;
        for (const QString& part : text.split(QLatin1Char(':')))
            seconds = seconds * 60 + part.toDouble();
        return seconds;
    }
    QString number = text;
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    number.remove(QLatin1Char(' '));
    return number.toDouble();
}

// One lower counter is enough. A counter that is empty on either side is passed over, since a
// missing value is no decrease, and equal values do not count.
bool countersLower(const LedgerCounters& before, const LedgerCounters& now) {
    const auto lower = [](const QString& was, const QString& is) {
        return !was.isEmpty() && !is.isEmpty() && counterValue(is) < counterValue(was);
    };
    return lower(before.price, now.price) || lower(before.time, now.time) ||
           lower(before.distance, now.distance) || lower(before.trips, now.trips);
}

// Still a comparison of text, not of numbers: "3,0" equals "3.0" but not "3,00".
bool sameValue(QString a, QString b) {
    a.replace(QLatin1Char(','), QLatin1Char('.'));
    b.replace(QLatin1Char(','), QLatin1Char('.'));
    return a == b;
}

// The unit is written once, after the new value, and covers both sides.
QString changedText(const LedgerChange& change) {
    const QString dash = QStringLiteral("—");
    QString text = change.label + QStringLiteral(" ") +
                   (change.before.isEmpty() ? dash : change.before) + QStringLiteral(" → ") +
                   (change.after.isEmpty() ? dash : change.after);
    if (!change.unit.isEmpty()) text += QLatin1Char(' ') + change.unit;
    return text;
}

}  // namespace

const QString kNeedsVerificationText = QStringLiteral(
    "Изменяется калибровка датчика пути («Датчик, установлено»): после записи "
    "требуется поверка таксометра.");

QStringList interventionReasons() {
    return {QStringLiteral("Изменение тарифа"), QStringLiteral("Установка"),
            QStringLiteral("Ремонт"), QStringLiteral("Поверка"), QStringLiteral("Другое…")};
}

// Fields of sections other than settings and counters are left out. The counters stay unset unless
// at least one is listed, which lets callers tell "none shown" from counters with empty texts.
ShownSettings shownSettings(const SettingsBlock& block, uint16_t fw) {
    const SettingsEditor editor = shownEditor(block, fw);
    ShownSettings shown;
    LedgerCounters counters;
    bool anyCounter = false;
    for (const ListedField& field : listSettings(editor)) {
        if (field.section == ListedSection::Settings) {
            shown.settings << LedgerField{field.key, field.label, field.value, field.unit};
        } else if (field.section == ListedSection::Counters) {
            anyCounter = true;
            if (field.key == QLatin1String("counter_price")) counters.price = field.value;
            if (field.key == QLatin1String("counter_time")) counters.time = field.value;
            if (field.key == QLatin1String("counter_distance")) counters.distance = field.value;
            if (field.key == QLatin1String("counter_trips")) counters.trips = field.value;
        }
    }
    if (anyCounter) shown.counters = counters;
    // The hash covers the whole block, so it can differ between two images whose listed fields are
    // equal.
    shown.imageHash = QString::fromLatin1(
        QCryptographicHash::hash(block.bytes(0, kBlockSize), QCryptographicHash::Sha256).toHex());
    return shown;
}

QList<LedgerField> describedSettings(const QByteArray& settingsFile, uint16_t fw) {
    SettingsBlock block;
    // Starts as the caller's firmware; the listing below uses whatever it holds after decoding.
    uint16_t fileFw = fw;
    if (decodeSettingsFile(settingsFile, block, fileFw) != DecodeStatus::Loaded) return {};
    return shownSettings(block, fileFw).settings;
}

QStringList ledgerFindings(const LedgerRecord& last, const ShownSettings& now, uint16_t fw) {
    QStringList findings;
    const bool sameFirmware = last.firmware == fw;
    // A scratch record, never stored: it puts the last recorded state and the present one on two
    // sides so that the ledger's own comparison can be used.
    LedgerRecord compared;
    compared.before = last.after;
    compared.after = now.settings;
    QStringList changed;
    for (const LedgerChange& change : changedFields(compared)) {
        // Another firmware shows other settings: only those both show are compared.
        if (!sameFirmware && (change.before.isEmpty() || change.after.isEmpty())) continue;
        // A bench of another locale writes "3.0" for "3,0": the same value.
        if (sameValue(change.before, change.after)) continue;
        changed << changedText(change);
    }
    if (!changed.isEmpty()) {
        findings << QStringLiteral("Изменено вне журнала: ") + changed.join(QStringLiteral("; "));
    }
    if (last.countersAfter && now.counters && countersLower(*last.countersAfter, *now.counters)) {
        findings << QStringLiteral("Счетчики уменьшились");
    }
    // A recorded firmware of 0 gives no message here, though when it differs from fw it still
    // limits the comparison above to fields that both sides show.
    if (!sameFirmware && last.firmware != 0) {
        findings << QStringLiteral("Прошивка изменилась с %1 на %2")
                        .arg(FirmwareVersionText(last.firmware), FirmwareVersionText(fw));
    }
    return findings;
}

// Any single test is enough. Without firmwareBefore, or with 0 in it, the firmware test is
// skipped: the session passes nothing for its own writes, and the last record's firmware for a
// finding.
bool changeNeedsVerification(const LedgerRecord& record, std::optional<uint16_t> firmwareBefore) {
    if (record.operation == LedgerOperation::CounterReset) return true;
    if (firmwareBefore && *firmwareBefore != 0 && *firmwareBefore != record.firmware) return true;
    if (record.countersBefore && record.countersAfter &&
        countersLower(*record.countersBefore, *record.countersAfter)) {
        return true;
    }
    // Reached when the operation, firmware and counters gave no reason; of the settings, only the
    // calibration field matters.
    for (const LedgerChange& change : changedFields(record)) {
        if (change.key == kCalibrationKey) return true;
    }
    return false;
}

}  // namespace zr58
