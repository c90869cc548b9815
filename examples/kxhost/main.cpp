// kxhost: a command-line host for kx Plugin Host. It registers plugin modules (given as files or
// found in a plugin folder), loads them in dependency order, starts them, prints what happened,
// and runs the actions given on the command line in order.

#include "HostCommands.h"
#include "HostMenu.h"

#include "kxCommandLine.h"

#include "kxPluginManager.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

// Verbs without their leading dashes, as main() looks them up after cutting two characters. A verb
// missing here is refused as an unknown option before anything is loaded.
const QStringList kActions = {"start", "stop", "restart", "pause", "continue", "load", "unload", "unregister",
                              "commands", "exec", "send", "post", "status", "log", "write-plg", "menu"};

// The help. The actions take a varying number of arguments and run in the order given, which
// QCommandLineParser cannot read: main() reads the arguments itself, and the parser only lays out
// the options as every program of the project shows them.
void Describe(kx::cli::TCommandLine &line)
{
    QCommandLineParser &parser = line.Parser();
    parser.addOptions({
        {"folder", "Register the modules of a folder, e.g. /opt/app/plugins/*.bpl;*.dll.", "mask"},
        {"registry", "Register the entries under a registry key (hive files in $KX_REGISTRY_DIR), e.g. "
                     "HKEY_CURRENT_USER\\Software\\MyApp\\Plugins.", "key"},
        {"ini", "Register the [PLUGIN.*] sections of an INI file.", "file"},
        {"ignore-errors", "Report loading errors and go on with what loaded."},
        {"crash-guard", "Note each plugin step in a file; a plugin that took the host down last time is left out "
                        "of the next start-up."},
        {"quiet", "Print only what the actions print."},
        {"allow-unsafe-locations", "Load modules and read stores that other users could change (a development "
                                   "tree), with a warning in the event log."},
        {"pin", "Write the SHA-256 of every module of the store into the store and stop (nothing is loaded); a "
                "module changed afterwards is refused."},
    });
    parser.addPositionalArgument("module files", "Register these module files (.dll: library, else package).",
                                 "[module files...]");
    parser.addPositionalArgument("actions", "Run after start-up, in the order given (below).", "[actions...]");
    line.AddSection(QStringLiteral("Actions"), {
        {"--start P, --stop P, --restart P", "Start, stop or restart plugin P."},
        {"--pause P, --continue P", "Pause plugin P, or let it continue."},
        {"--load P, --unload P", "Load or unload plugin P."},
        {"--unregister P", "Unregister plugin P."},
        {"--commands P", "List the commands of plugin P."},
        {"--exec P COMMAND [NAME=VALUE...]", "Execute a command and print its output parameters."},
        {"--send P MESSAGE [TEXT...]", "Send a message and print the answer."},
        {"--post P MESSAGE [TEXT...]", "Post a message and wait until it is delivered."},
        {"--status", "Print the plugin states, load/create/start times and last errors."},
        {"--log", "Print the event log."},
        {"--menu", "Print the host's main menu with the plugins' items merged."},
        {"--write-plg P", "Write the .plg settings file beside P's module."},
    });
    line.AddNote(QStringLiteral("P is a plugin identifier, a module file name or a module name without extension."));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kx::cli::TCommandLine line(QStringLiteral("kxhost"),
                               QStringLiteral("A command-line host: registers plugin modules, loads and starts them in "
                                              "dependency order, prints what happened and runs the actions."));
    Describe(line);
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
    bool allowUnsafe = false;
    bool pin = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Help and version end the run as soon as they are reached, so an error in an earlier
        // argument is reported first and later arguments are not looked at.
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return line.Help();
        if (a == QLatin1String("--version") || a == QLatin1String("-v"))
            return line.Version();
        if (a == QLatin1String("--folder")) {
            // Steps onto the value and takes it as it is, even when it starts with "--". Only a
            // missing value is an error.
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
        } else if (a == QLatin1String("--allow-unsafe-locations")) {
            allowUnsafe = true;
        } else if (a == QLatin1String("--pin")) {
            pin = true;
        } else if (a.startsWith(QLatin1String("--")) && kActions.contains(a.mid(2))) {
            // An action collects every following argument up to the next one that starts with
            // "--". "--exec P Add A=1 B=2 --status" gives exec with P, Add, A=1 and B=2, then
            // status without arguments. A module file must therefore stand before the first
            // action, or it becomes an argument of that action.
            kxhost::Action action{a.mid(2), {}};
            while (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
                action.args.append(args[++i]);
            actions.append(action);
        } else if (a.startsWith(QLatin1String("--"))) {
            // Reached only after the options and the verbs have been tried, so whatever still
            // starts with "--" is unknown; anything else is a module file.
            return line.UsageError(QStringLiteral("unknown option ") + a);
        } else {
            modules.append(a);
        }
    }

    // Pinning writes into a store: the modules named on the command line have none.
    if (pin && folder.isEmpty() && registryKey.isEmpty() && iniFile.isEmpty())
        return line.UsageError(QStringLiteral("--pin needs a store: --folder, --registry or --ini"));

    // Lives outside the try block because the hooks below set it by reference. It only ever goes
    // from 0 to 1, so a later success does not hide an earlier error.
    int exitCode = 0;
    try {
        // The host's form: its main menu receives the plugins' menu items when they load.
        kx::TComponent form;
        // The form owns the menu and is declared before the manager. Locals are destroyed in
        // reverse order, so the menu outlives the manager that is linked to it.
        kx::TMainMenu *mainMenu = kxhost::BuildHostMenu(&form);
        kx::TkxPluginManager manager;
        manager.MenuLinkSettings()->SetMainMenu(mainMenu);
        kxhost::Host host(manager, out, err);
        // The hooks have to be in place before Loaded() runs, since the load order is recorded
        // here one plugin at a time.
        manager.OnAfterPluginLoad = [&](kx::TObject *, const QString &id, kx::TkxPluginRegistration *) {
            host.loadOrder.append(id);
        };
        // An error passes several hooks on its way up; report it once.
        QString lastError;
        // Only a text equal to the one just before it is dropped: errors A, A, B, A print as A, B,
        // A. Carriage returns become spaces because a terminal would jump back and overwrite the
        // start of the line.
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
        // Leaving out such a plugin is only a notice: unlike the two hooks above, this one does
        // not touch the exit code.
        manager.OnPluginCrashed = [&](kx::TObject *, const QString &file, const QString &step, bool &) {
            err << "kxhost: " << file << " took the host down last time while " << step
                << "; it is left out this time\n";
            err.flush();
        };
        init->SetPluginInitMode(kx::pimRegisterAndLoad);
        // One store is used per run. A folder wins over a registry key and a registry key over an
        // INI file, whatever their order on the command line.
        if (!folder.isEmpty()) {
            init->SetConfigType(kx::cfgFolder);
            init->SetDefaultPluginLocation(folder);
        } else if (!registryKey.isEmpty()) {
            init->SetConfigType(kx::cfgRegistry);
            init->SetConfigLocation(registryKey);
        } else if (!iniFile.isEmpty()) {
            init->SetConfigType(kx::cfgIniFile);
            // With /home/app as the current directory, "conf/plugins.ini" becomes
            // /home/app/conf/plugins.ini, and the default plugin location becomes /home/app/conf/
            // with its closing slash.
            init->SetConfigLocation(QFileInfo(iniFile).absoluteFilePath());
            init->SetDefaultPluginLocation(QFileInfo(iniFile).absolutePath() + QLatin1Char('/'));
        }
        // Set ahead of both pinning and loading, so that the option covers either path.
        manager.SetRequireSafeLocations(!allowUnsafe);
        // Leaves before Loaded(), so module files and actions on the same command line are
        // ignored. The exit code is still 1 if a hook reported an error while the store was read.
        if (pin) {
            for (const kx::TkxFileInfo &entry : manager.PinStoredModules())
                out << "pinned " << entry.FileName << " sha256 " << entry.Sha256 << "\n";
            return exitCode;
        }
        // Modules named on the command line become registrations as a designer would add them.
        for (const QString &file : modules) {
            const QString full = QFileInfo(file).absoluteFilePath();
            // One missing file ends the run with 1 at once. Loading starts only after this loop,
            // so no plugin is running yet.
            if (!kx::FileExists(full)) {
                err << "kxhost: no such module file: " << file << "\n";
                return 1;
            }
            manager.RegisteredPlugins()->Add()->SetFileName(full);
        }
        // Actions do not count as something to load: "kxhost --menu" alone is a usage error and
        // prints no menu.
        if (folder.isEmpty() && registryKey.isEmpty() && iniFile.isEmpty() && modules.isEmpty()) {
            err.flush();
            return line.UsageError(QStringLiteral("nothing to load"));
        }
        // A failed start-up is caught here rather than by the outer handler, so the reports and
        // the actions still run on whatever did load.
        try {
            manager.Loaded();
        } catch (const std::exception &e) {
            const QString text = kx::ExceptionMessage(e);
            // The error hook may already have printed this very text on its way up, in which case
            // only the line about the failed start-up follows.
            if (text != lastError)
                err << "kxhost: " << QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')) << "\n";
            err << "kxhost: start-up failed; what loaded so far is shown below\n";
            err.flush();
            exitCode = 1;
        }
        // Silences the start-up reports only. Errors still go to stderr and the actions still
        // print.
        if (!quiet) {
            host.PrintRegistrations();
            host.PrintLoadOrder();
            host.PrintStates();
            host.PrintLog();
        }
        // A failing action does not stop the ones after it; it only makes the final exit code 1.
        for (const kxhost::Action &action : actions) {
            // Both streams are buffered separately. Flushing here puts the output so far ahead of
            // anything the next action writes to stderr.
            out.flush();
            // Handled here and not by Run() because it needs the menu itself. It has no result, so
            // it cannot change the exit code.
            if (action.verb == QLatin1String("menu")) {
                kxhost::PrintMenu(out, mainMenu);
                continue;
            }
            if (!host.Run(action))
                exitCode = 1;
        }
        out.flush();
    } catch (const std::exception &e) {
        // Writes out what the finished actions printed before the error that ended the run is
        // reported.
        out.flush();
        err << "kxhost: " << QString(kx::ExceptionMessage(e)).replace(QLatin1Char('\r'), QLatin1Char(' ')) << "\n";
        return 1;
    }
    return exitCode;
}
