#pragma once
// A periodic timer that keeps its running period: switching on a timer that is already
// on leaves the period alone, so a timeout armed again and again still fires on time;
// switching it off and on again, or giving it a new interval, starts a new period.
// Never early, so that a protocol timeout never fires before its time: each tick is due a
// whole number of periods after the start on the monotonic clock, and a platform timer that
// wakes before that (one that counts in coarser steps, as Wine's does) is waited out.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace zr58 {

class PeriodKeepingTimer : public QObject {
    Q_OBJECT
public:
    PeriodKeepingTimer(const QString& name, int intervalMs, QObject* parent);

    void setEnabled(bool on);
    bool enabled() const { return m_timer.isActive(); }
    void setInterval(int ms);
    int interval() const { return m_intervalMs; }

Q_SIGNALS:
    void timeout();

private:
    void start();
    void armForDue();
    void wake();

    QTimer m_timer;  // single-shot, armed for the next due time
    QElapsedTimer m_clock;
    int m_intervalMs = 0;
    qint64 m_dueNs = 0;  // on m_clock
};

}  // namespace zr58
