#pragma once
// A server's history and ledger for the queue's tests: a folder's stores behind a switch.
// The server can be away (every call fails, problem() says so), go away after a number of
// stores (mid-batch), or refuse chosen ids for good while it answers. It counts what it
// took: the ids in the order stored, and how many keeps found their item there already.

#include <QSet>
#include <QStringList>
#include <memory>

#include "storage/folderledger.h"
#include "storage/historystores.h"
#include "storage/settingshistory.h"

namespace zr58::test {

struct ServerState {
    bool away = false;
    int storesBeforeAway = -1;  // counts down with every store taken; at 0 the server is away
    QSet<QString> refused;      // ids refused while the server answers
    QStringList stored;         // ids in the order taken
    int unchanged = 0;          // keeps of what the server held already

    void took(const QString& id) {
        stored << id;
        if (storesBeforeAway > 0 && --storesBeforeAway == 0) away = true;
    }
};

inline const QString kAwayText = QStringLiteral("сервер не отвечает");

class SwitchedHistory : public HistoryStore {
public:
    SwitchedHistory(const QString& root, std::shared_ptr<ServerState> state)
        : m_folder(root), m_state(std::move(state)) {}

    QString location() const override { return m_folder.location(); }
    RecordOutcome record(const QString& serial, const SettingsBlock& block, uint16_t fw,
                         HistoryEvent event, const QDateTime& when) const override {
        if (m_state->away) return RecordOutcome::Failed;
        const RecordOutcome outcome = m_folder.record(serial, block, fw, event, when);
        if (outcome == RecordOutcome::Stored)
            m_state->took(SettingsHistory::entryId(*m_folder.newestEntry(serial)));
        return outcome;
    }
    RecordOutcome keep(const HistoryEntry& entry, const QByteArray& bytes) const override {
        const QString id = SettingsHistory::entryId(entry);
        if (m_state->away || m_state->refused.contains(id)) return RecordOutcome::Failed;
        const RecordOutcome outcome = m_folder.keep(entry, bytes);
        if (outcome == RecordOutcome::Stored) m_state->took(id);
        if (outcome == RecordOutcome::Unchanged) ++m_state->unchanged;
        return outcome;
    }
    QList<HistoryEntry> entries(const QString& serial) const override {
        return m_state->away ? QList<HistoryEntry>() : m_folder.entries(serial);
    }
    std::optional<HistoryEntry> newestEntry(const QString& serial) const override {
        return m_state->away ? std::nullopt : m_folder.newestEntry(serial);
    }
    QStringList serials() const override {
        return m_state->away ? QStringList() : m_folder.serials();
    }
    std::optional<HistoryEntry> find(const QString& idOrPath) const override {
        return m_state->away ? std::nullopt : m_folder.find(idOrPath);
    }
    QByteArray entryBytes(const HistoryEntry& entry) const override {
        return m_state->away ? QByteArray() : m_folder.entryBytes(entry);
    }
    QString problem() const override { return m_state->away ? kAwayText : QString(); }
    QString problemText() const override { return problem(); }

private:
    SettingsHistory m_folder;
    std::shared_ptr<ServerState> m_state;
};

class SwitchedLedger : public LedgerStore {
public:
    SwitchedLedger(const QString& root, std::shared_ptr<ServerState> state)
        : m_folder(root), m_state(std::move(state)) {}

    QString location() const override { return m_folder.location(); }
    std::optional<LedgerRecord> append(LedgerRecord record) override {
        if (m_state->away) return std::nullopt;
        std::optional<LedgerRecord> stored = m_folder.append(std::move(record));
        if (stored) m_state->took(stored->id);
        return stored;
    }
    RecordOutcome keep(const LedgerRecord& record) override {
        if (m_state->away || m_state->refused.contains(record.id)) return RecordOutcome::Failed;
        const RecordOutcome outcome = m_folder.keep(record);
        if (outcome == RecordOutcome::Stored) m_state->took(record.id);
        if (outcome == RecordOutcome::Unchanged) ++m_state->unchanged;
        return outcome;
    }
    QList<LedgerRecord> records(const QString& serial) const override {
        return m_state->away ? QList<LedgerRecord>() : m_folder.records(serial);
    }
    std::optional<LedgerRecord> newest(const QString& serial) const override {
        return m_state->away ? std::nullopt : m_folder.newest(serial);
    }
    QStringList serials() const override {
        return m_state->away ? QStringList() : m_folder.serials();
    }
    QString problem() const override { return m_state->away ? kAwayText : QString(); }
    std::optional<LedgerRecord> find(const QString& id) const override {
        return m_state->away ? std::nullopt : m_folder.find(id);
    }
    LedgerCheck verify(const std::optional<QString>& serial) const override {
        return m_state->away ? LedgerCheck() : m_folder.verify(serial);
    }

private:
    FolderLedger m_folder;
    std::shared_ptr<ServerState> m_state;
};

// The server's stores on root, switched by state.
inline HistoryStores switchedStores(const QString& root,
                                    const std::shared_ptr<ServerState>& state) {
    HistoryStores stores;
    stores.history = std::make_unique<SwitchedHistory>(root, state);
    stores.ledger = std::make_unique<SwitchedLedger>(root, state);
    return stores;
}

}  // namespace zr58::test
