/*
 * Drives plugins through their whole life, from creation through state changes and copying to
 * destruction, and checks what they report on the way. The small classes at the top each vary one
 * thing: where the identity comes from, or which interfaces are answered. Since a class may have
 * one live instance at a time, each test has to free its plugins before the next test can create
 * the same class. RecordingManager stands between plugin and manager to capture notifications, and
 * the state machine cases run one test body over a table of transitions.
 */
#include "HelloPlugin.h"
#include "kxPlugin.h"
#include "kxPluginManager.h"
#include "kxTestSupport.h"
#include "kxTypInfo.h"

using namespace kx;

namespace {

// A manager that records the notifications its plugins send.
class RecordingManager : public TkxPluginManager {
public:
    // Records first and forwards afterwards, so the lists show the order in which plugins sent the
    // notices, whatever the base class does with them. Some tests clear notices halfway but leave
    // ids alone, so the two lists match index by index only while neither has been cleared.
    void Notify(const QString &id, TkxNotificationType type, IkxPlugin *sender) override
    {
        notices.push_back(type);
        ids.append(id);
        TkxPluginManager::Notify(id, type, sender);
    }
    std::vector<TkxNotificationType> notices;
    QStringList ids;
};

// Declares no identity, so values set on an instance show through. Most tests that need just some
// plugin use it.
class TPlainPlugin : public TkxPlugin {
    Q_OBJECT
public:
    using TkxPlugin::TkxPlugin;
};

// Declares an ID and leaves the other four values empty. Being a second class, it can live beside
// a TPlainPlugin.
class TOtherPlugin : public TkxPlugin {
    Q_OBJECT
    KX_PLUGIN_IDENTITY("{OTHER}", "", "", "", "")
public:
    using TkxPlugin::TkxPlugin;
};

// A class that computes its identity instead of declaring it.
class TComputedPlugin : public TkxPlugin {
    Q_OBJECT
public:
    using TkxPlugin::TkxPlugin;
    // Takes the class and needs no object, so ClassIdentity can ask for it before any instance
    // exists.
    static QString IntGetPluginID(TkxPluginClass) { return QStringLiteral("{COMPUTED}"); }
};

// Computed per instance: instances report it, a module could not.
class TInstanceComputedPlugin : public TkxPlugin {
    Q_OBJECT
public:
    using TkxPlugin::TkxPlugin;
    // Overrides the virtual method without parameters, so the value can be had only from a live
    // object.
    QString IntGetPluginID() const override { return QStringLiteral("{PER-INSTANCE}"); }
};

class ISpeaker : public IUnknown {
public:
    virtual QString Say() = 0;

protected:
    // Protected and not virtual: deleting a plugin through an ISpeaker pointer does not compile,
    // which leaves Free() on the plugin as the way to end it.
    ~ISpeaker() = default;
};
constexpr TGUID IID_ISpeaker = TGUID::FromString("{0E1D2C3B-4A59-6877-8695-A4B3C2D1E0F0}");

class TSpeakingPlugin : public TkxPlugin, public ISpeaker {
    Q_OBJECT
public:
    using TkxPlugin::TkxPlugin;
    // Adds one interface to those the base class answers. The cast matters because ISpeaker is a
    // second base with its own address inside the object: the caller turns the void pointer
    // straight back into an ISpeaker pointer, so storing plain `this` would make it call through
    // the wrong table.
    HRESULT QueryInterface(const TGUID &iid, void **obj) override
    {
        if (iid == IID_ISpeaker) {
            *obj = static_cast<ISpeaker *>(this);
            return S_OK;
        }
        // Without this fallback the plugin would no longer be found under IID_IkxPlugin, which
        // FindInterfaceAnswersForThePluginItself also asks for.
        return TkxPlugin::QueryInterface(iid, obj);
    }
    // A constant instead of a count: holding or releasing an interface neither prolongs nor ends
    // the plugin's life.
    std::int32_t AddRef() override { return -1; }
    std::int32_t Release() override { return -1; }
    QString Say() override { return QStringLiteral("hi"); }
};

// Ties a plugin to the enclosing scope. The deleter is a lambda without captures, which converts
// to the plain function pointer in the return type, and it calls Free() rather than delete.
// Leaving the scope also takes the plugin off the live list, so a later test can create the same
// class again.
template <typename T>
std::unique_ptr<T, void (*)(T *)> Make(TComponent *owner = nullptr)
{
    return {TkxPlugin::Create<T>(owner), [](T *p) { p->Free(); }};
}

} // namespace

// A value declared or computed by the class wins over one set on the instance. The setters on
// THelloPlugin raise nothing, yet the getters go on returning the declared values; TPlainPlugin
// has no class value, so there the same SetPluginID call takes effect.
TEST(PluginIdentity, ClassLevelValuesBeatInstanceValues)
{
    EXPECT_EQ(TkxPlugin::IntGetPluginID(&THelloPlugin::staticMetaObject),
              QStringLiteral("{5A0F3C41-0B7E-4B43-9D1C-0F4E2B6A1002}"));  // without an instance
    EXPECT_EQ(TkxPlugin::IntGetVersion(&THelloPlugin::staticMetaObject), QStringLiteral("2.0"));
    EXPECT_EQ(TkxPlugin::IntGetPluginID(&TPlainPlugin::staticMetaObject), QString());
    auto hello = Make<THelloPlugin>();
    hello->SetPluginID(QStringLiteral("{Y}"));
    hello->SetAuthor(QStringLiteral("someone"));
    EXPECT_EQ(hello->PluginID(), QStringLiteral("{5A0F3C41-0B7E-4B43-9D1C-0F4E2B6A1002}"));
    EXPECT_EQ(hello->Author(), QStringLiteral("kx samples"));
    IkxPlugin *intf = hello.get();
    EXPECT_EQ(intf->GetDescription(), QStringLiteral("Greets and adds"));
    auto plain = Make<TPlainPlugin>();
    plain->SetPluginID(QStringLiteral("{Y}"));
    EXPECT_EQ(plain->PluginID(), QStringLiteral("{Y}"));
    auto computed = Make<TComputedPlugin>();
    EXPECT_EQ(computed->PluginID(), QStringLiteral("{COMPUTED}"));
    EXPECT_EQ(TkxPlugin::ClassIdentity<TComputedPlugin>.PluginID(), QStringLiteral("{COMPUTED}"));  // from the class
    EXPECT_EQ(TkxPlugin::ClassIdentity<THelloPlugin>.Version(), QStringLiteral("2.0"));  // declared
    auto perInstance = Make<TInstanceComputedPlugin>();
    EXPECT_EQ(perInstance->PluginID(), QStringLiteral("{PER-INSTANCE}"));
}

TEST(PluginIdentity, VersionIsTrimmedAndNeverEmpty)
{
    auto plugin = Make<TPlainPlugin>();
    // The property's stored flag is checked next to its value: "1.0" counts as not stored, whether
    // it was never changed or came back through a blank.
    const TPropInfo &version = PropInfoOf(plugin.get(), QStringLiteral("Version"));
    EXPECT_EQ(plugin->Version(), QStringLiteral("1.0"));
    EXPECT_FALSE(IsStoredProp(plugin.get(), version));
    plugin->SetVersion(QStringLiteral("  2.1 "));
    EXPECT_EQ(plugin->Version(), QStringLiteral("2.1"));
    EXPECT_TRUE(IsStoredProp(plugin.get(), version));
    // A string of spaces is trimmed to nothing and then treated like the empty one. Each pass
    // starts from a version that is either "2.1" or already back at the default.
    for (const char *blank : {"   ", ""}) {
        plugin->SetVersion(QString::fromLatin1(blank));
        EXPECT_EQ(plugin->Version(), QStringLiteral("1.0"));
        EXPECT_FALSE(IsStoredProp(plugin.get(), version));
    }
}

TEST(PluginLifetime, OneLiveInstancePerClass)
{
    TComponent owner;
    TPlainPlugin *first = TkxPlugin::Create<TPlainPlugin>(&owner);
    EXPECT_EQ(kxFindLivePlugin(&TPlainPlugin::staticMetaObject), first);
    // The refusal comes as an exception out of Create, so there is no second pointer to free.
    EXPECT_EQ(kxtest::MessageOf<EkxLoadPluginException>([&] { TkxPlugin::Create<TPlainPlugin>(&owner); }),
              QStringLiteral("kxPLUGIN ERROR: Plugin is already initialized."));
    EXPECT_EQ(owner.ComponentCount(), 1);  // the refused instance left nothing behind
    auto other = Make<TOtherPlugin>();    // another class may live at the same time
    first->Free();
    EXPECT_EQ(kxFindLivePlugin(&TPlainPlugin::staticMetaObject), nullptr);
    TPlainPlugin *second = TkxPlugin::Create<TPlainPlugin>(&owner);
    EXPECT_EQ(owner.Components(0), second);
    // Takes the class and not the object, finds the live instance itself and frees it; `second`
    // dangles from here on.
    kxUnregisterPlugin(&TPlainPlugin::staticMetaObject);  // destroys the live instance
    EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(PluginLifetime, CreateExReportsToTheManagerAndDestructionNotifiesInOrder)
{
    RecordingManager manager;
    TPlainPlugin *plugin = TkxPlugin::CreateEx<TPlainPlugin>(&manager);
    EXPECT_EQ(plugin->PluginManager(), &manager);
    EXPECT_EQ(plugin->Owner(), &manager);
    EXPECT_EQ(manager.notices, std::vector<TkxNotificationType>{ntCreated});
    // Started on purpose: freeing a running plugin has to stop it first, which puts ntStopping and
    // ntStopped ahead of the two destruction notices.
    EXPECT_TRUE(plugin->StartPlugin());
    manager.notices.clear();
    plugin->Free();
    EXPECT_EQ(manager.notices, (std::vector<TkxNotificationType>{ntStopping, ntStopped, ntDestroying, ntDestroyed}));
}

TEST(PluginLifetime, EveryNotificationNamesThePlugin)
{
    // Returns a copy of the ids, taken after Free(), so the notices sent during destruction are
    // included. The seven are created, starting, started, stopping, stopped, destroying and
    // destroyed.
    const auto lifeOf = [](auto *plugin, RecordingManager &manager) {
        plugin->StartPlugin();
        plugin->Free();
        return manager.ids;
    };
    {
        RecordingManager manager;
        const QStringList ids = lifeOf(TkxPlugin::CreateEx<TOtherPlugin>(&manager), manager);
        EXPECT_EQ(ids, QStringList(7, QStringLiteral("{OTHER}")));  // created ... destroyed
    }
    // The per-instance case is the delicate one. Once a derived destructor has finished, a virtual
    // call made from a base destructor no longer reaches the derived override, so an ID fetched
    // that late would come out different in the last notices.
    for (bool computedByClass : {true, false}) {
        RecordingManager manager;
        const QStringList ids = computedByClass
                                    ? lifeOf(TkxPlugin::CreateEx<TComputedPlugin>(&manager), manager)
                                    : lifeOf(TkxPlugin::CreateEx<TInstanceComputedPlugin>(&manager), manager);
        EXPECT_EQ(ids, QStringList(7, computedByClass ? QStringLiteral("{COMPUTED}") : QStringLiteral("{PER-INSTANCE}")));
    }
}

TEST(PluginLifetime, OldCreateOrderIsAlwaysTrue)
{
    auto plugin = Make<TPlainPlugin>();
    EXPECT_TRUE(plugin->OldCreateOrder());
    plugin->SetOldCreateOrder(false);  // ignored at run time
    EXPECT_TRUE(plugin->OldCreateOrder());
    EXPECT_TRUE(IsDefaultPropValue(plugin.get(), PropInfoOf(plugin.get(), QStringLiteral("OldCreateOrder"))));
    // The same call that was ignored a moment ago raises once the component is in design state.
    plugin->SetDesigning(true);
    EXPECT_EQ(kxtest::MessageOf<EkxPluginException>([&] { plugin->SetOldCreateOrder(false); }),
              QStringLiteral("kxPLUGIN ERROR: OldCreateOrder cannot be changed."));
    plugin->SetDesigning(false);
}

// ---- the state machine --------------------------------------------------------------------------

enum class Handler { None, Allow, Refuse, Raise, Untouched };

// One row of the transition table: start in `from`, perform `op` with the given handler, then
// expect state, return value and notices. Handler::None leaves the event empty, while Untouched
// installs a handler that does not write to its flag; for pausing the two give opposite results.
struct StateCase {
    const char *name;
    TkxPluginState from;
    int op;  // 0 start, 1 stop, 2 pause, 3 continue, 4 restart
    Handler handler;
    TkxPluginState to;
    bool result;
    std::vector<TkxNotificationType> notices;
};

// GoogleTest finds this by name and prints the case's name in its messages in place of a raw byte
// dump.
void PrintTo(const StateCase &c, std::ostream *os) { *os << c.name; }

class StateMachine : public ::testing::TestWithParam<StateCase> {};

// Runs one row: bring the plugin to the starting state, install the handler, perform the
// operation, compare. A paused plugin is reached by way of running, as there is no direct route
// from stopped.
TEST_P(StateMachine, FollowsTheTransitionTable)
{
    const StateCase &c = GetParam();
    RecordingManager manager;
    TPlainPlugin *plugin = TkxPlugin::CreateEx<TPlainPlugin>(&manager);
    // Bring the plugin into the starting state without handlers.
    if (c.from == psRunning || c.from == psPaused) {
        ASSERT_TRUE(plugin->StartPlugin());
    }
    if (c.from == psPaused) {
        ASSERT_TRUE(plugin->PausePlugin());
    }
    // Drops ntCreated and the notices of the set-up, so a row lists only what its own operation
    // sends.
    manager.notices.clear();
    bool entered = false, entryValue = false;
    auto handler = [&](TkxPlugin *sender, bool &allow) {
        EXPECT_EQ(sender, plugin);
        entered = true;
        // Read before the switch writes to the flag, so this is the value the plugin passed in.
        entryValue = allow;
        switch (c.handler) {
        case Handler::Allow: allow = true; break;
        case Handler::Refuse: allow = false; break;
        // Must not escape the operation: the rows that raise expect a plain false and an unchanged
        // state.
        case Handler::Raise: throw std::runtime_error("handler failed");
        default: break;
        }
    };
    // Indexed by `op`, so the order has to match the numbers in StateCase. Restart has no event of
    // its own; its slot points at OnStop, since stopping is its first half.
    TkxPluginChangeStateEvent *event[] = {&plugin->OnStart, &plugin->OnStop, &plugin->OnPause, &plugin->OnContinue,
                                          &plugin->OnStop};
    if (c.handler != Handler::None)
        *event[c.op] = handler;
    bool result = false;
    switch (c.op) {
    case 0: result = plugin->StartPlugin(); break;
    case 1: result = plugin->StopPlugin(); break;
    case 2: result = plugin->PausePlugin(); break;
    case 3: result = plugin->ContinuePlugin(); break;
    case 4: result = plugin->Restart(); break;
    }
    EXPECT_EQ(plugin->PluginState(), c.to);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(manager.notices, c.notices);
    // The preset flag decides what an idle handler means: true lets start and stop go ahead, false
    // holds back pause and continue. Rows whose operation never calls the handler, such as
    // StartWhileRunning, skip this check.
    if (entered && (c.op == 2 || c.op == 3)) {
        EXPECT_FALSE(entryValue) << "pause and continue handlers receive false";
    } else if (entered) {
        EXPECT_TRUE(entryValue);
    }
    // Several rows end with the plugin still running or paused and a handler that refuses or
    // raises; clearing it keeps it out of the stopping that destruction brings.
    plugin->OnStop = nullptr;
    plugin->Free();
}

// Asking for the state the plugin is already in returns true and sends nothing, as in
// StopWhileStopped, but starting a paused plugin returns false. Pause and continue send no notices
// at all. Restart works as stop followed by start: RestartRunning gives all four notices, while
// RestartRefusedStop ends after ntStopping with the plugin still running. The last argument turns
// the row's name into the test's name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Plugin, StateMachine, ::testing::Values(
    StateCase{"StartAllowed", psStopped, 0, Handler::None, psRunning, true, {ntStarting, ntStarted}},
    StateCase{"StartRefused", psStopped, 0, Handler::Refuse, psStopped, false, {ntStarting}},
    StateCase{"StartRaises", psStopped, 0, Handler::Raise, psStopped, false, {ntStarting}},
    StateCase{"StartWhileRunning", psRunning, 0, Handler::Allow, psRunning, true, {}},
    StateCase{"StartWhilePaused", psPaused, 0, Handler::Allow, psPaused, false, {}},
    StateCase{"StopAllowed", psRunning, 1, Handler::Allow, psStopped, true, {ntStopping, ntStopped}},
    StateCase{"StopRefusedWhilePaused", psPaused, 1, Handler::Refuse, psPaused, false, {ntStopping}},
    StateCase{"StopRaises", psRunning, 1, Handler::Raise, psRunning, false, {ntStopping}},
    StateCase{"StopWhileStopped", psStopped, 1, Handler::Refuse, psStopped, true, {}},
    StateCase{"PauseWithoutHandler", psRunning, 2, Handler::None, psPaused, true, {}},
    StateCase{"PauseHandlerUntouched", psRunning, 2, Handler::Untouched, psRunning, false, {}},
    StateCase{"PauseAgreed", psRunning, 2, Handler::Allow, psPaused, true, {}},
    StateCase{"PauseRaises", psRunning, 2, Handler::Raise, psRunning, false, {}},
    StateCase{"PauseWhileStopped", psStopped, 2, Handler::Allow, psStopped, false, {}},
    StateCase{"ContinueWithoutHandler", psPaused, 3, Handler::None, psRunning, true, {}},
    StateCase{"ContinueHandlerUntouched", psPaused, 3, Handler::Untouched, psPaused, false, {}},
    StateCase{"ContinueAgreed", psPaused, 3, Handler::Allow, psRunning, true, {}},
    StateCase{"ContinueWhileRunning", psRunning, 3, Handler::Allow, psRunning, true, {}},
    StateCase{"RestartRunning", psRunning, 4, Handler::None, psRunning, true, {ntStopping, ntStopped, ntStarting, ntStarted}},
    StateCase{"RestartRefusedStop", psRunning, 4, Handler::Refuse, psRunning, false, {ntStopping}},
    StateCase{"RestartStopped", psStopped, 4, Handler::None, psStopped, false, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PluginLog, GoesToTheManagersEventLog)
{
    TkxPluginManager manager;
    THelloPlugin *plugin = TkxPlugin::CreateEx<THelloPlugin>(&manager);
    plugin->AddToEventLog(QStringLiteral("note"));
    ASSERT_EQ(manager.GetPluginEventLog()->Count(), 1);
    // An entry starts with the plugin's ID between tildes, followed by "0~". The plugin's own log,
    // checked next, stays empty: the two logs are separate.
    EXPECT_TRUE(manager.GetPluginEventLog()->Strings(0).startsWith(QLatin1Char('~') + plugin->PluginID() + QStringLiteral("~0~")));
    EXPECT_TRUE(plugin->LogInfo().isEmpty());
    plugin->LogList()->Add(QStringLiteral("own line"));
    EXPECT_EQ(static_cast<IkxPlugin *>(plugin)->GetLogInfo(), QStringLiteral("own line\n"));
    plugin->ClearLog();
    EXPECT_TRUE(plugin->LogInfo().isEmpty());
    auto loose = Make<TPlainPlugin>();
    loose->AddToEventLog(QStringLiteral("nowhere"));  // no manager: nothing happens
    plugin->Free();
}

TEST(PluginDesignedContents, TheExamplePluginIsBuiltFromItsForm)
{
    auto hello = Make<THelloPlugin>();
    EXPECT_EQ(hello->Name(), QStringLiteral("HelloPlugin"));
    ASSERT_EQ(hello->CommandCount(), 2);
    ASSERT_EQ(hello->RequiredPlugins()->Count(), 1);
    EXPECT_EQ(hello->RequiredPlugins()->Items(0)->PluginFileName(), QStringLiteral("Base.bpl"));
    EXPECT_TRUE(hello->OnCommandExecute);
    EXPECT_TRUE(hello->OnProcessMessage);
    // Found by a lower-case name although the command is called "Greet".
    TkxPluginCommand *greet = hello->FindCommand(QStringLiteral("greet"), false);
    ASSERT_TRUE(greet);
    EXPECT_TRUE(greet->OnExecute);
    ASSERT_EQ(greet->ParamCount(), 3);
    EXPECT_EQ(greet->GetParameters()->Items(1)->GetParamType(), pmpInteger);
    EXPECT_EQ(greet->GetParameters()->Items(2)->GetParamMode(), pmtOut);
    EXPECT_EQ(greet->GetParameters()->Items(0)->GetDefaultValue().ToString(), QStringLiteral("world"));
    // Each command's block closes with a blank line and the whole list adds one more line break.
    // The mode is not shown: Greeting is an out parameter but is printed like the others.
    EXPECT_EQ(hello->GetCommandListDescription(),
              QStringLiteral("cmd: Greet\r\n  prm: Name : String\r\n  prm: Times : Integer\r\n  prm: Greeting : String\r\n\r\n"
                             "cmd: Add\r\n  prm: A : Float\r\n  prm: B : Float\r\n  prm: Sum : Float\r\n\r\n\r\n"));
}

TEST(PluginCommands, ListDescriptionMarksHttpCommands)
{
    auto plugin = Make<TPlainPlugin>();
    // Without commands the result is entirely empty, lacking even the final line break.
    EXPECT_EQ(plugin->GetCommandListDescription(), QString());
    TkxPluginCommand *open = plugin->GetCommands()->Add();
    open->SetName(QStringLiteral("Open"));
    open->SetCommandType(pmcHTTP);  // adds the "out" parameter
    TkxPluginParameter *path = open->GetParameters()->Add();
    path->SetName(QStringLiteral("Path"));
    path->SetParamType(pmpString);
    plugin->GetCommands()->Add()->SetName(QStringLiteral("Close"));
    EXPECT_EQ(plugin->GetCommandListDescription(),
              QStringLiteral("cmd: Open (HTTP)\r\n  prm: out : Data\r\n  prm: Path : String\r\n\r\ncmd: Close\r\n\r\n\r\n"));
}

TEST(PluginInterfaces, FindInterfaceAnswersForThePluginItself)
{
    auto speaking = Make<TSpeakingPlugin>();
    void *obj = nullptr;
    ASSERT_TRUE(speaking->FindInterface(IID_ISpeaker, &obj));
    EXPECT_EQ(static_cast<ISpeaker *>(obj)->Say(), QStringLiteral("hi"));
    EXPECT_TRUE(speaking->FindInterface(IID_IkxPlugin, &obj));
    EXPECT_EQ(obj, static_cast<IkxPlugin *>(speaking.get()));
    // obj still holds the plugin from the successful call above, so the null below shows that a
    // failed search clears it.
    EXPECT_FALSE(speaking->FindInterface(IID_ICollection, &obj));
    EXPECT_EQ(obj, nullptr);
    // Searching by plugin ID goes through the manager, and this plugin was made without one.
    EXPECT_EQ(kxtest::MessageOf<EkxPluginException>([&] { speaking->FindInterface(QStringLiteral("{X}"), IID_ISpeaker, &obj); }),
              QStringLiteral("kxPLUGIN ERROR: Plugin Manager Instance not specified."));
    // A non-null dummy that is never dereferenced. It makes the last check meaningful: FindCommand
    // has to clear the caller's pointer even though it raises.
    IkxPluginCommand *command = reinterpret_cast<IkxPluginCommand *>(&obj);
    EXPECT_THROW(speaking->FindCommand(QStringLiteral("{X}"), QStringLiteral("A"), command, false), EkxPluginException);
    EXPECT_EQ(command, nullptr);
}

TEST(PluginInterfaces, FreeThroughTheInterfaceDestroysThePlugin)
{
    RecordingManager manager;
    // Only the interface pointer is kept, so the rest of the test, including the destruction, goes
    // through IkxPlugin.
    IkxPlugin *plugin = TkxPlugin::CreateEx<TPlainPlugin>(&manager);
    EXPECT_EQ(plugin->GetPluginState(), psStopped);
    EXPECT_TRUE(plugin->StartPlugin());
    EXPECT_EQ(plugin->GetComponentState(), TComponentState{});
    plugin->SetPluginLocation(QStringLiteral("/p/Plain.bpl"));
    EXPECT_EQ(plugin->GetPluginLocation(), QStringLiteral("/p/Plain.bpl"));
    plugin->Free();
    EXPECT_EQ(manager.notices.back(), ntDestroyed);
    EXPECT_EQ(kxFindLivePlugin(&TPlainPlugin::staticMetaObject), nullptr);
}

TEST(PluginCopy, AssignToCopiesIdentityCollectionsAndHandlers)
{
    TkxPluginManager manager;
    THelloPlugin *source = TkxPlugin::CreateEx<THelloPlugin>(&manager);
    source->SetCommandSerialization(true);
    int stops = 0;
    source->OnStop = [&](TkxPlugin *, bool &) { ++stops; };
    source->OnMenuItemCreate = [](TObject *, TObject *) {};
    // A different class from the source, because a second live THelloPlugin would be refused. It
    // is declared after `manager` and `stops`, so it is freed while both still exist; after Assign
    // it refers to the manager and holds a copy of the handler that captures `stops`.
    auto target = Make<TPlainPlugin>();
    target->Assign(source);
    EXPECT_EQ(target->PluginID(), source->PluginID());  // the class value became an instance value
    EXPECT_EQ(target->Version(), QStringLiteral("2.0"));
    EXPECT_EQ(target->PluginManager(), &manager);
    EXPECT_EQ(target->CommandCount(), 2);
    EXPECT_EQ(target->RequiredPlugins()->Count(), 1);
    EXPECT_TRUE(target->CommandSerialization());
    EXPECT_TRUE(target->OnStop);
    // Not all handlers travel: OnStop was copied, this one was set on the source and is left out.
    EXPECT_FALSE(target->OnMenuItemCreate);
    EXPECT_EQ(target->PluginState(), psStopped);
    // A source of an unrelated type is rejected with an exception instead of being ignored.
    EXPECT_THROW(target->Assign(manager.PluginInitSettings()), EConvertError);
    source->Free();
}

#include "plugin_test.moc"
