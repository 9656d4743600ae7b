#pragma once
// Where zr58ctl speaks: results on standard output, progress and errors for people on
// standard error, so that a result can be piped or redirected clean. Each line is one
// write, so that the lines of several cables never mix.

#include <QString>

namespace zr58::ctl {

class Console {
public:
    explicit Console(bool quiet = false) : m_quiet(quiet) {}
    // The same console with every line naming its cable ("ttyUSB1: ...").
    Console forCable(const QString& name) const;
    void out(const QString& line) const;        // a result line
    void outRaw(const QByteArray& text) const;  // a result as it is (JSON)
    void progress(const QString& line) const;   // left out with --quiet
    void error(const QString& line) const;      // always

private:
    QString named(const QString& line) const { return m_prefix + line; }

    bool m_quiet;
    QString m_prefix;
};

}  // namespace zr58::ctl
