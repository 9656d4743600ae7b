#pragma once
// Where a run writes (-o, --report, --trace), by one rule: a path that is, or links to, a
// file the run reads (its settings file, the history, the port) or another of its outputs
// is refused before anything is opened for writing; a device or a pipe is written as it
// is; a regular file is replaced whole in one step once its writing is finished (a batch
// report is appended to instead); a write that fails is remembered, and its caller names
// the path.

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <memory>

#include "ctlcommandline.h"

namespace zr58::ctl {

// Why an output of the run may not be written where it is named; empty when every output
// may. Checked before anything is opened for writing.
QString outputClash(const CtlArguments& arguments);

class OutputFile {
public:
    enum class Mode { Replace, Append };

    // False with the reason in problem(): a folder, a file that cannot be created.
    bool open(const QString& path, Mode mode);
    // False once any write has failed.
    bool write(const QByteArray& bytes);
    // A replaced file takes its name now; false when it, or any write before, failed.
    bool finish();
    const QString& problem() const { return m_problem; }
    qint64 size() const;
    // Puts what was appended on the disk; false when the system refused.
    bool syncAppended();

private:
    QString m_problem;
    std::unique_ptr<QSaveFile> m_save;  // a regular file replaced
    std::unique_ptr<QFile> m_appended;  // a regular file appended to
    std::unique_ptr<QFile> m_asIs;      // a device or a pipe
    QFileDevice* m_device = nullptr;    // whichever of the three is open
    bool m_failed = false;
};

// Writes the bytes whole by the rule; the reason when it could not ("это папка", ...).
QString writeOutputFile(const QString& path, const QByteArray& bytes);

}  // namespace zr58::ctl
