// kxhost: a command-line host for kx Plugin Host. It registers plugin modules (given as files or
// found in a plugin folder), loads them in dependency order, starts them, prints what happened,
// and runs the actions given on the command line in order.

#include "HostCommands.h"
#include "HostMenu.h"

#include "kxPluginManager.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

const char kUsage[] =
    "Usage: kxhost [options] [module files...] [actions...]\n"
    "\n"
    "Registrations:\n"
    "  --folder MASK        register the modules of a folder, e.g. /opt/app/plugins/*.bpl;*.dll\n"
    "  --registry KEY       register the entries under a registry key, e.g.\n"
    "                       HKEY_CURRENT_USER\\Software\\MyApp\\Plugins (hive files in $KX_REGISTRY_DIR)\n"
    "  --ini FILE           register the [PLUGIN.*] sections of an INI file\n"
    "  module files         register these module files (.dll: library, else package)\n"
    "Options:\n"
    "  --ignore-errors      report loading errors and go on with what loaded\n"
    "  --crash-guard        note each plugin step in a file; a plugin that took the host down\n"
    "                       last time is left out of the next start-up\n"
    "  --quiet              print only what the actions print\n"
    "Actions (run in the order given, after start-up):\n"
    "  --start P  --stop P  --restart P  --pause P  --continue P\n"
    "  --load P  --unload P  --unregister P\n"
    "  --commands P                     list the commands of plugin P\n"
    "  --exec P COMMAND [NAME=VALUE...] execute a command and print its output parameters\n"
    "  --send P MESSAGE [TEXT...]       send a message and print the answer\n"
    "  --post P MESSAGE [TEXT...]       post a message and wait until it is delivered\n"
    "  --status                         print the plugin states, load/create/start times and last errors\n"
    "  --log                            print the event log\n"
    "  --menu                           print the host's main menu with the plugins' items merged\n"
    "  --write-plg P                    write the .plg settings file beside P's module\n"
    "P is a plugin identifier, a module file name or a module name without extension.\n";

const QStringList kActions = {"start", "stop", "restart", "pause", "continue", "load", "unload", "unregister",
                              "commands", "exec", "send", "post", "status", "log", "write-plg", "menu"};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QString folder;
    QString registryKey;
    QString iniFile;
    QStringList modules;
    QList<kxhost::Action> actions;
    bool ignoreErrors = false;
    bool crashGuard = false;
    bool quiet = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << kUsage;
            return 0;
        }
        if (a == QLatin1String("--folder")) {
            if (++i >= args.size()) {
                err << "kxhost: --folder needs a mask\n";
                return 2;
            }
            folder = args[i];
        } else if (a == QLatin1String("--registry") || a == QLatin1String("--ini")) {
            if (++i >= args.size()) {
                err << "kxhost: " << a << " needs a location\n";
                return 2;
            }
            (a == QLatin1String("--registry") ? registryKey : iniFile) = args[i];
        } else if (a == QLatin1String("--ignore-errors")) {
            ignoreErrors = true;
        } else if (a == QLatin1String("--crash-guard")) {
            crashGuard = true;
        } else if (a == QLatin1String("--quiet")) {
            quiet = true;
        } else if (a.startsWith(QLatin1String("--")) && kActions.contains(a.mid(2))) {
            kxhost::Action action{a.mid(2), {}};
            while (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
                action.args.append(args[++i]);
            actions.append(action);
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "kxhost: unknown option " << a << "\n\n" << kUsage;
            return 2;
        } else {
            modules.append(a);
        }
    }

    int exitCode = 0;
    try {
        // The host's form: its main menu receives the plugins' menu items when they load.
        kx::TComponent form;
        kx::TMainMenu *mainMenu = kxhost::BuildHostMenu(&form);
        kx::TkxPluginManager manager;
        manager.MenuLinkSettings()->SetMainMenu(mainMenu);
        kxhost::Host host(manager, out, err);
        manager.OnAfterPluginLoad = [&](kx::TObject *, const QString &id, kx::TkxPluginRegistration *) {
            host.loadOrder.append(id);
        };
        // An error passes several hooks on its way up; report it once.
        QString lastError;
        manager.OnError = [&](kx::TObject *, const std::exception &, const QString &text, bool &) {
            if (text != lastError)
                err << "kxhost: " << QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')) << "\n";
            lastError = text;
            err.flush();
            exitCode = 1;
        };
        // The only store read is one the user named: what keeps it (or an entry of it) from being
        // read is an error of this run.
        manager.OnStoreProblem = [&](kx::TObject *, const QString &text) {
            err << "kxhost: " << text << "\n";
            err.flush();
            exitCode = 1;
        };
        kx::TkxPluginInitSettings *init = manager.PluginInitSettings();
        init->SetIgnorePluginLoadError(ignoreErrors);
        manager.SetCrashGuard(crashGuard);
        manager.OnPluginCrashed = [&](kx::TObject *, const QString &file, const QString &step, bool &) {
            err << "kxhost: " << file << " took the host down last time while " << step
                << "; it is left out this time\n";
            err.flush();
        };
        init->SetPluginInitMode(kx::pimRegisterAndLoad);
        if (!folder.isEmpty()) {
            init->SetConfigType(kx::cfgFolder);
            init->SetDefaultPluginLocation(folder);
        } else if (!registryKey.isEmpty()) {
            init->SetConfigType(kx::cfgRegistry);
            init->SetConfigLocation(registryKey);
        } else if (!iniFile.isEmpty()) {
            init->SetConfigType(kx::cfgIniFile);
            init->SetConfigLocation(QFileInfo(iniFile).absoluteFilePath());
            init->SetDefaultPluginLocation(QFileInfo(iniFile).absolutePath() + QLatin1Char('/'));
        }
        // Modules named on the command line become registrations as a designer would add them.
        for (const QString &file : modules) {
            const QString full = QFileInfo(file).absoluteFilePath();
            if (!kx::FileExists(full)) {
                err << "kxhost: no such module file: " << file << "\n";
                return 1;
            }
            manager.RegisteredPlugins()->Add()->SetFileName(full);
        }
        if (folder.isEmpty() && registryKey.isEmpty() && iniFile.isEmpty() && modules.isEmpty()) {
            err << "kxhost: nothing to load\n\n" << kUsage;
            return 2;
        }
        try {
            manager.Loaded();
        } catch (const std::exception &e) {
            const QString text = kx::ExceptionMessage(e);
            if (text != lastError)
                err << "kxhost: " << QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')) << "\n";
            err << "kxhost: start-up failed; what loaded so far is shown below\n";
            err.flush();
            exitCode = 1;
        }
        if (!quiet) {
            host.PrintRegistrations();
            host.PrintLoadOrder();
            host.PrintStates();
            host.PrintLog();
        }
        for (const kxhost::Action &action : actions) {
            out.flush();
            if (action.verb == QLatin1String("menu")) {
                kxhost::PrintMenu(out, mainMenu);
                continue;
            }
            if (!host.Run(action))
                exitCode = 1;
        }
        out.flush();
    } catch (const std::exception &e) {
        out.flush();
        err << "kxhost: " << QString(kx::ExceptionMessage(e)).replace(QLatin1Char('\r'), QLatin1Char(' ')) << "\n";
        return 1;
    }
    return exitCode;
}
