/*
 * Turns byte chunks and events into timestamped text rows, dropping them while no file is open.
 */
#include "sim/wiretrace.h"

#include <QStringList>

namespace zr58::sim {

bool WireTrace::open(const QString& path, const QElapsedTimer* clock) {
    // Only the pointer is kept, so the clock must outlive the trace.
    m_clock = clock;
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text |
                       QIODevice::Unbuffered);
}

QString WireTrace::hex(const QByteArray& bytes) {
    QStringList parts;
    parts.reserve(bytes.size());
    // Without the cast, 0xBF in a signed char would be formatted as a negative number.
    for (char b : bytes)
        parts << QStringLiteral("0x") +
                     QString::number(static_cast<uint8_t>(b), 16).rightJustified(2, u'0').toUpper();
    return parts.join(QLatin1Char(' '));
}

void WireTrace::line(const QString& direction, const QString& text) {
    if (!m_file.isOpen()) return;
    const double ms = m_clock ? m_clock->nsecsElapsed() / 1e6 : 0.0;
    // Filling both strings in one arg() call leaves a "%2" inside them untouched.
    const QString row = QStringLiteral("%1 ms %2 %3\n").arg(ms, 0, 'f', 3).arg(direction, text);
    m_file.write(row.toUtf8());
}

}  // namespace zr58::sim
