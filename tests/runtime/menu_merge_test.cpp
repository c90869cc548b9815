// Plugin menu items merged into a host's main menu with real plugin modules: placement by path
// and merge mode, relinking and clearing, the error trap, library plugins, unloading, and the
// adapter registry.

#include "kxMenuTestSupport.h"
#include "kxPlugin.h"
#include "kxPluginManager.h"
#include "kxPluginMenuItem.h"
#include "kxTestSupport.h"

#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

using namespace kx;
using kxtest::HostMenu;

namespace {

const QString kFixtures = QStringLiteral(KX_FIXTURE_DIR "/");
const QString kFile = QStringLiteral("File[New,Open,Exit] | Edit[Copy] | Help[About]");

// A manager with copies of the menu fixture module (each copy a distinct plugin) and a host menu.
struct MergeHost {
    kxtest::TempFolder folder;
    HostMenu host;
    TkxPluginManager manager;

    /// Registers copies named `names` (".bpl" packages, ".dll" libraries).
    explicit MergeHost(const QStringList &names)
    {
        for (const QString &name : names) {
            const bool library = name.endsWith(QLatin1String(".dll"));
            const QString file = folder.File(name);
            EXPECT_TRUE(QFile::copy(kFixtures + (library ? "MenuContribLib.dll" : "MenuContrib.bpl"), file));
            manager.RegisteredPlugins()->Add()->SetFileName(file);
        }
        manager.PluginInitSettings()->SetPluginInitMode(pimRegisterAndLoad);
    }
    TkxMenuSettings *Settings() { return manager.MenuLinkSettings(); }
    TkxPlugin *Plugin(int index) { return manager.RegisteredPlugins()->Items(index)->GetPluginEx(); }
    TMenuItem *Source(int plugin, const char *name)
    {
        return qobject_cast<TMenuItem *>(Plugin(plugin)->FindComponent(QString::fromLatin1(name)));
    }
    /// Replaces the plugin's contributions by one per (path, mode, item name).
    void Contribute(int plugin, std::initializer_list<std::tuple<QString, TkxMenuMergeMode, const char *>> entries)
    {
        TkxPluginMenuItems *items = Plugin(plugin)->MenuItems();
        items->Clear();
        for (const auto &[path, mode, name] : entries) {
            TkxPluginMenuItem *entry = items->Add();
            entry->SetMenuPath(path);
            entry->SetMergeMode(mode);
            entry->SetMenuItem(name ? Source(plugin, name) : nullptr);
        }
    }
    QString LogText() const { return manager.GetPluginEventLog()->GetLogText()->Text(); }
};

} // namespace

TEST(MenuMerge, DesignedContributionsArePlacedWhenPluginsLoad)
{
    MergeHost h({QStringLiteral("A.bpl")});
    h.Settings()->SetMainMenu(h.host.menu);
    QStringList events;
    QList<TObject *> copies;
    h.manager.OnMenuItemCreate = [&](TObject *Sender, TObject *aNewMenuItem) {
        EXPECT_EQ(Sender, &h.manager);
        events.append(QStringLiteral("manager"));
        copies.append(aNewMenuItem);
    };
    h.manager.OnAfterPluginLoad = [&](TObject *, const QString &, TkxPluginRegistration *reg) {
        reg->GetPluginEx()->OnMenuItemCreate = [&](TObject *Sender, TObject *) {
            EXPECT_EQ(Sender, h.Plugin(0));
            events.append(QStringLiteral("plugin"));
        };
    };
    h.manager.Loaded();

    EXPECT_EQ(h.host.Text(),
              "File[New,Open,*Run plugin,Exit,*Plugin Tools[*Tool A,*-,*Tool B[*B one]]] | Edit[Copy] | Help[About]");
    ASSERT_GE(events.size(), 4);
    EXPECT_EQ(events.mid(0, 4), QStringList({"plugin", "manager", "plugin", "manager"}));
    // Loaded runs LoadPlugins twice, so the copies of the first relink are gone: the last two stay.
    ASSERT_GE(copies.size(), 2);
    auto *tools = qobject_cast<TkxMenuItem *>(copies.at(copies.size() - 2));
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->Caption(), "Plugin &Tools");
    EXPECT_EQ(tools->Parent(), h.host.Item("mnuFile"));
}

struct PlacementCase {
    const char *path;
    TkxMenuMergeMode mode;
    const char *expected;  // the menu afterwards; kFile when nothing is placed
};

void PrintTo(const PlacementCase &c, std::ostream *os)
{
    *os << '"' << c.path << "\" mode " << int(c.mode);
}

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, PathAndModeSelectThePlace)
{
    const PlacementCase &c = GetParam();
    MergeHost h({QStringLiteral("A.bpl")});
    h.manager.Loaded();
    h.Contribute(0, {{QString::fromLatin1(c.path), c.mode, "mnuRun"}});
    int created = 0;
    h.manager.OnMenuItemCreate = [&](TObject *, TObject *) { ++created; };
    h.Settings()->SetMainMenu(h.host.menu);
    EXPECT_EQ(h.host.Text(), QString::fromLatin1(c.expected));
    EXPECT_EQ(created, h.host.Text() == kFile ? 0 : 1);
    if (h.host.Text() == kFile) {
        EXPECT_TRUE(h.LogText().contains(QLatin1String("not placed"))) << h.LogText().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    MenuMerge, Placement,
    ::testing::Values(
        PlacementCase{"mnuFile\\mnuOpen", mmDefault, "File[New,Open,*Run plugin,Exit] | Edit[Copy] | Help[About]"},
        PlacementCase{"mnuFile\\mnuExit", mmInsertAfter, "File[New,Open,Exit,*Run plugin] | Edit[Copy] | Help[About]"},
        PlacementCase{"mnuFile\\mnuNew", mmInsertBefore, "File[*Run plugin,New,Open,Exit] | Edit[Copy] | Help[About]"},
        PlacementCase{"mnuEdit\\mnuCopy", mmInsertAsSubMenu, "File[New,Open,Exit] | Edit[Copy[*Run plugin]] | Help[About]"},
        PlacementCase{"mnuFile\\mnuNew", mmAppend, "File[New,Open,Exit,*Run plugin] | Edit[Copy] | Help[About]"},
        PlacementCase{"mnuHelp", mmInsertBefore, "File[New,Open,Exit] | Edit[Copy] | *Run plugin | Help[About]"},
        PlacementCase{"", mmInsertAsSubMenu, "File[New,Open,Exit] | Edit[Copy] | Help[About] | *Run plugin"},
        PlacementCase{"[0]\\[2]", mmInsertBefore, "File[New,Open,*Run plugin,Exit] | Edit[Copy] | Help[About]"},
        PlacementCase{"mnuHelp\\[0]", mmDefault, "File[New,Open,Exit] | Edit[Copy] | Help[About,*Run plugin]"},
        PlacementCase{"MNUFILE\\mnuopen", mmInsertAfter, "File[New,Open,*Run plugin,Exit] | Edit[Copy] | Help[About]"},
        PlacementCase{"[x]\\[0]", mmInsertAfter, "File[New,*Run plugin,Open,Exit] | Edit[Copy] | Help[About]"},
        // No target: beyond the last item, a caption instead of a name, a partial match.
        PlacementCase{"[99]", mmInsertAsSubMenu, "File[New,Open,Exit] | Edit[Copy] | Help[About]"},
        PlacementCase{"File", mmInsertAsSubMenu, "File[New,Open,Exit] | Edit[Copy] | Help[About]"},
        PlacementCase{"mnuFile\\mnuNope", mmInsertAfter, "File[New,Open,Exit] | Edit[Copy] | Help[About]"},
        // The root takes sub-items only: the other modes place nothing and say so.
        PlacementCase{"", mmDefault, "File[New,Open,Exit] | Edit[Copy] | Help[About]"},
        PlacementCase{"", mmAppend, "File[New,Open,Exit] | Edit[Copy] | Help[About]"}));

TEST(MenuMerge, ContributionsOnOneTargetKeepTheOrderEachModeGives)
{
    MergeHost h({QStringLiteral("A.bpl")});
    h.manager.Loaded();
    // Processed first Run, then Fail: after the target they read in reverse, elsewhere in order.
    h.Contribute(0, {{"mnuFile\\mnuNew", mmInsertAfter, "mnuRun"},
                     {"mnuFile\\mnuNew", mmInsertAfter, "mnuFail"},
                     {"mnuFile\\mnuExit", mmInsertBefore, "mnuRun"},
                     {"mnuFile\\mnuExit", mmInsertBefore, "mnuFail"},
                     {"mnuEdit", mmInsertAsSubMenu, "mnuRun"},
                     {"mnuEdit", mmInsertAsSubMenu, "mnuFail"}});
    h.Settings()->SetMainMenu(h.host.menu);
    EXPECT_EQ(h.host.Text(), "File[New,*Fail,*Run plugin,Open,*Run plugin,*Fail,Exit] | "
                             "Edit[Copy,*Run plugin,*Fail] | Help[About]");
}

TEST(MenuMerge, RelinkingTwiceGivesTheSameMenuAndClearingRemovesOnlyCopies)
{
    MergeHost h({QStringLiteral("A.bpl"), QStringLiteral("B.bpl")});
    h.manager.Loaded();
    // Top-level copies too: at the root, and beside a top-level item.
    h.Contribute(0, {{"", mmInsertAsSubMenu, "mnuTools"}, {"mnuHelp", mmAppend, "mnuRun"}});
    // A copy inside a copy: B's item goes into A's copied submenu (reached by position).
    h.Contribute(1, {{"[3]\\[2]", mmInsertAsSubMenu, "mnuRun"}, {"mnuFile\\mnuOpen", mmDefault, "mnuFail"}});
    TMenuItem *open = h.host.Item("mnuOpen");
    h.Settings()->SetMainMenu(h.host.menu);
    const QString merged = h.host.Text();
    EXPECT_EQ(merged, "File[New,Open,*Fail,Exit] | Edit[Copy] | Help[About] | "
                      "*Plugin Tools[*Tool A,*-,*Tool B[*B one,*Run plugin]] | *Run plugin");
    h.Settings()->RelinkMenuItems();
    h.Settings()->RelinkMenuItems();
    EXPECT_EQ(h.host.Text(), merged);

    h.Settings()->ClearMenuItems();
    EXPECT_EQ(h.host.Text(), kFile);
    EXPECT_EQ(h.host.Item("mnuOpen"), open);
    EXPECT_EQ(open->MenuIndex(), 1);
}

TEST(MenuMerge, ACopyHasTheSourcesShapeAndPropertiesButNoNames)
{
    MergeHost h({QStringLiteral("A.bpl")});
    h.manager.Loaded();
    TMenuItem *source = h.Source(0, "mnuTools");
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    source->Bitmap()->SetImage(picture);
    source->SetTag(7);
    h.Contribute(0, {{"mnuEdit", mmInsertAsSubMenu, "mnuTools"}});
    h.Settings()->SetMainMenu(h.host.menu);

    TMenuItem *copy = h.host.Item("mnuEdit")->Items(1);
    std::function<void(TMenuItem *, TMenuItem *)> same = [&](TMenuItem *a, TMenuItem *b) {
        EXPECT_TRUE(qobject_cast<TkxMenuItem *>(b)) << b->Caption().toStdString();
        EXPECT_TRUE(b->Name().isEmpty());
        EXPECT_EQ(b->Owner(), &h.host.form);
        for (const char *p : {"Caption", "Hint", "AutoCheck", "ShortCut", "Enabled", "Visible", "Tag"})
            EXPECT_EQ(b->property(p), a->property(p)) << p;
        ASSERT_EQ(b->Count(), a->Count());
        for (int i = 0; i < a->Count(); ++i)
            same(a->Items(i), b->Items(i));
    };
    same(source, copy);

    // The picture is the copy's own: the source's later change leaves it as it was.
    EXPECT_EQ(copy->Bitmap()->Image().pixelColor(0, 0), QColor(Qt::red));
    picture.fill(Qt::blue);
    source->Bitmap()->SetImage(picture);
    EXPECT_EQ(copy->Bitmap()->Image().pixelColor(0, 0), QColor(Qt::red));
}

TEST(MenuMerge, ChoosingACopyRunsThePluginsHandlerWithTheCopyAsSender)
{
    MergeHost h({QStringLiteral("A.bpl")});
    h.Settings()->SetMainMenu(h.host.menu);
    h.manager.Loaded();
    TMenuItem *run = h.host.Item("mnuFile")->Items(2);
    ASSERT_EQ(run->Caption(), "&Run plugin");
    run->Click();
    EXPECT_EQ(h.Plugin(0)->property("clicks").toInt(), 1);
    EXPECT_EQ(h.Plugin(0)->property("lastSender").value<QObject *>(), run);
    EXPECT_TRUE(h.LogText().contains(QLatin1String("clicked &Run plugin")));

    // AutoCheck toggles the copy, not the plugin's own item.
    TMenuItem *bOne = h.host.Item("mnuFile")->Items(4)->Items(2)->Items(0);
    bOne->Click();
    EXPECT_TRUE(bOne->Checked());
    EXPECT_FALSE(h.Source(0, "mnuToolB1")->Checked());
}

TEST(MenuMerge, AnUnloadedPluginLeavesNoCopyBehind)
{
    MergeHost h({QStringLiteral("A.bpl"), QStringLiteral("B.bpl")});
    h.Settings()->SetAutoMerge(false);
    h.manager.Loaded();
    h.Contribute(1, {{"mnuHelp", mmInsertAsSubMenu, "mnuRun"}});
    h.Settings()->SetMainMenu(h.host.menu);
    QPointer<TMenuItem> copyOfA = h.host.Item("mnuFile")->Items(2);
    ASSERT_TRUE(copyOfA);

    // No relink afterwards: the copies go with the plugin's own items, B's stay.
    ASSERT_TRUE(h.manager.UnloadPlugin(h.manager.RegisteredPlugins()->Items(0)->PluginID()));
    EXPECT_FALSE(copyOfA);
    EXPECT_EQ(h.host.Text(), "File[New,Open,Exit] | Edit[Copy] | Help[About,*Run plugin]");

    // Unloading every plugin and module leaves the host's own menu.
    QString error;
    ASSERT_TRUE(h.manager.UnLoadPackages(error));
    EXPECT_EQ(h.host.Text(), kFile);
}

TEST(MenuMerge, LibraryPluginsContributeNothing)
{
    MergeHost h({QStringLiteral("Lib.dll")});
    h.Settings()->SetMainMenu(h.host.menu);
    h.manager.Loaded();
    ASSERT_TRUE(h.manager.RegisteredPlugins()->Items(0)->GetPluginLoaded());
    h.Settings()->RelinkMenuItems();
    EXPECT_EQ(h.host.Text(), kFile);

    // The library's private runtime met the menu property types while reading its form; once it
    // is unloaded, a package plugin reading the same kinds of properties must not reach its copy
    // (run alone, this test is the first in the process to use them).
    QString error;
    ASSERT_TRUE(h.manager.UnLoadPackages(error));
    const QString file = h.folder.File(QStringLiteral("A.bpl"));
    ASSERT_TRUE(QFile::copy(kFixtures + "MenuContrib.bpl", file));
    TkxPluginRegistration *package = h.manager.RegisteredPlugins()->Add();
    package->SetFileName(file);
    ASSERT_TRUE(package->LoadPackage());
    ASSERT_TRUE(package->LoadPlugin(true));
    h.Settings()->RelinkMenuItems();
    EXPECT_NE(h.host.Text(), kFile);
}

TEST(MenuMerge, WithoutAutoMergeOnlyAnExplicitRelinkMerges)
{
    MergeHost h({QStringLiteral("A.bpl")});
    h.Settings()->SetAutoMerge(false);
    h.manager.PluginInitSettings()->SetPluginInitMode(pimDisabled);
    h.Settings()->SetMainMenu(h.host.menu);
    QString error;
    ASSERT_TRUE(h.manager.LoadPackages(error)) << error.toStdString();
    EXPECT_EQ(h.host.Text(), kFile);
    h.Settings()->RelinkMenuItems();
    EXPECT_NE(h.host.Text(), kFile);
}

struct FailureCase {
    const char *name;
    const char *path;    // of the failing second contribution
    const char *source;  // its item; null for none
    const char *message;
};

class FailingContribution : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailingContribution, IsReportedToOnErrorAndStopsTheRelink)
{
    const FailureCase &c = GetParam();
    MergeHost h({QStringLiteral("A.bpl")});
    h.manager.Loaded();
    h.Contribute(0, {{"mnuFile\\mnuNew", mmDefault, "mnuRun"},
                     {QString::fromLatin1(c.path), mmDefault, c.source},
                     {"mnuEdit", mmInsertAsSubMenu, "mnuFail"}});
    TObject *sender = nullptr;
    QString text;
    h.manager.OnError = [&](TObject *Sender, const std::exception &, const QString &aText, bool &aRaise) {
        sender = Sender;
        text = aText;
        aRaise = false;
    };
    EXPECT_NO_THROW(h.Settings()->SetMainMenu(h.host.menu));
    EXPECT_EQ(sender, h.Settings());
    EXPECT_EQ(text, QString::fromLatin1(c.message));
    // The first copy stays; the one after the failure is not placed.
    EXPECT_EQ(h.host.Text(), "File[New,*Run plugin,Open,Exit] | Edit[Copy] | Help[About]");

    h.manager.OnError = nullptr;
    EXPECT_THROW(h.Settings()->RelinkMenuItems(), std::exception);
}

INSTANTIATE_TEST_SUITE_P(MenuMerge, FailingContribution,
                         ::testing::Values(FailureCase{"NoMenuItem", "mnuFile", nullptr,
                                                       "Cannot assign a nil to a TkxMenuItem"},
                                           FailureCase{"NegativePosition", "[-1]", "mnuRun",
                                                       "List index out of bounds (-1)"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MenuSettings, MainMenuTakesOnlyComponentsAnAdapterServesAndFollowsThem)
{
    MergeHost h({QStringLiteral("A.bpl")});
    h.manager.Loaded();
    TComponent button;
    h.Settings()->SetMainMenu(&button);
    EXPECT_EQ(h.Settings()->MainMenu(), nullptr);

    // Moving to a pop-up menu clears the old menu and relinks into the new one.
    h.Settings()->SetMainMenu(h.host.menu);
    EXPECT_NE(h.host.Text(), kFile);
    TComponent popupForm;
    auto *popup = new TPopupMenu(&popupForm);
    auto *file = new TMenuItem(&popupForm);
    file->SetName(QStringLiteral("mnuFile"));
    file->SetCaption(QStringLiteral("File"));
    popup->Items()->Add(file);
    auto *exit = new TMenuItem(&popupForm);
    exit->SetName(QStringLiteral("mnuExit"));
    exit->SetCaption(QStringLiteral("Exit"));
    file->Add(exit);
    h.Settings()->SetMainMenu(popup);
    EXPECT_EQ(h.host.Text(), kFile);
    EXPECT_EQ(kxtest::MenuText(popup->Items()), "File[*Run plugin,Exit,*Plugin Tools[*Tool A,*-,*Tool B[*B one]]]");

    // A destroyed menu is forgotten.
    delete popup;
    EXPECT_EQ(h.Settings()->MainMenu(), nullptr);
}

TEST(MenuSettings, TheManagersDestructionRemovesTheCopiesFromAMenuThatStays)
{
    HostMenu host;
    {
        MergeHost h({QStringLiteral("A.bpl")});
        h.Settings()->SetMainMenu(host.menu);
        h.manager.Loaded();
        EXPECT_NE(host.Text(), kFile);
    }
    EXPECT_EQ(host.Text(), kFile);
}

TEST(MenuSettings, AMenuAssignedWhileTheManagerIsLoadedGetsCopiesOnlyFromALaterRelink)
{
    MergeHost h({QStringLiteral("A.bpl")});
    h.manager.PluginInitSettings()->SetPluginInitMode(pimDisabled);
    QString error;
    ASSERT_TRUE(h.manager.LoadPackages(error));
    h.manager.BeginLoading();
    h.Settings()->SetMainMenu(h.host.menu);
    EXPECT_EQ(h.Settings()->MainMenu(), h.host.menu);
    EXPECT_EQ(h.host.Text(), kFile);
    h.manager.Loaded();
    h.Settings()->RelinkMenuItems();
    EXPECT_NE(h.host.Text(), kFile);
}

// ---- adapters ---------------------------------------------------------------------------------

namespace {
class TMyMainMenu : public TMainMenu {
    Q_OBJECT
public:
    using TMainMenu::TMainMenu;
};
class TToolBar : public TComponent {
    Q_OBJECT
public:
    using TComponent::TComponent;
};
template <typename Served>
class TTestAdapter : public TkxCustomMenuLinkAdapter {
public:
    using TkxCustomMenuLinkAdapter::TkxCustomMenuLinkAdapter;
    TObject *AddItem(const QString &, TkxPluginMenuItem *) override { return nullptr; }
    void ClearItems() override {}
    static TClass GetMenuClass() { return &Served::staticMetaObject; }
};
class TMyMenuAdapter : public TTestAdapter<TMyMainMenu> {
    Q_OBJECT
public:
    using TTestAdapter::TTestAdapter;
};
class TToolBarAdapter : public TTestAdapter<TToolBar> {
    Q_OBJECT
public:
    using TTestAdapter::TTestAdapter;
};
} // namespace

TEST(MenuAdapters, TheRegistryFindsTheFirstAdapterServingAClassOrAnAncestor)
{
    const auto standard = TkxCustomMenuLinkAdapterClass::Of<TkxMenuLinkAdapter>();
    TMainMenu mainMenu;
    TPopupMenu popup;
    TMyMainMenu mine;
    TToolBar toolBar;
    EXPECT_EQ(kxFindMenuAdapter(&mainMenu), standard);
    EXPECT_EQ(kxFindMenuAdapter(&popup), standard);
    EXPECT_FALSE(kxFindMenuAdapter(&toolBar));
    EXPECT_FALSE(kxFindMenuAdapter(nullptr));

    // An adapter for a TMenu descendant comes after the standard one and is not chosen.
    const auto myAdapter = TkxCustomMenuLinkAdapterClass::Of<TMyMenuAdapter>();
    kxRegisterMenuAdapter(myAdapter);
    EXPECT_EQ(kxFindMenuAdapter(&mine), standard);
    kxUnRegisterMenuAdapter(myAdapter);

    // Registered twice, unregistered once: gone.
    const auto toolBarAdapter = TkxCustomMenuLinkAdapterClass::Of<TToolBarAdapter>();
    kxRegisterMenuAdapter(toolBarAdapter);
    kxRegisterMenuAdapter(toolBarAdapter);
    EXPECT_EQ(kxFindMenuAdapter(&toolBar), toolBarAdapter);
    EXPECT_EQ(kxFindMenuAdapter(&toolBar).Create(&toolBar)->Menu(), &toolBar);
    kxUnRegisterMenuAdapter(toolBarAdapter);
    EXPECT_FALSE(kxFindMenuAdapter(&toolBar));
    kxUnRegisterMenuAdapter(toolBarAdapter);  // not listed: accepted
}

TEST(MenuAdapters, ACopyGoesWithItsSourceWhateverTheirOwners)
{
    HostMenu host;
    TMenuItem *about = host.Item("mnuAbout");
    about->OnClick = [](QObject *) {};
    // Owned by the same form as its source: it hears of it all the same.
    QPointer<TkxMenuItem> copy = TkxMenuLinkAdapter::CopyMenuItemTree(&host.form, about);
    host.Item("mnuFile")->Add(copy);
    EXPECT_EQ(copy->Source(), about);
    delete about;
    EXPECT_FALSE(copy);
    EXPECT_EQ(host.Text(), "File[New,Open,Exit] | Edit[Copy] | Help");

    // A copy made for another form, whose source goes first, is freed and leaves that form.
    TComponent other;
    QPointer<TkxMenuItem> elsewhere = TkxMenuLinkAdapter::CopyMenuItemTree(&other, host.Item("mnuCopy"));
    EXPECT_EQ(other.ComponentCount(), 1);
    delete host.Item("mnuCopy");
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(other.ComponentCount(), 0);
}

TEST(MenuAdapters, TheStandardAdapterRefusesAComponentThatIsNoMenu)
{
    TToolBar toolBar;
    TkxMenuLinkAdapter adapter(&toolBar);
    EXPECT_THROW(adapter.ClearItems(), EInvalidCast);
}

namespace {
// A menu component whose adapter fails to remove the copies while `failing` is set.
class TFragileMenu : public TComponent {
    Q_OBJECT
public:
    using TComponent::TComponent;
    static inline bool failing = false;
};
class TFragileMenuAdapter : public TTestAdapter<TFragileMenu> {
    Q_OBJECT
public:
    using TTestAdapter::TTestAdapter;
    void ClearItems() override
    {
        if (TFragileMenu::failing)
            throw EMenuError(QStringLiteral("the menu is locked"));
    }
};
} // namespace

// An adapter that raises while the copies are removed neither ends the process from a destructor
// nor leaves the settings holding a menu whose removal they no longer hear of.
TEST(MenuAdapters, AFailureToRemoveCopiesIsLoggedInDestructorsAndKeepsTheMenuLinked)
{
    const auto fragile = TkxCustomMenuLinkAdapterClass::Of<TFragileMenuAdapter>();
    kxRegisterMenuAdapter(fragile);
    TFragileMenu::failing = true;
    QStringList log;
    {
        auto *menu = new TFragileMenu(nullptr);
        TFragileMenu other;
        TkxPluginManager manager;
        manager.OnEventLogMessage = [&](TObject *, const QString &, const QString &message) { log.append(message); };
        manager.MenuLinkSettings()->SetMainMenu(menu);
        ASSERT_EQ(manager.MenuLinkSettings()->MainMenu(), menu);

        EXPECT_THROW(manager.MenuLinkSettings()->SetMainMenu(&other), EMenuError);
        EXPECT_EQ(manager.MenuLinkSettings()->MainMenu(), menu);
        delete menu;  // the manager still hears of it
        EXPECT_EQ(manager.MenuLinkSettings()->MainMenu(), nullptr);

        // Settings of no manager, and then the manager itself, go while the adapter raises.
        auto *settings = new TkxMenuSettings;
        settings->SetMainMenu(&other);
        delete settings;
        manager.MenuLinkSettings()->SetMainMenu(&other);
    }
    EXPECT_EQ(log, QStringList{QStringLiteral("The plugins' menu items could not be removed from the menu: the menu is locked")});
    TFragileMenu::failing = false;
    kxUnRegisterMenuAdapter(fragile);
}

#include "menu_merge_test.moc"
