#pragma once
// Paints a protocol page as one A4 page of PDF with QtGui's own QPdfWriter and
// QTextDocument (a long page is drawn smaller rather than cut). Needs a QGuiApplication.

#include <QByteArray>

#include "protocolpage.h"

namespace zr58 {

// The PDF's bytes; empty when it could not be painted.
QByteArray protocolPdf(const ProtocolPage& page);

}  // namespace zr58
