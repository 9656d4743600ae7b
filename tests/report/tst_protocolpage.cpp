// The intervention protocol's content, decided without painting: which fields are
// changed, what the page says of the taximeter, the work and the record, and that the
// painted page is one A4 PDF.

#include <QGuiApplication>
#include <QtTest>

#include "common/ledgersamples.h"
#include "common/pdftext.h"
#include "report/protocolpage.h"
#include "report/protocolwriter.h"

using namespace zr58;

namespace {

LedgerField field(const char* key, const char* value, const char* unit = "руб.") {
    return {QLatin1String(key), QStringLiteral("Поле ") + QLatin1String(key),
            QString::fromUtf8(value), QString::fromUtf8(unit)};
}

QString valueOf(const QList<ProtocolLine>& lines, const QString& label) {
    for (const ProtocolLine& line : lines) {
        if (line.label == label) return line.value;
    }
    return QStringLiteral("(нет строки)");
}

}  // namespace

Q_DECLARE_METATYPE(QList<LedgerField>)
Q_DECLARE_METATYPE(QList<ProtocolChange>)

class TestProtocolPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fields are compared by key, whatever their order: a changed value or unit is a row
    // with both sides, a field only one side holds has "—" on the other, an equal one none.
    void changedFieldsByKey_data() {
        QTest::addColumn<QList<LedgerField>>("before");
        QTest::addColumn<QList<LedgerField>>("after");
        QTest::addColumn<QList<ProtocolChange>>("changes");
        const QString a = QStringLiteral("Поле a");
        const QString b = QStringLiteral("Поле b");
        QTest::newRow("equal") << QList{field("a", "1"), field("b", "2")}
                               << QList{field("b", "2"), field("a", "1")}
                               << QList<ProtocolChange>{};
        QTest::newRow("value") << QList{field("a", "1"), field("b", "2")}
                               << QList{field("b", "3"), field("a", "1")}
                               << QList<ProtocolChange>{{b, "2 руб.", "3 руб."}};
        QTest::newRow("unit") << QList{field("a", "1", "руб.")} << QList{field("a", "1", "тнг.")}
                              << QList<ProtocolChange>{{a, "1 руб.", "1 тнг."}};
        QTest::newRow("only after")
            << QList{field("a", "1")} << QList{field("a", "1"), field("b", "5", "")}
            << QList<ProtocolChange>{{b, "—", "5"}};
        QTest::newRow("only before")
            << QList{field("a", "1"), field("b", "2")} << QList{field("a", "4")}
            << QList<ProtocolChange>{{a, "1 руб.", "4 руб."}, {b, "2 руб.", "—"}};
    }
    void changedFieldsByKey() {
        QFETCH(QList<LedgerField>, before);
        QFETCH(QList<LedgerField>, after);
        QFETCH(QList<ProtocolChange>, changes);
        QCOMPARE(changedFields(before, after), changes);
    }

    // A verified write names the taximeter, the work and the record, lists exactly the
    // changed fields in the window's words, the counters on both sides, the verified
    // write, the new verification it needs, and the two signature lines.
    void writeRecordPage() {
        LedgerRecord record = test::sampleWriteRecord();
        record.id = recordId(record);
        const ProtocolPage page = protocolPageOf(record);
        QCOMPARE(valueOf(page.identity, QStringLiteral("Серийный номер")),
                 QStringLiteral("580123"));
        QCOMPARE(valueOf(page.identity, QStringLiteral("CRC")), QStringLiteral("0xBEEF"));
        QCOMPARE(valueOf(page.identity, QStringLiteral("Версия ПО")), QStringLiteral("4.1"));
        QCOMPARE(valueOf(page.work, QStringLiteral("Техник")), record.technician);
        QCOMPARE(valueOf(page.work, QStringLiteral("Мастерская")), record.workshop);
        QCOMPARE(valueOf(page.work, QStringLiteral("Причина")), QStringLiteral("Изменение тарифа"));
        QCOMPARE(valueOf(page.work, QStringLiteral("Дата и время")),
                 QStringLiteral("04.01.2027 01:22:33 UTC"));
        QCOMPARE(valueOf(page.work, QStringLiteral("Работа")), operationTitle(record.operation));
        const QList<ProtocolChange> changes = {
            {QStringLiteral("Цена простоя"), QStringLiteral("3,0 руб./мин."),
             QStringLiteral("4,5 руб./мин.")},
            {QStringLiteral("Датчик, установлено"), QStringLiteral("6000 имп./км"),
             QStringLiteral("6215 имп./км")},
            {QStringLiteral("Точка пути 2"), QStringLiteral("—"),
             QStringLiteral("от 12,5 км, 27,0 руб./км")},
        };
        QCOMPARE(page.changes, changes);
        QVERIFY(page.noChanges.isEmpty());
        QCOMPARE(page.counters.size(), 4);
        QCOMPARE(page.counters.at(0).before, QStringLiteral("123456"));
        QCOMPARE(page.counters.at(1).after, QStringLiteral("567:34:12"));
        QVERIFY(page.written.contains(QStringLiteral("проверена")));
        QCOMPARE(page.needsVerification, QStringLiteral("требуется поверка"));
        QVERIFY(page.recordLine.contains(shortId(record.id)));
        QCOMPARE(shortId(record.id).size(), 16);
        QCOMPARE(page.signatures, QStringList({QStringLiteral("Подпись техника"),
                                               QStringLiteral("Подпись клиента")}));

        const QString html = protocolHtml(page);
        for (const QString& text :
             {QStringLiteral("6215 имп./км"), QStringLiteral("Подпись клиента"), shortId(record.id),
              QStringLiteral("требуется поверка")}) {
            QVERIFY2(html.contains(text.toHtmlEscaped()), qPrintable(text));
        }
        // What a person typed is shown as typed, never read as markup.
        QVERIFY(html.contains(QStringLiteral("«Таксосервис»")));
        record.technician = QStringLiteral("<b>Сидоров</b>");
        QVERIFY(protocolHtml(protocolPageOf(record)).contains(QStringLiteral("&lt;b&gt;Сидоров")));
    }

    // What the record does not say the page does not claim: an unverified write says so,
    // a tariff-only change needs no verification, a first read (nothing before it) changed
    // nothing and wrote nothing, a taximeter without a serial is named so, a missing reason
    // is "не указана".
    void pageSaysOnlyWhatTheRecordSays() {
        LedgerRecord record = test::sampleWriteRecord();
        record.verified = false;
        record.needsVerification = false;
        ProtocolPage page = protocolPageOf(record);
        QVERIFY(page.written.contains(QStringLiteral("НЕ подтверждена")));
        QVERIFY(page.needsVerification.isEmpty());
        QVERIFY(!protocolHtml(page).contains(QStringLiteral("поверка")));

        record.operation = LedgerOperation::FirstRead;
        record.before.clear();
        record.countersBefore.reset();
        record.serial.clear();
        record.reason.clear();
        page = protocolPageOf(record);
        QVERIFY(page.changes.isEmpty());
        QVERIFY(!page.noChanges.isEmpty());
        QVERIFY(page.written.isEmpty());
        QCOMPARE(page.counters.at(0).before, QStringLiteral("—"));
        QCOMPARE(page.counters.at(0).after, QStringLiteral("123456"));
        QCOMPARE(valueOf(page.identity, QStringLiteral("Серийный номер")),
                 QStringLiteral("отсутствует"));
        QCOMPARE(valueOf(page.work, QStringLiteral("Причина")), kReasonNotGiven);
        QCOMPARE(protocolFileName(record),
                 QStringLiteral("protocol-no-serial-20270104-012233.pdf"));
    }

    // Every kind of record makes a page that names its work in the window's words; only
    // the operations that write say whether the write was verified.
    void eachOperation_data() {
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("writes");
        QTest::newRow("first read") << int(LedgerOperation::FirstRead) << false;
        QTest::newRow("write") << int(LedgerOperation::Write) << true;
        QTest::newRow("set") << int(LedgerOperation::Set) << true;
        QTest::newRow("batch") << int(LedgerOperation::Batch) << true;
        QTest::newRow("restore") << int(LedgerOperation::Restore) << true;
        QTest::newRow("counter reset") << int(LedgerOperation::CounterReset) << true;
        QTest::newRow("password") << int(LedgerOperation::PasswordChange) << true;
        QTest::newRow("finding") << int(LedgerOperation::Finding) << false;
    }
    void eachOperation() {
        QFETCH(int, operation);
        QFETCH(bool, writes);
        LedgerRecord record = test::sampleWriteRecord();
        record.operation = LedgerOperation(operation);
        const ProtocolPage page = protocolPageOf(record);
        QVERIFY(!operationTitle(record.operation).isEmpty());
        QCOMPARE(valueOf(page.work, QStringLiteral("Работа")), operationTitle(record.operation));
        QCOMPARE(!page.written.isEmpty(), writes);
        QCOMPARE(page.changes.size(), 3);
    }

    // The record's short id reads back from the page letter for letter, so that it can be
    // typed or copied into zr58ctl ledger: "ff" or "fi" in it is never set as a ligature.
    void shortIdReadsBackFromThePdf() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        LedgerRecord record = test::sampleWriteRecord();
        record.id = QStringLiteral("ffa0fi1f0fl2ffff") + QString(48, QLatin1Char('0'));
        const QString path = dir.filePath(QStringLiteral("p.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(protocolPdf(protocolPageOf(record)));
        file.close();
        const QString text = test::pdfText(path);
        QVERIFY2(text.contains(shortId(record.id)), qPrintable(text.right(400)));
    }

    // The painted page is one A4 page of PDF, even with a table too long for it.
    void paintedAsOneA4Page() {
        LedgerRecord record = test::sampleWriteRecord();
        for (int i = 0; i < 120; ++i) {
            record.after.append({QStringLiteral("k%1").arg(i), QStringLiteral("Поле %1").arg(i),
                                 QString::number(i), QString()});
        }
        const QByteArray pdf = protocolPdf(protocolPageOf(record));
        QVERIFY(pdf.startsWith("%PDF-"));
        QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page "), 1);
        QVERIFY(pdf.contains("/MediaBox [0 0 595"));
    }
};

QTEST_MAIN(TestProtocolPage)
#include "tst_protocolpage.moc"
