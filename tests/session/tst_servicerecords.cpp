// What the ledger makes of a taximeter's image: what a read finds against the last record
// (settings, counters, firmware) and which changes need the taximeter verified again.
#include <QtTest>

#include "core/settingsblock.h"
#include "form/settingseditor.h"
#include "session/servicerecords.h"

using namespace zr58;

namespace {

// The high byte is the major number and the low byte the minor one, so 0x0401 shows as 4.1 and
// 0x0307 as 3.7.
constexpr uint16_t kFw41 = 0x0401;

// The image every test starts from: the headless editor's own settings with the fields under test
// set to known values. The counters are above zero so that a row can lower them, such as 5000 to
// 4999 or 12 hours to 11.
SettingsBlock baseBlock() {
    SettingsBlock block = SettingsEditor::headless().state().settings;
    // The price is held in tenths of a rouble: 30 shows as 3,0 and the 45 of the changed rows as
    // 4,5.
    block.setU16(Field::WaitPrice, 30);
    block.setU32(Field::FiscCntPrice, 5000);
    block.setU32(Field::FiscCntDist, 800);
    block.setU8(Field::FiscCntHours, 12);
    block.setU16(Field::FiscCntTrips, 40);
    SetImpulsesPerKm(block, 4000);
    return block;
}

// The record a read of block under fw leaves.
LedgerRecord recordOf(const SettingsBlock& block, uint16_t fw) {
    // Values and counters are taken as the window shows them, under the default locale of the
    // moment, so the same block can give records with different texts. The operation and the
    // before side are left for the caller to set.
    const ShownSettings shown = shownSettings(block, fw);
    LedgerRecord record;
    record.firmware = fw;
    record.after = shown.settings;
    record.countersAfter = shown.counters;
    return record;
}

using Change = std::function<void(SettingsBlock&)>;

}  // namespace

// No port, simulator or stored ledger takes part: each test builds blocks in memory, turns them
// into records or shown settings, and compares those.
class TestServiceRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected findings are written with a decimal comma, so the locale must not depend on the
    // machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void findings_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("findings");
        QTest::newRow("unchanged") << Change([](SettingsBlock&) {}) << QStringList{};
        QTest::newRow("a tariff") << Change([](SettingsBlock& b) {
            b.setU16(Field::WaitPrice, 45);
        }) << QStringList{QStringLiteral("Изменено вне журнала: Цена простоя 3,0 → 4,5 руб./мин.")};
        // One unit less is enough, and the finding does not name the counter that fell.
        QTest::newRow("price counter lower")
            << Change([](SettingsBlock& b) { b.setU32(Field::FiscCntPrice, 4999); })
            << QStringList{QStringLiteral("Счетчики уменьшились")};
        QTest::newRow("time counter lower")
            << Change([](SettingsBlock& b) { b.setU8(Field::FiscCntHours, 11); })
            << QStringList{QStringLiteral("Счетчики уменьшились")};
        // Price and trips grow as they do between two visits, which must not be reported.
        QTest::newRow("counters higher: a taximeter in service") << Change([](SettingsBlock& b) {
            b.setU32(Field::FiscCntPrice, 9000);
            b.setU16(Field::FiscCntTrips, 41);
        }) << QStringList{};
    }
    void findings() {
        QFETCH(Change, change);
        QFETCH(QStringList, findings);
        const SettingsBlock before = baseBlock();
        SettingsBlock now = before;
        change(now);
        QCOMPARE(ledgerFindings(recordOf(before, kFw41), shownSettings(now, kFw41), kFw41),
                 findings);
    }

    // A record of a bench whose numbers have a decimal point is no change.
    void anotherLocale() {
        const SettingsBlock block = baseBlock();
        // The default locale belongs to the whole process, so it is put back before anything is
        // checked and a failing check cannot leave it to later tests.
        QLocale::setDefault(QLocale::c());
        const LedgerRecord record = recordOf(block, kFw41);
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Proves that the two locales really give different texts, 3.0 against 3,0; otherwise the
        // comparison below would pass without testing anything.
        QVERIFY(record.after != shownSettings(block, kFw41).settings);
        QCOMPARE(ledgerFindings(record, shownSettings(block, kFw41), kFw41), QStringList());
    }

    // Another firmware is told; of the settings only those both firmwares show compare.
    void anotherFirmware() {
        const SettingsBlock block = baseBlock();
        const QStringList found =
            ledgerFindings(recordOf(block, 0x0307), shownSettings(block, kFw41), kFw41);
        QVERIFY2(found.contains(QStringLiteral("Прошивка изменилась с 3.7 на 4.1")),
                 qPrintable(found.join('\n')));
        // A dash would stand for a value that one side lacks, so a line with one means that a
        // field only one firmware shows was compared.
        for (const QString& line : found)
            QVERIFY2(!line.contains(QStringLiteral("—")), qPrintable(line));
    }

    void needsVerification_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("needs");
        // With nothing changed in the image, the operation alone decides the rows that use this.
        const Change none = [](SettingsBlock&) {};
        QTest::newRow("tariff only")
            << Change([](SettingsBlock& b) { b.setU16(Field::WaitPrice, 45); })
            << int(LedgerOperation::Write) << false;
        QTest::newRow("calibration") << Change([](SettingsBlock& b) { SetImpulsesPerKm(b, 5000); })
                                     << int(LedgerOperation::Set) << true;
        QTest::newRow("counter reset") << none << int(LedgerOperation::CounterReset) << true;
        // The same operation as the tariff row, so here it is the distance falling from 800 to 1
        // that calls for verification.
        QTest::newRow("counters lowered by a write")
            << Change([](SettingsBlock& b) { b.setU32(Field::FiscCntDist, 1); })
            << int(LedgerOperation::Write) << true;
        QTest::newRow("password") << none << int(LedgerOperation::PasswordChange) << false;
    }
    void needsVerification() {
        QFETCH(Change, change);
        QFETCH(int, operation);
        QFETCH(bool, needs);
        const SettingsBlock before = baseBlock();
        SettingsBlock after = before;
        change(after);
        LedgerRecord record = recordOf(after, kFw41);
        const ShownSettings old = shownSettings(before, kFw41);
        record.before = old.settings;
        record.countersBefore = old.counters;
        record.operation = LedgerOperation(operation);
        // Without an earlier firmware only the operation and the two sides of the record count.
        QCOMPARE(changeNeedsVerification(record, std::nullopt), needs);
        // Holds for every row, even those that need nothing by themselves, because the record's
        // firmware is 4.1 and the one before it 3.7.
        QVERIFY(changeNeedsVerification(record, 0x0307));  // another firmware before
    }

    // The hash is the whole image's: one byte anywhere changes it.
    void imageHash() {
        SettingsBlock block = baseBlock();
        const QString hash = shownSettings(block, kFw41).imageHash;
        QCOMPARE(hash.size(), 64);
        // Flipping the lowest bit gives a different byte whatever the editor's defaults put there.
        block.setU8(77, uint8_t(block.u8(77) ^ 1));
        QVERIFY(shownSettings(block, kFw41).imageHash != hash);
    }
};

QTEST_GUILESS_MAIN(TestServiceRecords)
#include "tst_servicerecords.moc"
