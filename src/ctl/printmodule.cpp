#include "printmodule.h"

#include <QDir>

namespace zr58::ctl {

namespace {
const PrintModule* g_module = nullptr;
}

bool commandPrints(const CtlArguments& arguments) {
    if (arguments.command == QLatin1String("ledger")) {
        return arguments.operands.value(0) == QLatin1String("protocol");
    }
    return arguments.command == QLatin1String("batch") && !arguments.protocolsDir.isEmpty();
}

bool PrintModule::load() {
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QStringList places = {programDir.filePath(QStringLiteral("zr58report")),
                                programDir.filePath(QStringLiteral(ZR58_REPORT_MODULE))};
    QStringList problems;
    for (const QString& place : places) {
        m_library.setFileName(place);
        if (!m_library.load()) {
            problems.append(m_library.errorString());
            continue;
        }
        m_application =
            reinterpret_cast<Zr58ReportApplication>(m_library.resolve(kZr58ReportApplication));
        m_protocol = reinterpret_cast<Zr58ReportProtocol>(m_library.resolve(kZr58ReportProtocol));
        if (m_application && m_protocol) return true;
        problems.append(m_library.errorString());
        m_library.unload();
    }
    m_problem = QStringLiteral("Не найден модуль печати zr58report (%1)")
                    .arg(problems.join(QStringLiteral("; ")));
    return false;
}

std::unique_ptr<QCoreApplication> PrintModule::application(int& argc, char** argv) const {
    return std::unique_ptr<QCoreApplication>(m_application(&argc, argv));
}

QByteArray PrintModule::protocol(const QByteArray& recordFileBytes) const {
    QByteArray pdf;
    if (!m_protocol(&recordFileBytes, &pdf)) return {};
    return pdf;
}

const PrintModule* printModule() { return g_module; }
void setPrintModule(const PrintModule* module) { g_module = module; }

}  // namespace zr58::ctl
