#pragma once
// A human-readable record of the cable: one line per chunk of bytes each way, and one
// per event of the simulated taximeter, each stamped with the time since start:
//   12.345 ms PC->TX 0xBF
//   12.391 ms TX->PC 0x58 0x02 ...
//   15.000 ms -- login

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

namespace zr58::sim {

class WireTrace {
public:
    bool open(const QString& path, const QElapsedTimer* clock);
    bool isOpen() const { return m_file.isOpen(); }

    void fromPc(const QByteArray& bytes) { line(QStringLiteral("PC->TX"), hex(bytes)); }
    void toPc(const QByteArray& bytes) { line(QStringLiteral("TX->PC"), hex(bytes)); }
    void event(const QString& text) { line(QStringLiteral("--"), text); }

private:
    static QString hex(const QByteArray& bytes);
    void line(const QString& direction, const QString& text);

    QFile m_file;
    const QElapsedTimer* m_clock = nullptr;
};

}  // namespace zr58::sim
