// Version words: validity, text, identification byte, and the rules that depend on them.
#include <QtTest>

#include "core/firmware.h"

using namespace zr58;

class TestFirmware : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void validity_data() {
        QTest::addColumn<uint>("word");
        QTest::addColumn<bool>("valid");
        QTest::newRow("0x0000") << 0x0000u << false;
        QTest::newRow("0x0100") << 0x0100u << false;
        QTest::newRow("0x0101") << 0x0101u << true;
        QTest::newRow("0x0109") << 0x0109u << true;
        QTest::newRow("0x010A") << 0x010Au << false;
        QTest::newRow("0x0200") << 0x0200u << true;
        QTest::newRow("0x0209") << 0x0209u << true;
        QTest::newRow("0x0909") << 0x0909u << true;
        QTest::newRow("0x0A00") << 0x0A00u << false;
        QTest::newRow("0x0A01") << 0x0A01u << false;
        QTest::newRow("0x1001") << 0x1001u << false;
        QTest::newRow("0xFFFF") << 0xFFFFu << false;
    }
    void validity() {
        QFETCH(uint, word);
        QFETCH(bool, valid);
        QCOMPARE(IsValidFirmwareVersion(uint16_t(word)), valid);
    }

    void text() {
        QCOMPARE(FirmwareVersionText(0x0307), QStringLiteral("3.7"));
        QCOMPARE(FirmwareVersionText(0x0401), QStringLiteral("4.1"));
        QCOMPARE(FirmwareVersionText(0x0205), QStringLiteral("2.5"));
    }

    void identByte_data() {
        QTest::addColumn<uint>("packed");
        QTest::addColumn<uint>("word");
        QTest::newRow("7 is 3.7") << 0x07u << 0x0307u;
        QTest::newRow("0x41") << 0x41u << 0x0401u;
        QTest::newRow("0x23") << 0x23u << 0x0203u;
        QTest::newRow("0x00") << 0x00u << 0x0000u;
        QTest::newRow("0x42") << 0x42u << 0x0402u;
    }
    void identByte() {
        QFETCH(uint, packed);
        QFETCH(uint, word);
        QCOMPARE(uint(IdentVersionWord(uint8_t(packed))), word);
    }

    // The rounding step, the rounding group and the layout follow the version table.
    void rounding_data() {
        QTest::addColumn<uint>("fw");
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("step");
        QTest::addColumn<bool>("arithmeticOnly");
        QTest::newRow("0x0206") << 0x0206u << false << false << false;
        QTest::newRow("0x0207") << 0x0207u << true << true << false;
        QTest::newRow("0x0305") << 0x0305u << true << true << false;
        QTest::newRow("0x0306") << 0x0306u << false << false << false;
        QTest::newRow("0x0307") << 0x0307u << true << false << true;
        QTest::newRow("0x0308") << 0x0308u << true << true << false;
        QTest::newRow("0x0309") << 0x0309u << false << false << false;
        QTest::newRow("0x0400") << 0x0400u << true << true << false;
        QTest::newRow("0x0401") << 0x0401u << true << true << false;
        QTest::newRow("0x0402") << 0x0402u << false << false << false;
    }
    void rounding() {
        QFETCH(uint, fw);
        QFETCH(bool, group);
        QFETCH(bool, step);
        QFETCH(bool, arithmeticOnly);
        const FirmwareRules rules{uint16_t(fw)};
        QCOMPARE(rules.roundingGroupShown(), group);
        QCOMPARE(rules.roundingStep(), step);
        QCOMPARE(rules.roundingOnlyArithmetic(), arithmeticOnly);
    }

    void serialNumber_data() {
        QTest::addColumn<uint>("fw");
        QTest::addColumn<bool>("shown");
        for (uint fw : {0x0106u, 0x0200u, 0x0202u, 0x0204u}) QTest::addRow("%x", fw) << fw << false;
        for (uint fw : {0x0201u, 0x0203u, 0x0205u, 0x0401u}) QTest::addRow("%x", fw) << fw << true;
    }
    void serialNumber() {
        QFETCH(uint, fw);
        QFETCH(bool, shown);
        QCOMPARE(FirmwareRules(uint16_t(fw)).serialNumberShown(), shown);
    }

    void limitsAndTransfers() {
        QCOMPARE(FirmwareRules(0x0401).impulsesMax(), uint16_t(61000));
        QCOMPARE(FirmwareRules(0x0400).impulsesMax(), uint16_t(30000));
        QCOMPARE(FirmwareRules(0x0205).boardingMax(), uint16_t(65));
        QCOMPARE(FirmwareRules(0x0206).boardingMax(), uint16_t(65));
        QCOMPARE(FirmwareRules(0x0207).boardingMax(), uint16_t(819));
        QCOMPARE(FirmwareRules(0x0204).boardingMax(), uint16_t(819));
        QCOMPARE(FirmwareRules(0x0301).tenthsPriceMax(), uint16_t(999));
        QCOMPARE(FirmwareRules(0x0302).tenthsPriceMax(), uint16_t(9999));
        QCOMPARE(FirmwareRules(0x0209).saveLength(), 63);
        QCOMPARE(FirmwareRules(0x0300).saveLength(), 76);
        QVERIFY(FirmwareRules(0x0400).wideStandstill());
        QVERIFY(!FirmwareRules(0x0301).wideStandstill());
        QCOMPARE(FirmwareRules(0x0401).standstillMax(), uint16_t(2000));
        QCOMPARE(FirmwareRules(0x0301).standstillMax(), uint16_t(60));
        QVERIFY(FirmwareRules(0x0402).newerThanSupported());
        QVERIFY(!FirmwareRules(0x0401).newerThanSupported());
        QCOMPARE(FirmwareRules(0x0204).fileKind(), SettingsFileKind::Tariff);
        QCOMPARE(FirmwareRules(0x02FF).fileKind(), SettingsFileKind::Options);
        QCOMPARE(FirmwareRules(0x0300).fileKind(), SettingsFileKind::Extra);
        QCOMPARE(FirmwareRules(0x0208).waitPriceLabel(), QStringLiteral("Цена простоя/ пути"));
        QCOMPARE(FirmwareRules(0x0209).waitPriceLabel(), QStringLiteral("Цена простоя"));
        QCOMPARE(FirmwareRules(0x0206).waitPriceLabel(), QStringLiteral("Цена простоя"));
    }
};

QTEST_GUILESS_MAIN(TestFirmware)
#include "tst_firmware.moc"
