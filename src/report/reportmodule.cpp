// The zr58report module: the protocol painter behind two plain functions (reportmodule.h).

#include "reportmodule.h"

#include <QGuiApplication>

#include "protocolpage.h"
#include "protocolwriter.h"

extern "C" Q_DECL_EXPORT QCoreApplication* zr58report_application(int* argc, char** argv) {
    // Printing needs no display: the page is painted off screen whatever the session has.
    // Windows always has its desktop, and only its own platform finds the system's fonts
    // (the offscreen one would paint a page without text); no window is shown either way.
#ifdef Q_OS_WIN
    qputenv("QT_QPA_PLATFORM", "windows");
#else
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    return new QGuiApplication(*argc, argv);
}

extern "C" Q_DECL_EXPORT bool zr58report_protocol(const QByteArray* recordBytes, QByteArray* pdf) {
    const std::optional<zr58::LedgerRecord> record = zr58::recordOfFileBytes(*recordBytes);
    if (!record) return false;
    *pdf = zr58::protocolPdf(zr58::protocolPageOf(*record));
    return !pdf->isEmpty();
}
