// zr58-config: the ZR-58 taximeter configuration tool. Reads the command line first
// (--help, --version and mistakes are answered there, so they work without a display),
// then sets up the application (Russian standard buttons, the user's locale, the icon),
// creates the main window and runs the loop.

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QStringList>
#include <QTabWidget>
#include <cstdio>

#include "commandline.h"
#include "link/terminationsignals.h"
#include "ui/messagegateway.h"
#include "ui/qttranslations.h"
#include "ui/shownreport.h"
#include "ui/tform1.h"

namespace {

QStringList argumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

}  // namespace

int main(int argc, char* argv[]) {
    const zr58::CommandLine commandLine = zr58::parseCommandLine(argumentsOf(argc, argv));
    if (commandLine.exit) {
        std::FILE* stream = commandLine.exit->status == 0 ? stdout : stderr;
        std::fputs(commandLine.exit->text.toUtf8().constData(), stream);
        return commandLine.exit->status;
    }
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zr58-config.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral(ZR58_APP_ID));

    // Standard buttons and dialogs speak Russian whatever the user's language is.
    zr58::installQtTranslations(app);
    QLocale::setDefault(QLocale::system());
    // A production line has nobody at the screen to close a box.
    if (commandLine.window.serialMode) zr58::setUnattended(true);

    zr58::TForm1 window(commandLine.window);
    // SIGTERM and SIGINT close the window as its close button does: open boxes and
    // dialogs close as with Esc, the link stops and the preferences are written.
    zr58::TerminationSignals termination;
    // The system ends the program: no question about pending edits holds it up.
    QObject::connect(&termination, &zr58::TerminationSignals::requested, &app, [&window] {
        window.skipCloseQuestion();
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    termination.install();
    const zr58::DeveloperOptions& developer = commandLine.developer;
    if (developer.firmware) window.state().FwVersion = *developer.firmware;
    if (developer.reportShown) new zr58::ShownReport(&window);
    window.show();
    if (developer.tab) {
        if (auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl1"))) {
            pages->setCurrentIndex(*developer.tab);
        }
    }

    // 0 after the window closes; the production mode ends with the serial number.
    return QApplication::exec();
}
