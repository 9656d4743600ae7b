// zr58ctl ledger protocol as a real process, without a display: the protocol of a ledger
// record named by its id, its short id or its file, read back with pdftotext; a record
// that is not there, or not a record, is status 3 and writes nothing. zr58ctl batch
// --protocols against zr58-sim: a protocol for the record a write left, none without one.

#include <QtTest>
#include <memory>

#include "common/ledgersamples.h"
#include "common/pdftext.h"
#include "ctl_fixture.h"
#include "storage/folderledger.h"

using namespace zr58;
using namespace zr58::test;

class TestCtlProtocol : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<CtlFixture> f;
    LedgerRecord m_record;

private Q_SLOTS:
    void init() {
        f = std::make_unique<CtlFixture>();
        QVERIFY(f->isValid());
        FolderLedger ledger(f->historyRoot());
        const std::optional<LedgerRecord> stored = ledger.append(sampleWriteRecord());
        QVERIFY2(stored, qPrintable(ledger.problem()));
        m_record = *stored;
    }
    void cleanup() { f.reset(); }

    // Whichever way the record is named, the page holds every changed value, the
    // technician, the workshop, the reason, the new verification, the short id and both
    // signature lines; the unchanged night hour is not listed.
    void protocolOfRecord_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("id") << QStringLiteral("id");
        QTest::newRow("short id") << QStringLiteral("short");
        QTest::newRow("upper-case short id") << QStringLiteral("upper");
        QTest::newRow("file") << QStringLiteral("file");
    }
    void protocolOfRecord() {
        QFETCH(QString, how);
        const QString name = how == QLatin1String("id")      ? m_record.id
                             : how == QLatin1String("short") ? shortId(m_record.id)
                             : how == QLatin1String("upper")
                                 ? shortId(m_record.id).toUpper()
                                 : FolderLedger(f->historyRoot()).pathOf(m_record);
        const QString pdf = f->path(QStringLiteral("протокол.pdf"));
        const CtlRun run = f->run({"ledger", "protocol", name, "-o", pdf});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QVERIFY2(run.errText().contains(shortId(m_record.id)), qPrintable(run.describe()));
        QVERIFY(f->readFile(QStringLiteral("протокол.pdf")).startsWith("%PDF-"));
        const QString text = pdfText(pdf);
        for (const QString& expected :
             {QStringLiteral("3,0 руб./мин."), QStringLiteral("4,5 руб./мин."),
              QStringLiteral("6000 имп./км"), QStringLiteral("6215 имп./км"),
              QStringLiteral("от 12,5 км, 27,0 руб./км"), QStringLiteral("Цена простоя"),
              QStringLiteral("Датчик, установлено"), QStringLiteral("Петров П.С."),
              QStringLiteral("Таксосервис"), QStringLiteral("Изменение тарифа"),
              QStringLiteral("580123"), QStringLiteral("0xBEEF"), QStringLiteral("123456"),
              QStringLiteral("требуется поверка"), shortId(m_record.id),
              QStringLiteral("Подпись техника"), QStringLiteral("Подпись клиента")}) {
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n") + text));
        }
        QVERIFY2(!text.contains(QStringLiteral("Ночь с")), qPrintable(text));

        // "-o -": the same page on standard output, for a pipe to a printer.
        const CtlRun piped = f->run({"ledger", "protocol", name, "-o", "-"});
        QVERIFY2(piped.endedWith(0), qPrintable(piped.describe()));
        QVERIFY(piped.out.startsWith("%PDF-"));
        QVERIFY(piped.out.trimmed().endsWith("%%EOF"));
    }

    // A record that is not in the ledger, an id too short to name one, a file that is no
    // record (or one whose content was changed): status 3, nothing written; without -o the
    // command is not understood (2).
    void badRecord_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("says");
        const QString none = QStringLiteral("Нет такой записи журнала");
        QTest::newRow("unknown id") << QStringLiteral("0123456789abcdef") << QByteArray() << none;
        QTest::newRow("too short") << QStringLiteral("0") << QByteArray() << none;
        QTest::newRow("not a record")
            << QStringLiteral("@FILE") << QByteArray("{\"a\": 1}\n") << none;
        QTest::newRow("changed record")
            << QStringLiteral("@CHANGED") << QByteArray() << QStringLiteral("изменена");
    }
    void badRecord() {
        QFETCH(QString, name);
        QFETCH(QByteArray, file);
        QFETCH(QString, says);
        if (name == QLatin1String("@FILE")) name = f->writeFile(QStringLiteral("r.json"), file);
        if (name == QLatin1String("@CHANGED")) {
            QByteArray bytes = recordFileBytes(m_record);
            bytes.replace("6215", "6216");
            name = f->writeFile(QStringLiteral("changed.json"), bytes);
        }
        const QString pdf = f->path(QStringLiteral("p.pdf"));
        const CtlRun run = f->run({"ledger", "protocol", name, "-o", pdf});
        QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
        QVERIFY2(run.errText().contains(says), qPrintable(run.describe()));
        QVERIFY(!QFile::exists(pdf));

        const CtlRun withoutOutput = f->run({"ledger", "protocol", shortId(m_record.id)});
        QVERIFY2(withoutOutput.endedWith(2), qPrintable(withoutOutput.describe()));
    }

    // batch --protocols prints the protocol of the record the taximeter's write left in the
    // ledger, with the technician and the reason of the run; a record from before the write
    // is not this write's; where the ledger cannot be stored the line says so and prints
    // nothing, and the taximeter is still written.
    void batchProtocols_data() {
        QTest::addColumn<bool>("storable");
        QTest::addColumn<bool>("earlierRecord");  // a record of another technician, an hour ago
        QTest::newRow("the write's own record") << true << false;
        QTest::newRow("an earlier record beside it") << true << true;
        QTest::newRow("ledger cannot be stored") << false << false;
    }
    void batchProtocols() {
        QFETCH(bool, storable);
        QFETCH(bool, earlierRecord);
        const QString serial = QStringLiteral("300001");
        if (earlierRecord) {
            LedgerRecord record = sampleWriteRecord();
            record.operation = LedgerOperation::Batch;
            record.serial = serial;
            record.when = QDateTime::currentDateTimeUtc().addSecs(-3600);
            QVERIFY(FolderLedger(f->historyRoot()).append(record));
        }
        SimSetup setup;
        setup.serial = serial;
        QVERIFY2(f->startSim(setup), qPrintable(f->simErrors()));
        SettingsBlock line = f->startMemory();
        line.setU8(Field::NightStartHour, 21);
        const QString file = f->writeSettingsFile(QStringLiteral("line.zrs"), line, 0x0401);
        const QString folder = f->path(QStringLiteral("протоколы"));
        QStringList arguments{"batch",        file,          "--report",    f->path("r.csv"),
                              "--count",      "1",           "--port",      f->link(),
                              "--timeout",    "60",          "--protocols", folder,
                              "--technician", "Иванов И.И.", "--reason",    "Установка"};
        if (!storable)
            arguments << "--history-dir" << f->writeFile(QStringLiteral("not-a-folder"), "file");
        const CtlRun run = f->run(arguments);
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QCOMPARE(f->memory()->u8(Field::NightStartHour), uint8_t(21));
        const QStringList pdfs = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        if (!storable) {
            QVERIFY2(pdfs.isEmpty(), qPrintable(pdfs.join(QLatin1Char(' '))));
            QVERIFY2(run.errText().contains(QStringLiteral("протокол не записан")),
                     qPrintable(run.describe()));
            return;
        }
        QCOMPARE(pdfs.size(), 1);
        QVERIFY2(pdfs.constFirst().startsWith(QStringLiteral("protocol-300001-")),
                 qPrintable(pdfs[0]));
        const QString text = pdfText(QDir(folder).filePath(pdfs.constFirst()));
        for (const QString& said : {QStringLiteral("Иванов И.И."), QStringLiteral("Установка"),
                                    serial, QStringLiteral("Ночь с")}) {
            QVERIFY2(text.contains(said), qPrintable(said + QLatin1Char('\n') + text));
        }
        QVERIFY2(!text.contains(QStringLiteral("Петров П.С.")), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestCtlProtocol)
#include "tst_ctlprotocol.moc"
