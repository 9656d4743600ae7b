// The timer rule the protocol depends on: switching on a running timer keeps its period.
#include <QElapsedTimer>
#include <QtTest>

#include "link/periodkeepingtimer.h"

using namespace zr58;

class TestPeriodKeepingTimer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void enablingTwiceDoesNotRestart() {
        PeriodKeepingTimer timer(QStringLiteral("t"), 300, nullptr);
        QElapsedTimer clock;
        qint64 firedAt = -1;
        connect(&timer, &PeriodKeepingTimer::timeout, this, [&] {
            // The timer repeats, so only the first tick is kept.
            if (firedAt < 0) firedAt = clock.elapsed();
        });
        // Started before the timer, so the measured time can't come out shorter than the timer's
        // own.
        clock.start();
        timer.setEnabled(true);
        QTest::qWait(200);
        const qint64 secondEnable = clock.elapsed();
        timer.setEnabled(true);
        QVERIFY(QTest::qWaitFor([&] { return firedAt >= 0; }, 15000));
        QVERIFY(firedAt >= 300);
        // The second enable comes at about 200 ms. A kept period fires near 300, while a restarted
        // one could not fire before 500, so this bound tells them apart.
        QVERIFY2(firedAt < secondEnable + 300, qPrintable(QString::number(firedAt)));
    }

    void offAndOnRestarts() {
        PeriodKeepingTimer timer(QStringLiteral("t"), 300, nullptr);
        QElapsedTimer clock;
        qint64 firedAt = -1;
        connect(&timer, &PeriodKeepingTimer::timeout, this, [&] {
            if (firedAt < 0) firedAt = clock.elapsed();
        });
        clock.start();
        timer.setEnabled(true);
        QTest::qWait(200);
        const qint64 restart = clock.elapsed();
        // Switching off discards the 200 ms already run; the next tick needs a full 300 ms from
        // here.
        timer.setEnabled(false);
        timer.setEnabled(true);
        QVERIFY(QTest::qWaitFor([&] { return firedAt >= 0; }, 15000));
        QVERIFY2(firedAt >= restart + 300, qPrintable(QString::number(firedAt)));
    }

    void neverEarly() {
        PeriodKeepingTimer timer(QStringLiteral("t"), 100, nullptr);
        QElapsedTimer clock;
        QList<qint64> ticks;
        connect(&timer, &PeriodKeepingTimer::timeout, this, [&] { ticks << clock.elapsed(); });
        clock.start();
        timer.setEnabled(true);
        QVERIFY(QTest::qWaitFor([&] { return ticks.size() >= 5; }, 15000));
        // Each tick is held against the start and not the previous tick: the fifth may not come
        // before 500 ms. Late ticks are allowed, since a busy machine can cause them.
        for (int i = 0; i < ticks.size(); ++i) QVERIFY(ticks[i] >= 100 * (i + 1));
    }
};

QTEST_GUILESS_MAIN(TestPeriodKeepingTimer)
#include "tst_periodkeepingtimer.moc"
