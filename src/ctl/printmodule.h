#pragma once
// The printing commands' painter: the zr58report module, found beside the program (or
// where it is installed) and loaded with QLibrary only for a command that prints. Only
// then does the process load QtGui, and its QCoreApplication is replaced by the module's
// QGuiApplication (no window) before the command runs; every other command never loads it.

#include <QByteArray>
#include <QCoreApplication>
#include <QLibrary>
#include <QString>
#include <memory>

#include "ctlcommandline.h"
#include "report/reportmodule.h"

namespace zr58::ctl {

// Whether the command prints (ledger protocol, batch --protocols).
bool commandPrints(const CtlArguments& arguments);

class PrintModule {
public:
    // Looks for the module beside the program, then where it is installed; false with the
    // reason in problem(). Needs the program's QCoreApplication (its folder).
    bool load();
    const QString& problem() const { return m_problem; }
    // The module's QGuiApplication; call once the QCoreApplication has gone.
    std::unique_ptr<QCoreApplication> application(int& argc, char** argv) const;
    // The record's protocol as PDF; empty when it could not be made.
    QByteArray protocol(const QByteArray& recordFileBytes) const;

private:
    QLibrary m_library;
    Zr58ReportApplication m_application = nullptr;
    Zr58ReportProtocol m_protocol = nullptr;
    QString m_problem;
};

// The module main() loaded for this run; nullptr for a command that does not print.
const PrintModule* printModule();
void setPrintModule(const PrintModule* module);

}  // namespace zr58::ctl
