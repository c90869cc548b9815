/*
 * Draws two component icons in code, without image files. Each glyph function passes a painting
 * lambda to a shared helper, which runs it once per icon size on a transparent pixmap. Later
 * shapes cover earlier ones, so the drawing order matters.
 */
#include "kxPaletteGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace kx {

namespace {

// Draws `paint` on a 32-unit square scaled to `size` pixels.
QIcon Draw(const std::function<void(QPainter &)> &paint)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // At 16 pixels the factor is 0.5, so a pen 2 units wide becomes one pixel; at 64 it
        // becomes four.
        p.scale(size / 32.0, size / 32.0);
        paint(p);
        // Painting must end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

const QColor kOutline(0x12, 0x3A, 0x70);
const QColor kBlue(0x3B, 0x82, 0xD6);
const QColor kGreen(0x2E, 0x9E, 0x4F);

} // namespace

QIcon PluginManagerGlyph()
{
    return Draw([](QPainter &p) {
        // Three pieces wired to a central hub.
        p.setPen(QPen(kOutline, 2));
        for (const QPointF &end : {QPointF(6, 7), QPointF(26, 7), QPointF(16, 27)})
            p.drawLine(QPointF(16, 15), end);
        p.setPen(QPen(kOutline, 1.2));
        p.setBrush(kBlue);
        for (const QRectF &piece : {QRectF(1.5, 2.5, 9, 9), QRectF(21.5, 2.5, 9, 9), QRectF(11.5, 22, 9, 9)})
            p.drawRoundedRect(piece, 2, 2);
        // The hub comes last to cover the point where the three lines meet.
        p.setBrush(QColor(0xFF, 0xC8, 0x20));
        p.drawEllipse(QPointF(16, 15), 5.5, 5.5);
    });
}

QIcon PluginConfigPanelGlyph()
{
    return Draw([](QPainter &p) {
        // A panel with three rows: check boxes and a lock on the last.
        p.setPen(QPen(kOutline, 1.2));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(1.5, 3.5, 29, 25), 2, 2);
        for (int row = 0; row < 3; ++row) {
            // Rows start at 7, 14 and 21; the last has no tick and a shorter bar, ending at 21 to
            // leave room for the lock.
            const qreal y = 7 + row * 7;
            p.setPen(QPen(kOutline, 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, y, 5, 5));
            if (row < 2) {
                p.setPen(QPen(kGreen, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPolyline(QPolygonF({QPointF(5.5, y + 2.6), QPointF(6.9, y + 4), QPointF(9.4, y + 0.8)}));
            }
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawRect(QRectF(12, y + 1.5, row == 2 ? 9 : 15, 2));
        }
        // The lock of a mandatory entry.
        p.setPen(QPen(kOutline, 1.2));
        p.setBrush(Qt::NoBrush);
        // Angles count in sixteenths of a degree: a half circle over the top, its ends at y 22.5,
        // where the lock's body begins.
        p.drawArc(QRectF(23, 19.5, 5, 6), 0, 180 * 16);
        p.setBrush(QColor(0xE0, 0xA0, 0x20));
        p.drawRect(QRectF(22, 22.5, 7, 5));
    });
}

} // namespace kx
