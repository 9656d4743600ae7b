/*
 * Turns a page into HTML and prints it in 10-point type.
 */
#include "protocolwriter.h"

#include "onepagepdf.h"

namespace zr58 {

QByteArray protocolPdf(const ProtocolPage& page) {
    return onePagePdf(protocolHtml(page), page.title, QStringLiteral("zr58-config"), 10);
}

}  // namespace zr58
