// A history and its ledger moved into another store: every entry and record arrives
// once, as it was (time, bench, bytes, id, chain), an import run again or after a part
// arrived stores only what is missing, and what cannot be moved whole is told of and
// left out without stopping the rest.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "common/historysamples.h"
#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "storage/folderledger.h"
#include "storage/historyimport.h"
#include "storage/settingshistory.h"

using namespace zr58;
using namespace zr58::test;

namespace {

const QDateTime kNoon(QDate(2027, 1, 4), QTime(12, 0), Qt::UTC);
const QStringList kSerials = {QStringLiteral("580123"), QStringLiteral("580124"), QString()};

// Per taximeter four entries and three chained records, a minute apart.
bool fill(const QString& root) {
    const SettingsHistory history(root);
    FolderLedger ledger(root);
    int n = 0;
    for (const QString& serial : kSerials) {
        for (int i = 0; i < 4; ++i, ++n) {
            if (history.record(serial, numberedSettings(n), 0x0401,
                               i % 2 ? HistoryEvent::Written : HistoryEvent::Read,
                               kNoon.addSecs(60 * n)) != RecordOutcome::Stored) {
                return false;
            }
        }
        for (int i = 0; i < 3; ++i, ++n) {
            if (!ledger.append(numberedRecord(serial, n, kNoon.addSecs(60 * n)))) return false;
        }
    }
    return true;
}

// What a store holds, as ids with the bytes or the record's text, for comparing two.
QStringList contents(const QString& root) {
    const SettingsHistory history(root);
    const FolderLedger ledger(root);
    QStringList lines;
    for (const QString& serial : history.serials()) {
        for (const HistoryEntry& entry : history.entries(serial)) {
            lines << SettingsHistory::entryId(entry) + QLatin1Char(' ') + entry.bench +
                         QLatin1Char(' ') + QString::fromLatin1(history.entryBytes(entry).toHex());
        }
        for (const LedgerRecord& record : ledger.records(serial)) {
            lines << record.id + QLatin1Char(' ') + record.previous + QLatin1Char(' ') +
                         QString::fromUtf8(canonicalText(record));
        }
    }
    return lines;
}

ImportResult importFolder(const QString& from, const QString& to, QStringList* told = nullptr) {
    FolderLedger target(to);
    return importHistory(SettingsHistory(from), FolderLedger(from), SettingsHistory(to), target,
                         [told](const QString& serial, int done, int all) {
                             if (told)
                                 *told << QStringLiteral("%1 %2/%3").arg(serial).arg(done).arg(all);
                         });
}

}  // namespace

class TestHistoryImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void movesEveryEntryAndRecordAsItWas();
    void storesOnlyWhatIsMissing_data();
    void storesOnlyWhatIsMissing();
    void leavesOutWhatIsNotWhole();
    void cutEntryIsTold();

private:
    std::unique_ptr<QTemporaryDir> m_from;
    std::unique_ptr<QTemporaryDir> m_to;
};

void TestHistoryImport::init() {
    m_from = std::make_unique<QTemporaryDir>();
    m_to = std::make_unique<QTemporaryDir>();
    QVERIFY(m_from->isValid() && m_to->isValid());
    QVERIFY(fill(m_from->path()));
}

void TestHistoryImport::movesEveryEntryAndRecordAsItWas() {
    QStringList told;
    const ImportResult result = importFolder(m_from->path(), m_to->path(), &told);
    QVERIFY2(result.complete(), qPrintable(result.problems.join(QLatin1Char('\n'))));
    QCOMPARE(result.entries.stored, 12);
    QCOMPARE(result.entries.present, 0);
    QCOMPARE(result.records.stored, 9);
    QCOMPARE(result.records.present, 0);
    QCOMPARE(told, (QStringList{QStringLiteral(" 0/3"), QStringLiteral("580123 1/3"),
                                QStringLiteral("580124 2/3")}));
    QCOMPARE(result.ledgerSerials,
             (QStringList{QString(), QStringLiteral("580123"), QStringLiteral("580124")}));
    QCOMPARE(contents(m_to->path()), contents(m_from->path()));
    const LedgerCheck check = FolderLedger(m_to->path()).verify();
    QCOMPARE(check.records, 9);
    QVERIFY(check.problems.isEmpty());
}

// An import cut short leaves some in the target: run again, it stores the rest.
void TestHistoryImport::storesOnlyWhatIsMissing_data() {
    QTest::addColumn<int>("entriesThere");
    QTest::addColumn<int>("recordsThere");
    QTest::newRow("all there") << 12 << 9;
    QTest::newRow("the first taximeter's entries") << 4 << 0;
    QTest::newRow("entries and some records") << 12 << 4;
}

void TestHistoryImport::storesOnlyWhatIsMissing() {
    QFETCH(int, entriesThere);
    QFETCH(int, recordsThere);
    // The oldest first, as an import stores them.
    const SettingsHistory from(m_from->path());
    const FolderLedger fromLedger(m_from->path());
    const SettingsHistory to(m_to->path());
    FolderLedger toLedger(m_to->path());
    QList<HistoryEntry> entries;
    QList<LedgerRecord> records;
    for (const QString& serial : from.serials()) {
        QList<HistoryEntry> own = from.entries(serial);
        std::reverse(own.begin(), own.end());
        entries << own;
        QList<LedgerRecord> chain = fromLedger.records(serial);
        std::reverse(chain.begin(), chain.end());
        records << chain;
    }
    for (const HistoryEntry& entry : entries.mid(0, entriesThere)) {
        QCOMPARE(to.keep(entry, from.entryBytes(entry)), RecordOutcome::Stored);
    }
    for (const LedgerRecord& record : records.mid(0, recordsThere)) {
        QCOMPARE(toLedger.keep(record), RecordOutcome::Stored);
    }
    const ImportResult result = importFolder(m_from->path(), m_to->path());
    QVERIFY2(result.complete(), qPrintable(result.problems.join(QLatin1Char('\n'))));
    QCOMPARE(result.entries.present, entriesThere);
    QCOMPARE(result.entries.stored, 12 - entriesThere);
    QCOMPARE(result.records.present, recordsThere);
    QCOMPARE(result.records.stored, 9 - recordsThere);
    QCOMPARE(contents(m_to->path()), contents(m_from->path()));
    QVERIFY(FolderLedger(m_to->path()).verify().problems.isEmpty());
}

// A record changed after it was stored, and an entry whose name the target holds with
// other settings: each told and left out, the rest moved.
void TestHistoryImport::leavesOutWhatIsNotWhole() {
    FolderLedger fromLedger(m_from->path());
    const LedgerRecord changed = fromLedger.records(QStringLiteral("580124")).at(1);
    QFile file(fromLedger.pathOf(changed));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    QVERIFY(bytes.contains("Иванов"));
    bytes.replace("Иванов", "Петров");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(bytes) == bytes.size());
    file.close();

    const SettingsHistory from(m_from->path());
    const HistoryEntry clash = from.entries(QStringLiteral("580123")).constLast();
    QCOMPARE(SettingsHistory(m_to->path())
                 .keep(clash, encodeSettingsFile(numberedSettings(999), 0x0401)),
             RecordOutcome::Stored);

    const ImportResult result = importFolder(m_from->path(), m_to->path());
    QVERIFY(!result.complete());
    QVERIFY(result.stoppedBy.isEmpty());
    QCOMPARE(result.entries.stored, 11);
    QCOMPARE(result.entries.failed, 1);
    QCOMPARE(result.records.stored, 8);
    QCOMPARE(result.records.failed, 1);
    QCOMPARE(result.problems.size(), 2);
    QVERIFY2(result.problems.join(QLatin1Char('\n')).contains(SettingsHistory::entryId(clash)),
             qPrintable(result.problems.join(QLatin1Char('\n'))));
    QVERIFY2(result.problems.join(QLatin1Char('\n')).contains(shortId(changed.id)),
             qPrintable(result.problems.join(QLatin1Char('\n'))));
    QVERIFY(!FolderLedger(m_to->path()).find(changed.id));
}

// An entry whose file was cut short, which the folder's listing leaves out, is told and
// counted as not moved: an import never passes over part of a history in silence.
void TestHistoryImport::cutEntryIsTold() {
    const HistoryEntry cut =
        SettingsHistory(m_from->path()).entries(QStringLiteral("580123")).at(1);
    QVERIFY(QFile::resize(cut.path, 20));

    const ImportResult result = importFolder(m_from->path(), m_to->path());
    QVERIFY(!result.complete());
    QCOMPARE(result.entries.stored, 11);
    QCOMPARE(result.entries.failed, 1);
    QCOMPARE(result.problems.size(), 1);
    QVERIFY2(result.problems.constFirst().contains(SettingsHistory::entryId(cut)),
             qPrintable(result.problems.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestHistoryImport)
#include "tst_historyimport.moc"
