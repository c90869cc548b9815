// The plugin base: identity, life cycle, collections, log, copying and the IkxPlugin side.
// Messaging lives in kxPluginMessaging.cpp.

#include "kxPlugin.h"

#include "kxGuard.h"
#include "kxHostBoundary_p.h"
#include "kxPluginManager.h"

#include <QMetaClassInfo>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace kx {

namespace {

QString ClassInfoOf(TkxPluginClass cls, const char *key)
{
    if (!cls)
        return QString();
    const int index = cls->indexOfClassInfo(key);
    return index >= 0 ? QString::fromUtf8(cls->classInfo(index).value()) : QString();
}

// The process-wide list of live plugin instances, at most one per exact class. It owns the
// plugins it still holds when the library is unloaded. A plugin enters it from the TkxPlugin
// constructor, where its own class is not visible yet: CreateNew announces it beforehand; a
// plugin constructed otherwise is compared by the class it has once it is complete.
struct LivePlugin {
    TkxPlugin *plugin;
    TkxPluginClass cls;  // null: read from the plugin
    TkxPluginClass Class() const { return cls ? cls : plugin->metaObject(); }
};

struct LivePlugins {
    std::recursive_mutex lock;
    std::vector<LivePlugin> plugins;

    ~LivePlugins()
    {
        while (!plugins.empty()) {
            TkxPlugin *p = plugins.back().plugin;
            plugins.pop_back();
            p->Free();
        }
    }
};

LivePlugins &Live()
{
    static LivePlugins list;
    return list;
}

void DropLive(TkxPlugin *plugin)
{
    LivePlugins &live = Live();
    std::lock_guard guard(live.lock);
    live.plugins.erase(std::remove_if(live.plugins.begin(), live.plugins.end(),
                                      [plugin](const LivePlugin &p) { return p.plugin == plugin; }),
                       live.plugins.end());
}

// Adds `plugin` of class `cls` (null: not known yet), refusing a second one of a class.
void EnterLive(TkxPlugin *plugin, TkxPluginClass cls)
{
    LivePlugins &live = Live();
    std::lock_guard guard(live.lock);
    for (const LivePlugin &p : live.plugins)
        if (p.plugin == plugin || (cls && p.Class() == cls))
            throw EkxLoadPluginException(LoadResString(KXPLG_ERR_PLGINITIALIZED));
    live.plugins.push_back({plugin, cls});
}

thread_local TkxPluginClass t_constructing = nullptr;

} // namespace

// ---- live-plugin list -------------------------------------------------------------------------

void kxRegisterPlugin(TkxPlugin *aPlugin)
{
    EnterLive(aPlugin, aPlugin->metaObject());
}

TkxPlugin *kxFindLivePlugin(TkxPluginClass aClass)
{
    LivePlugins &live = Live();
    std::lock_guard guard(live.lock);
    for (const LivePlugin &p : live.plugins)
        if (p.Class() == aClass)
            return p.plugin;
    return nullptr;
}

void kxUnregisterPlugin(TkxPluginClass aClass)
{
    TkxPlugin *plugin = nullptr;
    {
        LivePlugins &live = Live();
        std::lock_guard guard(live.lock);
        auto it = std::find_if(live.plugins.begin(), live.plugins.end(),
                               [aClass](const LivePlugin &p) { return p.Class() == aClass; });
        if (it == live.plugins.end())
            return;
        plugin = it->plugin;
        live.plugins.erase(it);
    }
    plugin->Free();
}

// ---- construction and destruction -------------------------------------------------------------

void TkxPlugin::EnterConstruction(TkxPluginClass cls)
{
    t_constructing = cls;
}

TkxPlugin::TkxPlugin(TComponent *AOwner) : TDataModule(AOwner)
{
    // The announced class serves this construction only (a plugin built inside this one's
    // construction announces its own).
    const TkxPluginClass cls = std::exchange(t_constructing, nullptr);
    TDataModule::SetOldCreateOrder(true);
    FCommands = std::make_unique<TkxPluginCommands>(this, false);
    FSerializedCommands = std::make_unique<TkxPluginCommands>(this, true);
    FRequiredPlugins = std::make_unique<TkxRequiredPlugins>(this);
    FMenuItems = std::make_unique<TkxPluginMenuItems>(this);
    fLogInfo = std::make_unique<TStringList>();
    // Last, so that a refusal leaves nothing behind: the members and bases built so far are
    // destroyed without any teardown (no stop, notifications or OnDestroy).
    EnterLive(this, cls);
}

TComponent *TkxPlugin::AsOwner(TkxPluginManager *manager)
{
    return manager;
}

void TkxPlugin::BeforeDestruction()
{
    if (m_teardownDone)
        return;
    m_teardownDone = true;
    // The notification of the end comes from the base destructor, where the class's own
    // identity can no longer be read.
    m_destroyedID = PluginID();
    Destroying();
    StopPlugin();
    NotifyManager(ntDestroying);
    // However the plugin is freed (by its registration, directly, through its owner or the
    // live-plugin list), no posted message may still be in delivery to it once it is gone.
    if (IkxPluginManagerLink *link = ManagerAccess())
        link->BeforePluginFreed(this);
    fLogInfo.reset();
    FMenuItems.reset();
    FRequiredPlugins.reset();
    FSerializedCommands.reset();  // frees every serialized copy still held
    FCommands.reset();
    TDataModule::BeforeDestruction();  // OnDestroy
    DestroyComponents();
}

TkxPlugin::~TkxPlugin()
{
    BeforeDestruction();
    // Leaving the live list is all that kxUnregisterPlugin(class) would do for this object; it
    // is not called, since the entry of this class may belong to another instance when this one
    // was refused.
    DropLive(this);
    NotifyManager(ntDestroyed, m_destroyedID);
    FPluginManager = nullptr;
    m_link = nullptr;
}

void TkxPlugin::AbortCreation()
{
    // The plugin never existed for its manager: no notifications about its end.
    FPluginManager = nullptr;
    m_link = nullptr;
}

// The manager is reached through its link for every call that is not virtual: a library
// module's private copy of the runtime then carries none of the manager's code (its manager is
// the host's, reached through the link anyway).
IkxPluginManagerLink *TkxPlugin::ManagerAccess() const
{
    return FPluginManager ? FPluginManager->Link() : m_link;
}

void TkxPlugin::NotifyManager(TkxNotificationType type)
{
    NotifyManager(type, PluginID());
}

void TkxPlugin::NotifyManager(TkxNotificationType type, const QString &id)
{
    if (FPluginManager)
        FPluginManager->Notify(id, type, this);
    else if (m_link)
        m_link->Notify(id, type, this);
}

void TkxPlugin::NoManager() const
{
    throw EkxPluginException(LoadResString(KXPLG_ERR_PLGMGRNOTSPEC));
}

// ---- identity ---------------------------------------------------------------------------------

QString TkxPlugin::IntGetPluginID(TkxPluginClass cls) { return ClassInfoOf(cls, "kx:PluginID"); }
QString TkxPlugin::IntGetSubSystemID(TkxPluginClass cls) { return ClassInfoOf(cls, "kx:SubSystemID"); }
QString TkxPlugin::IntGetDescription(TkxPluginClass cls) { return ClassInfoOf(cls, "kx:Description"); }
QString TkxPlugin::IntGetAuthor(TkxPluginClass cls) { return ClassInfoOf(cls, "kx:Author"); }
QString TkxPlugin::IntGetVersion(TkxPluginClass cls) { return ClassInfoOf(cls, "kx:Version"); }

namespace {
QString ClassFirst(const QString &classValue, const QString &instanceValue)
{
    return classValue.isEmpty() ? instanceValue : classValue;
}
} // namespace

QString TkxPlugin::IntGetPluginID() const
{
    return m_classIdentity ? m_classIdentity->PluginID() : IntGetPluginID(metaObject());
}
QString TkxPlugin::IntGetSubSystemID() const
{
    return m_classIdentity ? m_classIdentity->SubSystemID() : IntGetSubSystemID(metaObject());
}
QString TkxPlugin::IntGetDescription() const
{
    return m_classIdentity ? m_classIdentity->Description() : IntGetDescription(metaObject());
}
QString TkxPlugin::IntGetAuthor() const
{
    return m_classIdentity ? m_classIdentity->Author() : IntGetAuthor(metaObject());
}
QString TkxPlugin::IntGetVersion() const
{
    return m_classIdentity ? m_classIdentity->Version() : IntGetVersion(metaObject());
}

QString TkxPlugin::PluginID() const { return ClassFirst(IntGetPluginID(), fPluginID); }
QString TkxPlugin::SubSystemID() const { return ClassFirst(IntGetSubSystemID(), fSubSystemID); }
QString TkxPlugin::Description() const { return ClassFirst(IntGetDescription(), fDescription); }
QString TkxPlugin::Author() const { return ClassFirst(IntGetAuthor(), fAuthor); }
QString TkxPlugin::Version() const { return ClassFirst(IntGetVersion(), fVersion); }

void TkxPlugin::SetVersion(const QString &Value)
{
    const QString v = Trim(Value);
    fVersion = v.isEmpty() ? QStringLiteral("1.0") : v;
}

void TkxPlugin::SetOldCreateOrder(bool)
{
    const TComponentState state = ComponentState();
    if (state.Contains(csDesigning) && !state.Contains(csLoading))
        throw EkxPluginException(LoadResString(KXPLG_ERR_OLDCREATE));
}

// ---- collections ------------------------------------------------------------------------------

// The collections are freed before OnDestroy runs; a handler there that writes one finds nothing
// to write into.

void TkxPlugin::SetCommands(TkxPluginCommands *Value)
{
    if (FCommands)
        FCommands->Assign(Value);
}

void TkxPlugin::SetRequiredPlugins(TkxRequiredPlugins *Value)
{
    if (FRequiredPlugins)
        FRequiredPlugins->Assign(Value);
}

void TkxPlugin::SetMenuItems(TkxPluginMenuItems *Value)
{
    if (FMenuItems)
        FMenuItems->Assign(Value);
}

// ---- commands and interfaces ------------------------------------------------------------------

TkxPluginCommand *TkxPlugin::FindCommand(const QString &aName, bool aSerialized)
{
    return FCommands ? FCommands->CommandByName(aName, aSerialized) : nullptr;
}

void TkxPlugin::FindCommand(const QString &aName, IkxPluginCommand *&aCommand, bool aSerialized) KX_HOST_ENTRY
{
    aCommand = nullptr;
    aCommand = FindCommand(aName, aSerialized);
} KX_HOST_EXIT

TkxPluginCommand *TkxPlugin::FindCommand(const QString &aPluginID, const QString &aName, bool aSerialized)
{
    // Through a link the host's command objects belong to another runtime: interfaces only.
    if (!FPluginManager && m_link)
        throw EkxPluginException(LoadResString(KXPLG_ERR_OPERNSUP));
    if (!FPluginManager)
        NoManager();
    return FPluginManager->FindCommand(aPluginID, aName, aSerialized);
}

void TkxPlugin::FindCommand(const QString &aPluginID, const QString &aName, IkxPluginCommand *&aCommand,
                            bool aSerialized) KX_HOST_ENTRY
{
    aCommand = nullptr;
    if (FPluginManager)
        FPluginManager->FindCommand(aPluginID, aName, aCommand, aSerialized);
    else if (m_link)
        m_link->FindCommand(aPluginID, aName, aCommand, aSerialized);
    else
        NoManager();
} KX_HOST_EXIT

HRESULT TkxPlugin::QueryInterface(const TGUID &iid, void **obj)
{
    if (iid == IID_IUnknown || iid == IID_IkxPlugin) {
        *obj = static_cast<IkxPlugin *>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

bool TkxPlugin::FindInterface(const TGUID &aIID, void **aObj)
{
    return QueryInterface(aIID, aObj) == S_OK;
}

bool TkxPlugin::FindInterface(const QString &aPluginID, const TGUID &aIID, void **aObj) KX_HOST_ENTRY
{
    if (FPluginManager)
        return FPluginManager->FindInterface(aPluginID, aIID, aObj);
    if (m_link)
        return m_link->FindInterface(aPluginID, aIID, aObj);
    NoManager();
} KX_HOST_EXIT

IkxPluginCommand *TkxPlugin::GetIntfCommands(std::int32_t Index) KX_HOST_ENTRY
{
    if (!FCommands)
        ListIndexError(Index);  // being destroyed: no command is left
    return FCommands->Items(Index);
} KX_HOST_EXIT

void TkxPlugin::SetIntfCommands(std::int32_t Index, IkxPluginCommand *Value) KX_HOST_ENTRY
{
    if (!FCommands)
        ListIndexError(Index);
    if (FCommands->ReadsSerialized())
        throw EkxCommandSerializationError(LoadResString(KXPLG_ERR_SERIALCMD));
    auto *target = static_cast<TkxPluginCommand *>(FCommands->TCollection::Items(Index));
    if (!Value || Value == static_cast<IkxPluginCommand *>(target))
        return;
    target->SetEnabled(Value->GetEnabled());
    target->SetCommandType(Value->GetCommandType());
    target->SetDescription(Value->GetDescription());
    target->SetName(Value->GetName());
    TkxPluginParameters *params = target->GetParameters();
    params->Clear();
    for (std::int32_t i = 0; i < Value->GetParamCount(); ++i) {
        params->Add();
        target->SetIntfParameters(i, Value->GetIntfParameters(i));
    }
} KX_HOST_EXIT

QString TkxPlugin::GetCommandListDescription() KX_HOST_ENTRY
{
    if (!FCommands || FCommands->Count() == 0)
        return QString();
    static const char *const kTypeLabels[] = {"Unknown", "Boolean", "DateTime", "Integer", "Float",
                                              "String",  "Variant", "Data",     "Interface", "Special"};
    QString text;
    const QLatin1String crlf("\r\n");
    for (int i = 0; i < FCommands->Count(); ++i) {
        auto *command = static_cast<TkxPluginCommand *>(FCommands->TCollection::Items(i));
        text += QStringLiteral("cmd: ") + command->GetName();
        if (command->GetCommandType() == pmcHTTP)
            text += QStringLiteral(" (HTTP)");
        text += crlf;
        TkxPluginParameters *params = command->GetParameters();
        for (int j = 0; j < params->Count(); ++j) {
            TkxPluginParameter *param = params->Items(j);
            const int type = std::clamp(int(param->GetParamType()), 0, 9);
            text += QStringLiteral("  prm: ") + param->GetName() + QStringLiteral(" : ") +
                    QLatin1String(kTypeLabels[type]) + crlf;
        }
        text += crlf;
    }
    text += crlf;
    return text;
} KX_HOST_EXIT

// ---- life cycle -------------------------------------------------------------------------------

template <typename Body>
void TkxPlugin::PendingPhase(TkxPluginState pending, Body &&body, TkxPluginState fallback)
{
    fPluginState = pending;
    m_transitionError.clear();
    // Exceptions during a transition are discarded; the state falls back. Their text is kept for
    // the host's diagnostics.
    try {
        if (!body())
            fPluginState = fallback;
    } catch (const std::exception &e) {
        fPluginState = fallback;
        m_transitionError = ExceptionMessage(e);
    } catch (...) {
        fPluginState = fallback;
        m_transitionError = QStringLiteral("unknown exception");
    }
}

bool TkxPlugin::StartPlugin() KX_HOST_ENTRY
{
    if (fPluginState != psStopped)
        return fPluginState == psRunning;
    PendingPhase(psStart_Pending, [this] {
        NotifyManager(ntStarting);
        bool allow = true;
        if (OnStart)
            OnStart(this, allow);
        return allow;
    }, psStopped);
    if (fPluginState == psStart_Pending) {
        fPluginState = psRunning;
        try {
            NotifyManager(ntStarted);
        } catch (...) {
        }
    }
    return fPluginState == psRunning;
} KX_HOST_EXIT

bool TkxPlugin::StopPlugin() KX_HOST_ENTRY
{
    if (fPluginState == psStopped)
        return true;
    const TkxPluginState before = fPluginState;
    PendingPhase(psStop_Pending, [this] {
        NotifyManager(ntStopping);
        bool allow = true;
        if (OnStop)
            OnStop(this, allow);
        return allow;
    }, before);
    if (fPluginState == psStop_Pending) {
        fPluginState = psStopped;
        try {
            NotifyManager(ntStopped);
        } catch (...) {
        }
    }
    return fPluginState == psStopped;
} KX_HOST_EXIT

bool TkxPlugin::PausePlugin() KX_HOST_ENTRY
{
    if (fPluginState != psRunning)
        return fPluginState == psPaused;
    PendingPhase(psPause_Pending, [this] {
        bool allow = !OnPause;
        if (OnPause)
            OnPause(this, allow);
        return allow;
    }, psRunning);
    if (fPluginState == psPause_Pending)
        fPluginState = psPaused;
    return fPluginState == psPaused;
} KX_HOST_EXIT

bool TkxPlugin::ContinuePlugin() KX_HOST_ENTRY
{
    if (fPluginState != psPaused)
        return fPluginState == psRunning;
    PendingPhase(psContinue_Pending, [this] {
        bool allow = !OnContinue;
        if (OnContinue)
            OnContinue(this, allow);
        return allow;
    }, psPaused);
    if (fPluginState == psContinue_Pending)
        fPluginState = psRunning;
    return fPluginState == psRunning;
} KX_HOST_EXIT

bool TkxPlugin::Restart() KX_HOST_ENTRY
{
    if (fPluginState != psRunning)
        return false;
    return StopPlugin() && StartPlugin();
} KX_HOST_EXIT

// ---- log --------------------------------------------------------------------------------------

void TkxPlugin::AddToEventLog(const QString &aMessage) KX_HOST_ENTRY
{
    if (IkxPluginManagerLink *link = ManagerAccess())
        link->AddToEventLog(PluginID(), aMessage);
} KX_HOST_EXIT

void TkxPlugin::ClearLog() KX_HOST_ENTRY
{
    if (fLogInfo)
        fLogInfo->Clear();
} KX_HOST_EXIT

// ---- copying ----------------------------------------------------------------------------------

void TkxPlugin::AssignTo(TPersistent *Dest)
{
    auto *target = qobject_cast<TkxPlugin *>(Dest);
    if (!target) {
        TDataModule::AssignTo(Dest);
        return;
    }
    target->SetDescription(Description());
    target->SetPluginID(PluginID());
    target->FPluginManager = FPluginManager;
    target->m_link = m_link;
    target->SetSubSystemID(SubSystemID());
    target->SetAuthor(Author());
    target->FCommands->Clear();
    target->FCommands->Assign(FCommands.get());
    target->FRequiredPlugins->Clear();
    target->FRequiredPlugins->Assign(FRequiredPlugins.get());
    target->SetCommandSerialization(fCommandSerialization);
    target->FMenuItems->Assign(FMenuItems.get());
    target->SetVersion(Version());
    target->OnCommandExecute = OnCommandExecute;
    target->OnProcessMessage = OnProcessMessage;
    target->OnSendMessage = OnSendMessage;
    target->OnStart = OnStart;
    target->OnPause = OnPause;
    target->OnContinue = OnContinue;
    target->OnStop = OnStop;
    target->OnError = OnError;
}

KX_PUBLISH_EVENTS(TkxPlugin, KX_EVENT(TkxPlugin, OnCommandExecute), KX_EVENT(TkxPlugin, OnProcessMessage),
                  KX_EVENT(TkxPlugin, OnSendMessage), KX_EVENT(TkxPlugin, OnStart), KX_EVENT(TkxPlugin, OnPause),
                  KX_EVENT(TkxPlugin, OnContinue), KX_EVENT(TkxPlugin, OnStop), KX_EVENT(TkxPlugin, OnError),
                  KX_EVENT(TkxPlugin, OnMenuItemCreate))
KX_PUBLISH_EVENTS(TkxPluginCommand, KX_EVENT(TkxPluginCommand, OnExecute))

} // namespace kx
