// The window's save under line noise: one bit of the bring-up's first reading flipped, at
// every byte of the memory (0-75) and of the identification. Each save either leaves the
// taximeter's memory exactly as the same save without the flip does, or fails and leaves
// it untouched; and a save meant for one taximeter never reaches another. The simulator
// answers at once, so that the table stays short.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "operations/deviceoperations.h"
#include "sim/taximeter.h"
#include "ui/devicecontroller.h"
#include "ui/tform1form.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

const QString kSaved = QStringLiteral("Данные сохранены, можно отключить устройство");

struct SaveRun {
    bool ready = false;
    QStringList boxes;
    SettingsBlock memory;
};

// A fresh taximeter with the flip (none when empty) and a fresh window: read, one box
// edited, saved.
SaveRun saveWith(const std::optional<sim::BitFlip>& flip) {
    sim::Options options;
    if (flip) options.flips = {*flip};
    sim::Taximeter taximeter(options);
    SaveRun run;
    if (!taximeter.start()) return run;
    MessageLog log;
    TForm1 window(testWindowOptions({}, taximeter.devicePath()));
    window.show();
    run.ready = QTest::qWaitFor([&] { return window.device().link().deviceReady(); }, 15000);
    if (run.ready) {
        window.form()->editPriceWait->setText(QStringLiteral("12,3"));
        window.form()->btnSave->click();
    }
    run.boxes = log.texts();
    run.memory = taximeter.memory();
    return run;
}

sim::BitFlip flipAt(bool ident, int offset) {
    const int bit = offset % 8;
    if (ident) return {sim::BitFlip::Answer::Ident, 1, offset, bit};
    if (offset < kPlainBytes) return {sim::BitFlip::Answer::Read, 1, offset, bit};
    return {sim::BitFlip::Answer::Read, 2, offset - kPlainBytes, bit};
}

}  // namespace

class TestNoiseDrills : public QObject {
    Q_OBJECT
private:
    SettingsBlock m_start;
    SettingsBlock m_expected;

private Q_SLOTS:
    void initTestCase() {
        useRussianNumbers();
        m_start = sim::Taximeter(sim::Options{}).memory();
        const SaveRun clean = saveWith(std::nullopt);
        QVERIFY(clean.ready);
        QCOMPARE(clean.boxes, QStringList{kSaved});
        QCOMPARE(clean.memory.u16(Field::WaitPrice), uint16_t(123));
        m_expected = clean.memory;
    }

    void oneFlippedBit_data() {
        QTest::addColumn<bool>("ident");
        QTest::addColumn<int>("offset");
        for (int offset = 0; offset < kDeviceBytes; ++offset) {
            QTest::addRow("memory byte %d", offset) << false << offset;
        }
        for (int offset = 0; offset < kIdentRecordBytes; ++offset) {
            QTest::addRow("identification byte %d", offset) << true << offset;
        }
    }
    void oneFlippedBit() {
        QFETCH(bool, ident);
        QFETCH(int, offset);
        const SaveRun run = saveWith(flipAt(ident, offset));
        if (run.boxes == QStringList{kSaved}) {
            QCOMPARE(run.memory, m_expected);
        } else {
            QCOMPARE(run.memory, m_start);
        }
    }

    // Another taximeter on the cable than the one read (swapped unseen): the save writes
    // nothing and says so; the window waits for it, and reads it when it says hello.
    void anotherTaximeterIsNotWritten() {
        sim::Taximeter taximeter(sim::Options{});
        QVERIFY(taximeter.start());
        MessageLog log;
        TForm1 window(testWindowOptions({}, taximeter.devicePath()));
        window.show();
        DeviceLink& link = window.device().link();
        QVERIFY(QTest::qWaitFor([&] { return link.deviceReady(); }, 15000));
        QCOMPARE(window.form()->editSerialNum->text(), QStringLiteral("001234"));
        taximeter.setSerial(QStringLiteral("001235"));
        window.form()->editPriceWait->setText(QStringLiteral("12,3"));
        window.form()->btnSave->click();
        QCOMPARE(log.count(), 1);
        QVERIFY2(log.last().text.startsWith(kOtherTaximeterText), qPrintable(log.last().text));
        QCOMPARE(log.last().caption, QStringLiteral("Сохранение"));
        QCOMPARE(log.last().icon, MessageIcon::Error);
        QCOMPARE(taximeter.writeCount(), 0);
        QCOMPARE(taximeter.memory(), m_start);
        QVERIFY(!link.deviceReady());
        taximeter.reboot();
        QVERIFY(QTest::qWaitFor([&] { return link.deviceReady(); }, 15000));
        QCOMPARE(window.form()->editSerialNum->text(), QStringLiteral("001235"));
        QCOMPARE(taximeter.writeCount(), 0);
    }
};

QTEST_MAIN(TestNoiseDrills)
#include "tst_noisedrills.moc"
