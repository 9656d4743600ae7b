// zr58-bare: the benchmark's reference, a bare Qt Widgets program. It starts, shows an
// empty window, writes "shown" once the window is painted and quits; with --stay it
// keeps running until it is terminated. With --core it is a bare QtCore program instead,
// the reference of the command line: it starts its event loop and quits.

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <cstring>

#include "ui/shownreport.h"

int main(int argc, char* argv[]) {
    if (argc > 1 && std::strcmp(argv[1], "--core") == 0) {
        QCoreApplication core(argc, argv);
        QTimer::singleShot(0, &core, &QCoreApplication::quit);
        return QCoreApplication::exec();
    }
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("zr58-bare"));
    new zr58::ShownReport(&window, !QApplication::arguments().contains(QStringLiteral("--stay")));
    window.show();
    return QApplication::exec();
}
