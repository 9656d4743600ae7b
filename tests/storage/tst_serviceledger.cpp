// A ledger record and its chain, without a folder: the stored bytes give back the very
// record, a changed byte anywhere is found, and the chain check tells a changed, removed
// or reordered record apart from the branches that concurrent appends make.

#include <QCryptographicHash>
#include <QtTest>

#include "storage/serviceledger.h"

Q_DECLARE_METATYPE(zr58::LedgerRecord)
Q_DECLARE_METATYPE(zr58::ChainProblem::Kind)

using namespace zr58;

namespace {

const QDateTime kNoon(QDate(2027, 1, 4), QTime(12, 0), Qt::UTC);

LedgerRecord sample() {
    LedgerRecord record;
    record.when = kNoon.addMSecs(123);
    record.bench = QStringLiteral("bench1-9f3a05c2");
    record.technician = QStringLiteral("Иванов И. И.");
    record.workshop = QStringLiteral("ООО \"Такси-Сервис\"\\Север");
    record.reason = QStringLiteral("Изменение тарифа\tночной\nвторая строка\x01");
    record.toolVersion = QStringLiteral("1.4.0");
    record.operation = LedgerOperation::Write;
    record.serial = QStringLiteral("580123");
    record.crc = QStringLiteral("0x1A2B");
    record.firmware = 0x0401;
    record.before = {{QStringLiteral("wait_price"), QStringLiteral("Цена простоя"),
                      QStringLiteral("3,0"), QStringLiteral("руб./мин.")}};
    record.after = {{QStringLiteral("wait_price"), QStringLiteral("Цена простоя"),
                     QStringLiteral("3,5"), QStringLiteral("руб./мин.")},
                    {QStringLiteral("travel_point_2"), QStringLiteral("Тарифная точка 2"),
                     QStringLiteral("12,0"), QStringLiteral("км")}};
    record.beforeImageHash = QString(64, QLatin1Char('a'));
    record.afterImageHash = QString(64, QLatin1Char('b'));
    record.countersBefore = LedgerCounters{QStringLiteral("123456"), QStringLiteral("567:34:12"),
                                           QStringLiteral("9876,5"), QStringLiteral("890")};
    record.countersAfter = record.countersBefore;
    record.verified = true;
    record.needsVerification = true;
    record.findings = {QStringLiteral("Счетчики уменьшились")};
    record.id = recordId(record);
    return record;
}

// A chain of n records, each naming the one before, a second apart.
QList<LedgerRecord> chain(int n) {
    QList<LedgerRecord> records;
    for (int i = 0; i < n; ++i) {
        LedgerRecord record = sample();
        record.when = kNoon.addSecs(i);
        record.previous = i ? records.constLast().id : QString();
        record.reason = QStringLiteral("запись %1").arg(i);
        record.id = recordId(record);
        records << record;
    }
    return records;
}

}  // namespace

class TestServiceLedger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every field, also quotes, backslashes, tabs, line ends and control characters, comes
    // back from the stored bytes; so do a record without counters and an empty one.
    void storedBytesGiveTheRecordBack_data() {
        QTest::addColumn<LedgerRecord>("record");
        QTest::newRow("every field") << sample();
        LedgerRecord bare;
        bare.when = kNoon;
        bare.operation = LedgerOperation::FirstRead;
        bare.id = recordId(bare);
        QTest::newRow("first read, nothing before") << bare;
        // A reader takes U+FEFF that begins a text for a byte-order mark.
        LedgerRecord marked = sample();
        marked.reason = QStringLiteral("\uFEFFпричина");
        marked.findings = {QStringLiteral("\uFEFF"), QStringLiteral("a\uFEFFb")};
        marked.id = recordId(marked);
        QTest::newRow("byte-order marks") << marked;
        for (const char* name : {"first-read", "write", "set", "batch", "restore", "counter-reset",
                                 "password-change", "finding"}) {
            LedgerRecord record = sample();
            record.operation = *operationOfName(QString::fromLatin1(name));
            record.countersAfter.reset();
            record.id = recordId(record);
            QTest::newRow(name) << record;
        }
    }
    void storedBytesGiveTheRecordBack() {
        QFETCH(LedgerRecord, record);
        const QByteArray bytes = recordFileBytes(record);
        QVERIFY(QString::fromUtf8(bytes).contains(record.technician));
        const std::optional<LedgerRecord> read = recordOfFileBytes(bytes);
        QVERIFY(read);
        QCOMPARE(*read, record);
        QCOMPARE(recordId(*read), read->id);
    }

    // The id is the SHA-256 of the canonical text: its keys in one fixed order, without
    // the id; the file is that text with the id put first.
    void idIsTheHashOfTheCanonicalText() {
        const LedgerRecord record = sample();
        const QByteArray text = canonicalText(record);
        QVERIFY(
            text.startsWith("{\"format\":1,\"previous\":\"\",\"when\":\"2027-01-04T12:00:00.123Z\","
                            "\"bench\":"));
        QVERIFY(text.endsWith(",\"findings\":[\"Счетчики уменьшились\"]}"));
        QVERIFY(!text.contains("\"id\""));
        QCOMPARE(record.id,
                 QString::fromLatin1(
                     QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
        QVERIFY(isRecordId(record.id));
        QCOMPARE(shortId(record.id).size(), 16);
        QCOMPARE(recordFileBytes(record),
                 "{\"id\":\"" + record.id.toLatin1() + "\"," + text.mid(1) + '\n');
        // Any field changes the id.
        LedgerRecord other = record;
        other.after[1].value = QStringLiteral("12,1");
        QVERIFY(recordId(other) != record.id);
    }

    // A changed byte, wherever it is, leaves either no record or one whose id is not its
    // hash: nothing a reader would take for the record that was stored.
    void everyChangedByteIsFound() {
        const LedgerRecord record = sample();
        const QByteArray bytes = recordFileBytes(record);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            for (const char change : {char(0x01), char(0x20), char(0x80)}) {
                QByteArray changed = bytes;
                changed[i] = char(changed[i] ^ change);
                const std::optional<LedgerRecord> read = recordOfFileBytes(changed);
                QVERIFY2(!read || recordId(*read) != read->id,
                         qPrintable(QStringLiteral("byte %1 changed unnoticed").arg(i)));
            }
        }
    }

    // Bytes that are not one whole record of this writer: cut, padded, respaced, keys
    // reordered, escaped otherwise, another format.
    void bytesThatAreNoRecordRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray whole = recordFileBytes(sample());
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut") << whole.left(whole.size() / 2);
        QTest::newRow("no line end") << whole.chopped(1);
        QTest::newRow("two line ends") << whole + '\n';
        QTest::newRow("spaced") << QByteArray(whole).replace(",\"when\":", ", \"when\":");
        QTest::newRow("reordered")
            << QByteArray(whole).replace("\"verified\":true,\"needs_verification\":true",
                                         "\"needs_verification\":true,\"verified\":true");
        QTest::newRow("escaped letter")
            << QByteArray(whole).replace("\"bench\":\"b", "\"bench\":\"\\u0062");
        QTest::newRow("another format")
            << QByteArray(whole).replace("\"format\":1", "\"format\":2");
        QTest::newRow("unknown operation")
            << QByteArray(whole).replace("\"operation\":\"write\"", "\"operation\":\"erase\"");
        QTest::newRow("array") << QByteArray("[1,2]\n");
        LedgerRecord shortened = sample();
        shortened.id.chop(1);
        QTest::newRow("id one digit short") << recordFileBytes(shortened);
        shortened.id = shortened.id.toUpper() + u'0';
        QTest::newRow("id in capitals") << recordFileBytes(shortened);
        QTest::newRow("two records") << whole + whole;
    }
    void bytesThatAreNoRecordRefused() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!recordOfFileBytes(bytes));
    }

    // An intact chain, in any order given, and the branches two benches appending at once
    // make (two records naming the same one), pass.
    void intactChainsPass_data() {
        QTest::addColumn<QList<LedgerRecord>>("records");
        QTest::newRow("none") << QList<LedgerRecord>{};
        QTest::newRow("one") << chain(1);
        QTest::newRow("five") << chain(5);
        QList<LedgerRecord> shuffled = chain(6);
        std::reverse(shuffled.begin(), shuffled.end());
        QTest::newRow("listed newest first") << shuffled;
        QList<LedgerRecord> branched = chain(3);
        for (int b = 0; b < 2; ++b) {
            LedgerRecord record = branched[1];
            record.when = kNoon.addSecs(5);
            record.bench = QStringLiteral("bench%1").arg(b);
            record.previous = branched[1].id;
            record.id = recordId(record);
            branched << record;
        }
        LedgerRecord after = branched.constLast();
        after.when = kNoon.addSecs(9);
        after.previous = branched.constLast().id;
        after.id = recordId(after);
        QTest::newRow("branches") << (branched << after);
    }
    void intactChainsPass() {
        QFETCH(QList<LedgerRecord>, records);
        const LedgerCheck check = verifyChain(QStringLiteral("580123"), records);
        QCOMPARE(check.records, records.size());
        QVERIFY2(check.problems.isEmpty(), qPrintable(check.problems.value(0).text));
    }

    // What breaks a chain is named: the first record that is not what the chain says.
    void brokenChainNamesTheRecord_data() {
        QTest::addColumn<QList<LedgerRecord>>("records");
        QTest::addColumn<ChainProblem::Kind>("kind");
        QTest::addColumn<int>("named");  // the index in chain(6) of the record named first
        const QList<LedgerRecord> whole = chain(6);
        for (int i = 0; i < 6; ++i) {
            QList<LedgerRecord> changed = whole;
            changed[i].technician = QStringLiteral("Петров");
            QTest::addRow("record %d changed", i) << changed << ChainProblem::Kind::Changed << i;
        }
        for (int i = 0; i < 5; ++i) {
            QList<LedgerRecord> removed = whole;
            removed.removeAt(i);
            QTest::addRow("record %d removed", i) << removed << ChainProblem::Kind::Missing << i;
        }
        QList<LedgerRecord> twoFirst = whole;
        twoFirst[4].previous.clear();
        twoFirst[4].id = recordId(twoFirst[4]);
        QTest::newRow("a second first record") << twoFirst << ChainProblem::Kind::OutOfOrder << 4;
        QList<LedgerRecord> older = whole;
        older[3].when = whole[1].when;
        older[3].id = recordId(older[3]);
        older[4].previous = older[3].id;
        older[4].id = recordId(older[4]);
        older[5].previous = older[4].id;
        older[5].id = recordId(older[5]);
        QTest::newRow("older than the record it names")
            << older << ChainProblem::Kind::OutOfOrder << 3;
        QList<LedgerRecord> otherSerial = whole;
        otherSerial[2].serial = QStringLiteral("580124");
        otherSerial[2].id = recordId(otherSerial[2]);
        QTest::newRow("record of another taximeter")
            << otherSerial << ChainProblem::Kind::Changed << 2;
    }
    void brokenChainNamesTheRecord() {
        QFETCH(QList<LedgerRecord>, records);
        QFETCH(ChainProblem::Kind, kind);
        QFETCH(int, named);
        const QList<LedgerRecord> whole = chain(6);
        const LedgerCheck check = verifyChain(QStringLiteral("580123"), records);
        QVERIFY(!check.problems.isEmpty());
        const ChainProblem& first = check.problems.constFirst();
        QCOMPARE(first.kind, kind);
        QCOMPARE(first.serial, QStringLiteral("580123"));
        // A changed record is named by the id it carries; a removed one by the id that
        // named it; a record moved by its own.
        const QString expected =
            kind == ChainProblem::Kind::Missing ? whole[named].id : records[named].id;
        QCOMPARE(first.recordId, expected);
        QVERIFY2(first.text.contains(shortId(expected)), qPrintable(first.text));
        QVERIFY(first.text.contains(QStringLiteral("580123")));
    }
};

QTEST_GUILESS_MAIN(TestServiceLedger)
#include "tst_serviceledger.moc"
