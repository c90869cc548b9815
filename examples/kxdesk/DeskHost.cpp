/*
 * Turns the command line into a description of the plugin store and applies it to a plugin
 * manager. ParseStoreOptions fills a StoreOptions, SeedIniStore can create an INI store from the
 * modules in the plugin folder, and ConfigureManager copies the choice into the manager's start-up
 * settings, which has to happen before the manager loads its plugins. DeskManager passes
 * life-cycle notifications on to a callback, and StateName gives plugin states their display text.
 */
#include "DeskHost.h"

#include "kxApplication.h"
#include "kxIniFile.h"
#include "kxPluginSettings.h"

#include <QDir>
#include <QFileInfo>

namespace kxdesk {

using namespace kx;

// Options are handled from left to right, and a later store option replaces the type and location
// of an earlier one. When the result is false, options may already hold values from the arguments
// before the bad one.
bool ParseStoreOptions(const QStringList &args, StoreOptions &options, QString &error)
{
    QString pluginFolder;
    bool haveStore = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool takesValue = a == QLatin1String("--ini") || a == QLatin1String("--registry") ||
                                a == QLatin1String("--folder") || a == QLatin1String("--plugins");
        if (!takesValue) {
            error = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
        // Steps on to the value, so the loop's own increment then moves past the pair.
        if (++i >= args.size()) {
            error = QStringLiteral("%1 needs a value").arg(a);
            return false;
        }
        if (a == QLatin1String("--plugins")) {
            // The ending delimiter matters: file names and masks are appended to this folder
            // directly.
            pluginFolder = IncludeTrailingPathDelimiter(QFileInfo(args[i]).absoluteFilePath());
            continue;
        }
        haveStore = true;
        if (a == QLatin1String("--ini")) {
            options.type = cfgIniFile;
            options.location = QFileInfo(args[i]).absoluteFilePath();
        } else if (a == QLatin1String("--registry")) {
            options.type = cfgRegistry;
            // A registry key is not a path, so it is kept as typed, unlike the INI file's name.
            options.location = args[i];
        } else {
            options.type = cfgFolder;
            options.location = args[i];
            if (pluginFolder.isEmpty())
                pluginFolder = ExtractFilePath(QFileInfo(args[i]).absoluteFilePath());
        }
    }
    if (pluginFolder.isEmpty()) {
        // Beside the program, the build tree's folder, the installed samples.
        const QString exeFolder = Application().ExeFolder();
        // The candidates are tried in order. The last one is taken without a test, so the
        // resulting folder need not exist.
        pluginFolder = exeFolder + QStringLiteral("plugins/");
        if (!QFileInfo(pluginFolder).isDir())
            pluginFolder = IncludeTrailingPathDelimiter(QDir::cleanPath(exeFolder + QStringLiteral("../plugins")));
        if (!QFileInfo(pluginFolder).isDir())
            pluginFolder = IncludeTrailingPathDelimiter(QDir::cleanPath(exeFolder + QStringLiteral(KX_SAMPLE_PLUGINS_FROM_BIN)));
    }
    options.pluginFolder = pluginFolder;
    options.named = haveStore;
    if (!haveStore) {
        options.type = cfgFolder;
        options.location = pluginFolder + QStringLiteral("*.bpl;*.dll");
    }
    return true;
}

void SeedIniStore(const QString &iniFile, const QString &pluginFolder)
{
    // An existing store is left alone, so settings changed since its creation survive the next
    // start.
    if (FileExists(iniFile))
        return;
    TIniFile ini(iniFile);
    const QStringList modules = QDir(pluginFolder).entryList({QStringLiteral("*.bpl"), QStringLiteral("*.dll")},
                                                             QDir::Files, QDir::Name);
    for (const QString &module : modules) {
        const TkxPluginSettings settings = kxLoadPluginSettings(pluginFolder, module);
        // The section is named after the module without its extension: "demo.dll" goes to
        // "PLUGIN.demo", while FileName keeps the full "demo.dll".
        const QString section = QStringLiteral("PLUGIN.") + ChangeFileExt(module, QString());
        ini.WriteString(section, QStringLiteral("FileName"), module);
        ini.WriteString(section, QStringLiteral("PluginType"),
                        settings.PluginType == ptLibrary ? QStringLiteral("dll") : QStringLiteral("bpl"));
        ini.WriteString(section, QStringLiteral("Description"), settings.Description);
        ini.WriteString(section, QStringLiteral("Author"), settings.Author);
        ini.WriteString(section, QStringLiteral("Version"), settings.Version);
        ini.WriteInteger(section, QStringLiteral("Enabled"), settings.Enabled ? 1 : 0);
    }
}

void DeskManager::Notify(const QString &aPluginID, TkxNotificationType aNotification, IkxPlugin *aSender)
{
    // The base class handles the notification first, so the callback sees the manager after that.
    // The test is needed because calling an empty std::function throws.
    TkxPluginManager::Notify(aPluginID, aNotification, aSender);
    if (OnNotify)
        OnNotify(aPluginID, aNotification);
}

void ConfigureManager(TkxPluginManager &manager, const StoreOptions &options)
{
    TkxPluginInitSettings *init = manager.PluginInitSettings();
    init->SetPluginInitMode(pimRegisterAndLoad);
    // One plugin that fails must not keep the others (or the window) from coming up.
    init->SetIgnorePluginLoadError(true);
    init->SetConfigType(options.type);
    // For a folder store the mask is itself the plugin location. The other stores need two
    // settings: where the registrations are, and the folder of the modules.
    if (options.type == cfgFolder) {
        init->SetDefaultPluginLocation(options.location);
    } else {
        init->SetConfigLocation(options.location);
        init->SetDefaultPluginLocation(options.pluginFolder);
    }
    manager.SetUnregisterDelay(0);
}

QString StateName(TkxPluginState state)
{
    switch (state) {
    case psUnknown: return QStringLiteral("not loaded");
    case psStopped: return QStringLiteral("stopped");
    case psStart_Pending: return QStringLiteral("starting");
    case psStop_Pending: return QStringLiteral("stopping");
    case psRunning: return QStringLiteral("running");
    case psContinue_Pending: return QStringLiteral("continuing");
    case psPause_Pending: return QStringLiteral("pausing");
    case psPaused: return QStringLiteral("paused");
    }
    // Reached for a value outside the listed states. With no default label in the switch,
    // compilers can warn when a state is added to the enum but not here.
    return QStringLiteral("?");
}

} // namespace kxdesk
