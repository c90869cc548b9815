#pragma once
/// \file
/// TkxPluginManager, the component a host places to become plugin-capable, and the one include a
/// host or plugin needs for the whole runtime.

#include "kxComponent.h"
#include "kxFileInfo.h"
#include "kxMenuLinkAdapter.h"
#include "kxMenuSettings.h"
#include "kxPluginConst.h"
#include "kxPluginEventLog.h"
#include "kxPluginEvents.h"
#include "kxGuard.h"
#include "kxPluginExceptions.h"
#include "kxPluginHostExport.h"
#include "kxPluginInitSettings.h"
#include "kxPluginManagerIntf.h"
#include "kxPluginManagerType.h"
#include "kxPluginRegistration.h"
#include "kxSafeLocation.h"

#include <QPointer>

#include <memory>
#include <mutex>
#include <vector>

namespace kx {

class TkxPluginCommand;
class TkxPMMessagePool;
class IkxPluginManagerLink;

/// One registration as posting threads see it: its plugin identifier and whether its plugin is
/// created.
struct TkxPluginDirectoryEntry {
    /// The plugin identifier the module reported.
    QString PluginID;
    /// Whether the registration's plugin is created.
    bool Loaded = false;
};

/// The plugin manager. A host creates one (usually owned by its main window), sets its
/// PluginInitSettings and design-time registrations, then calls Loaded(): the manager reads the
/// configured store, loads the modules, creates the plugins in dependency order and starts them.
/// Afterwards it finds plugins, commands and interfaces, starts, stops, unloads and unregisters
/// plugins. Every operation runs on the thread that owns the host's windows.
///
/// Operations that call user code report exceptions to OnError: a handler that clears aRaise
/// turns the exception into a false result. Loading operations start aRaise with
/// !PluginInitSettings()->IgnorePluginLoadError(), the others with true.
class KXPLUGINHOST_EXPORT TkxPluginManager : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int MessageExpiredInterval READ MessageExpiredInterval WRITE SetMessageExpiredInterval)
    Q_PROPERTY(bool MessageValidateTarget READ MessageValidateTarget WRITE SetMessageValidateTarget)
    Q_PROPERTY(kx::TkxMenuSettings *MenuLinkSettings READ MenuLinkSettings WRITE SetMenuLinkSettings)
    Q_PROPERTY(kx::TkxPluginInitSettings *PluginInitSettings READ PluginInitSettings WRITE SetPluginInitSettings)
    Q_PROPERTY(kx::TkxPluginRegistrations *RegisteredPlugins READ RegisteredPlugins WRITE SetRegisteredPlugins)
    Q_CLASSINFO("kx:default:MessageExpiredInterval", "30")
    Q_CLASSINFO("kx:default:MessageValidateTarget", "true")
public:
    /// Creates the owned registrations, settings and event log, then raises OnCreate (a handler
    /// assigned later is not called for this construction).
    explicit TkxPluginManager(TComponent *AOwner = nullptr, const TNotifyEvent &onCreate = {});
    /// Raises OnDestroy, removes the menu copies, frees the plugins it owns that no registration
    /// holds, stops, frees and unloads every plugin and module (last registration first), then
    /// frees the owned objects.
    ~TkxPluginManager() override;

    // ---- published properties ----
    /// Seconds a posted message may wait for an unavailable target (default 30).
    /// @{
    int MessageExpiredInterval() const { return FMessageExpiredInterval; }
    void SetMessageExpiredInterval(int value);
    /// @}
    /// Whether posting to an unknown plugin identifier is dropped at once (default true).
    /// @{
    bool MessageValidateTarget() const { return fMessageValidateTarget; }
    void SetMessageValidateTarget(bool value) { fMessageValidateTarget = value; }
    /// @}
    /// @{
    /// The menu settings (owned): where plugin menu items go in the host's menu.
    TkxMenuSettings *MenuLinkSettings() const { return fMenuLinkSettings.get(); }
    /// Copies the given settings into the owned ones.
    void SetMenuLinkSettings(TkxMenuSettings *value);
    /// @}
    /// @{
    /// The start-up and store settings (owned).
    TkxPluginInitSettings *PluginInitSettings() const { return fPluginInitSettings.get(); }
    /// Copies the given settings into the owned ones.
    void SetPluginInitSettings(TkxPluginInitSettings *value);
    /// @}
    /// @{
    /// The registrations (owned), in registration order.
    TkxPluginRegistrations *RegisteredPlugins() const { return FRegisteredPlugins.get(); }
    /// Replaces the registrations by copies of the given collection's.
    void SetRegisteredPlugins(TkxPluginRegistrations *value);
    /// @}

    // ---- crash guard ----
    /// Whether the crash guard is on (default off). While it is, the manager notes in a small
    /// file (CrashGuardFileName) the plugin whose module it is about to load, or whose plugin it
    /// is about to create or start, and removes the note when that step returns. A note found by
    /// the next Loaded names the plugin that took the process down: the event log says so,
    /// OnPluginCrashed lets the host decide, and by default that plugin is left out of that one
    /// start-up.
    /// @{
    bool CrashGuard() const { return m_crashGuard; }
    void SetCrashGuard(bool value) { m_crashGuard = value; }
    /// @}
    /// The note file the host chose; empty (the default) lets the manager choose it.
    /// @{
    const QString &CrashGuardFile() const { return m_crashGuardFile; }
    void SetCrashGuardFile(const QString &value) { m_crashGuardFile = value; }
    /// @}
    /// The note file in use: CrashGuardFile when set; with an INI store, beside the INI file
    /// ("<file>.crashguard"); otherwise "kxPluginHost.crashguard" in the application's
    /// configuration folder.
    QString CrashGuardFileName() const;

    // ---- trusted modules ----
    /// Whether files that do not lie in a safe location are refused (true, the default). Before
    /// a module, a .plg file, an INI file or a registry hive is read, the manager checks that the
    /// file and every folder above it are owned by this user or root and cannot be written by
    /// others (see TSafeLocations): another user who could put or change such a file would have
    /// code run as whoever runs this host. A module that fails the check is refused
    /// (`Module "<file>" is in an unsafe location: <reason>`, in the event log and its
    /// registration's Diagnostics()); a store file that fails it is not read (event log and
    /// OnStoreProblem). A module of a folder store that fails it is listed without reading its
    /// .plg file, and refused when loaded. False turns every refusal into a warning in the event
    /// log only, for development trees.
    /// @{
    bool RequireSafeLocations() const { return m_requireSafeLocations; }
    void SetRequireSafeLocations(bool value) { m_requireSafeLocations = value; }
    /// @}
    /// Pins the modules of the configured store: writes the SHA-256 of every module file it names
    /// into it (the value "Sha256" of a registry or INI entry; the `<sha256>` element of a folder
    /// store's .plg file, which is created when missing). From then on a module whose file has
    /// another hash is refused (see TkxPluginRegistration::ModuleSha256). Nothing is loaded. Every
    /// module is hashed before anything is written: a module that cannot be read, or that does
    /// not lie in a safe location while RequireSafeLocations is set, raises EkxPluginException
    /// and nothing is written; so does a store of kind cfgCustom, or a registry or INI store that
    /// does not exist. Entries whose module file does not exist are left as they are. Returns the
    /// entries pinned, each with its FileName and Sha256.
    TkxFileInfoList PinStoredModules();

    // ---- events ----
    TNotifyEvent OnAfterLoading;            ///< end of LoadPlugins
    /// Raised after a plugin was created (and started when asked), with its registration.
    TkxAfterLoadPluginEvent OnAfterPluginLoad;
    TNotifyEvent OnBeforeLoading;           ///< in LoadPlugins, once the dependency order is settled
    /// Raised before a plugin is created; clearing aAllowLoadPlugin leaves it out.
    TkxBeforeLoadPluginEvent OnBeforePluginLoad;
    /// Raised after a plugin's module was unloaded.
    TkxAfterUnLoadPluginEvent OnAfterPluginUnLoad;
    /// Raised before a plugin's module is unloaded; clearing aAllowUnLoadPlugin keeps both.
    TkxBeforeUnLoadPluginEvent OnBeforePluginUnLoad;
    TNotifyEvent OnCreate;                  ///< end of the constructor
    TNotifyEvent OnDestroy;                 ///< start of the destructor
    /// Receives the messages sent or posted to the manager (PLUGINID_MANAGER); see ProcessMessage.
    TkxProcessMessageEvent OnProcessMessage;
    /// Raised before a message leaves the manager; clearing aAllow stops it.
    TkxSendMessageEvent OnSendMessage;
    TkxErrorEvent OnError;                  ///< error hook of every manager operation
    /// Raised for every menu item copy placed in the host menu (after the plugin's own handler).
    TkxMenuItemCreateEvent OnMenuItemCreate;
    /// Takes the event-log lines instead of the log: with a handler the lines are not kept.
    TkxPluginEventLogMessage OnEventLogMessage;
    /// The crash guard found a plugin that took the process down last time (see CrashGuard).
    TkxPluginCrashedEvent OnPluginCrashed;
    /// A store read went wrong (see TkxStoreProblemEvent); raised after the event log has the
    /// line. A host that named the store can treat it as an error.
    TkxStoreProblemEvent OnStoreProblem;

    // ---- start-up ----
    /// Runs the start-up sequence once the host has set the properties and design-time
    /// registrations: every registration present now becomes mandatory and design-time; unless
    /// PluginInitMode is pimDisabled or the manager is in design mode, the configured store is
    /// read and, with pimRegisterAndLoad, modules are loaded and plugins created and started
    /// (with pimRegisterOnly the menus are relinked only).
    void Loaded() override;

    // ---- registration and store ----
    /// Registers a module file (a bare name means the default plugin folder) unless one of the
    /// same name is registered; with rmEnabled loads the module, with rmAutoCreate also creates
    /// and starts the plugin. A file that does not exist registers nothing and returns false.
    virtual bool RegisterPlugin(const QString &aFileName, TkxPluginType aPluginType, TkxRegistrationMode aMode,
                                const QString &aAuthor, const QString &aVersion);
    /// Unloads and removes the registration with that identifier; true when there is none.
    /// False when there are no registrations at all.
    virtual bool UnRegisterPlugin(const QString &aPluginID);
    /// Unregisters every registration, last first; stops at the first failure.
    bool UnRegisterPlugins();
    /// Reads the store PluginInitSettings names (registry, INI file or plugin folder) and
    /// registers every enabled entry not yet registered; cfgCustom reads nothing (false).
    bool RegisterPlugins();
    /// Registers from an INI file (empty: the configured one).
    bool RegisterPluginsFromIniFile(const QString &aIniFileName, TkxRegistrationMode aMode);
    /// Registers from a registry key path (empty: the configured one).
    bool RegisterPluginsFromRegistry(const QString &aRegistryPath, TkxRegistrationMode aMode);
    /// Registers the modules of a folder matching masks ("/p/*.bpl;*.dll"; empty: the default
    /// plugin location), each with the settings of its .plg file.
    bool RegisterPluginsFromDisk(const QString &aNameMask, TkxRegistrationMode aMode);
    /// Reads a store into `aList` and merges the manager's own registrations into it; unless
    /// `aListOnly`, registers every enabled entry that is not registered yet, stopping at the
    /// first failure. The result says whether a store was read (and, when registering, whether
    /// every registration succeeded). Registry and INI entries whose module file does not exist
    /// are skipped, unless `aIncludeMissing` asks a list-only read to list them too (the
    /// configuration panel shows them so that the end user can remove them). An entry's module
    /// file that is not absolute lies in the default plugin folder. A store location that does
    /// not exist, a store file in an unsafe location (see SetRequireSafeLocations), a module of a
    /// folder store whose .plg file cannot be read (that module is left out) and, when
    /// registering, an entry left out because its module file does not exist are reported in the
    /// event log and to OnStoreProblem.
    bool InternalRegisterPluginsFrom(TkxConfigType aType, const QString &aLocation, TkxRegistrationMode aMode,
                                     bool aListOnly, TkxFileInfoList &aList, bool aIncludeMissing = false);
    /// A new list (owned by the caller): "plugin id=description" per registration.
    std::unique_ptr<TStringList> GetRegisteredPluginList() const;

    // ---- loading and life cycle ----
    /// Loads every enabled module, stopping at the first failure, then LoadPlugins. A module that
    /// fails is reported to OnError once and not tried again by the LoadPlugins that follows (nor,
    /// within Loaded, by the rest of the start-up).
    virtual bool LoadPackages(QString &aErrorMsg);
    /// Creates and starts the plugins of every enabled registration in dependency order. A cycle
    /// or a requirement that is not an enabled registration raises
    /// `"Cannot load plugin.\rCircular reference or plugin not found."` before any plugin is
    /// created; the event log then names what could not be ordered.
    bool LoadPlugins();
    /// Loads the module when needed, then creates and starts the plugin.
    virtual bool LoadPlugin(const QString &aPluginID);
    /// Stops and frees the plugin; the module stays loaded.
    virtual bool UnloadPlugin(const QString &aPluginID);
    /// Unloads every plugin, last registration first; false when any refused.
    bool UnLoadPlugins();
    /// Unloads every plugin, then every module, last registration first.
    virtual bool UnLoadPackages(QString &aErrorMsg);
    /// Starts the plugin of the registration with that identifier (see TkxPluginRegistration::StartPlugin);
    /// nothing when there is none.
    virtual void StartPlugin(const QString &aPluginID);
    /// Stops the plugin of the registration with that identifier; nothing when there is none.
    virtual void StopPlugin(const QString &aPluginID);
    /// Stops and starts a running package plugin again; library registrations raise
    /// "Operation is not supported for this plugin type.".
    virtual void RestartPlugin(const QString &aPluginID);
    /// A registration with that identifier exists and its plugin is created.
    bool PluginLoaded(const QString &aPluginID) const;
    /// A new list (owned by the caller): "plugin id=description" for each created plugin that is
    /// running (aEnabled true) or stopped (false).
    std::unique_ptr<TStringList> GetLoadedPluginList(bool aEnabled) const;
    /// Called by plugins on creation, start, stop and destruction. On ntDestroyed (outside design
    /// mode) the registration holding `aSender` (or, without a sender, the first registration
    /// with that identifier) forgets its plugin.
    /// Virtual so that a host can watch the plugins' life cycle (call the inherited version).
    virtual void Notify(const QString &aPluginID, TkxNotificationType aNotification, IkxPlugin *aSender = nullptr);

    // ---- lookups ----
    /// The plugin object of a package registration; null when none or not created. A library
    /// registration raises "Operation is not supported for this plugin type.".
    TkxPlugin *PluginByID(const QString &aPluginID) const;
    /// The plugin interface of a library registration (aPlugin cleared first). A package
    /// registration raises the same exception.
    void PluginByID(const QString &aPluginID, IkxPlugin *&aPlugin) const;
    /// The first enabled command of that name among the package plugins (object form) or, for
    /// the interface forms, the library plugins; PLUGINID_ALL searches every plugin of the kind.
    /// A specific identifier of the other kind raises "Operation is not supported for this
    /// plugin type.".
    /// @{
    TkxPluginCommand *FindCommand(const QString &aName, bool aSerialized);
    virtual TkxPluginCommand *FindCommand(const QString &aPluginID, const QString &aName, bool aSerialized);
    void FindCommand(const QString &aName, IkxPluginCommand *&aCommand, bool aSerialized);
    virtual void FindCommand(const QString &aPluginID, const QString &aName, IkxPluginCommand *&aCommand,
                             bool aSerialized);
    /// @}
    /// Asks every created plugin (in order) for aIID; true at the first that has it.
    virtual bool FindInterface(const TGUID &aIID, void **aObj);
    /// Asks the plugin aPluginID (or every plugin for PLUGINID_ALL) for aIID.
    virtual bool FindInterface(const QString &aPluginID, const TGUID &aIID, void **aObj);

    // ---- messages ----
    /// Sends to every loaded plugin with the manager as sender.
    virtual bool SendMessage(const QString &aMessageID, const QString &aMessageText, TObject *aData);
    /// Sends to every loaded plugin (stSendToAll) or to the manager (stSendToPM).
    virtual bool SendMessage(TkxSendType aPluginType, const QString &aSenderPluginID, const QString &aMessageID,
                             const QString &aMessageText, TObject *aData);
    /// Delivers at once on the caller's thread: to the manager, to every loaded plugin (true) or
    /// to one plugin (its answer; false when unknown or not loaded). OnSendMessage may veto.
    virtual bool SendMessage(const QString &aSenderPluginID, const QString &aPluginID, const QString &aMessageID,
                             const QString &aMessageText, TObject *aData);
    /// Posts to every loaded plugin with the manager as sender.
    virtual void PostMessage(const QString &aMessageID, const QString &aMessageText, TObject *aData);
    /// Posts with the manager as sender to every loaded plugin or to the manager.
    virtual void PostMessage(TkxSendType aPluginType, const QString &aMessageID, const QString &aMessageText,
                             TObject *aData);
    /// Queues the message in the pool (one copy per loaded plugin for PLUGINID_ALL). With
    /// MessageValidateTarget, a message for an unknown identifier is dropped silently. Safe to
    /// call from any thread.
    virtual void PostMessage(const QString &aSenderPluginID, const QString &aPluginID, const QString &aMessageID,
                             const QString &aMessageText, TObject *aData);
    /// The manager as receiver: OnProcessMessage's answer (true without a handler).
    bool ProcessMessage(const QString &aSenderPluginID, const QString &aMessageID, const QString &aMessageText,
                        TObject *aData);
    /// The pool of posted messages (owned); its settings tune the delivery.
    TkxPMMessagePool *MessagePool() const { return FMessagePool.get(); }
    /// How plugins of self-contained library modules reach this manager (see
    /// kxPluginManagerLink.h); lives as long as the manager.
    IkxPluginManagerLink *Link() const;
    /// The registrations' plugin identifiers and loaded flags, safe to read from any thread.
    std::vector<TkxPluginDirectoryEntry> PluginDirectory() const;

    /// The log of plugin messages (owned).
    TkxPluginEventLog *GetPluginEventLog() const { return fPluginEventLog.get(); }
    /// What is in progress: package and plugin loading, for the whole list or one registration.
    TkxPluginManagerState PluginManagerState() const { return fPluginManagerState; }
    /// The default plugin folder (see TkxPluginInitSettings::GetDefaultPluginLocation).
    QString InternalGetPluginLocation() const { return fPluginInitSettings->GetDefaultPluginLocation(); }

    /// Milliseconds UnRegisterPlugin waits after unloading a module before removing its
    /// registration (default 500), giving the system time to release the file.
    /// @{
    int UnregisterDelay() const { return m_unregisterDelay; }
    void SetUnregisterDelay(int ms) { m_unregisterDelay = ms < 0 ? 0 : ms; }
    /// @}

    void Notification(TComponent *AComponent, TOperation Operation) override;

protected:
    /// Into another manager: MessageExpiredInterval, menu and init settings, registrations and
    /// the handlers OnAfterLoading, OnAfterPluginLoad, OnBeforeLoading, OnBeforePluginLoad,
    /// OnCreate, OnDestroy, OnProcessMessage, OnSendMessage and OnError.
    void AssignTo(TPersistent *Dest) override;

private:
    friend class TkxPluginRegistration;
    friend class TkxPluginRegistrations;
    friend class TkxPlugin;
    template <typename Body>
    bool Guarded(bool raiseStart, Body &&body, QString *errorMsg = nullptr)
    {
        return RunGuarded(this, OnError, raiseStart, std::forward<Body>(body), errorMsg);
    }
    bool LoadRaiseStart() const { return !fPluginInitSettings->IgnorePluginLoadError(); }
    TSetMemberGuard<TkxPluginManagerState, TkxPluginManagerType> StateGuard(TkxPluginManagerType member)
    {
        return {fPluginManagerState, member};
    }
    /// LoadPlugin for one registration: loads its module when needed, then creates and starts
    /// its plugin (guarded like LoadPlugin).
    bool LoadRegistration(TkxPluginRegistration *reg);
    /// Puts a line about a store that could not be read (in whole or in part) into the event log.
    void LogStoreProblem(const QString &aText);
    /// Empty when the store file `aFile` may be read; otherwise why it lies in an unsafe location.
    /// With unsafe locations allowed the reason goes into the event log as a warning about
    /// `aWhat` instead, and the file may be read.
    QString StoreFileRefusal(const QString &aFile, const QString &aWhat);
    /// The module file a store entry names, hashed for PinStoredModules (raises as it says).
    QString PinOf(const QString &aModuleFile);
    /// Whether a registry or INI entry naming `aModuleFile` goes into the list: when the file
    /// exists, or when missing modules are listed. A registering read reports an entry it leaves
    /// out when `aEnabled` says the entry is enabled.
    bool KeepEntry(const QString &aModuleFile, const QString &aEntry, bool aListOnly, bool aListMissing,
                   const std::function<bool()> &aEnabled);
    /// A loading operation's step that loads `reg`'s module: what LoadPackage raises is reported
    /// once, here (the registration does not report it first), with the loading operations' start
    /// value of aRaise. Within a load run a module that failed is not tried again: false at once.
    bool LoadModuleOf(TkxPluginRegistration *reg, QString *errorMsg = nullptr);
    /// Whether `reg`'s module failed to load in the load run in progress.
    bool FailedInLoadRun(const TkxPluginRegistration *reg) const;
    /// A load run lasts while one lives: a start-up (Loaded), or one LoadPackages with the plugins
    /// it creates. The outermost one forgets the failures when it ends.
    class LoadRun {
    public:
        explicit LoadRun(TkxPluginManager &m) : m_manager(m)
        {
            ++m_manager.m_loadRuns;
            m_manager.m_locations.BeginCaching();  // the folders of one start-up are examined once
        }
        ~LoadRun()
        {
            m_manager.m_locations.EndCaching();
            if (--m_manager.m_loadRuns == 0)
                m_manager.m_failedLoads.clear();
        }
        LoadRun(const LoadRun &) = delete;
        LoadRun &operator=(const LoadRun &) = delete;

    private:
        TkxPluginManager &m_manager;
    };
    void FreeRemainingPlugins();
    /// Frees the plugins this manager owns that no registration holds.
    void FreeOrphanPlugins();
    /// Waits until no posted message is being delivered to `plugin` (which is about to be freed).
    void BeforePluginFreed(IkxPlugin *plugin);
    /// Rebuilds the thread-safe directory of plugin identifiers (main thread, after changes);
    /// inside a batch (loading or unloading many registrations) it is only marked out of date,
    /// and published after each registration's step, when read on the main thread, and when the
    /// batch ends. `changed` names the one registration whose entry changed (or that was added);
    /// without it every entry is rebuilt.
    void RefreshPluginDirectory(const TkxPluginRegistration *changed = nullptr);
    /// Publishes the directory when a batch left it out of date.
    void FlushPluginDirectory();
    /// Builds the directory from the registrations and publishes it (main thread).
    void PublishPluginDirectory() const;
    // The directory in chunks of consecutive registrations: a change to one registration, or
    // registrations added at the end, rebuild only their own chunk, while the others are shared
    // with the previous publication (loading N modules would otherwise copy the whole directory
    // N times over).
    using DirectoryChunk = std::vector<TkxPluginDirectoryEntry>;
    using DirectoryChunks = std::vector<std::shared_ptr<const DirectoryChunk>>;
    /// The directory as last published (brought up to date first on the manager's thread); null
    /// before the first publication. Readers walk it in place rather than copying it.
    std::shared_ptr<const DirectoryChunks> PublishedDirectory() const;
    /// Collects directory rebuilds while it lives.
    class DirectoryBatch {
    public:
        explicit DirectoryBatch(TkxPluginManager &m) : m_manager(m) { ++m_manager.m_directoryBatch; }
        ~DirectoryBatch()
        {
            if (--m_manager.m_directoryBatch == 0 && m_manager.m_directoryDirty)
                m_manager.RefreshPluginDirectory();
        }
        DirectoryBatch(const DirectoryBatch &) = delete;
        DirectoryBatch &operator=(const DirectoryBatch &) = delete;

    private:
        TkxPluginManager &m_manager;
    };
    bool RegisterFromStore(TkxConfigType aType, const QString &aLocation, TkxRegistrationMode aMode);
    /// Reads and removes a note the crash guard left behind, and decides whether its plugin is
    /// left out of this start-up.
    void CheckCrashNote();
    /// Whether the crash guard leaves this registration out of the current start-up.
    bool CrashSkipped(TkxPluginRegistration *reg);
    /// The crash guard's note for one step of one registration, removed when the step returns
    /// (raising or not); nothing while the guard is off.
    class CrashNote {
    public:
        CrashNote(TkxPluginManager *manager, const TkxPluginRegistration *reg, const char *step);
        ~CrashNote();
        CrashNote(const CrashNote &) = delete;
        CrashNote &operator=(const CrashNote &) = delete;

    private:
        QString m_file;  // empty when nothing was noted
    };

    std::unique_ptr<TkxPluginRegistrations> FRegisteredPlugins;
    std::unique_ptr<TkxPluginInitSettings> fPluginInitSettings;
    std::unique_ptr<TkxMenuSettings> fMenuLinkSettings;
    std::unique_ptr<TkxPluginEventLog> fPluginEventLog;
    class PoolHost;
    std::unique_ptr<PoolHost> m_poolHost;  // before the pool, which uses it until it is gone
    std::unique_ptr<TkxPMMessagePool> FMessagePool;
    class ManagerLink;
    std::unique_ptr<ManagerLink> m_link;
    mutable std::mutex m_directoryLock;
    mutable std::shared_ptr<const DirectoryChunks> m_directory;  // under m_directoryLock
    mutable std::vector<int> m_directoryChanged;  // indexes of changed registrations; main thread only
    mutable bool m_directoryChangedAll = true;    // main thread only
    int m_directoryBatch = 0;
    mutable bool m_directoryDirty = false;  // main thread only
    int FMessageExpiredInterval = 30;
    bool fMessageValidateTarget = true;
    TkxPluginManagerState fPluginManagerState;
    int m_unregisterDelay = 500;
    bool m_crashGuard = false;
    QString m_crashGuardFile;
    QString m_crashSkip;      // file name (without folder) left out of the start-up in progress
    QString m_crashSkipStep;  // the step it died in
    bool m_crashNoteFailing = false;  // the last note could not be written (said once in the log)
    bool m_requireSafeLocations = true;
    TSafeLocations m_locations;
    QString m_pendingPin;     // the pin of the store entry being registered
    int m_loadRuns = 0;       // LoadRun nesting
    QList<QPointer<TkxPluginRegistration>> m_failedLoads;  // modules that failed in the load run
    // The registration whose LoadPackage a loading operation is running and reports for.
    const TkxPluginRegistration *m_loadReportedFor = nullptr;
};

} // namespace kx
