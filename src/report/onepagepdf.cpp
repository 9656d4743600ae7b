/*
 * Lays HTML out at the PDF writer's own resolution, shrinks it while it is taller than the
 * printable area, then draws it once into a memory buffer.
 */
#include "onepagepdf.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

namespace zr58 {

QByteArray onePagePdf(const QString& html, const QString& title, const QString& creator,
                      qreal pointSize) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the writer's life before the buffer's bytes are taken.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(title);
        writer.setCreator(creator);

        QTextDocument document;
        document.documentLayout()->setPaintDevice(&writer);
        QFont font = document.defaultFont();
        font.setPointSizeF(pointSize);
        document.setDefaultFont(font);
        document.setHtml(html);
        const QSizeF room = writer.pageLayout().paintRectPixels(writer.resolution()).size();
        document.setTextWidth(room.width());
        qreal scale = 1;
        // Shrinking also widens the layout, so the text still spans the page and may wrap into
        // fewer lines. With room 2000 by 3000 and a height of 4000, scale becomes 0.75 and the
        // text width about 2667; the next pass measures the new layout times 0.75.
        for (int i = 0; i < 4; ++i) {
            const qreal height = document.size().height() * scale;
            if (height <= room.height()) break;
            scale *= room.height() / height;
            document.setTextWidth(room.width() / scale);
        }
        QPainter painter;
        if (!painter.begin(&writer)) return {};
        painter.scale(scale, scale);
        document.drawContents(&painter);
        if (!painter.end()) return {};
    }
    return buffer.data();
}

}  // namespace zr58
