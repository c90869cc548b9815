#pragma once
/// \file
/// Menus as components: TMenu (TMainMenu, TPopupMenu) with its root item Items, and TMenuItem,
/// a tree of items with captions, states, shortcuts, pictures and an OnClick handler. The model
/// draws nothing itself: viewers (the Qt Widgets binding) subscribe as TMenuObserver and show every
/// change at once.

#include "kxActions.h"
#include "kxComponent.h"
#include "kxGraphics.h"

#include <QList>

#include <memory>

namespace kx {
/// The menu enumerations, in a namespace of their own so that Qt can describe them (member names for
/// designed contents and property access); namespace kx takes them in.
namespace kxMenusType {
Q_NAMESPACE_EXPORT(KXPLATFORM_EXPORT)

/// Whether a menu item does something by itself (assigns accelerators, drops redundant
/// separators), leaves it to the author, or does what its parent item does.
enum TMenuItemAutoFlag : std::uint8_t { maAutomatic, maManual, maParent };
Q_ENUM_NS(TMenuItemAutoFlag)

/// Where a menu item starts a new column: not at all, after a plain break or a break with a bar.
enum TMenuBreak : std::uint8_t { mbNone, mbBreak, mbBarBreak };
Q_ENUM_NS(TMenuBreak)
} // namespace kxMenusType
using namespace kxMenusType;

KX_DECLARE_EXCEPTION(KXPLATFORM_EXPORT, EMenuError, Exception)  ///< a menu item placed where it cannot go

class TMenu;
class TMenuItem;

/// What a menu's viewers are told. Every call comes on the thread that changes the menu, after the
/// change (a removed item is already detached, but alive, with its sub-items still attached).
class KXPLATFORM_EXPORT TMenuObserver {
public:
    virtual ~TMenuObserver();
    /// `aItem` (with its sub-items) now sits at `aIndex` among `aParent`'s children.
    virtual void MenuItemInserted(TMenuItem *aParent, int aIndex, TMenuItem *aItem) = 0;
    /// `aItem` (with its sub-items) was taken from position `aIndex` of `aParent`.
    virtual void MenuItemRemoved(TMenuItem *aParent, int aIndex, TMenuItem *aItem) = 0;
    /// A property of `aItem` changed (caption, state, shortcut, picture, action).
    virtual void MenuItemChanged(TMenuItem *aItem) = 0;
    /// The menu is being destroyed; its items still exist but are about to go.
    virtual void MenuDestroying(TMenu *aMenu) = 0;
    /// Asked to show a pop-up menu at screen position (X, Y); true when it did.
    virtual bool MenuPopup(TMenu *aMenu, int X, int Y);
};

/// One item of a menu: a command, a separator (Caption "-") or, with sub-items, a submenu.
///
/// A menu item owns its sub-items: destroying an item destroys them too (whoever their owner
/// component is). Items of a menu's tree are usually owned by the form (or plugin) that designs the
/// menu, and are placed in their parent with Add/Insert or, in designed contents, by nesting.
/// Every property setter tells the menu's viewers, which show the change at once.
class KXPLATFORM_EXPORT TMenuItem : public TComponent {
    Q_OBJECT
    Q_PROPERTY(kx::TAction *Action READ Action WRITE SetAction)
    Q_PROPERTY(bool AutoCheck READ AutoCheck WRITE SetAutoCheck)
    Q_PROPERTY(kx::kxMenusType::TMenuItemAutoFlag AutoHotkeys READ AutoHotkeys WRITE SetAutoHotkeys)
    Q_PROPERTY(kx::kxMenusType::TMenuItemAutoFlag AutoLineReduction READ AutoLineReduction WRITE SetAutoLineReduction)
    Q_PROPERTY(kx::TBitmap *Bitmap READ Bitmap WRITE SetBitmap)
    Q_PROPERTY(kx::kxMenusType::TMenuBreak Break READ Break WRITE SetBreak)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(bool RadioItem READ RadioItem WRITE SetRadioItem)
    Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCut)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_CLASSINFO("kx:default:AutoCheck", "false")
    Q_CLASSINFO("kx:default:AutoHotkeys", "maParent")
    Q_CLASSINFO("kx:default:AutoLineReduction", "maParent")
    Q_CLASSINFO("kx:stored:Bitmap", "HasBitmap")
    Q_CLASSINFO("kx:default:Break", "mbNone")
    Q_CLASSINFO("kx:default:Checked", "false")
    Q_CLASSINFO("kx:default:Default", "false")
    Q_CLASSINFO("kx:default:Enabled", "true")
    Q_CLASSINFO("kx:default:GroupIndex", "0")
    Q_CLASSINFO("kx:default:HelpContext", "0")
    Q_CLASSINFO("kx:default:ImageIndex", "-1")
    Q_CLASSINFO("kx:default:RadioItem", "false")
    Q_CLASSINFO("kx:default:ShortCut", "0")
    Q_CLASSINFO("kx:default:Visible", "true")
public:
    /// An item owned by `AOwner` (none when null), not yet placed in a parent item.
    explicit TMenuItem(TComponent *AOwner = nullptr);
    /// Leaves the parent item, unlinks the action and destroys every sub-item.
    ~TMenuItem() override;

    // ---- tree ----
    /// Number of sub-items.
    int Count() const { return int(FItems.size()); }
    /// The sub-item at `Index`; EListError `"List index out of bounds (%d)"` outside 0..Count()-1.
    TMenuItem *Items(int Index) const;
    /// Position of `Item` among the sub-items, -1 when it is not one of them.
    int IndexOf(const TMenuItem *Item) const { return int(FItems.indexOf(const_cast<TMenuItem *>(Item))); }
    /// Appends `Item` as the last sub-item.
    void Add(TMenuItem *Item) { Insert(Count(), Item); }
    /// Places `Item` at `Index` (0..Count()); the item there and the ones after move down.
    /// EMenuError "Menu inserted twice" when `Item` already has a parent (or is a menu's root),
    /// EMenuError for an item that would end up inside itself, EListError for a bad index.
    void Insert(int Index, TMenuItem *Item);
    /// Takes the sub-item at `Index` out without destroying it.
    void Delete(int Index);
    /// Takes `Item` out without destroying it; EMenuError "Sub-menu is not in menu" when it is not
    /// a sub-item.
    void Remove(TMenuItem *Item);
    /// Destroys every sub-item, the last first.
    void Clear();
    /// The item that holds this one, or null (a menu's root item, or an item not placed yet).
    TMenuItem *Parent() const { return FParent; }
    /// Position in the parent, -1 without parent.
    int MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }
    /// Moves the item within its parent (clamped to the parent's range).
    void SetMenuIndex(int Value);
    /// The menu whose tree holds this item, or null.
    TMenu *GetParentMenu() const;
    /// Whether the item is a separator (Caption "-").
    bool IsLine() const { return FCaption == QLatin1String("-"); }

    // ---- choosing ----
    /// What choosing the item does: nothing while disabled; AutoCheck toggles Checked; then
    /// OnClick runs with this item as Sender or, without a handler, the linked action executes.
    virtual void Click();
    /// Raised by Click with the item as Sender; replaces executing the linked action.
    TNotifyEvent OnClick;

    // ---- properties ----
    /// @{
    /// The linked action (not owned): the item shows its caption, state and shortcut.
    TAction *Action() const { return FAction; }
    void SetAction(TAction *Value);
    /// @}
    /// @{
    /// Whether Click toggles Checked first; false by default.
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool Value);
    /// @}
    /// @{
    /// Whether accelerator characters ("&") are assigned automatically (by the viewer); maParent, the
    /// default, does what the parent item does.
    TMenuItemAutoFlag AutoHotkeys() const { return FAutoHotkeys; }
    void SetAutoHotkeys(TMenuItemAutoFlag Value);
    /// @}
    /// @{
    /// Whether redundant separators (at either end, or doubled) are hidden automatically; maParent,
    /// the default, does what the parent item does.
    TMenuItemAutoFlag AutoLineReduction() const { return FAutoLineReduction; }
    void SetAutoLineReduction(TMenuItemAutoFlag Value);
    /// @}
    /// The item's picture (owned; made empty on first use).
    TBitmap *Bitmap() const;
    /// Copies the given picture into the item's own.
    void SetBitmap(TBitmap *Value);
    /// Whether the item has a non-empty picture: the stored rule of Bitmap.
    Q_INVOKABLE bool HasBitmap() const { return FBitmap && !FBitmap->Empty(); }
    /// @{
    /// Whether the item starts a new column of its menu, without or with a separating bar.
    TMenuBreak Break() const { return FBreak; }
    void SetBreak(TMenuBreak Value);
    /// @}
    /// @{
    /// The text; "&" marks the accelerator ("&&" is a plain "&"), "-" makes a separator.
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &Value);
    /// @}
    /// Whether the item shows a check mark (a radio mark for RadioItem).
    bool Checked() const { return FChecked; }
    /// Checking a radio item unchecks the radio items of the same GroupIndex beside it.
    void SetChecked(bool Value);
    /// @{
    /// The default item of its submenu, shown in bold.
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    /// @}
    /// @{
    /// Whether the item can be chosen; a disabled item is shown greyed and Click does nothing.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    /// @}
    /// @{
    /// Radio items with the same GroupIndex under one parent form a group; 0 by default.
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value);
    /// @}
    /// @{
    /// A help topic number for the host's help system; 0 for none.
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int Value);
    /// @}
    /// @{
    /// Shown in the status bar (and as tooltip) while the item is highlighted.
    QString Hint() const { return FHint; }
    void SetHint(const QString &Value);
    /// @}
    /// @{
    /// Position of the item's picture in an image list; -1 for none.
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    /// @}
    /// @{
    /// Whether checking the item unchecks the other radio items of its GroupIndex.
    bool RadioItem() const { return FRadioItem; }
    void SetRadioItem(bool Value);
    /// @}
    /// @{
    /// The keyboard shortcut shown beside the caption and answered by TMenu::IsShortCut; 0 for none.
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut Value);
    /// @}
    /// @{
    /// Whether the item is shown.
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    /// @}

    bool HasParent() const override { return true; }
    /// The parent item, or the menu for a top-level item.
    TComponent *GetParentComponent() const override;
    /// Appends the item to a menu's root or to a menu item; other components are ignored.
    void SetParentComponent(TComponent *Value) override;

protected:
    /// An item that its owner leaves out of the notices it passes on (see TComponent).
    TMenuItem(TComponent *AOwner, bool hearsOwnerNotices) : TComponent(AOwner, hearsOwnerNotices) {}
    /// Tells the menu's observers that a property of this item changed.
    void Changed();

private:
    friend class TMenu;
    friend class TAction;
    /// Takes the linked action's caption, state and shortcut.
    void ActionChanged();
    void NotifyInserted(int index, TMenuItem *item);
    void NotifyRemoved(int index, TMenuItem *item);

    QList<TMenuItem *> FItems;   // Owned.
    TMenuItem *FParent = nullptr;  // Not owned.
    TMenu *FMenu = nullptr;        // Set on a menu's root item only. Not owned.
    TAction *FAction = nullptr;    // Not owned.
    mutable std::unique_ptr<TBitmap> FBitmap;
    QString FCaption;
    QString FHint;
    TShortCut FShortCut = 0;
    int FGroupIndex = 0;
    int FHelpContext = 0;
    int FImageIndex = -1;
    TMenuItemAutoFlag FAutoHotkeys = maParent;
    TMenuItemAutoFlag FAutoLineReduction = maParent;
    TMenuBreak FBreak = mbNone;
    bool FAutoCheck = false;
    bool FChecked = false;
    bool FDefault = false;
    bool FEnabled = true;
    bool FRadioItem = false;
    bool FVisible = true;
};

/// A menu component: its invisible root item Items holds the top-level items.
class KXPLATFORM_EXPORT TMenu : public TComponent {
    Q_OBJECT
public:
    /// A menu owned by `AOwner` (none when null), with an empty root item.
    explicit TMenu(TComponent *AOwner = nullptr);
    /// Tells the observers, then destroys the root item and with it every item in the menu.
    ~TMenu() override;

    /// The root item (owned by the menu); its sub-items are the top-level items.
    TMenuItem *Items() const { return FItems; }
    /// The first enabled, visible item of the tree with that shortcut, or null.
    TMenuItem *FindItem(TShortCut aShortCut) const;
    /// Clicks the item with that shortcut; false when there is none.
    bool IsShortCut(TShortCut aShortCut) const;

    /// Subscribes a viewer (not owned); it must unsubscribe before it goes away.
    void AddObserver(TMenuObserver *aObserver);
    /// Unsubscribes a viewer; a viewer that is not subscribed is ignored.
    void RemoveObserver(TMenuObserver *aObserver);

protected:
    /// Asks the observers to show the menu at (X, Y); false when none did.
    bool PopupByObservers(int X, int Y);

private:
    friend class TMenuItem;
    template <typename Call>
    void Notify(Call &&call);

    TMenuItem *FItems;                 // Owned (also as a component).
    QList<TMenuObserver *> FObservers;  // Not owned.
};

/// The menu of a main window; a viewer shows it as the window's menu bar.
class KXPLATFORM_EXPORT TMainMenu : public TMenu {
    Q_OBJECT
public:
    /// A main menu owned by `AOwner` (none when null).
    explicit TMainMenu(TComponent *AOwner = nullptr) : TMenu(AOwner) {}
};

/// A context menu shown on request (Popup) or, with AutoPopup, on a right click of the control
/// that names it.
class KXPLATFORM_EXPORT TPopupMenu : public TMenu {
    Q_OBJECT
    Q_PROPERTY(bool AutoPopup READ AutoPopup WRITE SetAutoPopup)
    Q_CLASSINFO("kx:default:AutoPopup", "true")
public:
    /// A pop-up menu owned by `AOwner` (none when null).
    explicit TPopupMenu(TComponent *AOwner = nullptr) : TMenu(AOwner) {}

    /// @{
    /// Whether a right click on the control that names the menu shows it; true by default.
    bool AutoPopup() const { return FAutoPopup; }
    void SetAutoPopup(bool Value) { FAutoPopup = Value; }
    /// @}
    /// Raises OnPopup, then shows the menu at screen position (X, Y) through its viewer; false
    /// when no viewer showed it.
    bool Popup(int X, int Y);

    /// Raised by Popup before the menu is shown: the place to adjust the items.
    TNotifyEvent OnPopup;

private:
    bool FAutoPopup = true;
};

} // namespace kx
