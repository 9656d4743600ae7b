// The window measured in this process: hello-to-ready and the verified save against a
// paced Taximeter of the same process, and CPU load against a zr58-sim process, so
// that getrusage counts the configurator alone.
//
// Hello-to-ready: the taximeter stays silent until a tick of tmrConnActions, then says
// hello; the bring-up therefore waits one full timer period, as the protocol allows.
// The moment of readiness is taken by a slot on bringUpDue connected after the
// window's own, so it runs as soon as the bring-up has shown the settings.

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>

#include "bench.h"
#include "link/devicelink.h"
#include "sim/taximeter.h"
#include "ui/devicecontroller.h"
#include "ui/messagegateway.h"
#include "ui/tform1.h"
#include "ui/tform1form.h"

namespace zr58::bench {

namespace {

const QString kSaved = QStringLiteral("Данные сохранены, можно отключить устройство");

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// Every box is answered at once and remembered with the moment it appeared.
class BoxCatcher {
public:
    explicit BoxCatcher(const QElapsedTimer& clock) {
        setMessageInterceptor([this, &clock](const MessageRecord& record) {
            texts << record.text;
            lastAtNs = clock.nsecsElapsed();
            return int(QMessageBox::Ok);
        });
    }
    ~BoxCatcher() { setMessageInterceptor({}); }
    BoxCatcher(const BoxCatcher&) = delete;
    BoxCatcher& operator=(const BoxCatcher&) = delete;

    QStringList texts;
    qint64 lastAtNs = -1;
};

std::unique_ptr<TForm1> openWindow(const QString& port, const QString& preferencesFolder) {
    WindowOptions options;
    options.preferencesFolder = preferencesFolder;
    options.port = port;
    auto window = std::make_unique<TForm1>(options);
    window->show();
    return window;
}

}  // namespace

std::optional<WindowTimes> measureWindow(int runs) {
    QTemporaryDir dir;
    sim::Options options;
    options.pace = true;
    options.idleDropMs = 600000;  // the bench decides when the taximeter restarts
    sim::Taximeter taximeter(options);
    taximeter.setHelloEnabled(false);
    QString error;
    if (!taximeter.start(&error)) {
        err() << "simulator: " << error << Qt::endl;
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    BoxCatcher boxes(clock);
    std::unique_ptr<TForm1> window = openWindow(taximeter.devicePath(), dir.path());
    DeviceLink& link = window->device().link();
    if (!pumpUntil([&] { return link.portOpen(); }, 3000)) {
        err() << "the window did not open " << taximeter.devicePath() << Qt::endl;
        return std::nullopt;
    }

    qint64 helloAt = -1;
    qint64 firstReadAt = -1;
    qint64 secondReadAt = -1;
    qint64 readyAt = -1;
    qint64 writeAt = -1;
    bool helloDue = false;
    QObject context;
    QObject::connect(&link.tmrConnActions(), &PeriodKeepingTimer::timeout, &context, [&] {
        if (!helloDue || link.state() != LinkState::WaitHello) return;
        helloDue = false;
        helloAt = clock.nsecsElapsed();
        taximeter.setHelloEnabled(true);
    });
    QObject::connect(&taximeter, &sim::Taximeter::pcByte, &context, [&](uint8_t byte) {
        if (helloAt < 0 || byte != kReadCommand + kPlainBytes) return;
        if (firstReadAt < 0) {
            firstReadAt = clock.nsecsElapsed();
        } else if (secondReadAt < 0) {
            secondReadAt = clock.nsecsElapsed();
        }
    });
    // The extended write's first byte, once a save was clicked.
    QObject::connect(&taximeter, &sim::Taximeter::pcByte, &context, [&](uint8_t byte) {
        if (writeAt == 0 && byte == 0x00) writeAt = clock.nsecsElapsed();
    });
    QObject::connect(&link, &DeviceLink::bringUpDue, &context, [&] {
        if (helloAt >= 0 && readyAt < 0 && link.deviceReady()) readyAt = clock.nsecsElapsed();
    });
    auto bringUp = [&]() -> std::optional<double> {
        helloAt = -1;
        firstReadAt = -1;
        secondReadAt = -1;
        readyAt = -1;
        helloDue = true;
        if (!pumpUntil([&] { return readyAt >= 0; }, 5000)) {
            err() << "no bring-up; boxes: " << boxes.texts.join(QStringLiteral(" / ")) << Qt::endl;
            return std::nullopt;
        }
        return (readyAt - helloAt) / 1e6;
    };

    WindowTimes times;
    for (int run = 0; run <= runs; ++run) {
        const std::optional<double> ms = bringUp();
        if (!ms) return std::nullopt;
        if (run == 0) {
            times.firstHelloToReadyMs = *ms;
        } else {
            times.helloToReadyMs << *ms;
            times.exchangeMs << (readyAt - firstReadAt) / 1e6;
            times.confirmationMs << (readyAt - secondReadAt) / 1e6;
        }
        // Back to the start: a silent taximeter, a link waiting for its hello.
        taximeter.setHelloEnabled(false);
        taximeter.reboot();
        link.ResetLink();
    }

    if (!bringUp()) return std::nullopt;
    Ui::TForm1* form = window->form();
    for (int run = 0; run < runs; ++run) {
        form->editPriceWait->setText(run % 2 ? QStringLiteral("1,5") : QStringLiteral("2,5"));
        boxes.texts.clear();
        const qint64 start = clock.nsecsElapsed();
        writeAt = 0;
        form->btnSave->click();
        if (boxes.texts != QStringList{kSaved}) {
            err() << "save: " << boxes.texts.join(QStringLiteral(" / ")) << Qt::endl;
            return std::nullopt;
        }
        times.saveMs << (boxes.lastAtNs - start) / 1e6;
        times.identityCheckMs << (writeAt - start) / 1e6;
        writeAt = -1;
        pump(100);
    }
    return times;
}

std::optional<CpuLoad> measureCpu(const Programs& programs) {
    QTemporaryDir dir;
    const QString linkPath = dir.filePath(QStringLiteral("zr58"));
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(programs.sim, {QStringLiteral("--pace"), QStringLiteral("--link"), linkPath,
                             QStringLiteral("--idle-drop"), QStringLiteral("600000")});
    const auto stopSim = qScopeGuard([&sim] {
        sim.terminate();
        sim.waitForFinished(3000);
    });
    if (!sim.waitForStarted() || !pumpUntil([&] { return QFile::exists(linkPath); }, 5000)) {
        err() << "cannot start " << programs.sim << Qt::endl;
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    BoxCatcher boxes(clock);
    std::unique_ptr<TForm1> window = openWindow(linkPath, dir.path());
    DeviceLink& link = window->device().link();
    if (!pumpUntil([&] { return link.deviceReady(); }, 10000)) {
        err() << "cpu: the taximeter did not come up" << Qt::endl;
        return std::nullopt;
    }
    pump(1500);

    CpuLoad load;
    constexpr int kIdleMs = 5000;
    const double idleCpu = processCpuMs();
    const qint64 idleStart = clock.nsecsElapsed();
    pump(kIdleMs);
    const double idleWallS = (clock.nsecsElapsed() - idleStart) / 1e9;
    load.idleMsPerS = (processCpuMs() - idleCpu) / idleWallS;
    if (!link.deviceReady()) {
        err() << "cpu: the taximeter went away while idle" << Qt::endl;
        return std::nullopt;
    }

    // From the call until tmrWriteTO fires: the write goes out, then the wait.
    double waitCpu = 0;
    double waitWallMs = 0;
    double cpuAtCall = 0;
    qint64 wallAtCall = 0;
    QObject context;
    QObject::connect(&link.tmrWriteTO(), &PeriodKeepingTimer::timeout, &context, [&] {
        waitCpu += processCpuMs() - cpuAtCall;
        waitWallMs += (clock.nsecsElapsed() - wallAtCall) / 1e6;
    });
    constexpr int kWrites = 5;
    for (int i = 0; i < kWrites; ++i) {
        cpuAtCall = processCpuMs();
        wallAtCall = clock.nsecsElapsed();
        if (!link.WriteBlockAt(window->settings().data(), 0, kDeviceBytes)) {
            err() << "cpu: a write was not verified" << Qt::endl;
            return std::nullopt;
        }
        pump(100);
    }
    load.writeWaitMsPerS = waitCpu / (waitWallMs / 1000);
    return load;
}

}  // namespace zr58::bench
