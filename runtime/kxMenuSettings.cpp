#include "kxMenuSettings.h"

#include "kxGuard.h"
#include "kxMenuLinkAdapter.h"
#include "kxPlugin.h"
#include "kxPluginManager.h"

namespace kx {

TkxMenuSettings::~TkxMenuSettings()
{
    if (!fMainMenu)
        return;
    ClearMenuItemsQuietly();
    if (fPluginManager)
        fPluginManager->RemoveFreeNotification(fMainMenu);
    fMainMenu = nullptr;
}

void TkxMenuSettings::SetMainMenu(TComponent *value)
{
    if (value == fMainMenu)
        return;
    if (fMainMenu) {
        // The copies leave the old menu while it is still the current one. Should that raise,
        // the old menu stays current and the manager keeps hearing of its removal.
        ClearMenuItems();
        if (fPluginManager)
            fPluginManager->RemoveFreeNotification(fMainMenu);
    }
    if (value && kxFindMenuAdapter(value)) {
        fMainMenu = value;
        if (fPluginManager)
            fPluginManager->FreeNotification(value);
        RelinkMenuItems();
    } else {
        // A component no adapter serves is refused silently.
        fMainMenu = nullptr;
    }
}

bool TkxMenuSettings::CanWork() const
{
    if (!fMainMenu || !fPluginManager)
        return false;
    const TComponentState state = fPluginManager->ComponentState();
    if (state.Contains(csDesigning) || state.Contains(csLoading))
        return false;
    // A menu being destroyed takes its items, copies included, with it.
    return !fMainMenu->ComponentState().Contains(csDestroying);
}

void TkxMenuSettings::RelinkMenuItems()
{
    if (!CanWork() || fPluginManager->RegisteredPlugins()->Count() == 0)
        return;
    const TkxCustomMenuLinkAdapterClass adapterClass = kxFindMenuAdapter(fMainMenu);
    if (!adapterClass)
        return;
    TkxPluginManager *manager = fPluginManager;
    RunGuarded(this, manager->OnError, true, [&]() -> bool {
        const std::unique_ptr<TkxCustomMenuLinkAdapter> adapter = adapterClass.Create(fMainMenu);
        adapter->ClearItems();
        TkxPluginRegistrations *registrations = manager->RegisteredPlugins();
        // Handlers run in between may change the collections: bounds are read on every turn.
        for (int i = 0; i < registrations->Count(); ++i) {
            TkxPluginRegistration *reg = registrations->Items(i);
            if (!reg->GetPluginLoaded() || reg->PluginType() != ptPackage)
                continue;  // library plugins are reached through interfaces only: no menu items
            TkxPlugin *plugin = reg->GetPluginEx();
            TkxPluginMenuItems *items = plugin ? plugin->MenuItems() : nullptr;
            for (int k = 0; items && k < items->Count(); ++k) {
                TkxPluginMenuItem *entry = items->Items(k);
                TObject *copy = adapter->AddItem(entry->MenuPath(), entry);
                if (!copy)
                    continue;
                // The plugin adjusts its own copy first; the host has the last word.
                if (plugin->OnMenuItemCreate) {
                    const TkxMenuItemCreateEvent handler = plugin->OnMenuItemCreate;
                    handler(plugin, copy);
                }
                if (manager->OnMenuItemCreate) {
                    const TkxMenuItemCreateEvent handler = manager->OnMenuItemCreate;
                    handler(manager, copy);
                }
            }
        }
        return true;
    });
}

void TkxMenuSettings::ClearMenuItems()
{
    if (!fMainMenu)
        return;
    if (fPluginManager) {
        const TComponentState state = fPluginManager->ComponentState();
        if (state.Contains(csDesigning) || state.Contains(csLoading))
            return;
    }
    if (fMainMenu->ComponentState().Contains(csDestroying))
        return;
    if (const TkxCustomMenuLinkAdapterClass adapterClass = kxFindMenuAdapter(fMainMenu))
        adapterClass.Create(fMainMenu)->ClearItems();
}

void TkxMenuSettings::ClearMenuItemsQuietly() noexcept
{
    try {
        ClearMenuItems();
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("The plugins' menu items could not be removed from the menu: %1")
                                 .arg(ExceptionMessage(e));
        if (TkxPluginEventLog *log = fPluginManager ? fPluginManager->GetPluginEventLog() : nullptr)
            log->Add(PLUGINID_MANAGER, text);
        else
            qWarning("%s", qUtf8Printable(text));
    } catch (...) {
    }
}

void TkxMenuSettings::AssignTo(TPersistent *dest)
{
    if (auto *target = qobject_cast<TkxMenuSettings *>(dest)) {
        target->SetAutoMerge(fAutoMerge);
        target->SetMainMenu(fMainMenu);
        return;
    }
    TPersistent::AssignTo(dest);
}

} // namespace kx
