#pragma once
// Keeps the connected taximeter's settings history: what a bring-up read and what a
// verified save wrote become entries, and before a write the recorder says whether the
// taximeter's present settings are known to be its latest entry. They are as long as
// every read and write since the bring-up was stored; after an unverified write or a
// counter reset (which writes the image's first bytes back) they are not, and the write
// path reads the taximeter first. A failure to store is told once, until a store
// succeeds again; it never stops a read or a write, and while it lasts nothing is read
// for the history (the write itself still tries to store what it wrote).

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "historystore.h"

namespace zr58 {

class SettingsBlock;

class HistoryRecorder : public QObject {
    Q_OBJECT
public:
    // store: where the history is kept (a folder or a database); never null.
    explicit HistoryRecorder(std::unique_ptr<HistoryStore> store, QObject* parent = nullptr);

    const HistoryStore& history() const { return *m_history; }
    // Keeps the history in another store from now on; what the taximeter holds is not
    // known to be that store's latest entry.
    void setStore(std::unique_ptr<HistoryStore> store);
    // The serial of the taximeter read last, while it is connected ("" for none).
    std::optional<QString> connectedSerial() const { return m_serial; }

    void deviceRead(const QString& serial, const SettingsBlock& block, uint16_t fw);
    // Before a write: what the taximeter holds now, read back (only when needed).
    void deviceHeld(const SettingsBlock& block, uint16_t fw);
    // Before a write: when the taximeter's settings may not be its latest entry, reads
    // them with read and stores them. A failed read does not hold up the write, which
    // will tell of the taximeter itself.
    void keepBeforeWrite(uint16_t fw, const std::function<bool(SettingsBlock&)>& read);
    void deviceWritten(const SettingsBlock& block, uint16_t fw);
    // The taximeter may hold something that is not its latest entry.
    void deviceUncertain() { m_current = false; }
    void deviceGone();

    // True when the taximeter's settings must be read and stored before a write: never
    // while the history cannot be stored, where the read would only fail to be kept.
    bool needsReadBeforeWrite() const { return m_serial && !m_current && !m_failing; }

    // What the status bar tells when the history at location (a folder or a database's
    // URL, as HistoryStore::location() names it) cannot be stored to.
    static QString failureText(const QString& location);

Q_SIGNALS:
    // A store failed: once, with the text for the status bar; empty once a store works.
    void failureChanged(const QString& text);

private:
    void store(const SettingsBlock& block, uint16_t fw, HistoryEvent event);

    std::unique_ptr<HistoryStore> m_history;
    std::optional<QString> m_serial;
    bool m_current = false;
    bool m_failing = false;
};

}  // namespace zr58
