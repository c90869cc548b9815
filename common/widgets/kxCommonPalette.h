#pragma once
/// \file
/// The components of the common library as a form designer lists them: one entry a component,
/// all on the palette page "Kex Moor".

#include "kxCommonWidgetsExport.h"

#include <QIcon>
#include <QList>
#include <QString>

namespace kx {

/// The palette page of the library's components.
inline constexpr const char *kxPalettePage = "Kex Moor";

/// One component on the palette.
struct TkxPaletteEntry {
    QString ClassName;               ///< "TkxLinkLabel"
    QString IncludeFile;             ///< the header a form that uses it includes ("kxLinkLabel.h")
    QString Page;                    ///< the palette page ("Kex Moor")
    QString IconFile;                ///< the icon as a Qt resource (a scalable SVG)
    const QMetaObject *MetaObject;   ///< the class
    bool IsWidget;                   ///< a visual control (else a non-visual component)

    /// The icon, drawn from IconFile at any size.
    QIcon Icon() const { return QIcon(IconFile); }
};

/// The library's components in palette order: TXMLSerializer, TShortPathLabel, TkxSystemInfo,
/// TkxTrayIcon, TkxLinkLabel.
KXCOMMONWIDGETS_EXPORT QList<TkxPaletteEntry> CommonPaletteEntries();

} // namespace kx
