#include "kxInterfacedCollection.h"

#include "kxPluginConst.h"

namespace kx {

HRESULT TInterfacedCollectionItem::QueryInterface(const TGUID &iid, void **obj)
{
    if (iid == IID_IUnknown || iid == IID_ICollectionItem) {
        *obj = static_cast<ICollectionItem *>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

ICollection *TInterfacedCollectionItem::GetCollection()
{
    void *intf = nullptr;
    auto *unknown = dynamic_cast<IUnknown *>(Collection());
    if (!unknown || unknown->QueryInterface(IID_ICollection, &intf) != S_OK)
        throw Exception(LoadResString(KXPLG_ERR_NOCOLLECTIONINTF));
    return static_cast<ICollection *>(intf);
}

HRESULT TInterfacedCollection::QueryInterface(const TGUID &iid, void **obj)
{
    if (iid == IID_IUnknown || iid == IID_ICollection) {
        *obj = static_cast<ICollection *>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

ICollectionItem *TInterfacedCollection::AsItem(TCollectionItem *item, bool destroyOnFailure)
{
    void *intf = nullptr;
    auto *unknown = dynamic_cast<IUnknown *>(item);
    if (unknown && unknown->QueryInterface(IID_ICollectionItem, &intf) == S_OK)
        return static_cast<ICollectionItem *>(intf);
    if (destroyOnFailure)
        delete item;
    throw Exception(LoadResString(KXPLG_ERR_NOCOLLECTIONITEMINTF));
}

ICollectionItem *TInterfacedCollection::GetItem(std::int32_t Index)
{
    return AsItem(Items(Index), false);
}

ICollectionItem *TInterfacedCollection::Add()
{
    return AsItem(TCollection::Add(), true);
}

ICollectionItem *TInterfacedCollection::Insert(std::int32_t Index)
{
    return AsItem(TCollection::Insert(Index), true);
}

ICollectionItem *TInterfacedCollection::FindItemID(std::int32_t ID)
{
    TCollectionItem *item = TCollection::FindItemID(ID);
    return item ? AsItem(item, false) : nullptr;
}

} // namespace kx
