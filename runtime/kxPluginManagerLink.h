#pragma once
/// \file
/// IkxPluginManagerLink: how a plugin in a self-contained library module reaches the host's manager.
/// Such a module carries its own copy of the runtime, so the host's manager object is a foreign
/// class there; the host's runtime exports kx_ManagerLink, which hands out this interface for a
/// manager, and the module's plugin talks to the host through it only. Like the plugin interfaces,
/// the order of its operations is a binary contract.

#include "kxPluginManagerIntf.h"

namespace kx {

class TkxPluginManager;

/// Identifier of IkxPluginManagerLink.
inline constexpr TGUID IID_IkxPluginManagerLink = TGUID::FromString("{6C2E8F3A-51B7-4D0C-9E24-7A3B1D5F8C60}");

/// The host's manager as a plugin of a library module sees it (see the file description). Not
/// reference counted; the link lives as long as its manager.
class IkxPluginManagerLink : public IUnknown {
public:
    /// A plugin's life-cycle notification (the manager's Notify).
    virtual void Notify(const QString &aPluginID, TkxNotificationType aNotification, IkxPlugin *aSender) = 0; // 3
    /// A line for the manager's event log.
    virtual void AddToEventLog(const QString &aPluginID, const QString &aMessage) = 0;                         // 4
    /// The manager's send with a sender.
    virtual bool SendMessage(const QString &aSenderPluginID, const QString &aPluginID, const QString &aMessageID,
                             const QString &aMessageText, TObject *aData) = 0;                                 // 5
    /// The manager's post with a sender (safe from any thread).
    virtual void PostMessage(const QString &aSenderPluginID, const QString &aPluginID, const QString &aMessageID,
                             const QString &aMessageText, TObject *aData) = 0;                                 // 6
    /// A command of a library plugin, through the manager's interface lookup.
    virtual void FindCommand(const QString &aPluginID, const QString &aName, IkxPluginCommand *&aCommand,
                             bool aSerialized) = 0;                                                             // 7
    /// An interface of a plugin, through the manager's lookup.
    virtual bool FindInterface(const QString &aPluginID, const TGUID &aIID, void **aObj) = 0;                 // 8
    /// Called by a plugin that is being destroyed: returns once no posted message is being
    /// delivered to it any more.
    virtual void BeforePluginFreed(IkxPlugin *aPlugin) = 0;                                                  // 9

protected:
    ~IkxPluginManagerLink() = default;
};

/// kx_ManagerLink: exported by the shared runtime; the link of a manager, or null.
using TkxProcManagerLink = IkxPluginManagerLink *(*)(TkxPluginManager *aPluginManager);

namespace detail {
/// The host's link for `manager`, found through the host runtime's kx_ManagerLink export; null
/// when the host exports none.
IkxPluginManagerLink *HostManagerLink(TkxPluginManager *manager);
} // namespace detail

} // namespace kx
