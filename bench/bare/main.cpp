// zr58-bare: the benchmark's reference, a bare Qt Widgets program. It starts, shows an
// empty window, writes "shown" once the window is painted and quits; with --stay it
// keeps running until it is terminated.

#include <QApplication>
#include <QWidget>

#include "ui/shownreport.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("zr58-bare"));
    new zr58::ShownReport(&window, !QApplication::arguments().contains(QStringLiteral("--stay")));
    window.show();
    return QApplication::exec();
}
