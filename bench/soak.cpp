// The soak run: the window in this process connects to a Taximeter of the same process,
// which then reboots on a liveness probe; the probe times out, the link resets, the next
// hello brings the taximeter up again. Resident memory and the heap in use are taken
// after a warm-up and at the end; the run fails when either grew.
//
// The hello period stays above a third of the reply timeout: a rebooted taximeter's
// hellos would otherwise fill the 4-byte probe and the reboot would go unnoticed.

#include <malloc.h>

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>

#include "bench.h"
#include "link/devicelink.h"
#include "sim/taximeter.h"
#include "ui/devicecontroller.h"
#include "ui/messagegateway.h"
#include "ui/tform1.h"

namespace zr58::bench {

namespace {

constexpr long kRssMarginKib = 512;
constexpr long kHeapMarginKib = 128;
constexpr uint8_t kProbeByte = 0x84;  // the 4-byte liveness read

long heapInUseKib() { return long(mallinfo2().uordblks / 1024); }

long rssKib() { return procStatusKib(QStringLiteral("self"), "VmRSS").value_or(-1); }

}  // namespace

bool runSoak(int cycles) {
    QTextStream out(stdout);
    QTemporaryDir dir;
    sim::Options options;
    options.helloIntervalMs = 300;
    options.idleDropMs = 3000;
    sim::Taximeter taximeter(options);
    QString error;
    if (!taximeter.start(&error)) {
        out << "simulator: " << error << Qt::endl;
        return false;
    }
    QStringList boxes;
    setMessageInterceptor([&boxes](const MessageRecord& record) {
        boxes << record.text;
        return int(QMessageBox::Ok);
    });
    const auto restoreBoxes = qScopeGuard([] { setMessageInterceptor({}); });
    WindowOptions windowOptions;
    windowOptions.preferencesFolder = dir.path();
    windowOptions.port = taximeter.devicePath();
    auto window = std::make_unique<TForm1>(windowOptions);
    window->show();
    DeviceLink& link = window->device().link();

    int readyCount = 0;
    bool rebootDue = false;
    QObject context;
    QObject::connect(&link, &DeviceLink::bringUpDue, &context, [&] {
        if (link.deviceReady()) ++readyCount;
    });
    QObject::connect(&taximeter, &sim::Taximeter::pcByte, &context, [&](uint8_t byte) {
        if (!rebootDue || byte != kProbeByte) return;
        rebootDue = false;
        taximeter.reboot();  // the probe now goes unanswered
    });

    const int warmUp = qBound(1, cycles / 10, 50);
    const int report = qMax(1, cycles / 10);
    QElapsedTimer clock;
    clock.start();
    long rssStart = 0;
    long heapStart = 0;
    out << "soak: " << cycles << " connect-reboot-reconnect cycles (hello every "
        << options.helloIntervalMs << " ms, a reboot at each first probe), warm-up " << warmUp
        << Qt::endl;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        if (!pumpUntil([&] { return readyCount >= cycle; }, 10000)) {
            out << "soak: cycle " << cycle << " did not reconnect" << Qt::endl;
            return false;
        }
        if (!boxes.isEmpty()) {
            out << "soak: unexpected box: " << boxes.join(QStringLiteral(" / ")) << Qt::endl;
            return false;
        }
        if (cycle == warmUp) {
            rssStart = rssKib();
            heapStart = heapInUseKib();
            out << "  after warm-up: VmRSS " << rssStart << " KiB, heap in use " << heapStart
                << " KiB" << Qt::endl;
        }
        if (cycle % report == 0) {
            out << "  cycle " << cycle << ", " << clock.elapsed() / 1000 << " s: VmRSS " << rssKib()
                << " KiB, heap in use " << heapInUseKib() << " KiB" << Qt::endl;
        }
        taximeter.clearReceived();  // the simulator's record of the PC's bytes would grow
        rebootDue = true;
    }
    const long rssEnd = rssKib();
    const long heapEnd = heapInUseKib();
    const double seconds = clock.elapsed() / 1000.0;
    out << "soak: " << cycles << " cycles in " << QString::number(seconds, 'f', 0) << " s ("
        << QString::number(seconds * 1000 / cycles, 'f', 0) << " ms a cycle)" << Qt::endl;
    out << "  VmRSS " << rssStart << " -> " << rssEnd << " KiB (" << (rssEnd - rssStart)
        << "), heap in use " << heapStart << " -> " << heapEnd << " KiB (" << (heapEnd - heapStart)
        << ")" << Qt::endl;
    const bool grew = rssEnd - rssStart > kRssMarginKib || heapEnd - heapStart > kHeapMarginKib;
    out << (grew ? "soak: FAILED, memory grew" : "soak: passed, memory did not grow") << Qt::endl;
    return !grew;
}

}  // namespace zr58::bench
