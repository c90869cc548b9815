/*
 * Checks the order in which modules are placed so that each comes after the ones it requires.
 * Small hand-written lists go through OrderByDependencies and are compared by list index,
 * including lists that cannot be fully ordered. Random graphs are then run through it and through
 * a simpler reference ordering, which must agree on both completeness and order.
 */
#include "kxDependencyOrder.h"
#include "kxReferenceOrder.h"
#include "kxTestSupport.h"

#include <random>

using namespace kx;

namespace {
// Splits the second string at semicolons. Empty parts are skipped, so "" gives an entry with no
// requirements rather than one requiring an empty name.
std::vector<TkxDependencyEntry> Entries(std::initializer_list<std::pair<const char *, const char *>> spec)
{
    std::vector<TkxDependencyEntry> entries;
    for (const auto &[name, requires_] : spec)
        entries.push_back({QString::fromUtf8(name), QString::fromUtf8(requires_).split(QLatin1Char(';'), Qt::SkipEmptyParts)});
    return entries;
}
} // namespace

TEST(DependencyOrder, RequiredModulesComeFirst)
{
    // B requires A, A listed after B: A is placed first.
    const auto entries = Entries({{"/p/B.bpl", "a.BPL"}, {"/p/A.bpl", ""}, {"/p/C.dll", "B.bpl;A.bpl"}});
    // Names match without their folder and in any letter case: "a.BPL" is met by /p/A.bpl at index
    // 1, so index 1 precedes index 0.
    const TkxDependencyOrder order = OrderByDependencies(entries);
    EXPECT_TRUE(order.Complete());
    EXPECT_EQ(order.Order, (std::vector<int>{1, 0, 2}));
}

TEST(DependencyOrder, IndependentEntriesKeepTheirListOrder)
{
    // The b.bpl entry needs c.bpl, already placed at index 0, so nothing has to move; sorting by
    // name would fail here.
    const auto entries = Entries({{"c.bpl", ""}, {"a.bpl", ""}, {"b.bpl", "c.bpl"}, {"d.bpl", ""}});
    EXPECT_EQ(OrderByDependencies(entries).Order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(DependencyOrder, CyclesAndMissingModulesAreNamed)
{
    // Only x.bpl can be placed; both members of the cycle stay unresolved, in list order.
    const auto cycle = Entries({{"x.bpl", ""}, {"a.bpl", "b.bpl"}, {"b.bpl", "a.bpl"}});
    const TkxDependencyOrder c = OrderByDependencies(cycle);
    EXPECT_FALSE(c.Complete());
    EXPECT_EQ(c.Order, (std::vector<int>{0}));
    EXPECT_EQ(c.Unresolved, (std::vector<int>{1, 2}));
    EXPECT_TRUE(c.Problem.contains(QStringLiteral("circular requirement a.bpl -> b.bpl -> a.bpl"))) << c.Problem.toStdString();

    const auto missing = Entries({{"a.bpl", "gone.bpl"}, {"b.bpl", ""}});
    const TkxDependencyOrder m = OrderByDependencies(missing);
    EXPECT_EQ(m.Unresolved, (std::vector<int>{0}));
    EXPECT_TRUE(m.Problem.contains(QStringLiteral("a.bpl requires gone.bpl, which is not an enabled registration")));

    const auto self = Entries({{"a.bpl", "a.bpl"}});
    EXPECT_FALSE(OrderByDependencies(self).Complete());
}

// The fast ordering must give exactly the order of the repeated passes, on any graph.
TEST(DependencyOrder, MatchesRepeatedPassesOnRandomGraphs)
{
    // The fixed seed gives the same graphs on each run, so a reported round can be reproduced.
    std::mt19937 rng(20261215);
    for (int round = 0; round < 300; ++round) {
        const int n = 1 + int(rng() % 30);
        std::vector<TkxDependencyEntry> entries;
        for (int i = 0; i < n; ++i) {
            TkxDependencyEntry e;
            // Duplicate names and names in other letter cases occur now and then.
            e.FileName = QStringLiteral("/p/M%1.bpl").arg(rng() % 8 == 0 ? int(rng() % (i + 1)) : i);
            const int reqs = int(rng() % 4);
            for (int r = 0; r < reqs; ++r) {
                // Names end at M(n-1), so targets n and n+1 are the missing ones.
                const int target = int(rng() % (n + 2));  // sometimes a module nobody provides
                e.Requires.append(r % 2 ? QStringLiteral("m%1.BPL").arg(target) : QStringLiteral("M%1.bpl").arg(target));
            }
            entries.push_back(e);
        }
        bool complete = false;
        const std::vector<int> expected = kxtest::ReferenceOrder(entries, complete);
        const TkxDependencyOrder order = OrderByDependencies(entries);
        ASSERT_EQ(order.Complete(), complete) << "round " << round;
        ASSERT_EQ(order.Order, expected) << "round " << round;
    }
}
