// Fault drills while the taximeter is read and watched: a bring-up that fails (silent,
// a byte short, the cable pulled), a probe answered short, noise from the taximeter.
// See drill_fixture.h for the rig and what every drill checks.
#include <QSignalSpy>
#include <QtTest>

#include "drill_fixture.h"
#include "storage/settingsfileio.h"
#include "ui/devicecontroller.h"
#include "ui/filecontroller.h"
#include "ui/panelstatusbar.h"
#include "ui/shape.h"

using namespace zr58;
using namespace zr58::test;

namespace {

enum class BringUpFault { SilentFromFirstRead, SilentFromSecondRead, FirstAnswerShort };

}  // namespace

Q_DECLARE_METATYPE(BringUpFault)

class TestReadDrills : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }

    // The window shows a settings file when a taximeter that fails its bring-up is
    // plugged in: the file's values stay, the next hello reads the taximeter.
    void bringUpFails_data() {
        QTest::addColumn<BringUpFault>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("bytesRead");
        QTest::addColumn<QString>("serialBox");  // the identification was read
        QTest::newRow("silent at the first read")
            << BringUpFault::SilentFromFirstRead << kReadParametersFailed << 0 << QString();
        QTest::newRow("silent at the second read")
            << BringUpFault::SilentFromSecondRead << kReadSettingsFailed << kPlainBytes
            << QStringLiteral("001234");
        QTest::newRow("first answer a byte short")
            << BringUpFault::FirstAnswerShort << kReadParametersFailed << 0 << QString();
    }
    void bringUpFails() {
        QFETCH(BringUpFault, fault);
        QFETCH(QString, message);
        QFETCH(int, bytesRead);
        QFETCH(QString, serialBox);
        DrillRig rig;
        if (fault == BringUpFault::SilentFromFirstRead) rig.taximeter.stopAnsweringAfter(0);
        if (fault == BringUpFault::SilentFromSecondRead) rig.taximeter.stopAnsweringAfter(2);
        if (fault == BringUpFault::FirstAnswerShort) rig.taximeter.shortenNextAnswer();
        QVERIFY(rig.openWindow());  // the cable is not plugged in yet
        SettingsBlock fileBlock = currentBlock();
        fileBlock.setU16(Field::WaitPrice, 77);
        const QString shownFile = rig.dir.filePath(QStringLiteral("shown.zrs"));
        QVERIFY(SaveSettingsFile(shownFile, fileBlock, 0x0401));
        QVERIFY(fileControllerOf(*rig.window).LoadSettingsFile(shownFile));
        const QStringList fields = windowFields(*rig.window);

        QVERIFY(rig.startTaximeter());
        QVERIFY(QTest::qWaitFor([&] { return !rig.boxes.records.isEmpty(); }, 15000));
        QCOMPARE(rig.boxes.texts(), QStringList{message});
        QCOMPARE(rig.boxes.records[0].caption, QStringLiteral("Инициализация"));
        QCOMPARE(rig.boxes.records[0].icon, MessageIcon::Error);
        QVERIFY(!rig.link().deviceReady());
        QCOMPARE(rig.window->form()->StatusBar->panelText(0), kDisconnected);
        QCOMPARE(rig.form()->shpStatus->brushColor(), kLampOff);
        QCOMPARE(windowFields(*rig.window), fields);  // the file's values are still shown
        QCOMPARE(rig.form()->editSerialNum->text(), serialBox);
        // The image holds what was read before the failure and zeros elsewhere.
        QByteArray image(kBlockSize, '\0');
        image.replace(0, bytesRead, rig.taximeter.memory().bytes(0, bytesRead));
        QCOMPARE(rig.window->settings().bytes(0, kBlockSize), image);
        QCOMPARE(rig.taximeter.writeCount(), 0);
        // Saving what the window shows gives back the file it showed.
        const QString savedFile = rig.dir.filePath(QStringLiteral("saved.zrs"));
        QVERIFY(fileControllerOf(*rig.window).SaveSettingsFile(savedFile));
        QCOMPARE(DrillRig::fileBytes(savedFile), DrillRig::fileBytes(shownFile));

        rig.taximeter.stopAnsweringAfter(sim::kNoLimit);
        QVERIFY(rig.waitReadies(1));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        QCOMPARE(rig.window->form()->StatusBar->panelText(0), kConnected);
        QCOMPARE(rig.form()->lblFWVer->text(), QStringLiteral("4.1"));
        QCOMPARE(rig.boxes.records.size(), 1);
        rig.checkFilesIntact();
    }

    // The cable comes out during the bring-up and goes back in while its failure box is
    // open: the taximeter is read again behind the box, and closing the box leaves it
    // connected and ready.
    void cablePluggedBackWhileBringUpBoxOpen() {
        DrillRig rig;
        bool armed = true;
        QObject::connect(&rig.taximeter, &sim::Taximeter::pcByte, &rig.context, [&](uint8_t byte) {
            if (byte == 0xBF && std::exchange(armed, false)) rig.taximeter.unplug(kReplugMs);
        });
        bool readyBehindBox = false;
        setMessageInterceptor([&](const MessageRecord& record) {
            rig.boxes.records << record;
            if (record.caption == QStringLiteral("Инициализация")) {
                readyBehindBox = QTest::qWaitFor([&] { return rig.link().deviceReady(); }, 20000);
            }
            return int(QMessageBox::Ok);
        });
        QVERIFY(rig.start());
        QVERIFY(QTest::qWaitFor([&] { return !rig.boxes.records.isEmpty(); }, 15000));
        QVERIFY(!armed);
        QVERIFY(readyBehindBox);
        QCOMPARE(rig.boxes.texts(), QStringList{kReadParametersFailed});
        QVERIFY(rig.link().deviceReady());
        QCOMPARE(rig.window->form()->StatusBar->panelText(0), kConnected);
        QCOMPARE(rig.form()->shpStatus->brushColor(), kLampOn);
        QCOMPARE(rig.form()->lblFWVer->text(), QStringLiteral("4.1"));
        // It stays so: probes are answered and the link is not reset.
        const int resets = rig.resets;
        QSignalSpy probes(&rig.taximeter, &sim::Taximeter::readServed);
        QVERIFY(QTest::qWaitFor([&] { return probes.count() >= 2; }, 15000));
        QVERIFY(rig.link().deviceReady());
        QCOMPARE(rig.resets, resets);
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        QCOMPARE(rig.boxes.records.size(), 1);
        rig.checkFilesIntact();
    }
    // A probe answered a byte short drops the link without a box; the settings stay
    // shown and the next hello reads the taximeter again.
    void probeAnswerShort() {
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        const QStringList fields = windowFields(*rig.window);
        const QByteArray memory = rig.deviceBytes();
        rig.taximeter.shortenNextAnswer();
        QVERIFY(rig.waitReset());
        QCOMPARE(rig.window->form()->StatusBar->panelText(0), kDisconnected);
        QCOMPARE(windowFields(*rig.window), fields);
        QVERIFY(rig.waitReadies(2));
        QCOMPARE(rig.deviceBytes(), memory);
        QCOMPARE(rig.shownBytes(), memory);
        QCOMPARE(windowFields(*rig.window), fields);
        QCOMPARE(rig.boxes.records.size(), 0);
        rig.checkFilesIntact();
    }

    // Noise from the taximeter while nothing is asked is dropped. Noise inside a probe is
    // not the memory the probe must see: the link resets without a box and the next hello
    // reads the taximeter again. Either way a save then verifies.
    void garbageWhileIdle_data() {
        QTest::addColumn<bool>("inProbe");
        QTest::newRow("between probes") << false;
        QTest::newRow("inside a probe") << true;
    }
    void garbageWhileIdle() {
        QFETCH(bool, inProbe);
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        const QStringList fields = windowFields(*rig.window);
        const QByteArray memory = rig.deviceBytes();
        const QByteArray noise = sim::garbageBytes(64);
        bool sent = false;
        if (inProbe) {
            QObject::connect(&rig.taximeter, &sim::Taximeter::pcByte, &rig.context,
                             [&](uint8_t byte) {
                                 if (byte == kProbeByte && !std::exchange(sent, true))
                                     rig.taximeter.sendGarbage(noise);
                             });
            QVERIFY(rig.waitReset());
            QVERIFY(rig.waitReadies(2));
        } else {
            rig.taximeter.sendGarbage(noise);
            sent = true;
            QVERIFY(rig.waitProbes(2));
            QCOMPARE(rig.resets, 0);
        }
        QVERIFY(sent);
        QVERIFY(rig.link().deviceReady());
        QCOMPARE(rig.boxes.records.size(), 0);
        QCOMPARE(windowFields(*rig.window), fields);
        QCOMPARE(rig.shownBytes(), memory);

        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        rig.form()->btnSave->click();
        QCOMPARE(rig.boxes.texts(), QStringList{kSaved});
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        rig.checkFilesIntact();
    }
};

QTEST_MAIN(TestReadDrills)
#include "tst_readdrills.moc"
