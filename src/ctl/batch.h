#pragma once
// The production line: one settings file written into taximeter after taximeter, one
// report line each. Several cables run at once, each on a thread of its own with its own
// taximeter session, so that a taximeter that fails, reboots or goes away on one cable
// never holds up another; they share the report, whose lines are written whole in the
// order taximeters finish.

#include <QString>
#include <QStringList>

#include "console.h"
#include "ctlcommandline.h"
#include "outputfile.h"

namespace zr58::ctl {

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
    OutputFile m_file;
};

// One field of a CSV line: quoted when it holds a separator, a quote or a line end.
QString csvField(const QString& text);

// The cables of --ports all: those found that are not served yet, once each; a cable
// that is unplugged and plugged in again keeps the cable run it had.
class CableRoster {
public:
    QStringList newCables(const QStringList& found);

private:
    QStringList m_served;
};

int runBatch(const CtlArguments& arguments, const Console& console);

}  // namespace zr58::ctl
