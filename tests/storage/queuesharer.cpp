// A bench sharing a queue folder with another, for the queue's tests; SERVER is a folder
// behind the tests' switch, or a database URL. With the server away it appends COUNT ledger records
// of one taximeter (reasons "MARK-n") into the queue and prints how many it made; with the server
// there it sends until nothing waits and prints how many items the server took and how many it held
// already.
//   queuesharer SERVER QUEUE store MARK COUNT
//   queuesharer SERVER QUEUE send

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <cstdio>

#include "common/historysamples.h"
#include "common/switchedstores.h"
#include "storage/storequeue.h"

using namespace zr58;
using namespace zr58::test;

namespace {
constexpr int kRetryMs = 5;
constexpr int kSendDeadlineMs = 100000;
}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) return 2;
    auto state = std::make_shared<ServerState>();
    // A database URL: the test stops and starts its server.
    const bool database = isDatabaseUrl(arguments.at(1));
    StoreOptions options;
    options.queueFolder = arguments.at(2);
    const HistoryStores stores =
        database ? openHistoryStores(arguments.at(1), options)
                 : withQueue(switchedStores(arguments.at(1), state), arguments.at(2));
    if (!stores.queue) return 3;
    if (arguments.at(3) == QLatin1String("store") && arguments.size() == 6) {
        state->away = true;
        const int count = arguments.at(5).toInt();
        int made = 0;
        for (int n = 0; n < count; ++n) {
            const LedgerRecord record = benchOperation(
                QStringLiteral("580123"), QStringLiteral("%1-%2").arg(arguments.at(4)).arg(n),
                QDateTime::currentDateTimeUtc());
            if (stores.ledger->append(record)) ++made;
        }
        std::printf("%d\n", made);
        return made == count ? 0 : 1;
    }
    if (arguments.at(3) == QLatin1String("send")) {
        // The other bench may hold the folder: try again until nothing waits, at most for
        // as long as the test waits for this program.
        if (!stores.queue->sendWaiting()) {
            QEventLoop loop;
            QTimer retry;
            QObject::connect(&retry, &QTimer::timeout, &loop, [&] {
                if (stores.queue->sendWaiting()) loop.quit();
            });
            QTimer::singleShot(kSendDeadlineMs, &loop, [&loop] { loop.exit(1); });
            retry.start(kRetryMs);
            if (loop.exec() != 0) return 1;
        }
        std::printf("%lld %d\n", static_cast<long long>(state->stored.size()), state->unchanged);
        return 0;
    }
    return 2;
}
