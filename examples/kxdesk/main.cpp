// kxdesk: the desktop host. It loads the plugins of a store, merges their menu items into its menu
// bar, and lets the user start and stop them, run their commands, send them messages and change
// their settings.
//
//   kxdesk [--folder MASK | --ini FILE | --registry KEY] [--plugins DIR] [--quit-after SECONDS]
//
// Without a store option it reads the plugin folder next to the program. A new INI file is
// created with the modules of the plugin folder. Errors show in the window and on stderr; the exit
// code is 1 when the start-up did not do what was asked (a store named that cannot be read, a
// plugin that does not load).

#include "DeskHost.h"
#include "DeskWindow.h"

#include "kxApplication.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const qsizetype quitAfter = args.indexOf(QStringLiteral("--quit-after"));
    if (quitAfter >= 0 && quitAfter + 1 < args.size()) {
        QTimer::singleShot(args.at(quitAfter + 1).toInt() * 1000, &app, &QApplication::quit);
        args.remove(quitAfter, 2);
    }
    kxdesk::StoreOptions store;
    QString error;
    if (!kxdesk::ParseStoreOptions(args, store, error)) {
        std::fprintf(stderr,
                     "kxdesk: %s\nUsage: kxdesk [--folder MASK | --ini FILE | --registry KEY] [--plugins DIR] "
                     "[--quit-after SECONDS]\n",
                     qPrintable(error));
        return 2;
    }
    kxdesk::DeskWindow window(store);
    kx::Application().SetMainForm(&window);
    window.show();
    const int code = app.exec();
    // What was asked at start-up and did not happen (the user saw why in the window and on stderr).
    return code != 0 ? code : window.StartupFailed() ? 1 : 0;
}
