// The status bar's count of what waits for the history server: it appears with the first
// item that waits, follows the count, and goes once the queue has drained.

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include "common/switchedstores.h"
#include "storage/storequeue.h"
#include "ui/panelstatusbar.h"
#include "ui/queuestatus.h"

using namespace zr58;
using namespace zr58::test;

class TestQueueStatus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countFollowsTheQueue() {
        QTemporaryDir server;
        QTemporaryDir queueDir;
        auto state = std::make_shared<ServerState>();
        const HistoryStores stores =
            withQueue(switchedStores(server.path(), state), queueDir.path());
        PanelStatusBar bar;
        bar.resize(440, 24);
        showQueueIn(bar, *stores.queue);
        QLabel* label = bar.queueLabel();
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(!label->isVisible());

        state->away = true;
        for (int n = 0; n < 2; ++n) {
            LedgerRecord record;
            record.serial = QStringLiteral("580123");
            record.reason = QString::number(n);
            QVERIFY(stores.ledger->append(record));
        }
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("Не отправлено на сервер истории: 2"));
        // A line of its own over the bar's width: nothing of it cut off.
        QTRY_VERIFY(label->height() >= label->heightForWidth(label->width()));
        QCOMPARE(label->geometry().left(), bar.panel(0)->geometry().left());
        QCOMPARE(label->geometry().right(), bar.panel(1)->geometry().right());

        state->away = false;
        QVERIFY(stores.queue->sendWaiting());
        QVERIFY(!label->isVisible());
        // The two fixed panels are where they were.
        QCOMPARE(bar.panel(0)->width(), PanelStatusBar::kFirstPanelWidth);
    }

    // A timer sends what waits once the server answers again.
    void retryDrainsTheQueue() {
        QTemporaryDir server;
        QTemporaryDir queueDir;
        auto state = std::make_shared<ServerState>();
        const HistoryStores stores =
            withQueue(switchedStores(server.path(), state), queueDir.path());
        PanelStatusBar bar;
        showQueueIn(bar, *stores.queue);
        QLabel* label = bar.queueLabel();
        bar.show();
        state->away = true;
        LedgerRecord record;
        record.serial = QStringLiteral("580123");
        QVERIFY(stores.ledger->append(record));
        stores.queue->retryEvery(std::chrono::milliseconds(20));
        QVERIFY(label->isVisible());
        state->away = false;
        QTRY_VERIFY_WITH_TIMEOUT(!label->isVisible(), 30000);
        QCOMPARE(stores.queue->waiting(), 0);
        QCOMPARE(state->stored.size(), 1);
    }
};

QTEST_MAIN(TestQueueStatus)
#include "tst_queuestatus.moc"
