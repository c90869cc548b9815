#pragma once
/// \file
/// The configuration panel's pictures: the lock mark of mandatory rows and the Add and Remove
/// button glyphs. They are vector drawings embedded as resources and rendered for the pixel ratio
/// asked for, so they stay crisp on high-density screens.

#include "kxPluginHostWidgetsExport.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace kx {

/// Resource names of the pictures.
inline const QString KXPH_LOCK = QStringLiteral("KXPH_LOCK");     ///< 16x16 lock mark
inline const QString KXPH_BTNADD = QStringLiteral("KXPH_BTNADD"); ///< 32x16: Add glyph, normal and disabled
inline const QString KXPH_BTNREM = QStringLiteral("KXPH_BTNREM"); ///< 32x16: Remove glyph, normal and disabled

/// Glyph `aIndex` (16x16 logical pixels; 0 = normal, 1 = disabled for the button strips, 0 for
/// the lock) of the picture `aName`, rendered at `aDevicePixelRatio`. A null pixmap for an unknown
/// name or index.
KXPLUGINHOSTWIDGETS_EXPORT QPixmap kxGlyphPixmap(const QString &aName, int aIndex, qreal aDevicePixelRatio);
/// An icon of the picture with its normal glyph and, for the button strips, the disabled one,
/// rendered at 1x and 2x (and at the primary screen's ratio when that is another).
KXPLUGINHOSTWIDGETS_EXPORT QIcon kxGlyphIcon(const QString &aName);

} // namespace kx
