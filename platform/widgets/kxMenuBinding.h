#pragma once
/// \file
/// Shows a menu model in Qt Widgets: a main menu in a QMenuBar (QMainWindow::menuBar()), a pop-up
/// menu in a QMenu; each item becomes a QAction, an item with sub-items a submenu.

#include "kxMenus.h"
#include "kxPlatformWidgetsExport.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;
class QMenuBar;

namespace kx {

/// Keeps a QMenuBar or QMenu in step with a menu: every insert, removal and property change of
/// the model shows at once. Choosing an action runs the item's Click() with the item as Sender; an
/// exception a handler raises is shown through the dialog layer (it cannot travel through Qt's
/// event loop). Destroying the model removes every action the binding made; destroying the widget
/// destroys the binding (it is the widget's child).
///
/// Each action shows its item as ShowMenuItem says. Break, GroupIndex, HelpContext, ImageIndex and
/// the auto flags have no Qt counterpart and change nothing on screen.
class KXPLATFORMWIDGETS_EXPORT TMenuBinding : public QObject, public TMenuObserver {
    Q_OBJECT
public:
    /// Shows `aMenu`'s top-level items as the actions of `aWidget` (a QMenuBar or a QMenu, not
    /// owned), after the actions it already has. The binding becomes a child of the widget.
    TMenuBinding(TMenu *aMenu, QWidget *aWidget);
    /// Stops following the menu and removes the actions it made.
    ~TMenuBinding() override;

    /// The menu shown; null once it was destroyed.
    TMenu *Menu() const { return m_menu; }
    /// The widget the actions were added to (a QMenuBar or a QMenu).
    QWidget *Widget() const { return m_widget; }
    /// The action showing `aItem`, or null.
    QAction *ActionOf(const TMenuItem *aItem) const;
    /// The submenu showing `aItem`'s sub-items, or null while it has none.
    QMenu *SubMenuOf(const TMenuItem *aItem) const;
    /// The item an action shows, or null.
    TMenuItem *ItemOf(const QAction *aAction) const;

    void MenuItemInserted(TMenuItem *aParent, int aIndex, TMenuItem *aItem) override;
    void MenuItemRemoved(TMenuItem *aParent, int aIndex, TMenuItem *aItem) override;
    void MenuItemChanged(TMenuItem *aItem) override;
    void MenuDestroying(TMenu *aMenu) override;
    bool MenuPopup(TMenu *aMenu, int X, int Y) override;

private:
    struct Node {
        QPointer<QAction> action;
        QPointer<QMenu> submenu;  // only while the item has sub-items
    };
    /// The widget that holds `parent`'s sub-items: the bound widget for the root, else the
    /// parent's submenu (null when the parent is not shown).
    QWidget *ContainerOf(const TMenuItem *parent) const;
    /// Makes the action (and submenu) of `item` and its sub-items, inserted before `before`.
    void Build(TMenuItem *item, QWidget *container, QAction *before);
    /// Drops the actions of `item` and its sub-items.
    void Drop(const TMenuItem *item);
    /// Builds `item` again at its place (it gained its first or lost its last sub-item).
    void Rebuild(TMenuItem *item);
    void Triggered(TMenuItem *item);
    void DropAll();
    void Dispose(QObject *object);

    TMenu *m_menu;                        // Not owned.
    QPointer<QWidget> m_widget;            // Not owned.
    QHash<const TMenuItem *, Node> m_nodes;
    QHash<const QAction *, TMenuItem *> m_items;
    int m_triggering = 0;
};

/// Shows a menu item on a QAction: Caption (a separator for "-" without sub-items), Enabled,
/// Visible, Checked (checkable while AutoCheck, RadioItem or Checked), ShortCut, Hint (status tip
/// and tooltip), Bitmap (icon) and Default (bold).
KXPLATFORMWIDGETS_EXPORT void ShowMenuItem(QAction *aAction, const TMenuItem *aItem);

/// Shows a main menu in a window's menu bar; returns the binding (owned by the menu bar).
KXPLATFORMWIDGETS_EXPORT TMenuBinding *BindMainMenu(TMainMenu *aMenu, QMenuBar *aMenuBar);
/// Shows a pop-up menu in a QMenu (TPopupMenu::Popup then opens it); returns the binding (owned by
/// the QMenu).
KXPLATFORMWIDGETS_EXPORT TMenuBinding *BindPopupMenu(TPopupMenu *aMenu, QMenu *aQMenu);

} // namespace kx
