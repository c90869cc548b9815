// End to end: real plugin modules loaded from disk, both kinds, and the broken fixtures.

#include "kxModuleHost.h"
#include "kxPlugin.h"
#include "kxPluginManager.h"
#include "kxTestSupport.h"

#include <QFile>

using namespace kx;
using namespace kxtest;

// Checks that registration order does not decide creation order, that the start-up hooks fire the
// expected number of times, and that lookups, pausing, stopping and starting then work on the
// running plugins. The later steps build on the earlier ones, so the counts further down depend on
// their order.
TEST(Modules, PackagesAreCreatedInDependencyOrderAndStarted)
{
    // Registered against the order of need: Report requires Hello, and Hello requires Base.
    // Creating in this order would meet an unmet requirement at once, so the expected order is
    // Base, Hello, Report and then Calc.
    Host host({kSamples + "Report.bpl", kSamples + "Hello.bpl", kSamples + "Base.bpl", kSamples + "Calc.dll"});
    int loadingRounds = 0, beforeLoad = 0;
    host.OnBeforeLoading = [&](TObject *) { ++loadingRounds; };
    host.OnBeforePluginLoad = [&](TObject *, const QString &id, const QString &, const QString &name,
                                  const QString &file, bool &allow) {
        EXPECT_FALSE(id.isEmpty());
        EXPECT_FALSE(name.isEmpty());
        EXPECT_TRUE(file.startsWith(kSamples));
        EXPECT_TRUE(allow);
        ++beforeLoad;
    };
    host.Loaded();
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(host.created, QStringList({"Base.bpl", "Hello.bpl", "Report.bpl", "Calc.dll"}));
    EXPECT_EQ(loadingRounds, 2);  // LoadPackages ends with LoadPlugins, and Loaded runs it again
    // One call for each of the four modules although loading runs twice: the second round finds
    // the plugins created and must not announce them again.
    EXPECT_EQ(beforeLoad, 4);
    TkxPluginRegistration *hello = host.Reg(QStringLiteral("Hello.bpl"));
    EXPECT_EQ(hello->PluginID(), kHelloID);
    EXPECT_EQ(hello->PluginClassName(), QStringLiteral("THelloPlugin"));
    EXPECT_EQ(hello->PluginDependency(), QStringLiteral("Base.bpl"));
    EXPECT_EQ(hello->PluginVersion(), QStringLiteral("2.0"));  // the plugin's own version
    EXPECT_EQ(host.Reg(QStringLiteral("Report.bpl"))->PluginDependency(), QStringLiteral("Hello.bpl"));
    for (const char *name : {"Base.bpl", "Hello.bpl", "Report.bpl", "Calc.dll"})
        EXPECT_EQ(host.Reg(QString::fromLatin1(name))->GetPluginState(), psRunning) << name;
    EXPECT_EQ(host.GetLoadedPluginList(true)->Count(), 4);

    // Package plugins are objects, the library plugin is an interface.
    TkxPlugin *helloPlugin = host.PluginByID(kHelloID);
    ASSERT_TRUE(helloPlugin);
    EXPECT_EQ(helloPlugin->PluginLocation(), kSamples + "Hello.bpl");
    EXPECT_EQ(helloPlugin->PluginManager(), &host);
    IkxPlugin *calc = nullptr;
    host.PluginByID(kCalcID, calc);
    ASSERT_TRUE(calc);
    EXPECT_EQ(calc->GetVersion(), QStringLiteral("3.1"));
    EXPECT_EQ(calc->GetPluginLocation(), kSamples + "Calc.dll");
    // This overload returns a plugin object, which a library plugin does not offer, so it raises
    // instead of returning null. The overload above that fills an interface pointer is the way to
    // reach Calc.
    EXPECT_THROW(host.PluginByID(kCalcID), EkxPluginException);
    void *obj = nullptr;
    EXPECT_TRUE(host.FindInterface(kCalcID, IID_IkxPlugin, &obj));
    EXPECT_EQ(obj, static_cast<void *>(calc));
    EXPECT_TRUE(host.FindInterface(IID_IkxPlugin, &obj));  // the first registration answers
    // Report was registered first, so it answers although it was created third. The inner cast to
    // IkxPlugin matters: a base class may lie at another address than the whole object, and
    // FindInterface hands out the interface's address as a plain void pointer.
    EXPECT_EQ(obj, static_cast<void *>(static_cast<IkxPlugin *>(host.PluginByID(kReportID))));

    // Pausing takes a plugin out of both lists; stopping puts it into the stopped one.
    ASSERT_TRUE(calc->PausePlugin());
    EXPECT_EQ(host.GetLoadedPluginList(true)->Count(), 3);
    EXPECT_EQ(host.GetLoadedPluginList(false)->Count(), 0);
    host.StopPlugin(kHelloID);
    // The argument false asks for the stopped plugins, each as identifier=description. Calc is
    // still paused, so Hello stands alone here.
    EXPECT_EQ(host.GetLoadedPluginList(false)->Lines(), QStringList({kHelloID + "=Greets and adds"}));
    host.RestartPlugin(kHelloID);  // only a running plugin restarts
    EXPECT_EQ(hello->GetPluginState(), psStopped);
    host.StartPlugin(kHelloID);
    EXPECT_EQ(hello->GetPluginState(), psRunning);
}

TEST(Modules, LoadUnloadLoadCyclesLeaveNothingBehind)
{
    Host host({kSamples + "Base.bpl", kSamples + "Hello.bpl", kSamples + "Calc.dll"});
    // The same host serves all three rounds, so rounds two and three load through registrations
    // that were unloaded before. Anything an unload leaves behind shows up there as a failed load
    // or a wrong count.
    for (int round = 0; round < 3; ++round) {
        QString error;
        ASSERT_TRUE(host.LoadPackages(error)) << error.toStdString();
        ASSERT_EQ(host.GetLoadedPluginList(true)->Count(), 3);
        int unloadedEvents = 0;
        host.OnAfterPluginUnLoad = [&](TObject *, const QString &) { ++unloadedEvents; };
        ASSERT_TRUE(host.UnLoadPackages(error));
        EXPECT_EQ(unloadedEvents, 3);
        // Unloading keeps the registrations and clears their state, which is what lets the next
        // round load them again.
        for (int i = 0; i < host.RegisteredPlugins()->Count(); ++i) {
            EXPECT_FALSE(host.RegisteredPlugins()->Items(i)->GetPackageLoaded());
            EXPECT_FALSE(host.RegisteredPlugins()->Items(i)->GetPluginLoaded());
        }
        // The hook holds a reference to unloadedEvents, which ends with this round while the host
        // lives on. Left in place, it could write to a dead variable at a later unload.
        host.OnAfterPluginUnLoad = nullptr;
    }
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join(QLatin1Char('\n')).toStdString();
}

TEST(Modules, LoadingVetoesAndUnloadingVetoes)
{
    Host host({kSamples + "Base.bpl"});
    // This veto is about creating the plugin, not about mapping its module. That is why the
    // package counts as loaded below while the plugin does not, and why the hook for a finished
    // load stays silent.
    host.OnBeforePluginLoad = [](TObject *, const QString &, const QString &, const QString &, const QString &,
                                 bool &allow) { allow = false; };
    int after = 0;
    host.OnAfterPluginLoad = [&](TObject *, const QString &, TkxPluginRegistration *) { ++after; };
    host.Loaded();
    TkxPluginRegistration *base = host.Reg(QStringLiteral("Base.bpl"));
    EXPECT_TRUE(base->GetPackageLoaded());
    EXPECT_FALSE(base->GetPluginLoaded());
    EXPECT_EQ(after, 0);
    // Creating directly through the registration asks the same hook, so the veto holds here too
    // and the answer is false, not an exception.
    EXPECT_FALSE(base->LoadPlugin(true));

    host.OnBeforePluginLoad = nullptr;
    // Once the veto is gone the plugin can be created from the module that stayed loaded; no new
    // LoadPackage is needed.
    EXPECT_TRUE(host.LoadPlugin(kBaseID));
    host.OnBeforePluginUnLoad = [](TObject *, TkxPluginRegistration *, bool &allow) { allow = false; };
    // A module cannot go while its plugin lives, so refusing to unload the plugin also refuses to
    // unload the package. Both flags must still be set afterwards: a refused unload changes
    // nothing.
    EXPECT_FALSE(base->UnLoadPackage());
    EXPECT_TRUE(base->GetPluginLoaded());
    EXPECT_TRUE(base->GetPackageLoaded());
    host.OnBeforePluginUnLoad = nullptr;
    EXPECT_TRUE(base->UnLoadPackage());
    EXPECT_TRUE(base->UnLoadPackage());  // not loaded: true at once
}

TEST(Modules, APluginThatRefusesToStopKeepsItsModule)
{
    Host host({kFixtures + "Stubborn.bpl"});
    host.Loaded();
    TkxPluginRegistration *reg = host.Reg(QStringLiteral("Stubborn.bpl"));
    ASSERT_TRUE(reg->GetPluginLoaded());
    reg->GetPluginEx()->SetTag(1);  // refuse from now on
    // Both ways out are tried, by identifier through the manager and by package through the
    // registration. Each must respect the refusal, because the plugin's code lies in the module
    // and would vanish from under a living object.
    EXPECT_FALSE(host.UnloadPlugin(reg->PluginID()));
    EXPECT_FALSE(reg->UnLoadPackage());
    EXPECT_TRUE(reg->GetPackageLoaded());
    EXPECT_EQ(reg->GetPluginState(), psRunning);
    // The manager still frees it on destruction (the module stays mapped, its code intact).
}

TEST(Modules, AModuleWithoutCreateFunctionCreatesNothing)
{
    Host host({kFixtures + "NoCreate.bpl"});
    host.Loaded();
    TkxPluginRegistration *reg = host.Reg(QStringLiteral("NoCreate.bpl"));
    // A missing create function is not treated as an error. The module loads and its information
    // is read, so the identifier below is known, but LoadPlugin answers false even when asked
    // directly.
    EXPECT_TRUE(host.errors.isEmpty());
    EXPECT_TRUE(reg->GetPackageLoaded());
    EXPECT_EQ(reg->PluginID(), QStringLiteral("{F1A00000-0000-0000-0000-0000000000C0}"));
    EXPECT_FALSE(reg->GetPluginLoaded());
    EXPECT_FALSE(reg->LoadPlugin(true));
}

TEST(Modules, AModuleWithoutInfoIsFoundOnlyByTheEmptyIdentifier)
{
    Host host({kFixtures + "NoInfo.bpl"});
    host.Loaded();
    TkxPluginRegistration *reg = host.Reg(QStringLiteral("NoInfo.bpl"));
    // Missing information does not prevent creation. The registration just keeps an empty
    // identifier and no dependency, and a lookup with an empty string leads to it.
    EXPECT_TRUE(reg->GetPluginLoaded());
    EXPECT_EQ(reg->PluginID(), QString());
    EXPECT_EQ(reg->PluginDependency(), QString());
    EXPECT_EQ(host.RegisteredPlugins()->RegistrationByID(QString()), reg);
    // Destroying the plugin by other means makes exactly this registration forget it.
    reg->GetPluginEx()->Free();
    // The plugin was freed behind the registration's back. A registration that still held the
    // pointer would leave the host with a destroyed object to use or free when it goes out of
    // scope.
    EXPECT_FALSE(reg->GetPluginLoaded());
}

TEST(Modules, AFailingConstructorReachesTheErrorHookAndTheHostSurvives)
{
    // The failing module comes first, so Base shows that loading goes on after the exception.
    // Without ignoreErrors the exception would leave Loaded and end the test there.
    Host host({kFixtures + "Throwing.bpl", kSamples + "Base.bpl"}, /*ignoreErrors*/ true);
    host.Loaded();
    ASSERT_FALSE(host.errors.isEmpty());
    EXPECT_TRUE(host.errors.first().contains(QStringLiteral("the plugin cannot start up here")));
    EXPECT_FALSE(host.Reg(QStringLiteral("Throwing.bpl"))->GetPluginLoaded());
    // What loaded stays loaded.
    EXPECT_TRUE(host.Reg(QStringLiteral("Base.bpl"))->GetPluginLoaded());
    EXPECT_EQ(kxFindLivePlugin(nullptr), nullptr);
}

struct BrokenCase {
    const char *name;
    QStringList files;
    const char *error;  // expected text of the first reported error ("" for none)
};

// GoogleTest finds this function through the parameter's namespace and uses it to print a case by
// its name in place of its raw bytes.
void PrintTo(const BrokenCase &c, std::ostream *os) { *os << c.name; }

class BrokenModules : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenModules, ReportTheirErrorAndCreateNothingElse)
{
    Host host(GetParam().files);
    // Errors are not ignored here, so Loaded raises. The host has noted the text by then, which is
    // why the checks below can read it after the exception.
    EXPECT_ANY_THROW(host.Loaded());
    ASSERT_FALSE(host.errors.isEmpty());
    QString expected = QString::fromUtf8(GetParam().error);
    // The table writes @F for the fixture folder, since the full path is known only to the build.
    // For example, @FGone.bpl becomes kFixtures followed by Gone.bpl.
    expected.replace(QStringLiteral("@F"), kFixtures);
    // Only the start is compared, because the text for a file that is no module goes on with the
    // system loader's own reason.
    EXPECT_TRUE(host.errors.first().startsWith(expected)) << host.errors.first().toStdString();
    // In the last two cases Base is listed too and could be created by itself, yet an unresolved
    // requirement elsewhere stops the run before it creates a plugin.
    EXPECT_TRUE(host.created.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Modules, BrokenModules, ::testing::Values(
    BrokenCase{"NotASharedObject", {KX_FIXTURE_DIR "/NotAModule.bpl"},
               "Can't load package @FNotAModule.bpl.\n@FNotAModule.bpl: "},
    BrokenCase{"MissingFile", {KX_FIXTURE_DIR "/Gone.bpl"}, "kxPLUGIN ERROR: File \"@FGone.bpl\" not found"},
    BrokenCase{"Cycle", {KX_FIXTURE_DIR "/CycleA.bpl", KX_FIXTURE_DIR "/CycleB.bpl", KX_SAMPLE_PLUGIN_DIR "/Base.bpl"},
               "kxPLUGIN ERROR: Cannot load plugin.\rCircular reference or plugin not found."},
    BrokenCase{"MissingRequirement", {KX_FIXTURE_DIR "/NeedsAbsent.bpl", KX_SAMPLE_PLUGIN_DIR "/Base.bpl"},
               "kxPLUGIN ERROR: Cannot load plugin.\rCircular reference or plugin not found."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Modules, ALibraryThatFailsToLoadReturnsFalseWithoutError)
{
    kxtest::TempFolder dir;
    // The copy gets a .dll name so that it is registered as a library module. The same content
    // under a .bpl name raises an error, as the NotASharedObject case shows; here the result is
    // false, the error hook stays silent and one log entry tells why.
    QFile::copy(kFixtures + "NotAModule.bpl", dir.File(QStringLiteral("Broken.dll")));
    Host host({dir.File(QStringLiteral("Broken.dll"))});
    TkxPluginRegistration *reg = host.Reg(QStringLiteral("Broken.dll"));
    EXPECT_FALSE(reg->LoadPackage());
    EXPECT_TRUE(host.errors.isEmpty());
    const QStringList log = host.GetPluginEventLog()->Snapshot();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("could not be loaded"))) << log[0].toStdString();
}

TEST(Modules, AnUnmetRequirementIsNamedWhenCreatingDirectly)
{
    Host host({kFixtures + "NeedsAbsent.bpl"});
    TkxPluginRegistration *reg = host.Reg(QStringLiteral("NeedsAbsent.bpl"));
    // Calling the registration directly skips the ordering step of a full start-up. The module
    // therefore loads, and the unmet requirement comes up when the plugin is created, with a
    // message that names both sides instead of the general text about a circular reference.
    ASSERT_TRUE(reg->LoadPackage());
    EXPECT_EQ(reg->PluginDependency(), QStringLiteral("Absent.bpl"));
    EXPECT_EQ(kxtest::MessageOf<EkxPluginException>([&] { reg->LoadPlugin(true); }),
              QStringLiteral("kxPLUGIN ERROR: Plugin \"Absent.bpl\" is required.\rCannot create \"TNeedsAbsent\"."));
    EXPECT_TRUE(reg->GetPackageLoaded());
    EXPECT_FALSE(reg->GetPluginLoaded());
}

TEST(Modules, IgnoringLoadErrorsKeepsWhatLoaded)
{
    // The broken module stands between two good ones, and Hello requires Base. Hello can run only
    // if loading continues past the failure and Base's result is kept.
    Host host({kSamples + "Base.bpl", kFixtures + "NotAModule.bpl", kSamples + "Hello.bpl"}, true);
    host.Loaded();
    EXPECT_FALSE(host.errors.isEmpty());
    // The failing module does not keep the modules after it from loading or their plugins from
    // being created.
    EXPECT_TRUE(host.Reg(QStringLiteral("Base.bpl"))->GetPackageLoaded());
    EXPECT_TRUE(host.Reg(QStringLiteral("Hello.bpl"))->GetPackageLoaded());
    EXPECT_TRUE(host.Reg(QStringLiteral("Base.bpl"))->GetPluginLoaded());
    EXPECT_TRUE(host.Reg(QStringLiteral("Hello.bpl"))->GetPluginLoaded());
}

TEST(Modules, RegisterPluginLoadsAndCreatesWhenAsked)
{
    TkxPluginManager manager;
    manager.SetUnregisterDelay(0);
    manager.PluginInitSettings()->SetDefaultPluginLocation(kSamples);
    // The bare file name is looked up in the default location set above. No Loaded or LoadPackages
    // call follows: with rmAutoCreate in the mode, registering by itself has to load the module,
    // create the plugin and start it.
    EXPECT_TRUE(manager.RegisterPlugin(QStringLiteral("Base.bpl"), ptAutoDetect,
                                       TkxRegistrationMode{rmEnabled, rmAutoCreate, rmRunTime}, {}, {}));
    EXPECT_TRUE(manager.PluginLoaded(kBaseID));
    EXPECT_EQ(manager.RegisteredPlugins()->Items(0)->GetPluginState(), psRunning);
    EXPECT_TRUE(manager.UnRegisterPlugin(kBaseID));
    // Unregistering removes the entry itself, while unloading keeps it. The count is read straight
    // after the call, with no event loop run in between, so the removal must be complete by then.
    EXPECT_EQ(manager.RegisteredPlugins()->Count(), 0);
    EXPECT_EQ(kxFindLivePlugin(nullptr), nullptr);
}

TEST(Modules, ASecondManagerCannotCreateALivePluginClassAgain)
{
    Host first({kSamples + "Base.bpl"});
    first.Loaded();
    ASSERT_TRUE(first.PluginLoaded(kBaseID));
    // The first manager stays alive until after the second is destroyed, so its plugin exists
    // throughout. The refusal thus reaches across managers in one process. Errors are ignored here
    // so that Loaded returns and the text can be read.
    Host second({kSamples + "Base.bpl"}, true);
    second.Loaded();
    EXPECT_FALSE(second.PluginLoaded(kBaseID));
    ASSERT_FALSE(second.errors.isEmpty());
    EXPECT_EQ(second.errors.first(), QStringLiteral("kxPLUGIN ERROR: Plugin is already initialized."));
}

TEST(Modules, FormHookUpIsCalledOnlyWhenAsked)
{
    for (const bool hookup : {false, true}) {
        // The fixture leaves its trace in the process environment, which outlives the host. A
        // value left from earlier would make the round without the hook-up fail.
        qunsetenv("KX_STUBBORN_HOOKED");
        Host host({kFixtures + "Stubborn.bpl"});
        // Must be set before LoadPackage, because the hook-up takes place during that call.
        host.PluginInitSettings()->SetDLLFormHookup(hookup);
        ASSERT_TRUE(host.Reg(QStringLiteral("Stubborn.bpl"))->LoadPackage());
        EXPECT_EQ(qEnvironmentVariableIsSet("KX_STUBBORN_HOOKED"), hookup);
        if (hookup) {
            EXPECT_TRUE(qgetenv("KX_STUBBORN_HOOKED").endsWith("+app"));
        }
    }
}

TEST(ModuleCommands, ObjectAndInterfaceLookupsStayInTheirWorlds)
{
    Host host({kSamples + "Base.bpl", kSamples + "Hello.bpl", kSamples + "Calc.dll"});
    host.Loaded();
    // The library plugin's command, executed across the module boundary with parameters.
    IkxPluginCommand *multiply = nullptr;
    // The lower-case name still finds the command called Multiply elsewhere. Passing an interface
    // pointer selects the search among library plugins.
    host.FindCommand(QStringLiteral("multiply"), multiply, true);
    ASSERT_TRUE(multiply);
    ASSERT_EQ(multiply->GetParamCount(), 3);
    multiply->GetIntfParameters(0)->SetAsInteger(6);
    multiply->GetIntfParameters(1)->SetAsString(QStringLiteral("7"));
    EXPECT_TRUE(multiply->Execute());
    // The second factor was set as the text 7 and is used as a number: 6 * 7 gives 42 in the third
    // parameter.
    EXPECT_EQ(multiply->GetIntfParameters(2)->GetAsInteger(), 42);
    EXPECT_EQ(host.FindCommand(QStringLiteral("Multiply"), false), nullptr);  // never a library command

    TkxPluginCommand *greet = host.FindCommand(QStringLiteral("Greet"), true);
    ASSERT_TRUE(greet);
    EXPECT_TRUE(greet->Serialized());
    greet->GetParameters()->ParameterByName(QStringLiteral("Times"))->SetAsInteger(2);
    EXPECT_TRUE(greet->Execute());  // Name falls back to its default "world"
    EXPECT_EQ(greet->GetParameters()->ParameterByName(QStringLiteral("Greeting"))->GetAsString(),
              QStringLiteral("Hello, world! Hello, world!"));
    IkxPluginCommand *none = nullptr;
    host.FindCommand(QStringLiteral("Greet"), none, false);
    EXPECT_EQ(none, nullptr);  // never a package command

    // A specific identifier of the other world raises.
    EXPECT_THROW(host.FindCommand(kCalcID, QStringLiteral("Multiply"), false), EkxPluginException);
    // A search without an identifier just finds nothing in the other world. Naming a plugin of the
    // wrong kind raises instead, even though the last argument is false.
    EXPECT_THROW(host.FindCommand(kHelloID, QStringLiteral("Greet"), none, false), EkxPluginException);
    host.FindCommand(kCalcID, QStringLiteral("Multiply"), none, false);
    EXPECT_NE(none, nullptr);
    TkxPluginCommand *add = host.PluginByID(kHelloID)->FindCommand(kHelloID, QStringLiteral("Add"), false);
    ASSERT_TRUE(add);
    add->GetParameters()->Items(0)->SetAsFloat(1.25);
    add->GetParameters()->Items(1)->SetAsFloat(2);
    EXPECT_TRUE(add->Execute());  // no own handler: the plugin's OnCommandExecute runs it
    // 1.25 + 2 = 3.25, and these values are exact in binary, so no rounding enters the comparison.
    EXPECT_DOUBLE_EQ(add->GetParameters()->Items(2)->GetAsFloat(), 3.25);
}

TEST(ModuleIdentity, AModuleReportsTheIdentityItsClassComputes)
{
    Host host({kFixtures + "Listener.bpl", kFixtures + "ListenerLib.dll"});
    host.Loaded();
    ASSERT_TRUE(host.errors.isEmpty()) << host.errors.join(QLatin1Char('\n')).toStdString();
    TkxPluginRegistration *package = host.Reg(QStringLiteral("Listener.bpl"));
    TkxPluginRegistration *library = host.Reg(QStringLiteral("ListenerLib.dll"));
    // The identifier ends in the module's own base name, Listener here and ListenerLib below, so
    // it is computed at run time and the registration must take what the module reports.
    EXPECT_EQ(package->PluginID(), QStringLiteral("{LISTENER-Listener}"));
    EXPECT_EQ(package->SubSystemID(), QStringLiteral("fixtures"));
    EXPECT_EQ(package->Description(), QStringLiteral("Listener"));
    EXPECT_EQ(library->PluginID(), QStringLiteral("{LISTENER-ListenerLib}"));
    // The plugins report what their modules reported, so each is found by its identifier.
    ASSERT_TRUE(host.PluginByID(package->PluginID()));
    EXPECT_EQ(host.PluginByID(package->PluginID())->PluginID(), package->PluginID());
    IkxPlugin *intf = nullptr;
    host.PluginByID(library->PluginID(), intf);
    ASSERT_TRUE(intf);
    EXPECT_EQ(intf->GetPluginID(), library->PluginID());
    EXPECT_EQ(intf->GetDescription(), QStringLiteral("ListenerLib"));
}

TEST(ModuleIdentity, TheEndOfEveryPluginIsReportedWithItsIdentifier)
{
    class Watching : public Host {
    public:
        using Host::Host;
        void Notify(const QString &id, TkxNotificationType type, IkxPlugin *sender) override
        {
            if (type == ntDestroyed)
                destroyed.append(id);
            // Passed on so that the base class still does its own handling of the notification.
            Host::Notify(id, type, sender);
        }
        QStringList destroyed;
    };
    Watching host({kSamples + "Base.bpl", kSamples + "Calc.dll", kFixtures + "ListenerLib.dll"});
    host.Loaded();
    ASSERT_EQ(host.created.size(), 3);
    QString error;
    // The unload has to happen while host is still a Watching object. During the base class
    // destructor a virtual call goes to Host::Notify, and the identifiers would not be recorded.
    ASSERT_TRUE(host.UnLoadPackages(error));
    // The reverse of the registration order: ListenerLib was last in and is first out, Base the
    // other way round.
    EXPECT_EQ(host.destroyed, QStringList({QStringLiteral("{LISTENER-ListenerLib}"), kCalcID, kBaseID}));
}

TEST(ModuleForms, ClassesOfOneNameInTwoModulesEachGetTheirOwnDesignedContents)
{
    Host host({kFixtures + "TwinA.bpl", kFixtures + "TwinB.bpl"});
    host.Loaded();
    ASSERT_TRUE(host.errors.isEmpty()) << host.errors.join(QLatin1Char('\n')).toStdString();
    for (const char *own : {"A", "B"}) {
        const QString other = QLatin1String(own) == QLatin1String("A") ? QStringLiteral("B") : QStringLiteral("A");
        TkxPlugin *twin = host.PluginByID(QStringLiteral("{TWIN-Twin%1}").arg(QLatin1String(own)));
        ASSERT_TRUE(twin) << own;
        // Both twins are alive at once, so contents read from the wrong module would show here.
        // For A the expected version is 1.1 with OnlyA present and OnlyB absent; for B it is 2.2
        // with the commands swapped.
        EXPECT_EQ(twin->Version(), QLatin1String(own) == QLatin1String("A") ? QStringLiteral("1.1") : QStringLiteral("2.2"));
        EXPECT_TRUE(twin->FindCommand(QStringLiteral("Only") + QLatin1String(own), false)) << own;
        EXPECT_FALSE(twin->FindCommand(QStringLiteral("Only") + other, false)) << own;
    }
}

struct FailureReportCase {
    const char *name;
    bool startUp;      // Loaded(), or LoadPackages() alone
    bool folderStore;  // the start-up reads a folder store (registering loads the modules)
};

void PrintTo(const FailureReportCase &c, std::ostream *os) { *os << c.name; }

class FailureReports : public ::testing::TestWithParam<FailureReportCase> {};

TEST_P(FailureReports, AModuleThatFailsIsTriedAndReportedOncePerRun)
{
    kxtest::TempFolder dir;
    for (const char *name : {"Base.bpl", "Hello.bpl"})
        ASSERT_TRUE(QFile::copy(kSamples + name, dir.File(QString::fromLatin1(name))));
    ASSERT_TRUE(QFile::copy(kFixtures + "NotAModule.bpl", dir.File(QStringLiteral("Broken.bpl"))));
    const QString broken = dir.File(QStringLiteral("Broken.bpl"));
    // With a folder store the host starts without registrations, and the start-up finds the three
    // files itself. The settings below must therefore be in place before Loaded runs.
    Host host(GetParam().folderStore ? QStringList()
                                     : QStringList{dir.File("Base.bpl"), broken, dir.File("Hello.bpl")},
              /*ignoreErrors*/ true);
    if (GetParam().folderStore) {
        host.PluginInitSettings()->SetConfigType(cfgFolder);
        host.PluginInitSettings()->SetDefaultPluginLocation(dir.Path() + "*.bpl");
    }
    QList<std::pair<TObject *, bool>> reports;  // sender and aRaise on entry
    // The hook leaves raise as it came, so the value on entry decides whether loading goes on.
    // Filtering by the broken file's path keeps other errors out of the count.
    host.OnError = [&](TObject *sender, const std::exception &, const QString &text, bool &raise) {
        if (text.contains(broken))
            reports.append({sender, raise});
    };
    // Attempts are counted from the log, apart from the reports, so a module that is tried twice
    // but reported once is noticed as well.
    const auto attempts = [&] {
        return host.GetPluginEventLog()->Snapshot().filter(QStringLiteral("Module %1 could not be loaded").arg(broken)).size();
    };
    QString error;
    if (GetParam().startUp)
        host.Loaded();
    else
        EXPECT_FALSE(host.LoadPackages(error));
    // Loaded goes through two loading rounds, and with a folder store registering loads modules
    // too. The failed module must still be reported once for the whole run, not once for each
    // pass.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].first, &host);
    EXPECT_FALSE(reports[0].second);  // the loading operations' start value
    EXPECT_EQ(attempts(), 1);
    EXPECT_EQ(host.GetLoadedPluginList(true)->Count(), 2);

    // A later loading operation tries it again.
    EXPECT_FALSE(host.LoadPlugins());
    // The counts add up over the test: one from the first run and one from this call. A failure is
    // remembered within a run but does not block the module for later ones.
    EXPECT_EQ(reports.size(), 2);
    EXPECT_EQ(attempts(), 2);
}

INSTANTIATE_TEST_SUITE_P(Modules, FailureReports, ::testing::Values(
    FailureReportCase{"LoadPackages", false, false},
    FailureReportCase{"StartUp", true, false},
    FailureReportCase{"StartUpFromAFolderStore", true, true}),
    [](const auto &info) { return std::string(info.param.name); });
