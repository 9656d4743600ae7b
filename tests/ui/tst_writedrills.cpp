// Fault drills while a save or a counter reset writes to the taximeter: a read-back that
// is lost, short or wrong, a reboot and a pulled cable.
// See drill_fixture.h for the rig and what every drill checks.
#include <QSignalSpy>
#include <QtTest>

#include "drill_fixture.h"
#include "ui/devicecontroller.h"
#include "ui/panelstatusbar.h"
#include "ui/shape.h"

using namespace zr58;
using namespace zr58::test;

class TestWriteDrills : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }

    // The taximeter stores the write, then falls silent: the save is reported failed,
    // the probe drops the link, and the reconnection shows what was stored.
    void silentDuringSaveReadBack() {
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        const QStringList fields = windowFields(*rig.window);
        rig.taximeter.stopAnsweringAfter(1);  // the identification checked before the write
        rig.form()->btnSave->click();
        QCOMPARE(rig.boxes.texts(), QStringList{kSaveUnverified});
        QCOMPARE(rig.boxes.records[0].caption, QStringLiteral("Сохранение"));
        QCOMPARE(rig.boxes.records[0].icon, MessageIcon::Error);
        QCOMPARE(rig.window->settings().u16(Field::WaitPrice), uint16_t(123));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());  // stored before the silence

        QVERIFY(rig.waitReset());
        QCOMPARE(rig.window->form()->StatusBar->panelText(0), kDisconnected);
        QCOMPARE(windowFields(*rig.window), fields);
        rig.taximeter.stopAnsweringAfter(sim::kNoLimit);
        QVERIFY(rig.waitReadies(2));
        QCOMPARE(rig.form()->editPriceWait->text(), QStringLiteral("12,3"));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        QCOMPARE(rig.boxes.records.size(), 1);
        rig.checkFilesIntact();
    }

    // A read-back a byte short fails the save but not the link: the next probe starts
    // over, and saving again succeeds.
    void readBackShortDuringSave() {
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        const QMetaObject::Connection shorten =
            connect(&rig.taximeter, &sim::Taximeter::writeStored, this,
                    [&rig] { rig.taximeter.shortenNextAnswer(); });
        rig.form()->btnSave->click();
        disconnect(shorten);
        QCOMPARE(rig.boxes.texts(), QStringList{kSaveUnverified});
        QVERIFY(rig.waitProbes(2));
        QVERIFY(rig.link().deviceReady());
        QCOMPARE(rig.resets, 0);
        QCOMPARE(rig.window->form()->StatusBar->panelText(0), kConnected);
        QCOMPARE(rig.form()->editPriceWait->text(), QStringLiteral("12,3"));
        rig.form()->btnSave->click();
        QCOMPARE(rig.boxes.texts(), (QStringList{kSaveUnverified, kSaved}));
        QCOMPARE(rig.deviceWaitPrice(), uint16_t(123));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        rig.checkFilesIntact();
    }

    // The taximeter stored the save, but its read-back comes back wrong: the save is
    // reported failed, the link stays, and saving again verifies.
    void corruptReadBackOfSave() {
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        rig.taximeter.corruptNextReadBack();
        rig.form()->mnuSaveSettings->trigger();
        QCOMPARE(rig.boxes.texts(), QStringList{kSaveFailed});
        QCOMPARE(rig.window->settings().u16(Field::WaitPrice), uint16_t(123));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        QVERIFY(rig.waitProbes(1));
        QVERIFY(rig.link().deviceReady());
        QCOMPARE(rig.resets, 0);
        rig.form()->btnSave->click();
        QCOMPARE(rig.boxes.texts(), (QStringList{kSaveFailed, kSaved}));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        rig.checkFilesIntact();
    }

    // A save clicked while another exchange (the liveness probe) waits runs once that one
    // has ended. When it ended with the link dropped, the click still gets its answer:
    // the save's failure box, and nothing is written.
    void saveClickedDuringAnExchange_data() {
        QTest::addColumn<bool>("linkDrops");
        QTest::newRow("the probe is answered") << false;
        QTest::newRow("the probe fails and the link drops") << true;
    }
    void saveClickedDuringAnExchange() {
        QFETCH(bool, linkDrops);
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        const uint16_t stored = rig.deviceWaitPrice();
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        if (linkDrops) {
            rig.taximeter.setHelloEnabled(false);  // and it does not come back
            rig.taximeter.stopAnsweringAfter(0);
        }
        bool clickedInProbe = false;
        QObject::connect(&rig.taximeter, &sim::Taximeter::pcByte, &rig.context, [&](uint8_t byte) {
            if (clickedInProbe || byte != 0x84) return;  // the probe's 4-byte read
            clickedInProbe = rig.link().busy();
            rig.form()->btnSave->click();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!rig.boxes.records.isEmpty(), 15000);
        QVERIFY(clickedInProbe);
        QCOMPARE(rig.boxes.texts(), QStringList{linkDrops ? kSaveFailed : kSaved});
        QCOMPARE(rig.boxes.records[0].caption, QStringLiteral("Сохранение"));
        QCOMPARE(rig.boxes.records[0].icon,
                 linkDrops ? MessageIcon::Error : MessageIcon::Information);
        QCOMPARE(rig.deviceWaitPrice(), linkDrops ? stored : uint16_t(123));
        QCOMPARE(rig.link().deviceReady(), !linkDrops);
    }

    // A counter reset whose read-back is corrupted: the tool cannot tell whether the
    // taximeter zeroed its counters, so it keeps the counts it read; a later save then
    // writes exactly what the window shows, and the window never shows zeros it did not
    // confirm.
    void corruptReadBackOfCounterReset() {
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        const QString shownCount = rig.form()->editFiscCntCount->text();
        QVERIFY(shownCount != QStringLiteral("0"));
        const QByteArray counters = rig.window->settings().region(Regions::Counter);
        rig.taximeter.corruptNextReadBack();
        rig.form()->Button1->click();
        QCOMPARE(rig.boxes.texts(), QStringList{kResetFailed});
        QCOMPARE(rig.boxes.records[0].caption, QStringLiteral("Сброс счетчиков"));
        QCOMPARE(rig.window->settings().region(Regions::Counter), counters);
        QCOMPARE(rig.form()->editFiscCntCount->text(), shownCount);
        QVERIFY(rig.link().deviceReady());

        rig.form()->btnSave->click();
        QCOMPARE(rig.boxes.texts(), (QStringList{kResetFailed, kSaved}));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        rig.checkFilesIntact();
    }

    // A reboot shows only through the liveness probe: no box, the link resets and the
    // next hello reads the taximeter again. In the middle of a save's write wait the
    // save is reported failed, but what the taximeter stored is what comes back.
    void rebootWhileConnected_data() {
        QTest::addColumn<bool>("duringSave");
        QTest::newRow("idle") << false;
        QTest::newRow("in a save's write wait") << true;
    }
    void rebootWhileConnected() {
        QFETCH(bool, duringSave);
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        if (duringSave) {
            QObject::connect(&rig.taximeter, &sim::Taximeter::writeStored, &rig.context,
                             [&] { rig.taximeter.reboot(); });
            rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
            rig.form()->btnSave->click();
            QCOMPARE(rig.boxes.texts(), QStringList{kSaveUnverified});
            QCOMPARE(rig.deviceWaitPrice(), uint16_t(123));
        } else {
            rig.taximeter.reboot();
        }
        const QStringList fields = windowFields(*rig.window);
        QVERIFY(rig.waitReset());
        QCOMPARE(rig.window->form()->StatusBar->panelText(0), kDisconnected);
        QCOMPARE(rig.form()->lblFWVer->text(), QString());
        QVERIFY(rig.waitReadies(2));
        QCOMPARE(rig.window->form()->StatusBar->panelText(0), kConnected);
        QCOMPARE(windowFields(*rig.window), fields);
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        QCOMPARE(rig.boxes.records.size(), duringSave ? 1 : 0);
        rig.checkFilesIntact();
    }

    // The cable comes out while a save waits and goes back in 0.7 s later: the save is
    // reported failed, the port indicator goes out and on, and the taximeter is read
    // again with whatever it stored.
    void cablePulledDuringWrite_data() {
        QTest::addColumn<bool>("stored");
        QTest::newRow("before the taximeter stored the write") << false;
        QTest::newRow("after it stored the write") << true;
    }
    void cablePulledDuringWrite() {
        QFETCH(bool, stored);
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        const uint16_t oldWaitPrice = rig.deviceWaitPrice();
        bool armed = false;
        if (stored) {
            QObject::connect(&rig.taximeter, &sim::Taximeter::writeStored, &rig.context, [&] {
                if (std::exchange(armed, false)) rig.taximeter.unplug(kReplugMs);
            });
        } else {
            QObject::connect(&rig.taximeter, &sim::Taximeter::pcByte, &rig.context,
                             [&](uint8_t byte) {
                                 if (byte == kExtendedWriteByte && std::exchange(armed, false))
                                     rig.taximeter.unplug(kReplugMs);
                             });
        }
        QSignalSpy ports(&rig.link(), &DeviceLink::portStateChanged);
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        armed = true;
        rig.form()->btnSave->click();
        QVERIFY(!armed);
        QCOMPARE(rig.boxes.texts(), QStringList{kSaveUnverified});
        QCOMPARE(rig.boxes.records[0].icon, MessageIcon::Error);
        QVERIFY(!ports.isEmpty());
        QCOMPARE(ports.first().at(0).toBool(), false);
        QCOMPARE(rig.window->settings().u16(Field::WaitPrice), uint16_t(123));

        QVERIFY(rig.waitReadies(2));
        QCOMPARE(ports.last().at(0).toBool(), true);
        QCOMPARE(rig.form()->shpPortOpened->brushColor(), kLampOn);
        QCOMPARE(rig.form()->lblPortNum->text(), QStringLiteral("zr58"));
        QCOMPARE(rig.deviceWaitPrice(), stored ? uint16_t(123) : oldWaitPrice);
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());  // the image is what was read
        // What the taximeter did not store stays in the window for the next save.
        QCOMPARE(rig.form()->editPriceWait->text(), QStringLiteral("12,3"));
        QCOMPARE(rig.window->hasPendingEdits(), !stored);
        QCOMPARE(rig.boxes.texts(), stored ? QStringList{kSaveUnverified}
                                           : (QStringList{kSaveUnverified, kEditsKept}));
        rig.checkFilesIntact();
    }
};

QTEST_MAIN(TestWriteDrills)
#include "tst_writedrills.moc"
