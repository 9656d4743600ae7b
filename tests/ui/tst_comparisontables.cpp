// Every table that sets settings side by side ("Сравнение с файлом", "История настроек",
// "Перенос настроек") shows each setting's name whole: its column is as wide as the
// longest label, and no column is cut off at the right. ZR58_TABLE_SHOT=FOLDER keeps the
// comparison with a file as a picture (screenshots/tables.sh).

#include <QDir>
#include <QHeaderView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "form/settingsconversion.h"
#include "form/settingslisting.h"
#include "storage/settingshistory.h"
#include "ui/conversiondialog.h"
#include "ui/historydialog.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// A change for every setting that can be listed, whatever the firmware.
FileComparison everyLabel() {
    // The rows come from listedKeys() itself, so a setting that becomes listed is measured here
    // without a change to the test.
    FileComparison comparison;
    // Values and unit are the same in each row, so what varies in width from row to row is the
    // label.
    for (const ListedKey& key : listedKeys())
        comparison.changes.append({key.key, key.label, QStringLiteral("10,5"),
                                   QStringLiteral("12,0"), QStringLiteral("руб./км")});
    return comparison;
}

// Reuses the rows of everyLabel(), so the transfer preview is measured with the same labels as the
// other two dialogs. Each field is LeftOut with a whole sentence as its reason, which gives the
// table long text to place beside the names.
SettingsConversion everyLabelCarried() {
    SettingsConversion conversion;
    // The high byte is the major version and the low byte the minor one: 0x0108 is 1.8 and 0x0401
    // is 4.1, the version that the reason text names.
    conversion.from = 0x0108;
    conversion.to = 0x0401;
    // The loop binds to a member of the temporary that everyLabel() returns, which keeps the whole
    // temporary alive until the loop ends.
    for (const FieldChange& change : everyLabel().changes) {
        conversion.fields.append({change.key, change.label, change.before, change.after,
                                  change.unit, FieldFate::LeftOut,
                                  QStringLiteral("у прошивки 4.1 этой настройки нет")});
    }
    return conversion;
}

}  // namespace

class TestComparisonTables : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }

    void namesShowWhole_data() {
        // The value picks the dialog to build and also names the picture, as in table-history.png.
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Сравнение с файлом") << "compare";
        QTest::newRow("История настроек") << "history";
        QTest::newRow("Перенос настроек") << "transfer";
    }
    void namesShowWhole() {
        QFETCH(QString, dialog);
        QTemporaryDir dir;
        // The folder and the history are declared before the dialog, so they are destroyed after
        // it and the dialog can use them as long as it lives.
        SettingsHistory history(dir.filePath(QStringLiteral("history")));
        std::unique_ptr<QDialog> shown;
        if (dialog == QLatin1String("compare")) {
            shown = std::make_unique<TfrmCompareFile>(dir.filePath(QStringLiteral("route.zrs")),
                                                      everyLabel());
        } else if (dialog == QLatin1String("history")) {
            // The entry is recorded under the serial number the dialog is opened with, so that
            // there is one to compare. Its contents do not matter: the changes hook returns every
            // label for whichever entry it is given.
            history.record(QStringLiteral("004100"), currentBlock(), 0x0401, HistoryEvent::Read,
                           QDateTime::currentDateTimeUtc());
            HistoryDialogHooks hooks;
            hooks.changes = [](const HistoryEntry&) { return std::optional(everyLabel()); };
            hooks.saveAs = [](const HistoryEntry&) {};
            shown = std::make_unique<TfrmSettingsHistory>(history, QStringLiteral("004100"), hooks);
        } else {
            shown = std::make_unique<TfrmConvertSettings>(
                QStringLiteral("Файл route.zrs"), QList<uint16_t>{0x0108}, 0x0108,
                [](uint16_t) { return everyLabelCarried(); });
        }
        shown->show();
        // Column and viewport widths are read only once the window is exposed, when the table has
        // been laid out.
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        QTableWidget* table = nullptr;
        for (QTableWidget* candidate : shown->findChildren<QTableWidget*>()) {
            if (candidate->objectName() == QLatin1String("gridChanges") ||
                candidate->objectName() == QLatin1String("gridConversion"))
                table = candidate;
        }
        QVERIFY(table);
        // Without this an empty table would pass, since the loop below would have nothing to
        // check.
        QVERIFY(table->rowCount() >= 20);
        const QFontMetrics metrics = table->fontMetrics();
        // A label 150 pixels wide needs a column of at least 158.
        for (int row = 0; row < table->rowCount(); ++row) {
            const QString label = table->item(row, 0)->text();
            // With the cell's padding, as the table draws it.
            QVERIFY2(table->columnWidth(0) >= metrics.horizontalAdvance(label) + 8,
                     qPrintable(QStringLiteral("%1: %2 < %3")
                                    .arg(label)
                                    .arg(table->columnWidth(0))
                                    .arg(metrics.horizontalAdvance(label))));
        }
        // The header's length is the sum of all column widths. If it were wider than the viewport,
        // the last column would be cut off or need scrolling.
        QVERIFY2(table->horizontalHeader()->length() <= table->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2")
                                .arg(table->horizontalHeader()->length())
                                .arg(table->viewport()->width())));
        const QString shots = qEnvironmentVariable("ZR58_TABLE_SHOT");
        if (!shots.isEmpty())
            shown->grab().save(QDir(shots).filePath(QStringLiteral("table-%1.png").arg(dialog)));
    }
};

QTEST_MAIN(TestComparisonTables)
#include "tst_comparisontables.moc"
