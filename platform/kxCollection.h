#pragma once
/// \file
/// TCollection / TCollectionItem: ordered, owned lists of items with identifiers that are never
/// reused, positions, display names and an owner for naming.

#include "kxPersistent.h"

#include <QList>
#include <QMutex>

#include <memory>

namespace kx {

class TCollection;

/// An item of a TCollection. Creating an item with a collection appends it there and gives it the
/// collection's next identifier; destroying it removes it from the collection.
class KXPLATFORM_EXPORT TCollectionItem : public TPersistent {
    Q_OBJECT
public:
    /// Creates the item and appends it to `collection` (none when null), which then owns it.
    explicit TCollectionItem(TCollection *collection);
    ~TCollectionItem() override;

    /// The collection the item belongs to, or null.
    TCollection *Collection() const { return m_collection; }
    /// Moves the item into another collection (or out of any collection with null).
    void SetCollection(TCollection *collection);
    /// The collection-unique identifier given at creation; never reused within the collection.
    int ID() const { return m_id; }
    /// Current position in the collection; -1 without collection.
    int Index() const;
    /// Moves the item to `index` within its collection.
    virtual void SetIndex(int index);
    /// Caption shown for the item; the class name by default.
    virtual QString GetDisplayName() const;
    /// Changes the caption; the base class keeps none and only reports the change to the collection
    /// (Update). Item classes with a caption of their own override both.
    virtual void SetDisplayName(const QString &value);
    /// The collection.
    TPersistent *GetOwner() const override;
    QString GetNamePath() const override;

private:
    friend class TCollection;
    TCollection *m_collection = nullptr;  // Not owned.
    int m_id = 0;
};

/// An ordered list of owned items of one item class.
class KXPLATFORM_EXPORT TCollection : public TPersistent {
    Q_OBJECT
public:
    /// Creates an item of the collection's item class inside the given collection.
    using ItemFactory = TCollectionItem *(*)(TCollection *);

    /// A collection whose items are made by `factory`; `itemClass` names their class.
    TCollection(const QMetaObject *itemClass, ItemFactory factory);
    /// Destroys every item.
    ~TCollection() override;

    /// Item factory for item class T.
    template <typename T>
    static TCollectionItem *MakeItem(TCollection *collection) { return new T(collection); }

    /// The class of the collection's items.
    const QMetaObject *ItemClass() const { return m_itemClass; }
    /// Number of items.
    int Count() const { return int(m_items.size()); }
    /// The item at `index`; EListError `"List index out of bounds (%d)"` outside 0..Count()-1.
    TCollectionItem *Items(int index) const;
    /// Copies `value` into the item at `index` (Assign).
    void SetItems(int index, TCollectionItem *value);
    /// A new item of the item class at the end.
    TCollectionItem *Add();
    /// A new item of the item class at `index`.
    TCollectionItem *Insert(int index);
    /// Destroys the item at `index`.
    void Delete(int index);
    /// Destroys every item, the last first.
    void Clear();
    /// Holds back Update calls until the matching EndUpdate; calls nest.
    void BeginUpdate();
    /// Ends a BeginUpdate; the last one calls Update(nullptr) for all the changes at once.
    void EndUpdate();
    /// Number of BeginUpdate calls not yet ended.
    int UpdateCount() const { return m_updateCount; }
    /// The item with that identifier (not position), or null.
    TCollectionItem *FindItemID(int id) const;
    /// The identifier the next item will get.
    int NextID() const { return m_nextId; }

    /// Replaces the items by copies of `source`'s items when `source` is a collection; otherwise
    /// the inherited behaviour.
    void Assign(TPersistent *source) override;
    QString GetNamePath() const override;
    /// Name of the owner's property that holds this collection, used in name paths.
    void SetPropName(const QString &name) { m_propName = name; }
    /// Makes adding and removing items safe from several threads at once (reading and iterating
    /// stay the caller's concern). Used by collections that threads fill with private copies.
    void SetThreadSafe();

protected:
    /// Called after Add or Insert made an item, after an item left the collection, and when items
    /// change or an update ends; does nothing by default. (An item created directly with the
    /// collection as argument is not reported: its constructor runs on after insertion.)
    virtual void Update(TCollectionItem *item);
    /// Called whenever an item leaves the collection, also inside BeginUpdate/EndUpdate (where
    /// Update is held back), so that indexes over the items never point at a freed one.
    virtual void ItemRemoved(TCollectionItem *item);
    /// Called whenever an item joins the collection (Add, Insert, an item constructed with the
    /// collection, SetCollection), also inside BeginUpdate/EndUpdate. The item may still be under
    /// construction: use it for its identity only.
    virtual void ItemAdded(TCollectionItem *item);

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem *item);
    void RemoveItem(TCollectionItem *item);

    const QMetaObject *m_itemClass;
    ItemFactory m_factory;
    QList<TCollectionItem *> m_items;  // Owned.
    int m_nextId = 0;
    int m_updateCount = 0;
    QString m_propName;
    std::unique_ptr<QMutex> m_lock;  // only for thread-safe collections
};

} // namespace kx
