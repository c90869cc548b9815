#pragma once
// Property editors of the design-time package: the commands editor that creates command
// handlers on double-click, and the "MainMenu" editor that offers only menus an adapter serves.

#include <QDialog>

#include <functional>

class QListWidget;

namespace kx {

class IkxDesignServices;
class TkxPluginCommands;

/// Receives one value of a drop-down list.
using TGetStrProc = std::function<void(const QString &)>;

/// The editor of TkxMenuSettings.MainMenu: of the designed components it offers only those for
/// which a menu link adapter is registered (kxFindMenuAdapter).
class TkxMenuLinkComponentProperty {
public:
    /// `services` is not owned.
    explicit TkxMenuLinkComponentProperty(IkxDesignServices &services) : FServices(services) {}

    /// Passes the names of the designer's components through CheckComponent to `Proc`.
    void GetValues(TGetStrProc Proc);
    /// Passes `S` on to the kept Proc when the designer has a component of that name and an
    /// adapter serves it; drops it otherwise.
    void CheckComponent(const QString &S);

private:
    IkxDesignServices &FServices;
    TGetStrProc FProc;
};

/// The window that lists a plugin's commands. Double-clicking a command shows its OnExecute
/// handler in the code editor, first creating one named <root>Commands<command name>Execute
/// (the command's index when it has no name) when none is assigned.
class TkxPluginCommandsEditor : public QDialog {
    Q_OBJECT
public:
    /// `services` and `collection` are not owned and must outlive the editor.
    TkxPluginCommandsEditor(QWidget *AOwner, IkxDesignServices &services, TkxPluginCommands *collection);

    /// Lists the collection's commands again (names, or "<index> - TkxPluginCommand").
    void Refresh();
    /// The double-click handler of the list.
    void DoDblClick();

    QListWidget *ListView = nullptr;

private:
    IkxDesignServices &FServices;
    TkxPluginCommands *FCollection; // not owned
};

/// The editor for properties of type TkxPluginCommands: a collection editor whose window is a
/// TkxPluginCommandsEditor.
class TkxPluginCommandsProperty {
public:
    /// The editor window's class.
    static const QMetaObject *GetEditorClass() { return &TkxPluginCommandsEditor::staticMetaObject; }
};

} // namespace kx
