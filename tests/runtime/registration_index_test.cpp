// The lookup of registrations by plugin identifier: its index follows every way a registration
// joins or leaves the collection, and lookups from several threads at once are safe.

#include "kxPluginManager.h"
#include "kxTestSupport.h"

#include <atomic>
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
