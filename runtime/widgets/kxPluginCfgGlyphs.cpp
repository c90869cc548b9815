/*
 * Renders the embedded SVG glyph strips into pixmaps and icons sharp at a given pixel ratio.
 * kxGlyphIcon asks kxGlyphPixmap for glyph 0 and, where GlyphCount reports two, for glyph 1, at
 * each ratio. GlyphCount also bounds the index, so an unknown name yields a null pixmap.
 */
#include "kxPluginCfgGlyphs.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

#include <cmath>

namespace kx {

namespace {

constexpr int kGlyphSize = 16;

// How many 16x16 glyphs lie side by side in the picture.
int GlyphCount(const QString &name)
{
    if (name == KXPH_LOCK)
        return 1;
    if (name == KXPH_BTNADD || name == KXPH_BTNREM)
        return 2;
    return 0;
}

} // namespace

QPixmap kxGlyphPixmap(const QString &aName, int aIndex, qreal aDevicePixelRatio)
{
    const int count = GlyphCount(aName);
    // Written as a negated comparison so that a NaN ratio is refused too.
    if (aIndex < 0 || aIndex >= count || !(aDevicePixelRatio > 0))
        return QPixmap();
    QSvgRenderer renderer(QStringLiteral(":/kxPluginHost/%1.svg").arg(aName));
    if (!renderer.isValid())
        return QPixmap();
    // Rounded up so that a fractional ratio loses no pixels: 1.1 gives 17.6 and thus 18.
    const int side = int(std::ceil(kGlyphSize * aDevicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Draw the whole strip shifted so that glyph aIndex covers the image.
        painter.scale(side / qreal(kGlyphSize), side / qreal(kGlyphSize));
        // For glyph 1 of 2 the strip spans x from -16 to 16, so its right half fills the image.
        renderer.render(&painter, QRectF(-kGlyphSize * aIndex, 0, kGlyphSize * count, kGlyphSize));
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(aDevicePixelRatio);
    return pixmap;
}

QIcon kxGlyphIcon(const QString &aName)
{
    QIcon icon;
    QList<qreal> ratios{1.0, 2.0};
    if (const QScreen *screen = QGuiApplication::primaryScreen(); screen && !ratios.contains(screen->devicePixelRatio()))
        ratios.append(screen->devicePixelRatio());
    for (qreal ratio : ratios) {
        icon.addPixmap(kxGlyphPixmap(aName, 0, ratio), QIcon::Normal);
        if (GlyphCount(aName) > 1)
            icon.addPixmap(kxGlyphPixmap(aName, 1, ratio), QIcon::Disabled);
    }
    return icon;
}

} // namespace kx
