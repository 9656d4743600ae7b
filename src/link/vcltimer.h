#pragma once
// A periodic timer with the switching rules the protocol relies on: switching on a
// timer that is already on leaves its running period alone; switching it off and on
// again restarts the period. Precise, so that a protocol timeout never fires early.

#include <QObject>
#include <QTimer>

namespace zr58 {

class VclTimer : public QObject {
    Q_OBJECT
public:
    VclTimer(const QString& name, int intervalMs, QObject* parent);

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
