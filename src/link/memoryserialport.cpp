#include "memoryserialport.h"

namespace zr58 {

bool MemorySerialPort::open(const QString& name) {
    m_name = name;
    if (m_open || m_refusal != PortOpenError::None) {
        m_openError = m_open ? PortOpenError::Other : m_refusal;
        return false;
    }
    m_openError = PortOpenError::None;
    m_open = true;
    m_lost = false;
    ++m_opens;
    return true;
}

void MemorySerialPort::close() {
    m_open = false;
    clear();
}

QByteArray MemorySerialPort::read(qint64 maxBytes) {
    QByteArray bytes = m_buffer.left(maxBytes);
    m_buffer.remove(0, bytes.size());
    return bytes;
}

bool MemorySerialPort::write(const QByteArray& data) {
    if (!m_open || m_lost || m_writesFail) return false;
    m_writes << data;
    if (m_responder) feed(m_responder(data));
    return true;
}

// Like the real port: input waiting in the buffer and on its way are both dropped.
void MemorySerialPort::clear() {
    m_buffer.clear();
    m_wire.clear();
}

void MemorySerialPort::feed(const QByteArray& bytes) {
    if (!m_open || m_lost || bytes.isEmpty()) return;
    m_wire << bytes;
    scheduleDelivery();
}

void MemorySerialPort::scheduleDelivery() {
    if (m_deliveryDue) return;
    m_deliveryDue = true;
    QMetaObject::invokeMethod(this, &MemorySerialPort::deliver, Qt::QueuedConnection);
}

// One chunk per pass of the event loop: an event posted while posted events are being
// sent waits for the next pass, so code that waits sees every chunk on its own.
void MemorySerialPort::deliver() {
    m_deliveryDue = false;
    if (m_wire.isEmpty() || !m_open) return;
    m_buffer += m_wire.takeFirst();
    if (!m_wire.isEmpty()) scheduleDelivery();
    Q_EMIT readyRead();
}

void MemorySerialPort::loseDevice() {
    if (!m_open || m_lost) return;
    m_lost = true;
    m_wire.clear();
    Q_EMIT deviceLost();
}

QByteArray MemorySerialPort::written() const {
    QByteArray all;
    for (const QByteArray& chunk : m_writes) all += chunk;
    return all;
}

}  // namespace zr58
