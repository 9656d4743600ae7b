// The settings history in the window: what a bring-up and a save store against the
// simulated taximeter, the write that first keeps what it overwrites, a history that
// cannot be written, the history dialog and the comparison with a file, loading an entry
// back into the taximeter, and copying an entry to a file.
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "core/numbertext.h"
#include "core/passwordcode.h"
#include "core/settingsfile.h"
#include "drill_fixture.h"
#include "form/settingslisting.h"
#include "session/taximetersession.h"
#include "sim/taximeter.h"
#include "storage/historyrecorder.h"
#include "storage/settingshistory.h"
#include "ui/devicecontroller.h"
#include "ui/filecontroller.h"
#include "ui/historydialog.h"
#include "ui/panelstatusbar.h"
#include "ui/tfrmedittrpoint.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

const QString kSerial = QStringLiteral("001234");

// A shown window on the simulated taximeter's port, with its history in a scratch folder.
struct HistoryRig {
    explicit HistoryRig(sim::Options options = {}) : taximeter(options) {
        historyFolder = dir.filePath(QStringLiteral("history"));
    }
    bool start() { return taximeter.start() && openWindow(); }
    bool openWindow() {
        WindowOptions options = testWindowOptions(dir.path(), taximeter.devicePath());
        options.historyFolder = historyFolder;
        window = std::make_unique<TForm1>(options);
        window->show();
        return true;
    }
    bool waitReady() {
        return QTest::qWaitFor([this] { return window->device().link().deviceReady(); }, 15000);
    }
    QList<HistoryEntry> entries(const QString& serial = kSerial) const {
        return SettingsHistory(historyFolder).entries(serial);
    }
    // Saves what the window shows and waits for the box that ends the save.
    bool save(MessageLog& log) {
        const int before = log.count();
        window->form()->btnSave->click();
        return QTest::qWaitFor([&] { return log.count() > before; }, 15000);
    }
    Ui::TForm1* form() const { return window->form(); }

    QTemporaryDir dir;
    QString historyFolder;
    sim::Taximeter taximeter;
    std::unique_ptr<TForm1> window;
};

sim::Options optionsFor(uint16_t fw) {
    sim::Options options;
    options.firmware = fw;
    return options;
}

QByteArray sections(const SettingsBlock& block, uint16_t fw) {
    return encodeSettingsFile(block, fw);
}

// The rows of a differences table: "label|other side|window|unit".
QStringList changeRows(const QDialog* dialog) {
    const auto* grid = dialog->findChild<QTableWidget*>(QStringLiteral("gridChanges"));
    QStringList rows;
    if (!grid) return {QStringLiteral("no table")};
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c) cells << grid->item(r, c)->text();
        rows << cells.join(u'|');
    }
    return rows;
}

QStringList entryRows(const QDialog* dialog) {
    const auto* grid = dialog->findChild<QTableWidget*>(QStringLiteral("gridEntries"));
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c) cells << grid->item(r, c)->text();
        rows << cells.join(u'|');
    }
    return rows;
}

QPushButton* button(const QDialog* dialog, const char* name) {
    return dialog->findChild<QPushButton*>(QLatin1String(name));
}

// The window's settings as the technician changes four of them: the wait price, a
// coefficient, the second travel point and a check box.
void changeFourFields(TForm1& window, DialogScript& script) {
    window.form()->editPriceWait->setText(QStringLiteral("4,5"));
    window.form()->editNightDistKoeff->setText(QStringLiteral("1,50"));
    window.form()->chkHideTravelPrice->setChecked(true);
    window.form()->TravelGrid->setCurrentCell(1, 1);
    script.then(acceptTravelPoint(QStringLiteral("3,0"), QStringLiteral("15,0")));
    window.form()->btnEditTrPoint->click();
}

const QDateTime kMorning(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC);

// A window without a taximeter whose history holds an entry of the settings it shows
// (one travel point added), a later entry of another wait price, and an entry of another
// taximeter; then four fields are changed in the window.
struct DialogRig {
    DialogRig() {
        WindowOptions options = testWindowOptions(dir.path());
        options.historyFolder = dir.filePath(QStringLiteral("history"));
        window = std::make_unique<TForm1>(options);
        window->show();
        SettingsBlock shown = currentBlock();
        shown.setU8(Field::OptionFlags, kTenthsResolutionBit);  // coefficients in hundredths
        shown.setU8(Field::NightDistKoeff, 100);
        showBlock(*window, 0x0401, shown);
        script.then(acceptTravelPoint(QStringLiteral("3,0"), QStringLiteral("12,0")));
        window->form()->btnAddTrPoint->click();
        const SettingsHistory history(options.historyFolder);
        SettingsBlock stored = workCopy(*window);
        entryBytes = sections(stored, 0x0401);
        history.record(kSerial, stored, 0x0401, HistoryEvent::Read, kMorning);
        SettingsBlock later = stored;
        later.setU16(Field::WaitPrice, 55);
        history.record(kSerial, later, 0x0401, HistoryEvent::Written, kMorning.addSecs(90));
        history.record(QStringLiteral("000777"), later, 0x0205, HistoryEvent::Read, kMorning);
        changeFourFields(*window, script);
    }

    QTemporaryDir dir;
    MessageLog log;
    DialogScript script;
    std::unique_ptr<TForm1> window;
    QByteArray entryBytes;
};

QString local(const QDateTime& when) {
    return when.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// The window's order; the entry's value, then the window's.
const QStringList kFourChanges = {
    QStringLiteral("Точка пути №2|от 3,0 км, 12,0|от 3,0 км, 15,0|руб./км"),
    QStringLiteral("Цена простоя|3,0|4,5|руб./мин."),
    QStringLiteral("Коэффициент, ночь, для километров|1,00|1,50|"),
    QStringLiteral("Скрыть цену тарифа в пути|нет|да|"),
};

// What the history dialog and the transfer preview showed when the window's one history
// entry was loaded and carried ("Перенести").
struct CarriedEntry {
    int runs = 0;  // dialogs answered
    QString entryFile;
    QString generationNote;
    QString fileFirmware;
    QString preview;
    bool choosable = true;
};

CarriedEntry carryTheOnlyEntry(TForm1& window) {
    CarriedEntry seen;
    DialogScript script;
    script.then([&seen](QDialog* dialog) {
        auto* history = qobject_cast<TfrmSettingsHistory*>(dialog);
        history->selectEntry(0);
        seen.entryFile = QFileInfo(history->entries().first().path).fileName();
        seen.generationNote = dialog->findChild<QLabel*>(QStringLiteral("lblGeneration"))->text();
        button(dialog, "btnLoadEntry")->click();
    });
    script.then([&seen](QDialog* dialog) {
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("comboFileFirmware"));
        QVERIFY(combo);
        seen.fileFirmware = combo->currentText();
        seen.choosable = combo->isEnabled();
        seen.preview = dialog->findChild<QLabel*>(QStringLiteral("lblConversion"))->text();
        button(dialog, "btnConvert")->click();
    });
    window.form()->mnuHistory->trigger();
    seen.runs = script.runs();
    return seen;
}

}  // namespace

class TestHistoryWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }

    // What a bring-up keeps, and under which serial: a taximeter whose firmware has no
    // serial number goes to "no-serial"; one whose identification went unanswered is told
    // of in the status bar and goes there only when its firmware has no serial number.
    void bringUpStoresWhatTheTaximeterHolds_data() {
        QTest::addColumn<uint>("firmware");
        QTest::addColumn<bool>("identSilent");
        QTest::addColumn<QStringList>("kept");  // serials with an entry
        QTest::addColumn<QString>("notice");
        const QString noSerial = QStringLiteral(
            "Таксометр не ответил на запрос серийного номера: настройки не сохранены в истории");
        QTest::newRow("4.1") << 0x0401u << false << QStringList{kSerial} << QString();
        QTest::newRow("2.5") << 0x0205u << false << QStringList{kSerial} << QString();
        QTest::newRow("1.8, no serial number")
            << 0x0108u << false << QStringList{QString()} << QString();
        QTest::newRow("4.1, identification unanswered")
            << 0x0401u << true << QStringList() << noSerial;
        QTest::newRow("2.5, identification unanswered")
            << 0x0205u << true << QStringList() << noSerial;
        QTest::newRow("1.8, identification unanswered")
            << 0x0108u << true << QStringList{QString()}
            << QStringLiteral("Таксометр не ответил на запрос идентификации");
    }
    void bringUpStoresWhatTheTaximeterHolds() {
        QFETCH(uint, firmware);
        QFETCH(bool, identSilent);
        QFETCH(QStringList, kept);
        QFETCH(QString, notice);
        MessageLog log;
        sim::Options options = optionsFor(uint16_t(firmware));
        options.identSilent = identSilent;
        HistoryRig rig(options);
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        QCOMPARE(SettingsHistory(rig.historyFolder).serials(), kept);
        for (const QString& serial : std::as_const(kept)) {
            const QList<HistoryEntry> entries = rig.entries(serial);
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries.constFirst().event, HistoryEvent::Read);
            QCOMPARE(entries.constFirst().firmware, uint16_t(firmware));
            QCOMPARE(entryBytes(entries.constFirst()),
                     sections(rig.taximeter.memory(), uint16_t(firmware)));
        }
        QCOMPARE(rig.window->form()->StatusBar->notice(), notice);
        QCOMPARE(log.count(), 0);
    }

    // A save stores what it wrote; the entry of the read still holds what was there before.
    void saveAddsEntryAndKeepsTheOld() {
        MessageLog log;
        HistoryRig rig(optionsFor(0x0401));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        const QByteArray before = sections(rig.taximeter.memory(), 0x0401);
        rig.form()->editPriceWait->setText(QStringLiteral("12,3"));
        QVERIFY(rig.save(log));
        QCOMPARE(log.texts(), QStringList{kSaved});
        QCOMPARE(rig.taximeter.memory().u16(Field::WaitPrice), uint16_t(123));
        const QList<HistoryEntry> entries = rig.entries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).event, HistoryEvent::Written);
        QCOMPARE(entryBytes(entries.at(0)), sections(rig.taximeter.memory(), 0x0401));
        QCOMPARE(entries.at(1).event, HistoryEvent::Read);
        QCOMPARE(entryBytes(entries.at(1)), before);
        QVERIFY(before != entryBytes(entries.at(0)));
    }

    // Reading the same taximeter again, or saving what it already holds, adds nothing.
    void identicalReadsDoNotPileUp() {
        MessageLog log;
        QTemporaryDir shared;
        const QString folder = shared.filePath(QStringLiteral("history"));
        for (int run = 0; run < 2; ++run) {
            HistoryRig rig(optionsFor(0x0401));
            rig.historyFolder = folder;
            QVERIFY(rig.start());
            QVERIFY(rig.waitReady());
            QVERIFY(rig.save(log));
            QCOMPARE(rig.entries().size(), 1);
        }
        QCOMPARE(log.texts(), (QStringList{kSaved, kSaved}));
    }

    // A history that cannot be written is told once in the status bar; the read and the
    // save go on as ever, and no save reads the taximeter's memory for it first.
    void unwritableHistoryToldOnce() {
        MessageLog log;
        HistoryRig rig(optionsFor(0x0401));
        QVERIFY(writeFileBytes(rig.historyFolder, "a file where the folder belongs"));
        QVERIFY(rig.start());
        QSignalSpy told(&rig.window->device().session(), &TaximeterSession::historyFailureChanged);
        QVERIFY(rig.waitReady());
        int memoryReads = 0;  // 0xBF, or 80 3F 0D: what a bring-up reads
        connect(&rig.taximeter, &sim::Taximeter::readServed, this, [&](int offset, int count) {
            if ((offset == 0 && count == 63) || (offset == 63 && count == 13)) ++memoryReads;
        });
        QCOMPARE(rig.form()->lblFWVer->text(), QStringLiteral("4.1"));
        const QString text = HistoryRecorder::failureText(rig.historyFolder);
        QCOMPARE(rig.window->form()->StatusBar->notice(), text);
        rig.form()->editPriceWait->setText(QStringLiteral("7,5"));
        QVERIFY(rig.save(log));
        QCOMPARE(rig.taximeter.memory().u16(Field::WaitPrice), uint16_t(75));
        rig.form()->editPriceWait->setText(QStringLiteral("8,5"));
        QVERIFY(rig.save(log));
        QCOMPARE(rig.taximeter.memory().u16(Field::WaitPrice), uint16_t(85));
        QCOMPARE(log.texts(), (QStringList{kSaved, kSaved}));
        QCOMPARE(memoryReads, 0);
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.at(0).at(0).toString(), text);
        QCOMPARE(rig.window->form()->StatusBar->notice(), text);
        QCOMPARE(readFileBytes(rig.historyFolder), QByteArray("a file where the folder belongs"));
    }

    // After a write that was not verified the taximeter may hold it or not: the next save
    // first reads what it holds and keeps that, then writes.
    void saveAfterUnverifiedWriteKeepsWhatItOverwrites() {
        MessageLog log;
        HistoryRig rig(optionsFor(0x0401));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        const QByteArray read = sections(rig.taximeter.memory(), 0x0401);
        rig.form()->editPriceWait->setText(QStringLiteral("6,5"));
        rig.taximeter.corruptNextReadBack();
        QVERIFY(rig.save(log));
        QCOMPARE(log.last().text, kSaveFailed);
        const QByteArray unverified = sections(rig.taximeter.memory(), 0x0401);
        QVERIFY(unverified != read);  // the taximeter stored it; only its read-back was bad
        QCOMPARE(rig.entries().size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return rig.window->device().link().deviceReady(); }, 15000));
        rig.form()->editPriceWait->setText(QStringLiteral("9,5"));
        QVERIFY(rig.save(log));
        QCOMPARE(log.last().text, kSaved);
        const QList<HistoryEntry> entries = rig.entries();
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).event, HistoryEvent::Written);
        QCOMPARE(entryBytes(entries.at(0)), sections(rig.taximeter.memory(), 0x0401));
        QCOMPARE(entries.at(1).event, HistoryEvent::Read);
        QCOMPARE(entryBytes(entries.at(1)), unverified);
        QCOMPARE(entryBytes(entries.at(2)), read);
    }

    // A counter reset writes the first 63 bytes as the window holds them, here those of a
    // loaded file: the next save first reads and keeps what the reset left.
    void saveAfterCounterResetKeepsWhatItLeft() {
        QStringList texts;
        setMessageInterceptor([&](const MessageRecord& r) {
            texts << r.text;
            return int(r.icon == MessageIcon::Question ? QMessageBox::Yes : QMessageBox::Ok);
        });
        HistoryRig rig(optionsFor(0x0401));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReady());
        SettingsBlock other = rig.taximeter.memory();
        other.setU16(Field::WaitPrice, 77);
        const QString path = rig.dir.filePath(QStringLiteral("other.zrs"));
        QVERIFY(writeFileBytes(path, sections(other, 0x0401)));
        QVERIFY(fileControllerOf(*rig.window).LoadSettingsFile(path));
        rig.form()->Button1->click();
        QVERIFY(QTest::qWaitFor([&] { return texts.size() == 2; }, 15000));
        QCOMPARE(texts.at(1), QStringLiteral("Счетчики сброшены"));
        QCOMPARE(rig.taximeter.memory().u16(Field::WaitPrice), uint16_t(77));
        rig.form()->btnSave->click();
        QVERIFY(QTest::qWaitFor([&] { return texts.size() == 3; }, 15000));
        setMessageInterceptor({});
        QCOMPARE(texts.at(2), kSaved);
        const QList<HistoryEntry> entries = rig.entries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).event, HistoryEvent::Read);  // the save wrote nothing new
        QCOMPARE(entryBytes(entries.at(0)), sections(other, 0x0401));
        QVERIFY(entryBytes(entries.at(1)) != sections(other, 0x0401));
    }

    // Loading an older entry and saving puts its settings back into the taximeter; the
    // counters and the password code stay the taximeter's.
    void loadEntryAndSaveRestores() {
        MessageLog log;
        DialogScript script;
        sim::Options options = optionsFor(0x0401);
        options.password = QStringLiteral("2468");
        HistoryRig rig(options);
        QVERIFY(rig.taximeter.start());
        SettingsBlock memory = rig.taximeter.memory();
        memory.setU8(Field::FiscCntTrips, 42);
        memory.setU8(Field::FiscCntPrice, 0x77);
        rig.taximeter.setMemory(memory);
        script.then(Login(QStringLiteral("2468")));
        QVERIFY(rig.openWindow());
        QVERIFY(rig.waitReady());
        const SettingsBlock original = rig.taximeter.memory();
        rig.form()->editPriceWait->setText(QStringLiteral("11,5"));
        rig.form()->editNightStartHour->setText(QStringLiteral("21"));
        QVERIFY(rig.save(log));
        QVERIFY(sections(rig.taximeter.memory(), 0x0401) != sections(original, 0x0401));

        QStringList shownChanges;
        script.then([&](QDialog* dialog) {
            auto* history = qobject_cast<TfrmSettingsHistory*>(dialog);
            QVERIFY(history);
            QCOMPARE(history->entries().size(), 2);
            history->selectEntry(1);
            shownChanges = changeRows(dialog);
            button(dialog, "btnLoadEntry")->click();
        });
        rig.form()->mnuHistory->trigger();
        QCOMPARE(shownChanges.size(), 2);
        QVERIFY(rig.window->form()->StatusBar->panelText(1).startsWith(
            QStringLiteral("Настройки из истории, ")));
        QCOMPARE(rig.form()->editPriceWait->text(), FormatTenths(original.u16(Field::WaitPrice)));
        QVERIFY(rig.save(log));
        QCOMPARE(log.texts(), (QStringList{kSaved, kSaved}));
        const SettingsBlock restored = rig.taximeter.memory();
        QCOMPARE(restored.bytes(0, kDeviceBytes), original.bytes(0, kDeviceBytes));
        QCOMPARE(restored.u8(Field::FiscCntTrips), uint8_t(42));
        QCOMPARE(restored.region(Regions::password), original.region(Regions::password));
        QVERIFY(rig.taximeter.passwordSet());
        QCOMPARE(rig.entries().size(), 3);
    }

    // Without a taximeter every taximeter of the history can be chosen by serial; the
    // entries are listed newest first, and the chosen one is compared with the window.
    void dialogShowsChangedFields() {
        DialogRig rig;
        QCOMPARE(rig.script.runs(), 2);  // the travel point added, then changed
        QCOMPARE(rig.log.count(), 0);
        QStringList taximeters;
        QStringList entries;
        QStringList changes;
        QStringList newest;
        QString heading;
        rig.script.then([&](QDialog* dialog) {
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("comboTaximeter"));
            for (int i = 0; i < combo->count(); ++i) taximeters << combo->itemText(i);
            QVERIFY(combo->isEnabled());
            combo->setCurrentIndex(combo->findData(kSerial));
            entries = entryRows(dialog);
            newest = changeRows(dialog);
            qobject_cast<TfrmSettingsHistory*>(dialog)->selectEntry(1);
            changes = changeRows(dialog);
            heading = dialog->findChild<QLabel*>(QStringLiteral("lblChanges"))->text();
        });
        rig.window->form()->mnuHistory->trigger();
        QCOMPARE(rig.script.captions().last(), QStringLiteral("История настроек"));
        QCOMPARE(taximeters, (QStringList{QStringLiteral("000777"), kSerial}));
        QCOMPARE(entries, (QStringList{local(kMorning.addSecs(90)) + QStringLiteral("|4.1|Запись"),
                                       local(kMorning) + QStringLiteral("|4.1|Чтение")}));
        QCOMPARE(heading, QStringLiteral("Отличия от настроек в окне:"));
        QCOMPARE(changes, kFourChanges);
        // The newest entry, chosen first, had another wait price.
        QCOMPARE(newest.size(), 4);
        QCOMPARE(newest.at(1), QStringLiteral("Цена простоя|5,5|4,5|руб./мин."));
        QCOMPARE(rig.log.count(), 0);
    }

    // Taximeters without a serial number share one folder: the dialog says so of its
    // entries, and of no other taximeter's.
    void sharedFolderToldOf() {
        DialogRig rig;
        QCOMPARE(rig.script.runs(), 2);  // the travel point added, then changed
        SettingsHistory(rig.window->device().session().historyLocation())
            .record(QString(), workCopy(*rig.window), 0x0108, HistoryEvent::Read, kMorning);
        QList<bool> told;
        QString text;
        rig.script.then([&](QDialog* dialog) {
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("comboTaximeter"));
            const auto* label = dialog->findChild<QLabel*>(QStringLiteral("lblSharedFolder"));
            QVERIFY(label);
            text = label->text();
            for (const QString& serial : {QString(), kSerial, QString()}) {
                combo->setCurrentIndex(combo->findData(serial));
                told << label->isVisibleTo(dialog);
            }
        });
        rig.window->form()->mnuHistory->trigger();
        QCOMPARE(told, (QList<bool>{true, false, true}));
        QVERIFY2(text.contains(QStringLiteral("других таксометров")), qPrintable(text));
    }

    // A settings file against the window: the same fields, the file's values first.
    void compareWithFileShowsChangedFields() {
        DialogRig rig;
        QCOMPARE(rig.script.runs(), 2);  // the travel point added, then changed
        QCOMPARE(rig.log.count(), 0);
        const QString path = rig.dir.filePath(QStringLiteral("before.zrs"));
        QVERIFY(writeFileBytes(path, rig.entryBytes));
        QStringList changes;
        QString header;
        rig.script.then(chooseFile(path));
        rig.script.then([&](QDialog* dialog) {
            changes = changeRows(dialog);
            const auto* grid = dialog->findChild<QTableWidget*>(QStringLiteral("gridChanges"));
            header = grid->horizontalHeaderItem(1)->text();
        });
        rig.window->form()->mnuCompareFile->trigger();
        QCOMPARE(rig.script.captions().last(), QStringLiteral("Сравнение с файлом"));
        QCOMPARE(header, QStringLiteral("В файле"));
        QCOMPARE(changes, kFourChanges);
        QCOMPARE(rig.log.count(), 0);
    }

    // A file that is not a whole settings file is refused as damaged, not compared: one
    // cut short would show what it lacks as the window's own values.
    void compareWithDamagedFileRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a settings file") << QByteArray("zr3 not a settings file");
        QTest::newRow("cut short") << QByteArray("ZR3");
        QTest::newRow("cut short in the options") << QByteArray();  // the entry's first 30 bytes
    }
    void compareWithDamagedFileRefused() {
        QFETCH(QByteArray, bytes);
        DialogRig rig;
        QCOMPARE(rig.script.runs(), 2);  // the travel point added, then changed
        QCOMPARE(rig.log.count(), 0);
        if (bytes.isEmpty()) bytes = rig.entryBytes.left(30);
        const QString path = rig.dir.filePath(QStringLiteral("damaged.zrs"));
        QVERIFY(writeFileBytes(path, bytes));
        rig.script.then(chooseFile(path));
        rig.window->form()->mnuCompareFile->trigger();
        QCOMPARE(rig.script.runs(), 3);
        QCOMPARE(rig.log.texts(), QStringList{QStringLiteral("Файл поврежден")});
    }

    // Values are compared, not their texts: the window's default boxes ("3,0") and a file
    // of those very settings shown in another locale ("3.0") do not differ.
    void defaultWindowEqualsItsOwnFile() {
        QLocale::setDefault(QLocale::c());
        const auto russian = qScopeGuard([] { useRussianNumbers(); });
        QTemporaryDir dir;
        MessageLog log;
        DialogScript script;
        WindowOptions options = testWindowOptions(dir.path());
        options.historyFolder = dir.filePath(QStringLiteral("history"));
        TForm1 window(options);
        window.show();
        const QString path = dir.filePath(QStringLiteral("defaults.zrs"));
        QVERIFY(writeFileBytes(path, sections(workCopy(window), 0x0401)));
        QStringList changes{QStringLiteral("not shown")};
        QString heading;
        script.then(chooseFile(path));
        script.then([&](QDialog* dialog) {
            changes = changeRows(dialog);
            heading = dialog->findChild<QLabel*>(QStringLiteral("lblChanges"))->text();
        });
        window.form()->mnuCompareFile->trigger();
        // Only real differences are left (a box the file keeps nothing for may be one).
        QVERIFY(changes != QStringList{QStringLiteral("not shown")});
        for (const QString& row : std::as_const(changes)) {
            const QStringList cells = row.split(u'|');
            QVERIFY2(QString(cells.at(1)).replace(u',', u'.') !=
                         QString(cells.at(2)).replace(u',', u'.'),
                     qPrintable(row));
        }
        QVERIFY(changes.size() <= 1);
        QCOMPARE(heading, changes.isEmpty() ? QStringLiteral("Отличий от настроек в окне нет")
                                            : QStringLiteral("Отличия от настроек в окне:"));
        QCOMPARE(log.count(), 0);
    }

    // An entry of another generation loads through the transfer preview, under the
    // firmware it was read from (no other can be chosen): 3 roubles a minute on 1.1 are
    // 3,0 in the 4.1 window, not the 0,3 its bytes would be.
    void entryOfAnotherGenerationIsCarried() {
        SettingsBlock stored;
        SetImpulsesPerKm(stored, 4321);
        stored.setU16(Field::WaitPrice, 3);
        QTemporaryDir dir;
        MessageLog log;
        WindowOptions options = testWindowOptions(dir.path());
        options.historyFolder = dir.filePath(QStringLiteral("history"));
        TForm1 window(options);
        window.show();
        SettingsHistory(options.historyFolder)
            .record(kSerial, stored, 0x0101, HistoryEvent::Read, kMorning);
        const CarriedEntry seen = carryTheOnlyEntry(window);
        const QString& preview = seen.preview;
        const QString& entryFile = seen.entryFile;
        const QString& generationNote = seen.generationNote;
        QCOMPARE(seen.runs, 2);
        QCOMPARE(seen.fileFirmware, QStringLiteral("1.1"));
        QVERIFY(!seen.choosable);
        // The entry is named as the technician knows it, and its firmware is known.
        QVERIFY2(preview.startsWith(QStringLiteral("Запись истории таксометра ") + kSerial) &&
                     preview.contains(QStringLiteral("настройки сделаны на прошивке 1.1")),
                 qPrintable(preview));
        QVERIFY2(!entryFile.isEmpty() && !preview.contains(entryFile), qPrintable(preview));
        QVERIFY2(generationNote.startsWith(QStringLiteral("Настройки сделаны на прошивке 1.1")) &&
                     !generationNote.contains(QStringLiteral("взята")),
                 qPrintable(generationNote));
        QCOMPARE(log.count(), 0);
        QCOMPARE(window.form()->editCount->text(), QStringLiteral("4321"));
        QCOMPARE(window.form()->editPriceWait->text(), QStringLiteral("3,0"));
        QVERIFY(window.form()->StatusBar->panelText(1).startsWith(
            QStringLiteral("Настройки из истории, ")));
    }

    // An entry of another layout of the window's generation loads through the preview too,
    // under its own firmware: a 3.0 coefficient of 1,3 in tenths is 1,30 in the 4.1 window
    // and its delay of 30 s moves to where the 4.1 keeps it.
    void entryOfAnotherLayoutIsCarried() {
        SettingsBlock stored;
        SetImpulsesPerKm(stored, 4321);
        stored.setU16(Field::WaitPrice, 30);
        stored.setU8(Field::OptionFlags, kTenthsResolutionBit);
        stored.setU16(Field::BasePrice, 100);
        stored.setU8(Field::ZagDistKoeff, 13);
        for (const int offset : {Field::NightDistKoeff, Field::ZagTimeKoeff, Field::NightTimeKoeff})
            stored.setU8(offset, 10);
        stored.setU8(Field::NightStartHour, 22);
        stored.setU8(Field::DayStartHour, 6);
        stored.setU8(Field::PreStandstillSec, 30);
        QTemporaryDir dir;
        MessageLog log;
        WindowOptions options = testWindowOptions(dir.path());
        options.historyFolder = dir.filePath(QStringLiteral("history"));
        TForm1 window(options);
        window.show();
        SettingsHistory(options.historyFolder)
            .record(kSerial, stored, 0x0300, HistoryEvent::Read, kMorning);
        const CarriedEntry seen = carryTheOnlyEntry(window);
        QCOMPARE(seen.runs, 2);
        QCOMPARE(seen.fileFirmware, QStringLiteral("3.0"));
        QVERIFY(!seen.choosable);
        QVERIFY2(seen.preview.contains(QStringLiteral("настройки сделаны на прошивке 3.0")),
                 qPrintable(seen.preview));
        QCOMPARE(log.count(), 0);
        QCOMPARE(window.form()->editZagDistKoeff->text(), QStringLiteral("1,30"));
        QCOMPARE(window.form()->editPreStandstillWaitSec->text(), QStringLiteral("30"));
        QCOMPARE(window.settings().u16(Field::PreStandstillSecWide), uint16_t(30));
    }

    // Each side is shown under its own firmware: a 1.8 entry (wait price in halves) as a
    // 1.8 taximeter shows it, not under the window's 4.1; a line above the table says that
    // the two are of different generations, and only then.
    void eachSideUnderItsOwnFirmware_data() {
        QTest::addColumn<uint>("firmware");
        QTest::addColumn<bool>("otherGeneration");
        QTest::newRow("1.8 entry, 4.1 window") << 0x0108u << true;
        QTest::newRow("2.6 entry, 4.1 window") << 0x0206u << true;
        QTest::newRow("4.0 entry, 4.1 window") << 0x0400u << false;
    }
    void eachSideUnderItsOwnFirmware() {
        QFETCH(uint, firmware);
        QFETCH(bool, otherGeneration);
        const auto fw = uint16_t(firmware);
        SettingsBlock stored = firmware < 0x0205 ? SettingsBlock() : currentBlock();
        stored.setU16(Field::WaitPrice, 7);
        // What a window shows of these settings read from a taximeter of that firmware, by
        // key; a row is labelled as either window labels the key.
        QHash<QString, QString> expected;
        QHash<QString, QString> keyOf;
        {
            const std::unique_ptr<TForm1> oracle = openWindow();
            for (const ListedField& field : listSettings(oracle->shownEditor()))
                keyOf.insert(field.label, field.key);
            showBlock(*oracle, fw, stored);
            for (const ListedField& field : listSettings(oracle->shownEditor())) {
                expected.insert(field.key, field.value);
                keyOf.insert(field.label, field.key);
            }
        }
        QVERIFY(expected.contains(QStringLiteral("wait_price")));
        QTemporaryDir dir;
        MessageLog log;
        DialogScript script;
        WindowOptions options = testWindowOptions(dir.path());
        options.historyFolder = dir.filePath(QStringLiteral("history"));
        TForm1 window(options);
        window.show();
        SettingsHistory(options.historyFolder)
            .record(kSerial, stored, fw, HistoryEvent::Read, kMorning);
        QStringList changes;
        QString note;
        bool noteShown = false;
        script.then([&](QDialog* dialog) {
            changes = changeRows(dialog);
            const auto* label = dialog->findChild<QLabel*>(QStringLiteral("lblGeneration"));
            QVERIFY(label);
            note = label->text();
            noteShown = label->isVisibleTo(dialog);
        });
        window.form()->mnuHistory->trigger();
        QCOMPARE(script.runs(), 1);
        QVERIFY(!changes.isEmpty());
        for (const QString& row : std::as_const(changes)) {
            const QStringList cells = row.split(u'|');
            if (cells.at(1) == QStringLiteral("—")) continue;  // the window's firmware only
            QVERIFY2(keyOf.contains(cells.at(0)), qPrintable(row));
            QCOMPARE(cells.at(1), expected.value(keyOf.value(cells.at(0))));
        }
        QVERIFY2(std::any_of(changes.cbegin(), changes.cend(),
                             [&](const QString& row) {
                                 return keyOf.value(row.section(u'|', 0, 0)) ==
                                        QLatin1String("wait_price");
                             }),
                 qPrintable(changes.join(u'\n')));
        QCOMPARE(noteShown, otherGeneration);
        if (otherGeneration) QVERIFY2(note.contains(QStringLiteral("4.1")), qPrintable(note));
        QCOMPARE(log.count(), 0);
    }

    // Labels show whole in both differences tables: long ones wrap, and each carries its
    // text as its tooltip too.
    void changeLabelsShowWhole_data() {
        QTest::addColumn<bool>("history");
        QTest::newRow("compare with a file") << false;
        QTest::newRow("history") << true;
    }
    void changeLabelsShowWhole() {
        QFETCH(bool, history);
        DialogRig rig;
        QCOMPARE(rig.script.runs(), 2);  // the travel point added, then changed
        rig.window->form()->chkIncludeWaitPriceToMinTravelPrice->toggle();
        rig.window->form()->editMinTravelPriceFreeDistanceGor->setText(QStringLiteral("2,5"));
        const QString path = rig.dir.filePath(QStringLiteral("before.zrs"));
        QVERIFY(writeFileBytes(path, rig.entryBytes));
        int rows = 0;
        int cutShort = 0;
        QStringList labels;
        if (!history) rig.script.then(chooseFile(path));
        rig.script.then([&](QDialog* dialog) {
            if (history) {
                auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("comboTaximeter"));
                combo->setCurrentIndex(combo->findData(kSerial));
                qobject_cast<TfrmSettingsHistory*>(dialog)->selectEntry(1);
            }
            auto* grid = dialog->findChild<QTableWidget*>(QStringLiteral("gridChanges"));
            QVERIFY(grid);
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            rows = grid->rowCount();
            for (int r = 0; r < rows; ++r) {
                const QTableWidgetItem* item = grid->item(r, 0);
                labels << item->text();
                QCOMPARE(item->toolTip(), item->text());
                const QRect cell = grid->visualItemRect(item);
                // As the table draws it: wrapped within the cell, or on one line.
                const int flags = grid->wordWrap() ? int(Qt::TextWordWrap) : 0;
                const QRect needed = grid->fontMetrics().boundingRect(
                    QRect(0, 0, cell.width() - 8, 10000), flags, item->text());
                if (needed.height() > cell.height() || needed.width() > cell.width()) ++cutShort;
            }
        });
        if (history) {
            rig.window->form()->mnuHistory->trigger();
        } else {
            rig.window->form()->mnuCompareFile->trigger();
        }
        QVERIFY2(labels.contains(
                     QStringLiteral("Включить цену времени простоя в минимальную цену поездки")),
                 qPrintable(labels.join(u'\n')));
        QCOMPARE(rows, 6);
        QCOMPARE(cutShort, 0);
    }

    // "Сохранить как..." copies the chosen entry to a file of the technician's.
    void saveEntryAs() {
        DialogRig rig;
        QCOMPARE(rig.script.runs(), 2);  // the travel point added, then changed
        QCOMPARE(rig.log.count(), 0);
        const QString path = rig.dir.filePath(QStringLiteral("copy"));
        rig.script.then([&](QDialog* dialog) {
            auto* history = qobject_cast<TfrmSettingsHistory*>(dialog);
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("comboTaximeter"));
            combo->setCurrentIndex(combo->findData(kSerial));
            history->selectEntry(1);
            button(dialog, "btnSaveEntryAs")->click();
        });
        rig.script.then(chooseFile(path));
        rig.window->form()->mnuHistory->trigger();
        QCOMPARE(rig.script.runs(), 4);
        QCOMPARE(readFileBytes(path + QStringLiteral(".zrs")), rig.entryBytes);
        QCOMPARE(rig.log.texts(),
                 QStringList{QStringLiteral("Настройки таксометра сохранены в файл")});
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
