/*
 * Checks a collection's identifiers, ordering, range errors, copying and default names with an
 * item type that holds one string. ItemList gives its base a factory, so Add and Insert create
 * Item objects that can be cast back. Assigning a list copies the strings through the items'
 * AssignTo.
 */
#include "kxCollection.h"
#include "kxTestSupport.h"

using namespace kx;

namespace {

class Item : public TCollectionItem {
public:
    explicit Item(TCollection *c) : TCollectionItem(c) {}
    QString value;

protected:
    // Any destination other than an Item is left to the base class.
    void AssignTo(TPersistent *dest) override
    {
        if (auto *d = dynamic_cast<Item *>(dest)) {
            d->value = value;
            return;
        }
        TCollectionItem::AssignTo(dest);
    }
};

class ItemList : public TCollection {
public:
    ItemList() : TCollection(&TCollectionItem::staticMetaObject, &TCollection::MakeItem<Item>) {}
    // The cast holds because the list's factory makes nothing but Item.
    Item *At(int i) const { return static_cast<Item *>(Items(i)); }
};

} // namespace

TEST(Collection, IdentifiersAreNeverReused)
{
    ItemList c;
    c.Add();
    c.Add();
    c.Add();
    c.Delete(2);
    // Three adds used 0 to 2; deleting 2 does not free it, and Clear does not restart the count
    // either.
    EXPECT_EQ(c.Add()->ID(), 3);
    c.Clear();
    EXPECT_EQ(c.Add()->ID(), 4);
    EXPECT_EQ(c.FindItemID(4), c.Items(0));
    EXPECT_EQ(c.FindItemID(0), nullptr);
}

TEST(Collection, IndexMovesItemsAndInsertPlacesThem)
{
    ItemList c;
    Item *a = static_cast<Item *>(c.Add());
    Item *b = static_cast<Item *>(c.Add());
    Item *x = static_cast<Item *>(c.Insert(0));
    EXPECT_EQ(x->Index(), 0);
    EXPECT_EQ(a->Index(), 1);
    // The order changes from x, a, b to b, x, a; deleting x then leaves a at index 1.
    b->SetIndex(0);
    EXPECT_EQ(c.At(0), b);
    EXPECT_EQ(c.At(1), x);
    delete x;
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(a->Index(), 1);
}

TEST(Collection, OutOfRangeIndexRaisesListError)
{
    ItemList c;
    c.Add();
    EXPECT_EQ(kxtest::MessageOf<EListError>([&] { c.Items(1); }), QStringLiteral("List index out of bounds (1)"));
    EXPECT_THROW(c.Items(-1), EListError);
    EXPECT_THROW(c.Delete(3), EListError);
}

TEST(Collection, AssignCopiesItemsAndFailsCleanlyForItemsWithoutCopy)
{
    ItemList source;
    static_cast<Item *>(source.Add())->value = QStringLiteral("one");
    static_cast<Item *>(source.Add())->value = QStringLiteral("two");
    ItemList target;
    // This item must be replaced, hence a count of two and not three.
    target.Add();
    target.Assign(&source);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.At(1)->value, QStringLiteral("two"));

    TCollection plain(&TCollectionItem::staticMetaObject, &TCollection::MakeItem<TCollectionItem>);
    plain.Add();
    TCollection other(&TCollectionItem::staticMetaObject, &TCollection::MakeItem<TCollectionItem>);
    EXPECT_EQ(kxtest::MessageOf<EConvertError>([&] { other.Assign(&plain); }),
              QStringLiteral("Cannot assign a TCollectionItem to a TCollectionItem"));
    // The update begun by Assign is closed even when copying throws.
    EXPECT_EQ(other.UpdateCount(), 0);
}

TEST(Collection, DisplayNameDefaultsToClassName)
{
    ItemList c;
    // Item has no Q_OBJECT, so the base class's name is reported.
    EXPECT_EQ(c.Add()->GetDisplayName(), QStringLiteral("TCollectionItem"));
}
