#include "periodkeepingtimer.h"

namespace zr58 {

namespace {
constexpr qint64 kNsPerMs = 1000000;
}

PeriodKeepingTimer::PeriodKeepingTimer(const QString& name, int intervalMs, QObject* parent)
    : QObject(parent), m_intervalMs(intervalMs) {
    setObjectName(name);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PeriodKeepingTimer::wake);
}

void PeriodKeepingTimer::setEnabled(bool on) {
    if (on == m_timer.isActive()) return;
    if (on) {
        start();
    } else {
        m_timer.stop();
    }
}

void PeriodKeepingTimer::setInterval(int ms) {
    // Like the platform timer: a new interval restarts a running period.
    m_intervalMs = ms;
    if (m_timer.isActive()) start();
}

void PeriodKeepingTimer::start() {
    m_clock.start();
    m_dueNs = m_intervalMs * kNsPerMs;
    armForDue();
}

void PeriodKeepingTimer::armForDue() {
    const qint64 leftNs = m_dueNs - m_clock.nsecsElapsed();
    // Whole milliseconds rounded up: the wait never ends before the due time.
    m_timer.start(static_cast<int>(qMax<qint64>(0, (leftNs + kNsPerMs - 1) / kNsPerMs)));
}

void PeriodKeepingTimer::wake() {
    const qint64 nowNs = m_clock.nsecsElapsed();
    if (nowNs < m_dueNs) {
        armForDue();  // the platform's timer woke before its time
        return;
    }
    // The next period follows this one; periods missed while the thread was busy are
    // skipped, as the platform's periodic timer skips them.
    m_dueNs += m_intervalMs * kNsPerMs;
    if (m_dueNs <= nowNs) m_dueNs = nowNs + m_intervalMs * kNsPerMs;
    armForDue();  // armed before the signal, so that a handler sees the timer on
    Q_EMIT timeout();
}

}  // namespace zr58
