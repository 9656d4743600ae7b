// zr58-config: the ZR-58 taximeter configuration tool. Sets up the application (Russian
// standard buttons, the user's locale, the icon), creates the main window and runs the
// loop. --version is answered before any of that, so it works without a display.
//
// Developer options: --show-firmware X.Y gates the window for that firmware when it is
// first shown; --show-tab N opens tab N (0-2) after that (both for screenshots);
// --report-shown writes "shown" once the window is painted (for the benchmark).

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTabWidget>
#include <QTranslator>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/firmware.h"
#include "operations/bringup.h"
#include "terminationsignals.h"
#include "ui/messagegateway.h"
#include "ui/shownreport.h"
#include "ui/tform1.h"

namespace {

struct DeveloperOptions {
    std::optional<uint16_t> firmware;
    std::optional<int> tab;
    bool reportShown = false;
};

std::optional<uint16_t> ParseFirmware(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 2) return std::nullopt;
    bool majorOk = false;
    bool minorOk = false;
    const int major = parts[0].toInt(&majorOk);
    const int minor = parts[1].toInt(&minorOk);
    if (!majorOk || !minorOk) return std::nullopt;
    const auto word = static_cast<uint16_t>(major * 256 + minor);
    if (!zr58::IsValidFirmwareVersion(word)) return std::nullopt;
    return word;
}

DeveloperOptions ParseDeveloperOptions(const QStringList& arguments) {
    DeveloperOptions options;
    options.reportShown = arguments.contains(QLatin1String("--report-shown"));
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--show-firmware")) {
            options.firmware = ParseFirmware(arguments[i + 1]);
        } else if (arguments[i] == QLatin1String("--show-tab")) {
            bool ok = false;
            const int tab = arguments[i + 1].toInt(&ok);
            if (ok) options.tab = tab;
        }
    }
    return options;
}

bool AskedForVersion(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (AskedForVersion(argc, argv)) {
        std::printf("zr58-config %s\n", ZR58_VERSION);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zr58-config.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral(ZR58_APP_ID));

    // Standard buttons and dialogs speak Russian whatever the user's language is.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTranslator);
    }
    QLocale::setDefault(QLocale::system());
    // A production line has nobody at the screen to close a box.
    if (zr58::SerialModeRequested(QApplication::arguments())) {
        zr58::SetUnattended(true);
    }

    zr58::WindowOptions windowOptions;
    const QStringList arguments = QApplication::arguments();
    windowOptions.serialMode = zr58::SerialModeRequested(arguments);
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--port"));
        at >= 1 && at + 1 < arguments.size()) {
        windowOptions.port = arguments.at(at + 1);
    }
    zr58::TForm1 window(windowOptions);
    zr58::TerminationSignals termination;
    termination.install();
    const DeveloperOptions options = ParseDeveloperOptions(QApplication::arguments());
    if (options.firmware) window.state().FwVersion = *options.firmware;
    if (options.reportShown) new zr58::ShownReport(&window);
    window.show();
    if (options.tab) {
        if (auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl1"))) {
            pages->setCurrentIndex(*options.tab);
        }
    }

    // 0 after the window closes; the production mode ends with the serial number.
    return QApplication::exec();
}
