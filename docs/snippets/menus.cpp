// A host menu that plugins add their items to: the model with named items, shown in the window's
// QMenuBar, and handed to the manager.
#include <kxMenuBinding.h>
#include <kxMenus.h>
#include <kxPluginManager.h>

#include <QMainWindow>
#include <QMenuBar>

void BuildHostMenu(QMainWindow &window, kx::TComponent &form, kx::TkxPluginManager &manager)
{
    auto *menu = new kx::TMainMenu(&form);
    auto *file = new kx::TMenuItem(&form);
    file->SetName("mnuFile");  // plugins' MenuPath names this item
    file->SetCaption("&File");
    menu->Items()->Add(file);
    auto *quit = new kx::TMenuItem(&form);
    quit->SetName("mnuExit");
    quit->SetCaption("E&xit");
    quit->OnClick = [&window](kx::TObject *) { window.close(); };
    file->Add(quit);

    kx::BindMainMenu(menu, window.menuBar());       // the model shown as the window's menu bar
    manager.MenuLinkSettings()->SetMainMenu(menu);  // plugins' items are merged into it
}
