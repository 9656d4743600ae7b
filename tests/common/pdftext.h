#pragma once
// A PDF's text as poppler's pdftotext reads it: what a person reading the printed page sees.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zr58::test {

inline QString pdfText(const QString& path) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0) return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

}  // namespace zr58::test
