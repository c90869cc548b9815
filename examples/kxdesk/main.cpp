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
#include "kxCommandLine.h"

#include <QApplication>
#include <QTimer>

namespace {

void Describe(kx::cli::TCommandLine &line)
{
    line.Parser().addOptions({
        {"folder", "Read the modules of a folder, e.g. /opt/app/plugins/*.bpl;*.dll.", "mask"},
        {"ini", "Keep the registrations in an INI file (created with the modules of the plugin folder when it "
                "does not exist).", "file"},
        {"registry", "Read the registrations under a registry key, e.g. HKEY_CURRENT_USER\\Software\\MyApp\\Plugins.",
         "key"},
        {"plugins", "The folder the modules live in (default: plugins/ beside the program, or the build tree's "
                    "plugins/).", "dir"},
        {"quit-after", "Close after that many seconds.", "seconds"},
    });
}

} // namespace

int main(int argc, char **argv)
{
    kx::cli::TCommandLine line(QStringLiteral("kxdesk"),
                               QStringLiteral("The desktop host: loads the plugins of a store and lets you start and "
                                              "stop them, run their commands, send them messages and change their "
                                              "settings."));
    Describe(line);
    if (const auto done = line.ParseEarly(argc, argv))
        return *done;
    QApplication app(argc, argv);
    if (const auto done = line.Parse(app.arguments()))
        return *done;
    // The store options in the order given (the last store option wins), and what was not an
    // option, for the store's own checks.
    QStringList args;
    for (const auto &[name, value] : line.OrderedOptions()) {
        if (name == QLatin1String("quit-after")) {
            QTimer::singleShot(value.toInt() * 1000, &app, &QApplication::quit);
            continue;
        }
        args << QStringLiteral("--") + name << value;
    }
    args << line.Parser().positionalArguments();
    kxdesk::StoreOptions store;
    QString error;
    if (!kxdesk::ParseStoreOptions(args, store, error))
        return line.UsageError(error);
    kxdesk::DeskWindow window(store);
    kx::Application().SetMainForm(&window);
    window.show();
    const int code = app.exec();
    // What was asked at start-up and did not happen (the user saw why in the window and on stderr).
    return code != 0 ? code : window.StartupFailed() ? 1 : 0;
}
