#pragma once
// The desktop host's plugin side: where its registrations come from, and a manager that tells the
// window about the plugins' life cycle.

#include "kxPluginManager.h"

#include <functional>

namespace kxdesk {

/// Where the host keeps its registrations.
struct StoreOptions {
    kx::TkxConfigType type = kx::cfgFolder;
    /// The INI file (cfgIniFile), the registry key (cfgRegistry), or the module mask (cfgFolder).
    QString location;
    /// The folder the modules live in, ending with "/".
    QString pluginFolder;
    /// Whether the user named the store (--ini, --registry or --folder): a store that cannot be
    /// read is then an error of the start-up.
    bool named = false;
};

/// Reads --ini FILE, --registry KEY, --folder MASK and --plugins DIR. Without a store option the
/// host reads the folder store next to the executable: "plugins/" beside it, or the build tree's
/// "../plugins/" when there is none, else the installed sample plugins. Returns false and fills `error` for an unknown option or
/// a missing value.
bool ParseStoreOptions(const QStringList &args, StoreOptions &options, QString &error);

/// Creates an INI store with every module of `pluginFolder` and the settings of its .plg file,
/// the way an installer would. Does nothing when the file exists.
void SeedIniStore(const QString &iniFile, const QString &pluginFolder);

/// A manager that reports each life-cycle notification of its plugins to `OnNotify` (on the
/// thread that notified).
class DeskManager : public kx::TkxPluginManager {
public:
    using kx::TkxPluginManager::TkxPluginManager;
    std::function<void(const QString &pluginID, kx::TkxNotificationType what)> OnNotify;
    void Notify(const QString &aPluginID, kx::TkxNotificationType aNotification, kx::IkxPlugin *aSender) override;
};

/// Points the manager's start-up settings at the store.
void ConfigureManager(kx::TkxPluginManager &manager, const StoreOptions &options);

/// "running", "stopped", ... for the plugin list.
QString StateName(kx::TkxPluginState state);

} // namespace kxdesk
