/*
 * Turns udev's messages about tty devices into the devicesChanged signal. systemDeviceEvents first
 * checks that udev runs, then opens a UdevTtyMonitor, which binds libudev, sets up the monitor and
 * hands its descriptor to a socket notifier. From then on the event loop calls receive when
 * messages wait. A null result at any stage tells the caller to use another source of news.
 */
#include "deviceevents.h"

#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QSocketNotifier>

// The threshold is info, so the debug lines below, which say why there is no monitor, appear only
// when the category is switched on.
Q_LOGGING_CATEGORY(lcDeviceEvents, "zr58.link.devices", QtInfoMsg)

namespace zr58 {

#ifdef Q_OS_LINUX
namespace {

// These types stay incomplete: libudev makes and frees the objects, and only pointers to them are
// passed around here.
struct Udev;
struct UdevMonitor;
struct UdevDevice;

// The few libudev calls the monitor needs, bound at run time.
class UdevTtyMonitor final : public DeviceEvents {
public:
    // The order matters: the notifier goes first because it watches a descriptor that belongs to
    // the monitor, then the monitor, then the udev context it was made from. After a failed open
    // the null checks skip what was never made.
    ~UdevTtyMonitor() override {
        m_notifier.reset();
        if (m_monitor) m_monitorUnref(m_monitor);
        if (m_udev) m_udevUnref(m_udev);
    }

    // Call it once. On false the object may be half set up and is only fit to be destroyed; the
    // destructor releases what was made.
    bool open() {
        m_library.setFileNameAndVersion(QStringLiteral("udev"), 1);
        if (!m_library.load() || !bind()) return false;
        m_udev = m_udevNew();
        if (!m_udev) return false;
        m_monitor = m_monitorNew(m_udev, "udev");  // after udev's rules, not the kernel's word
        // The filter is set before receiving is enabled, so that messages of other subsystems do
        // not get into the queue.
        if (!m_monitor || m_matchSubsystem(m_monitor, "tty", nullptr) < 0 ||
            m_enable(m_monitor) < 0)
            return false;
        const int fd = m_fd(m_monitor);
        if (fd < 0) return false;
        m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &UdevTtyMonitor::receive);
        return true;
    }

private:
    template <typename F>
    bool resolve(F& function, const char* name) {
        function = reinterpret_cast<F>(m_library.resolve(name));
        return function != nullptr;
    }
    // Stops at the first name the library lacks, so open calls nothing through a null pointer.
    bool bind() {
        return resolve(m_udevNew, "udev_new") && resolve(m_udevUnref, "udev_unref") &&
               resolve(m_monitorNew, "udev_monitor_new_from_netlink") &&
               resolve(m_monitorUnref, "udev_monitor_unref") &&
               resolve(m_matchSubsystem, "udev_monitor_filter_add_match_subsystem_devtype") &&
               resolve(m_enable, "udev_monitor_enable_receiving") &&
               resolve(m_fd, "udev_monitor_get_fd") &&
               resolve(m_receive, "udev_monitor_receive_device") &&
               resolve(m_deviceUnref, "udev_device_unref");
    }

    // Every word waiting is taken (the socket does not block); any of them is news.
    void receive() {
        // Several messages waiting together give one signal, and a wake-up that yields no device
        // gives none. Each device received is a reference the caller owns, so it is released at
        // once; its details are not needed.
        int words = 0;
        while (UdevDevice* device = m_receive(m_monitor)) {
            ++words;
            m_deviceUnref(device);
        }
        if (words > 0) Q_EMIT devicesChanged();
    }

    // The function pointers below lead into this library, so it must stay loaded as long as the
    // monitor lives.
    QLibrary m_library;
    Udev* (*m_udevNew)() = nullptr;
    Udev* (*m_udevUnref)(Udev*) = nullptr;
    UdevMonitor* (*m_monitorNew)(Udev*, const char*) = nullptr;
    UdevMonitor* (*m_monitorUnref)(UdevMonitor*) = nullptr;
    int (*m_matchSubsystem)(UdevMonitor*, const char*, const char*) = nullptr;
    int (*m_enable)(UdevMonitor*) = nullptr;
    int (*m_fd)(UdevMonitor*) = nullptr;
    UdevDevice* (*m_receive)(UdevMonitor*) = nullptr;
    UdevDevice* (*m_deviceUnref)(UdevDevice*) = nullptr;
    Udev* m_udev = nullptr;
    UdevMonitor* m_monitor = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace
#endif

std::unique_ptr<DeviceEvents> systemDeviceEvents(const QString& udevRunDir) {
#ifdef Q_OS_LINUX
    // libudev itself makes a monitor that never reports when the control socket is missing.
    if (!QFileInfo::exists(udevRunDir + QStringLiteral("/control"))) {
        qCDebug(lcDeviceEvents) << "udev is not running: the device folders are watched";
        return nullptr;
    }
    auto monitor = std::make_unique<UdevTtyMonitor>();
    // On failure the unique_ptr destroys the half-opened monitor on return.
    if (!monitor->open()) {
        qCDebug(lcDeviceEvents) << "no udev monitor: the device folders are watched";
        return nullptr;
    }
    return monitor;
#else
    Q_UNUSED(udevRunDir);
    return nullptr;
#endif
}

}  // namespace zr58
