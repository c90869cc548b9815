#pragma once
/// \file
/// Plugin menu items in a menu bar made with Qt alone (in Qt Designer, say): TkxQtMenuBar wraps
/// the QMenuBar (or a QMenu) so that MenuLinkSettings.MainMenu can name it, and
/// TkxQtMenuLinkAdapter places the copies there as QActions.

#include "kxMenuLinkAdapter.h"
#include "kxPluginHostWidgetsExport.h"

#include <QPointer>
#include <QWidget>

class QAction;

namespace kx {

/// A component standing for a Qt menu bar or menu (not owned) in the menu link settings.
class KXPLUGINHOSTWIDGETS_EXPORT TkxQtMenuBar : public TComponent {
    Q_OBJECT
public:
    /// A component owned by `AOwner` (none when null) standing for `aMenuWidget` (see SetMenuWidget).
    explicit TkxQtMenuBar(TComponent *AOwner = nullptr, QWidget *aMenuWidget = nullptr);
    ~TkxQtMenuBar() override;

    /// The QMenuBar or QMenu merged into; null once it is destroyed.
    QWidget *MenuWidget() const { return m_widget; }
    /// EInvalidCast for a widget that is neither a QMenuBar nor a QMenu.
    void SetMenuWidget(QWidget *aMenuWidget);

private:
    QPointer<QWidget> m_widget;
};

/// Places plugin menu copies into the Qt menu of a TkxQtMenuBar.
///
/// MenuPath names are the objectName of a submenu's QMenu (Qt Designer's "menuFile") or of an
/// action ("actionOpen"); "[n]" counts the actions of a menu, separators included. A copy is a
/// QAction (a submenu for an item with sub-items) showing the plugin item's caption, state,
/// shortcut, hint and picture; choosing it runs the item's OnClick with the copy's QAction as
/// Sender, or executes its action. Copies carry the dynamic property "kxMenuCopy", by which
/// ClearItems finds them. A copy goes away by itself when the item it was made from is destroyed.
/// mmInsertAsSubMenu needs a target with a submenu (or the menu bar itself).
class KXPLUGINHOSTWIDGETS_EXPORT TkxQtMenuLinkAdapter : public TkxCustomMenuLinkAdapter {
    Q_OBJECT
public:
    /// An adapter on `aMainMenu` (a TkxQtMenuBar; not owned).
    explicit TkxQtMenuLinkAdapter(TComponent *aMainMenu) : TkxCustomMenuLinkAdapter(aMainMenu) {}

    TObject *AddItem(const QString &aMenuPath, TkxPluginMenuItem *aMenuItem) override;
    void ClearItems() override;
    /// TkxQtMenuBar: this adapter serves the Qt menus such components stand for.
    static TClass GetMenuClass() { return &TkxQtMenuBar::staticMetaObject; }

    /// Whether an action is a copy placed by this adapter.
    static bool IsCopy(const QAction *aAction);

private:
    QWidget *MenuWidget() const;
};

} // namespace kx
