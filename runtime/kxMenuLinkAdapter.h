#pragma once
/// \file
/// Menu link adapters: the merge of plugin menu items never touches a menu component itself. It
/// asks a registry for the adapter class that serves the class of the host's menu component,
/// creates an adapter on that component for one clear or relink, and lets it remove all copies or
/// place one contribution. A host with another kind of menu writes an adapter for it and registers
/// it (KX_REGISTER_MENU_ADAPTER); the library registers TkxMenuLinkAdapter for every TMenu.

#include "kxComponent.h"
#include "kxEvents.h"
#include "kxPluginHostExport.h"

#include <QList>

#include <memory>

namespace kx {

class TkxPluginMenuItem;

/// Works on one host menu component for the duration of a clear or relink.
///
/// Writing an adapter: derive from this class, give it a constructor taking the menu component
/// and a static GetMenuClass() returning the served component class, implement AddItem with the
/// MenuPath and MergeMode rules (kxResolveMenuPath does the path) and ClearItems so that it removes
/// exactly what AddItem placed, and register the class.
class KXPLUGINHOST_EXPORT TkxCustomMenuLinkAdapter : public TPersistent {
    Q_OBJECT
public:
    /// Works on `aMainMenu` (not owned).
    explicit TkxCustomMenuLinkAdapter(TComponent *aMainMenu) : fMenu(aMainMenu) {}
    ~TkxCustomMenuLinkAdapter() override;

    /// Places a copy of the contribution's menu item (with its sub-items) at the place aMenuPath
    /// names, as its MergeMode says; returns the top copy, or null when nothing was placed (no
    /// such place, no contribution). Errors (a contribution without menu item, a negative
    /// position) propagate to the caller.
    virtual TObject *AddItem(const QString &aMenuPath, TkxPluginMenuItem *aMenuItem) = 0;
    /// Removes every copy placed in the menu; the host's own items stay, in their order.
    virtual void ClearItems() = 0;
    /// The component class this adapter serves (with its descendants); the base serves none.
    static TClass GetMenuClass() { return nullptr; }

    /// The menu component worked on.
    TComponent *Menu() const { return fMenu; }

protected:
    /// The menu component worked on (not owned); derived adapters use it directly.
    TComponent *fMenu;
};

/// An adapter class as the registry holds it: the adapter's class, the component class it serves
/// and how to create it (the counterpart of a class reference with a class function and a
/// constructor that derived classes replace). Empty (false) when it names no class.
class KXPLUGINHOST_EXPORT TkxCustomMenuLinkAdapterClass {
public:
    /// The served component class of an adapter class (its static GetMenuClass).
    using MenuClassFunction = TClass (*)();
    /// Creates an adapter of the class on a menu component.
    using Constructor = std::unique_ptr<TkxCustomMenuLinkAdapter> (*)(TComponent *aMainMenu);

    /// An empty record (false).
    TkxCustomMenuLinkAdapterClass() = default;
    /// A record of adapter class `aClass`, serving `aMenuClass()`, created by `aCreate`; Of<T>() fills it.
    TkxCustomMenuLinkAdapterClass(TClass aClass, MenuClassFunction aMenuClass, Constructor aCreate)
        : m_class(aClass), m_menuClass(aMenuClass), m_create(aCreate) {}
    /// The class record of adapter class T.
    template <typename T>
    static TkxCustomMenuLinkAdapterClass Of()
    {
        return {&T::staticMetaObject, &T::GetMenuClass,
                [](TComponent *aMainMenu) -> std::unique_ptr<TkxCustomMenuLinkAdapter> {
                    return std::make_unique<T>(aMainMenu);
                }};
    }

    /// The adapter's own class, or null.
    TClass ClassType() const { return m_class; }
    /// The component class the adapter serves, or null.
    TClass GetMenuClass() const { return m_menuClass ? m_menuClass() : nullptr; }
    /// A new adapter of this class on `aMainMenu` (null for an empty record).
    std::unique_ptr<TkxCustomMenuLinkAdapter> Create(TComponent *aMainMenu) const
    {
        return m_create ? m_create(aMainMenu) : nullptr;
    }
    /// Whether the record names an adapter class.
    explicit operator bool() const { return m_class != nullptr; }
    /// Records are equal when they name the same adapter class.
    friend bool operator==(const TkxCustomMenuLinkAdapterClass &a, const TkxCustomMenuLinkAdapterClass &b)
    {
        return a.m_class == b.m_class;
    }

private:
    TClass m_class = nullptr;
    MenuClassFunction m_menuClass = nullptr;
    Constructor m_create = nullptr;
};

/// Appends an adapter class to the process-wide registry unless it is listed (registering twice
/// keeps one entry at its first place).
KXPLUGINHOST_EXPORT void kxRegisterMenuAdapter(const TkxCustomMenuLinkAdapterClass &aClass);
/// Removes an adapter class from the registry; nothing when it is not listed.
KXPLUGINHOST_EXPORT void kxUnRegisterMenuAdapter(const TkxCustomMenuLinkAdapterClass &aClass);
/// The first registered adapter class (in registration order) serving the component's class or
/// one of its ancestors; empty for null or when none serves it.
KXPLUGINHOST_EXPORT TkxCustomMenuLinkAdapterClass kxFindMenuAdapter(const TComponent *aComponent);

/// Tells the event log of the contribution's manager (under its plugin's identifier) that a
/// contribution was not placed and why; adapters call it when they place nothing.
KXPLUGINHOST_EXPORT void kxReportMenuItemNotPlaced(TkxPluginMenuItem *aMenuItem, const QString &aReason);
/// Whether a contribution can be placed at the target its path resolved to: false without target
/// or contribution, and for the menu's root with any mode but mmInsertAsSubMenu (the other modes
/// place beside the target, and the root has no siblings). A refusal with a contribution is
/// reported through kxReportMenuItemNotPlaced.
KXPLUGINHOST_EXPORT bool kxCanPlaceMenuItem(TkxPluginMenuItem *aMenuItem, const QString &aMenuPath, bool aTargetFound,
                                            bool aTargetIsRoot);

/// Resolves a MenuPath from `root`: segments separated by backslashes (not trimmed); "[n]" is the child at
/// 0-based position n (text that is not a number reads as 0; beyond the last child there is no
/// target; a negative position makes child() raise); any other segment is the first child whose
/// name equals it, ignoring case. An empty path is the root itself. Returns the target or a null
/// node. `count(node)`, `child(node, i)` and `name(node)` reach the menu's tree.
template <typename Node, typename Count, typename Child, typename Name>
Node kxResolveMenuPath(Node root, const QString &aMenuPath, Count &&count, Child &&child, Name &&name)
{
    Node current = root;
    QStringView rest(aMenuPath);
    while (!rest.isEmpty() && current) {
        const qsizetype sep = rest.indexOf(QLatin1Char('\\'));
        const QStringView segment = sep < 0 ? rest : rest.left(sep);
        rest = sep < 0 ? QStringView() : rest.mid(sep + 1);
        if (segment.size() >= 2 && segment.front() == QLatin1Char('[') && segment.back() == QLatin1Char(']')) {
            bool ok = false;
            int position = segment.mid(1, segment.size() - 2).toInt(&ok);
            if (!ok)
                position = 0;
            if (position > count(current) - 1)
                return Node();
            current = child(current, position);
            continue;
        }
        Node found = Node();
        const int n = count(current);
        for (int i = 0; i < n && !found; ++i) {
            Node c = child(current, i);
            if (segment.compare(name(c), Qt::CaseInsensitive) == 0)
                found = c;
        }
        current = found;
    }
    return current;
}

/// Registers adapter class T while the module that defines it is loaded.
template <typename T>
class TkxMenuAdapterRegistrar {
public:
    TkxMenuAdapterRegistrar() { kxRegisterMenuAdapter(TkxCustomMenuLinkAdapterClass::Of<T>()); }
    ~TkxMenuAdapterRegistrar() { kxUnRegisterMenuAdapter(TkxCustomMenuLinkAdapterClass::Of<T>()); }
    TkxMenuAdapterRegistrar(const TkxMenuAdapterRegistrar &) = delete;
    TkxMenuAdapterRegistrar &operator=(const TkxMenuAdapterRegistrar &) = delete;
};

} // namespace kx

/// Registers a menu link adapter class when its module starts and unregisters it when it ends.
#define KX_REGISTER_MENU_ADAPTER(Class) \
    static const ::kx::TkxMenuAdapterRegistrar<Class> KX_CONCAT(kxMenuAdapter_, __LINE__);
