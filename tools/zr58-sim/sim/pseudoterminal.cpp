/*
 * Opens a pseudo-terminal pair and puts the slave into raw mode at 19200 baud. open either leaves
 * both descriptors and the slave path set or, on failure, closes what it had opened.
 */
#include "sim/pseudoterminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zr58::sim {

namespace {

QString errnoText(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

}  // namespace

bool PseudoTerminal::open(QString* error) {
    // Opening again drops the previous pair first, so no descriptor leaks.
    close();
    auto fail = [&](const char* what) {
        // The text is made before close, which may overwrite errno.
        if (error) *error = errnoText(what);
        close();
        return false;
    };
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0) return fail("posix_openpt");
    if (grantpt(m_master) != 0) return fail("grantpt");
    if (unlockpt(m_master) != 0) return fail("unlockpt");
    const char* name = ptsname(m_master);
    if (!name) return fail("ptsname");
    m_slavePath = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0) return fail("open slave");
    termios tio{};
    if (tcgetattr(m_slave, &tio) != 0) return fail("tcgetattr");
    // Raw mode turns off echo, line buffering and character translation, any of which would alter
    // binary traffic.
    cfmakeraw(&tio);
    cfsetispeed(&tio, B19200);
    cfsetospeed(&tio, B19200);
    if (tcsetattr(m_slave, TCSANOW, &tio) != 0) return fail("tcsetattr");
    return true;
}

void PseudoTerminal::close() {
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
    m_slave = -1;
    m_master = -1;
    m_slavePath.clear();
}

}  // namespace zr58::sim
