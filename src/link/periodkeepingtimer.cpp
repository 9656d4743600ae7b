/*
 * Forwards a precise QTimer's timeout and filters switching by its current state, so that only a
 * change from off to on starts a period.
 */
#include "periodkeepingtimer.h"

namespace zr58 {

PeriodKeepingTimer::PeriodKeepingTimer(const QString& name, int intervalMs, QObject* parent)
    : QObject(parent) {
    setObjectName(name);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PeriodKeepingTimer::timeout);
}

void PeriodKeepingTimer::setEnabled(bool on) {
    // QTimer::start() on an active timer would begin the period again, so a repeated request must
    // not reach it.
    if (on == m_timer.isActive()) return;
    if (on) {
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

void PeriodKeepingTimer::setInterval(int ms) {
    // Like the platform timer: a new interval restarts a running period.
    m_timer.setInterval(ms);
    if (m_timer.isActive()) m_timer.start();
}

}  // namespace zr58
