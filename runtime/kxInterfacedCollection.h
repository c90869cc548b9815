#pragma once
/// \file
/// Collections and items that answer interface queries without reference counting.

#include "kxCollection.h"
#include "kxGuid.h"
#include "kxPluginHostExport.h"

#include <utility>

namespace kx {

class ICollection;

/// Identifier of ICollection.
inline constexpr TGUID IID_ICollection = TGUID::FromString("{EB4CF090-2FB6-4162-A27B-0AE05B58AD85}");
/// Identifier of ICollectionItem.
inline constexpr TGUID IID_ICollectionItem = TGUID::FromString("{ACDC2DD5-5F2B-4EED-A584-484C50E49D9C}");

/// A collection item across a module boundary.
class ICollectionItem : public IUnknown {
public:
    /// The collection holding the item.
    virtual TPersistent *GetOwner() = 0;           // 3: the collection holding the item
    /// The collection holding the item as ICollection.
    virtual ICollection *GetCollection() = 0;      // 4
    /// The item's identifier, never reused within the collection.
    virtual std::int32_t GetID() = 0;              // 5: never reused within the collection
    /// The item's position in the collection.
    virtual std::int32_t GetIndex() = 0;           // 6
    /// Moves the item to position Value.
    virtual void SetIndex(std::int32_t Value) = 0; // 7: moves the item
    /// The caption shown for the item.
    virtual QString GetDisplayName() = 0;          // 8
    /// Changes the caption shown for the item.
    virtual void SetDisplayName(const QString &Value) = 0; // 9

protected:
    ~ICollectionItem() = default;
};

/// A collection across a module boundary.
class ICollection : public IUnknown {
public:
    /// Number of items.
    virtual std::int32_t GetCount() = 0;                         // 3
    /// The item at Index.
    virtual ICollectionItem *GetItem(std::int32_t Index) = 0;    // 4
    /// The object that owns the collection (for name paths).
    virtual TPersistent *GetOwner() = 0;                         // 5
    /// The same as GetOwner.
    virtual TPersistent *Owner() = 0;                            // 6: same as GetOwner
    /// Holds back change reports until the matching EndUpdate; calls nest.
    virtual void BeginUpdate() = 0;                              // 7
    /// Ends a BeginUpdate.
    virtual void EndUpdate() = 0;                                // 8
    /// Destroys every item.
    virtual void Clear() = 0;                                    // 9
    /// Destroys the item at Index.
    virtual void Delete(std::int32_t Index) = 0;                 // 10
    /// A new item at the end.
    virtual ICollectionItem *Add() = 0;                          // 11
    /// A new item at Index.
    virtual ICollectionItem *Insert(std::int32_t Index) = 0;     // 12
    /// The item with that identifier, or null.
    virtual ICollectionItem *FindItemID(std::int32_t ID) = 0;    // 13

protected:
    ~ICollection() = default;
};

/// A collection item that answers interface queries; AddRef and Release return -1 and do nothing.
class KXPLUGINHOST_EXPORT TInterfacedCollectionItem : public TCollectionItem, public ICollectionItem {
    Q_OBJECT
public:
    /// An item appended to `collection` (none when null).
    explicit TInterfacedCollectionItem(TCollection *collection) : TCollectionItem(collection) {}

    /// S_OK for IUnknown, ICollectionItem and whatever a descendant adds; E_NOINTERFACE (with
    /// *obj cleared) otherwise.
    HRESULT QueryInterface(const TGUID &iid, void **obj) override;
    std::int32_t AddRef() override;
    std::int32_t Release() override;

    TPersistent *GetOwner() override;
    TPersistent *GetOwner() const override;
    /// The collection as ICollection; raises Exception "ICollection interface not implemented by
    /// Collection" for a plain collection.
    ICollection *GetCollection() override;
    std::int32_t GetID() override;
    std::int32_t GetIndex() override;
    void SetIndex(std::int32_t Value) override;
    QString GetDisplayName() override;
    QString GetDisplayName() const override;
    void SetDisplayName(const QString &Value) override;
};

/// A collection that answers interface queries; AddRef and Release return -1 and do nothing.
class KXPLUGINHOST_EXPORT TInterfacedCollection : public TCollection, public ICollection {
    Q_OBJECT
public:
    /// A collection of items of `itemClass` made by `factory`; `owner` (not owned) names its owner.
    TInterfacedCollection(const QMetaObject *itemClass, ItemFactory factory, TPersistent *owner = nullptr)
        : TCollection(itemClass, factory), m_owner(owner)
    {
    }

    HRESULT QueryInterface(const TGUID &iid, void **obj) override;
    std::int32_t AddRef() override;
    std::int32_t Release() override;

    std::int32_t GetCount() override;
    /// The item at Index as ICollectionItem; EListError outside the collection.
    ICollectionItem *GetItem(std::int32_t Index) override;
    TPersistent *GetOwner() override;
    TPersistent *GetOwner() const override;
    TPersistent *Owner() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void Clear() override;
    void Delete(std::int32_t Index) override;
    /// A new item at the end as ICollectionItem. An item class without that interface raises
    /// "ICollectionItem interface not implemented by CollectionItem" and the collection is left
    /// unchanged.
    ICollectionItem *Add() override;
    /// A new item at Index as ICollectionItem; raises as Add does.
    ICollectionItem *Insert(std::int32_t Index) override;
    /// The item with that identifier as ICollectionItem; null when no item has it.
    ICollectionItem *FindItemID(std::int32_t ID) override;

private:
    ICollectionItem *AsItem(TCollectionItem *item, bool destroyOnFailure);
    TPersistent *m_owner;  // Not owned.
};

} // namespace kx
