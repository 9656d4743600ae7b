// A settings file of another firmware generation loaded into the window of a connected
// taximeter: the preview says what carries, "Отмена" leaves window and taximeter as they
// were, "Перенести" then a save writes exactly the carried values.

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "core/settingsblock.h"
#include "drill_fixture.h"
#include "ui/filecontroller.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Saved by a 1.1 taximeter: 5000 impulses, 20 km/h, town 20 and out of town 30 per km,
// wait 3 per minute (whole units on 1.1), the pull-up resistor as given.
QByteArray fileOfFirmware11(bool pullUp) {
    SettingsBlock block;
    SetImpulsesPerKm(block, 5000);
    block.setU16(Field::WaitSpeedCode, WaitSpeedCodeFor(5000, 20));
    block.setU16(Field::WaitPrice, 3);
    block.setU16(Field::BasePrice, 20);
    block.setU16(Field::TimePrice, 30);
    block.setU16(Field::BoardingWord, pullUp ? kPullUpBit : 0);
    return settingsFileOf('1', block);
}

// The row of a setting in the preview: its cells.
QStringList previewRow(QDialog* dialog, const QString& label) {
    auto* grid = dialog->findChild<QTableWidget*>(QStringLiteral("gridConversion"));
    if (!grid) return {};
    for (int row = 0; row < grid->rowCount(); ++row) {
        if (grid->item(row, 0)->text() != label) continue;
        QStringList cells;
        for (int column = 0; column < grid->columnCount(); ++column)
            cells << grid->item(row, column)->text();
        return cells;
    }
    return {};
}

struct Preview {
    QStringList wait;
    QStringList town;
    QString title;
};

// Names 1.1 as the file's firmware, notes what the preview shows, presses the button.
DialogScript::Step answerPreview(const char* button, Preview* seen) {
    return [button, seen](QDialog* dialog) {
        seen->title = dialog->windowTitle();
        auto* firmware = dialog->findChild<QComboBox*>(QStringLiteral("comboFileFirmware"));
        if (firmware) firmware->setCurrentIndex(firmware->findText(QStringLiteral("1.1")));
        seen->wait = previewRow(dialog, QStringLiteral("Цена простоя"));
        seen->town = previewRow(dialog, QStringLiteral("Цены, город"));
        if (auto* press = dialog->findChild<QPushButton*>(QLatin1String(button))) press->click();
    };
}

}  // namespace

class ConversionDrillsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }

    void cancelChangesNothing() {
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        const QString path = rig.dir.filePath(QStringLiteral("f11.zrs"));
        QVERIFY(writeFileBytes(path, fileOfFirmware11(true)));
        const QStringList fields = windowFields(*rig.window);
        const QByteArray shown = rig.shownBytes();
        const QByteArray device = rig.deviceBytes();
        const QString origin = rig.form()->StatusBar->panelText(1);
        Preview seen;
        rig.script.then(chooseFile(path));
        rig.script.then(answerPreview("btnCancel", &seen));

        rig.form()->mnuOpenFile->trigger();

        QCOMPARE(seen.title, QStringLiteral("Перенос настроек"));
        QCOMPARE(seen.wait.mid(1, 2),
                 (QStringList{QStringLiteral("3 руб./мин."), QStringLiteral("3,0 руб./мин.")}));
        QCOMPARE(seen.town.value(1), QStringLiteral("20 руб./км"));
        QVERIFY(seen.town.value(3).startsWith(QStringLiteral("не переносится")));
        QVERIFY(rig.boxes.texts().isEmpty());
        QCOMPARE(windowFields(*rig.window), fields);
        QCOMPARE(rig.shownBytes(), shown);
        QCOMPARE(rig.form()->StatusBar->panelText(1), origin);
        QVERIFY(fileControllerOf(*rig.window).recentFiles().entries().isEmpty());
        // Return in the window saves: it writes what the window held before.
        rig.form()->btnSave->click();
        QCOMPARE(rig.boxes.texts(), QStringList{kSaved});
        QCOMPARE(rig.deviceBytes(), device);
        rig.checkFilesIntact();
    }

    void convertThenSaveWritesTheCarriedValues() {
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        SettingsBlock expected;
        expected.setBytes(0, rig.deviceBytes());
        const bool pullUp = (expected.u16(Field::BoardingWord) & kPullUpBit) == 0;
        const QString path = rig.dir.filePath(QStringLiteral("f11.zrs"));
        QVERIFY(writeFileBytes(path, fileOfFirmware11(pullUp)));
        Preview seen;
        rig.script.then(chooseFile(path));
        rig.script.then(answerPreview("btnConvert", &seen));

        rig.form()->mnuOpenFile->trigger();

        QVERIFY(rig.boxes.texts().isEmpty());
        QCOMPARE(rig.form()->StatusBar->panelText(1), QStringLiteral("Настройки из f11.zrs"));
        QCOMPARE(rig.form()->editPriceWait->text(), QStringLiteral("3,0"));
        QCOMPARE(rig.form()->editCount->text(), QStringLiteral("5000"));
        QCOMPARE(rig.form()->editWaitSpeed->text(), QStringLiteral("20"));
        rig.form()->btnSave->click();
        QCOMPARE(rig.boxes.texts(), QStringList{kSaved});

        // Impulses, wait speed, wait price in tenths and the resistor; nothing else.
        SetImpulsesPerKm(expected, 5000);
        expected.setU16(Field::WaitSpeedCode, WaitSpeedCodeFor(5000, 20));
        expected.setU16(Field::WaitPrice, 30);
        expected.setU16(Field::BoardingWord, expected.u16(Field::BoardingWord) ^ kPullUpBit);
        for (int i = 0; i < rig.deviceBytes().size(); ++i) {
            QVERIFY2(uint8_t(rig.deviceBytes().at(i)) == expected.u8(i),
                     qPrintable(QStringLiteral("byte %1").arg(i)));
        }
        rig.checkFilesIntact();
    }
};

QTEST_MAIN(ConversionDrillsTest)
#include "tst_conversiondrills.moc"
