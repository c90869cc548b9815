// kxdesk: the desktop host. It loads the plugins of a store, merges their menu items into its menu
// bar, and lets the user start and stop them, run their commands, send them messages and change
// their settings.
//
//   kxdesk [--folder MASK | --ini FILE | --registry KEY] [--plugins DIR]
//
// Without a store option it reads the plugin folder next to the program. A new INI file is
// created with the modules of the plugin folder.

#include "DeskHost.h"
#include "DeskWindow.h"

#include "kxApplication.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kxdesk::StoreOptions store;
    QString error;
    if (!kxdesk::ParseStoreOptions(app.arguments().mid(1), store, error)) {
        std::fprintf(stderr, "kxdesk: %s\nUsage: kxdesk [--folder MASK | --ini FILE | --registry KEY] [--plugins DIR]\n",
                     qPrintable(error));
        return 2;
    }
    kxdesk::DeskWindow window(store);
    kx::Application().SetMainForm(&window);
    window.show();
    return app.exec();
}
