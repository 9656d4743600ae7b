// A bench that only stores, into a history database: COUNT entries, each with settings of
// its own (the bench's mark and the entry's number), and as many ledger records, round
// the serials given, at the real time. Prints how many entries and records were stored;
// status 1 when one was not.
//   databasestorer URL MARK COUNT SERIAL...

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "core/settingsblock.h"
#include "storage/historystores.h"

using namespace zr58;

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 5) return 2;
    const HistoryStores stores = openHistoryStores(arguments.at(1));
    if (!stores.problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(stores.problem));
        return 2;
    }
    const int mark = arguments.at(2).toInt();
    const int count = arguments.at(3).toInt();
    const QStringList serials = arguments.mid(4);
    int entries = 0;
    int records = 0;
    for (int n = 0; n < count; ++n) {
        const QString& serial = serials.at(n % serials.size());
        SettingsBlock block;
        block.setU8(Field::NightStartHour, uint8_t(mark));
        block.setU16(Field::WaitPrice, uint16_t(n));
        if (stores.history->record(serial, block, 0x0401, HistoryEvent::Written) ==
            RecordOutcome::Stored)
            ++entries;
        LedgerRecord record;
        record.bench = QStringLiteral("bench%1-0000000%1").arg(mark % 10);
        record.reason = QStringLiteral("%1/%2").arg(mark).arg(n);
        record.serial = serial;
        record.firmware = 0x0401;
        if (stores.ledger->append(record)) ++records;
    }
    std::printf("%d %d\n", entries, records);
    return entries == count && records == count ? 0 : 1;
}
