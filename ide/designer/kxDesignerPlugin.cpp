/*
 * Supplies Qt Designer with the library's widgets. The collection's constructor takes two icons
 * from the common palette entries, renders them to pixmaps and builds one descriptor per widget,
 * each with a factory lambda. Designer reads these descriptors, and domXml gives it the form
 * fragment that sets a new widget's class, object name and starting size.
 */
#include "kxDesignerPlugin.h"

#include "kxCommonPalette.h"
#include "kxLinkLabel.h"
#include "kxPaletteGlyphs.h"
#include "kxPathLab.h"
#include "kxPluginCfgPanel.h"

namespace kx {

TkxDesignerWidget::TkxDesignerWidget(const QString &className, const QString &includeFile, const QIcon &icon,
                                     const QString &toolTip, const QSize &size, Factory factory, QObject *parent)
    : QObject(parent), FClassName(className), FIncludeFile(includeFile), FIcon(icon), FToolTip(toolTip), FSize(size),
      FFactory(std::move(factory))
{
}

QString TkxDesignerWidget::domXml() const
{
    // The object name a new widget gets: the class name without namespace and "T", first letter
    // lower case ("kx::TkxLinkLabel" -> "kxLinkLabel").
    QString object = FClassName.mid(FClassName.lastIndexOf(QLatin1Char(':')) + 1);
    // For "kx::TShortPathLabel" the text after the last colon is "TShortPathLabel", which ends as
    // "shortPathLabel". Without a colon lastIndexOf gives -1 and the whole name is kept.
    if (object.startsWith(QLatin1Char('T')))
        object.remove(0, 1);
    object[0] = object[0].toLower();
    // The two-text arg call fills %1 and %2 in one pass; the later calls each fill the lowest
    // marker left, so width must come before height.
    return QStringLiteral("<ui language=\"c++\">\n"
                          " <widget class=\"%1\" name=\"%2\">\n"
                          "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>%3</width><height>%4</height></rect></property>\n"
                          " </widget>\n"
                          "</ui>\n")
        .arg(FClassName, object)
        .arg(FSize.width())
        .arg(FSize.height());
}

namespace {

// The labels' icons are scalable pictures; the widget box shows pixmap icons only, so they are
// rendered at the palette sizes.
QIcon Rendered(const QIcon &scalable)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(scalable.pixmap(size, size));
    return icon;
}

} // namespace

TkxPluginHostDesignerPlugin::TkxPluginHostDesignerPlugin(QObject *parent) : QObject(parent)
{
    // An icon stays null when the palette has no entry of that class name; its widget is listed
    // all the same.
    QIcon linkIcon, pathIcon;
    for (const TkxPaletteEntry &e : CommonPaletteEntries()) {
        if (e.ClassName == QLatin1String("TkxLinkLabel"))
            linkIcon = Rendered(e.Icon());
        else if (e.ClassName == QLatin1String("TShortPathLabel"))
            pathIcon = Rendered(e.Icon());
    }
    // Passing this as parent ties each descriptor's lifetime to the collection; FWidgets only
    // lists the pointers.
    FWidgets << new TkxDesignerWidget(
        QStringLiteral("kx::TkxPluginConfigPanel"), QStringLiteral("kxPluginCfgPanel.h"), PluginConfigPanelGlyph(),
        QStringLiteral("Plugin configuration panel: the registrations of a plugin manager's store"), QSize(400, 200),
        [](QWidget *parent) { return new TkxPluginConfigPanel(parent); }, this);
    FWidgets << new TkxDesignerWidget(
        QStringLiteral("kx::TkxLinkLabel"), QStringLiteral("kxLinkLabel.h"), linkIcon,
        QStringLiteral("Link label: a label that opens a web address or a file"), QSize(120, 20),
        [](QWidget *parent) {
            // The form fragment carries only the geometry, so the sample text of a new label has
            // to come from the factory.
            auto *label = new TkxLinkLabel(parent);
            label->setText(QStringLiteral("TkxLinkLabel"));
            return label;
        },
        this);
    FWidgets << new TkxDesignerWidget(
        QStringLiteral("kx::TShortPathLabel"), QStringLiteral("kxPathLab.h"), pathIcon,
        QStringLiteral("Short path label: a path shortened to fit"), QSize(200, 20),
        [](QWidget *parent) {
            auto *label = new TShortPathLabel(parent);
            label->SetLongPath(QStringLiteral("/home/user/projects/plugins/ShortPathLabel.txt"));
            return label;
        },
        this);
}

} // namespace kx
