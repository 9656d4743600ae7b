// A folder of many files, one of which changes every 50 ms while the folder lives: the
// working folder of a technician who starts the tool next to a busy log or export.

#include <QFile>

#include "bench.h"

namespace zr58::bench {

namespace {
QString fileName(int i) { return QStringLiteral("file%1.txt").arg(i, 5, 10, QLatin1Char('0')); }
}  // namespace

BusyFolder::BusyFolder(int files, int changeEveryMs) : m_files(files) {
    for (int i = 0; i < files; ++i) {
        QFile file(m_dir.filePath(fileName(i)));
        if (file.open(QIODevice::WriteOnly)) file.write("0\n");
    }
    m_changer = std::thread([this, changeEveryMs] {
        std::unique_lock lock(m_mutex);
        for (int n = 0; !m_stop; ++n) {
            QFile file(m_dir.filePath(fileName(n % m_files)));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(QByteArray::number(n) + '\n');
            m_wake.wait_for(lock, std::chrono::milliseconds(changeEveryMs),
                            [this] { return m_stop; });
        }
    });
}

BusyFolder::~BusyFolder() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_changer.join();
}

}  // namespace zr58::bench
