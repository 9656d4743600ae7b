#pragma once
// One A4 page of PDF from HTML, painted with QtGui's QPdfWriter and QTextDocument; a text
// too long for the page is drawn smaller rather than cut. Needs a QGuiApplication.

#include <QByteArray>
#include <QString>

namespace zr58 {

// The PDF's bytes; empty when it could not be painted.
QByteArray onePagePdf(const QString& html, const QString& title, const QString& creator,
                      qreal pointSize);

}  // namespace zr58
