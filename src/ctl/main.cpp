// zr58ctl: the ZR-58 taximeter from the command line, for production lines, service
// benches and scripts. The same link, bring-up, settings form and files as the window;
// no display needed.

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QLoggingCategory>
#include <cstdio>
#include <memory>

#include "commands.h"
#include "console.h"
#include "ctlcommandline.h"
#include "ctlstatus.h"
#include "outputfile.h"
#include "printmodule.h"
#include "tracefile.h"

namespace {

zr58::ctl::TraceFile* g_trace = nullptr;
QtMessageHandler g_previousHandler = nullptr;

// The wire trace goes to its file with the time of each line; the link's other log lines
// stay quiet, since every command reports its own outcome.
void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    if (category == "zr58.link.wire") {
        if (g_trace) g_trace->line(text);
        return;
    }
    // Qt's own warnings are English and meant for developers: every command reports its
    // outcome in its own words.
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg ||
        category.startsWith("zr58.")) {
        return;
    }
    g_previousHandler(type, context, text);
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace zr58::ctl;
    // No display: it can come before the command line.
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zr58ctl"));
    const CtlParse parse = parseCtlArguments(QCoreApplication::arguments());
    if (parse.exitStatus) {
        std::FILE* stream = *parse.exitStatus == kDone ? stdout : stderr;
        std::fputs(parse.text.toUtf8().constData(), stream);
        return *parse.exitStatus;
    }
    const CtlArguments& arguments = *parse.arguments;
    const Console console(arguments.quiet);
    g_previousHandler = qInstallMessageHandler(handleMessage);
    // A command that prints, and only such a one, loads QtGui: the print module, whose
    // QGuiApplication (no window) takes the QCoreApplication's place.
    PrintModule printer;
    if (commandPrints(arguments)) {
        if (!printer.load()) {
            console.error(printer.problem());
            return kBadInput;
        }
        app.reset();
        app = printer.application(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zr58ctl"));
        setPrintModule(&printer);
    }
    QLocale::setDefault(QLocale::system());

    // Nothing is opened for writing before every output is known not to be an input.
    if (const QString clash = outputClash(arguments); !clash.isEmpty()) {
        console.error(clash);
        return kBadInput;
    }
    TraceFile trace;
    const QString tracePath = QDir::toNativeSeparators(arguments.traceFile);
    if (!arguments.traceFile.isEmpty()) {
        if (!trace.open(arguments.traceFile)) {
            console.error(QStringLiteral("Не удалось открыть файл трассировки %1: %2")
                              .arg(tracePath, trace.file().problem()));
            return kBadInput;
        }
        g_trace = &trace;
        QLoggingCategory::setFilterRules(QStringLiteral("zr58.link.wire.debug=true"));
    }
    int status = runCommand(arguments, console);
    g_trace = nullptr;
    setPrintModule(nullptr);
    if (!arguments.traceFile.isEmpty() && !trace.finish()) {
        console.error(QStringLiteral("Не удалось записать файл трассировки %1: %2")
                          .arg(tracePath, trace.file().problem()));
        // A run that did what it was asked is not done without the trace it was asked for.
        if (status == kDone || status == kDiffers) status = kBadInput;
    }
    return status;
}
