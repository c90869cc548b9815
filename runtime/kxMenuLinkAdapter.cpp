/*
 * Keeps the process-wide list of menu adapter classes and decides whether a plugin's menu item may
 * be placed. Registration fills the list under a lock, and the lookup walks it in order to pick an
 * adapter for a host menu. The placement check sends its refusals through the reporting function
 * to the plugin's event log.
 */
#include "kxMenuLinkAdapter.h"

#include "kxPlugin.h"
#include "kxPluginMenuItems.h"

#include <mutex>

namespace kx {

namespace {

// The adapter classes in registration order. Hosts register at start-up on the main thread; the
// lock only keeps modules that register while they are loaded on another thread safe.
struct AdapterRegistry {
    std::mutex lock;
    QList<TkxCustomMenuLinkAdapterClass> classes;
};

AdapterRegistry &Registry()
{
    // Built on first use, so registrars running during static initialisation find it ready, and it
    // outlives them at exit.
    static AdapterRegistry registry;
    return registry;
}

} // namespace

TkxCustomMenuLinkAdapter::~TkxCustomMenuLinkAdapter() = default;

void kxRegisterMenuAdapter(const TkxCustomMenuLinkAdapterClass &aClass)
{
    if (!aClass)
        return;
    AdapterRegistry &r = Registry();
    std::lock_guard guard(r.lock);
    if (!r.classes.contains(aClass))
        r.classes.append(aClass);
}

void kxUnRegisterMenuAdapter(const TkxCustomMenuLinkAdapterClass &aClass)
{
    AdapterRegistry &r = Registry();
    std::lock_guard guard(r.lock);
    r.classes.removeAll(aClass);
}

TkxCustomMenuLinkAdapterClass kxFindMenuAdapter(const TComponent *aComponent)
{
    if (!aComponent)
        return {};
    AdapterRegistry &r = Registry();
    std::lock_guard guard(r.lock);
    // The first match wins: an adapter registered for a base class hides a later one for its
    // descendant. GetMenuClass runs under the non-recursive lock, so it must not call the
    // registry.
    for (const TkxCustomMenuLinkAdapterClass &c : std::as_const(r.classes)) {
        const TClass served = c.GetMenuClass();
        if (served && InheritsFrom(aComponent->metaObject(), served))
            return c;
    }
    return {};
}

void kxReportMenuItemNotPlaced(TkxPluginMenuItem *aMenuItem, const QString &aReason)
{
    // A null item, or one outside a TkxPluginMenuItems collection, is dropped without a log line.
    auto *items = aMenuItem ? qobject_cast<TkxPluginMenuItems *>(aMenuItem->Collection()) : nullptr;
    if (TkxPlugin *plugin = items ? items->Plugin() : nullptr)
        plugin->AddToEventLog(QStringLiteral("Menu item \"%1\" not placed: %2").arg(aMenuItem->GetDisplayName(), aReason));
}

bool kxCanPlaceMenuItem(TkxPluginMenuItem *aMenuItem, const QString &aMenuPath, bool aTargetFound, bool aTargetIsRoot)
{
    if (!aTargetFound) {
        kxReportMenuItemNotPlaced(aMenuItem, QStringLiteral("the menu has no item at \"%1\"").arg(aMenuPath));
        return false;
    }
    // Must precede the MergeMode call below, which dereferences the item.
    if (!aMenuItem)
        return false;
    if (aTargetIsRoot && aMenuItem->MergeMode() != mmInsertAsSubMenu) {
        kxReportMenuItemNotPlaced(aMenuItem, QStringLiteral("only mmInsertAsSubMenu can place an item at the menu's root"));
        return false;
    }
    return true;
}

} // namespace kx
