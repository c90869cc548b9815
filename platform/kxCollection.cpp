/*
 * Keeps an ordered list of owned items and the back pointer each item holds to its list. Items
 * join and leave through SetCollection, which calls InsertItem and RemoveItem; these two keep the
 * list, the back pointer and the identifier in step. Add, Delete, Clear and Assign all come down
 * to that path, since constructing an item inserts it and destroying one removes it. ItemAdded and
 * ItemRemoved report each change at once, while Update waits until the BeginUpdate count is back
 * at zero.
 */
#include "kxCollection.h"

#include <mutex>

namespace kx {

// ---- TCollectionItem --------------------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection *collection)
{
    SetCollection(collection);
}

TCollectionItem::~TCollectionItem()
{
    // The derived part of the item is already gone here, so the hooks this triggers may use the
    // item for its identity only.
    SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection *collection)
{
    if (collection == m_collection)
        return;
    // Leaving comes first: RemoveItem resets m_collection, and InsertItem then sets it anew along
    // with a new identifier from the target collection.
    if (m_collection)
        m_collection->RemoveItem(this);
    if (collection)
        collection->InsertItem(this);
}

int TCollectionItem::Index() const
{
    return m_collection ? int(m_collection->m_items.indexOf(const_cast<TCollectionItem *>(this))) : -1;
}

void TCollectionItem::SetIndex(int index)
{
    if (!m_collection)
        return;
    const int current = Index();
    if (index < 0)
        index = 0;
    // Out-of-range positions are clamped: with 4 items, 9 becomes 3 and -2 becomes 0.
    if (index >= m_collection->Count())
        index = m_collection->Count() - 1;
    if (current >= 0 && current != index) {
        m_collection->m_items.move(current, index);
        m_collection->Update(nullptr);
    }
}

QString TCollectionItem::GetDisplayName() const
{
    return ClassName();
}

void TCollectionItem::SetDisplayName(const QString &)
{
    if (m_collection)
        m_collection->Update(this);
}

TPersistent *TCollectionItem::GetOwner() const
{
    return m_collection;
}

QString TCollectionItem::GetNamePath() const
{
    if (!m_collection)
        return ClassName();
    return QStringLiteral("%1[%2]").arg(m_collection->GetNamePath()).arg(Index());
}

// ---- TCollection ------------------------------------------------------------------------------

TCollection::TCollection(const QMetaObject *itemClass, ItemFactory factory)
    : m_itemClass(itemClass), m_factory(factory)
{
}

TCollection::~TCollection()
{
    // Holds the count above zero so that the BeginUpdate/EndUpdate pair in Clear goes 1, 2, 1 and
    // Update isn't called during destruction.
    m_updateCount = 1;
    Clear();
}

TCollectionItem *TCollection::Items(int index) const
{
    if (index < 0 || index >= m_items.size())
        ListIndexError(index);
    return m_items.at(index);
}

void TCollection::SetItems(int index, TCollectionItem *value)
{
    Items(index)->Assign(value);
}

TCollectionItem *TCollection::Add()
{
    TCollectionItem *item = m_factory(this);
    // Covers a factory whose item did not insert itself during construction.
    if (item->Collection() != this)
        item->SetCollection(this);
    if (m_updateCount == 0)
        Update(item);
    return item;
}

TCollectionItem *TCollection::Insert(int index)
{
    TCollectionItem *item = Add();
    // Outside an update block this reports twice when the item moves: Update(item) from Add, then
    // Update(nullptr) from SetIndex.
    item->SetIndex(index);
    return item;
}

void TCollection::Delete(int index)
{
    delete Items(index);
}

void TCollection::Clear()
{
    if (m_items.isEmpty())
        return;
    BeginUpdate();
    // The loop ends because each item's destructor takes it out of m_items.
    while (!m_items.isEmpty())
        delete m_items.last();
    EndUpdate();
}

void TCollection::BeginUpdate()
{
    ++m_updateCount;
}

void TCollection::EndUpdate()
{
    // With two nested BeginUpdate calls, the first EndUpdate only lowers the count to 1 and the
    // second reports. A surplus call is ignored.
    if (m_updateCount > 0 && --m_updateCount == 0)
        Update(nullptr);
}

TCollectionItem *TCollection::FindItemID(int id) const
{
    for (TCollectionItem *item : m_items)
        if (item->m_id == id)
            return item;
    return nullptr;
}

void TCollection::Assign(TPersistent *source)
{
    auto *src = qobject_cast<TCollection *>(source);
    if (!src) {
        TPersistent::Assign(source);
        return;
    }
    if (src == this)
        return;
    BeginUpdate();
    try {
        Clear();
        for (TCollectionItem *item : src->m_items)
            Add()->Assign(item);
    } catch (...) {
        // Balances the count before rethrowing; items copied so far stay.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

QString TCollection::GetNamePath() const
{
    TPersistent *owner = GetOwner();
    if (!owner || m_propName.isEmpty())
        return ClassName();
    const QString ownerPath = owner->GetNamePath();
    return ownerPath.isEmpty() ? ClassName() : ownerPath + QLatin1Char('.') + m_propName;
}

void TCollection::Update(TCollectionItem *) {}

void TCollection::ItemRemoved(TCollectionItem *) {}

void TCollection::ItemAdded(TCollectionItem *) {}

void TCollection::SetThreadSafe()
{
    if (!m_lock)
        m_lock = std::make_unique<QMutex>();
}

void TCollection::InsertItem(TCollectionItem *item)
{
    std::unique_lock<QMutex> guard;
    if (m_lock)
        guard = std::unique_lock<QMutex>(*m_lock);
    m_items.append(item);
    item->m_collection = this;
    // The counter only goes up, even across Clear: after items 0, 1 and 2, deleting 1 and adding
    // another gives 3.
    item->m_id = m_nextId++;
    // Every way in (Add, an item's constructor, SetCollection) is reported, so that indexes over
    // the items never miss one. No Update here: the item's own constructor may not have finished
    // yet (Add reports it).
    ItemAdded(item);
}

void TCollection::RemoveItem(TCollectionItem *item)
{
    std::unique_lock<QMutex> guard;
    if (m_lock)
        guard = std::unique_lock<QMutex>(*m_lock);
    // Clearing removes from the end; look there first to keep that linear.
    if (!m_items.isEmpty() && m_items.last() == item)
        m_items.removeLast();
    else
        m_items.removeOne(item);
    // Reset before the hooks run, so in them the item already has no collection and Index() gives
    // -1.
    item->m_collection = nullptr;
    ItemRemoved(item);
    if (m_updateCount == 0)
        Update(item);
}

} // namespace kx
