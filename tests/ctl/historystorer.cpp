// A bench that only stores: N history entries into a folder, round the serials given,
// each with settings of its own (the bench's mark and the entry's number), at the real
// time. Prints how many were stored; status 1 when one was not.
//   historystorer ROOT MARK COUNT SERIAL...

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "core/settingsblock.h"
#include "storage/settingshistory.h"

using namespace zr58;

// The settings of a bench's n-th entry; no two (mark, n) alike.
SettingsBlock storedSettings(int mark, int n) {
    SettingsBlock block;
    block.setU8(Field::NightStartHour, uint8_t(mark));
    block.setU16(Field::WaitPrice, uint16_t(n));
    return block;
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 5) return 2;
    const SettingsHistory history(arguments.at(1));
    const int mark = arguments.at(2).toInt();
    const int count = arguments.at(3).toInt();
    const QStringList serials = arguments.mid(4);
    int stored = 0;
    for (int n = 0; n < count; ++n) {
        const HistoryEvent event = n % 2 ? HistoryEvent::Written : HistoryEvent::Read;
        if (history.record(serials.at(n % serials.size()), storedSettings(mark, n), 0x0401,
                           event) == RecordOutcome::Stored) {
            ++stored;
        }
    }
    std::printf("%d\n", stored);
    return stored == count ? 0 : 1;
}
