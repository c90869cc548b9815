#include "kxCommonPalette.h"
#include "kxLinkLabel.h"
#include "kxPathLab.h"
#include "kxSystemInfo.h"
#include "kxTrayIcon.h"

// Q_INIT_RESOURCE declares a global function, so it is called outside the namespace.
static void InitCommonIcons()
{
    Q_INIT_RESOURCE(kxCommonIcons);
}

namespace kx {

// In a source of its own: the serializer's header and the menu model's cannot meet in one file.
const QMetaObject *XMLSerializerClass();

namespace {

TkxPaletteEntry Entry(const char *className, const char *include, const QMetaObject *meta, bool widget)
{
    return {QLatin1String(className), QLatin1String(include), QLatin1String(kxPalettePage),
            QStringLiteral(":/kxCommon/icons/") + QLatin1String(className) + QStringLiteral(".svg"), meta, widget};
}

} // namespace

QList<TkxPaletteEntry> CommonPaletteEntries()
{
    // The icons live in this library's resources; make sure they are registered even when the
    // library is linked statically.
    InitCommonIcons();
    return {
        Entry("TXMLSerializer", "XMLSerializer.h", XMLSerializerClass(), false),
        Entry("TShortPathLabel", "kxPathLab.h", &TShortPathLabel::staticMetaObject, true),
        Entry("TkxSystemInfo", "kxSystemInfo.h", &TkxSystemInfo::staticMetaObject, false),
        Entry("TkxTrayIcon", "kxTrayIcon.h", &TkxTrayIcon::staticMetaObject, false),
        Entry("TkxLinkLabel", "kxLinkLabel.h", &TkxLinkLabel::staticMetaObject, true),
    };
}

} // namespace kx
