#include "kxPluginMenuItems.h"

#include "kxPlugin.h"
#include "kxTypInfo.h"

namespace kx {

TkxPluginMenuItem::~TkxPluginMenuItem()
{
    fMenuItem = nullptr;
}

QString TkxPluginMenuItem::GetDisplayName() const
{
    if (fMenuItem && IsPublishedProp(fMenuItem, QStringLiteral("Caption")))
        return GetPropValue(fMenuItem, QStringLiteral("Caption")).ToString();
    return TInterfacedCollectionItem::GetDisplayName();
}

void TkxPluginMenuItem::AssignTo(TPersistent *dest)
{
    if (auto *target = qobject_cast<TkxPluginMenuItem *>(dest)) {
        target->fMenuPath = fMenuPath;
        target->fMenuItem = fMenuItem;
        target->fMergeMode = fMergeMode;
        return;
    }
    TInterfacedCollectionItem::AssignTo(dest);
}

TkxPluginMenuItems::TkxPluginMenuItems(TkxPlugin *aPlugin)
    : TCollection(&TkxPluginMenuItem::staticMetaObject, &TCollection::MakeItem<TkxPluginMenuItem>), FPlugin(aPlugin)
{
    SetPropName(QStringLiteral("MenuItems"));
}

TkxPluginMenuItems::~TkxPluginMenuItems()
{
    Clear();
    FPlugin = nullptr;
}

TPersistent *TkxPluginMenuItems::GetOwner() const
{
    return FPlugin;
}

} // namespace kx
