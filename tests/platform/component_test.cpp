#include "kxComponent.h"
#include "kxTestSupport.h"

#include <vector>

using namespace kx;

namespace {

// Records the notifications it receives and its own destruction.
class Probe : public TComponent {
public:
    explicit Probe(TComponent *owner, std::vector<QString> *log = nullptr) : TComponent(owner), m_log(log) {}
    ~Probe() override
    {
        if (m_log)
            m_log->push_back(QStringLiteral("destroy ") + Name());
    }
    void Notification(TComponent *c, TOperation op) override
    {
        if (m_log)
            m_log->push_back(QStringLiteral("%1 sees %2 %3").arg(Name(), op == opInsert ? "insert" : "remove", c->Name()));
        if (op == opRemove && c == watched)
            watched = nullptr;
        TComponent::Notification(c, op);
    }
    void BeforeDestruction() override
    {
        if (m_log)
            m_log->push_back(QStringLiteral("before ") + Name());
        TComponent::BeforeDestruction();
    }
    TComponent *watched = nullptr;

private:
    std::vector<QString> *m_log;
};

} // namespace

TEST(Component, OwnerDestroysOwnedComponentsLastFirst)
{
    std::vector<QString> log;
    auto *owner = new Probe(nullptr, &log);
    owner->SetName(QStringLiteral("Owner"));
    auto *a = new Probe(owner, &log);
    a->SetName(QStringLiteral("A"));
    auto *b = new Probe(owner, &log);
    b->SetName(QStringLiteral("B"));
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(b->ComponentIndex(), 1);
    log.clear();
    owner->Free();
    // The owner's own destructor body runs first (as an override does before calling the inherited
    // destruction), then the owned components go, last first.
    const std::vector<QString> expected = {"before Owner", "destroy Owner", "before B", "destroy B", "before A",
                                           "destroy A"};
    // The owner's own notices about removed children are not part of this expectation.
    std::vector<QString> lifecycle;
    for (const QString &l : log)
        if (l.startsWith(QStringLiteral("before")) || l.startsWith(QStringLiteral("destroy")))
            lifecycle.push_back(l);
    EXPECT_EQ(lifecycle, expected);
}

TEST(Component, InsertAndRemoveAreAnnouncedThroughTheOwnerTree)
{
    std::vector<QString> log;
    Probe owner(nullptr, &log);
    owner.SetName(QStringLiteral("Owner"));
    auto *first = new Probe(&owner, &log);
    first->SetName(QStringLiteral("First"));
    log.clear();
    auto *second = new Probe(&owner);
    second->SetName(QStringLiteral("Second"));
    delete second;
    EXPECT_EQ(log, (std::vector<QString>{"Owner sees insert ", "First sees insert ", "Owner sees remove Second",
                                         "First sees remove Second"}));
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwner)
{
    TComponent owner;
    auto *a = new TComponent(&owner);
    a->SetName(QStringLiteral("Button1"));
    auto *b = new TComponent(&owner);
    EXPECT_EQ(kxtest::MessageOf<EComponentError>([&] { b->SetName(QStringLiteral("button1")); }),
              QStringLiteral("A component named button1 already exists"));
    EXPECT_EQ(kxtest::MessageOf<EComponentError>([&] { b->SetName(QStringLiteral("1st")); }),
              QStringLiteral("'1st' is not a valid component name"));
    b->SetName(QStringLiteral("Button2"));
    EXPECT_EQ(owner.FindComponent(QStringLiteral("BUTTON2")), b);
    b->SetName(QString());
    EXPECT_EQ(owner.FindComponent(QStringLiteral("Button2")), nullptr);
}

// An owner of many components finds them through an index: it must follow every way a name
// changes and keep "the first in list order" for a name that two share.
TEST(Component, ManyOwnedComponentsAreFoundByNameThroughEveryChange)
{
    TComponent owner;
    QList<TComponent *> items;
    for (int i = 0; i < 100; ++i) {
        items.append(new TComponent(&owner));
        items.last()->SetName(QStringLiteral("Item%1").arg(i));
    }
    EXPECT_EQ(owner.FindComponent(QStringLiteral("ITEM42")), items[42]);
    EXPECT_EQ(kxtest::MessageOf<EComponentError>([&] { items[1]->SetName(QStringLiteral("item99")); }),
              QStringLiteral("A component named item99 already exists"));

    items[5]->SetName(QStringLiteral("Renamed"));
    EXPECT_EQ(owner.FindComponent(QStringLiteral("Item5")), nullptr);
    EXPECT_EQ(owner.FindComponent(QStringLiteral("renamed")), items[5]);
    items[6]->setObjectName(QStringLiteral("BehindTheBack"));  // not through SetName
    EXPECT_EQ(owner.FindComponent(QStringLiteral("Item6")), nullptr);
    EXPECT_EQ(owner.FindComponent(QStringLiteral("behindtheback")), items[6]);

    // Two components of one name: the earlier one is found, and the later one once it is gone.
    items[70]->setObjectName(QStringLiteral("Item10"));
    EXPECT_EQ(owner.FindComponent(QStringLiteral("Item10")), items[10]);
    delete items[10];
    EXPECT_EQ(owner.FindComponent(QStringLiteral("Item10")), items[70]);
    items[3]->setObjectName(QStringLiteral("Item10"));  // earlier in the list than items[70]
    EXPECT_EQ(owner.FindComponent(QStringLiteral("Item10")), items[3]);

    auto *other = new TComponent(nullptr);
    other->InsertComponent(items[50]);  // moved to another owner
    EXPECT_EQ(owner.FindComponent(QStringLiteral("Item50")), nullptr);
    EXPECT_EQ(other->FindComponent(QStringLiteral("Item50")), items[50]);
    items[50]->SetName(QStringLiteral("Item51"));  // free under its new owner, whatever the old one holds
    EXPECT_EQ(owner.FindComponent(QStringLiteral("Item51")), items[51]);
    delete other;
    auto *late = new TComponent(&owner);
    late->SetName(QStringLiteral("Late"));
    EXPECT_EQ(owner.FindComponent(QStringLiteral("LATE")), late);
}

TEST(Component, FreeNotificationClearsReferencesAcrossOwners)
{
    auto *watcher = new Probe(nullptr);
    auto *target = new TComponent(nullptr);
    watcher->watched = target;
    watcher->FreeNotification(target);
    EXPECT_TRUE(watcher->ComponentState().Contains(csFreeNotification));
    delete target;
    EXPECT_EQ(watcher->watched, nullptr);
    // The link was dropped on both sides: destroying the watcher touches nothing freed.
    delete watcher;
}

TEST(Component, RemovingAFreeNotificationStopsTheNotice)
{
    Probe watcher(nullptr);
    auto *target = new TComponent(nullptr);
    watcher.watched = target;
    watcher.FreeNotification(target);
    watcher.RemoveFreeNotification(target);
    delete target;
    EXPECT_NE(watcher.watched, nullptr);
}

TEST(Component, DesigningAndLoadingStatesReachOwnedComponents)
{
    TComponent owner;
    auto *child = new TComponent(&owner);
    owner.SetDesigning(true);
    EXPECT_TRUE(child->ComponentState().Contains(csDesigning));
    owner.SetDesigning(false);
    EXPECT_TRUE(owner.ComponentState().Empty());
    owner.BeginLoading();
    EXPECT_TRUE(child->ComponentState().Contains(csLoading));
    owner.Loaded();
    child->Loaded();
    EXPECT_FALSE(owner.ComponentState().Contains(csLoading));
    EXPECT_FALSE(child->ComponentState().Contains(csLoading));
}
