// A bench that only appends: COUNT ledger records for one taximeter, each with a reason of
// its own ("MARK-n"), at the real time. Prints how many were stored; status 1 when one was
// not.
//   ledgerappender ROOT SERIAL MARK COUNT

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "storage/folderledger.h"

using namespace zr58;

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5) return 2;
    FolderLedger ledger(arguments.at(1));
    const QString mark = arguments.at(3);
    const int count = arguments.at(4).toInt();
    int stored = 0;
    for (int n = 0; n < count; ++n) {
        LedgerRecord record;
        record.when = QDateTime::currentDateTimeUtc();
        record.bench = SettingsHistory::benchTag();
        record.operation = LedgerOperation::Set;
        record.serial = arguments.at(2);
        record.reason = QStringLiteral("%1-%2").arg(mark).arg(n);
        if (ledger.append(record)) ++stored;
    }
    std::printf("%d\n", stored);
    return stored == count ? 0 : 1;
}
