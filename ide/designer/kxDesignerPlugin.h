/*
 * Holds the descriptions Qt Designer reads to list and create custom widgets. The collection is
 * the object Designer loads, and it hands out a list of descriptors filled in its constructor.
 * Apart from its initialized flag, a descriptor answers from values fixed when it is built and
 * leaves creation to a stored factory, so a further widget needs another descriptor, not another
 * class.
 */
#pragma once
// The library's widgets in Qt Designer's widget box, group "Kex Moor": the plugin configuration
// panel, the link label and the short path label.

#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <QIcon>
#include <QObject>

#include <functional>

namespace kx {

/// One widget as Designer lists it.
class TkxDesignerWidget : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_INTERFACES(QDesignerCustomWidgetInterface)
public:
    using Factory = std::function<QWidget *(QWidget *)>;
    TkxDesignerWidget(const QString &className, const QString &includeFile, const QIcon &icon,
                      const QString &toolTip, const QSize &size, Factory factory, QObject *parent);

    QString name() const override { return FClassName; }
    QString group() const override { return QStringLiteral("Kex Moor"); }
    QIcon icon() const override { return FIcon; }
    QString toolTip() const override { return FToolTip; }
    QString whatsThis() const override { return FToolTip; }
    QString includeFile() const override { return FIncludeFile; }
    // False keeps Designer from treating the widget as a place for child widgets.
    bool isContainer() const override { return false; }
    QWidget *createWidget(QWidget *parent) override { return FFactory(parent); }
    QString domXml() const override;
    // Only reports whether initialize has run; createWidget does not depend on it.
    bool isInitialized() const override { return FInitialized; }
    void initialize(QDesignerFormEditorInterface *) override { FInitialized = true; }

private:
    QString FClassName;
    QString FIncludeFile;
    QIcon FIcon;
    QString FToolTip;
    QSize FSize;
    // Must hold a callable, since calling an empty std::function throws.
    Factory FFactory;
    bool FInitialized = false;
};

/// The plugin Designer loads.
class TkxPluginHostDesignerPlugin : public QObject, public QDesignerCustomWidgetCollectionInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetCollectionInterface")
    Q_INTERFACES(QDesignerCustomWidgetCollectionInterface)
public:
    explicit TkxPluginHostDesignerPlugin(QObject *parent = nullptr);
    QList<QDesignerCustomWidgetInterface *> customWidgets() const override { return FWidgets; }

private:
    // Pointers only; the QObject parent given to each descriptor deletes it.
    QList<QDesignerCustomWidgetInterface *> FWidgets;
};

} // namespace kx
