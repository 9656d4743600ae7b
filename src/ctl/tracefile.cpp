#include "tracefile.h"

#include <QDateTime>
#include <QMutexLocker>

namespace zr58::ctl {

namespace {

thread_local QString t_cable;

}  // namespace

void TraceFile::setCable(const QString& name) { t_cable = name; }

void TraceFile::line(const QString& text) {
    QString line = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz "));
    if (!t_cable.isEmpty()) line += t_cable + QStringLiteral(": ");
    line += text + QLatin1Char('\n');
    const QMutexLocker locked(&m_lock);
    m_file.write(line.toUtf8());
}

bool TraceFile::finish() {
    const QMutexLocker locked(&m_lock);
    return m_file.finish();
}

}  // namespace zr58::ctl
