/*
 * Ties the bar's queue line to one queue through a helper object; deleting the helper, or the bar
 * that owns it, cuts the connection.
 */
#include "queuestatus.h"

#include <QDir>
#include <QLabel>

#include "panelstatusbar.h"
#include "storage/storequeue.h"

namespace zr58 {

namespace {
// The bar's child that carries the connection to the queue shown.
constexpr char kFollowerName[] = "StatusBarQueueFollower";
}  // namespace

void showQueueIn(PanelStatusBar& bar, StoreQueue* queue) {
    // Without this, the previous queue's signals would go on overwriting the line.
    delete bar.findChild<QObject*>(QLatin1String(kFollowerName), Qt::FindDirectChildrenOnly);
    bar.setQueueText(QString());
    if (!queue) return;
    auto* follower = new QObject(&bar);
    follower->setObjectName(QLatin1String(kFollowerName));
    bar.queueLabel()->setToolTip(QDir::toNativeSeparators(queue->folder()));
    const auto show = [&bar](int waiting) { bar.setQueueText(queueText(waiting)); };
    QObject::connect(queue, &StoreQueue::waitingChanged, follower, show);
    // Signals sent before the connection are lost, so the count already waiting is read here.
    show(queue->waiting());
}

}  // namespace zr58
