// Relinking the menu contributions of 50 plugins (20 each, every one a submenu of 3 items: 1000
// copies of 4 items) into a host main menu shown in a QMenuBar, against building the same QMenu
// and QAction tree directly in Qt. Each iteration also removes what the previous one built.

#include "kxMenuBinding.h"
#include "kxPlugin.h"
#include "kxPluginManager.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Compares two ways of rebuilding one menu tree. Host sets up a bound main menu, loads one module
// copy per plugin and registers every contribution before the menu is handed to the manager, so
// the first benchmark only has to ask for a relink. The second keeps its own window and rebuilds
// its QMenus by hand. The Host is shared through TheHost and needs a live QApplication, which is
// why main creates the application first and releases the Host last.
constexpr int kPlugins = 50;
constexpr int kContributions = 20;
constexpr int kSubItems = 3;
constexpr int kHostMenus = 10;

// Supplies both the names of the host's top menus and the contributions' menu paths, so the two
// cannot drift apart.
QString HostMenuName(int k)
{
    return QStringLiteral("mnuHost%1").arg(k);
}

// Member order matters: menu is constructed from form, and destruction runs in reverse, so the
// manager goes before the form, the window and the folder holding the module files.
struct Host {
    QTemporaryDir folder;
    QMainWindow window;
    kx::TComponent form;
    kx::TMainMenu *menu = new kx::TMainMenu(&form);
    kx::TkxPluginManager manager;

    Host()
    {
        for (int k = 0; k < kHostMenus; ++k) {
            auto *top = new kx::TMenuItem(&form);
            top->SetName(HostMenuName(k));
            top->SetCaption(QStringLiteral("Menu &%1").arg(k));
            menu->Items()->Add(top);
            for (int s = 0; s < 2; ++s) {
                auto *own = new kx::TMenuItem(&form);
                own->SetCaption(QStringLiteral("Host item %1").arg(s));
                top->Add(own);
            }
        }
        // Bound before any contribution exists, so later linking works on a menu that is already
        // attached to the menu bar.
        kx::BindMainMenu(menu, window.menuBar());
        for (int p = 0; p < kPlugins; ++p) {
            // Every registration gets a file of its own, Bench0.bpl to Bench49.bpl, instead of one
            // path registered fifty times.
            const QString file = folder.filePath(QStringLiteral("Bench%1.bpl").arg(p));
            QFile::copy(QStringLiteral(KX_BENCH_MODULE_DIR "/BenchPkg.bpl"), file);
            manager.RegisteredPlugins()->Add()->SetFileName(file);
        }
        manager.MenuLinkSettings()->SetAutoMerge(false);
        // Has to be set before Loaded(), because the loop after it takes a plugin object from
        // every registration.
        manager.PluginInitSettings()->SetPluginInitMode(kx::pimRegisterAndLoad);
        manager.Loaded();
        // Every plugin contributes 20 submenus of 3 items, spread over the host's menus.
        for (int p = 0; p < kPlugins; ++p) {
            kx::TkxPlugin *plugin = manager.RegisteredPlugins()->Items(p)->GetPluginEx();
            auto *source = new kx::TPopupMenu(plugin);
            for (int c = 0; c < kContributions; ++c) {
                auto *item = new kx::TMenuItem(plugin);
                item->SetCaption(QStringLiteral("Plugin %1 item &%2").arg(p).arg(c));
                source->Items()->Add(item);
                for (int s = 0; s < kSubItems; ++s) {
                    auto *sub = new kx::TMenuItem(plugin);
                    sub->SetCaption(QStringLiteral("Command %1").arg(s));
                    sub->SetHint(QStringLiteral("Runs command %1").arg(s));
                    sub->OnClick = [](QObject *) {};
                    item->Add(sub);
                }
                kx::TkxPluginMenuItem *entry = plugin->MenuItems()->Add();
                // Plugin 3, contribution 7 gives 67 % 10 = 7, so mnuHost7. As 20 is a multiple of
                // 10, each plugin puts two submenus in every host menu, 100 per menu in total.
                entry->SetMenuPath(HostMenuName((p * kContributions + c) % kHostMenus));
                entry->SetMergeMode(kx::mmInsertAsSubMenu);
                entry->SetMenuItem(item);
            }
        }
        manager.MenuLinkSettings()->SetMainMenu(menu);
    }
};

// Made on first use and destroyed before the application object (its window needs it).
std::unique_ptr<Host> gHost;

Host &TheHost()
{
    if (!gHost)
        gHost = std::make_unique<Host>();
    return *gHost;
}

void BM_RelinkIntoBoundMenu(benchmark::State &state)
{
    // The first call builds the whole Host here, outside the timed loop.
    Host &h = TheHost();
    for (auto _ : state)
        h.manager.MenuLinkSettings()->RelinkMenuItems();
    // 50 * 20 * (1 + 3) = 4000 items, counting each submenu and its three entries.
    state.counters["copies"] = kPlugins * kContributions * (1 + kSubItems);
}

// The same tree built straight into the menu bar's QMenus: each iteration deletes the previous
// tree and builds it again.
void BM_DirectQActionTree(benchmark::State &state)
{
    QMainWindow window;
    std::vector<QMenu *> hostMenus;
    for (int k = 0; k < kHostMenus; ++k) {
        QMenu *menu = window.menuBar()->addMenu(QStringLiteral("Menu &%1").arg(k));
        menu->addAction(QStringLiteral("Host item 0"));
        menu->addAction(QStringLiteral("Host item 1"));
        hostMenus.push_back(menu);
    }
    std::vector<QMenu *> built;
    // Reserved up front so that push_back does not reallocate inside the timed loop.
    built.reserve(kPlugins * kContributions);
    for (auto _ : state) {
        // The list is empty on the first iteration, which therefore only builds. Deleting a QMenu
        // also removes its menuAction from the host menu and deletes the actions parented to it.
        for (QMenu *menu : built)
            delete menu;
        built.clear();
        for (int p = 0; p < kPlugins; ++p) {
            for (int c = 0; c < kContributions; ++c) {
                QMenu *host = hostMenus[size_t((p * kContributions + c) % kHostMenus)];
                // Parented to the host menu, so the tree left by the last iteration is destroyed
                // together with the window.
                auto *sub = new QMenu(host);
                sub->setTitle(QStringLiteral("Plugin %1 item &%2").arg(p).arg(c));
                for (int s = 0; s < kSubItems; ++s) {
                    auto *action = new QAction(QStringLiteral("Command %1").arg(s), sub);
                    action->setStatusTip(QStringLiteral("Runs command %1").arg(s));
                    // Matches the empty OnClick handler on the plugin side, so both trees carry
                    // one handler per entry.
                    QObject::connect(action, &QAction::triggered, action, [] {});
                    sub->addAction(action);
                }
                host->addAction(sub->menuAction());
                built.push_back(sub);
            }
        }
    }
    state.counters["copies"] = kPlugins * kContributions * (1 + kSubItems);
}

} // namespace

BENCHMARK(BM_RelinkIntoBoundMenu)->Name("Menu/Relink50x20/IntoBoundMainMenu")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectQActionTree)->Name("Menu/Relink50x20/DirectQActionTree")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must happen before QApplication is constructed, which picks the platform then; a value
    // already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Explicit because a global would otherwise be destroyed only after main returns, when the
    // local app is already gone.
    gHost.reset();
    return 0;
}
