// Fuzz target for the service ledger's record files. Input: one byte that picks what the
// rest is, then the rest:
//   0: the bytes of a record file (recordOfFileBytes);
//   1: texts for every field of a record, in UTF-16, split at U+0000 (the record written,
//      then read back).
// Properties: bytes are taken only when they are exactly the bytes the record they give
// makes, and then their content id is that record's id; whatever a record holds, its file
// is read back into a record that writes the very same bytes; a chain of what was read
// is checked without failing.

#include <QList>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "storage/serviceledger.h"

using namespace zr58;

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

void readBytes(const QByteArray& bytes) {
    const std::optional<LedgerRecord> record = recordOfFileBytes(bytes);
    if (!record) return;
    require(recordFileBytes(*record) == bytes, "bytes taken that the record does not make");
    require(contentIdOfFileBytes(bytes) == recordId(*record), "content id is not the record's");
    verifyChain(record->serial, {*record});
}

void writeFields(const QString& text) {
    const QStringList parts = text.split(QChar(0));
    const auto part = [&parts](int i) { return parts.value(i); };
    LedgerRecord record;
    record.when =
        QDateTime(QDate(2027, 1, 4), QTime(12, 0), Qt::UTC).addMSecs(part(0).size() * 7919LL);
    record.bench = part(1);
    record.technician = part(2);
    record.workshop = part(3);
    record.reason = part(4);
    record.toolVersion = part(5);
    record.operation = static_cast<LedgerOperation>(part(6).size() % 8);
    record.serial = part(7);
    record.crc = part(8);
    record.firmware = static_cast<uint16_t>(part(9).size() * 257);
    record.before = {{part(10), part(11), part(12), part(13)}};
    record.after = {{part(14), part(15), part(16), part(17)}, {part(18), part(19), {}, {}}};
    if (parts.size() > 20)
        record.countersBefore = LedgerCounters{part(20), part(21), part(22), part(23)};
    record.findings = parts.mid(24);
    record.verified = parts.size() % 2;
    record.previous = part(25);
    record.id = recordId(record);
    const QByteArray bytes = recordFileBytes(record);
    const std::optional<LedgerRecord> read = recordOfFileBytes(bytes);
    require(read.has_value(), "a written record is not read back");
    require(recordFileBytes(*read) == bytes, "a record read back writes other bytes");
    require(recordId(*read) == record.id, "a record read back has another id");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        readBytes(rest);
    } else {
        writeFields(QString(reinterpret_cast<const QChar*>(rest.constData()), rest.size() / 2));
    }
    return 0;
}
