// Plugin menu items in a real QMainWindow on an X server: merged into a main menu bound to the
// window's menu bar, and into a menu bar made with Qt alone. The tests open the merged menus, save
// screenshots of them, and choose copies by shortcut and by QAction::trigger.

#include "kxMenuBinding.h"
#include "kxMenuTestSupport.h"
#include "kxPlugin.h"
#include "kxPluginManager.h"
#include "kxQtMenuLink.h"
#include "kxTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace kx;

namespace {

const QString kFixtures = QStringLiteral(KX_FIXTURE_DIR "/");

struct Window {
    QMainWindow window;
    Window()
    {
        window.setWindowTitle(QStringLiteral("kx menu host"));
        window.setCentralWidget(new QLabel(QStringLiteral("Plugin menu items merged into the host's menu")));
        window.resize(560, 360);
        window.move(0, 0);
    }
    bool Show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    /// Clicks the menu bar entry and waits until its menu is open.
    bool Open(QAction *entry)
    {
        QMenuBar *bar = window.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(entry).center());
        return kxtest::WaitUntil([&] { return entry->menu() && entry->menu()->isVisible(); }, 5000);
    }
    /// Saves what the screen shows around the window (menus are windows of their own).
    void Screenshot(const QString &name)
    {
        const QPixmap shot = window.screen()->grabWindow(0, 0, 0, window.width(), window.height());
        EXPECT_TRUE(shot.save(QStringLiteral(KX_SCREENSHOT_DIR "/") + name));
    }
};

struct Plugins {
    kxtest::TempFolder folder;
    TkxPluginManager manager;
    Plugins()
    {
        const QString file = folder.File(QStringLiteral("Tools.bpl"));
        EXPECT_TRUE(QFile::copy(kFixtures + "MenuContrib.bpl", file));
        manager.RegisteredPlugins()->Add()->SetFileName(file);
        manager.PluginInitSettings()->SetPluginInitMode(pimRegisterAndLoad);
    }
    TkxPlugin *Plugin() { return manager.RegisteredPlugins()->Items(0)->GetPluginEx(); }
    int Clicks() { return Plugin()->property("clicks").toInt(); }
    QObject *LastSender() { return Plugin()->property("lastSender").value<QObject *>(); }
};

} // namespace

TEST(MenuWindow, CopiesInTheMainMenuRunThePluginByShortcutAndByTrigger)
{
    Window w;
    kxtest::HostMenu host;
    TMenuBinding *binding = BindMainMenu(host.menu, w.window.menuBar());
    Plugins p;
    p.manager.MenuLinkSettings()->SetMainMenu(host.menu);
    p.manager.Loaded();
    ASSERT_TRUE(w.Show());

    TMenuItem *file = host.Item("mnuFile");
    TMenuItem *run = file->Items(2);
    TMenuItem *tools = file->Items(4);
    ASSERT_EQ(run->Caption(), "&Run plugin");
    ASSERT_EQ(tools->Caption(), "Plugin &Tools");

    // By its shortcut, typed into the window.
    QTest::keyClick(&w.window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(p.Clicks(), 1);
    EXPECT_EQ(p.LastSender(), run);

    // By QAction::trigger on the copy's action, two levels down.
    TMenuItem *toolA = tools->Items(0);
    binding->ActionOf(toolA)->trigger();
    EXPECT_EQ(p.Clicks(), 2);
    EXPECT_EQ(p.LastSender(), toolA);

    // The opened menus, for the eye: File with the copies, and the copied submenu.
    ASSERT_TRUE(w.Open(binding->ActionOf(file)));
    QMenu *fileMenu = binding->SubMenuOf(file);
    fileMenu->setActiveAction(binding->ActionOf(tools));
    QTest::keyClick(fileMenu, Qt::Key_Right);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return binding->SubMenuOf(tools)->isVisible(); }, 5000));
    binding->SubMenuOf(tools)->setActiveAction(binding->ActionOf(toolA));
    QTest::qWait(50);
    w.Screenshot(QStringLiteral("menu_merged_main_menu.png"));

    // Chosen with the keyboard in the open menu: the highlighted Tool A.
    QTest::keyClick(binding->SubMenuOf(tools), Qt::Key_Return);
    EXPECT_EQ(p.Clicks(), 3);
    EXPECT_FALSE(fileMenu->isVisible());

    // Unloading the plugin takes its copies (and their actions) out of the open window.
    ASSERT_TRUE(p.manager.UnloadPlugin(p.manager.RegisteredPlugins()->Items(0)->PluginID()));
    EXPECT_EQ(host.Text(), "File[New,Open,Exit] | Edit[Copy] | Help[About]");
    EXPECT_EQ(binding->SubMenuOf(file)->actions().size(), 3);
}

TEST(MenuWindow, AMenuBarMadeWithQtAloneTakesCopiesThroughItsAdapter)
{
    Window w;
    // As Qt Designer makes it: named menus and actions, no menu model.
    QMenuBar *bar = w.window.menuBar();
    QMenu *menuFile = bar->addMenu(QStringLiteral("&File"));
    menuFile->setObjectName(QStringLiteral("mnuFile"));
    menuFile->addAction(QStringLiteral("&New"))->setObjectName(QStringLiteral("actionNew"));
    QAction *exit = menuFile->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("mnuExit"));
    bar->addMenu(QStringLiteral("&Help"))->setObjectName(QStringLiteral("menuHelp"));

    TkxQtMenuBar wrapper(nullptr, bar);
    Plugins p;
    p.manager.MenuLinkSettings()->SetMainMenu(&wrapper);
    ASSERT_EQ(p.manager.MenuLinkSettings()->MainMenu(), &wrapper);
    QList<TObject *> created;
    p.manager.OnMenuItemCreate = [&](TObject *, TObject *copy) { created.append(copy); };
    p.manager.Loaded();
    ASSERT_TRUE(w.Show());

    auto texts = [](const QWidget *widget) {
        QStringList list;
        for (const QAction *a : widget->actions())
            list.append(a->isSeparator() ? QStringLiteral("-") : a->text());
        return list.join(QLatin1Char(','));
    };
    EXPECT_EQ(texts(menuFile), "&New,&Run plugin,E&xit,Plugin &Tools");
    auto *run = qobject_cast<QAction *>(created.at(created.size() - 1));
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(TkxQtMenuLinkAdapter::IsCopy(run));
    QAction *tools = menuFile->actions().at(3);
    ASSERT_NE(tools->menu(), nullptr);
    EXPECT_EQ(texts(tools->menu()), "Tool &A,-,Tool &B");

    QTest::keyClick(&w.window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(p.Clicks(), 1);
    EXPECT_EQ(p.LastSender(), run);
    tools->menu()->actions().at(0)->trigger();
    EXPECT_EQ(p.Clicks(), 2);

    ASSERT_TRUE(w.Open(menuFile->menuAction()));
    menuFile->setActiveAction(tools);
    QTest::keyClick(menuFile, Qt::Key_Right);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return tools->menu()->isVisible(); }, 5000));
    QTest::qWait(50);
    w.Screenshot(QStringLiteral("menu_merged_qt_menu_bar.png"));
    QTest::keyClick(tools->menu(), Qt::Key_Escape);
    QTest::keyClick(menuFile, Qt::Key_Escape);

    // Relinking twice gives the same menu; clearing leaves the host's own actions.
    p.manager.MenuLinkSettings()->RelinkMenuItems();
    p.manager.MenuLinkSettings()->RelinkMenuItems();
    EXPECT_EQ(texts(menuFile), "&New,&Run plugin,E&xit,Plugin &Tools");
    p.manager.MenuLinkSettings()->ClearMenuItems();
    EXPECT_EQ(texts(menuFile), "&New,E&xit");
    EXPECT_EQ(menuFile->actions().at(1), exit);

    // Copies go with the plugin that made them.
    p.manager.MenuLinkSettings()->RelinkMenuItems();
    QPointer<QAction> copy = menuFile->actions().at(1);
    ASSERT_TRUE(p.manager.UnloadPlugin(p.manager.RegisteredPlugins()->Items(0)->PluginID()));
    EXPECT_EQ(texts(menuFile), "&New,E&xit");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(copy);
}

TEST(MenuWindow, TheWrapperTakesOnlyQtMenus)
{
    QLabel label;
    EXPECT_THROW(TkxQtMenuBar(nullptr, &label), EInvalidCast);
    QMenu menu;
    TkxQtMenuBar wrapper(nullptr, &menu);
    EXPECT_EQ(kxFindMenuAdapter(&wrapper), TkxCustomMenuLinkAdapterClass::Of<TkxQtMenuLinkAdapter>());
}
