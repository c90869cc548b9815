#pragma once
/// \file
/// The standard menu link adapter for menus of the platform's TMenu family, and TkxMenuItem, the
/// class of every copy it places into a host menu.

#include "kxMenuLinkAdapter.h"
#include "kxMenus.h"
#include "kxPluginHostExport.h"

#include <QPointer>

namespace kx {

/// A copy of a plugin's menu item placed in a host menu; being of this class is what marks an
/// item as a copy. A copy made by Assign stays tied to the item it was copied from: when that item
/// is destroyed (its plugin is unloaded), the copy destroys itself, so no copy ever runs code of a
/// plugin that is gone. Copies hear nothing of their owner's other components coming and going
/// (they need not), so a form holding thousands of them stays fast.
class KXPLUGINHOST_EXPORT TkxMenuItem : public TMenuItem {
    Q_OBJECT
public:
    /// A copy owned by `AOwner` (none when null) that hears no owner notices.
    explicit TkxMenuItem(TComponent *AOwner = nullptr);
    ~TkxMenuItem() override;

    /// From a TMenuItem: Action, AutoCheck, AutoHotkeys, AutoLineReduction, Bitmap (the picture
    /// copied), Break, Caption, Checked, Default, Enabled, GroupIndex, HelpContext, Hint,
    /// ImageIndex, RadioItem, ShortCut, Tag, Visible and the OnClick handler; not the Name nor the
    /// sub-items. Anything else raises the assignment error.
    void Assign(TPersistent *Source) override;
    /// The item this copy was made from; null when it is gone or the copy was not made by Assign.
    TMenuItem *Source() const { return fSource; }
    /// Does nothing once the item this copy was made from is gone.
    void Click() override;

protected:
    /// Into a TMenuItem: the same properties as Assign.
    void AssignTo(TPersistent *Dest) override;

private:
    void SetSource(TMenuItem *aSource);

    QPointer<TMenuItem> fSource;  // Not owned.
    QMetaObject::Connection fSourceGone;
    bool fCopied = false;
};

/// Places copies into menus of the TMenu family (main and pop-up menus) and removes them.
class KXPLUGINHOST_EXPORT TkxMenuLinkAdapter : public TkxCustomMenuLinkAdapter {
    Q_OBJECT
public:
    /// An adapter on `aMainMenu` (a TMenu; not owned).
    explicit TkxMenuLinkAdapter(TComponent *aMainMenu) : TkxCustomMenuLinkAdapter(aMainMenu) {}

    /// Resolves aMenuPath from the menu's root item, copies the contribution's item tree (owned by
    /// the target's owner) and places the copy: after the target (mmDefault, mmInsertAfter),
    /// before it (mmInsertBefore), as its last child (mmInsertAsSubMenu) or as its parent's last
    /// child (mmAppend). The root target takes mmInsertAsSubMenu only; with another mode, as
    /// without target, nothing is copied, the event log says why and the result is null.
    TObject *AddItem(const QString &aMenuPath, TkxPluginMenuItem *aMenuItem) override;
    /// Removes every TkxMenuItem of the menu, top-level copies included; a removed copy takes its
    /// sub-items with it. EInvalidCast when the component is not a TMenu.
    void ClearItems() override;
    /// The platform's TMenu: this adapter serves every menu of that family.
    static TClass GetMenuClass() { return &TMenu::staticMetaObject; }

    /// A TkxMenuItem copy of `aSource` and, recursively, of its sub-items, all owned by `aOwner`.
    static TkxMenuItem *CopyMenuItemTree(TComponent *aOwner, TMenuItem *aSource);

private:
    TMenu *CheckedMenu() const;
};

} // namespace kx
