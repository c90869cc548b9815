// The lookup of registrations by plugin identifier: its index follows every way a registration
// joins or leaves the collection, and lookups from several threads at once are safe.

#include "kxPluginManager.h"
#include "kxTestSupport.h"

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using namespace kx;

TEST(RegistrationByID, FindsRegistrationsHoweverTheyJoined)
{
    TkxPluginManager manager, other;
    TkxPluginRegistrations *regs = manager.RegisteredPlugins();
    TkxPluginRegistration *first = regs->Add();
    first->SetModuleInfo(QStringLiteral("{A}"), QString(), QString(), QString());
    EXPECT_EQ(regs->RegistrationByID(QStringLiteral("{a}")), first);  // builds the index
    EXPECT_EQ(regs->RegistrationByID(QString()), nullptr);

    auto *constructed = new TkxPluginRegistration(regs);  // joins through its constructor
    EXPECT_EQ(regs->RegistrationByID(QString()), constructed);

    TkxPluginRegistration *moved = other.RegisteredPlugins()->Add();
    moved->SetModuleInfo(QStringLiteral("{M}"), QString(), QString(), QString());
    EXPECT_EQ(other.RegisteredPlugins()->RegistrationByID(QStringLiteral("{M}")), moved);
    moved->SetCollection(regs);
    EXPECT_EQ(regs->RegistrationByID(QStringLiteral("{M}")), moved);
    EXPECT_EQ(other.RegisteredPlugins()->RegistrationByID(QStringLiteral("{M}")), nullptr);

    delete constructed;
    EXPECT_EQ(regs->RegistrationByID(QString()), nullptr);
}

// A sender looks the same identifier up again and again, usually with the same string: what the
// last lookup found is never taken for another state of the collection, nor for another
// collection made where a destroyed one was.
TEST(RegistrationByID, RepeatedLookupsFollowEveryChange)
{
    const QString id = QStringLiteral("{R}");
    std::optional<TkxPluginManager> manager(std::in_place);
    TkxPluginRegistration *reg = manager->RegisteredPlugins()->Add();
    reg->SetModuleInfo(id, QString(), QString(), QString());
    EXPECT_EQ(manager->RegisteredPlugins()->RegistrationByID(id), reg);
    EXPECT_EQ(manager->RegisteredPlugins()->RegistrationByID(id), reg);
    reg->SetModuleInfo(QStringLiteral("{S}"), QString(), QString(), QString());
    EXPECT_EQ(manager->RegisteredPlugins()->RegistrationByID(id), nullptr);
    reg->SetModuleInfo(id, QString(), QString(), QString());
    EXPECT_EQ(manager->RegisteredPlugins()->RegistrationByID(id), reg);
    for (int i = 0; i < 3; ++i) {
        manager.reset();
        manager.emplace();
        EXPECT_EQ(manager->RegisteredPlugins()->RegistrationByID(id), nullptr);
        manager->RegisteredPlugins()->Add()->SetModuleInfo(id, QString(), QString(), QString());
        EXPECT_EQ(manager->RegisteredPlugins()->RegistrationByID(id), manager->RegisteredPlugins()->Items(0));
    }
}

// Handlers on worker threads send messages, which look registrations up while the index may be
// out of date (run under ThreadSanitizer to see a race).
TEST(RegistrationByID, ConcurrentLookupsWhileTheIndexIsRebuilt)
{
    TkxPluginManager manager;
    TkxPluginRegistrations *regs = manager.RegisteredPlugins();
    for (int i = 0; i < 50; ++i)
        regs->Add()->SetModuleInfo(QStringLiteral("{P%1}").arg(i), QString(), QString(), QString());
    std::atomic<int> wrong{0};
    for (int round = 0; round < 20; ++round) {
        regs->InvalidateIndex();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i)
                    if (regs->RegistrationByID(QStringLiteral("{p%1}").arg((i + t) % 50)) != regs->Items((i + t) % 50))
                        ++wrong;
            });
        for (auto &thread : threads)
            thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

// The directory that other threads resolve posts against follows every change to the
// registrations: one changed in the middle of a long list, some added at the end, one removed,
// one moved, all of them cleared.
TEST(PluginDirectory, OtherThreadsSeeEveryChangeToTheRegistrations)
{
    TkxPluginManager manager;
    TkxPluginRegistrations *regs = manager.RegisteredPlugins();
    const auto fromOtherThread = [&] {
        QStringList ids;
        std::thread([&] {
            for (const TkxPluginDirectoryEntry &entry : manager.PluginDirectory())
                ids.append(entry.PluginID);
        }).join();
        return ids;
    };
    const auto expected = [&] {
        QStringList ids;
        for (int i = 0; i < regs->Count(); ++i)
            ids.append(regs->Items(i)->PluginID());
        return ids;
    };
    const auto name = [](TkxPluginRegistration *reg, const QString &id) {
        reg->SetModuleInfo(id, QString(), QString(), QString());
    };
    for (int i = 0; i < 150; ++i)
        name(regs->Add(), QStringLiteral("{P%1}").arg(i));
    EXPECT_EQ(fromOtherThread(), expected());

    const std::vector<std::function<void()>> changes = {
        [&] { name(regs->Items(70), QStringLiteral("{Renamed}")); },
        [&] {
            for (int i = 0; i < 70; ++i)
                name(regs->Add(), QStringLiteral("{Q%1}").arg(i));
        },
        [&] { regs->Add(); },  // no identifier yet
        [&] { delete regs->Items(10); },
        [&] { regs->Items(200)->SetIndex(3); },
        [&] { name(regs->Items(3), QStringLiteral("{Moved}")); },
        [&] { regs->Clear(); },
        [&] { name(regs->Add(), QStringLiteral("{Again}")); },
    };
    for (size_t step = 0; step < changes.size(); ++step) {
        changes[step]();
        EXPECT_EQ(fromOtherThread(), expected()) << "after change " << step;
    }
}
