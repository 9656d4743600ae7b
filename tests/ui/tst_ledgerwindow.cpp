// The service ledger in the window: "Таксометр → Протокол работ (PDF)..." offered once the
// connected taximeter has a ledger record and saving its newest record's protocol under
// the record's own name, and the history dialog's page of ledger records with the
// protocol of a chosen record; the PDFs read back with pdftotext.

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "common/ledgersamples.h"
#include "common/pdftext.h"
#include "drill_fixture.h"
#include "report/protocolname.h"
#include "storage/folderledger.h"
#include "ui/devicecontroller.h"
#include "ui/historydialog.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// A shown window on a simulated taximeter, its history and ledger in a scratch folder.
struct LedgerRig {
    bool start() {
        if (!taximeter.start()) return false;
        WindowOptions options = testWindowOptions(dir.path(), taximeter.devicePath());
        options.historyFolder = dir.filePath(QStringLiteral("history"));
        window = std::make_unique<TForm1>(options);
        window->show();
        return QTest::qWaitFor([this] { return window->device().link().deviceReady(); }, 15000);
    }
    QString serial() const { return window->form()->editSerialNum->text().trimmed(); }
    LedgerRecord append(const QString& serial, const QString& reason, int minutes) {
        LedgerRecord record = sampleWriteRecord();
        record.serial = serial;
        record.reason = reason;
        record.when = QDateTime::currentDateTimeUtc().addSecs(minutes * 60);
        return *FolderLedger(dir.filePath(QStringLiteral("history"))).append(record);
    }
    // What the Таксометр menu offers as it opens.
    bool protocolOffered() const {
        Q_EMIT window->form()->N1->aboutToShow();
        return window->form()->mnuSaveProtocol->isEnabled();
    }
    QTemporaryDir dir;
    sim::Taximeter taximeter{sim::Options{}};
    std::unique_ptr<TForm1> window;
};

// A file dialog step that notes the name proposed, then chooses path.
DialogScript::Step noteAndChoose(const QString& path, QString* proposed) {
    return [path, proposed](QDialog* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            const QStringList selected = files->selectedFiles();
            if (!selected.isEmpty()) *proposed = QFileInfo(selected.constFirst()).fileName();
        }
        chooseFile(path)(dialog);
    };
}

}  // namespace

class TestLedgerWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }

    // Not offered before the connected taximeter has a record (another taximeter's does
    // not count); then it saves the newest record's protocol, proposing the record's name.
    void protocolOfTheNewestRecord() {
        LedgerRig rig;
        QVERIFY(rig.start());
        const QString serial = rig.serial();
        QVERIFY(!serial.isEmpty());
        // The window's own first read of the taximeter is its first record: offered at once.
        QVERIFY(rig.protocolOffered());
        // Another taximeter's newer record is not this one's newest.
        rig.append(QStringLiteral("999999"), QStringLiteral("Другой таксометр"), 1);
        rig.append(serial, QStringLiteral("Установка"), -5);
        const LedgerRecord newest = rig.append(serial, QStringLiteral("Ремонт"), 0);
        QVERIFY(rig.protocolOffered());

        MessageLog log;
        DialogScript script;
        QString proposed;
        const QString path = rig.dir.filePath(QStringLiteral("протокол.pdf"));
        script.then(noteAndChoose(path, &proposed));
        rig.window->form()->mnuSaveProtocol->trigger();
        QCOMPARE(script.runs(), 1);
        QCOMPARE(log.texts(), QStringList{QStringLiteral("Протокол работ сохранен в файл")});
        QCOMPARE(proposed, protocolFileName(newest));
        const QString text = pdfText(path);
        QVERIFY2(text.contains(shortId(newest.id)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Ремонт")), qPrintable(text));
        QVERIFY2(text.contains(serial), qPrintable(text));
    }

    // The history dialog lists the taximeter's records newest first with time, work,
    // technician, reason, verification and short id, and saves the chosen record's protocol.
    void historyDialogListsRecords() {
        LedgerRig rig;
        QVERIFY(rig.start());
        const QString serial = rig.serial();
        const LedgerRecord older = rig.append(serial, QStringLiteral("Установка"), -5);
        const LedgerRecord newer = rig.append(serial, QStringLiteral("Изменение тарифа"), 0);

        MessageLog log;
        DialogScript script;
        QStringList firstRow;
        int rows = -1;
        script.then([&](QDialog* dialog) {
            auto* pages = dialog->findChild<QTabWidget*>(QStringLiteral("pagesHistory"));
            QVERIFY(pages);
            pages->setCurrentIndex(1);
            auto* grid = dialog->findChild<QTableWidget*>(QStringLiteral("gridRecords"));
            QVERIFY(grid);
            rows = grid->rowCount();
            for (int column = 0; column < grid->columnCount(); ++column)
                firstRow << grid->item(0, column)->text();
            const QString shot = qEnvironmentVariable("ZR58_LEDGER_SHOT");
            if (!shot.isEmpty()) dialog->grab().save(shot);
            qobject_cast<TfrmSettingsHistory*>(dialog)->selectRecord(1);
            dialog->findChild<QPushButton*>(QStringLiteral("btnSaveProtocol"))->click();
            dialog->reject();
        });
        const QString path = rig.dir.filePath(QStringLiteral("старый.pdf"));
        QString proposed;
        script.then(noteAndChoose(path, &proposed));
        rig.window->form()->mnuHistory->trigger();
        QCOMPARE(script.runs(), 2);
        QCOMPARE(rows, 3);  // the window's first read, then the two appended
        QCOMPARE(firstRow, recordColumns(newer));
        QCOMPARE(firstRow.at(1), operationTitle(LedgerOperation::Write));
        QCOMPARE(firstRow.at(2), QStringLiteral("Петров П.С."));
        QCOMPARE(firstRow.at(3), QStringLiteral("Изменение тарифа"));
        QCOMPARE(firstRow.at(4), QStringLiteral("да"));
        QCOMPARE(firstRow.at(5), shortId(newer.id));
        QCOMPARE(log.texts(), QStringList{QStringLiteral("Протокол работ сохранен в файл")});
        QCOMPARE(proposed, protocolFileName(older));
        const QString text = pdfText(path);
        QVERIFY2(text.contains(shortId(older.id)) && text.contains(QStringLiteral("Установка")),
                 qPrintable(text));
    }
};

QTEST_MAIN(TestLedgerWindow)
#include "tst_ledgerwindow.moc"
