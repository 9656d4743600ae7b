#pragma once
// The protocol's file name for a record, QtCore only: zr58ctl names the files it prints
// with it without linking the painter.

#include <QString>

#include "storage/serviceledger.h"

namespace zr58 {

// "protocol-580123-20270104-012233.pdf" (UTC), "protocol-no-serial-..." without a serial.
inline QString protocolFileName(const LedgerRecord& record) {
    const QString serial = record.serial.isEmpty() ? QStringLiteral("no-serial") : record.serial;
    return QStringLiteral("protocol-%1-%2.pdf")
        .arg(serial, record.when.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

}  // namespace zr58
