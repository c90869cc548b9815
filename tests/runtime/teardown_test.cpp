// Plugins that go away outside the usual unloading: freed directly while a posted message is
// being delivered to them, or owned by a manager without any registration holding them.

#include "kxListenerFixture.h"

#include <QTimer>

using namespace kx;

using kxtest::IdOf;
using kxtest::Listeners;
using kxtest::Recorder;

namespace {

class TOrphanPlugin : public TkxPlugin {
    Q_OBJECT
    KX_PLUGIN_IDENTITY("{ORPHAN}", "", "", "", "")
public:
    using TkxPlugin::TkxPlugin;
};

} // namespace

// Every way of freeing a plugin directly waits for a delivery in progress to it, as unloading
// does. The handler is released by a timer on the main thread, which can only fire inside the
// free's wait: a free that does not wait returns with the handler still running.
TEST(PluginTeardown, FreeingAPluginWaitsForItsDeliveryInProgress)
{
    struct Case {
        const char *module;
        std::function<void(TkxPluginRegistration *)> free;
    };
    const Case cases[] = {
        {"A.bpl", [](TkxPluginRegistration *reg) { reg->GetPluginEx()->Free(); }},
        {"A.bpl", [](TkxPluginRegistration *reg) { kxUnregisterPlugin(reg->GetPluginEx()->metaObject()); }},
        {"C.dll", [](TkxPluginRegistration *reg) { reg->PluginIntf()->Free(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.module);
        Listeners l({c.module});
        l.Load();
        const QString stem = QString::fromLatin1(c.module).section(QLatin1Char('.'), 0, 0);
        TkxPluginRegistration *reg = l.manager.RegisteredPlugins()->RegistrationByID(IdOf(stem));
        ASSERT_TRUE(reg && reg->GetPluginLoaded());
        Recorder rec;
        rec.block = true;
        l.manager.PostMessage(PLUGINID_MANAGER, IdOf(stem), QStringLiteral("long"), QString(), &rec);
        ASSERT_TRUE(kxtest::WaitUntil([&] { return rec.InHandler(); }));
        QTimer::singleShot(0, [&] { rec.Release(); });
        c.free(reg);
        const bool stillInHandler = rec.InHandler();
        const int inProgress = l.manager.MessagePool()->DeliveriesInProgress();
        rec.Release();  // so that a failing case still ends
        ASSERT_TRUE(kxtest::WaitUntil([&] { return l.manager.MessagePool()->DeliveriesInProgress() == 0; }));
        EXPECT_FALSE(stillInHandler);
        EXPECT_EQ(inProgress, 0);
        EXPECT_FALSE(reg->GetPluginLoaded());  // the manager heard of it
    }
}

// A plugin the manager owns but no registration holds is destroyed while the manager is whole:
// its OnDestroy can still log through it.
TEST(PluginTeardown, OrphanPluginsOfAManagerGoWhileItIsWhole)
{
    QStringList logged;
    auto logBye = [](TObject *sender) { static_cast<TkxPlugin *>(sender)->AddToEventLog(QStringLiteral("bye")); };
    auto record = [&](TObject *, const QString &id, const QString &message) { logged.append(id + ':' + message); };
    {
        TkxPluginManager manager;
        manager.OnEventLogMessage = record;
        TkxPlugin::CreateEx<TOrphanPlugin>(&manager)->OnDestroy = logBye;
    }
    EXPECT_EQ(logged, QStringList{QStringLiteral("{ORPHAN}:bye")});
    EXPECT_EQ(kxFindLivePlugin(&TOrphanPlugin::staticMetaObject), nullptr);

    // A plugin that refused to stop and was then unregistered.
    logged.clear();
    {
        TkxPluginManager manager;
        manager.OnEventLogMessage = record;
        manager.SetUnregisterDelay(0);
        manager.RegisteredPlugins()->Add()->SetFileName(QStringLiteral(KX_FIXTURE_DIR "/Stubborn.bpl"));
        QString error;
        ASSERT_TRUE(manager.LoadPackages(error));
        TkxPluginRegistration *reg = manager.RegisteredPlugins()->Items(0);
        TkxPlugin *stubborn = reg->GetPluginEx();
        stubborn->SetTag(1);  // refuses to stop
        stubborn->OnDestroy = logBye;
        EXPECT_FALSE(manager.UnRegisterPlugin(reg->PluginID()));
        EXPECT_EQ(manager.RegisteredPlugins()->Count(), 0);
        EXPECT_TRUE(logged.isEmpty());
    }
    EXPECT_EQ(logged, QStringList{QStringLiteral("{F1A00000-0000-0000-0000-0000000000F0}:bye")});
}

#include "teardown_test.moc"
