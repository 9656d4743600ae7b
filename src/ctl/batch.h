#pragma once
// The production line: one settings file written into taximeter after taximeter, one
// report line each.

#include <QFile>
#include <QString>

#include "console.h"
#include "ctlcommandline.h"

namespace zr58::ctl {

class ConsoleSession;

// The CSV report: a header when the file is new, then one line per taximeter, each on
// disk before the next taximeter is taken.
class BatchReport {
public:
    bool open(const QString& path, QString* error);
    struct Line {
        QString port;
        QString serial;
        QString firmware;
        QString result;  // written, failed, refused, skipped
        QString reason;
    };
    bool append(const Line& line);

private:
    QFile m_file;
};

// One field of a CSV line: quoted when it holds a separator, a quote or a line end.
QString csvField(const QString& text);

int runBatch(ConsoleSession& session, const CtlArguments& arguments, const Console& console);

}  // namespace zr58::ctl
