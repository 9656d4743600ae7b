/*
 * Joins a DeviceLink to the simulated taximeter: the link's port search returns the simulator's
 * device path while it is plugged in, and nothing otherwise.
 */
#include "linkrig.h"

namespace zr58::test {

LinkRig::LinkRig(sim::Options options, bool useLink, DeviceLink::PortFactory factory) {
    if (useLink) options.linkPath = dir.filePath(QStringLiteral("zr58"));
    taximeter = std::make_unique<sim::Taximeter>(options);
    link = std::make_unique<DeviceLink>(nullptr, std::move(factory));
    link->setPrompter(&prompter);
    link->setPortFinder([this]() -> std::optional<QString> {
        if (!taximeter->pluggedIn()) return std::nullopt;
        return taximeter->devicePath();
    });
}

bool LinkRig::start() {
    QString error;
    // The simulator must be running before the link starts, because the link's search asks it for
    // the device path.
    if (!taximeter->start(&error)) {
        qWarning() << "simulator:" << error;
        return false;
    }
    link->start();
    return link->portOpen();
}

bool LinkRig::waitLoggedIn(int timeoutMs) {
    // Waits for both sides, as one may count itself logged in before the other.
    return QTest::qWaitFor(
        [this] { return link->state() == LinkState::LoggedIn && taximeter->loggedIn(); },
        timeoutMs);
}

}  // namespace zr58::test
