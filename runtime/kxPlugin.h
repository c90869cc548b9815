#pragma once
/// \file
/// TkxPlugin: the class every plugin derives from.

#include "kxDataModule.h"
#include "kxEvents.h"
#include "kxPluginCommand.h"
#include "kxPluginEvents.h"
#include "kxPluginManagerIntf.h"
#include "kxPluginManagerLink.h"
#include "kxPluginMenuItems.h"
#include "kxPluginRegistration.h"
#include "kxStringList.h"

#include <memory>

namespace kx {

class TkxPluginManager;

/// Class reference of a plugin class.
using TkxPluginClass = const QMetaObject *;

/// The class-level identity functions of one plugin class (see TkxPlugin, "Identity").
struct TkxClassIdentity {
    QString (*PluginID)();     ///< the plugin identifier
    QString (*SubSystemID)();  ///< the subsystem identifier
    QString (*Description)();  ///< the description
    QString (*Author)();       ///< the author
    QString (*Version)();      ///< the version
};

/// Declares a plugin class's identity; readable from the class alone (TkxPlugin::IntGetPluginID
/// and siblings taking a class) before or without an instance. Place it in the class body.
#define KX_PLUGIN_IDENTITY(PluginID, SubSystemID, Description, Author, Version) \
    Q_CLASSINFO("kx:PluginID", PluginID)                                         \
    Q_CLASSINFO("kx:SubSystemID", SubSystemID)                                   \
    Q_CLASSINFO("kx:Description", Description)                                   \
    Q_CLASSINFO("kx:Author", Author)                                             \
    Q_CLASSINFO("kx:Version", Version)

/// A plugin: a data module with a class-level identity, a life-cycle state with vetoable
/// transitions reported to its manager, commands, required plugins, menu contributions and
/// messages. It implements IkxPlugin for callers across a module boundary.
///
/// Construct plugins with Create<T>(owner) or CreateEx<T>(manager): both read the designed
/// contents of the class and raise OnCreate; CreateEx also sets the manager and reports
/// ntCreated. CreateNew<T>(owner) is the bare construction, without designed contents. Every
/// construction enters the plugin in the process-wide live-plugin list, which holds one instance
/// of each plugin class at a time: a second construction raises EkxLoadPluginException "Plugin
/// is already initialized." while the first instance lives. The constructors are protected so
/// that no plugin is made past that list (`new T` does not compile for a class that inherits
/// them; a class declaring constructors of its own keeps them protected too).
///
/// Destroy a plugin with Free() (or let its owner or registration do it): the stop, the
/// notifications and OnDestroy then run while the whole object still exists.
///
/// Identity: a class declares its identity with KX_PLUGIN_IDENTITY, or computes any part of it by
/// declaring its own class-level functions, which hide the ones that read the declaration:
///
/// \code
/// static QString IntGetPluginID(kx::TkxPluginClass) { return "{...}"; }
/// \endcode
///
/// Both are known from the class alone, so a module describes its plugin before creating it
/// (KX_PLUGIN_MODULE) and every instance made with Create, CreateEx or CreateLinked reports the
/// same. Overriding the instance functions IntGetPluginID() const and siblings changes what
/// instances report only; KX_PLUGIN_MODULE refuses such a class, whose module could not
/// describe it.
class KXPLUGINHOST_EXPORT TkxPlugin : public TDataModule, public IkxPlugin {
    Q_OBJECT
    Q_PROPERTY(bool OldCreateOrder READ OldCreateOrder WRITE SetOldCreateOrder)
    Q_PROPERTY(QString Author READ Author WRITE SetAuthor)
    Q_PROPERTY(kx::TkxPluginCommands *Commands READ GetCommands WRITE SetCommands)
    Q_PROPERTY(bool CommandSerialization READ GetCommandSerialization WRITE SetCommandSerialization)
    Q_PROPERTY(kx::TkxPluginMenuItems *MenuItems READ MenuItems WRITE SetMenuItems)
    Q_PROPERTY(kx::TkxRequiredPlugins *RequiredPlugins READ RequiredPlugins WRITE SetRequiredPlugins)
    Q_PROPERTY(QString Version READ Version WRITE SetVersion)
    Q_CLASSINFO("kx:default:OldCreateOrder", "true")
    Q_CLASSINFO("kx:default:CommandSerialization", "false")
    Q_CLASSINFO("kx:stored:Version", "IsVersionStored")
public:
    ~TkxPlugin() override;

    /// Bare construction: constructs T and enters it in the live-plugin list (raising
    /// EkxLoadPluginException "Plugin is already initialized." while another T lives); state
    /// psStopped, version "1.0", no designed contents, no OnCreate.
    template <typename T>
    static T *CreateNew(TComponent *AOwner)
    {
        ConstructionScope scope(&T::staticMetaObject);
        T *plugin = new T(AOwner);
        plugin->m_classIdentity = &ClassIdentity<T>;
        return plugin;
    }
    /// Bare construction (CreateNew), then reads T's designed contents and raises OnCreate.
    template <typename T>
    static T *Create(TComponent *AOwner)
    {
        T *plugin = CreateNew<T>(AOwner);
        plugin->CompleteCreation();
        return plugin;
    }
    /// Like Create with the manager as owner; also sets the plugin manager and reports ntCreated.
    template <typename T>
    static T *CreateEx(TkxPluginManager *APluginManager)
    {
        T *plugin = CreateNew<T>(AsOwner(APluginManager));
        plugin->FPluginManager = APluginManager;
        plugin->CompleteCreation();
        plugin->NotifyManager(ntCreated);
        return plugin;
    }

    /// For plugins of self-contained library modules: like CreateEx, with the manager reached
    /// through its link (the manager itself is another runtime's object there).
    template <typename T>
    static T *CreateLinked(IkxPluginManagerLink *aLink)
    {
        T *plugin = CreateNew<T>(nullptr);
        plugin->m_link = aLink;
        plugin->CompleteCreation();
        plugin->NotifyManager(ntCreated);
        return plugin;
    }

    // ---- identity ----
    /// The identity `cls` declares with KX_PLUGIN_IDENTITY (empty when it declares none). A class
    /// that computes its identity declares these functions itself (they hide these).
    /// @{
    static QString IntGetPluginID(TkxPluginClass cls);
    static QString IntGetSubSystemID(TkxPluginClass cls);
    static QString IntGetDescription(TkxPluginClass cls);
    static QString IntGetAuthor(TkxPluginClass cls);
    static QString IntGetVersion(TkxPluginClass cls);
    /// @}
    /// Helper of ClassIdentity, undefined right after it: T's own class-level function `Name` or,
    /// without one, its nearest base's.
#define KX_CLASS_LEVEL(Name)                                                              \
    [] {                                                                                  \
        if constexpr (requires { T::Name(&T::staticMetaObject); })                        \
            return QString(T::Name(&T::staticMetaObject));                                \
        else                                                                              \
            return Name(&T::staticMetaObject);                                            \
    }
    /// The class-level identity functions of plugin class T: the nearest ones of its own or of a
    /// base (hidden by an instance override in between, these declared values are taken).
    template <typename T>
    static constexpr TkxClassIdentity ClassIdentity = {KX_CLASS_LEVEL(IntGetPluginID), KX_CLASS_LEVEL(IntGetSubSystemID),
                                                       KX_CLASS_LEVEL(IntGetDescription), KX_CLASS_LEVEL(IntGetAuthor),
                                                       KX_CLASS_LEVEL(IntGetVersion)};
#undef KX_CLASS_LEVEL
    /// The class-level identity of this object's class: its class-level functions when it was
    /// made with Create, CreateEx or CreateLinked, else what the class declares.
    /// @{
    virtual QString IntGetPluginID() const;
    virtual QString IntGetSubSystemID() const;
    virtual QString IntGetDescription() const;
    virtual QString IntGetAuthor() const;
    virtual QString IntGetVersion() const;
    /// @}

    /// The class-level value when not empty, else the instance's (the writers set the latter).
    /// @{
    QString PluginID() const;
    QString SubSystemID() const;
    QString Description() const;
    QString Author() const;
    QString Version() const;
    /// @}
    void SetAuthor(const QString &Value) override { fAuthor = Value; }
    void SetDescription(const QString &Value) override { fDescription = Value; }
    void SetPluginID(const QString &Value) override { fPluginID = Value; }
    void SetSubSystemID(const QString &Value) override { fSubSystemID = Value; }
    /// Trims blanks; an empty result stores "1.0".
    void SetVersion(const QString &Value) override;
    /// The stored rule of Version: only a version other than "1.0" is written into designed contents.
    Q_INVOKABLE bool IsVersionStored() const { return fVersion != QLatin1String("1.0"); }

    /// Always true; changing it in the designer raises "OldCreateOrder cannot be changed.",
    /// elsewhere the value is ignored.
    void SetOldCreateOrder(bool Value) override;

    /// File name of the module the plugin was loaded from (empty for a plugin made in the host).
    QString PluginLocation() const { return fPluginLocation; }
    /// The manager (null for a plugin of a library module, which reaches it through ManagerLink()).
    TkxPluginManager *PluginManager() const { return FPluginManager; }
    /// The link to the host's manager of a plugin of a library module, or null.
    IkxPluginManagerLink *ManagerLink() const { return m_link; }
    /// The plugin's life state.
    TkxPluginState PluginState() const { return fPluginState; }
    /// The text of the exception that ended the last start, stop, pause or continue (such
    /// exceptions are discarded and the state falls back); empty after one that raised nothing.
    const QString &LastTransitionError() const { return m_transitionError; }

    // ---- collections ----
    /// @{
    /// The plugin's commands (owned); the setter copies the given collection into them.
    virtual TkxPluginCommands *GetCommands() const { return FCommands.get(); }
    virtual void SetCommands(TkxPluginCommands *Value);
    /// @}
    /// The internal collection that receives serialized command copies.
    TkxPluginCommands *SerializedCommands() const { return FSerializedCommands.get(); }
    /// @{
    /// The plugins this one requires (owned); the manager loads them first. The setter copies the given
    /// collection.
    TkxRequiredPlugins *RequiredPlugins() const { return FRequiredPlugins.get(); }
    void SetRequiredPlugins(TkxRequiredPlugins *Value);
    /// @}
    /// @{
    /// The plugin's menu contributions (owned); the setter copies the given collection.
    TkxPluginMenuItems *MenuItems() const { return FMenuItems.get(); }
    void SetMenuItems(TkxPluginMenuItems *Value);
    /// @}
    /// Number of commands.
    int CommandCount() const { return FCommands ? FCommands->Count() : 0; }
    /// Whether lookups and indexed reads hand out serialized command copies.
    bool CommandSerialization() const { return fCommandSerialization; }
    /// The plugin's own log list (the host-side log is the manager's event log).
    TStringList *LogList() const { return fLogInfo.get(); }
    /// The plugin's own log lines as one text.
    QString LogInfo() const { return fLogInfo ? fLogInfo->Text() : QString(); }

    // ---- commands and interfaces ----
    /// The first enabled command of that name, or a serialized copy of it; null when none.
    TkxPluginCommand *FindCommand(const QString &aName, bool aSerialized);
    /// A command of another plugin through the manager; without a manager raises
    /// "Plugin Manager Instance not specified.".
    TkxPluginCommand *FindCommand(const QString &aPluginID, const QString &aName, bool aSerialized);
    /// Returns the command's description lines ("cmd: Name", "  prm: Name : Type", ...).
    QString GetCommandListDescription() override;

    // ---- life cycle ----
    bool StartPlugin() override;
    bool PausePlugin() override;
    bool ContinuePlugin() override;
    bool StopPlugin() override;
    /// Stops and starts a running plugin; false in any other state.
    bool Restart() override;

    // ---- log ----
    /// Adds a line to the manager's event log with this plugin's identifier (nothing without a
    /// manager).
    void AddToEventLog(const QString &aMessage) override;
    void ClearLog() override;

    // ---- events ----
    TkxCommandExecuteEvent OnCommandExecute;   ///< executes commands without their own handler
    /// Receives the messages sent or posted to this plugin (see ProcessMessage).
    TkxProcessMessageEvent OnProcessMessage;
    /// Raised before a message of this plugin leaves; clearing aAllow stops it.
    TkxSendMessageEvent OnSendMessage;
    TkxPluginChangeStateEvent OnStart;         ///< aAllow enters true
    TkxPluginChangeStateEvent OnPause;         ///< aAllow enters false: set it true to agree
    TkxPluginChangeStateEvent OnContinue;      ///< aAllow enters false: set it true to agree
    TkxPluginChangeStateEvent OnStop;          ///< aAllow enters true
    /// The plugin's error hook for exceptions in its handlers, commands and messages; see TkxErrorEvent.
    TkxErrorEvent OnError;
    TkxMenuItemCreateEvent OnMenuItemCreate;   ///< raised for this plugin's placed menu copies

    // ---- IkxPlugin ----
    HRESULT QueryInterface(const TGUID &iid, void **obj) override;
    /// @{
    /// No reference counting: the plugin lives until it is freed; both answer -1.
    std::int32_t AddRef() override { return -1; }
    std::int32_t Release() override { return -1; }
    /// @}
    QString GetAuthor() override { return Author(); }
    IkxPluginCommand *GetIntfCommands(std::int32_t Index) override;
    bool GetCommandSerialization() override { return fCommandSerialization; }
    TComponentState GetComponentState() override { return ComponentState(); }
    QString GetDescription() override { return Description(); }
    QString GetLogInfo() override { return LogInfo(); }
    QString GetPluginID() override { return PluginID(); }
    QString GetPluginLocation() override { return fPluginLocation; }
    TkxPluginState GetPluginState() override { return fPluginState; }
    QString GetSubSystemID() override { return SubSystemID(); }
    QString GetVersion() override { return Version(); }
    /// Copies the given command's settings and parameters into the Index-th command; refused
    /// with EkxCommandSerializationError while indexed reads return copies.
    void SetIntfCommands(std::int32_t Index, IkxPluginCommand *Value) override;
    void SetCommandSerialization(bool Value) override { fCommandSerialization = Value; }
    void Free() override { TComponent::Free(); }
    bool SendMessage(const QString &aMessageID, const QString &aMessageText, TObject *aData) override;
    bool SendMessage(TkxSendType aPluginType, const QString &aMessageID, const QString &aMessageText,
                     TObject *aData) override;
    bool SendMessage(const QString &aPluginID, const QString &aMessageID, const QString &aMessageText,
                     TObject *aData) override;
    void PostMessage(const QString &aMessageID, const QString &aMessageText, TObject *aData) override;
    void PostMessage(TkxSendType aPluginType, const QString &aMessageID, const QString &aMessageText,
                     TObject *aData) override;
    void PostMessage(const QString &aPluginID, const QString &aMessageID, const QString &aMessageText,
                     TObject *aData) override;
    bool ProcessMessage(const QString &aSenderPluginID, const QString &aMessageID, const QString &aMessageText,
                        TObject *aData) override;
    void FindCommand(const QString &aName, IkxPluginCommand *&aCommand, bool aSerialized) override;
    void FindCommand(const QString &aPluginID, const QString &aName, IkxPluginCommand *&aCommand,
                     bool aSerialized) override;
    /// This plugin's implementation of aIID (IkxPlugin, IUnknown, or what the class adds through
    /// QueryInterface); *aObj is null when it has none.
    bool FindInterface(const TGUID &aIID, void **aObj) override;
    /// An interface of another plugin through the manager.
    bool FindInterface(const QString &aPluginID, const TGUID &aIID, void **aObj) override;
    void SetPluginLocation(const QString &Value) override { fPluginLocation = Value; }
    std::int32_t GetCommandCount() override { return CommandCount(); }

    void BeforeDestruction() override;

protected:
    /// The bare construction that CreateNew runs: creates the collections (state psStopped,
    /// version "1.0") and enters this plugin in the live-plugin list, raising "Plugin is already
    /// initialized." while another plugin of its class lives.
    explicit TkxPlugin(TComponent *AOwner = nullptr);
    /// Into another plugin: identity (as read), manager, commands, required plugins, command
    /// serialization, menu items, version and the handlers except OnMenuItemCreate.
    void AssignTo(TPersistent *Dest) override;
    void AbortCreation() override;

private:
    static TComponent *AsOwner(TkxPluginManager *manager);
    /// Tells the TkxPlugin constructor which class is being constructed (a base class cannot see
    /// it), for as long as it lives.
    struct ConstructionScope {
        explicit ConstructionScope(TkxPluginClass cls) { EnterConstruction(cls); }
        ~ConstructionScope() { EnterConstruction(nullptr); }
        ConstructionScope(const ConstructionScope &) = delete;
        ConstructionScope &operator=(const ConstructionScope &) = delete;
    };
    static void EnterConstruction(TkxPluginClass cls);
    void NotifyManager(TkxNotificationType type);
    void NotifyManager(TkxNotificationType type, const QString &id);
    /// Runs a state transition's pending phase: the state is `pending` while `body` runs; a
    /// refusal or an exception (discarded) sets `fallback`.
    template <typename Body>
    void PendingPhase(TkxPluginState pending, Body &&body, TkxPluginState fallback);
    [[noreturn]] void NoManager() const;
    /// The link to the manager: the manager's own for a plugin of the shared runtime, the one the
    /// host handed out for a plugin of a library module; null without a manager.
    IkxPluginManagerLink *ManagerAccess() const;

    QString fAuthor;
    QString fDescription;
    QString fPluginID;
    QString fSubSystemID;
    QString fVersion = QStringLiteral("1.0");
    QString fPluginLocation;
    TkxPluginManager *FPluginManager = nullptr;  // Not owned.
    IkxPluginManagerLink *m_link = nullptr;       // Not owned; library plugins only.
    const TkxClassIdentity *m_classIdentity = nullptr;  // the creating template's class
    QString m_destroyedID;  // the identifier, taken while the whole object still exists
    TkxPluginState fPluginState = psStopped;
    QString m_transitionError;
    bool fCommandSerialization = false;
    std::unique_ptr<TkxPluginCommands> FCommands;
    std::unique_ptr<TkxPluginCommands> FSerializedCommands;
    std::unique_ptr<TkxRequiredPlugins> FRequiredPlugins;
    std::unique_ptr<TkxPluginMenuItems> FMenuItems;
    std::unique_ptr<TStringList> fLogInfo;
    bool m_teardownDone = false;
};

/// Adds `aPlugin` to the process-wide live-plugin list; raises EkxLoadPluginException "Plugin is
/// already initialized." when it or another plugin of exactly its class is in it.
KXPLUGINHOST_EXPORT void kxRegisterPlugin(TkxPlugin *aPlugin);
/// Destroys the live plugin of exactly that class, when there is one.
KXPLUGINHOST_EXPORT void kxUnregisterPlugin(TkxPluginClass aClass);
/// The live plugin of exactly that class, or null.
KXPLUGINHOST_EXPORT TkxPlugin *kxFindLivePlugin(TkxPluginClass aClass);

} // namespace kx
