// The Qt Designer plugin loaded as Designer loads it: found through QT_PLUGIN_PATH and opened with
// QPluginLoader. Its widgets are listed in the group "Kex Moor" and created through its factory;
// a screenshot shows them with their icons.

#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPluginLoader>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Returns the first match in the order of Qt's library paths, which include the entries of
// QT_PLUGIN_PATH, or an empty string if none has the file in its "designer" subfolder.
QString FindPlugin()
{
    for (const QString &path : QCoreApplication::libraryPaths()) {
        const QString file = path + QStringLiteral("/designer/kxPluginHostdcl.so");
        if (QFile::exists(file))
            return file;
    }
    return QString();
}

TEST(DesignerPlugin, ListsAndCreatesTheWidgetsOfKexMoor)
{
    const QString file = FindPlugin();
    ASSERT_FALSE(file.isEmpty()) << "not found in the plugin paths (QT_PLUGIN_PATH="
                                 << qgetenv("QT_PLUGIN_PATH").constData() << ")";
    QPluginLoader loader(file);
    // instance() loads the library if needed and returns null on failure, with the reason in
    // errorString().
    QObject *instance = loader.instance();
    ASSERT_NE(instance, nullptr) << loader.errorString().toStdString();
    // The cast yields null if the plugin's root object does not declare this interface.
    auto *collection = qobject_cast<QDesignerCustomWidgetCollectionInterface *>(instance);
    ASSERT_NE(collection, nullptr);

    struct Expected {
        const char *name, *include, *metaClass, *object;
    };
    const Expected expected[] = {
        {"kx::TkxPluginConfigPanel", "kxPluginCfgPanel.h", "kx::TkxPluginConfigPanel", "kxPluginConfigPanel"},
        {"kx::TkxLinkLabel", "kxLinkLabel.h", "kx::TkxLinkLabel", "kxLinkLabel"},
        {"kx::TShortPathLabel", "kxPathLab.h", "kx::TShortPathLabel", "shortPathLabel"},
    };
    const QList<QDesignerCustomWidgetInterface *> widgets = collection->customWidgets();
    // The loop below indexes both lists up to 3, and the comparison is by position, so the order
    // of the widgets matters too.
    ASSERT_EQ(widgets.size(), 3);

    // Declared after the loader, so it is destroyed first and takes the created widgets, its
    // children, with it.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Kex Moor"));
    auto *grid = new QGridLayout(&window);
    for (int i = 0; i < 3; ++i) {
        QDesignerCustomWidgetInterface *w = widgets[i];
        EXPECT_EQ(w->name(), QLatin1String(expected[i].name));
        EXPECT_EQ(w->group(), "Kex Moor");
        EXPECT_EQ(w->includeFile(), QLatin1String(expected[i].include));
        EXPECT_FALSE(w->isContainer());
        // The object name is the class name without namespace and leading T, starting in lower
        // case: kx::TShortPathLabel becomes shortPathLabel.
        EXPECT_TRUE(w->domXml().contains(QStringLiteral("class=\"%1\" name=\"%2\"").arg(expected[i].name, expected[i].object)))
            << w->domXml().toStdString();
        // The palette sizes.
        for (int size : {16, 24, 32}) {
            // QIcon may return a pixmap smaller than requested, so the size check fails for an
            // icon that cannot fill the requested size.
            const QPixmap pixmap = w->icon().pixmap(size, size);
            EXPECT_EQ(pixmap.size(), QSize(size, size)) << expected[i].name;
            const QImage image = pixmap.toImage();
            int painted = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    painted += image.pixelColor(x, y).alpha() > 0;
            // More than an eighth of the pixels must be at least partly opaque, that is over 32 of
            // 256 at size 16 and over 128 of 1024 at size 32. An empty or nearly empty icon fails.
            EXPECT_GT(painted, size * size / 8) << expected[i].name << " icon at " << size;
            auto *icon = new QLabel(&window);
            icon->setPixmap(pixmap);
            // Sizes 16, 24 and 32 map to columns 0, 1 and 2, which leaves 3 and 4 for the name and
            // the widget.
            grid->addWidget(icon, i, size / 8 - 2);
        }
        QWidget *made = w->createWidget(&window);
        ASSERT_NE(made, nullptr);
        // The meta object names the real class with its namespace, so a factory that returned a
        // mere base class would be noticed.
        EXPECT_STREQ(made->metaObject()->className(), expected[i].metaClass);
        grid->addWidget(new QLabel(w->name(), &window), i, 3);
        grid->addWidget(made, i, 4);
    }
    window.resize(760, 320);
    window.show();
    const QString shot = QStringLiteral(KX_SCREENSHOT_DIR "/designer_plugin_widgets.png");
    EXPECT_TRUE(window.grab().save(shot)) << shot.toStdString();
}

} // namespace
