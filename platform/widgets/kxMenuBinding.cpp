/*
 * Mirrors a menu model as QActions and QMenus under one widget. The constructor registers as
 * observer and builds the whole tree; after that the observer callbacks insert, drop, rebuild or
 * refresh just the part that changed. Two hashes, item to node and action to item, must change
 * together. A click travels from the QAction through Triggered() to the item's Click(), and while
 * that runs, removed Qt objects are deleted later instead of at once.
 */
#include "kxMenuBinding.h"

#include "kxDialogs.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace kx {

TMenuBinding::TMenuBinding(TMenu *aMenu, QWidget *aWidget) : QObject(aWidget), m_menu(aMenu), m_widget(aWidget)
{
    // Checked before AddObserver, so a rejected argument leaves no observer registered.
    if (!m_menu || !m_widget)
        throw EMenuError(QStringLiteral("A menu binding needs a menu and a widget"));
    m_menu->AddObserver(this);
    TMenuItem *root = m_menu->Items();
    for (int i = 0; i < root->Count(); ++i)
        Build(root->Items(i), m_widget, nullptr);
}

TMenuBinding::~TMenuBinding()
{
    // MenuDestroying() has set m_menu to null if the model went first.
    if (m_menu)
        m_menu->RemoveObserver(this);
    DropAll();
}

QAction *TMenuBinding::ActionOf(const TMenuItem *aItem) const
{
    const auto it = m_nodes.constFind(aItem);
    return it != m_nodes.cend() ? it->action.data() : nullptr;
}

QMenu *TMenuBinding::SubMenuOf(const TMenuItem *aItem) const
{
    const auto it = m_nodes.constFind(aItem);
    return it != m_nodes.cend() ? it->submenu.data() : nullptr;
}

TMenuItem *TMenuBinding::ItemOf(const QAction *aAction) const
{
    return m_items.value(aAction);
}

QWidget *TMenuBinding::ContainerOf(const TMenuItem *parent) const
{
    if (m_menu && parent == m_menu->Items())
        return m_widget;
    return SubMenuOf(parent);
}

void TMenuBinding::Build(TMenuItem *item, QWidget *container, QAction *before)
{
    Node node;
    QAction *action = nullptr;
    if (item->Count() > 0) {
        // Each submenu and action belongs to the widget that shows it, so a subtree goes with
        // its top.
        node.submenu = new QMenu(container);
        action = node.submenu->menuAction();
    } else {
        // A top-level action belongs to the binding and goes with it, while the widget may outlive
        // both. Deeper actions belong to their submenu.
        action = new QAction(container == m_widget ? static_cast<QObject *>(this) : container);
        connect(action, &QAction::triggered, this, [this, item] { Triggered(item); });
    }
    node.action = action;
    ShowMenuItem(action, item);
    container->insertAction(before, action);
    m_nodes.insert(item, node);
    m_items.insert(action, item);
    for (int i = 0; i < item->Count(); ++i)
        Build(item->Items(i), node.submenu, nullptr);
}

void ShowMenuItem(QAction *action, const TMenuItem *item)
{
    if (item->IsLine() && item->Count() == 0) {
        action->setSeparator(true);
    } else {
        action->setSeparator(false);
        action->setText(item->Caption());
    }
    action->setEnabled(item->Enabled());
    action->setVisible(item->Visible());
    // An action that is not checkable shows no check mark, so a Checked item needs this even
    // without AutoCheck or RadioItem.
    action->setCheckable(item->AutoCheck() || item->RadioItem() || item->Checked());
    action->setChecked(item->Checked());
    // Zero means no shortcut; otherwise key and modifiers are combined in one number, so
    // 0x04000053 gives Ctrl+S.
    action->setShortcut(item->ShortCut() ? QKeySequence(QKeyCombination::fromCombined(item->ShortCut()))
                                         : QKeySequence());
    action->setStatusTip(item->Hint());
    action->setToolTip(item->Hint());
    action->setIcon(item->HasBitmap() ? QIcon(QPixmap::fromImage(item->Bitmap()->Image())) : QIcon());
    if (action->font().bold() != item->Default()) {
        QFont font = action->font();
        font.setBold(item->Default());
        action->setFont(font);
    }
}

void TMenuBinding::Dispose(QObject *object)
{
    // Callers pass QPointer contents, which are null once a parent has deleted the object.
    if (!object)
        return;
    // The action being triggered (or the menu holding it) may be dropped by its own handler:
    // Qt still uses it after the handler returns, so it goes once the event loop is back.
    if (m_triggering > 0) {
        if (auto *menu = qobject_cast<QMenu *>(object))
            menu->hide();
        object->deleteLater();
    } else {
        delete object;
    }
}

void TMenuBinding::Drop(const TMenuItem *item)
{
    const auto it = m_nodes.find(item);
    if (it == m_nodes.end())
        return;
    Node node = it.value();
    m_nodes.erase(it);
    // m_items is keyed by the action's address, so entries must go while the QPointer still holds
    // it. For the same reason the sub-items are dropped before the submenu, whose deletion takes
    // their actions along.
    m_items.remove(node.action.data());
    for (int i = 0; i < item->Count(); ++i)
        Drop(item->Items(i));
    if (node.action && m_widget) {
        // Out of sight at once, also when the objects themselves go later.
        const QList<QObject *> holders = node.action->associatedObjects();
        for (QObject *holder : holders)
            if (auto *w = qobject_cast<QWidget *>(holder))
                w->removeAction(node.action);
    }
    // The QMenu owns its menuAction(), so deleting the menu is enough.
    if (node.submenu)
        Dispose(node.submenu);
    else
        Dispose(node.action);
}

void TMenuBinding::DropAll()
{
    // Works on copies and does not touch the items, so it can run while the model is being
    // destroyed. The order is arbitrary: nodes deleted along with their parent menu read as null
    // and are skipped.
    const QList<Node> nodes = m_nodes.values();
    m_nodes.clear();
    m_items.clear();
    for (const Node &node : nodes) {
        if (node.submenu)
            Dispose(node.submenu);
        else
            Dispose(node.action);
    }
}

void TMenuBinding::Rebuild(TMenuItem *item)
{
    TMenuItem *parent = item->Parent();
    QWidget *container = parent ? ContainerOf(parent) : nullptr;
    if (!container || !m_nodes.contains(item))
        return;
    const int index = item->MenuIndex();
    // The next sibling's action marks the place: item 1 of 3 goes before the action of item 2, and
    // the last item is appended.
    QAction *before = index + 1 < parent->Count() ? ActionOf(parent->Items(index + 1)) : nullptr;
    Drop(item);
    Build(item, container, before);
}

void TMenuBinding::MenuItemInserted(TMenuItem *aParent, int aIndex, TMenuItem *aItem)
{
    // A count of 1 means the new item is the first sub-item. Rebuild() then builds it along with
    // its parent, so building it again below would duplicate it.
    if (aParent != m_menu->Items() && aParent->Count() == 1 && m_nodes.contains(aParent)) {
        // The parent turns from a command into a submenu.
        Rebuild(aParent);
        return;
    }
    QWidget *container = ContainerOf(aParent);
    if (!container)
        return;
    QAction *before = aIndex + 1 < aParent->Count() ? ActionOf(aParent->Items(aIndex + 1)) : nullptr;
    Build(aItem, container, before);
}

void TMenuBinding::MenuItemRemoved(TMenuItem *aParent, int, TMenuItem *aItem)
{
    // Drop() walks the item's sub-items, so the item must still be alive during this call.
    Drop(aItem);
    if (aParent != m_menu->Items() && aParent->Count() == 0 && SubMenuOf(aParent))
        Rebuild(aParent);  // the last sub-item left: a command again
}

void TMenuBinding::MenuItemChanged(TMenuItem *aItem)
{
    if (QAction *action = ActionOf(aItem))
        ShowMenuItem(action, aItem);
}

void TMenuBinding::MenuDestroying(TMenu *)
{
    DropAll();
    m_menu = nullptr;
}

bool TMenuBinding::MenuPopup(TMenu *, int X, int Y)
{
    auto *menu = qobject_cast<QMenu *>(m_widget.data());
    if (!menu)
        return false;
    // popup() returns at once, without waiting for a choice, and takes global screen coordinates.
    menu->popup(QPoint(X, Y));
    return true;
}

void TMenuBinding::Triggered(TMenuItem *item)
{
    // The handler may delete the item or cause its action to be rebuilt, so afterwards the item is
    // checked and its action looked up afresh.
    QPointer<TMenuItem> alive(item);
    // A counter, not a flag, because a handler that runs its own event loop can let another action
    // trigger inside this one. It stays raised while an error box is open.
    ++m_triggering;
    try {
        item->Click();
    } catch (const std::exception &e) {
        DialogLayer().MessageDlg(m_widget ? m_widget->window() : nullptr, ExceptionMessage(e), mtError,
                                 MsgDlgButton(mbOK));
    } catch (...) {
        DialogLayer().MessageDlg(m_widget ? m_widget->window() : nullptr, QStringLiteral("Unknown error"), mtError,
                                 MsgDlgButton(mbOK));
    }
    --m_triggering;
    // Qt toggles a checkable action by itself; the item decides.
    if (alive)
        if (QAction *action = ActionOf(item))
            action->setChecked(item->Checked());
}

// A null menu or menu bar makes the constructor throw EMenuError.
TMenuBinding *BindMainMenu(TMainMenu *aMenu, QMenuBar *aMenuBar)
{
    return new TMenuBinding(aMenu, aMenuBar);
}

TMenuBinding *BindPopupMenu(TPopupMenu *aMenu, QMenu *aQMenu)
{
    return new TMenuBinding(aMenu, aQMenu);
}

} // namespace kx
