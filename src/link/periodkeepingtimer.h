#pragma once
// A periodic timer that keeps its running period: switching on a timer that is already
// on leaves the period alone, so a timeout armed again and again still fires on time;
// switching it off and on again, or giving it a new interval, starts a new period.
// Precise, so that a protocol timeout never fires early.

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
    int interval() const { return m_timer.interval(); }

Q_SIGNALS:
    void timeout();

private:
    QTimer m_timer;
};

}  // namespace zr58
