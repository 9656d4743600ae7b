#include "historyrecorder.h"

#include <QDir>
#include <utility>

#include "core/settingsblock.h"
#include "historystores.h"

namespace zr58 {

HistoryRecorder::HistoryRecorder(std::unique_ptr<HistoryStore> store, QObject* parent)
    : QObject(parent), m_history(std::move(store)) {}

void HistoryRecorder::setStore(std::unique_ptr<HistoryStore> store) {
    m_history = std::move(store);
    m_current = false;
    // The old store's failure says nothing of the new one.
    if (std::exchange(m_failing, false)) Q_EMIT failureChanged(QString());
}

QString HistoryRecorder::failureText(const QString& location) {
    if (isDatabaseUrl(location)) {
        return QStringLiteral("История настроек не сохранена: нет доступа к базе данных %1")
            .arg(location);
    }
    return QStringLiteral("История настроек не сохранена: нет доступа к папке %1")
        .arg(QDir::toNativeSeparators(location));
}

void HistoryRecorder::deviceRead(const QString& serial, const SettingsBlock& block, uint16_t fw) {
    m_serial = serial;
    store(block, fw, HistoryEvent::Read);
}

void HistoryRecorder::deviceHeld(const SettingsBlock& block, uint16_t fw) {
    if (m_serial) store(block, fw, HistoryEvent::Read);
}

void HistoryRecorder::keepBeforeWrite(uint16_t fw,
                                      const std::function<bool(SettingsBlock&)>& read) {
    if (!needsReadBeforeWrite()) return;
    SettingsBlock held;
    if (read(held)) deviceHeld(held, fw);
}

void HistoryRecorder::deviceWritten(const SettingsBlock& block, uint16_t fw) {
    if (m_serial) store(block, fw, HistoryEvent::Written);
}

void HistoryRecorder::deviceGone() {
    m_serial.reset();
    m_current = false;
}

void HistoryRecorder::store(const SettingsBlock& block, uint16_t fw, HistoryEvent event) {
    const bool stored = m_history->record(*m_serial, block, fw, event) != RecordOutcome::Failed;
    m_current = stored;
    if (stored == !m_failing) return;
    m_failing = !stored;
    Q_EMIT failureChanged(m_failing ? failureText(m_history->location()) : QString());
}

}  // namespace zr58
