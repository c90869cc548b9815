// Stores and trust: INI files, registry hives and .plg files in places another user could change
// are not read; the pins a store carries reach the registrations; PinStoredModules writes them.

#include "kxIniFile.h"
#include "kxModuleChecks.h"
#include "kxPluginManager.h"
#include "kxPluginSettings.h"
#include "kxRegistry.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <sys/stat.h>

using namespace kx;

namespace {

const QString kSamples = QStringLiteral(KX_SAMPLE_PLUGIN_DIR "/");
const QString kStoreKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Test\\Plugins");

QString LogText(const TkxPluginManager &manager)
{
    return manager.GetPluginEventLog()->Snapshot().join(QLatin1Char('\n'));
}

void Mode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

enum class StoreKind { Ini, Registry, Folder };

// A plugin folder with copies of the sample modules, a store of one kind that names them, and a
// manager reading it. The store's own file (INI file, registry hive, .plg files) lies in
// `storeFolder`, which is the plugin folder for a folder store.
class StoreFixture {
public:
    explicit StoreFixture(StoreKind kind) : m_kind(kind)
    {
        qputenv("KX_REGISTRY_DIR", QFile::encodeName(StoreFolder()));
        manager.SetUnregisterDelay(0);
        manager.PluginInitSettings()->SetDefaultPluginLocation(plugins.Path());
        manager.PluginInitSettings()->SetIgnorePluginLoadError(true);
        manager.OnError = [this](TObject *, const std::exception &, const QString &text, bool &) { errors << text; };
        manager.OnStoreProblem = [this](TObject *, const QString &text) { storeProblems << text; };
        switch (kind) {
        case StoreKind::Ini:
            manager.PluginInitSettings()->SetConfigType(cfgIniFile);
            manager.PluginInitSettings()->SetConfigLocation(StoreFolder() + QStringLiteral("store.ini"));
            break;
        case StoreKind::Registry:
            manager.PluginInitSettings()->SetConfigType(cfgRegistry);
            manager.PluginInitSettings()->SetConfigLocation(kStoreKey);
            break;
        case StoreKind::Folder:
            manager.PluginInitSettings()->SetConfigType(cfgFolder);
            manager.PluginInitSettings()->SetDefaultPluginLocation(plugins.Path() + QStringLiteral("*.bpl"));
            break;
        }
    }
    ~StoreFixture() { qunsetenv("KX_REGISTRY_DIR"); }

    /// Where the store's file lies.
    QString StoreFolder() const { return m_kind == StoreKind::Folder ? plugins.Path() : store.Path(); }
    /// The store's file that a check is about (for a folder store, the module's .plg file).
    QString StoreFile(const QString &module) const
    {
        switch (m_kind) {
        case StoreKind::Ini: return StoreFolder() + QStringLiteral("store.ini");
        case StoreKind::Registry: return TRegistry::HiveFile(HKEY_CURRENT_USER);
        case StoreKind::Folder: break;
        }
        return plugins.File(ChangeFileExt(module, QStringLiteral(".plg")));
    }

    /// Copies a sample module into the plugin folder and names it in the store, pinned to `pin`
    /// when that is not empty.
    QString Add(const QString &module, const QString &pin = QString())
    {
        const QString file = plugins.File(module);
        EXPECT_TRUE(QFile::copy(kSamples + module, file));
        const QString section = QStringLiteral("PLUGIN.") + ChangeFileExt(module, QString());
        switch (m_kind) {
        case StoreKind::Ini: {
            TIniFile ini(StoreFile(module));
            ini.WriteString(section, QStringLiteral("FileName"), module);
            if (!pin.isEmpty())
                ini.WriteString(section, QStringLiteral("Sha256"), pin);
            break;
        }
        case StoreKind::Registry: {
            QList<std::pair<QString, QVariant>> values{{QStringLiteral("FileName"), module}};
            if (!pin.isEmpty())
                values.append({QStringLiteral("Sha256"), pin});
            kxtest::WriteRegistryValues(QStringLiteral("\\Software\\Test\\Plugins\\") + section, values);
            break;
        }
        case StoreKind::Folder:
            kxSavePluginSettings(ptPackage, plugins.Path(), module, QString(), module, QString(), QString(), QString(),
                                 QStringLiteral("1.0"), true, false, pin);
            break;
        }
        return file;
    }
    /// The pin the store holds for the module now.
    QString StoredPin(const QString &module) const
    {
        const QString section = QStringLiteral("PLUGIN.") + ChangeFileExt(module, QString());
        switch (m_kind) {
        case StoreKind::Ini: return TIniFile(StoreFile(module)).ReadString(section, QStringLiteral("Sha256"), QString());
        case StoreKind::Registry: {
            TRegistry reg(HKEY_CURRENT_USER);
            if (!reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Test\\Plugins\\") + section) ||
                !reg.ValueExists(QStringLiteral("Sha256")))
                return QString();
            return reg.ReadString(QStringLiteral("Sha256"));
        }
        case StoreKind::Folder: break;
        }
        return kxLoadPluginSettings(plugins.Path(), module).Sha256;
    }

    kxtest::TempFolder plugins;
    kxtest::TempFolder store;
    TkxPluginManager manager;
    QStringList errors;
    QStringList storeProblems;  // what the host heard through OnStoreProblem

private:
    StoreKind m_kind;
};

const char *KindName(StoreKind kind)
{
    switch (kind) {
    case StoreKind::Ini: return "Ini";
    case StoreKind::Registry: return "Registry";
    case StoreKind::Folder: return "Folder";
    }
    return "";
}

} // namespace

// ---- store files in unsafe places ------------------------------------------------------------------

struct UnsafeStoreCase {
    StoreKind kind;
    bool allowed;  // RequireSafeLocations turned off
    const char *refusal;  // the event-log line of a refusal, "%1" the store file, "%2" the module
};

void PrintTo(const UnsafeStoreCase &c, std::ostream *os) { *os << KindName(c.kind) << (c.allowed ? "Allowed" : ""); }

class UnsafeStoreFiles : public ::testing::TestWithParam<UnsafeStoreCase> {};

TEST_P(UnsafeStoreFiles, AreNotReadUnlessUnsafeLocationsAreAllowed)
{
    StoreFixture s(GetParam().kind);
    const QString module = s.Add(QStringLiteral("Base.bpl"));
    const QString file = s.StoreFile(QStringLiteral("Base.bpl"));
    Mode(file, 0666);  // any user could write what the store says
    s.manager.SetRequireSafeLocations(!GetParam().allowed);
    s.manager.PluginInitSettings()->SetPluginInitMode(pimRegisterAndLoad);
    s.manager.Loaded();

    const QString problem = QStringLiteral("is in an unsafe location: file \"%1\" is writable by every user").arg(file);
    TkxPluginRegistration *reg = s.manager.RegisteredPlugins()->RegistrationByFileName(QStringLiteral("Base.bpl"));
    if (GetParam().allowed) {
        ASSERT_TRUE(reg);
        EXPECT_EQ(reg->GetPluginState(), psRunning);
        EXPECT_TRUE(LogText(s.manager).contains(QStringLiteral("Warning: ")) &&
                    LogText(s.manager).contains(problem + QStringLiteral("; it is read, as unsafe locations are allowed")))
            << LogText(s.manager).toStdString();
        // A warning, not a problem of the store: a host that fails on store problems goes on.
        EXPECT_TRUE(s.storeProblems.isEmpty()) << s.storeProblems.join('\n').toStdString();
        return;
    }
    EXPECT_FALSE(reg) << "read from a file any user could have written";
    EXPECT_TRUE(LogText(s.manager).contains(QString::fromLatin1(GetParam().refusal).arg(file, module) + problem))
        << LogText(s.manager).toStdString();
    EXPECT_TRUE(s.storeProblems.join('\n').contains(QString::fromLatin1(GetParam().refusal).arg(file, module) + problem))
        << s.storeProblems.join('\n').toStdString();
    // The configuration panel's list is read the same way.
    TkxFileInfoList list;
    s.manager.InternalRegisterPluginsFrom(s.manager.PluginInitSettings()->ConfigType(), QString(), {}, true, list);
    EXPECT_TRUE(list.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(StoreTrust, UnsafeStoreFiles, ::testing::Values(
    UnsafeStoreCase{StoreKind::Ini, false, "INI file \"%1\" "},
    UnsafeStoreCase{StoreKind::Ini, true, ""},
    UnsafeStoreCase{StoreKind::Registry, false, "Registry hive \"%1\" "},
    UnsafeStoreCase{StoreKind::Registry, true, ""},
    UnsafeStoreCase{StoreKind::Folder, false, "Module \"%2\" is left out: its settings file \"%1\" "},
    UnsafeStoreCase{StoreKind::Folder, true, ""}),
    [](const auto &info) { return std::string(KindName(info.param.kind)) + (info.param.allowed ? "Allowed" : ""); });

TEST(StoreTrust, AStoreInAWorldWritableFolderIsNotRead)
{
    StoreFixture s(StoreKind::Ini);
    s.Add(QStringLiteral("Base.bpl"));
    Mode(s.store.Path(), 0777);
    EXPECT_FALSE(s.manager.RegisterPlugins());
    EXPECT_EQ(s.manager.RegisteredPlugins()->Count(), 0);
    EXPECT_TRUE(LogText(s.manager).contains(QStringLiteral("folder \"%1\" is writable by every user: no plugins are read "
                                                           "from it").arg(QDir::cleanPath(s.store.Path()))))
        << LogText(s.manager).toStdString();
}

// A folder store in such a folder is read, but not the settings files: its modules are refused
// as they are loaded, with the reason where a host sees it (not only in the event log).
TEST(StoreTrust, AFolderStoreInAWorldWritableFolderRefusesItsModulesWhenTheyAreLoaded)
{
    StoreFixture s(StoreKind::Folder);
    const QString module = s.Add(QStringLiteral("Base.bpl"));  // with its .plg file
    Mode(s.plugins.Path(), 0777);
    s.manager.PluginInitSettings()->SetPluginInitMode(pimRegisterAndLoad);
    s.manager.Loaded();
    TkxPluginRegistration *reg = s.manager.RegisteredPlugins()->RegistrationByFileName(QStringLiteral("Base.bpl"));
    ASSERT_TRUE(reg) << LogText(s.manager).toStdString();
    EXPECT_FALSE(reg->GetPackageLoaded());
    EXPECT_EQ(reg->Diagnostics().Refusal, TkxModuleRefusal::UnsafeLocation);
    EXPECT_TRUE(s.errors.join('\n').contains(QStringLiteral("Module \"%1\" is in an unsafe location: folder \"%2\" is "
                                                            "writable by every user")
                                                 .arg(module, QDir::cleanPath(s.plugins.Path()))))
        << s.errors.join('\n').toStdString();
}

// ---- pins in stores ------------------------------------------------------------------------------

struct PinCase {
    StoreKind kind;
    bool right;  // the pin is the module's own hash
};

void PrintTo(const PinCase &c, std::ostream *os) { *os << KindName(c.kind) << (c.right ? "Right" : "Wrong"); }

class StoredPins : public ::testing::TestWithParam<PinCase> {};

TEST_P(StoredPins, ReachTheRegistrationsAndAreChecked)
{
    StoreFixture s(GetParam().kind);
    const QString pin = kxModuleSha256(kSamples + (GetParam().right ? "Base.bpl" : "Hello.bpl"));
    const QString module = s.Add(QStringLiteral("Base.bpl"), pin);
    s.manager.PluginInitSettings()->SetPluginInitMode(pimRegisterAndLoad);
    s.manager.Loaded();
    TkxPluginRegistration *reg = s.manager.RegisteredPlugins()->RegistrationByFileName(QStringLiteral("Base.bpl"));
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->ModuleSha256(), pin);
    if (GetParam().right) {
        EXPECT_EQ(reg->GetPluginState(), psRunning);
    } else {
        EXPECT_FALSE(reg->GetPackageLoaded());
        EXPECT_EQ(reg->Diagnostics().Refusal, TkxModuleRefusal::PinMismatch);
        EXPECT_TRUE(s.errors.join('\n').contains(QStringLiteral("Module \"%1\" does not match its pinned SHA-256").arg(module)));
    }
    // The list a configuration panel shows carries the pin.
    TkxFileInfoList list;
    s.manager.InternalRegisterPluginsFrom(s.manager.PluginInitSettings()->ConfigType(), QString(), {}, true, list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Sha256, pin);
}

INSTANTIATE_TEST_SUITE_P(StoreTrust, StoredPins, ::testing::Values(
    PinCase{StoreKind::Ini, true}, PinCase{StoreKind::Ini, false},
    PinCase{StoreKind::Registry, true}, PinCase{StoreKind::Registry, false},
    PinCase{StoreKind::Folder, true}, PinCase{StoreKind::Folder, false}),
    [](const auto &info) { return std::string(KindName(info.param.kind)) + (info.param.right ? "Right" : "Wrong"); });

// ---- pinning a store -------------------------------------------------------------------------------

class PinningStores : public ::testing::TestWithParam<StoreKind> {};

TEST_P(PinningStores, WritesEveryModulesHashAndAChangedModuleIsThenRefused)
{
    StoreFixture s(GetParam());
    s.Add(QStringLiteral("Base.bpl"));
    const QString hello = s.Add(QStringLiteral("Hello.bpl"));
    const TkxFileInfoList pinned = s.manager.PinStoredModules();
    ASSERT_EQ(pinned.size(), 2);
    EXPECT_EQ(s.manager.RegisteredPlugins()->Count(), 0);  // nothing is loaded or registered
    for (const char *module : {"Base.bpl", "Hello.bpl"}) {
        const QString hash = kxModuleSha256(kSamples + module);
        EXPECT_EQ(s.StoredPin(QString::fromLatin1(module)), hash) << module;
        EXPECT_TRUE(std::any_of(pinned.begin(), pinned.end(), [&](const TkxFileInfo &e) {
            return e.FileName == s.plugins.File(QString::fromLatin1(module)) && e.Sha256 == hash;
        })) << module;
    }

    // Hello's module is replaced by another; Base still loads.
    ASSERT_TRUE(QFile::remove(hello));
    ASSERT_TRUE(QFile::copy(kSamples + "Report.bpl", hello));
    s.manager.PluginInitSettings()->SetPluginInitMode(pimRegisterAndLoad);
    s.manager.Loaded();
    TkxPluginRegistrations *regs = s.manager.RegisteredPlugins();
    ASSERT_TRUE(regs->RegistrationByFileName(QStringLiteral("Base.bpl")));
    EXPECT_EQ(regs->RegistrationByFileName(QStringLiteral("Base.bpl"))->GetPluginState(), psRunning);
    ASSERT_TRUE(regs->RegistrationByFileName(QStringLiteral("Hello.bpl")));
    EXPECT_EQ(regs->RegistrationByFileName(QStringLiteral("Hello.bpl"))->Diagnostics().Refusal,
              TkxModuleRefusal::PinMismatch);
}

TEST_P(PinningStores, AnUnsafeModuleIsNotPinnedAndNothingIsWritten)
{
    StoreFixture s(GetParam());
    s.Add(QStringLiteral("Base.bpl"));
    const QString open = s.Add(QStringLiteral("Hello.bpl"));
    Mode(open, 0666);
    EXPECT_THROW(s.manager.PinStoredModules(), EkxPluginException);
    EXPECT_TRUE(s.StoredPin(QStringLiteral("Base.bpl")).isEmpty());
    // Allowed, it is pinned with a warning.
    s.manager.SetRequireSafeLocations(false);
    EXPECT_EQ(s.manager.PinStoredModules().size(), 2);
    EXPECT_EQ(s.StoredPin(QStringLiteral("Hello.bpl")), kxModuleSha256(open));
    EXPECT_TRUE(LogText(s.manager).contains(QStringLiteral("; it is pinned, as unsafe locations are allowed")));
}

INSTANTIATE_TEST_SUITE_P(StoreTrust, PinningStores,
                         ::testing::Values(StoreKind::Ini, StoreKind::Registry, StoreKind::Folder),
                         [](const auto &info) { return std::string(KindName(info.param)); });

TEST(StoreTrust, PinningNeedsAStoreThatExists)
{
    TkxPluginManager manager;  // cfgCustom: the host registers in code, there is no store
    EXPECT_THROW(manager.PinStoredModules(), EkxPluginException);
    kxtest::TempFolder folder;
    manager.PluginInitSettings()->SetConfigType(cfgIniFile);
    manager.PluginInitSettings()->SetConfigLocation(folder.File(QStringLiteral("missing.ini")));
    EXPECT_THROW(manager.PinStoredModules(), EkxPluginException);
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("missing.ini"))));
}

TEST(StoreTrust, APinInASettingsFileReadsBackAsWritten)
{
    kxtest::TempFolder folder;
    kxSavePluginSettings(ptLibrary, folder.Path(), QStringLiteral("Tool.dll"), QStringLiteral("TTool"), QStringLiteral("d"),
                         QStringLiteral("{id}"), QString(), QString(), QStringLiteral("1.0"), true, false,
                         QStringLiteral("ab12"));
    EXPECT_EQ(kxLoadPluginSettings(folder.Path(), QStringLiteral("Tool.dll")).Sha256, QStringLiteral("ab12"));
    // Without a pin the file is as it always was: no element for it.
    kxSavePluginSettings(ptLibrary, folder.Path(), QStringLiteral("Tool.dll"), QStringLiteral("TTool"), QStringLiteral("d"),
                         QStringLiteral("{id}"), QString(), QString(), QStringLiteral("1.0"), true, false);
    QFile file(folder.File(QStringLiteral("Tool.plg")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("sha256"));
}
