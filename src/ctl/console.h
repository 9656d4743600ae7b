#pragma once
// Where zr58ctl speaks: results on standard output, progress and errors for people on
// standard error, so that a result can be piped or redirected clean.

#include <QString>

namespace zr58::ctl {

class Console {
public:
    explicit Console(bool quiet = false) : m_quiet(quiet) {}
    void out(const QString& line) const;        // a result line
    void outRaw(const QByteArray& text) const;  // a result as it is (JSON)
    void progress(const QString& line) const;   // left out with --quiet
    void error(const QString& line) const;      // always

private:
    bool m_quiet;
};

}  // namespace zr58::ctl
