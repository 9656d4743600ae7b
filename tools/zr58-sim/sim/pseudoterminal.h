#pragma once
// A raw pseudo-terminal: the master side is the taximeter's end of the cable, the
// slave device is what the PC opens. A slave descriptor of our own stays open so that
// the master never sees a hangup while no client has the device open.

#include <QString>

namespace zr58::sim {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal() { close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool open(QString* error = nullptr);
    void close();
    bool isOpen() const { return m_master >= 0; }

    int masterFd() const { return m_master; }
    QString slavePath() const { return m_slavePath; }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

}  // namespace zr58::sim
