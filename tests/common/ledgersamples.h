#pragma once
// Ledger records as the session makes them, for the tests that show or print them.

#include <QDateTime>

#include "storage/serviceledger.h"

namespace zr58::test {

// A verified tariff and calibration change on 580123: the waiting price and the sensor's
// impulses changed, a travel point added, the night hour kept, the counters kept.
inline LedgerRecord sampleWriteRecord() {
    LedgerRecord record;
    record.when = QDateTime(QDate(2027, 1, 4), QTime(1, 22, 33, 123), Qt::UTC);
    record.bench = QStringLiteral("bench1-9f3a05c2");
    record.technician = QStringLiteral("Петров П.С.");
    record.workshop = QStringLiteral("Мастерская «Таксосервис»");
    record.reason = QStringLiteral("Изменение тарифа");
    record.toolVersion = QStringLiteral("1.96");
    record.operation = LedgerOperation::Write;
    record.serial = QStringLiteral("580123");
    record.crc = QStringLiteral("0xBEEF");
    record.firmware = 0x0401;
    record.before = {
        {QStringLiteral("wait_price"), QStringLiteral("Цена простоя"), QStringLiteral("3,0"),
         QStringLiteral("руб./мин.")},
        {QStringLiteral("sensor_count"), QStringLiteral("Датчик, установлено"),
         QStringLiteral("6000"), QStringLiteral("имп./км")},
        {QStringLiteral("night_start_hour"), QStringLiteral("Ночь с"), QStringLiteral("23"),
         QStringLiteral("ч.")},
    };
    record.after = {
        {QStringLiteral("wait_price"), QStringLiteral("Цена простоя"), QStringLiteral("4,5"),
         QStringLiteral("руб./мин.")},
        {QStringLiteral("sensor_count"), QStringLiteral("Датчик, установлено"),
         QStringLiteral("6215"), QStringLiteral("имп./км")},
        {QStringLiteral("night_start_hour"), QStringLiteral("Ночь с"), QStringLiteral("23"),
         QStringLiteral("ч.")},
        {QStringLiteral("travel_point_2"), QStringLiteral("Точка пути 2"),
         QStringLiteral("от 12,5 км, 27,0"), QStringLiteral("руб./км")},
    };
    record.beforeImageHash = QString(64, QLatin1Char('a'));
    record.afterImageHash = QString(64, QLatin1Char('b'));
    record.countersBefore = LedgerCounters{QStringLiteral("123456"), QStringLiteral("567:34:12"),
                                           QStringLiteral("9876,5"), QStringLiteral("890")};
    record.countersAfter = record.countersBefore;
    record.verified = true;
    record.needsVerification = true;
    return record;
}

}  // namespace zr58::test
