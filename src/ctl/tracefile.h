#pragma once
// The wire trace of --trace: every byte of the exchange with its time, a line each, from
// whichever thread a cable runs on; each line of a batch names its cable. The file follows
// the rule of every output (outputfile.h): it takes its name when the run ends.

#include <QMutex>
#include <QString>

#include "outputfile.h"

namespace zr58::ctl {

class TraceFile {
public:
    bool open(const QString& path) { return m_file.open(path, OutputFile::Mode::Replace); }
    // One line with the time and the calling thread's cable; any thread.
    void line(const QString& text);
    // False when a line could not be written, or the file not take its name.
    bool finish();

    const OutputFile& file() const { return m_file; }

    // The cable whose exchange the calling thread traces from now on (empty: none named).
    static void setCable(const QString& name);

private:
    QMutex m_lock;
    OutputFile m_file;
};

}  // namespace zr58::ctl
