// The status bar's count of what waits for the history server: it appears with the first
// item that waits, follows the count, and goes once the queue has drained.

#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "common/switchedstores.h"
#include "storage/storequeue.h"
#include "ui/panelstatusbar.h"
#include "ui/queuestatus.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// A status bar showing the queue of a switched server.
struct BarRig {
    QTemporaryDir server;
    QTemporaryDir queueDir;
    std::shared_ptr<ServerState> state = std::make_shared<ServerState>();
    HistoryStores stores = withQueue(switchedStores(server.path(), state), queueDir.path());
    PanelStatusBar bar;
    QLabel* label = nullptr;

    BarRig() {
        bar.resize(440, 24);
        showQueueIn(bar, stores.queue.get());
        label = bar.queueLabel();
        bar.show();
    }
    bool appendAway(int n) {
        state->away = true;
        LedgerRecord record;
        record.serial = QStringLiteral("580123");
        record.reason = QString::number(n);
        return stores.ledger->append(record).has_value();
    }
};

}  // namespace

class TestQueueStatus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countFollowsTheQueue() {
        BarRig rig;
        PanelStatusBar& bar = rig.bar;
        QLabel* label = rig.label;
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(!label->isVisible());

        QVERIFY(rig.appendAway(0));
        QVERIFY(rig.appendAway(1));
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("Не отправлено на сервер истории: 2"));
        // A line of its own over the bar's width: nothing of it cut off.
        QTRY_COMPARE(label->height(), label->heightForWidth(label->width()));
        QCOMPARE(label->geometry().left(), bar.panel(0)->geometry().left());
        QCOMPARE(label->geometry().right(), bar.panel(1)->geometry().right());

        rig.state->away = false;
        QVERIFY(rig.stores.queue->sendWaiting());
        QVERIFY(!label->isVisible());
        // The two fixed panels are where they were.
        QCOMPARE(bar.panel(0)->width(), PanelStatusBar::kFirstPanelWidth);
    }

    // Shown before the window is laid out (items left waiting by an earlier run), the line
    // takes the height of its text at the bar's final width, not at the width it had then.
    void shownBeforeLayout() {
        QTemporaryDir server;
        QTemporaryDir queueDir;
        auto state = std::make_shared<ServerState>();
        state->away = true;
        const HistoryStores stores =
            withQueue(switchedStores(server.path(), state), queueDir.path());
        QVERIFY(stores.ledger->append(LedgerRecord{}));
        // As the window makes it: the bar a child, the queue shown while both are built.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* bar = new PanelStatusBar(&window);
        layout->addWidget(bar);
        showQueueIn(*bar, stores.queue.get());
        window.resize(440, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel* label = bar->queueLabel();
        QTRY_COMPARE(label->width(),
                     bar->panel(1)->geometry().right() + 1 - bar->panel(0)->geometry().left());
        QCOMPARE(label->height(), label->heightForWidth(label->width()));
        // Not the height of the text at the width a widget has before its window is laid out.
        QLabel narrow(label->text());
        narrow.setFont(label->font());
        narrow.setWordWrap(true);
        QVERIFY(label->height() < narrow.heightForWidth(100));
    }

    // Another server's queue takes the place of the one shown; a folder shows none.
    void anotherQueueOrNone() {
        BarRig rig;
        QVERIFY(rig.appendAway(0));
        QTemporaryDir otherServer;
        QTemporaryDir otherQueue;
        auto state = std::make_shared<ServerState>();
        state->away = true;
        const HistoryStores other =
            withQueue(switchedStores(otherServer.path(), state), otherQueue.path());
        showQueueIn(rig.bar, other.queue.get());
        QVERIFY(!rig.label->isVisible());
        QVERIFY(other.ledger->append(LedgerRecord{}));
        QVERIFY(other.ledger->append(LedgerRecord{}));
        QCOMPARE(rig.label->text(), QStringLiteral("Не отправлено на сервер истории: 2"));
        // The first queue no longer speaks here.
        QVERIFY(rig.appendAway(1));
        QCOMPARE(rig.label->text(), QStringLiteral("Не отправлено на сервер истории: 2"));
        showQueueIn(rig.bar, nullptr);
        QVERIFY(!rig.label->isVisible());
        QVERIFY(other.ledger->append(LedgerRecord{}));
        QVERIFY(!rig.label->isVisible());
    }

    // A timer sends what waits once the server answers again.
    void retryDrainsTheQueue() {
        BarRig rig;
        QVERIFY(rig.appendAway(0));
        rig.stores.queue->retryEvery(std::chrono::milliseconds(20));
        QVERIFY(rig.label->isVisible());
        rig.state->away = false;
        QTRY_VERIFY_WITH_TIMEOUT(!rig.label->isVisible(), 30000);
        QCOMPARE(rig.stores.queue->waiting(), 0);
        QCOMPARE(rig.state->stored.size(), 1);
    }

    // While the server stays away the retries come ever more seldom; once one gets
    // through they come at the set interval again.
    void retryBacksOffWhileAway() {
        BarRig rig;
        QVERIFY(rig.appendAway(0));
        const std::chrono::milliseconds base(10);
        rig.stores.queue->retryEvery(base);
        QTRY_VERIFY_WITH_TIMEOUT(rig.stores.queue->retryInterval() >= base * 8, 30000);
        QVERIFY(rig.stores.queue->retryInterval() <= StoreQueue::kLongestRetry);
        QCOMPARE(rig.stores.queue->waiting(), 1);
        rig.state->away = false;
        QTRY_VERIFY_WITH_TIMEOUT(rig.stores.queue->waiting() == 0, 30000);
        QCOMPARE(rig.stores.queue->retryInterval(), base);
    }
};

QTEST_MAIN(TestQueueStatus)
#include "tst_queuestatus.moc"
