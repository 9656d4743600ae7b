// A bench that only stores: N history entries into a folder, round the serials given,
// each with settings of its own (the bench's mark and the entry's number), at the real
// time. Prints how many were stored; status 1 when one was not. A negative MARK stores
// the same settings every time (mark -MARK, entry 0): an unchanged one counts as done.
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
    const int markGiven = arguments.at(2).toInt();
    const bool same = markGiven < 0;
    const int mark = same ? -markGiven : markGiven;
    const int count = arguments.at(3).toInt();
    const QStringList serials = arguments.mid(4);
    int stored = 0;
    int done = 0;
    for (int n = 0; n < count; ++n) {
        const HistoryEvent event = n % 2 ? HistoryEvent::Written : HistoryEvent::Read;
        const RecordOutcome outcome = history.record(
            serials.at(n % serials.size()), storedSettings(mark, same ? 0 : n), 0x0401, event);
        if (outcome == RecordOutcome::Stored) ++stored;
        if (outcome == RecordOutcome::Stored || (same && outcome == RecordOutcome::Unchanged))
            ++done;
    }
    std::printf("%d\n", stored);
    return done == count ? 0 : 1;
}
