#include "kxMenuSettings.h"

#include "kxPluginManager.h"

namespace kx {

TkxMenuSettings::~TkxMenuSettings()
{
    SetMainMenu(nullptr);
}

void TkxMenuSettings::SetMainMenu(TComponent *value)
{
    if (value == fMainMenu)
        return;
    if (fMainMenu) {
        if (fPluginManager)
            fPluginManager->RemoveFreeNotification(fMainMenu);
        ClearMenuItems();
    }
    // No menu link adapter serves any menu class yet, so every component is refused.
    fMainMenu = nullptr;
}

void TkxMenuSettings::RelinkMenuItems()
{
    // Without an accepted host menu there are no copies to rebuild.
    if (!fMainMenu)
        return;
}

void TkxMenuSettings::ClearMenuItems()
{
    if (!fMainMenu)
        return;
}

void TkxMenuSettings::AssignTo(TPersistent *dest)
{
    if (auto *target = qobject_cast<TkxMenuSettings *>(dest)) {
        target->SetAutoMerge(fAutoMerge);
        target->SetMainMenu(fMainMenu);
        return;
    }
    TPersistent::AssignTo(dest);
}

} // namespace kx
