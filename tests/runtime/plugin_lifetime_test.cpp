// The ends of a plugin's life: every construction enters the live-plugin list, and a plugin's
// interfaces stay safe while it is being destroyed.

#include "kxClassRegistry.h"
#include "kxPlugin.h"
#include "kxPluginCommand.h"
#include "kxPluginExceptions.h"
#include "kxTestSupport.h"

#include <type_traits>

using namespace kx;

namespace {

class TBarePlugin : public TkxPlugin {
    Q_OBJECT
public:
    using TkxPlugin::TkxPlugin;
};

class TDyingPlugin : public TkxPlugin {
    Q_OBJECT
public:
    using TkxPlugin::TkxPlugin;
};

} // namespace

KX_REGISTER_CLASS(TBarePlugin)

// No plugin is made past the live-plugin list: the bare construction enters it, and `new T`
// does not compile.
static_assert(!std::is_constructible_v<TBarePlugin, TComponent *>);

TEST(PluginLifetime, TheBareConstructionEntersTheLiveList)
{
    TComponent owner;
    TBarePlugin *bare = TkxPlugin::CreateNew<TBarePlugin>(&owner);
    EXPECT_EQ(kxFindLivePlugin(&TBarePlugin::staticMetaObject), bare);
    EXPECT_EQ(bare->PluginState(), psStopped);
    const QString refused = QStringLiteral("kxPLUGIN ERROR: Plugin is already initialized.");
    // By class name (as designed contents create components), bare, or with designed contents.
    auto byName = [&] { return CreateComponent(QStringLiteral("TBarePlugin"), &owner); };
    EXPECT_EQ(kxtest::MessageOf<EkxLoadPluginException>(byName), refused);
    EXPECT_EQ(kxtest::MessageOf<EkxLoadPluginException>([&] { TkxPlugin::CreateNew<TBarePlugin>(&owner); }), refused);
    EXPECT_EQ(kxtest::MessageOf<EkxLoadPluginException>([&] { TkxPlugin::Create<TBarePlugin>(&owner); }), refused);
    EXPECT_EQ(owner.ComponentCount(), 1);  // the refused ones left nothing behind
    bare->Free();
    auto *named = qobject_cast<TBarePlugin *>(byName());
    ASSERT_TRUE(named);
    EXPECT_EQ(kxFindLivePlugin(&TBarePlugin::staticMetaObject), named);
    named->Free();
    EXPECT_EQ(kxFindLivePlugin(&TBarePlugin::staticMetaObject), nullptr);
}

// The plugin's collections are freed before OnDestroy runs: a handler there finds no commands.
TEST(PluginLifetime, CommandInterfacesDuringOnDestroy)
{
    TDyingPlugin *plugin = TkxPlugin::Create<TDyingPlugin>(nullptr);
    plugin->GetCommands()->Add()->SetName(QStringLiteral("Run"));
    IkxPluginCommand *command = plugin->GetCommands()->Items(0);
    QStringList errors;
    plugin->OnDestroy = [&](TObject *sender) {
        auto *dying = static_cast<TDyingPlugin *>(sender);
        IkxPlugin *intf = dying;
        EXPECT_EQ(intf->GetCommandCount(), 0);
        errors.append(kxtest::MessageOf<EListError>([&] { intf->GetIntfCommands(0); }));
        errors.append(kxtest::MessageOf<EListError>([&] { intf->SetIntfCommands(0, command); }));
        dying->SetCommands(nullptr);  // nothing left to write into
        dying->SetMenuItems(nullptr);
        dying->SetRequiredPlugins(nullptr);
    };
    plugin->Free();
    EXPECT_EQ(errors, QStringList(2, QStringLiteral("List index out of bounds (0)")));
}

// A data parameter holds an object or a class reference; assigning it through the interface
// carries either over.
TEST(PluginLifetime, DataParametersCopiedThroughTheInterfaceKeepClassReferences)
{
    TDyingPlugin *plugin = TkxPlugin::Create<TDyingPlugin>(nullptr);
    TkxPluginCommand *command = plugin->GetCommands()->Add();
    TkxPluginParameter *source = command->GetParameters()->Add();
    TkxPluginParameter *target = command->GetParameters()->Add();
    source->SetParamType(pmpData);
    source->SetAsClass(&TStringList::staticMetaObject);
    target->SetParamType(pmpData);
    TStringList data;
    target->SetAsObject(&data);
    command->SetIntfParameters(1, source);
    EXPECT_EQ(target->GetAsObject(), nullptr);
    EXPECT_EQ(target->GetAsClass(), &TStringList::staticMetaObject);
    source->SetAsObject(&data);
    command->SetIntfParameters(1, source);
    EXPECT_EQ(target->GetAsObject(), &data);
    plugin->Free();
}

#include "plugin_lifetime_test.moc"
