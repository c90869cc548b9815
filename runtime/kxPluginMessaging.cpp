// Messages between plugins and the host: sent at once on the caller's thread, or posted into the
// manager's pool and delivered later.

#include "kxPluginManager.h"

#include "kxGuard.h"
#include "kxHostBoundary_p.h"
#include "kxPMMessagePool.h"
#include "kxPlugin.h"

namespace kx {

namespace {
const QString &TargetOf(TkxSendType type)
{
    return type == stSendToPM ? PLUGINID_MANAGER : PLUGINID_ALL;
}

// The receiving end, the same for plugins and the manager.
bool Receive(TObject *receiver, const TkxProcessMessageEvent &handler, const TkxErrorEvent &onError,
             const QString &aSenderPluginID, const QString &aMessageID, const QString &aMessageText, TObject *aData)
{
    if (!handler)
        return true;
    bool confirmed = true;
    const bool ok = RunGuarded(receiver, onError, true, [&]() -> bool {
        handler(aSenderPluginID, aMessageID, aMessageText, aData, confirmed);
        return true;
    });
    return ok && confirmed;
}
} // namespace

// ---- plugin side ------------------------------------------------------------------------------

bool TkxPlugin::SendMessage(const QString &aMessageID, const QString &aMessageText, TObject *aData) KX_HOST_ENTRY
{
    return SendMessage(stSendToAll, aMessageID, aMessageText, aData);
} KX_HOST_EXIT

bool TkxPlugin::SendMessage(TkxSendType aPluginType, const QString &aMessageID, const QString &aMessageText,
                            TObject *aData) KX_HOST_ENTRY
{
    return SendMessage(TargetOf(aPluginType), aMessageID, aMessageText, aData);
} KX_HOST_EXIT

bool TkxPlugin::SendMessage(const QString &aPluginID, const QString &aMessageID, const QString &aMessageText,
                            TObject *aData) KX_HOST_ENTRY
{
    bool result = false;
    RunGuarded(this, OnError, true, [&]() -> bool {
        bool allow = true;
        if (OnSendMessage)
            OnSendMessage(aPluginID, aMessageID, aMessageText, aData, allow);
        if (IkxPluginManagerLink *link = allow ? ManagerAccess() : nullptr)
            result = link->SendMessage(PluginID(), aPluginID, aMessageID, aMessageText, aData);
        return true;
    });
    return result;
} KX_HOST_EXIT

void TkxPlugin::PostMessage(const QString &aMessageID, const QString &aMessageText, TObject *aData) KX_HOST_ENTRY
{
    PostMessage(stSendToAll, aMessageID, aMessageText, aData);
} KX_HOST_EXIT

void TkxPlugin::PostMessage(TkxSendType aPluginType, const QString &aMessageID, const QString &aMessageText,
                            TObject *aData) KX_HOST_ENTRY
{
    PostMessage(TargetOf(aPluginType), aMessageID, aMessageText, aData);
} KX_HOST_EXIT

void TkxPlugin::PostMessage(const QString &aPluginID, const QString &aMessageID, const QString &aMessageText,
                            TObject *aData) KX_HOST_ENTRY
{
    bool allow = true;
    if (OnSendMessage) {
        if (!RunGuarded(this, OnError, true, [&]() -> bool {
                OnSendMessage(aPluginID, aMessageID, aMessageText, aData, allow);
                return true;
            }))
            allow = false;
    }
    if (!allow)
        return;
    if (IkxPluginManagerLink *link = ManagerAccess())
        link->PostMessage(PluginID(), aPluginID, aMessageID, aMessageText, aData);
    else
        NoManager();
} KX_HOST_EXIT

bool TkxPlugin::ProcessMessage(const QString &aSenderPluginID, const QString &aMessageID, const QString &aMessageText,
                               TObject *aData) KX_HOST_ENTRY
{
    return Receive(this, OnProcessMessage, OnError, aSenderPluginID, aMessageID, aMessageText, aData);
} KX_HOST_EXIT

// ---- manager side -----------------------------------------------------------------------------

bool TkxPluginManager::SendMessage(const QString &aMessageID, const QString &aMessageText, TObject *aData)
{
    return SendMessage(stSendToAll, PLUGINID_MANAGER, aMessageID, aMessageText, aData);
}

bool TkxPluginManager::SendMessage(TkxSendType aPluginType, const QString &aSenderPluginID, const QString &aMessageID,
                                   const QString &aMessageText, TObject *aData)
{
    return SendMessage(aSenderPluginID, TargetOf(aPluginType), aMessageID, aMessageText, aData);
}

bool TkxPluginManager::SendMessage(const QString &aSenderPluginID, const QString &aPluginID, const QString &aMessageID,
                                   const QString &aMessageText, TObject *aData)
{
    bool result = false;
    Guarded(true, [&]() -> bool {
        bool allow = true;
        if (OnSendMessage)
            OnSendMessage(aPluginID, aMessageID, aMessageText, aData, allow);
        if (!allow)
            return true;
        if (aPluginID == PLUGINID_MANAGER) {
            result = ProcessMessage(aSenderPluginID, aMessageID, aMessageText, aData);
            return true;
        }
        if (FRegisteredPlugins->Count() == 0)
            return true;
        if (aPluginID == PLUGINID_ALL) {
            for (int i = 0; i < FRegisteredPlugins->Count(); ++i) {
                TkxPluginRegistration *reg = FRegisteredPlugins->Items(i);
                if (reg->GetPluginLoaded())
                    reg->PluginIntf()->ProcessMessage(aSenderPluginID, aMessageID, aMessageText, aData);
            }
            result = true;
            return true;
        }
        TkxPluginRegistration *reg = FRegisteredPlugins->RegistrationByID(aPluginID);
        if (reg && reg->GetPluginLoaded())
            result = reg->PluginIntf()->ProcessMessage(aSenderPluginID, aMessageID, aMessageText, aData);
        return true;
    });
    return result;
}

void TkxPluginManager::PostMessage(const QString &aMessageID, const QString &aMessageText, TObject *aData)
{
    PostMessage(stSendToAll, aMessageID, aMessageText, aData);
}

void TkxPluginManager::PostMessage(TkxSendType aPluginType, const QString &aMessageID, const QString &aMessageText,
                                   TObject *aData)
{
    PostMessage(PLUGINID_MANAGER, TargetOf(aPluginType), aMessageID, aMessageText, aData);
}

void TkxPluginManager::PostMessage(const QString &aSenderPluginID, const QString &aPluginID, const QString &aMessageID,
                                   const QString &aMessageText, TObject *aData)
{
    Guarded(true, [&]() -> bool {
        bool allow = true;
        if (OnSendMessage)
            OnSendMessage(aPluginID, aMessageID, aMessageText, aData, allow);
        if (!allow)
            return true;
        if (aPluginID == PLUGINID_MANAGER) {
            FMessagePool->AddMessage(aSenderPluginID, PLUGINID_MANAGER, aMessageID, aMessageText, aData);
            return true;
        }
        // Posting may happen on any thread: targets are resolved from the directory of plugin
        // identifiers, which the main thread keeps current. It is read where it stands: a post
        // copies none of it.
        const auto directory = PublishedDirectory();
        auto anyEntry = [&](auto &&match) {
            for (const auto &chunk : *directory)
                for (const TkxPluginDirectoryEntry &entry : *chunk)
                    if (match(entry))
                        return true;
            return false;
        };
        if (!directory || !anyEntry([](const TkxPluginDirectoryEntry &) { return true; }))
            return true;
        if (aPluginID == PLUGINID_ALL) {
            anyEntry([&](const TkxPluginDirectoryEntry &entry) {
                if (entry.Loaded)
                    FMessagePool->AddMessage(aSenderPluginID, entry.PluginID, aMessageID, aMessageText, aData);
                return false;
            });
            return true;
        }
        if (fMessageValidateTarget) {
            const bool known = anyEntry([&](const TkxPluginDirectoryEntry &e) {
                return e.PluginID.compare(aPluginID, Qt::CaseInsensitive) == 0;
            });
            if (!known)
                return true;
        }
        FMessagePool->AddMessage(aSenderPluginID, aPluginID, aMessageID, aMessageText, aData);
        return true;
    });
}

bool TkxPluginManager::ProcessMessage(const QString &aSenderPluginID, const QString &aMessageID,
                                      const QString &aMessageText, TObject *aData)
{
    return Receive(this, OnProcessMessage, OnError, aSenderPluginID, aMessageID, aMessageText, aData);
}

// A delivery belongs to the pool of the manager it reports to.
TkxProcessMessageThread *TkxProcessMessageThread::Create(TkxPluginManager *Owner, IkxPlugin *aPlugin,
                                                         const QString &aMessageUID, const QString &aSenderPluginID,
                                                         const QString &aMessageID, const QString &aMessageText,
                                                         TObject *aMessageData)
{
    TkxPMMessagePool *pool = Owner ? Owner->MessagePool() : nullptr;
    if (!pool)
        throw EkxPluginException(LoadResString(KXPLG_ERR_PLGMGRNOTSPEC));
    std::lock_guard guard(pool->FLock);
    return pool->StartDelivery(Owner, aPlugin, aMessageUID, aSenderPluginID, aMessageID, aMessageText, aMessageData);
}

} // namespace kx
