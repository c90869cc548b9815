#pragma once
/// \file
/// A plugin's menu contributions: which of its own menu items go into the host menu, where, how.

#include "kxComponent.h"
#include "kxInterfacedCollection.h"
#include "kxMenus.h"
#include "kxPluginManagerType.h"

#include <QPointer>

namespace kx {

class TkxPlugin;

/// One contribution: the plugin's own menu item (with its sub-items) to copy, the path of the
/// place in the host menu, and the placement relative to the item there.
class KXPLUGINHOST_EXPORT TkxPluginMenuItem : public TInterfacedCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString MenuPath READ MenuPath WRITE SetMenuPath)
    Q_PROPERTY(kx::TMenuItem *MenuItem READ MenuItem WRITE SetMenuItem)
    Q_PROPERTY(kx::kxPluginManagerType::TkxMenuMergeMode MergeMode READ MergeMode WRITE SetMergeMode)
    Q_CLASSINFO("kx:stored:MenuPath", "IsMenuPathStored")
    Q_CLASSINFO("kx:default:MergeMode", "mmDefault")
public:
    /// A contribution appended to `collection` (a plugin's TkxPluginMenuItems), merged by mmDefault.
    explicit TkxPluginMenuItem(TCollection *collection) : TInterfacedCollectionItem(collection) {}
    ~TkxPluginMenuItem() override;

    /// @{
    /// Where the copy goes: names and "[n]" positions separated by backslashes (see kxResolveMenuPath).
    QString MenuPath() const { return fMenuPath; }
    void SetMenuPath(const QString &value) { fMenuPath = value; }
    /// @}
    /// @{
    /// The plugin's item to copy, with its sub-items; it belongs to the plugin module and is never
    /// freed here. Reads null once that item is destroyed.
    TMenuItem *MenuItem() const { return fMenuItem; }
    void SetMenuItem(TMenuItem *value) { fMenuItem = value; }
    /// @}
    /// @{
    /// Placement of the copy relative to the item MenuPath names.
    TkxMenuMergeMode MergeMode() const { return fMergeMode; }
    void SetMergeMode(TkxMenuMergeMode value) { fMergeMode = value; }
    /// @}
    /// The menu item's Caption, or the class name without a menu item.
    QString GetDisplayName() const override;
    /// Stored rule of MenuPath: a blank path is not written.
    Q_INVOKABLE bool IsMenuPathStored() const { return !Trim(fMenuPath).isEmpty(); }

protected:
    void AssignTo(TPersistent *dest) override;

private:
    QString fMenuPath;
    QPointer<TMenuItem> fMenuItem;  // Not owned; cleared when the item is destroyed.
    TkxMenuMergeMode fMergeMode = mmDefault;
};

/// The menu contributions of a plugin, owned by it.
class KXPLUGINHOST_EXPORT TkxPluginMenuItems : public TCollection {
    Q_OBJECT
public:
    /// The contributions of `aPlugin`, which owns them.
    explicit TkxPluginMenuItems(TkxPlugin *aPlugin);
    ~TkxPluginMenuItems() override;

    /// A new contribution at the end.
    TkxPluginMenuItem *Add() { return static_cast<TkxPluginMenuItem *>(TCollection::Add()); }
    /// The contribution at `Index`; EListError outside the collection.
    TkxPluginMenuItem *Items(int Index) const { return static_cast<TkxPluginMenuItem *>(TCollection::Items(Index)); }
    /// The plugin the contributions belong to.
    TkxPlugin *Plugin() const { return FPlugin; }
    TPersistent *GetOwner() const override;

private:
    TkxPlugin *FPlugin;  // Not owned.
};

} // namespace kx
