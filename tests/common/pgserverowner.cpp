// A test that starts a server and is then killed: prints the server's folder once it
// takes connections and waits on its standard input.

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "pgserver.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    zr58::test::PgServer server;
    if (!server.start()) {
        QTextStream(stderr) << server.error() << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << server.socketDir() << Qt::endl;
    std::getchar();
    return 0;
}
