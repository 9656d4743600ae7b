// The window with its history on a real PostgreSQL server of the test's own: the server
// chosen in "Папка истории настроек...", its password asked in a box that shows none of
// it, the stores usable at once, and the password in no file of the preferences and not
// kept for the next start, which asks again.

#include <QDirIterator>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include "pgserver.h"
#include "sim/taximeter.h"
#include "storage/historystores.h"
#include "ui/devicecontroller.h"
#include "ui/historydialog.h"
#include "ui/historylocationdialog.h"
#include "ui/tform1form.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

const QString kSecret = QStringLiteral("W1ndow-s3cret");

// Every file under folder that holds text.
bool anyFileHolds(const QString& folder, const QByteArray& text) {
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) return true;
    }
    return false;
}

}  // namespace

class TestHistoryServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        if (PgServer::binDir().isEmpty())
            QFAIL("no PostgreSQL server installed: scripts/deps.sh installs it");
        QVERIFY(m_scratch.isValid());
        // Neither the user's variables nor a .pgpass give the password here.
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", QFile::encodeName(m_scratch.filePath(QStringLiteral("no-pgpass"))));
        // What waits for the server, and the folder the window starts with, stay here.
        qputenv("ZR58_QUEUE_DIR", QFile::encodeName(m_scratch.filePath(QStringLiteral("queue"))));
        qputenv("ZR58_HISTORY_DIR",
                QFile::encodeName(m_scratch.filePath(QStringLiteral("history"))));
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QVERIFY2(m_server.createRole(QStringLiteral("bench"), kSecret),
                 qPrintable(m_server.error()));
        QVERIFY2(m_server.createDatabase(QStringLiteral("zr58"), QStringLiteral("bench")),
                 qPrintable(m_server.error()));
        m_url = m_server.url(QStringLiteral("zr58"), QStringLiteral("bench"));
        StoreOptions asOwner;
        asOwner.askPassword = [](const QString&) { return std::optional<QString>(kSecret); };
        const DatabaseInit made = initDatabase(m_url, asOwner);
        QVERIFY2(made.ok, qPrintable(made.message));
    }

    void serverChosenPasswordAskedNeverKept() {
        const QString preferences = m_scratch.filePath(QStringLiteral("preferences"));
        QVERIFY(QDir().mkpath(preferences));
        {
            auto window = openWindowIn(preferences);
            MessageLog log;
            DialogScript dialogs;
            dialogs.then([this](QDialog* dialog) {
                auto* place = qobject_cast<TfrmHistoryLocation*>(dialog);
                QVERIFY(place);
                place->serverButton()->click();
                place->urlEdit()->setText(m_url);
                QVERIFY(place->acceptButton()->isEnabled());
                place->acceptButton()->click();
            });
            QString prompt;
            dialogs.then([&prompt](QDialog* dialog) {
                auto* password = qobject_cast<QInputDialog*>(dialog);
                QVERIFY(password);
                QCOMPARE(password->textEchoMode(), QLineEdit::Password);
                prompt = password->labelText();
                password->setTextValue(kSecret);
                dialog->accept();
            });
            window->form()->mnuHistoryFolder->trigger();
            QCOMPARE(dialogs.runs(), 2);
            QVERIFY2(prompt.contains(QStringLiteral("bench")), qPrintable(prompt));
            // The URL's "&" is shown as it is, not taken for a shortcut of the box.
            QVERIFY2(prompt.contains(QStringLiteral("&&port=")), qPrintable(prompt));
            QVERIFY(!prompt.contains(kSecret));
            const TaximeterSession& session = window->device().session();
            QCOMPARE(session.historyLocation(), m_url);
            QCOMPARE(session.historyProblem(), QString());
            QCOMPARE(session.history().problemText(), QString());
            QCOMPARE(session.ledger().problem(), QString());
            QCOMPARE(log.count(), 0);
        }
        QVERIFY(!anyFileHolds(preferences, kSecret.toUtf8()));
        QFile file(QDir(preferences).filePath(QString::fromLatin1(PreferencesFile::kFileName)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(QByteArray(text)
                     .replace("\r\n", "\n")
                     .split('\n')
                     .contains("history_url=" + m_url.toUtf8()),
                 text.constData());

        // The next start asks again: nothing kept the password. Without one the window
        // still opens, on the same server.
        DialogScript again;
        again.then([](QDialog* dialog) {
            QVERIFY(qobject_cast<QInputDialog*>(dialog));
            dialog->reject();
        });
        auto next = openWindowIn(preferences);
        QCOMPARE(again.runs(), 1);
        QCOMPARE(next->device().session().historyLocation(), m_url);
        QVERIFY(!anyFileHolds(preferences, kSecret.toUtf8()));
    }

    // A taximeter read in the window is kept on the server: the history dialog lists its
    // entry and its ledger record from there, and loads the entry from the server's bytes.
    void readKeptOnTheServer() {
        const QString url = m_server.url(QStringLiteral("zr58"));  // the superuser, trusted
        sim::Taximeter taximeter{sim::Options{}};
        QVERIFY(taximeter.start());
        QTemporaryDir scratch;
        WindowOptions options = testWindowOptions(scratch.path(), taximeter.devicePath());
        options.historyFolder = url;
        TForm1 window(options);
        window.show();
        QVERIFY(QTest::qWaitFor([&] { return window.device().link().deviceReady(); }, 15000));
        const QString serial = QStringLiteral("001234");
        QTRY_COMPARE_WITH_TIMEOUT(openHistoryStores(url).history->entries(serial).size(), 1, 15000);
        QCOMPARE(window.device().session().history().location(), url);
        MessageLog log;
        DialogScript dialogs;
        int entries = 0;
        int records = 0;
        dialogs.then([&](QDialog* dialog) {
            auto* history = qobject_cast<TfrmSettingsHistory*>(dialog);
            QVERIFY(history);
            entries = int(history->entries().size());
            records = int(history->records().size());
            history->selectEntry(0);
            dialog->findChild<QPushButton*>(QStringLiteral("btnLoadEntry"))->click();
        });
        window.form()->mnuHistory->trigger();
        QCOMPARE(dialogs.runs(), 1);
        QCOMPARE(entries, 1);
        QCOMPARE(records, 1);  // the first read by this bench
        QCOMPARE(log.count(), 0);
        QVERIFY2(window.form()->StatusBar->panelText(1).contains(QStringLiteral("истории")),
                 qPrintable(window.form()->StatusBar->panelText(1)));
        QVERIFY(!QFileInfo::exists(scratch.filePath(QStringLiteral("history"))));
    }

private:
    QTemporaryDir m_scratch;
    PgServer m_server;
    QString m_url;
};

QTEST_MAIN(TestHistoryServer)
#include "tst_historyserver.moc"
