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

    // Every tick comes a whole number of periods after the start, to the nanosecond: a
    // platform timer that wakes on a coarser clock (Wine's millisecond tick count) is waited
    // out. Periods that are no multiple of such a clock's step show it within a few ticks.
    void neverEarly_data() {
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<int>("ticks");
        QTest::newRow("the protocol's 100 ms") << 100 << 5;
        QTest::newRow("33 ms") << 33 << 60;
        QTest::newRow("7 ms") << 7 << 60;
    }
    void neverEarly() {
        QFETCH(int, intervalMs);
        QFETCH(int, ticks);
        PeriodKeepingTimer timer(QStringLiteral("t"), intervalMs, nullptr);
        QElapsedTimer clock;
        QList<qint64> firedNs;
        connect(&timer, &PeriodKeepingTimer::timeout, this,
                [&] { firedNs << clock.nsecsElapsed(); });
        clock.start();
        timer.setEnabled(true);
        QVERIFY(QTest::qWaitFor([&] { return firedNs.size() >= ticks; }, 15000));
        for (int i = 0; i < firedNs.size(); ++i) {
            const qint64 dueNs = qint64{intervalMs} * 1000000 * (i + 1);
            QVERIFY2(firedNs[i] >= dueNs, qPrintable(QStringLiteral("tick %1 %2 us early")
                                                         .arg(i + 1)
                                                         .arg((dueNs - firedNs[i]) / 1000.0)));
        }
    }
};

QTEST_GUILESS_MAIN(TestPeriodKeepingTimer)
#include "tst_periodkeepingtimer.moc"
