// The manager component: construction, settings, registration, lookups and notifications.
// Loading and unloading live in kxPluginLoading.cpp.

#include "kxPluginManager.h"

#include "kxApplication.h"
#include "kxClassRegistry.h"
#include "kxEvents.h"
#include "kxGuard.h"
#include "kxPMMessagePool.h"
#include "kxPlugin.h"
#include "kxPluginManagerLink.h"

#include <dlfcn.h>

#include <algorithm>
#include <utility>

#include <QThread>

// The manager's events, published by name.
#define KX_MANAGER_EVENTS                                                                                    \
    KX_EVENT(TkxPluginManager, OnAfterLoading), KX_EVENT(TkxPluginManager, OnAfterPluginLoad),                \
        KX_EVENT(TkxPluginManager, OnBeforeLoading), KX_EVENT(TkxPluginManager, OnBeforePluginLoad),          \
        KX_EVENT(TkxPluginManager, OnAfterPluginUnLoad), KX_EVENT(TkxPluginManager, OnBeforePluginUnLoad),    \
        KX_EVENT(TkxPluginManager, OnCreate), KX_EVENT(TkxPluginManager, OnDestroy),                          \
        KX_EVENT(TkxPluginManager, OnProcessMessage), KX_EVENT(TkxPluginManager, OnSendMessage),              \
        KX_EVENT(TkxPluginManager, OnError), KX_EVENT(TkxPluginManager, OnMenuItemCreate),                    \
        KX_EVENT(TkxPluginManager, OnEventLogMessage)

namespace kx {

// The manager as library plugins see it: every call forwards to the manager.
class TkxPluginManager::ManagerLink final : public IkxPluginManagerLink {
public:
    explicit ManagerLink(TkxPluginManager *manager) : m_manager(manager) {}
    HRESULT QueryInterface(const TGUID &iid, void **obj) override
    {
        if (iid == IID_IUnknown || iid == IID_IkxPluginManagerLink) {
            *obj = static_cast<IkxPluginManagerLink *>(this);
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    std::int32_t AddRef() override { return -1; }
    std::int32_t Release() override { return -1; }
    void Notify(const QString &id, TkxNotificationType type, IkxPlugin *sender) override
    {
        m_manager->Notify(id, type, sender);
    }
    void AddToEventLog(const QString &id, const QString &message) override
    {
        m_manager->GetPluginEventLog()->Add(id, message);
    }
    bool SendMessage(const QString &sender, const QString &target, const QString &id, const QString &text,
                     TObject *data) override
    {
        return m_manager->SendMessage(sender, target, id, text, data);
    }
    void PostMessage(const QString &sender, const QString &target, const QString &id, const QString &text,
                     TObject *data) override
    {
        m_manager->PostMessage(sender, target, id, text, data);
    }
    void FindCommand(const QString &pluginID, const QString &name, IkxPluginCommand *&command, bool serialized) override
    {
        m_manager->FindCommand(pluginID, name, command, serialized);
    }
    bool FindInterface(const QString &pluginID, const TGUID &iid, void **obj) override
    {
        return m_manager->FindInterface(pluginID, iid, obj);
    }
    void BeforePluginFreed(IkxPlugin *plugin) override { m_manager->BeforePluginFreed(plugin); }

private:
    TkxPluginManager *m_manager;  // Not owned: the manager owns this link.
};

// The manager as its message pool sees it.
class TkxPluginManager::PoolHost final : public IkxMessagePoolHost {
public:
    explicit PoolHost(TkxPluginManager *manager) : m_manager(manager) {}
    IkxPlugin *RunningPlugin(const QString &aPluginID) override
    {
        TkxPluginRegistration *reg = m_manager->FRegisteredPlugins->RegistrationByID(aPluginID);
        IkxPlugin *plugin = reg && reg->GetPluginLoaded() ? reg->PluginIntf() : nullptr;
        return plugin && reg->GetPluginState() == psRunning ? plugin : nullptr;
    }
    void ProcessOwnMessage(const QString &aSenderPluginID, const QString &aMessageID, const QString &aMessageText,
                           TObject *aData) override
    {
        m_manager->ProcessMessage(aSenderPluginID, aMessageID, aMessageText, aData);
    }
    void LogPoolEvent(const QString &aText) override { m_manager->GetPluginEventLog()->Add(PLUGINID_MANAGER, aText); }

private:
    TkxPluginManager *m_manager;  // Not owned: the manager owns this.
};

IkxPluginManagerLink *TkxPluginManager::Link() const
{
    return m_link.get();
}

namespace detail {
IkxPluginManagerLink *HostManagerLink(TkxPluginManager *manager)
{
    if (!manager)
        return nullptr;
#ifdef KX_STATIC_RUNTIME
    // This copy of the runtime lives in a self-contained module: the manager belongs to the
    // host's runtime, whose export hands out its link.
    auto link = reinterpret_cast<TkxProcManagerLink>(dlsym(RTLD_DEFAULT, "kx_ManagerLink"));
    return link ? link(manager) : nullptr;
#else
    return manager->Link();
#endif
}
} // namespace detail

extern "C" KXPLUGINHOST_EXPORT IkxPluginManagerLink *kx_ManagerLink(TkxPluginManager *aPluginManager)
{
    return aPluginManager ? aPluginManager->Link() : nullptr;
}

TkxPluginManager::TkxPluginManager(TComponent *AOwner, const TNotifyEvent &onCreate)
    : TComponent(AOwner),
      FRegisteredPlugins(std::make_unique<TkxPluginRegistrations>(this)),
      fPluginInitSettings(std::make_unique<TkxPluginInitSettings>()),
      fMenuLinkSettings(std::make_unique<TkxMenuSettings>()),
      fPluginEventLog(std::make_unique<TkxPluginEventLog>(this)),
      m_poolHost(std::make_unique<PoolHost>(this)),
      FMessagePool(std::make_unique<TkxPMMessagePool>(m_poolHost.get(), this)),
      m_link(std::make_unique<ManagerLink>(this))
{
#ifdef KX_STATIC_RUNTIME
    static const detail::EventPublisher events(&staticMetaObject, {KX_MANAGER_EVENTS});
#endif
    fMenuLinkSettings->SetPluginManager(this);
    RefreshPluginDirectory();
    OnCreate = onCreate;
    if (OnCreate)
        OnCreate(this);
}

TkxPluginManager::~TkxPluginManager()
{
    Destroying();
    if (OnDestroy) {
        try {
            OnDestroy(this);
        } catch (...) {
            // The host's handler cannot stop the destruction.
        }
    }
    fMenuLinkSettings->ClearMenuItemsQuietly();
    Application().ProcessMessages();
    FreeOrphanPlugins();
    try {
        QString errorMsg;
        UnLoadPackages(errorMsg);
    } catch (...) {
        // Reported to OnError already; destruction goes on.
    }
    FreeRemainingPlugins();
    FreeOrphanPlugins();  // any made by the handlers that ran while unloading
    Application().ProcessMessages();
    fPluginEventLog.reset();
    FMessagePool.reset();
    fMenuLinkSettings.reset();
    fPluginInitSettings.reset();
    FRegisteredPlugins.reset();
}

// ---- properties -------------------------------------------------------------------------------

void TkxPluginManager::SetMessageExpiredInterval(int value)
{
    FMessageExpiredInterval = value;
    FMessagePool->SetMessageExpiredInterval(value);
}

void TkxPluginManager::SetMenuLinkSettings(TkxMenuSettings *value)
{
    fMenuLinkSettings->Assign(value);
}

void TkxPluginManager::SetPluginInitSettings(TkxPluginInitSettings *value)
{
    fPluginInitSettings->Assign(value);
}

void TkxPluginManager::SetRegisteredPlugins(TkxPluginRegistrations *value)
{
    FRegisteredPlugins->Assign(value);
}

// ---- start-up ---------------------------------------------------------------------------------

void TkxPluginManager::Loaded()
{
    // Posted messages are delivered from now on, also when the start-up below raises: a pool
    // left suspended would hold every message posted afterwards for good.
    struct ResumeAtExit {
        TkxPMMessagePool *pool;
        ~ResumeAtExit() { pool->Resume(); }
    } resume{FMessagePool.get()};
    TComponent::Loaded();
    for (int i = 0; i < FRegisteredPlugins->Count(); ++i)
        FRegisteredPlugins->Items(i)->MarkDesignTime();
    if (fPluginInitSettings->PluginInitMode() != pimDisabled && !ComponentState().Contains(csDesigning)) {
        // A plugin the crash guard leaves out is left out of this start-up only.
        struct ForgetSkipAtExit {
            TkxPluginManager *manager;
            ~ForgetSkipAtExit() { manager->m_crashSkip.clear(); }
        } forgetSkip{this};
        CheckCrashNote();
        // One start-up tries (and reports) a module that fails to load once.
        LoadRun run(*this);
        RegisterPlugins();
        if (fPluginInitSettings->PluginInitMode() == pimRegisterAndLoad) {
            QString errorMsg;
            LoadPackages(errorMsg);
            LoadPlugins();
        } else if (fPluginInitSettings->PluginInitMode() == pimRegisterOnly) {
            fMenuLinkSettings->RelinkMenuItems();
        }
    }
}

// ---- registration -----------------------------------------------------------------------------

bool TkxPluginManager::RegisterPlugin(const QString &aFileName, TkxPluginType aPluginType, TkxRegistrationMode aMode,
                                      const QString &aAuthor, const QString &aVersion)
{
    TkxPluginRegistration *reg = nullptr;
    const bool registered = Guarded(true, [&]() -> bool {
        QString folder = ExtractFilePath(aFileName);
        const QString name = ExtractFileName(aFileName);
        if (folder.isEmpty())
            folder = InternalGetPluginLocation();
        if (name.isEmpty())
            throw EkxPluginException(LoadResString(KXPLG_ERR_PLGBLANKFILENAME));
        reg = FRegisteredPlugins->RegistrationByFileName(name);
        if (!reg) {
            if (!FileExists(folder + name))
                return false;
            reg = FRegisteredPlugins->Add();
            reg->SetFileName(folder + name);
            reg->SetEnabled(aMode.Contains(rmEnabled));
            reg->SetMandatory(aMode.Contains(rmMandatory));
            if (aPluginType != ptAutoDetect)
                reg->SetPluginType(aPluginType);
            reg->SetPluginAuthor(aAuthor);
            reg->SetPluginVersion(aVersion);
            reg->SetDesignTimePlugin(!aMode.Contains(rmRunTime));
            reg->SetModuleSha256(std::exchange(m_pendingPin, QString()));
        }
        return true;
    });
    if (!registered)
        return false;
    if (CrashSkipped(reg))
        return true;
    // Loading and creating follow the rule of the loading operations (aRaise starts as the
    // negation of IgnorePluginLoadError): with load errors ignored, a module that cannot be
    // loaded stays registered and a store goes on with its next entry.
    if (aMode.Contains(rmEnabled) && !reg->GetPackageLoaded())
        LoadModuleOf(reg);
    return aMode.Contains(rmAutoCreate) ? Guarded(LoadRaiseStart(), [&] { return reg->LoadPlugin(true); }) : true;
}

bool TkxPluginManager::UnRegisterPlugin(const QString &aPluginID)
{
    return Guarded(true, [&]() -> bool {
        if (FRegisteredPlugins->Count() == 0)
            return false;
        TkxPluginRegistration *reg = FRegisteredPlugins->RegistrationByID(aPluginID);
        if (!reg)
            return true;
        const bool result = reg->UnLoadPackage();
        if (m_unregisterDelay > 0)
            QThread::msleep(static_cast<unsigned long>(m_unregisterDelay));
        // Looked up again: code run while unloading may have changed the collection.
        if (TkxPluginRegistration *again = FRegisteredPlugins->RegistrationByID(aPluginID))
            delete again;
        return result;
    });
}

bool TkxPluginManager::UnRegisterPlugins()
{
    while (FRegisteredPlugins->Count() > 0) {
        const QString id = FRegisteredPlugins->Items(FRegisteredPlugins->Count() - 1)->PluginID();
        const bool ok = UnRegisterPlugin(id);
        Application().ProcessMessages();
        if (!ok)
            break;
    }
    return FRegisteredPlugins->Count() == 0;
}

std::unique_ptr<TStringList> TkxPluginManager::GetRegisteredPluginList() const
{
    return FRegisteredPlugins->GetList();
}

// ---- state queries and notifications ----------------------------------------------------------

bool TkxPluginManager::PluginLoaded(const QString &aPluginID) const
{
    const TkxPluginRegistration *reg = FRegisteredPlugins->RegistrationByID(aPluginID);
    return reg && reg->GetPluginLoaded();
}

std::unique_ptr<TStringList> TkxPluginManager::GetLoadedPluginList(bool aEnabled) const
{
    auto list = std::make_unique<TStringList>();
    const TkxPluginState wanted = aEnabled ? psRunning : psStopped;
    for (int i = 0; i < FRegisteredPlugins->Count(); ++i) {
        const TkxPluginRegistration *reg = FRegisteredPlugins->Items(i);
        if (reg->GetPluginLoaded() && reg->GetPluginState() == wanted)
            list->Add(reg->PluginID() + QLatin1Char('=') + reg->Description());
    }
    return list;
}

void TkxPluginManager::Notify(const QString &aPluginID, TkxNotificationType aNotification, IkxPlugin *aSender)
{
    if (aNotification != ntDestroyed || ComponentState().Contains(csDesigning) || !FRegisteredPlugins)
        return;
    // The registration that holds the plugin itself; registrations of modules that never
    // described themselves share the empty identifier, so the identifier alone could pick the
    // wrong one and leave the right one pointing at a freed plugin.
    if (aSender) {
        for (int i = 0; i < FRegisteredPlugins->Count(); ++i) {
            TkxPluginRegistration *reg = FRegisteredPlugins->Items(i);
            if (reg->PluginIntf() == aSender) {
                reg->ForgetPlugin();
                RefreshPluginDirectory();
                return;
            }
        }
        return;
    }
    if (TkxPluginRegistration *reg = FRegisteredPlugins->RegistrationByID(aPluginID)) {
        reg->ForgetPlugin();
        RefreshPluginDirectory();
    }
}

// ---- plugin directory and teardown -------------------------------------------------------------

std::shared_ptr<const TkxPluginManager::DirectoryChunks> TkxPluginManager::PublishedDirectory() const
{
    // On the manager's own thread the directory is brought up to date first: a post made by a
    // handler in the middle of loading or unloading sees the plugins as they are now.
    if (QThread::currentThread() == thread() && m_directoryDirty)
        PublishPluginDirectory();
    std::lock_guard guard(m_directoryLock);
    return m_directory;
}

std::vector<TkxPluginDirectoryEntry> TkxPluginManager::PluginDirectory() const
{
    const std::shared_ptr<const DirectoryChunks> chunks = PublishedDirectory();
    std::vector<TkxPluginDirectoryEntry> directory;
    if (!chunks)
        return directory;
    for (const auto &chunk : *chunks)
        directory.insert(directory.end(), chunk->begin(), chunk->end());
    return directory;
}

void TkxPluginManager::RefreshPluginDirectory(const TkxPluginRegistration *changed)
{
    // The index is taken now: a registration removed or moved later marks everything, so the
    // indexes noted before stay right until the next publication.
    const int index = changed && changed->Collection() == FRegisteredPlugins.get() ? changed->Index() : -1;
    if (index < 0)
        m_directoryChangedAll = true;
    else if (!m_directoryChangedAll)
        m_directoryChanged.push_back(index);
    if (m_directoryBatch > 0) {
        m_directoryDirty = true;
        return;
    }
    PublishPluginDirectory();
}

void TkxPluginManager::FlushPluginDirectory()
{
    if (m_directoryDirty)
        PublishPluginDirectory();
}

void TkxPluginManager::PublishPluginDirectory() const
{
    constexpr int kChunk = 64;
    m_directoryDirty = false;
    TkxPluginRegistrations *regs = FRegisteredPlugins.get();
    const int count = regs ? regs->Count() : 0;
    const int chunkCount = (count + kChunk - 1) / kChunk;
    std::shared_ptr<const DirectoryChunks> previous;
    {
        std::lock_guard guard(m_directoryLock);
        previous = m_directory;
    }
    int previousCount = 0;
    if (previous && !previous->empty())
        previousCount = int(previous->size() - 1) * kChunk + int(previous->back()->size());
    // Registrations are only ever added at the end; removing or moving one marks everything.
    bool all = m_directoryChangedAll || !previous || count < previousCount;
    std::vector<bool> rebuild(size_t(chunkCount), all);
    if (!all) {
        for (int index : m_directoryChanged) {
            if (index >= count) {
                all = true;
                break;
            }
            rebuild[size_t(index / kChunk)] = true;
        }
        // The chunk that was partly filled and every new one take the added registrations.
        for (int c = previousCount / kChunk; c < chunkCount; ++c)
            rebuild[size_t(c)] = true;
        if (all)
            rebuild.assign(size_t(chunkCount), true);
    }
    auto chunks = std::make_shared<DirectoryChunks>(size_t(chunkCount));
    for (int c = 0; c < chunkCount; ++c) {
        if (!rebuild[size_t(c)]) {
            (*chunks)[size_t(c)] = (*previous)[size_t(c)];
            continue;
        }
        auto chunk = std::make_shared<DirectoryChunk>();
        const int end = std::min(count, (c + 1) * kChunk);
        chunk->reserve(size_t(end - c * kChunk));
        for (int i = c * kChunk; i < end; ++i) {
            const TkxPluginRegistration *reg = regs->Items(i);
            chunk->push_back({reg->PluginID(), reg->GetPluginLoaded()});
        }
        (*chunks)[size_t(c)] = std::move(chunk);
    }
    m_directoryChanged.clear();
    m_directoryChangedAll = false;
    std::lock_guard guard(m_directoryLock);
    m_directory = std::move(chunks);
}

void TkxPluginManager::BeforePluginFreed(IkxPlugin *plugin)
{
    if (FMessagePool)
        FMessagePool->WaitForDeliveries(plugin);
}

// ---- lookups ----------------------------------------------------------------------------------

TkxPlugin *TkxPluginManager::PluginByID(const QString &aPluginID) const
{
    const TkxPluginRegistration *reg = FRegisteredPlugins->RegistrationByID(aPluginID);
    return reg ? reg->GetPluginEx() : nullptr;
}

void TkxPluginManager::PluginByID(const QString &aPluginID, IkxPlugin *&aPlugin) const
{
    aPlugin = nullptr;
    if (const TkxPluginRegistration *reg = FRegisteredPlugins->RegistrationByID(aPluginID))
        reg->iGetPluginEx(aPlugin);
}

TkxPluginCommand *TkxPluginManager::FindCommand(const QString &aName, bool aSerialized)
{
    return FindCommand(PLUGINID_ALL, aName, aSerialized);
}

TkxPluginCommand *TkxPluginManager::FindCommand(const QString &aPluginID, const QString &aName, bool aSerialized)
{
    if (aPluginID != PLUGINID_ALL) {
        TkxPlugin *plugin = PluginByID(aPluginID);
        return plugin ? plugin->FindCommand(aName, aSerialized) : nullptr;
    }
    for (int i = 0; i < FRegisteredPlugins->Count(); ++i) {
        TkxPluginRegistration *reg = FRegisteredPlugins->Items(i);
        if (reg->PluginType() != ptPackage || !reg->GetPluginLoaded())
            continue;
        if (TkxPluginCommand *command = reg->FPlugin->FindCommand(aName, aSerialized))
            return command;
    }
    return nullptr;
}

void TkxPluginManager::FindCommand(const QString &aName, IkxPluginCommand *&aCommand, bool aSerialized)
{
    FindCommand(PLUGINID_ALL, aName, aCommand, aSerialized);
}

void TkxPluginManager::FindCommand(const QString &aPluginID, const QString &aName, IkxPluginCommand *&aCommand,
                                   bool aSerialized)
{
    aCommand = nullptr;
    if (aPluginID != PLUGINID_ALL) {
        IkxPlugin *plugin = nullptr;
        PluginByID(aPluginID, plugin);
        if (plugin)
            plugin->FindCommand(aName, aCommand, aSerialized);
        return;
    }
    for (int i = 0; i < FRegisteredPlugins->Count() && !aCommand; ++i) {
        TkxPluginRegistration *reg = FRegisteredPlugins->Items(i);
        if (reg->PluginType() == ptLibrary && reg->GetPluginLoaded())
            reg->FPluginAsInterface->FindCommand(aName, aCommand, aSerialized);
    }
}

bool TkxPluginManager::FindInterface(const TGUID &aIID, void **aObj)
{
    return FindInterface(PLUGINID_ALL, aIID, aObj);
}

bool TkxPluginManager::FindInterface(const QString &aPluginID, const TGUID &aIID, void **aObj)
{
    if (aObj)
        *aObj = nullptr;
    auto ask = [&](const TkxPluginRegistration *reg) -> bool {
        if (!reg || !reg->GetPluginLoaded())
            return false;
        if (reg->PluginType() == ptLibrary)
            return reg->FPluginAsInterface->QueryInterface(aIID, aObj) == S_OK;
        return reg->FPlugin->FindInterface(aIID, aObj);
    };
    if (aPluginID != PLUGINID_ALL)
        return ask(FRegisteredPlugins->RegistrationByID(aPluginID));
    for (int i = 0; i < FRegisteredPlugins->Count(); ++i)
        if (ask(FRegisteredPlugins->Items(i)))
            return true;
    return false;
}

// ---- copying and notifications ----------------------------------------------------------------

void TkxPluginManager::AssignTo(TPersistent *Dest)
{
    auto *target = qobject_cast<TkxPluginManager *>(Dest);
    if (!target) {
        TComponent::AssignTo(Dest);
        return;
    }
    target->SetMessageExpiredInterval(FMessageExpiredInterval);
    target->SetMenuLinkSettings(fMenuLinkSettings.get());
    target->SetPluginInitSettings(fPluginInitSettings.get());
    target->SetRegisteredPlugins(FRegisteredPlugins.get());
    target->OnAfterLoading = OnAfterLoading;
    target->OnAfterPluginLoad = OnAfterPluginLoad;
    target->OnBeforeLoading = OnBeforeLoading;
    target->OnBeforePluginLoad = OnBeforePluginLoad;
    target->OnCreate = OnCreate;
    target->OnDestroy = OnDestroy;
    target->OnProcessMessage = OnProcessMessage;
    target->OnSendMessage = OnSendMessage;
    target->OnError = OnError;
}

void TkxPluginManager::Notification(TComponent *AComponent, TOperation Operation)
{
    if (Operation == opRemove && fMenuLinkSettings && AComponent &&
        AComponent == fMenuLinkSettings->MainMenu()) {
        RemoveFreeNotification(AComponent);
        fMenuLinkSettings->SetMainMenu(nullptr);
        return;
    }
    TComponent::Notification(AComponent, Operation);
}

// Host forms store the manager as designed contents: it is created by class name, and its events
// are bound by name to the host form's handlers. The shared runtime registers both when it is
// loaded; a library module's private copy of the runtime publishes the events when the module
// makes its first manager (see the constructor) and registers no class: a module that never
// makes a manager then carries none of its code.
#ifndef KX_STATIC_RUNTIME
KX_REGISTER_CLASS(TkxPluginManager)
KX_PUBLISH_EVENTS(TkxPluginManager, KX_MANAGER_EVENTS)
#endif

} // namespace kx
