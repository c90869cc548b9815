/*
 * Implements the interface side of collections and their items: queries hand out interface
 * pointers, and most other operations forward to the base classes. Add, Insert, GetItem and
 * FindItemID pass the item they obtain through one conversion, which asks it for its item
 * interface and raises when it has none. Many bodies are wrapped in the host boundary handler,
 * which sees whatever they raise.
 */
#include "kxInterfacedCollection.h"

#include "kxHostBoundary_p.h"
#include "kxPluginConst.h"

namespace kx {

HRESULT TInterfacedCollectionItem::QueryInterface(const TGUID &iid, void **obj)
{
    // The cast comes before the store because void * keeps no type: the caller casts it straight
    // back to the interface, so the address must already be that of the object's interface part.
    if (iid == IID_IUnknown || iid == IID_ICollectionItem) {
        *obj = static_cast<ICollectionItem *>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

ICollection *TInterfacedCollectionItem::GetCollection() KX_HOST_ENTRY
{
    void *intf = nullptr;
    // dynamic_cast searches the whole object for IUnknown. A null collection and a class without
    // that interface both give null here, and so raise below instead of returning null.
    auto *unknown = dynamic_cast<IUnknown *>(Collection());
    if (!unknown || unknown->QueryInterface(IID_ICollection, &intf) != S_OK)
        throw Exception(LoadResString(KXPLG_ERR_NOCOLLECTIONINTF));
    return static_cast<ICollection *>(intf);
} KX_HOST_EXIT

// Out of line, like every override of the interfaces: a program that uses the classes only through
// the interfaces finds each entry (and the adjustor thunks the interfaces need) in the library.
std::int32_t TInterfacedCollectionItem::AddRef() { return -1; }
std::int32_t TInterfacedCollectionItem::Release() { return -1; }
TPersistent *TInterfacedCollectionItem::GetOwner() { return Collection(); }
TPersistent *TInterfacedCollectionItem::GetOwner() const { return Collection(); }
std::int32_t TInterfacedCollectionItem::GetID() { return ID(); }
std::int32_t TInterfacedCollectionItem::GetIndex() { return Index(); }
QString TInterfacedCollectionItem::GetDisplayName() const { return TCollectionItem::GetDisplayName(); }

QString TInterfacedCollectionItem::GetDisplayName() KX_HOST_ENTRY
{
    // as_const selects the const overload; a plain call would choose this same function and
    // recurse without end.
    return std::as_const(*this).GetDisplayName();
} KX_HOST_EXIT

void TInterfacedCollectionItem::SetIndex(std::int32_t Value) KX_HOST_ENTRY
{
    // The qualified name reaches the base class; unqualified, the method would call itself. The
    // other forwarding methods rely on the same rule.
    TCollectionItem::SetIndex(Value);
} KX_HOST_EXIT

void TInterfacedCollectionItem::SetDisplayName(const QString &Value) KX_HOST_ENTRY
{
    TCollectionItem::SetDisplayName(Value);
} KX_HOST_EXIT

HRESULT TInterfacedCollection::QueryInterface(const TGUID &iid, void **obj)
{
    if (iid == IID_IUnknown || iid == IID_ICollection) {
        *obj = static_cast<ICollection *>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

std::int32_t TInterfacedCollection::AddRef() { return -1; }
std::int32_t TInterfacedCollection::Release() { return -1; }
std::int32_t TInterfacedCollection::GetCount() { return Count(); }
TPersistent *TInterfacedCollection::GetOwner() { return m_owner; }
TPersistent *TInterfacedCollection::GetOwner() const { return m_owner; }
TPersistent *TInterfacedCollection::Owner() { return m_owner; }

void TInterfacedCollection::BeginUpdate() KX_HOST_ENTRY
{
    TCollection::BeginUpdate();
} KX_HOST_EXIT

void TInterfacedCollection::EndUpdate() KX_HOST_ENTRY
{
    TCollection::EndUpdate();
} KX_HOST_EXIT

void TInterfacedCollection::Clear() KX_HOST_ENTRY
{
    TCollection::Clear();
} KX_HOST_EXIT

void TInterfacedCollection::Delete(std::int32_t Index) KX_HOST_ENTRY
{
    TCollection::Delete(Index);
} KX_HOST_EXIT

ICollectionItem *TInterfacedCollection::AsItem(TCollectionItem *item, bool destroyOnFailure)
{
    void *intf = nullptr;
    auto *unknown = dynamic_cast<IUnknown *>(item);
    if (unknown && unknown->QueryInterface(IID_ICollectionItem, &intf) == S_OK)
        return static_cast<ICollectionItem *>(intf);
    // Add and Insert pass true because the item was just created and the caller gets no pointer to
    // it when this raises. GetItem and FindItemID pass false, so an item that was already there is
    // kept.
    if (destroyOnFailure)
        delete item;
    throw Exception(LoadResString(KXPLG_ERR_NOCOLLECTIONITEMINTF));
}

ICollectionItem *TInterfacedCollection::GetItem(std::int32_t Index) KX_HOST_ENTRY
{
    return AsItem(Items(Index), false);
} KX_HOST_EXIT

ICollectionItem *TInterfacedCollection::Add() KX_HOST_ENTRY
{
    return AsItem(TCollection::Add(), true);
} KX_HOST_EXIT

ICollectionItem *TInterfacedCollection::Insert(std::int32_t Index) KX_HOST_ENTRY
{
    return AsItem(TCollection::Insert(Index), true);
} KX_HOST_EXIT

ICollectionItem *TInterfacedCollection::FindItemID(std::int32_t ID) KX_HOST_ENTRY
{
    TCollectionItem *item = TCollection::FindItemID(ID);
    // A null search result is returned as null, since AsItem would raise for it.
    return item ? AsItem(item, false) : nullptr;
} KX_HOST_EXIT

} // namespace kx
