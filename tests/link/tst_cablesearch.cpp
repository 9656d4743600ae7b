// The cable search looks the cable up only when the device names change, yet still finds
// a cable that appears, or disappears and comes back, at the next search. End to end: a
// real port opened on a simulated taximeter whose device appears and goes in a folder
// that stands in for /dev; the full lookup is replaced by one that counts its calls.
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "link/cablesearch.h"
#include "link/deviceevents.h"
#include "link/devicelink.h"
#include "sim/taximeter.h"

using namespace zr58;

namespace {

constexpr int kWaitMs = 15000;

bool touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

}  // namespace

class TestCableSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Which changes of a folder count as a change of the serial devices.
    void listingChanges_data() {
        QTest::addColumn<QString>("existing");  // entries before the first listing
        QTest::addColumn<QString>("create");    // then created ("" none)
        QTest::addColumn<QString>("remove");    // then removed ("" none)
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing happens") << "ttyS0"
                                         << ""
                                         << "" << false;
        QTest::newRow("a serial device appears") << "ttyS0"
                                                 << "ttyUSB0"
                                                 << "" << true;
        QTest::newRow("a serial device goes") << "ttyS0,ttyUSB0"
                                              << ""
                                              << "ttyUSB0" << true;
        QTest::newRow("it goes and comes back as another") << "ttyUSB0"
                                                           << "ttyUSB1"
                                                           << "ttyUSB0" << true;
        QTest::newRow("a disk appears") << "ttyS0"
                                        << "sdb1"
                                        << "" << false;
        QTest::newRow("a Bluetooth port appears") << ""
                                                  << "rfcomm0"
                                                  << "" << true;
    }
    void listingChanges() {
        QFETCH(QString, existing);
        QFETCH(QString, create);
        QFETCH(QString, remove);
        QFETCH(bool, changed);
        QTemporaryDir dev;
        for (const QString& name : existing.split(u',', Qt::SkipEmptyParts))
            QVERIFY(touch(dev.filePath(name)));
        DeviceNameListing listing({{dev.path(), {"tty", "rfcomm"}}});
        QVERIFY(listing.usable());
        QVERIFY(listing.changed());  // the first listing is news
        QVERIFY(!listing.changed());
        const int listings = listing.listings();
        QVERIFY(!listing.changed());
        QCOMPARE(listing.listings(), listings);  // nothing reported: not even a readdir
        if (!create.isEmpty()) QVERIFY(touch(dev.filePath(create)));
        if (!remove.isEmpty()) QVERIFY(QFile::remove(dev.filePath(remove)));
        if (!create.isEmpty() || !remove.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(listing.pending(), kWaitMs);
        QCOMPARE(listing.changed(), changed);
        QVERIFY(!listing.pending());
        QVERIFY(!listing.changed());
    }

    // A folder that appears later (like /dev/serial/by-id) is watched from then on.
    void folderThatAppearsLater() {
        QTemporaryDir dev;
        const QString byId = dev.filePath(QStringLiteral("serial"));
        DeviceNameListing listing({{dev.path(), {"tty"}}, {byId, {}}});
        QVERIFY(listing.changed());
        QVERIFY(!listing.changed());
        QVERIFY(QDir().mkpath(byId));
        QTRY_VERIFY_WITH_TIMEOUT(listing.pending(), kWaitMs);
        QVERIFY(!listing.changed());  // an empty folder holds no device
        QVERIFY(touch(byId + QStringLiteral("/usb-FTDI_ZR-58_Interface-if00-port0")));
        QTRY_VERIFY_WITH_TIMEOUT(listing.pending(), kWaitMs);
        QVERIFY(listing.changed());
    }

    // No lookup while the names stay; after a change the lookup is repeated while the
    // new device is not yet described, and stops once it is found.
    void lookupsOnlyAfterChanges() {
        QTemporaryDir dev;
        int lookups = 0;
        int describedAt = 0;  // the lookup that finds the cable; 0: none does
        CableSearch search(
            [&]() -> std::optional<QString> {
                ++lookups;
                if (describedAt == 0 || lookups < describedAt) return std::nullopt;
                return dev.filePath(QStringLiteral("ttyUSB0"));
            },
            DeviceNameListing({{dev.path(), {"tty"}}}));
        for (int i = 0; i < 10; ++i) QVERIFY(!search.find());
        QCOMPARE(lookups, 1);
        QCOMPARE(search.listing().listings(), 1);

        QVERIFY(touch(dev.filePath(QStringLiteral("ttyUSB0"))));
        QTRY_VERIFY_WITH_TIMEOUT(search.listing().pending(), kWaitMs);
        describedAt = lookups + 3;  // udev needs three searches to describe it
        QVERIFY(!search.find());
        QVERIFY(!search.find());
        QCOMPARE(search.find(), dev.filePath(QStringLiteral("ttyUSB0")));
        const int afterFound = lookups;
        for (int i = 0; i < 10; ++i)
            QCOMPARE(search.find(), dev.filePath(QStringLiteral("ttyUSB0")));
        QCOMPARE(lookups, afterFound);  // the port may be busy: the name is given again

        describedAt = 0;  // never described: the search gives up after a few lookups
        QVERIFY(QFile::remove(dev.filePath(QStringLiteral("ttyUSB0"))));
        QTRY_VERIFY_WITH_TIMEOUT(search.listing().pending(), kWaitMs);
        for (int i = 0; i < 3 * CableSearch::kSettleLookups; ++i) QVERIFY(!search.find());
        QCOMPARE(lookups, afterFound + CableSearch::kSettleLookups);
        QCOMPARE(search.lookups(), lookups);
    }

    // Where no folder can be listed, every search looks the cable up.
    void withoutListingEverySearchLooksUp() {
        int lookups = 0;
        CableSearch search(
            [&]() -> std::optional<QString> {
                ++lookups;
                return std::nullopt;
            },
            DeviceNameListing(QList<DeviceFolder>{}));
        for (int i = 0; i < 5; ++i) search.find();
        QCOMPARE(lookups, 5);
    }

    // A new device whose description reaches the port list late (a slow udev on a loaded
    // machine): its node appears at the 2nd search, the lookup finds it from the 12th on,
    // later than the searches that follow a change of the names. Searches are the cable
    // timer's ticks, 500 ms apart. udev tells once it has described the device; without
    // udev the full lookup that runs at least every kFullLookupEvery searches finds it.
    void lateDescription_data() {
        QTest::addColumn<bool>("udev");
        QTest::addColumn<int>("foundAt");  // the search that finds it
        QTest::addColumn<int>("lookups");  // full lookups until then
        QTest::newRow("udev tells when it has described it") << true << 12 << 2;
        QTest::newRow("without udev")
            << false << 7 + CableSearch::kFullLookupEvery << 1 + CableSearch::kSettleLookups + 1;
    }
    void lateDescription() {
        QFETCH(bool, udev);
        QFETCH(int, foundAt);
        QFETCH(int, lookups);
        constexpr int kNodeAt = 2;
        constexpr int kDescribedAt = 12;
        QTemporaryDir dev;
        const QString node = dev.filePath(QStringLiteral("ttyUSB0"));
        int search = 0;
        CableSearch::Lookup lookup = [&]() -> std::optional<QString> {
            if (search < kDescribedAt) return std::nullopt;
            return node;
        };
        auto events = std::make_unique<DeviceEvents>();
        DeviceEvents* udevWord = events.get();
        std::unique_ptr<CableSearch> cable =
            udev
                ? std::make_unique<CableSearch>(lookup, std::move(events))
                : std::make_unique<CableSearch>(lookup, DeviceNameListing({{dev.path(), {"tty"}}}));
        int found = -1;
        for (search = 1; search <= 3 * CableSearch::kFullLookupEvery && found < 0; ++search) {
            if (search == kNodeAt) {
                QVERIFY(touch(node));
                if (!udev) QTRY_VERIFY_WITH_TIMEOUT(cable->listing().pending(), kWaitMs);
            }
            if (search == kDescribedAt && udev) Q_EMIT udevWord->devicesChanged();
            if (cable->find()) found = search;
        }
        QCOMPARE(found, foundAt);
        QCOMPARE(cable->lookups(), lookups);
    }

    // udev makes /dev/serial, then /dev/serial/by-id, then the link in it; the search may
    // run between any two of these. The link is still seen at the first search after it.
    void byIdLinkInAFolderMadeLater() {
        QTemporaryDir dev;
        const QString serial = dev.filePath(QStringLiteral("serial"));
        const QString byId = serial + QStringLiteral("/by-id");
        const QString link = byId + QStringLiteral("/usb-FTDI_ZR-58_Interface-if00-port0");
        CableSearch search(
            [&]() -> std::optional<QString> {
                if (!QFile::exists(link)) return std::nullopt;
                return link;
            },
            DeviceNameListing({{dev.path(), {"tty"}}, {byId, {}}}));
        QVERIFY(!search.find());
        QVERIFY(QDir().mkdir(serial));
        QTRY_VERIFY_WITH_TIMEOUT(search.listing().pending(), kWaitMs);
        QVERIFY(!search.find());
        QVERIFY(QDir().mkdir(byId));
        QVERIFY(touch(link));
        QTRY_VERIFY_WITH_TIMEOUT(search.listing().pending(), kWaitMs);
        QCOMPARE(search.find(), link);
    }

    // Another device is ttyUSB0; within one tick it goes and the cable comes as ttyUSB0:
    // the names before and after are the same. udev tells of each; without udev the
    // full lookup that runs at least every kFullLookupEvery searches finds it.
    void addedRemovedAddedWithinOneTick_data() {
        QTest::addColumn<bool>("udev");
        QTest::addColumn<int>("foundAt");
        QTest::newRow("udev tells") << true << 2;
        QTest::newRow("without udev") << false << 1 + CableSearch::kFullLookupEvery;
    }
    void addedRemovedAddedWithinOneTick() {
        QFETCH(bool, udev);
        QFETCH(int, foundAt);
        QTemporaryDir dev;
        const QString node = dev.filePath(QStringLiteral("ttyUSB0"));
        QVERIFY(touch(node));
        bool cable = false;
        CableSearch::Lookup lookup = [&]() -> std::optional<QString> {
            if (!cable) return std::nullopt;
            return node;
        };
        auto events = std::make_unique<DeviceEvents>();
        DeviceEvents* udevWord = events.get();
        std::unique_ptr<CableSearch> search =
            udev
                ? std::make_unique<CableSearch>(lookup, std::move(events))
                : std::make_unique<CableSearch>(lookup, DeviceNameListing({{dev.path(), {"tty"}}}));
        QVERIFY(!search->find());
        QVERIFY(QFile::remove(node));
        if (udev) Q_EMIT udevWord->devicesChanged();
        QVERIFY(touch(node));
        cable = true;
        if (udev) Q_EMIT udevWord->devicesChanged();
        if (!udev) QTRY_VERIFY_WITH_TIMEOUT(search->listing().pending(), kWaitMs);
        int found = -1;
        for (int i = 2; i <= 3 * CableSearch::kFullLookupEvery && found < 0; ++i) {
            if (search->find()) found = i;
        }
        QCOMPARE(found, foundAt);
    }

    // Where udev is not running (a container: no control socket), the search watches the
    // device folders; where it runs, udev's word is listened to.
    void withOrWithoutUdev_data() {
        QTest::addColumn<bool>("controlSocket");
        QTest::newRow("udev not running") << false;
        QTest::newRow("udev running") << true;
    }
    void withOrWithoutUdev() {
        QFETCH(bool, controlSocket);
        if (controlSocket && !QLibrary(QStringLiteral("udev"), 1).load()) QSKIP("no libudev here");
        QTemporaryDir run;
        QTemporaryDir dev;
        if (controlSocket) QVERIFY(touch(run.filePath(QStringLiteral("control"))));
        const QString node = dev.filePath(QStringLiteral("ttyUSB0"));
        std::unique_ptr<CableSearch> search = makeCableSearch(
            [&]() -> std::optional<QString> {
                if (!QFile::exists(node)) return std::nullopt;
                return node;
            },
            run.path(), {{dev.path(), {"tty"}}});
        QCOMPARE(search->toldByEvents(), controlSocket);
        QCOMPARE(systemDeviceEvents(run.path()) != nullptr, controlSocket);
        QVERIFY(!search->find());
        if (controlSocket) return;  // the word comes from the system's udev, not from here
        QVERIFY(touch(node));
        QTRY_VERIFY_WITH_TIMEOUT(search->listing().pending(), kWaitMs);
        QCOMPARE(search->find(), node);
    }

    // The link's cable timer with the cheap search: a taximeter plugged in after the
    // start, then pulled out and plugged back, is opened at the first search after it
    // appears; while nothing changes the full lookup does not run.
    void plugUnplugReplugEndToEnd() {
        QTemporaryDir dev;
        sim::Options options;
        options.linkPath = dev.filePath(QStringLiteral("ttyZR58"));
        sim::Taximeter taximeter(options);
        CableSearch search(
            [&]() -> std::optional<QString> {
                if (!QFile::exists(options.linkPath)) return std::nullopt;
                return options.linkPath;
            },
            DeviceNameListing({{dev.path(), {"tty"}}}));
        DeviceLink link;
        link.setPortFinder([&] { return search.find(); });
        QSignalSpy ticks(&link.tmrFindCable(), &PeriodKeepingTimer::timeout);
        int ticksBeforeOpen = -1;
        QObject context;
        connect(&link, &DeviceLink::portStateChanged, &context, [&](bool open) {
            if (open) ticksBeforeOpen = int(ticks.count());
        });

        link.start();
        QVERIFY(!link.portOpen());
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, kWaitMs);
        QCOMPARE(search.lookups(), 1);  // only the first search looked
        QCOMPARE(search.listing().listings(), 1);

        // Plugged in: the next tick opens it.
        ticks.clear();
        QString error;
        QVERIFY2(taximeter.start(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(link.portOpen(), kWaitMs);
        QCOMPARE(ticksBeforeOpen, 0);
        QTRY_VERIFY_WITH_TIMEOUT(link.state() == LinkState::LoggedIn, kWaitMs);

        // Pulled out: the port goes; plugged back: the next tick opens it again.
        taximeter.unplug(sim::kNoLimit);
        QTRY_VERIFY_WITH_TIMEOUT(!link.portOpen(), kWaitMs);
        ticks.clear();
        ticksBeforeOpen = -1;
        QVERIFY(taximeter.replug());
        QTRY_VERIFY_WITH_TIMEOUT(link.portOpen(), kWaitMs);
        QCOMPARE(ticksBeforeOpen, 0);
        QTRY_VERIFY_WITH_TIMEOUT(link.state() == LinkState::LoggedIn, kWaitMs);
        std::array<uint8_t, 4> probe{};
        QVERIFY(link.ReadBlock(kReadCommand, probe.data(), 4));
    }
};

QTEST_GUILESS_MAIN(TestCableSearch)
#include "tst_cablesearch.moc"
