#pragma once
// A serial port in memory, for tests that drive the link byte by byte without a device.
//
// Bytes the test feeds are "on the wire" until the event loop delivers them: each feed()
// arrives as its own chunk in the port's buffer, one chunk per pass of the loop,
// announced by readyRead, as a real port would. Every write is recorded; a responder, when set,
// plays the taximeter and answers a write with bytes that come back the same way. Opening can be
// refused, writes can fail, and the device can be lost.

#include <QList>
#include <functional>

#include "serialportio.h"

namespace zr58 {

class MemorySerialPort final : public SerialPortIo {
    Q_OBJECT
public:
    // Given one write, returns what the other end answers (empty for nothing).
    using Responder = std::function<QByteArray(const QByteArray& written)>;

    using SerialPortIo::SerialPortIo;

    bool open(const QString& name) override;
    PortOpenError openError() const override { return m_openError; }
    bool isOpen() const override { return m_open; }
    void close() override;
    QByteArray read(qint64 maxBytes) override;
    qint64 bytesAvailable() const override { return m_buffer.size(); }
    bool inputWaiting() const override { return !m_buffer.isEmpty() || !m_wire.isEmpty(); }
    bool write(const QByteArray& data) override;
    void clear() override;

    // --- the other end --------------------------------------------------------------
    // Bytes from the device; dropped while the port is closed.
    void feed(const QByteArray& bytes);
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    // Every later open() fails with this reason; PortOpenError::None opens again.
    void setOpenRefusal(PortOpenError refusal) { m_refusal = refusal; }
    void setWritesFail(bool fail) { m_writesFail = fail; }
    // The device behind the open port is gone: deviceLost, and writes fail until the
    // port is opened again.
    void loseDevice();

    // --- what happened --------------------------------------------------------------
    QString openedName() const { return m_name; }
    int openCount() const { return m_opens; }  // successful openings
    QList<QByteArray> writes() const { return m_writes; }
    QByteArray written() const;  // all writes, joined
    void clearWrites() { m_writes.clear(); }

private:
    void scheduleDelivery();
    void deliver();

    Responder m_responder;
    PortOpenError m_refusal = PortOpenError::None;
    PortOpenError m_openError = PortOpenError::None;
    QString m_name;
    bool m_open = false;
    bool m_lost = false;
    bool m_writesFail = false;
    bool m_deliveryDue = false;
    int m_opens = 0;
    QList<QByteArray> m_wire;  // fed chunks the event loop has not delivered yet
    QByteArray m_buffer;       // delivered, not yet read
    QList<QByteArray> m_writes;
};

}  // namespace zr58
