/*
 * Places copies of plugin menu items in a Qt menu and takes them out again. AddItem resolves a
 * path through QtNode and its helper functions, builds the copy with CopyTree and inserts it
 * beside or below the target. Copies leave in two ways: ClearItems deletes them at once, and
 * Retire takes out a single copy when its source item is destroyed. A dynamic property marks the
 * copies, so the host's own actions are left in place.
 */
#include "kxQtMenuLink.h"

#include "kxDialogs.h"
#include "kxMenuBinding.h"
#include "kxMenus.h"
#include "kxPluginMenuItems.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace kx {

namespace {

constexpr const char *kCopyMark = "kxMenuCopy";

// A place in the Qt menu tree: the widget holding `action`, or the menu widget itself as root.
struct QtNode {
    QWidget *holder = nullptr;
    QAction *action = nullptr;
    explicit operator bool() const { return holder != nullptr; }
    // The widget holding this node's children: the root's widget or the action's submenu.
    QWidget *Children() const { return action ? action->menu() : holder; }
};

int ChildCount(const QtNode &node)
{
    QWidget *children = node.Children();
    return children ? int(children->actions().size()) : 0;
}

QtNode Child(const QtNode &node, int index)
{
    QWidget *children = node.Children();
    const QList<QAction *> actions = children ? children->actions() : QList<QAction *>();
    if (index < 0 || index >= actions.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return {children, actions.at(index)};
}

QString NameOf(const QtNode &node)
{
    // The submenu's own name goes first, as Qt Designer names the QMenu; the action's name is the
    // fallback. The node must have an action, so the root cannot be passed.
    if (QMenu *menu = node.action->menu(); menu && !menu->objectName().isEmpty())
        return menu->objectName();
    return node.action->objectName();
}

// Takes a copy out of sight and frees it once the event loop is back: its own click may be what
// destroyed the item it was made from.
void Retire(QAction *action)
{
    if (!action)
        return;
    // The copy lives on until the event loop deletes it, and must not run the plugin's handler in
    // that time.
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    const QList<QObject *> holders = action->associatedObjects();
    for (QObject *holder : holders)
        if (auto *w = qobject_cast<QWidget *>(holder))
            w->removeAction(action);
    // A submenu owns its menuAction, so the menu is what has to be deleted; the action and the
    // sub-items' copies go with it.
    if (QMenu *menu = action->menu(); menu && menu->menuAction() == action) {
        menu->hide();
        menu->deleteLater();
    } else {
        action->deleteLater();
    }
}

// A copy of `source` (with its sub-items) as an action held by `holder`'s widget tree.
QAction *CopyTree(TMenuItem *source, QWidget *holder)
{
    QAction *action = nullptr;
    if (source->Count() > 0) {
        auto *menu = new QMenu(holder);
        action = menu->menuAction();
        for (int i = 0; i < source->Count(); ++i)
            menu->addAction(CopyTree(source->Items(i), menu));
    } else {
        action = new QAction(holder);
        // The copy runs the very handler (or action) of the plugin's item, with itself as Sender.
        const TNotifyEvent onClick = source->OnClick;
        // A guarded pointer, because the linked action can be destroyed before the copy is
        // clicked; the click then does nothing. OnClick wins when both are set.
        QPointer<TAction> linked = source->Action();
        QObject::connect(action, &QAction::triggered, action, [action, onClick, linked] {
            try {
                if (onClick)
                    onClick(action);
                else if (linked)
                    linked->Execute();
            } catch (const std::exception &e) {
                QWidget *parent = action->parentWidget();
                DialogLayer().MessageDlg(parent ? parent->window() : nullptr, ExceptionMessage(e), mtError,
                                         MsgDlgButton(mbOK));
            }
        });
    }
    ShowMenuItem(action, source);
    action->setProperty(kCopyMark, true);
    // With the copy as context object, Qt drops this connection if the copy is deleted first, so
    // Retire never gets a dangling pointer.
    QObject::connect(source, &QObject::destroyed, action, [action] { Retire(action); });
    return action;
}

void RemoveCopies(QWidget *holder)
{
    // Loops over a copy of the list, since removing actions changes the widget's own.
    const QList<QAction *> actions = holder->actions();
    for (QAction *action : actions) {
        if (TkxQtMenuLinkAdapter::IsCopy(action)) {
            holder->removeAction(action);
            if (QMenu *menu = action->menu(); menu && menu->menuAction() == action)
                delete menu;
            else
                delete action;
        } else if (QMenu *menu = action->menu()) {
            // Plugin items may also sit inside the host's submenus, so those are searched too.
            RemoveCopies(menu);
        }
    }
}

} // namespace

// ---- TkxQtMenuBar -----------------------------------------------------------------------------

TkxQtMenuBar::TkxQtMenuBar(TComponent *AOwner, QWidget *aMenuWidget) : TComponent(AOwner)
{
    SetMenuWidget(aMenuWidget);
}

TkxQtMenuBar::~TkxQtMenuBar() = default;

void TkxQtMenuBar::SetMenuWidget(QWidget *aMenuWidget)
{
    // Null is accepted and leaves the component without a menu.
    if (aMenuWidget && !qobject_cast<QMenuBar *>(aMenuWidget) && !qobject_cast<QMenu *>(aMenuWidget))
        throw EInvalidCast(QStringLiteral("Invalid class typecast: %1 is neither a QMenuBar nor a QMenu")
                               .arg(QString::fromLatin1(aMenuWidget->metaObject()->className())));
    m_widget = aMenuWidget;
}

// ---- TkxQtMenuLinkAdapter ---------------------------------------------------------------------

bool TkxQtMenuLinkAdapter::IsCopy(const QAction *aAction)
{
    return aAction && aAction->property(kCopyMark).toBool();
}

QWidget *TkxQtMenuLinkAdapter::MenuWidget() const
{
    // No menu gives null, and callers then do nothing; a component of another class is an error.
    auto *bar = qobject_cast<TkxQtMenuBar *>(fMenu);
    if (fMenu && !bar)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return bar ? bar->MenuWidget() : nullptr;
}

TObject *TkxQtMenuLinkAdapter::AddItem(const QString &aMenuPath, TkxPluginMenuItem *aMenuItem)
{
    QWidget *widget = MenuWidget();
    if (!widget)
        return nullptr;
    const QtNode target = kxResolveMenuPath<QtNode>(QtNode{widget, nullptr}, aMenuPath, ChildCount, Child, NameOf);
    if (!kxCanPlaceMenuItem(aMenuItem, aMenuPath, bool(target), target && !target.action))
        return nullptr;
    const TkxMenuMergeMode mode = aMenuItem->MergeMode();
    // A sub-menu insert goes inside the target, the other modes into the widget that holds it.
    QWidget *into = mode == mmInsertAsSubMenu ? target.Children() : target.holder;
    if (!into) {
        kxReportMenuItemNotPlaced(aMenuItem, QStringLiteral("\"%1\" has no submenu to insert into").arg(aMenuPath));
        return nullptr;
    }
    TMenuItem *source = aMenuItem->MenuItem();
    // Checked before anything is built, so a failure leaves the menu unchanged.
    if (!source)
        throw EConvertError(QStringLiteral("Cannot assign a nil to a QAction"));
    QAction *copy = CopyTree(source, into);
    QAction *before = nullptr;
    if (mode == mmInsertBefore) {
        before = target.action;
    } else if (mode == mmDefault || mode == mmInsertAfter) {
        const QList<QAction *> siblings = into->actions();
        const qsizetype at = siblings.indexOf(target.action);
        // insertAction puts the copy before the given action and appends it for null. Among New,
        // Open, Exit, inserting after Open (index 1) gives Exit as "before"; after Exit (index 2)
        // there is no next one, so the copy goes last.
        before = at >= 0 && at + 1 < siblings.size() ? siblings.at(at + 1) : nullptr;
    }
    into->insertAction(before, copy);
    return copy;
}

void TkxQtMenuLinkAdapter::ClearItems()
{
    if (QWidget *widget = MenuWidget())
        RemoveCopies(widget);
}

// Served from the start of the widget runtime, beside the standard adapter.
KX_REGISTER_MENU_ADAPTER(TkxQtMenuLinkAdapter)

} // namespace kx
