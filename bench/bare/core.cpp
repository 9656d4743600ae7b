// zr58-bare-core: the command line's reference, a bare QtCore program linked with QtCore
// alone. It starts its event loop and quits.

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
