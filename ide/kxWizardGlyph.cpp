// The wizard's picture: a plug-in piece with a spark, drawn as vector paths so it stays sharp at
// every size and device pixel ratio.

#include "kxPluginReg.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kx {

namespace {

QPixmap DrawGlyph(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);

    // The piece: a rounded square with a knob on the right and a socket at the bottom.
    QPainterPath piece;
    piece.addRoundedRect(QRectF(3, 7, 20, 20), 3, 3);
    QPainterPath knob;
    knob.addEllipse(QPointF(23, 17), 4, 4);
    QPainterPath socket;
    socket.addEllipse(QPointF(13, 27), 3.5, 3.5);
    piece = piece.united(knob).subtracted(socket);
    QLinearGradient fill(0, 7, 0, 27);
    fill.setColorAt(0, QColor(0x4F, 0x9B, 0xE8));
    fill.setColorAt(1, QColor(0x1F, 0x5F, 0xB0));
    p.setPen(QPen(QColor(0x12, 0x3A, 0x70), 1.2));
    p.setBrush(fill);
    p.drawPath(piece);

    // The spark: a four-pointed star at the top right ("new").
    QPainterPath star;
    const QPointF c(25, 7);
    star.moveTo(c + QPointF(0, -6));
    star.lineTo(c + QPointF(1.4, -1.4));
    star.lineTo(c + QPointF(6, 0));
    star.lineTo(c + QPointF(1.4, 1.4));
    star.lineTo(c + QPointF(0, 6));
    star.lineTo(c + QPointF(-1.4, 1.4));
    star.lineTo(c + QPointF(-6, 0));
    star.lineTo(c + QPointF(-1.4, -1.4));
    star.closeSubpath();
    p.setPen(QPen(QColor(0xB0, 0x70, 0x00), 0.8));
    p.setBrush(QColor(0xFF, 0xC8, 0x20));
    p.drawPath(star);
    return pixmap;
}

} // namespace

QIcon TkxPSWizard::GetGlyph() const
{
    QIcon icon;
    for (int size : {16, 32, 64})
        icon.addPixmap(DrawGlyph(size));
    return icon;
}

} // namespace kx
