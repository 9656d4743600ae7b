// The production line and the fleet check. The line: zr58ctl batch with N cables, each a
// paced zr58-sim; as each taximeter's report line appears, the bench unplugs it and plugs
// in the next (a new simulator with a new serial number) on that cable, as an operator
// does. Taximeters per minute with N cables are held against N times the figure of one
// cable, and zr58ctl's CPU per taximeter is taken. The fleet check: a history of 10,000
// taximeters with 20 entries each, held against what no check can do without: the
// folder's names and one file read per taximeter.

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>
#include <numeric>
#include <vector>

#include "bench.h"
#include "core/firmware.h"
#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "ctl/fleetcheck.h"
#include "sim/defaultmemory.h"
#include "sim/options.h"
#include "storage/settingshistory.h"

namespace zr58::bench {

namespace {

constexpr uint16_t kFirmware = 0x0401;

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// A simulator's default with two settings of the line's own.
SettingsBlock lineSettings() {
    SettingsBlock block = sim::defaultMemory(sim::Options());
    block.setU8(Field::NightStartHour, 22);
    block.setU16(Field::WaitPrice, 42);
    return block;
}

// One cable: its link, and the simulator plugged in there now.
class Cable {
public:
    Cable(const Programs& programs, QString link) : m_programs(programs), m_link(std::move(link)) {}
    ~Cable() { unplug(); }

    bool plug(int serial) {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(
            m_programs.sim,
            {QStringLiteral("--pace"), QStringLiteral("--link"), m_link, QStringLiteral("--serial"),
             QString::number(serial), QStringLiteral("--hello-interval"), QStringLiteral("50")});
        return m_process->waitForStarted() &&
               pumpUntil([this] { return QFile::exists(m_link); }, 5000);
    }
    void unplug() {
        if (!m_process) return;
        m_process->terminate();
        m_process->waitForFinished(3000);
        m_process.reset();
    }
    QString name() const { return QFileInfo(m_link).fileName(); }
    const QString& link() const { return m_link; }

private:
    const Programs& m_programs;
    QString m_link;
    std::unique_ptr<QProcess> m_process;
};

// User plus system CPU of a running process, from /proc/<pid>/stat, in milliseconds.
std::optional<double> childCpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis: state is the 3rd, utime the 14th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return std::nullopt;
    constexpr double kTickMs = 10.0;  // USER_HZ is 100 on Linux
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) * kTickMs;
}

qsizetype reportLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return file.readAll().count('\n');
}

}  // namespace

std::optional<ProductionTimes> measureProduction(const Programs& programs, int cables,
                                                 int perCable) {
    QTemporaryDir dir;
    if (!dir.isValid()) return std::nullopt;
    const QString settings = dir.filePath(QStringLiteral("line.zrs"));
    {
        QFile file(settings);
        if (!file.open(QIODevice::WriteOnly) ||
            !file.write(encodeSettingsFile(lineSettings(), kFirmware)))
            return std::nullopt;
    }
    std::vector<std::unique_ptr<Cable>> line;
    QStringList arguments = {QStringLiteral("batch"), settings, QStringLiteral("--report"),
                             dir.filePath(QStringLiteral("report.csv")), QStringLiteral("-q")};
    int serial = 100000;
    for (int c = 0; c < cables; ++c) {
        line.push_back(
            std::make_unique<Cable>(programs, dir.filePath(QStringLiteral("cable%1").arg(c + 1))));
        if (!line.back()->plug(++serial)) return std::nullopt;
        arguments << QStringLiteral("--port") << line.back()->link();
    }
    QProcess ctl;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    ctl.setProcessEnvironment(environment);
    ctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ctl.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer elapsed;
    elapsed.start();
    ctl.start(programs.ctl, arguments);
    if (!ctl.waitForStarted()) return std::nullopt;

    // The report's lines name their cable: each done taximeter is replaced by the next.
    const QString report = dir.filePath(QStringLiteral("report.csv"));
    QList<int> done(cables, 0);
    qsizetype seen = 1;  // the header
    const int total = cables * perCable;
    const bool finished = pumpUntil(
        [&] {
            QFile file(report);
            if (!file.open(QIODevice::ReadOnly)) return false;
            const QList<QByteArray> lines = file.readAll().split('\n');
            for (qsizetype i = seen; i < lines.size() - 1; ++i) {
                const QList<QByteArray> cells = lines.at(i).split(',');
                for (int c = 0; c < cables && cells.size() > 4; ++c) {
                    if (cells.at(1) != line[c]->name().toUtf8()) continue;
                    if (cells.at(4) != "written") {
                        err() << "not written: " << lines.at(i) << Qt::endl;
                        continue;
                    }
                    if (++done[c] < perCable) {
                        line[c]->unplug();
                        line[c]->plug(++serial);
                    }
                }
            }
            seen = lines.size() - 1;
            return std::accumulate(done.begin(), done.end(), 0) >= total;
        },
        60000 + total * 5000);
    const double ms = double(elapsed.elapsed());
    const std::optional<double> cpu = childCpuMs(ctl.processId());
    ctl.terminate();
    ctl.waitForFinished(10000);
    if (!finished || !cpu || reportLines(report) < total + 1) return std::nullopt;
    ProductionTimes times;
    times.cables = cables;
    times.taximeters = total;
    times.perMinute = total / (ms / 60000.0);
    times.cpuMsPerTaximeter = *cpu / total;
    return times;
}

std::optional<FleetTimes> measureFleet(int taximeters, int entries, int runs) {
    QTemporaryDir dir;
    if (!dir.isValid()) return std::nullopt;
    const SettingsBlock approved = lineSettings();
    const QByteArray file = encodeSettingsFile(approved, kFirmware);
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    // Written as files directly: storing 200,000 entries through the history takes long.
    for (int t = 0; t < taximeters; ++t) {
        const QString serial = QStringLiteral("%1").arg(100000 + t);
        const QString folder = dir.filePath(SettingsHistory::folderName(serial));
        if (!QDir().mkpath(folder)) return std::nullopt;
        for (int e = 0; e < entries; ++e) {
            SettingsBlock block = approved;
            // Every tenth taximeter's newest entry differs from the file.
            const bool newest = e == entries - 1;
            if (!newest || t % 10 == 0) block.setU16(Field::WaitPrice, uint16_t(100 + e));
            HistoryEntry entry;
            entry.when = start.addSecs(qint64(e) * 86400 + t);
            entry.firmware = kFirmware;
            entry.event = HistoryEvent::Written;
            entry.bench = QStringLiteral("bench-0000abcd");
            QFile out(QDir(folder).filePath(SettingsHistory::entryFileName(entry)));
            if (!out.open(QIODevice::WriteOnly) || !out.write(encodeSettingsFile(block, kFirmware)))
                return std::nullopt;
        }
    }
    const SettingsHistory history(dir.path());
    FleetTimes times;
    times.taximeters = taximeters;
    times.entries = entries;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QList<ctl::FleetVerdict> verdicts = ctl::checkFleet(
            history, file, FirmwareRules(kFirmware).fileKind(), kFirmware, std::nullopt);
        times.checkMs << double(timer.nsecsElapsed()) / 1e6;
        if (verdicts.size() != taximeters) return std::nullopt;

        // The reference: every folder's names, and the newest file of each read.
        timer.start();
        qsizetype read = 0;
        for (QDirIterator folders(dir.path(), QDir::Dirs | QDir::NoDotAndDotDot);
             folders.hasNext();) {
            const QString folder = folders.next();
            QString newest;
            for (QDirIterator names(folder, QDir::Files); names.hasNext();) {
                const QString name = names.next();
                if (name > newest) newest = name;
            }
            QFile entry(newest);
            if (entry.open(QIODevice::ReadOnly)) read += entry.readAll().size();
        }
        times.namesMs << double(timer.nsecsElapsed()) / 1e6;
        if (read == 0) return std::nullopt;
    }
    return times;
}

}  // namespace zr58::bench
