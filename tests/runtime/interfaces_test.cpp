/*
 * Pins down the binary contract between host and plugins, and the behaviour of the collections
 * that expose their items through interfaces. The first tests compare interface identifiers with
 * their text form and check the vtable position of each listed operation, so reordering, inserting
 * or removing a virtual function among them shows up as a failure. The later ones create
 * collections and items and check interface queries, reference counting, ownership, indexes and
 * the errors raised when an interface is not implemented.
 */
#include "kxInterfacedCollection.h"
#include "kxPluginCommand.h"
#include "kxPluginManagerIntf.h"
#include "kxPluginManagerLink.h"
#include "kxPluginParameter.h"
#include "kxTestSupport.h"

#include <cstring>

using namespace kx;

namespace {

// The vtable slot a pointer to a virtual member function designates (Itanium C++ ABI: the
// pointer holds 1 + the slot's byte offset). Modules built separately agree on these slots only
// if the declaration order is the documented one.
template <typename PMF>
int SlotOf(PMF pmf)
{
    // A member function pointer is two words here: the function part, then an adjustment to the
    // object pointer. Only the first word is used below.
    static_assert(sizeof(PMF) == 2 * sizeof(void *));
    std::uintptr_t rep[2];
    std::memcpy(rep, &pmf, sizeof rep);
    // With 8-byte pointers, slot 2 lies at byte offset 16 and is held as 17; 17 % 8 is 1, and (17
    // - 1) / 8 gives 2 again. EXPECT is used since ASSERT cannot stand in a function that returns
    // a value.
    EXPECT_EQ(rep[0] % sizeof(void *), 1u) << "not a virtual function";
    return int((rep[0] - 1) / sizeof(void *));
}

} // namespace

TEST(Interfaces, IdentifiersAreTheDocumentedOnes)
{
    EXPECT_EQ(IID_IkxPlugin.ToString(), QStringLiteral("{663DDA50-AA8F-4ADE-8199-EC9634380D33}"));
    EXPECT_EQ(IID_IkxPluginCommand.ToString(), QStringLiteral("{B53CD763-16C3-46EC-8876-CE9155D4AAE4}"));
    EXPECT_EQ(IID_IkxPluginParameter.ToString(), QStringLiteral("{BA24D152-04F5-4033-B8E5-9FF078879613}"));
    EXPECT_EQ(IID_ICollection.ToString(), QStringLiteral("{EB4CF090-2FB6-4162-A27B-0AE05B58AD85}"));
    EXPECT_EQ(IID_ICollectionItem.ToString(), QStringLiteral("{ACDC2DD5-5F2B-4EED-A584-484C50E49D9C}"));
    // Parsing accepts lower-case hex digits and gives an equal identifier.
    EXPECT_EQ(TGUID::FromString(QStringLiteral("{663dda50-aa8f-4ade-8199-ec9634380d33}")), IID_IkxPlugin);
    // Malformed text yields the null identifier instead of an exception.
    EXPECT_TRUE(TGUID::FromString("{not a guid}").IsNull());
}

TEST(Interfaces, IkxPluginSlotOrder)
{
    using P = IkxPlugin;
    using SendAll = bool (P::*)(const QString &, const QString &, TObject *);
    using SendType = bool (P::*)(TkxSendType, const QString &, const QString &, TObject *);
    using SendTo = bool (P::*)(const QString &, const QString &, const QString &, TObject *);
    using PostAll = void (P::*)(const QString &, const QString &, TObject *);
    using PostType = void (P::*)(TkxSendType, const QString &, const QString &, TObject *);
    using PostTo = void (P::*)(const QString &, const QString &, const QString &, TObject *);
    using FindOwn = void (P::*)(const QString &, IkxPluginCommand *&, bool);
    using FindOther = void (P::*)(const QString &, const QString &, IkxPluginCommand *&, bool);
    using IntfOwn = bool (P::*)(const TGUID &, void **);
    using IntfOther = bool (P::*)(const QString &, const TGUID &, void **);
    // The three basic operations take slots 0 to 2, which is why the loops below expect a list
    // index plus 3.
    EXPECT_EQ(SlotOf(&P::QueryInterface), 0);
    EXPECT_EQ(SlotOf(&P::AddRef), 1);
    EXPECT_EQ(SlotOf(&P::Release), 2);
    // The position in this list is the contract: GetPluginID has index 6 and so must sit in slot
    // 9. Each overload of SendMessage, PostMessage, FindCommand and FindInterface has a slot of
    // its own, and the casts to the aliases above choose which one is meant. A new operation
    // belongs after the last one, as anything earlier shifts the slots behind it.
    const std::vector<int> order = {
        SlotOf(&P::GetAuthor), SlotOf(&P::GetIntfCommands), SlotOf(&P::GetCommandSerialization),
        SlotOf(&P::GetComponentState), SlotOf(&P::GetDescription), SlotOf(&P::GetLogInfo), SlotOf(&P::GetPluginID),
        SlotOf(&P::GetPluginLocation), SlotOf(&P::GetPluginState), SlotOf(&P::GetSubSystemID), SlotOf(&P::GetVersion),
        SlotOf(&P::SetAuthor), SlotOf(&P::SetIntfCommands), SlotOf(&P::SetDescription), SlotOf(&P::SetPluginID),
        SlotOf(&P::SetSubSystemID), SlotOf(&P::SetCommandSerialization), SlotOf(&P::SetVersion), SlotOf(&P::Free),
        SlotOf(&P::StartPlugin), SlotOf(&P::PausePlugin), SlotOf(&P::ContinuePlugin), SlotOf(&P::StopPlugin),
        SlotOf(&P::Restart), SlotOf(SendAll(&P::SendMessage)), SlotOf(SendType(&P::SendMessage)),
        SlotOf(SendTo(&P::SendMessage)), SlotOf(PostAll(&P::PostMessage)), SlotOf(PostType(&P::PostMessage)),
        SlotOf(PostTo(&P::PostMessage)), SlotOf(&P::ProcessMessage), SlotOf(&P::AddToEventLog), SlotOf(&P::ClearLog),
        SlotOf(FindOwn(&P::FindCommand)), SlotOf(FindOther(&P::FindCommand)), SlotOf(IntfOwn(&P::FindInterface)),
        SlotOf(IntfOther(&P::FindInterface)), SlotOf(&P::GetCommandListDescription), SlotOf(&P::SetPluginLocation),
        SlotOf(&P::GetCommandCount)};
    // A failure does not end the loop, so one run reports each operation that moved.
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], int(i) + 3) << "operation " << i;
}

TEST(Interfaces, IkxPluginCommandAndParameterSlotOrder)
{
    using C = IkxPluginCommand;
    // Execute comes last, at index 11, and so in slot 14.
    const std::vector<int> command = {SlotOf(&C::GetEnabled), SlotOf(&C::GetCommandType), SlotOf(&C::GetDescription),
                                      SlotOf(&C::GetName), SlotOf(&C::GetIntfParameters), SlotOf(&C::GetParamCount),
                                      SlotOf(&C::SetEnabled), SlotOf(&C::SetCommandType), SlotOf(&C::SetDescription),
                                      SlotOf(&C::SetName), SlotOf(&C::SetIntfParameters), SlotOf(&C::Execute)};
    for (size_t i = 0; i < command.size(); ++i)
        EXPECT_EQ(command[i], int(i) + 3) << "command operation " << i;

    using P = IkxPluginParameter;
    // The getters fill slots 3 to 18, and SetAsBoolean follows in slot 19. The two halves are not
    // exact mirrors: GetIsNull has no setter, and Clear closes the list in slot 34.
    const std::vector<int> parameter = {
        SlotOf(&P::GetAsBoolean), SlotOf(&P::GetAsClass), SlotOf(&P::GetAsCurrency), SlotOf(&P::GetAsDateTime),
        SlotOf(&P::GetAsFloat), SlotOf(&P::GetAsInteger), SlotOf(&P::GetAsInterface), SlotOf(&P::GetAsObject),
        SlotOf(&P::GetAsString), SlotOf(&P::GetIsNull), SlotOf(&P::GetName), SlotOf(&P::GetParamType),
        SlotOf(&P::GetRequired), SlotOf(&P::GetParamMode), SlotOf(&P::GetAsVariant), SlotOf(&P::GetValue),
        SlotOf(&P::SetAsBoolean), SlotOf(&P::SetAsClass), SlotOf(&P::SetAsCurrency), SlotOf(&P::SetAsDateTime),
        SlotOf(&P::SetAsFloat), SlotOf(&P::SetAsInteger), SlotOf(&P::SetAsInterface), SlotOf(&P::SetAsObject),
        SlotOf(&P::SetAsString), SlotOf(&P::SetName), SlotOf(&P::SetParamType), SlotOf(&P::SetRequired),
        SlotOf(&P::SetParamMode), SlotOf(&P::SetAsVariant), SlotOf(&P::SetValue), SlotOf(&P::Clear)};
    for (size_t i = 0; i < parameter.size(); ++i)
        EXPECT_EQ(parameter[i], int(i) + 3) << "parameter operation " << i;

    const std::vector<int> item = {SlotOf(&ICollectionItem::GetOwner), SlotOf(&ICollectionItem::GetCollection),
                                   SlotOf(&ICollectionItem::GetID), SlotOf(&ICollectionItem::GetIndex),
                                   SlotOf(&ICollectionItem::SetIndex), SlotOf(&ICollectionItem::GetDisplayName),
                                   SlotOf(&ICollectionItem::SetDisplayName)};
    for (size_t i = 0; i < item.size(); ++i)
        EXPECT_EQ(item[i], int(i) + 3) << "item operation " << i;
    // GetOwner and Owner are separate operations, each with its own slot, so neither can be
    // dropped as a duplicate of the other.
    const std::vector<int> collection = {
        SlotOf(&ICollection::GetCount), SlotOf(&ICollection::GetItem), SlotOf(&ICollection::GetOwner),
        SlotOf(&ICollection::Owner), SlotOf(&ICollection::BeginUpdate), SlotOf(&ICollection::EndUpdate),
        SlotOf(&ICollection::Clear), SlotOf(&ICollection::Delete), SlotOf(&ICollection::Add),
        SlotOf(&ICollection::Insert), SlotOf(&ICollection::FindItemID)};
    for (size_t i = 0; i < collection.size(); ++i)
        EXPECT_EQ(collection[i], int(i) + 3) << "collection operation " << i;

    using L = IkxPluginManagerLink;
    // These names need no casts because each has a single overload in this interface.
    const std::vector<int> link = {SlotOf(&L::Notify), SlotOf(&L::AddToEventLog), SlotOf(&L::SendMessage),
                                   SlotOf(&L::PostMessage), SlotOf(&L::FindCommand), SlotOf(&L::FindInterface)};
    for (size_t i = 0; i < link.size(); ++i)
        EXPECT_EQ(link[i], int(i) + 3) << "link operation " << i;
}

namespace {
// An item class that adds no interface to TCollectionItem, for the test where Add has to fail.
class PlainItem : public TCollectionItem {
public:
    explicit PlainItem(TCollection *c) : TCollectionItem(c) {}
};
// Passes the base both the item class's meta-object and the function that creates such items; the
// two name the same class.
class Things : public TInterfacedCollection {
public:
    Things() : TInterfacedCollection(&TInterfacedCollectionItem::staticMetaObject, &MakeItem<TInterfacedCollectionItem>) {}
};
} // namespace

TEST(InterfacedCollection, ItemsAnswerQueriesWithoutCounting)
{
    Things things;
    ICollectionItem *item = things.Add();
    // Starts out non-null so that the check after the refused query proves the pointer was
    // cleared.
    void *obj = &things;
    EXPECT_EQ(item->QueryInterface(IID_IkxPlugin, &obj), E_NOINTERFACE);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(item->QueryInterface(IID_IUnknown, &obj), S_OK);
    // The -1 means no count is kept. The collection decides how long an item lives, so holding an
    // interface pointer does not keep the item alive.
    EXPECT_EQ(item->AddRef(), -1);
    EXPECT_EQ(item->Release(), -1);
    EXPECT_EQ(item->Release(), -1);
    EXPECT_EQ(things.GetCount(), 1);  // releasing every reference leaves the item alive
    // The cast gives the address of the ICollection part of the object, which is what the item
    // returns and may differ from the address of the whole object.
    EXPECT_EQ(item->GetCollection(), static_cast<ICollection *>(&things));
    EXPECT_EQ(item->GetOwner(), &things);
    EXPECT_EQ(things.FindItemID(item->GetID()), item);
    EXPECT_EQ(things.FindItemID(99), nullptr);
    // Inserting at the front moves the earlier item from index 0 to 1, while the pointer to it
    // stays valid.
    ICollectionItem *first = things.Insert(0);
    EXPECT_EQ(first->GetIndex(), 0);
    EXPECT_EQ(item->GetIndex(), 1);
    // Two items exist, so index 2 is the first one out of range.
    EXPECT_THROW(things.GetItem(2), EListError);
}

TEST(InterfacedCollection, AddOfAnItemWithoutTheInterfaceLeavesTheCollectionUnchanged)
{
    // Items made here are PlainItem objects, which lack the interface Add has to return. The
    // failure comes as an exception, and the count of zero afterwards shows that no half-added
    // item stays behind.
    TInterfacedCollection plain(&TCollectionItem::staticMetaObject, &TCollection::MakeItem<PlainItem>);
    EXPECT_EQ(kxtest::MessageOf<Exception>([&] { plain.Add(); }),
              QStringLiteral("ICollectionItem interface not implemented by CollectionItem"));
    EXPECT_EQ(plain.Count(), 0);
}

TEST(InterfacedCollection, CommandsAndParametersLiveInPlainCollections)
{
    TkxPluginCommands commands(nullptr, false);
    TkxPluginCommand *command = commands.Add();
    TkxPluginParameter *param = command->GetParameters()->Add();
    // A command and a parameter are different classes, so both are cast to the item interface to
    // share one loop. Each answers as an item, yet asking for its collection raises an error
    // because the collection holding it does not implement ICollection.
    for (ICollectionItem *item : {static_cast<ICollectionItem *>(command), static_cast<ICollectionItem *>(param)})
        EXPECT_EQ(kxtest::MessageOf<Exception>([&] { item->GetCollection(); }),
                  QStringLiteral("ICollection interface not implemented by Collection"));
    void *obj = nullptr;
    EXPECT_EQ(command->QueryInterface(IID_IkxPluginCommand, &obj), S_OK);
    // The result travels through a void pointer, so it must already point at the IkxPluginCommand
    // part of the object; a caller casting it back could not correct the address.
    EXPECT_EQ(obj, static_cast<IkxPluginCommand *>(command));
    EXPECT_EQ(param->QueryInterface(IID_IkxPluginParameter, &obj), S_OK);
    // Commands and parameters answer for their own interface, and a command refuses the
    // parameter's.
    EXPECT_EQ(command->QueryInterface(IID_IkxPluginParameter, &obj), E_NOINTERFACE);
}
