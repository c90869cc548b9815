// Loading many registrations at once: every one is loaded, and messages posted by handlers in the
// middle of it see the plugins as they are at that moment.

#include "kxListenerFixture.h"

using namespace kx;

using kxtest::IdOf;
using kxtest::Listeners;
using kxtest::Recorder;

// Modules that do not describe themselves leave their registrations without an identifier.
TEST(LoadingMany, EveryRegistrationWithoutIdentifierIsLoaded)
{
    kxtest::TempFolder dir;
    TkxPluginManager manager;
    for (const char *name : {"N1.bpl", "N2.bpl", "N3.bpl"}) {
        QFile::copy(kxtest::ListenerFixtures() + "NoInfo.bpl", dir.File(name));
        manager.RegisteredPlugins()->Add()->SetFileName(dir.File(name));
    }
    QString error;
    EXPECT_TRUE(manager.LoadPackages(error));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TkxPluginRegistration *reg = manager.RegisteredPlugins()->Items(i);
        EXPECT_TRUE(reg->PluginID().isEmpty());
        EXPECT_TRUE(reg->GetPluginLoaded());
        EXPECT_EQ(reg->GetPluginState(), psRunning);
    }
}

// Posts from OnAfterPluginLoad while the start-up loads: a broadcast reaches every plugin created
// so far, and a post to a plugin loaded earlier in the same run passes the target check.
TEST(LoadingMany, PostsFromLoadingHandlersSeeThePluginsLoadedSoFar)
{
    Listeners l({"A.bpl", "B.bpl"});
    Recorder rec;
    l.manager.OnAfterPluginLoad = [&](TObject *, const QString &id, TkxPluginRegistration *) {
        l.manager.PostMessage(PLUGINID_MANAGER, PLUGINID_ALL, QStringLiteral("after"), id, &rec);
        l.manager.PostMessage(PLUGINID_MANAGER, IdOf("A"), QStringLiteral("to-A"), id, &rec);
    };
    l.Load();
    ASSERT_TRUE(kxtest::WaitUntil([&] { return l.manager.MessagePool()->Count() == 0; }));
    QStringList seen = rec.Seen();
    seen.sort();
    const QString a = IdOf("A"), b = IdOf("B"), from = QStringLiteral("<-") + PLUGINID_MANAGER;
    QStringList expected = {a + from + ":after:" + a, a + from + ":after:" + b, b + from + ":after:" + b,
                            a + from + ":to-A:" + a, a + from + ":to-A:" + b};
    expected.sort();
    EXPECT_EQ(seen, expected);
}
