// A port the cable search or --port names but this user may not open: the status bar
// says so once, without a box, until the port opens. Every other open failure stays
// silent. Root opens any device node, so under root the refusal is checked by a copy
// of this test run as an unprivileged user.
#include <unistd.h>

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "sim/taximeter.h"
#include "ui/devicecontroller.h"
#include "ui/panelstatusbar.h"
#include "ui/shape.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

constexpr int kWaitMs = 15000;
constexpr int kNobody = 65534;

// A shown window that opens `device` through --port or through the cable search.
std::unique_ptr<TForm1> windowOpening(const QString& device, bool search,
                                      const QString& preferences) {
    WindowOptions options = testWindowOptions(preferences);
    if (search) {
        options.cableFinder = [device] { return std::optional<QString>(device); };
    } else {
        options.port = device;
    }
    auto window = std::make_unique<TForm1>(options);
    return window;
}

// Waits until the cable search has tried `count` more times.
bool waitForAttempts(DeviceLink& link, int count) {
    QSignalSpy ticks(&link.tmrFindCable(), &PeriodKeepingTimer::timeout);
    return QTest::qWaitFor([&] { return ticks.count() >= count; }, kWaitMs);
}

// Runs this test function (the current data row) again as an unprivileged user, from a
// copy of this program that such a user may execute; the child's output on failure.
QString runUnprivileged(bool* passed) {
    *passed = false;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) return QStringLiteral("setpriv (util-linux) is missing");
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("tst_portrefusal"));
    if (!QFile::copy(QCoreApplication::applicationFilePath(), copy) ||
        !QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther | QFile::ExeOther) ||
        !QFile::setPermissions(
            copy, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther)) {
        return QStringLiteral("cannot copy the test program");
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));  // root's
    environment.insert(QStringLiteral("HOME"), QDir::tempPath());
    child.setProcessEnvironment(environment);
    const QString row = QStringLiteral("%1:%2").arg(QLatin1String(QTest::currentTestFunction()),
                                                    QLatin1String(QTest::currentDataTag()));
    child.start(setpriv, {QStringLiteral("--reuid=%1").arg(kNobody),
                          QStringLiteral("--regid=%1").arg(kNobody),
                          QStringLiteral("--clear-groups"), copy, row});
    if (!child.waitForFinished(120000)) return QStringLiteral("the unprivileged run hung");
    *passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    return QString::fromLocal8Bit(child.readAll());
}

}  // namespace

class TestPortRefusal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }

    void refusedPortIsNamedUntilItOpens_data() {
        QTest::addColumn<bool>("search");
        QTest::newRow("--port") << false;
        QTest::newRow("cable search") << true;
    }
    void refusedPortIsNamedUntilItOpens() {
        if (::geteuid() == 0) {
            bool passed = false;
            const QString output = runUnprivileged(&passed);
            QVERIFY2(passed, qPrintable(output));
            return;
        }
        QFETCH(bool, search);
        QTemporaryDir preferences;
        MessageLog log;
        sim::Taximeter taximeter(sim::Options{});
        QString error;
        QVERIFY2(taximeter.start(&error), qPrintable(error));
        const QString device = taximeter.slavePath();
        QVERIFY(QFile::setPermissions(device, QFileDevice::Permissions()));  // mode 000

        std::unique_ptr<TForm1> window = windowOpening(device, search, preferences.path());
        DeviceLink& link = window->device().link();
        QSignalSpy refusals(&link, &DeviceLink::portRefusalChanged);
        window->show();
        PanelStatusBar* bar = window->form()->StatusBar;
        QTRY_VERIFY_WITH_TIMEOUT(bar->noticeLabel()->isVisible(), kWaitMs);
        QCOMPARE(bar->notice(),
                 QStringLiteral("Нет прав доступа к порту %1. Установите правило udev из пакета "
                                "zr58-config и переподключите кабель или добавьте пользователя в "
                                "группу %2 и войдите в систему заново.")
                     .arg(device, QFileInfo(device).group()));
        QCOMPARE(window->form()->shpPortOpened->brushColor(), kLampOff);
        QCOMPARE(window->form()->StatusBar->panelText(0), QStringLiteral("Отключен"));

        // Whole and readable: as many lines as the text needs, the window no wider.
        QLabel* notice = bar->noticeLabel();
        QTRY_VERIFY_WITH_TIMEOUT(notice->height() >= notice->heightForWidth(notice->width()) &&
                                     notice->geometry().bottom() < bar->panel(0)->geometry().top(),
                                 kWaitMs);
        QCOMPARE(notice->width(),
                 bar->panel(1)->geometry().right() + 1 - bar->panel(0)->geometry().left());
        QVERIFY(bar->rect().contains(QRect(notice->mapTo(bar, QPoint(0, 0)), notice->size())));
        const QSize withNotice = window->size();
        const QWidget* pages = window->findChild<QWidget*>(QStringLiteral("pagesScroll"));
        QVERIFY(pages);
        const int pagesWithNotice = pages->height();

        // Said once: the retries every 500 ms go on without a box or a second report.
        QVERIFY(waitForAttempts(link, 3));
        QCOMPARE(refusals.count(), 1);
        QCOMPARE(log.count(), 0);
        QVERIFY(!link.portOpen());

        QVERIFY(QFile::setPermissions(device, QFile::ReadOwner | QFile::WriteOwner));
        QTRY_VERIFY_WITH_TIMEOUT(link.portOpen(), kWaitMs);
        QVERIFY(bar->notice().isEmpty());
        QVERIFY(!notice->isVisible());
        QCOMPARE(refusals.count(), 2);
        QCOMPARE(refusals.last().first().toString(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(link.deviceReady(), kWaitMs);
        QCOMPARE(window->form()->StatusBar->panelText(0), QStringLiteral("Подключен таксометр"));
        // The notice's room goes back to the pages; the window keeps its size.
        QTRY_VERIFY_WITH_TIMEOUT(pages->height() > pagesWithNotice, kWaitMs);
        QCOMPARE(window->size(), withNotice);
        QCOMPARE(log.count(), 0);
    }

    // The port is missing, or another program holds it (which QSerialPort also calls a
    // permission error): silent retries, as before.
    void otherOpenFailuresStaySilent_data() {
        QTest::addColumn<bool>("held");
        QTest::newRow("no such device") << false;
        QTest::newRow("held by another program") << true;
    }
    void otherOpenFailuresStaySilent() {
        QFETCH(bool, held);
        QTemporaryDir preferences;
        MessageLog log;
        sim::Taximeter taximeter(sim::Options{});
        QString error;
        QVERIFY2(taximeter.start(&error), qPrintable(error));
        QSerialPort holder;
        QString device = preferences.filePath(QStringLiteral("no-such-tty"));
        if (held) {
            device = taximeter.slavePath();
            holder.setPortName(device);
            QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
        }
        std::unique_ptr<TForm1> window = windowOpening(device, false, preferences.path());
        DeviceLink& link = window->device().link();
        QSignalSpy refusals(&link, &DeviceLink::portRefusalChanged);
        window->show();
        QVERIFY(waitForAttempts(link, 3));
        QVERIFY(!link.portOpen());
        QCOMPARE(refusals.count(), 0);
        QVERIFY(window->form()->StatusBar->notice().isEmpty());
        QVERIFY(!window->form()->StatusBar->noticeLabel()->isVisible());
        QCOMPARE(log.count(), 0);
    }
};

QTEST_MAIN(TestPortRefusal)
#include "tst_portrefusal.moc"
