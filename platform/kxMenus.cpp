/*
 * Keeps the model of a menu tree and tells its viewers about changes. An item change climbs the
 * parent links to the root item, which alone points at the menu, and goes through TMenu::Notify to
 * the subscribed observers; a tree with no menu stays silent. Insert and Remove are the two places
 * that link and unlink items, so moving, reparenting and destroying go through them. Shortcuts
 * travel the other way: the menu searches down from its root and clicks the item it finds.
 */
#include "kxMenus.h"

#include "kxClassRegistry.h"
#include "kxEvents.h"
#include "kxSetter_p.h"

#include <QPointer>

#include <algorithm>

namespace kx {

TMenuObserver::~TMenuObserver() = default;

bool TMenuObserver::MenuPopup(TMenu *, int, int)
{
    // An observer that does not override this leaves the result of PopupByObservers as the others
    // set it.
    return false;
}

// ---- TMenuItem --------------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent *AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem()
{
    Destroying();
    // Leaving the parent first tells the viewers once for the whole subtree; the sub-items are
    // then destroyed detached, without a notice each.
    if (FParent)
        FParent->Remove(this);
    if (FAction)
        FAction->FClients.removeOne(this);
    FAction = nullptr;
    // Each deleted child takes itself out of FItems through Remove in its own destructor, which is
    // what ends this loop.
    while (!FItems.isEmpty())
        delete FItems.last();
}

TMenuItem *TMenuItem::Items(int Index) const
{
    if (Index < 0 || Index >= FItems.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems.at(Index);
}

void TMenuItem::Insert(int Index, TMenuItem *Item)
{
    if (!Item)
        throw EMenuError(QStringLiteral("Cannot insert a nil menu item"));
    // FMenu is set on a root item only, so the second test keeps a menu's root from being nested
    // in another item.
    if (Item->FParent || Item->FMenu)
        throw EMenuError(QStringLiteral("Menu inserted twice"));
    // Walks from this item up to its root. If A holds B, B.Insert(0, A) meets A on the second step
    // and throws; such a cycle would leave GetParentMenu climbing forever.
    for (const TMenuItem *p = this; p; p = p->FParent)
        if (p == Item)
            throw EMenuError(QStringLiteral("Menu inserted into itself"));
    if (Index < 0 || Index > FItems.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    FItems.insert(Index, Item);
    Item->FParent = this;
    NotifyInserted(Index, Item);
}

void TMenuItem::Delete(int Index)
{
    Remove(Items(Index));
}

void TMenuItem::Remove(TMenuItem *Item)
{
    // A null or foreign item gives -1 and throws before Item is dereferenced.
    const int index = IndexOf(Item);
    if (index < 0)
        throw EMenuError(QStringLiteral("Sub-menu is not in menu"));
    FItems.removeAt(index);
    Item->FParent = nullptr;
    NotifyRemoved(index, Item);
}

void TMenuItem::Clear()
{
    while (!FItems.isEmpty())
        delete FItems.last();
}

void TMenuItem::SetMenuIndex(int Value)
{
    if (!FParent)
        return;
    TMenuItem *parent = FParent;
    const int count = parent->Count();
    // The parent holds at least this item, so the upper bound is never below 0. With three items,
    // 7 becomes 2 and -4 becomes 0.
    Value = std::clamp(Value, 0, count - 1);
    if (Value == MenuIndex())
        return;
    // Insert refuses an item that still has a parent, so it is taken out first, and Value counts
    // positions after that removal. Moving A to 2 in A, B, C leaves B, C and then gives B, C, A.
    // Viewers get a removal and an insertion.
    parent->Remove(this);
    parent->Insert(Value, this);
}

TMenu *TMenuItem::GetParentMenu() const
{
    const TMenuItem *item = this;
    while (item->FParent)
        item = item->FParent;
    return item->FMenu;
}

TComponent *TMenuItem::GetParentComponent() const
{
    // A top-level item reports the menu instead of the hidden root; SetParentComponent maps the
    // menu back to that root.
    if (FParent && FParent->FMenu)
        return FParent->FMenu;
    return FParent;
}

void TMenuItem::SetParentComponent(TComponent *Value)
{
    TMenuItem *target = nullptr;
    if (auto *menu = qobject_cast<TMenu *>(Value))
        target = menu->Items();
    else
        target = qobject_cast<TMenuItem *>(Value);
    if (!target || target == FParent)
        return;
    if (FParent)
        FParent->Remove(this);
    target->Add(this);
}

void TMenuItem::NotifyInserted(int index, TMenuItem *item)
{
    if (TMenu *menu = GetParentMenu())
        menu->Notify([&](TMenuObserver *o) { o->MenuItemInserted(this, index, item); });
}

void TMenuItem::NotifyRemoved(int index, TMenuItem *item)
{
    if (TMenu *menu = GetParentMenu())
        menu->Notify([&](TMenuObserver *o) { o->MenuItemRemoved(this, index, item); });
}

void TMenuItem::Changed()
{
    if (TMenu *menu = GetParentMenu())
        menu->Notify([&](TMenuObserver *o) { o->MenuItemChanged(this); });
}

void TMenuItem::Click()
{
    if (!FEnabled)
        return;
    // An item linked to an action with AutoCheck is not toggled here, although ActionChanged has
    // copied that flag into FAutoCheck.
    if (FAutoCheck && !(FAction && FAction->AutoCheck()))
        SetChecked(!FChecked);
    if (OnClick) {
        const TNotifyEvent handler = OnClick;  // the handler may reassign the event or free the item
        handler(this);
    } else if (FAction) {
        FAction->Execute(this);
    }
}

void TMenuItem::SetAction(TAction *Value)
{
    if (Value == FAction)
        return;
    if (FAction)
        FAction->FClients.removeOne(this);
    FAction = Value;
    if (FAction) {
        FAction->FClients.append(this);
        ActionChanged();
    } else {
        // Values copied from the former action stay in the item; only the link is gone.
        Changed();
    }
}

void TMenuItem::ActionChanged()
{
    if (!FAction)
        return;
    // The fields are assigned directly, so viewers get one notice for all nine values.
    FAutoCheck = FAction->AutoCheck();
    FCaption = FAction->Caption();
    FChecked = FAction->Checked();
    FEnabled = FAction->Enabled();
    FHelpContext = FAction->HelpContext();
    FHint = FAction->Hint();
    FImageIndex = FAction->ImageIndex();
    FShortCut = FAction->ShortCut();
    FVisible = FAction->Visible();
    Changed();
}

TBitmap *TMenuItem::Bitmap() const
{
    if (!FBitmap) {
        FBitmap = std::make_unique<TBitmap>();
        auto *self = const_cast<TMenuItem *>(this);
        // The bitmap belongs to this item, so the captured pointer serves the handler for as long
        // as the item keeps it.
        FBitmap->OnChange = [self](TBitmap *) { self->Changed(); };
    }
    return FBitmap.get();
}

void TMenuItem::SetBitmap(TBitmap *Value)
{
    if (!Value) {
        // Clearing does not create a bitmap just to empty it.
        if (FBitmap)
            FBitmap->Clear();
        return;
    }
    Bitmap()->Assign(Value);
}

KX_CHANGING_SETTER(TMenuItem, SetAutoCheck, FAutoCheck, bool)
KX_CHANGING_SETTER(TMenuItem, SetAutoHotkeys, FAutoHotkeys, TMenuItemAutoFlag)
KX_CHANGING_SETTER(TMenuItem, SetAutoLineReduction, FAutoLineReduction, TMenuItemAutoFlag)
KX_CHANGING_SETTER(TMenuItem, SetBreak, FBreak, TMenuBreak)
KX_CHANGING_SETTER(TMenuItem, SetCaption, FCaption, const QString &)
KX_CHANGING_SETTER(TMenuItem, SetDefault, FDefault, bool)
KX_CHANGING_SETTER(TMenuItem, SetEnabled, FEnabled, bool)
KX_CHANGING_SETTER(TMenuItem, SetGroupIndex, FGroupIndex, int)
KX_CHANGING_SETTER(TMenuItem, SetHelpContext, FHelpContext, int)
KX_CHANGING_SETTER(TMenuItem, SetHint, FHint, const QString &)
KX_CHANGING_SETTER(TMenuItem, SetImageIndex, FImageIndex, int)
KX_CHANGING_SETTER(TMenuItem, SetRadioItem, FRadioItem, bool)
KX_CHANGING_SETTER(TMenuItem, SetShortCut, FShortCut, TShortCut)
KX_CHANGING_SETTER(TMenuItem, SetVisible, FVisible, bool)

void TMenuItem::SetChecked(bool Value)
{
    if (FChecked == Value)
        return;
    FChecked = Value;
    if (Value && FRadioItem && FParent) {
        for (TMenuItem *sibling : std::as_const(FParent->FItems)) {
            // Siblings are unchecked through the field, with a notice each, before this item's own
            // notice. FChecked is already set here, so viewers told about a sibling see the new
            // choice. Unchecking a radio item selects no other.
            if (sibling != this && sibling->FRadioItem && sibling->FGroupIndex == FGroupIndex && sibling->FChecked) {
                sibling->FChecked = false;
                sibling->Changed();
            }
        }
    }
    Changed();
}

// ---- TMenu ------------------------------------------------------------------------------------

TMenu::TMenu(TComponent *AOwner) : TComponent(AOwner), FItems(new TMenuItem(this))
{
    FItems->FMenu = this;
}

TMenu::~TMenu()
{
    Destroying();
    const QList<TMenuObserver *> observers = FObservers;
    for (TMenuObserver *o : observers)
        if (FObservers.contains(o))
            o->MenuDestroying(this);
    FObservers.clear();
    // With the observers cleared and this link cut, items destroyed below find no menu to notify.
    FItems->FMenu = nullptr;
    delete FItems;
}

template <typename Call>
void TMenu::Notify(Call &&call)
{
    if (FObservers.isEmpty())
        return;
    // An observer may subscribe or unsubscribe others while it is told.
    const QList<TMenuObserver *> observers = FObservers;
    // The copy keeps the loop valid, and the test skips observers unsubscribed meanwhile. One
    // added during the round hears only later notices.
    for (TMenuObserver *o : observers)
        if (FObservers.contains(o))
            call(o);
}

TMenuItem *TMenu::FindItem(TShortCut aShortCut) const
{
    // 0 is the value of items without a shortcut and would match the first of them.
    if (aShortCut == 0)
        return nullptr;
    // Breadth first from the top level, as a menu bar would look for it.
    QList<TMenuItem *> queue{FItems};
    for (qsizetype i = 0; i < queue.size(); ++i) {
        TMenuItem *item = queue.at(i);
        // Skipping an item also keeps its sub-items out of the queue, so a shortcut inside a
        // disabled or hidden submenu is not found. The root's own state is not considered.
        if (item != FItems && (!item->Enabled() || !item->Visible()))
            continue;
        if (item != FItems && item->ShortCut() == aShortCut)
            return item;
        for (int k = 0; k < item->Count(); ++k)
            queue.append(item->Items(k));
    }
    return nullptr;
}

bool TMenu::IsShortCut(TShortCut aShortCut) const
{
    TMenuItem *item = FindItem(aShortCut);
    if (!item)
        return false;
    item->Click();
    return true;
}

void TMenu::AddObserver(TMenuObserver *aObserver)
{
    if (aObserver && !FObservers.contains(aObserver))
        FObservers.append(aObserver);
}

void TMenu::RemoveObserver(TMenuObserver *aObserver)
{
    FObservers.removeAll(aObserver);
}

bool TMenu::PopupByObservers(int X, int Y)
{
    bool shown = false;
    // The call stands before "|| shown" so that every observer is asked, even after one has shown
    // the menu.
    Notify([&](TMenuObserver *o) { shown = o->MenuPopup(this, X, Y) || shown; });
    return shown;
}

bool TPopupMenu::Popup(int X, int Y)
{
    if (OnPopup) {
        // The copy keeps the running handler alive if it reassigns OnPopup.
        const TNotifyEvent handler = OnPopup;
        handler(this);
    }
    return PopupByObservers(X, Y);
}

KX_REGISTER_CLASS(TMenuItem)
KX_REGISTER_CLASS(TMainMenu)
KX_REGISTER_CLASS(TPopupMenu)
KX_PUBLISH_EVENTS(TMenuItem, KX_EVENT(TMenuItem, OnClick))
KX_PUBLISH_EVENTS(TPopupMenu, KX_EVENT(TPopupMenu, OnPopup))

} // namespace kx
