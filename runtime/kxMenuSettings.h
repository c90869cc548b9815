#pragma once
/// \file
/// TkxMenuSettings: where the manager merges plugin menu items into the host's menu.

#include "kxComponent.h"
#include "kxPluginHostExport.h"

namespace kx {

class TkxPluginManager;

/// The manager's menu link settings: the host menu that loaded plugins' menu contributions are
/// copied into. A host menu is accepted only when a menu link adapter serves its class; without
/// one, MainMenu refuses the component silently and reads null afterwards.
class KXPLUGINHOST_EXPORT TkxMenuSettings : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool AutoMerge READ AutoMerge WRITE SetAutoMerge)
    Q_PROPERTY(kx::TComponent *MainMenu READ MainMenu WRITE SetMainMenu)
    Q_CLASSINFO("kx:default:AutoMerge", "true")
public:
    TkxMenuSettings() = default;
    ~TkxMenuSettings() override;

    /// Whether the manager relinks by itself after loading plugins.
    /// @{
    bool AutoMerge() const { return fAutoMerge; }
    void SetAutoMerge(bool value) { fAutoMerge = value; }
    /// @}
    /// The host menu component (not owned), or null.
    TComponent *MainMenu() const { return fMainMenu; }
    /// Moves the copies: clears them from the current menu, then, when an adapter serves `value`,
    /// makes it the menu and relinks into it (whatever AutoMerge says); otherwise stores null.
    void SetMainMenu(TComponent *value);
    /// The manager these settings belong to (not owned).
    /// @{
    TkxPluginManager *PluginManager() const { return fPluginManager; }
    void SetPluginManager(TkxPluginManager *manager) { fPluginManager = manager; }
    /// @}

    /// Removes every copy, then copies each contribution of every loaded package plugin (in
    /// registration and collection order) into the menu, raising the plugin's and then the
    /// manager's OnMenuItemCreate for each placed copy. Does nothing without menu, while the
    /// manager is designed or loaded, or without registrations. An error is reported to the
    /// manager's OnError (Sender: these settings) and raised again unless the handler clears
    /// aRaise; the contributions after it are not placed then.
    void RelinkMenuItems();
    /// Removes every copy from the menu. Errors propagate.
    void ClearMenuItems();
    /// ClearMenuItems for destructors: an error is not raised but noted in the manager's event
    /// log (or Qt's warning output when there is none).
    void ClearMenuItemsQuietly() noexcept;

protected:
    /// Into other settings: AutoMerge, then MainMenu through SetMainMenu.
    void AssignTo(TPersistent *dest) override;

private:
    bool CanWork() const;

    bool fAutoMerge = true;
    TComponent *fMainMenu = nullptr;          // Not owned.
    TkxPluginManager *fPluginManager = nullptr;  // Not owned.
};

} // namespace kx
