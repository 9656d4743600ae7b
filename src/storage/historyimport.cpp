#include "historyimport.h"

#include <algorithm>

#include "settingshistory.h"

namespace zr58 {

namespace {

// Why the target refused: when it cannot be reached any more the import ends there,
// since every later keep would fail alike.
bool targetGone(const QString& problem, ImportResult& result) {
    if (problem.isEmpty()) return false;
    result.stoppedBy = problem;
    return true;
}

void count(RecordOutcome outcome, ImportCounts& counts) {
    if (outcome == RecordOutcome::Stored) ++counts.stored;
    if (outcome == RecordOutcome::Unchanged) ++counts.present;
    if (outcome == RecordOutcome::Failed) ++counts.failed;
}

bool importEntries(const HistoryStore& from, const HistoryStore& to, const QString& serial,
                   ImportResult& result) {
    for (const QString& damaged : from.damagedEntries(serial)) {
        ++result.entries.failed;
        result.problems << QStringLiteral(
                               "Запись истории %1 повреждена (файл обрезан): не "
                               "перенесена")
                               .arg(damaged);
    }
    QList<HistoryEntry> entries = from.entries(serial);
    std::reverse(entries.begin(), entries.end());
    for (const HistoryEntry& entry : std::as_const(entries)) {
        const QByteArray bytes = from.entryBytes(entry);
        if (bytes.isEmpty()) {
            ++result.entries.failed;
            result.problems << QStringLiteral("Запись истории %1 не читается: не перенесена")
                                   .arg(SettingsHistory::entryId(entry));
            continue;
        }
        const RecordOutcome outcome = to.keep(entry, bytes);
        count(outcome, result.entries);
        if (outcome != RecordOutcome::Failed) continue;
        if (targetGone(to.problem(), result)) return false;
        result.problems << QStringLiteral(
                               "Запись истории %1 не перенесена: там уже другая "
                               "запись с тем же именем или она не сохраняется")
                               .arg(SettingsHistory::entryId(entry));
    }
    return true;
}

bool importRecords(const LedgerStore& from, LedgerStore& to, const QString& serial,
                   ImportResult& result) {
    QList<LedgerRecord> records = from.records(serial);
    // Oldest first; a record never names a later one as its previous.
    std::stable_sort(records.begin(), records.end(),
                     [](const LedgerRecord& a, const LedgerRecord& b) { return a.when < b.when; });
    bool any = false;
    for (const LedgerRecord& record : std::as_const(records)) {
        if (!isRecordId(record.id) || recordId(record) != record.id) {
            ++result.records.failed;
            result.problems << QStringLiteral(
                                   "Запись журнала %1 таксометра %2 изменена: не "
                                   "перенесена")
                                   .arg(shortId(record.id), serialTitle(serial));
            continue;
        }
        const RecordOutcome outcome = to.keep(record);
        count(outcome, result.records);
        any = any || outcome != RecordOutcome::Failed;
        if (outcome != RecordOutcome::Failed) continue;
        if (targetGone(to.problem(), result)) return false;
        result.problems << QStringLiteral("Запись журнала %1 таксометра %2 не сохраняется")
                               .arg(shortId(record.id), serialTitle(serial));
    }
    if (any) result.ledgerSerials << serial;
    return true;
}

}  // namespace

ImportResult importHistory(
    const HistoryStore& fromHistory, const LedgerStore& fromLedger, const HistoryStore& toHistory,
    LedgerStore& toLedger,
    const std::function<void(const QString& serial, int done, int all)>& progress) {
    ImportResult result;
    QStringList serials = fromHistory.serials();
    for (const QString& serial : fromLedger.serials()) {
        if (!serials.contains(serial)) serials << serial;
    }
    std::sort(serials.begin(), serials.end());
    for (qsizetype i = 0; i < serials.size(); ++i) {
        const QString& serial = serials.at(i);
        if (progress) progress(serial, int(i), int(serials.size()));
        if (!importEntries(fromHistory, toHistory, serial, result)) return result;
        if (!importRecords(fromLedger, toLedger, serial, result)) return result;
    }
    return result;
}

}  // namespace zr58
