/*
 * Checks plugin registrations, their collection and the list of required plugins: the defaults,
 * what is derived from a file name, the lookups, and the rules for mandatory plugins and
 * dependencies. Tests that depend on settings, design mode or the plugin list build a manager and
 * add to its collection, while the others use a collection made with a null owner. Two tables feed
 * rows to one test body apiece, which sets the file name and compares what the registration then
 * reports. Every test makes its own objects, so the tests can run in any order.
 */
#include "kxApplication.h"
#include "kxPluginManager.h"
#include "kxTestSupport.h"
#include "kxTypInfo.h"

using namespace kx;

TEST(Registration, StartsWithTheDocumentedDefaults)
{
    TkxPluginManager manager;
    TkxPluginRegistration *reg = manager.RegisteredPlugins()->Add();
    EXPECT_TRUE(reg->AutoLoadPlugin());
    EXPECT_TRUE(reg->Enabled());
    EXPECT_TRUE(reg->Mandatory());
    EXPECT_TRUE(reg->DesignTimePlugin());
    EXPECT_EQ(reg->PluginType(), ptPackage);
    EXPECT_EQ(reg->PluginVersion(), QStringLiteral("1.0"));
    EXPECT_EQ(reg->ModuleHandle(), 0u);
    EXPECT_FALSE(reg->GetPackageLoaded());
    EXPECT_FALSE(reg->GetPluginLoaded());
    EXPECT_EQ(reg->GetPluginState(), psUnknown);
    EXPECT_EQ(reg->GetPluginManager(), &manager);
    EXPECT_EQ(reg->GetPluginEx(), nullptr);
    // Version and author are stored only when they differ from their defaults.
    EXPECT_FALSE(IsStoredProp(reg, PropInfoOf(reg, QStringLiteral("PluginVersion"))));
    EXPECT_FALSE(IsStoredProp(reg, PropInfoOf(reg, QStringLiteral("PluginAuthor"))));
    reg->SetPluginVersion(QStringLiteral("2.0"));
    reg->SetPluginAuthor(QStringLiteral("me"));
    EXPECT_TRUE(IsStoredProp(reg, PropInfoOf(reg, QStringLiteral("PluginVersion"))));
    EXPECT_TRUE(IsStoredProp(reg, PropInfoOf(reg, QStringLiteral("PluginAuthor"))));
}

// One row of the table: the name given to SetFileName, the text FileName must then return, and the
// kind detected from it.
struct KindCase {
    const char *fileName;
    const char *stored;
    TkxPluginType kind;
};

class KindFromName : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindFromName, ExtensionSelectsKind)
{
    TkxPluginRegistrations regs(nullptr);
    TkxPluginRegistration *reg = regs.Add();
    // A new registration starts as ptPackage, so auto-detection is chosen before the name is set.
    // Afterwards PluginType reads back the kind that was found, not ptAutoDetect.
    reg->SetPluginType(ptAutoDetect);
    reg->SetFileName(QString::fromUtf8(GetParam().fileName));
    EXPECT_EQ(reg->FileName(), QString::fromUtf8(GetParam().stored));
    EXPECT_EQ(reg->PluginType(), GetParam().kind);
}

// Blanks around a name are dropped but its letter case is kept, and the extension matches in any
// case, so ".DLL" gives ptLibrary. Only the last extension counts: "tool.dll.bak" ends in ".bak"
// and is a package, as is a name with no extension. The {DEFAULT} prefix is stored as written.
INSTANTIATE_TEST_SUITE_P(Registration, KindFromName, ::testing::Values(
    KindCase{"  /plugins/Tool.DLL  ", "/plugins/Tool.DLL", ptLibrary},
    KindCase{"Tool", "Tool", ptPackage},
    KindCase{"/p/Tool.bpl", "/p/Tool.bpl", ptPackage},
    KindCase{"/p/Tool.so", "/p/Tool.so", ptPackage},
    KindCase{"/p/tool.dll.bak", "/p/tool.dll.bak", ptPackage},
    KindCase{"{DEFAULT}/Tool.dll", "{DEFAULT}/Tool.dll", ptLibrary}));

TEST(Registration, NameFallsBackToTheFileNameWithoutExtension)
{
    TkxPluginRegistrations regs(nullptr);
    TkxPluginRegistration *reg = regs.Add();
    reg->SetFileName(QStringLiteral("/p/Tool.bpl"));
    // Only the extension goes; the folder stays part of the fallback name.
    EXPECT_EQ(reg->Name(), QStringLiteral("/p/Tool"));
    EXPECT_EQ(reg->GetDisplayName(), QStringLiteral("/p/Tool"));
    reg->SetName(QStringLiteral("My tool"));
    EXPECT_EQ(reg->Name(), QStringLiteral("My tool"));
    // With neither a name nor a file name, the display name falls back to the class name.
    EXPECT_EQ(regs.Add()->GetDisplayName(), QStringLiteral("TkxPluginRegistration"));
}

struct FullNameCase {
    const char *fileName;
    const char *defaultLocation;
    const char *expected;  // "@" stands for the executable's folder
};

class FullFileName : public ::testing::TestWithParam<FullNameCase> {};

TEST_P(FullFileName, ResolvesTheFolder)
{
    TkxPluginManager manager;
    manager.PluginInitSettings()->SetDefaultPluginLocation(QString::fromUtf8(GetParam().defaultLocation));
    TkxPluginRegistration *reg = manager.RegisteredPlugins()->Add();
    reg->SetFileName(QString::fromUtf8(GetParam().fileName));
    QString expected = QString::fromUtf8(GetParam().expected);
    // The rows put no slash after "@", so they count on ExeFolder ending with its own separator.
    expected.replace(QLatin1Char('@'), Application().ExeFolder());
    EXPECT_EQ(reg->GetFullFileName(), expected);
}

INSTANTIATE_TEST_SUITE_P(Registration, FullFileName, ::testing::Values(
    FullNameCase{"Tool.bpl", "*.bpl", "@Tool.bpl"},
    FullNameCase{"Tool.bpl", "/d/plugins/*.bpl", "/d/plugins/Tool.bpl"},
    FullNameCase{"/x/Tool.bpl", "/d/plugins/*.bpl", "/x/Tool.bpl"},
    FullNameCase{"{DEFAULT}/Tool.bpl", "/d/plugins/*.bpl;*.dll", "/d/plugins/Tool.bpl"},
    FullNameCase{"{default}/Tool.bpl", "*.bpl", "@Tool.bpl"},
    FullNameCase{"", "/d/*.bpl", ""}));

TEST(Registrations, LookupsByFileNameAndIdentifier)
{
    TkxPluginManager manager;
    TkxPluginRegistrations *regs = manager.RegisteredPlugins();
    TkxPluginRegistration *a = regs->Add();
    a->SetFileName(QStringLiteral("/p/Tool.bpl"));
    TkxPluginRegistration *b = regs->Add();
    b->SetFileName(QStringLiteral("/q/Other.dll"));
    b->SetModuleInfo(QStringLiteral("{AB}"), QStringLiteral("sub"), QStringLiteral("Other plugin"), QStringLiteral("TOther"));
    EXPECT_EQ(regs->RegistrationByFileName(QStringLiteral("TOOL.BPL")), a);
    // Only the last part of the path is compared, ignoring case, so a different folder still finds
    // the registration. The extension does count, as the next check shows.
    EXPECT_EQ(regs->RegistrationByFileName(QStringLiteral("/elsewhere/tool.bpl")), a);
    EXPECT_EQ(regs->RegistrationByFileName(QStringLiteral("Tool.dll")), nullptr);
    EXPECT_TRUE(regs->PluginRegistered(QStringLiteral("other.DLL")));
    EXPECT_EQ(regs->RegistrationByID(QStringLiteral("{ab}")), b);
    EXPECT_EQ(regs->RegistrationByID(QString()), a);  // never loaded: empty identifier
    // A line is the identifier, "=" and the name from SetModuleInfo. The first registration has
    // neither and yields a bare "=": the list does not use the file name that Name would fall back
    // to.
    EXPECT_EQ(regs->GetList()->Lines(), QStringList({"=", "{AB}=Other plugin"}));
    EXPECT_EQ(manager.GetRegisteredPluginList()->Lines(), regs->GetList()->Lines());
}

TEST(Registrations, ItemsOutsideTheRangeReadNull)
{
    TkxPluginRegistrations regs(nullptr);
    for (int i = 0; i < 300; ++i)
        regs.Add()->SetFileName(QStringLiteral("/p/P%1.bpl").arg(i));
    EXPECT_EQ(regs.Items(299)->FileName(), QStringLiteral("/p/P299.bpl"));
    EXPECT_EQ(regs.Items(300), nullptr);
    EXPECT_EQ(regs.Items(-1), nullptr);
    // Nothing has been removed or moved, so item identifiers, which count up from 0, still equal
    // the positions.
    EXPECT_EQ(regs.FindItemID(17), regs.Items(17));
}

TEST(Registration, DesignTimeRegistrationsStayMandatory)
{
    TkxPluginManager manager;
    TkxPluginRegistration *reg = manager.RegisteredPlugins()->Add();
    manager.SetDesigning(true);
    // The setter throws before it stores anything, so the value read afterwards is still true.
    EXPECT_EQ(kxtest::MessageOf<EkxPluginRegistrationException>([&] { reg->SetMandatory(false); }),
              QStringLiteral("kxPLUGIN ERROR: All plugins registered at design time are Mandatory."));
    EXPECT_TRUE(reg->Mandatory());
    reg->SetMandatory(true);  // unchanged value: nothing happens
    manager.SetDesigning(false);
    reg->SetMandatory(false);
    EXPECT_FALSE(reg->Mandatory());
}

TEST(Registration, DependencyCheckNamesTheFirstMissingModule)
{
    TkxPluginManager manager;
    TkxPluginRegistration *a = manager.RegisteredPlugins()->Add();
    a->SetFileName(QStringLiteral("/p/A.bpl"));
    TkxPluginRegistration *c = manager.RegisteredPlugins()->Add();
    c->SetFileName(QStringLiteral("/p/C.bpl"));
    // Blanks around the list are trimmed and the names are split at the semicolon.
    c->SetPluginDependency(QStringLiteral(" A.bpl;B.bpl "));
    EXPECT_EQ(c->PluginDependencies(), QStringList({"A.bpl", "B.bpl"}));
    QString missing;
    EXPECT_FALSE(c->CheckPluginDependency(missing));
    EXPECT_EQ(missing, QStringLiteral("A.bpl"));  // registered, but its plugin is not created
    // This registration depends on nothing, so the check passes, and it also empties the text left
    // by the failed call.
    EXPECT_TRUE(a->CheckPluginDependency(missing));
    EXPECT_TRUE(missing.isEmpty());
}

TEST(RequiredPlugin, KeepsOnlyTheNameOfTheFile)
{
    TkxRequiredPlugins required(nullptr);
    TkxRequiredPlugin *r = required.Add();
    r->SetPluginFileName(QStringLiteral("/some/folder/Base.bpl"));
    EXPECT_EQ(r->PluginFileName(), QStringLiteral("Base.bpl"));
    EXPECT_EQ(r->GetDisplayName(), QStringLiteral("Base.bpl"));
    r->SetDescription(QStringLiteral("Base services"));
    // The description doubles as the name, and once set it replaces the file name in the display
    // name.
    EXPECT_EQ(r->Name(), QStringLiteral("Base services"));
    EXPECT_EQ(r->GetDisplayName(), QStringLiteral("Base services"));
    // An index past the end throws here, whereas the collection of registrations returns null.
    EXPECT_THROW(required.Items(1), EListError);
}
