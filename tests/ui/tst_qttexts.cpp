// Qt's own dialogs speak Russian in the window: the standard buttons, and the folder
// dialog's file types ("Папка"), which Qt's Russian catalogue alone leaves in English.

#include <QAbstractFileIconProvider>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/qttranslations.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

class TestQtTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        testWindowOptions();  // the file dialog's own history goes to a scratch folder
        installQtTranslations(*QCoreApplication::instance());
    }

    void standardTexts_data() {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("russian");
        QTest::newRow("Cancel") << "Cancel"
                                << "Отмена";
        QTest::newRow("folder type") << "Folder"
                                     << "Папка";
    }
    void standardTexts() {
        QFETCH(QString, english);
        QFETCH(QString, russian);
        if (english == QLatin1String("Cancel")) {
            QDialogButtonBox box(QDialogButtonBox::Cancel);
            QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), russian);
            return;
        }
        QTemporaryDir dir;
        QCOMPARE(QAbstractFileIconProvider().type(QFileInfo(dir.path())), russian);
    }

    // The history folder dialog, as the window builds it, lists a folder as "Папка".
    void folderDialogListsFoldersInRussian() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("bench")));
        QFileDialog dialog(nullptr, QStringLiteral("Папка истории настроек"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        auto* model = dialog.findChild<QFileSystemModel*>();
        QVERIFY(model);
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        dialog.setDirectory(dir.path());
        dialog.show();
        QVERIFY(loaded.count() > 0 || loaded.wait(10000));
        const QModelIndex folder = model->index(QDir(dir.path()).filePath(QStringLiteral("bench")));
        QVERIFY(folder.isValid());
        QTRY_COMPARE_WITH_TIMEOUT(model->type(folder), QStringLiteral("Папка"), 10000);
    }
};

QTEST_MAIN(TestQtTexts)
#include "tst_qttexts.moc"
