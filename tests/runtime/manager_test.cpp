/*
 * Exercises a TkxPluginManager without loading a real plugin module: registrations name made-up
 * paths or small text files written to a temporary folder. A test usually sets up a manager, calls
 * one operation and reads the outcome back through the objects the manager owns, namely its
 * registrations, init settings, message pool and event log. Errors are observed in two ways: as
 * the text of a thrown EkxPluginException, or through the OnError hook, which can turn the
 * exception into a false result.
 */
#include "kxApplication.h"
#include "kxPMMessagePool.h"
#include "kxPluginManager.h"
#include "kxTestSupport.h"
#include "kxTypInfo.h"

using namespace kx;

// The callback given to the constructor runs during construction, so the count is already 1 on the
// first line after it. The rest pins the defaults and the links between the manager and the
// objects it creates.
TEST(Manager, ConstructionCreatesOwnedObjectsWithDefaults)
{
    int created = 0;
    TkxPluginManager manager(nullptr, [&](TObject *sender) {
        EXPECT_NE(sender, nullptr);
        ++created;
    });
    EXPECT_EQ(created, 1);
    EXPECT_EQ(manager.MessageExpiredInterval(), 30);
    EXPECT_TRUE(manager.MessageValidateTarget());
    EXPECT_TRUE(manager.PluginManagerState().Empty());
    ASSERT_TRUE(manager.RegisteredPlugins() && manager.PluginInitSettings() && manager.MenuLinkSettings() &&
                manager.GetPluginEventLog() && manager.MessagePool());
    EXPECT_EQ(manager.MenuLinkSettings()->PluginManager(), &manager);
    // The pool starts suspended; Loaded() is what resumes it, as
    // LoadedWithoutStartUpOnlyMarksAndResumes checks.
    EXPECT_TRUE(manager.MessagePool()->Suspended());
    EXPECT_EQ(manager.RegisteredPlugins()->GetOwner(), &manager);
    // Published properties at their defaults are not stored.
    for (const char *name : {"MessageExpiredInterval", "MessageValidateTarget"})
        EXPECT_TRUE(IsDefaultPropValue(&manager, PropInfoOf(&manager, QString::fromLatin1(name)))) << name;
    TkxPluginInitSettings *init = manager.PluginInitSettings();
    EXPECT_EQ(init->ConfigType(), cfgCustom);
    EXPECT_EQ(init->PluginInitMode(), pimRegisterOnly);
    EXPECT_EQ(init->DefaultPluginLocation(), QStringLiteral("*.bpl"));
    EXPECT_FALSE(init->IsDefaultPluginLocationStored());
    // The interval is handed on to the pool, so both must report the same value after a change on
    // the manager.
    manager.SetMessageExpiredInterval(5);
    EXPECT_EQ(manager.MessagePool()->MessageExpiredInterval(), 5);
}

// One row: the text given to the writer, the text read back, and the folder derived from it.
struct LocationCase {
    const char *value;
    const char *stored;
    const char *folder;  // "@" for the executable's folder
};

class DefaultLocation : public ::testing::TestWithParam<LocationCase> {};

// The text after the last slash counts as the mask. "/plugins/" has none and gets "*.bpl", while
// "/plugins" is kept as it is, with "plugins" taken as the mask and "/" as the folder.
TEST_P(DefaultLocation, WriterAddsTheMaskToAFolder)
{
    TkxPluginInitSettings settings;
    settings.SetDefaultPluginLocation(QString::fromUtf8(GetParam().value));
    EXPECT_EQ(settings.DefaultPluginLocation(), QString::fromUtf8(GetParam().stored));
    // The executable's folder is known only at run time, so the table holds "@" and the real path
    // is put in here.
    QString folder = QString::fromUtf8(GetParam().folder);
    folder.replace(QLatin1Char('@'), Application().ExeFolder());
    EXPECT_EQ(settings.GetDefaultPluginLocation(), folder);
}

// The third row shows that a list of masks is kept whole. The last shows that an empty value falls
// back to the default mask, which has no folder part and so resolves to the executable's folder.
INSTANTIATE_TEST_SUITE_P(Settings, DefaultLocation, ::testing::Values(
    LocationCase{"/plugins/", "/plugins/*.bpl", "/plugins/"},
    LocationCase{"/plugins", "/plugins", "/"},
    LocationCase{"/p/*.bpl;*.dll", "/p/*.bpl;*.dll", "/p/"},
    LocationCase{"", "*.bpl", "@"}));

// Start-up is skipped for either of two reasons, one per pass: the mode is pimDisabled, or the
// manager is designing even though the mode asks for loading.
TEST(Manager, LoadedWithoutStartUpOnlyMarksAndResumes)
{
    for (const bool designing : {false, true}) {
        TkxPluginManager manager;
        manager.SetUnregisterDelay(0);
        TkxPluginRegistration *reg = manager.RegisteredPlugins()->Add();
        // Both flags are cleared first so that the true values seen after Loaded() can only come
        // from its marking step.
        reg->SetMandatory(false);
        reg->SetDesignTimePlugin(false);
        manager.PluginInitSettings()->SetPluginInitMode(designing ? pimRegisterAndLoad : pimDisabled);
        // A folder configuration is chosen so that an unchanged count of 1 shows that the list was
        // left alone.
        manager.PluginInitSettings()->SetConfigType(cfgFolder);
        manager.SetDesigning(designing);
        int loadingEvents = 0;
        manager.OnBeforeLoading = [&](TObject *) { ++loadingEvents; };
        manager.Loaded();
        EXPECT_TRUE(reg->Mandatory());
        EXPECT_TRUE(reg->DesignTimePlugin());
        EXPECT_EQ(manager.RegisteredPlugins()->Count(), 1);
        EXPECT_EQ(loadingEvents, 0);
        EXPECT_FALSE(manager.MessagePool()->Suspended());
    }
}

TEST(Manager, RegisterPluginAddsExistingFilesOnly)
{
    kxtest::TempFolder dir;
    // Plain text is enough because registering checks that the file exists and does not load it.
    kxtest::WriteFile(dir.File(QStringLiteral("Tool.bpl")), "not a module");
    TkxPluginManager manager;
    manager.PluginInitSettings()->SetDefaultPluginLocation(dir.Path());
    // A bare name is looked for in the default plugin folder.
    EXPECT_TRUE(manager.RegisterPlugin(QStringLiteral("Tool.bpl"), ptLibrary, TkxRegistrationMode{rmRunTime},
                                       QStringLiteral("me"), QStringLiteral("2.0")));
    ASSERT_EQ(manager.RegisteredPlugins()->Count(), 1);
    TkxPluginRegistration *reg = manager.RegisteredPlugins()->Items(0);
    EXPECT_EQ(reg->FileName(), dir.File(QStringLiteral("Tool.bpl")));
    // The mode set holds only rmRunTime, so the enabled, mandatory and design-time flags are all
    // off.
    EXPECT_FALSE(reg->Enabled());
    EXPECT_FALSE(reg->Mandatory());
    EXPECT_FALSE(reg->DesignTimePlugin());
    EXPECT_EQ(reg->PluginType(), ptLibrary);
    EXPECT_EQ(reg->PluginAuthor(), QStringLiteral("me"));
    EXPECT_EQ(reg->PluginVersion(), QStringLiteral("2.0"));

    // The same file name, in any folder and letter case, changes nothing.
    EXPECT_TRUE(manager.RegisterPlugin(QStringLiteral("/else/TOOL.BPL"), ptPackage, TkxRegistrationMode{rmMandatory},
                                       QStringLiteral("you"), QStringLiteral("3.0")));
    // A duplicate also returns true, so only the count tells it from a new registration.
    EXPECT_EQ(manager.RegisteredPlugins()->Count(), 1);
    EXPECT_EQ(reg->PluginType(), ptLibrary);
    EXPECT_FALSE(reg->Mandatory());

    // A missing file registers nothing and raises nothing.
    EXPECT_FALSE(manager.RegisterPlugin(QStringLiteral("Missing.bpl"), ptAutoDetect, {}, {}, {}));
    EXPECT_EQ(manager.RegisteredPlugins()->Count(), 1);
}

TEST(Manager, ErrorHookDecidesWhetherAnErrorIsRaised)
{
    TkxPluginManager manager;
    // "/p/" ends in a slash and so leaves no file name. With no hook assigned the error reaches
    // the caller as an exception.
    EXPECT_EQ(kxtest::MessageOf<EkxPluginException>(
                  [&] { manager.RegisterPlugin(QStringLiteral("/p/"), ptAutoDetect, {}, {}, {}); }),
              QStringLiteral("kxPLUGIN ERROR: File name is not specified. Cannot register plugin."));
    QString reported;
    manager.OnError = [&](TObject *sender, const std::exception &, const QString &text, bool &raise) {
        EXPECT_EQ(sender, &manager);
        EXPECT_TRUE(raise);
        reported = text;
        // The flag arrives true; clearing it makes RegisterPlugin return false instead of
        // throwing.
        raise = false;
    };
    EXPECT_FALSE(manager.RegisterPlugin(QStringLiteral("/p/"), ptAutoDetect, {}, {}, {}));
    EXPECT_EQ(reported, QStringLiteral("kxPLUGIN ERROR: File name is not specified. Cannot register plugin."));
}

TEST(Manager, UnRegisterPlugin)
{
    kxtest::TempFolder dir;
    kxtest::WriteFile(dir.File(QStringLiteral("A.bpl")), "x");
    kxtest::WriteFile(dir.File(QStringLiteral("B.bpl")), "x");
    TkxPluginManager manager;
    manager.SetUnregisterDelay(0);
    EXPECT_FALSE(manager.UnRegisterPlugin(QStringLiteral("{X}")));  // no registrations at all
    manager.RegisterPlugin(dir.File(QStringLiteral("A.bpl")), ptPackage, {}, {}, {});
    manager.RegisterPlugin(dir.File(QStringLiteral("B.bpl")), ptPackage, {}, {}, {});
    // Registering a text file yields no identifier, so one is set by hand for the lookup below.
    manager.RegisteredPlugins()->Items(1)->SetModuleInfo(QStringLiteral("{B}"), {}, {}, {});
    // An unknown identifier still returns true while registrations exist, and removes nothing;
    // false above came from the empty list.
    EXPECT_TRUE(manager.UnRegisterPlugin(QStringLiteral("{unknown}")));
    EXPECT_EQ(manager.RegisteredPlugins()->Count(), 2);
    // Identifiers match without regard to letter case: "{b}" removes "{B}".
    EXPECT_TRUE(manager.UnRegisterPlugin(QStringLiteral("{b}")));
    ASSERT_EQ(manager.RegisteredPlugins()->Count(), 1);
    EXPECT_TRUE(manager.UnRegisterPlugins());
    EXPECT_EQ(manager.RegisteredPlugins()->Count(), 0);
}

// A and B require each other while Free requires nothing. The whole run is refused before
// OnBeforeLoading fires, so Free is not loaded either.
TEST(Manager, LoadPluginsRefusesACycleBeforeCreatingAnything)
{
    TkxPluginManager manager;
    // Dependencies are given as bare file names, though the registrations hold full paths.
    const auto add = [&](const char *file, const char *deps) {
        TkxPluginRegistration *reg = manager.RegisteredPlugins()->Add();
        reg->SetFileName(QString::fromUtf8(file));
        reg->SetPluginDependency(QString::fromUtf8(deps));
    };
    add("/p/Free.bpl", "");
    add("/p/A.bpl", "B.bpl");
    add("/p/B.bpl", "A.bpl");
    int beforeLoading = 0;
    manager.OnBeforeLoading = [&](TObject *) { ++beforeLoading; };
    EXPECT_EQ(kxtest::MessageOf<EkxPluginException>([&] { manager.LoadPlugins(); }),
              QStringLiteral("kxPLUGIN ERROR: Cannot load plugin.\rCircular reference or plugin not found."));
    EXPECT_EQ(beforeLoading, 0);
    EXPECT_TRUE(manager.PluginManagerState().Empty());
    // The exception text covers both a cycle and a missing plugin; the log entry tells which,
    // listing the chain until it returns to its first file.
    const QStringList log = manager.GetPluginEventLog()->Snapshot();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains(QStringLiteral("circular requirement A.bpl -> B.bpl -> A.bpl")))
        << log.last().toStdString();

    // With IgnorePluginLoadError the hook sees aRaise false and the result is false.
    manager.PluginInitSettings()->SetIgnorePluginLoadError(true);
    // Starts true so that a false value afterwards proves the hook ran and was handed false. The
    // hook leaves the flag alone, so LoadPlugins returns false without throwing.
    bool raiseOnEntry = true;
    manager.OnError = [&](TObject *, const std::exception &, const QString &, bool &raise) { raiseOnEntry = raise; };
    EXPECT_FALSE(manager.LoadPlugins());
    EXPECT_FALSE(raiseOnEntry);
}

// No plugin type is set here, so the file extension decides: the .dll is reached only through the
// interface overload of PluginByID, the .bpl only through the object one. The wrong overload
// raises an error, even though neither plugin is loaded.
TEST(Manager, LookupsKeepTheObjectAndInterfaceWorldsApart)
{
    TkxPluginManager manager;
    TkxPluginRegistration *lib = manager.RegisteredPlugins()->Add();
    lib->SetFileName(QStringLiteral("/p/L.dll"));
    lib->SetModuleInfo(QStringLiteral("{L}"), {}, {}, {});
    TkxPluginRegistration *pkg = manager.RegisteredPlugins()->Add();
    pkg->SetFileName(QStringLiteral("/p/P.bpl"));
    pkg->SetModuleInfo(QStringLiteral("{P}"), {}, {}, {});
    const QString unsupported = QStringLiteral("kxPLUGIN ERROR: Operation is not supported for this plugin type.");
    EXPECT_EQ(kxtest::MessageOf<EkxPluginException>([&] { manager.PluginByID(QStringLiteral("{L}")); }), unsupported);
    // Only a non-null marker, to show that the lookup resets it. It points at no real IkxPlugin
    // and must never be dereferenced.
    IkxPlugin *intf = reinterpret_cast<IkxPlugin *>(&manager);
    EXPECT_EQ(kxtest::MessageOf<EkxPluginException>([&] { manager.PluginByID(QStringLiteral("{P}"), intf); }),
              unsupported);
    EXPECT_EQ(intf, nullptr);  // cleared before the check
    // With the right overload, a registered but unloaded plugin gives null, just like an unknown
    // identifier.
    EXPECT_EQ(manager.PluginByID(QStringLiteral("{P}")), nullptr);
    EXPECT_EQ(manager.PluginByID(QStringLiteral("{none}")), nullptr);
    EXPECT_FALSE(manager.PluginLoaded(QStringLiteral("{P}")));
    void *obj = &manager;
    EXPECT_FALSE(manager.FindInterface(IID_IkxPlugin, &obj));
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(manager.GetLoadedPluginList(true)->Count(), 0);
    EXPECT_EQ(manager.FindCommand(QStringLiteral("Any"), false), nullptr);
}

// Assign copies selectively. Each setting on the source is moved off its default, so a target
// still at the default shows that the value was not carried over.
TEST(Manager, AssignToCopiesSettingsRegistrationsAndSomeHandlers)
{
    TkxPluginManager source;
    source.SetMessageExpiredInterval(7);
    source.SetMessageValidateTarget(false);
    source.PluginInitSettings()->SetConfigType(cfgFolder);
    source.PluginInitSettings()->SetIgnorePluginLoadError(true);
    source.RegisteredPlugins()->Add()->SetFileName(QStringLiteral("/p/A.bpl"));
    int errors = 0, logs = 0;
    source.OnError = [&](TObject *, const std::exception &, const QString &, bool &) { ++errors; };
    source.OnEventLogMessage = [&](TObject *, const QString &, const QString &) { ++logs; };
    TkxPluginManager target;
    // This entry must be gone afterwards: registrations are replaced, not merged, which leaves a
    // count of 1.
    target.RegisteredPlugins()->Add()->SetFileName(QStringLiteral("/p/Old.bpl"));
    target.Assign(&source);
    EXPECT_EQ(target.MessageExpiredInterval(), 7);
    // The source holds false, so true here means that target validation is not copied;
    // IgnorePluginLoadError below stays behind in the same way.
    EXPECT_TRUE(target.MessageValidateTarget());
    EXPECT_EQ(target.PluginInitSettings()->ConfigType(), cfgFolder);
    EXPECT_FALSE(target.PluginInitSettings()->IgnorePluginLoadError());
    ASSERT_EQ(target.RegisteredPlugins()->Count(), 1);
    EXPECT_EQ(target.RegisteredPlugins()->Items(0)->FileName(), QStringLiteral("/p/A.bpl"));
    EXPECT_TRUE(target.OnError);
    EXPECT_FALSE(target.OnEventLogMessage);
    // Assigning from an object that is not a manager raises a conversion error.
    EXPECT_THROW(source.Assign(target.PluginInitSettings()), EConvertError);
}
