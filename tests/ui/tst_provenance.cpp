// The window knows where its settings came from and never drops settings that are in no
// taximeter unasked: a login over a loaded file asks, as it does over edits; Open, a
// recent entry and a history entry ask before they replace edits; a save to a file says
// where the settings are and keeps the mark while the taximeter holds other values.
// Against the simulated taximeter where one takes part.

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "core/numbertext.h"
#include "drill_fixture.h"
#include "form/origintext.h"
#include "link/devicelink.h"
#include "ui/devicecontroller.h"
#include "ui/historydialog.h"
#include "ui/panelstatusbar.h"

using namespace zr58;
using namespace zr58::test;

namespace {

const QString kReplaceQuestion = QStringLiteral("Заменить их");
const QString kCloseQuestion = QStringLiteral("Сохранить изменения в таксометр?");

QString originPanel(const TForm1& window) { return window.form()->StatusBar->panelText(1); }

// A settings file of the taximeter's memory with another waiting price.
QString writeTariffFile(DrillRig& rig, uint16_t waitPrice) {
    SettingsBlock block = rig.taximeter.memory();
    block.setU16(Field::WaitPrice, waitPrice);
    const QString path = rig.dir.filePath(QStringLiteral("tariff.zrs"));
    return writeFileBytes(path, settingsFileOf('3', block)) ? path : QString();
}

}  // namespace

class TestProvenance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }

    // A reboot while the window holds a loaded file: the login asks; "Нет" keeps the file
    // for the next save, "Да" shows the taximeter's own settings.
    void loginAsksOverALoadedFile_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("Нет: the file stays and is saved") << false;
        QTest::newRow("Да: the taximeter's settings") << true;
    }
    void loginAsksOverALoadedFile() {
        QFETCH(bool, replace);
        DrillRig rig;
        Answers answers;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        const uint16_t deviceWait = rig.deviceWaitPrice();
        const QString path = writeTariffFile(rig, 99);
        QVERIFY(!path.isEmpty());
        rig.script.then(chooseFile(path));
        rig.form()->mnuOpenFile->trigger();
        QCOMPARE(rig.form()->editPriceWait->text(), QStringLiteral("9,9"));
        QCOMPARE(originPanel(*rig.window), QStringLiteral("Настройки из tariff.zrs"));
        // Not in the taximeter: marked, as edits are.
        QTRY_VERIFY(rig.window->isWindowModified());

        answers.replies << (replace ? QMessageBox::Yes : QMessageBox::No);
        rig.taximeter.reboot();
        QVERIFY(rig.waitReadies(2));
        QTRY_COMPARE(answers.questions.size(), 1);
        QVERIFY2(answers.questions.first().contains(QStringLiteral("tariff.zrs")) &&
                     answers.questions.first().contains(kReplaceQuestion),
                 qPrintable(answers.questions.first()));
        if (replace) {
            QCOMPARE(rig.form()->editPriceWait->text(), FormatTenths(deviceWait));
            QTRY_COMPARE(originPanel(*rig.window), QStringLiteral("Настройки из таксометра ") +
                                                       rig.form()->editSerialNum->text());
            QTRY_VERIFY(!rig.window->isWindowModified());
            QVERIFY(answers.boxes.isEmpty());
            return;
        }
        QCOMPARE(rig.form()->editPriceWait->text(), QStringLiteral("9,9"));
        QCOMPARE(originPanel(*rig.window), QStringLiteral("Настройки из tariff.zrs"));
        QTRY_VERIFY(rig.window->isWindowModified());
        QTRY_COMPARE(answers.boxes.size(), 1);
        QVERIFY2(answers.boxes.first().text.contains(QStringLiteral("tariff.zrs")),
                 qPrintable(answers.boxes.first().text));
        QCOMPARE(rig.deviceWaitPrice(), deviceWait);
        rig.form()->btnSave->click();
        QTRY_COMPARE(answers.boxes.size(), 2);
        QCOMPARE(answers.boxes.last().text, kSaved);
        QCOMPARE(rig.deviceWaitPrice(), uint16_t(99));
        QTRY_VERIFY(!rig.window->isWindowModified());
    }

    // A loaded 4.1 file kept ("Нет") over a 3.0 taximeter, whose layout differs: the file's
    // values are carried onto the 3.0's own settings, never its boxes or bytes; the save
    // writes the file's wait price and delay where the 3.0 keeps them, a coefficient of
    // 1,25 that 3.0's tenths cannot hold is named and left as the 3.0 has it, and the bytes
    // the 3.0 has no field for stay as they were.
    void keptFileCarriedOntoAnotherLayout() {
        DrillRig rig;
        Answers answers;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        SettingsBlock file = rig.taximeter.memory();
        file.setU16(Field::WaitPrice, 99);
        file.setU16(Field::PreStandstillSecWide, 45);
        file.setU8(Field::OptionFlags, file.u8(Field::OptionFlags) | kTenthsResolutionBit);
        file.setU8(Field::ZagDistKoeff, 125);
        const QString path = rig.dir.filePath(QStringLiteral("tariff.zrs"));
        QVERIFY(writeFileBytes(path, settingsFileOf('3', file)));
        rig.script.then(chooseFile(path));
        rig.form()->mnuOpenFile->trigger();
        QCOMPARE(rig.form()->editPriceWait->text(), QStringLiteral("9,9"));
        rig.taximeter.stop();
        QVERIFY(rig.waitReset());
        sim::Options options = rig.taximeter.options();
        options.serial = QStringLiteral("003000");
        options.firmware = 0x0300;
        sim::Taximeter other(options);
        const SettingsBlock held = other.memory();
        answers.replies << QMessageBox::No;
        QVERIFY(other.start());
        QVERIFY(rig.waitReadies(2));
        QTRY_COMPARE(answers.questions.size(), 1);
        QTRY_COMPARE(answers.boxes.size(), 1);
        QVERIFY2(answers.boxes.first().text.contains(
                     QStringLiteral("Коэффициент, загород, для километров")),
                 qPrintable(answers.boxes.first().text));
        QCOMPARE(rig.form()->editPriceWait->text(), QStringLiteral("9,9"));
        QCOMPARE(rig.form()->editPreStandstillWaitSec->text(), QStringLiteral("45"));
        rig.form()->btnSave->click();
        QTRY_COMPARE(answers.boxes.size(), 2);
        QCOMPARE(answers.boxes.last().text, kSaved);
        const SettingsBlock now = other.memory();
        QCOMPARE(now.u16(Field::WaitPrice), uint16_t(99));
        QCOMPARE(now.u8(Field::PreStandstillSec), uint8_t(45));
        QCOMPARE(now.u8(Field::ZagDistKoeff), held.u8(Field::ZagDistKoeff));
        QCOMPARE(now.bytes(65, 11), held.bytes(65, 11));  // no minimum trip on 3.0
        QCOMPARE(now.region(Regions::Counter), held.region(Regions::Counter));
        other.stop();
    }

    // Open, a recent entry and "Загрузить в окно" replace edits only when the technician
    // agrees; "Нет" leaves the edits and the origin as they were.
    void loadingAsksOverEdits_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("replace");
        for (const char* way : {"open", "recent", "history"}) {
            QTest::addRow("%s, Нет", way) << QString::fromLatin1(way) << false;
            QTest::addRow("%s, Да", way) << QString::fromLatin1(way) << true;
        }
    }
    void loadingAsksOverEdits() {
        QFETCH(QString, way);
        QFETCH(bool, replace);
        DrillRig rig;
        Answers answers;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        const QString shown = rig.form()->editPriceWait->text();
        const QString path = writeTariffFile(rig, 99);
        if (way == QLatin1String("recent")) {
            rig.script.then(chooseFile(path));
            rig.form()->mnuOpenFile->trigger();
            QCOMPARE(rig.form()->editPriceWait->text(), QStringLiteral("9,9"));
        }
        const QString origin = originPanel(*rig.window);
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        QTRY_VERIFY(rig.window->hasPendingEdits());
        answers.replies << (replace ? QMessageBox::Yes : QMessageBox::No);

        QString loaded;  // what the window shows once replaced
        if (way == QLatin1String("open")) {
            rig.script.then(chooseFile(path));
            rig.form()->mnuOpenFile->trigger();
            loaded = QStringLiteral("9,9");
        } else if (way == QLatin1String("recent")) {
            QAction* entry = recentMenuItem(*rig.window, 1);
            QVERIFY(entry);
            entry->trigger();
            loaded = QStringLiteral("9,9");
        } else {
            rig.script.then([](QDialog* dialog) {
                auto* history = qobject_cast<TfrmSettingsHistory*>(dialog);
                QVERIFY(history && !history->entries().isEmpty());
                history->selectEntry(0);
                dialog->findChild<QPushButton*>(QStringLiteral("btnLoadEntry"))->click();
            });
            rig.form()->mnuHistory->trigger();
            loaded = shown;
        }

        QCOMPARE(answers.questions.size(), 1);
        QVERIFY2(answers.questions.first().contains(kReplaceQuestion),
                 qPrintable(answers.questions.first()));
        if (replace) {
            QCOMPARE(rig.form()->editPriceWait->text(), loaded);
            QVERIFY(originPanel(*rig.window) != kPendingEditsText);
        } else {
            QCOMPARE(rig.form()->editPriceWait->text(), QStringLiteral("12,3"));
            QVERIFY(rig.window->hasPendingEdits());
            rig.form()->editPriceWait->setText(
                way == QLatin1String("recent") ? QStringLiteral("9,9") : shown);
            QTRY_COMPARE(originPanel(*rig.window), origin);
        }
    }

    // After a save to a file the status bar names the file; while the connected taximeter
    // holds other values the mark stays and closing asks, without one nothing is pending.
    void saveToFileSaysWhereTheSettingsAre_data() {
        QTest::addColumn<bool>("connected");
        QTest::newRow("taximeter connected") << true;
        QTest::newRow("no taximeter") << false;
    }
    void saveToFileSaysWhereTheSettingsAre() {
        QFETCH(bool, connected);
        DrillRig rig;
        Answers answers;
        QVERIFY(connected ? rig.start() : rig.openWindow());
        if (connected) QVERIFY(rig.waitReadies(1));
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        QTRY_VERIFY(rig.window->isWindowModified());
        const QString path = rig.dir.filePath(QStringLiteral("edited.zrs"));
        rig.script.then(chooseFile(path));
        rig.form()->mnuSaveFile->trigger();
        QCOMPARE(answers.texts(),
                 QStringList{QStringLiteral("Настройки таксометра сохранены в файл")});
        QTRY_COMPARE(originPanel(*rig.window), QStringLiteral("Настройки из edited.zrs"));
        QVERIFY(!rig.window->hasPendingEdits());
        QTRY_COMPARE(rig.window->isWindowModified(), connected);

        answers.replies << QMessageBox::Cancel;
        rig.window->close();
        QCOMPARE(answers.questions, connected ? QStringList{kCloseQuestion} : QStringList());
        QCOMPARE(rig.window->isVisible(), connected);
    }
};

QTEST_MAIN(TestProvenance)
#include "tst_provenance.moc"
