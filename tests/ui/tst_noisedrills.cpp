// The window's save under line noise: one bit of the bring-up's first reading flipped, at
// every byte of the memory (0-75) and of the identification. Each save either leaves the
// taximeter's memory exactly as the same save without the flip does, or fails and leaves
// it untouched. The simulator answers at once, so that the table stays short.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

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
};

QTEST_MAIN(TestNoiseDrills)
#include "tst_noisedrills.moc"
