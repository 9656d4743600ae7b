#include "queuestatus.h"

#include <QDir>
#include <QLabel>

#include "panelstatusbar.h"
#include "storage/storequeue.h"

namespace zr58 {

void showQueueIn(PanelStatusBar& bar, StoreQueue& queue) {
    bar.queueLabel()->setToolTip(QDir::toNativeSeparators(queue.folder()));
    const auto show = [&bar](int waiting) { bar.setQueueText(queueText(waiting)); };
    QObject::connect(&queue, &StoreQueue::waitingChanged, &bar, show);
    show(queue.waiting());
}

}  // namespace zr58
