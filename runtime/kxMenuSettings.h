#pragma once
// TkxMenuSettings: where the manager merges plugin menu items into the host's menu.

#include "kxComponent.h"
#include "kxPluginHostExport.h"

namespace kx {

class TkxPluginManager;

/// The manager's menu link settings. A host menu is accepted only when a menu link adapter serves
/// its class; without one, MainMenu refuses the component and reads null afterwards, and
/// relinking has nothing to do.
class KXPLUGINHOST_EXPORT TkxMenuSettings : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool AutoMerge READ AutoMerge WRITE SetAutoMerge)
    Q_PROPERTY(kx::TComponent *MainMenu READ MainMenu WRITE SetMainMenu)
    Q_CLASSINFO("kx:default:AutoMerge", "true")
public:
    TkxMenuSettings() = default;
    ~TkxMenuSettings() override;

    /// Whether the manager relinks by itself after loading plugins.
    bool AutoMerge() const { return fAutoMerge; }
    void SetAutoMerge(bool value) { fAutoMerge = value; }
    /// The host menu component (not owned), or null.
    TComponent *MainMenu() const { return fMainMenu; }
    void SetMainMenu(TComponent *value);
    TkxPluginManager *PluginManager() const { return fPluginManager; }
    void SetPluginManager(TkxPluginManager *manager) { fPluginManager = manager; }

    /// Rebuilds every plugin menu copy in the host menu.
    void RelinkMenuItems();
    /// Removes every plugin menu copy from the host menu.
    void ClearMenuItems();

protected:
    void AssignTo(TPersistent *dest) override;

private:
    bool fAutoMerge = true;
    TComponent *fMainMenu = nullptr;          // Not owned.
    TkxPluginManager *fPluginManager = nullptr;  // Not owned.
};

} // namespace kx
