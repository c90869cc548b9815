// Registration stores: the registry emulation, INI files, plugin folders with .plg files, and the
// store reader that merges them with the manager's registrations.

#include "kxIniFile.h"
#include "kxPluginManager.h"
#include "kxPluginSettings.h"
#include "kxRegistry.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sys/wait.h>
#include <unistd.h>

using namespace kx;

namespace {

// Checks that the stores read, write and report problems as the plugin manager needs, working on
// real files in temporary folders. The first tests drive TRegistry and TIniFile directly; the
// later ones prepare a store, configure a TkxPluginManager and read the store through
// InternalRegisterPluginsFrom, or through Loaded for the start-up. A read either fills a
// TkxFileInfoList or also registers what it finds, and its problems are observed through
// exceptions, the event log, OnStoreProblem and OnError. The StoreTest fixture redirects the
// registry for the length of one test, so no hive state passes to the next. Default folder, store
// type and location must be set before a read that relies on them.
QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A temporary registry folder and plugin folder for one test.
class StoreTest : public ::testing::Test {
protected:
    // The registry emulation takes its folder from this variable, so it must be set before a test
    // opens its first key. The hive files then land in registryDir and not in the user's own
    // registry folder.
    void SetUp() override { qputenv("KX_REGISTRY_DIR", registryDir.Path().toUtf8()); }
    void TearDown() override { qunsetenv("KX_REGISTRY_DIR"); }
    // Creates a file that exists but cannot be loaded, since its content is plain text. That is
    // enough for tests that read or register entries without loading them; tests that load plugins
    // copy the sample modules instead.
    QString Module(const QString &name)
    {
        kxtest::WriteFile(plugins.File(name), "module");
        return plugins.File(name);
    }
    // The key is given relative to the store root, so "PLUGIN.A" becomes
    // \Software\Test\Plugins\PLUGIN.A. Tests that read these entries must use the location
    // HKEY_CURRENT_USER\Software\Test\Plugins.
    void WriteEntry(const QString &key, const QList<std::pair<QString, QVariant>> &values)
    {
        kxtest::WriteRegistryValues(QStringLiteral("\\Software\\Test\\Plugins\\") + key, values);
    }
    kxtest::TempFolder registryDir;
    // Path() ends with a separator: the tests append masks such as "*.bpl;*.dll" to it directly.
    kxtest::TempFolder plugins;
};

} // namespace

// ---- registry emulation ---------------------------------------------------------------------------

TEST_F(StoreTest, RegistryKeysAndTypedValuesPersistInAHiveFile)
{
    {
        // The inner scope ends the writing object before the file is examined, so the values
        // checked below come from the hive and not from this object's memory.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Ä Ö\\Sub key"), true));
        reg.WriteString(QStringLiteral("Name with blanks"), QStringLiteral("Grüße \"quoted\" \\ back\nline"));
        reg.WriteInteger(QStringLiteral("Count"), -5);
    }
    const QString hive = TRegistry::HiveFile(HKEY_CURRENT_USER);
    EXPECT_EQ(hive, registryDir.File(QStringLiteral("HKEY_CURRENT_USER.reg")));
    // A negative integer is stored as its 32-bit two's complement in hex: 0x100000000 - 5 =
    // 0xfffffffb.
    EXPECT_TRUE(ReadAll(hive).contains("\"Count\"=dword:fffffffb"));
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKeyReadOnly(QStringLiteral("Software\\Nothing")));
    // Key and value names are found regardless of case, and that includes letters outside ASCII:
    // "ä ö" opens the key created as "Ä Ö".
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\ä ö\\sub KEY")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("name WITH blanks")), QStringLiteral("Grüße \"quoted\" \\ back\nline"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Count")), -5);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Count")), rdInteger);
    // Reading a value as another type raises an error instead of converting, in both directions:
    // the string as a number here, the number as a string below.
    EXPECT_EQ(kxtest::MessageOf<ERegistryException>([&] { reg.ReadInteger(QStringLiteral("Name with blanks")); }),
              QStringLiteral("Invalid data type for 'Name with blanks'"));
    EXPECT_THROW(reg.ReadString(QStringLiteral("Count")), ERegistryException);
    EXPECT_THROW(reg.WriteInteger(QStringLiteral("x"), 1), ERegistryException);  // opened for reading
    // The object was opened for reading, so it has to be closed and opened again with OpenKey
    // before DeleteKey can change anything.
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software"), false));
    // The name comes back in the spelling it was created with, although it was opened in lower
    // case above. The failed attempt to open "Software\Nothing" has left no key behind.
    EXPECT_EQ(reg.GetKeyNames(), QStringList({"Ä Ö"}));
    // The name is relative to the open key, and the key goes together with its subkey "Sub key"
    // and the values in it.
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("Ä Ö")));
    EXPECT_TRUE(reg.GetKeyNames().isEmpty());
    // The other hive is another file.
    TRegistry machine(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(machine.KeyExists(QStringLiteral("Software")));
}

TEST_F(StoreTest, ADamagedHiveIsReportedAndNeverOverwritten)
{
    const QString hive = TRegistry::HiveFile(HKEY_CURRENT_USER);
    // Six kinds of damage: a string without its closing quote, a cut-off key line, content that is
    // no registry text, a key of the other root, a value before any key, and a dword of nine hex
    // digits where eight fit. The literal after \x7f is split because the E that follows is itself
    // a hex digit and would be taken into the escape.
    const QList<QByteArray> damaged = {
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\"Name\"=\"unterminated\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Soft",
        "\x7f" "ELF garbage\x01\x02",
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n",
        "Windows Registry Editor Version 5.00\n\"Orphan\"=dword:1\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S]\n\"N\"=dword:123456789\n"};
    for (const QByteArray &content : damaged) {
        kxtest::WriteFile(hive, content);
        const QString message = kxtest::MessageOf<ERegistryException>([] {
            TRegistry reg;
            // Asking for the key to be created matters: a reader that took the damaged hive for an
            // empty one would now save a new file over it.
            reg.OpenKey(QStringLiteral("Software\\New"), true);
        });
        // Just the start of the message is compared, because the line number differs from case to
        // case.
        EXPECT_TRUE(message.startsWith(QStringLiteral("Registry hive %1 is damaged at line").arg(hive)))
            << message.toStdString();
        // The comparison is byte for byte, so even a harmless-looking rewrite of the damaged file
        // would fail here.
        EXPECT_EQ(ReadAll(hive), content);
    }
}

TEST_F(StoreTest, TwoProcessesWritingOneHiveLoseNoUpdate)
{
    {
        // The key is created and the object destroyed before the fork, so the child inherits no
        // open TRegistry and both processes start from the same hive.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Shared"), true));
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The prefix keeps the value names of the two processes apart, for example "child 7" and
    // "parent 7". No write replaces another, so a missing name can only be a lost update.
    const QString who = child == 0 ? QStringLiteral("child") : QStringLiteral("parent");
    for (int i = 0; i < 60; ++i) {
        // A new object in each round makes every write a separate open, change and save. This
        // gives the two processes 60 chances each to interleave, and a save based on stale content
        // would drop the other side's values.
        TRegistry reg;
        reg.OpenKey(QStringLiteral("Software\\Shared"), true);
        reg.WriteInteger(QStringLiteral("%1 %2").arg(who).arg(i), i);
    }
    // _exit ends the child without running destructors or the rest of the test run, which would
    // otherwise happen a second time in the copied process, including the fixture's clean-up.
    if (child == 0)
        _exit(0);
    int status = 0;
    // The parent must wait before it counts, or values that the child has yet to write would be
    // missing.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\Shared")));
    // 2 processes times 60 values.
    EXPECT_EQ(reg.GetValueNames().size(), 120);
}

// ---- INI files ------------------------------------------------------------------------------------

TEST_F(StoreTest, IniFilesKeepOtherLinesWhenUpdatedInPlace)
{
    const QString file = plugins.File(QStringLiteral("app.ini"));
    kxtest::WriteFile(file, "; settings\n[General]\nName = \"quoted value\" \n\n[plugin.Tool]\n; the tool\nFileName=Tool.bpl\n");
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadSections(), QStringList({"General", "plugin.Tool"}));
    // Section and key names ignore case, and both the quotes and the blank behind them are removed
    // from the value.
    EXPECT_EQ(ini.ReadString(QStringLiteral("GENERAL"), QStringLiteral("name"), QString()), QStringLiteral("quoted value"));
    // A value that is not a number yields the caller's default, here 7.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("General"), QStringLiteral("Name"), 7), 7);
    // The existing line is changed where it stands and keeps its own spelling of the key,
    // "FileName", although the caller writes "filename".
    ini.WriteString(QStringLiteral("PLUGIN.TOOL"), QStringLiteral("filename"), QStringLiteral("Other.bpl"));
    // A key that is new to an existing section is added at the end of that section.
    ini.WriteInteger(QStringLiteral("plugin.Tool"), QStringLiteral("Enabled"), 0);
    ini.WriteString(QStringLiteral("New"), QStringLiteral("Key"), QStringLiteral("ä"));
    // The object is still alive here, so the writes must have reached the file without waiting for
    // its destruction. Comments, blank lines and the blank after the quoted value are expected
    // unchanged, and a new section is set off by an empty line.
    EXPECT_EQ(ReadAll(file), QByteArray("; settings\n[General]\nName = \"quoted value\" \n\n[plugin.Tool]\n; the tool\n"
                                        "FileName=Other.bpl\nEnabled=0\n\n[New]\nKey=ä\n"));
    ini.EraseSection(QStringLiteral("general"));
    EXPECT_EQ(TIniFile(file).ReadSections(), QStringList({"plugin.Tool", "New"}));
    // The length is given because the text holds NUL bytes: without it QByteArray would stop at
    // the first one. The count is 4 for "[a]" and its line break, 2 for "b=" and 2 for the NULs.
    kxtest::WriteFile(file, QByteArray("[a]\nb=\0\0", 8));
    // The braces are needed: TIniFile(file) as a statement would declare a new variable called
    // file instead of opening the path.
    EXPECT_THROW(TIniFile{file}, EIniFileException);
}

// ---- the store reader ----------------------------------------------------------------------------

TEST_F(StoreTest, RegistryRootIsSplitFromTheLocation)
{
    TkxPluginInitSettings settings;
    // Starts with the other root, so the check for HKEY_CURRENT_USER below proves that the call
    // has set it.
    HKEY key = HKEY_LOCAL_MACHINE;
    settings.SetConfigLocation(QStringLiteral("HKEY_CURRENT_USER\\Software\\MyApp\\Plugins"));
    EXPECT_EQ(settings.GetRegistryRoot(key), QString());  // not a registry store
    settings.SetConfigType(cfgRegistry);
    // The root name is cut off and a closing backslash is added, so that entry names can be
    // appended directly. The next location already ends with one, and it is not doubled.
    EXPECT_EQ(settings.GetRegistryRoot(key), QStringLiteral("Software\\MyApp\\Plugins\\"));
    EXPECT_EQ(key, HKEY_CURRENT_USER);
    settings.SetConfigLocation(QStringLiteral("hkey_local_machine\\X\\"));
    EXPECT_EQ(settings.GetRegistryRoot(key), QStringLiteral("X\\"));
    EXPECT_EQ(key, HKEY_LOCAL_MACHINE);
    settings.SetConfigLocation(QStringLiteral("HKEY_CLASSES_ROOT\\X"));
    // A root other than the two supported ones gives an empty path, the same answer as for a store
    // that is not a registry store.
    EXPECT_EQ(settings.GetRegistryRoot(key), QString());
}

TEST_F(StoreTest, RegistryEntriesFollowTheLayout)
{
    Module(QStringLiteral("A.bpl"));
    Module(QStringLiteral("B.dll"));
    Module(QStringLiteral("C.bpl"));
    // The blanks around the file name must be trimmed for the module to be found, and the type
    // name is given as "DLL" to be read as ptLibrary.
    WriteEntry(QStringLiteral("PLUGIN.A"), {{"FileName", " A.bpl "}, {"Enabled", 2}, {"Mandatory", 1}, {"PluginType", "DLL"}});
    WriteEntry(QStringLiteral("plugin.B"), {{"FileName", plugins.File("B.dll")}, {"PluginType", "auto"},
                                           {"Description", "Bee"}, {"Author", "me"}, {"Version", "2.0"}});
    // This entry and the next two must be left out for different reasons: a key name without the
    // "PLUGIN." prefix, a module that does not exist, and no FileName at all. That leaves two of
    // the five entries.
    WriteEntry(QStringLiteral("Other"), {{"FileName", "C.bpl"}});
    WriteEntry(QStringLiteral("PLUGIN.Gone"), {{"FileName", "Gone.bpl"}});
    WriteEntry(QStringLiteral("PLUGIN.NoFile"), {{"Description", "x"}});
    TkxPluginManager manager;
    manager.PluginInitSettings()->SetDefaultPluginLocation(plugins.Path());
    manager.PluginInitSettings()->SetConfigType(cfgRegistry);
    manager.PluginInitSettings()->SetConfigLocation(QStringLiteral("HKEY_CURRENT_USER\\Software\\Test\\Plugins"));
    TkxFileInfoList list;
    // An empty location means the configured one, set just above.
    EXPECT_TRUE(manager.InternalRegisterPluginsFrom(cfgRegistry, QString(), {rmEnabled}, true, list));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].FileName, plugins.File("A.bpl"));  // a bare name lies in the default folder
    EXPECT_FALSE(list[0].Enabled);                        // only exactly 1 enables
    EXPECT_TRUE(list[0].Mandatory);
    EXPECT_EQ(list[0].PliginType, ptLibrary);
    // An entry without a description shows its file name.
    EXPECT_EQ(list[0].Description, QStringLiteral("A.bpl"));
    EXPECT_EQ(list[1].PliginType, ptAutoDetect);
    EXPECT_TRUE(list[1].Enabled);
    EXPECT_EQ(list[1].Description, QStringLiteral("Bee"));
    EXPECT_EQ(list[1].Version, QStringLiteral("2.0"));
    EXPECT_EQ(manager.RegisteredPlugins()->Count(), 0);  // list-only

    // A value of the wrong kind reaches the caller.
    WriteEntry(QStringLiteral("PLUGIN.A"), {{"Enabled", "yes"}});
    // Enabled now holds a string where an integer is expected. Unlike the INI store, which falls
    // back to a default for such text, the registry store lets the type error through.
    EXPECT_THROW(manager.InternalRegisterPluginsFrom(cfgRegistry, QString(), {rmEnabled}, true, list), ERegistryException);
    // An unknown root or a path that cannot be opened reads nothing.
    EXPECT_FALSE(manager.InternalRegisterPluginsFrom(cfgRegistry, QStringLiteral("HKEY_CLASSES_ROOT\\X"), {}, true, list));
    // A valid root with a missing key still counts as read and returns true, while the unknown
    // root above returns false.
    EXPECT_TRUE(manager.InternalRegisterPluginsFrom(cfgRegistry, QStringLiteral("HKEY_CURRENT_USER\\No\\Such"), {}, true, list));
    // The list was filled by the first read, so being empty now shows that a read replaces its
    // content and does not append.
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(StoreTest, IniEntriesFollowTheLayout)
{
    Module(QStringLiteral("Tool.bpl"));
    Module(QStringLiteral("Lib.bpl"));
    // The section [Tool] has no "plugin." prefix and is skipped, although its module exists. The
    // prefix itself is accepted in either case.
    kxtest::WriteFile(plugins.File(QStringLiteral("store.ini")),
                      "[plugin.Tool]\nFileName=Tool.bpl\nEnabled=2\n\n[Tool]\nFileName=Tool.bpl\n\n"
                      "[PLUGIN.Lib]\nFileName=Lib.bpl\nPluginType=DLL\nEnabled=abc\nMandatory=x\n");
    TkxPluginManager manager;
    manager.PluginInitSettings()->SetDefaultPluginLocation(plugins.Path());
    TkxFileInfoList list;
    EXPECT_FALSE(manager.InternalRegisterPluginsFrom(cfgIniFile, QStringLiteral("missing.ini"), {}, true, list));
    // A relative INI file name is looked up in the default plugin folder, which is where store.ini
    // was written.
    EXPECT_TRUE(manager.InternalRegisterPluginsFrom(cfgIniFile, QStringLiteral("store.ini"), {}, true, list));
    ASSERT_EQ(list.size(), 2);
    // Enabled=2 is a number but not 1, so it disables the entry, as in the registry store.
    EXPECT_FALSE(list[0].Enabled);
    EXPECT_TRUE(list[1].Enabled);     // not a number: counts as 1
    EXPECT_FALSE(list[1].Mandatory);  // not a number: counts as 0
    EXPECT_EQ(list[1].PliginType, ptLibrary);
}

TEST_F(StoreTest, FolderStoreReadsModulesWithTheirSettingsFiles)
{
    Module(QStringLiteral("a.bpl"));
    Module(QStringLiteral("b.dll"));
    Module(QStringLiteral("c.txt"));
    // Writes a.plg next to the module. The other module, b.dll, gets no such file, to show the
    // defaults side by side.
    kxSavePluginSettings(ptLibrary, plugins.Path(), QStringLiteral("a.bpl"), QStringLiteral("TA"), QStringLiteral("Plugin a=1"),
                         QStringLiteral("{A}"), QString(), QStringLiteral("me"), QStringLiteral("3.0"), true, true);
    TkxPluginManager manager;
    // The location is a folder followed by file masks separated by semicolons; c.txt matches
    // neither mask and stays out.
    manager.PluginInitSettings()->SetDefaultPluginLocation(plugins.Path() + QStringLiteral("*.bpl;*.dll"));
    TkxFileInfoList list;
    EXPECT_FALSE(manager.InternalRegisterPluginsFrom(cfgFolder, QString(), {}, true, list));  // the folder store sets no result
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].FileName, plugins.File("a.bpl"));
    EXPECT_EQ(list[0].PliginType, ptLibrary);
    // The "=" in the saved description comes back as a blank.
    EXPECT_EQ(list[0].Description, QStringLiteral("Plugin a 1"));
    EXPECT_TRUE(list[0].Mandatory);
    EXPECT_EQ(list[1].FileName, plugins.File("b.dll"));
    EXPECT_EQ(list[1].PliginType, ptPackage);  // no settings file: the reader's defaults
    EXPECT_EQ(list[1].Description, QStringLiteral("b.dll"));
}

TEST_F(StoreTest, SettingsFilesRoundTripAndRefuseBadContent)
{
    // The save normalises its input: the folder in "/any/Tool" is dropped, the missing extension
    // becomes .bpl, and ptAutoDetect is written as Package. The settings file takes the module's
    // base name, giving Tool.plg.
    kxSavePluginSettings(ptAutoDetect, plugins.Path(), QStringLiteral("/any/Tool"), QStringLiteral("TTool"),
                         QStringLiteral("Ein Werkzeug ä=ö"), QStringLiteral("{T}"), QStringLiteral("sub"),
                         QStringLiteral("Jürgen"), QStringLiteral("1.5"), false, true);
    const QByteArray xml = ReadAll(plugins.File("Tool.plg"));
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\"?>\n<configuration>\n  <plugin>\n    <filetype>Package</filetype>\n"
                               "    <file>Tool.bpl</file>"))
        << xml.toStdString();
    const TkxPluginSettings s = kxLoadPluginSettings(plugins.Path(), QStringLiteral("Tool.bpl"));
    EXPECT_EQ(s.PluginType, ptPackage);
    EXPECT_EQ(s.Description, QStringLiteral("Ein Werkzeug ä ö"));
    EXPECT_EQ(s.Author, QStringLiteral("Jürgen"));
    EXPECT_FALSE(s.Enabled);
    EXPECT_TRUE(s.Mandatory);
    // A module without a settings file is no error: the load returns defaults, with the file name
    // as description.
    const TkxPluginSettings defaults = kxLoadPluginSettings(plugins.Path(), QStringLiteral("None.bpl"));
    EXPECT_EQ(defaults.Description, QStringLiteral("None.bpl"));
    EXPECT_TRUE(defaults.Enabled);
    EXPECT_EQ(defaults.Version, QStringLiteral("1.0"));

    // XML that breaks off is a read error, while well-formed XML with a value that is no Boolean,
    // as in Odd.plg below, is a conversion error.
    kxtest::WriteFile(plugins.File("Bad.plg"), "<configuration><plugin><enabled>-1</enabled>");
    EXPECT_THROW(kxLoadPluginSettings(plugins.Path(), QStringLiteral("Bad.bpl")), EReadError);
    kxtest::WriteFile(plugins.File("Odd.plg"), "<configuration><plugin><enabled>perhaps</enabled></plugin></configuration>");
    EXPECT_THROW(kxLoadPluginSettings(plugins.Path(), QStringLiteral("Odd.bpl")), EConvertError);
    // Under another root element the settings are not picked up, so the type stays at the default
    // ptPackage although the file says Library.
    kxtest::WriteFile(plugins.File("Other.plg"), "<settings><plugin><filetype>Library</filetype></plugin></settings>");
    EXPECT_EQ(kxLoadPluginSettings(plugins.Path(), QStringLiteral("Other.bpl")).PluginType, ptPackage);
    // A folder that cannot be written raises and leaves nothing half-written.
    EXPECT_THROW(kxSavePluginSettings(ptPackage, QStringLiteral("/proc/"), QStringLiteral("x.bpl"), {}, {}, {}, {}, {}, {},
                                      true, false),
                 EOSError);
}

TEST_F(StoreTest, MergeMarksRegisteredEntriesAndAddsTheOthers)
{
    Module(QStringLiteral("a.bpl"));
    TkxPluginManager manager;
    manager.PluginInitSettings()->SetDefaultPluginLocation(plugins.Path());
    TkxPluginRegistration *a = manager.RegisteredPlugins()->Add();
    // Differs from the module on disk in folder and case. It must still be matched with a.bpl, so
    // the comparison uses the bare file name and ignores case.
    a->SetFileName(QStringLiteral("/elsewhere/A.BPL"));
    a->SetDesignTimePlugin(false);
    TkxPluginRegistration *x = manager.RegisteredPlugins()->Add();
    // The plugin folder has no x.dll, so this registration can reach the list only through the
    // merge, as an added entry.
    x->SetFileName(QStringLiteral("/p/x.dll"));
    x->SetPluginAuthor(QStringLiteral("me"));
    TkxFileInfoList list;
    manager.InternalRegisterPluginsFrom(cfgFolder, QString(), {}, true, list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0].Registered);
    // Taken from the registration, where it was switched off; the untouched registration of x.dll
    // reports true below.
    EXPECT_FALSE(list[0].DesignTimePlugin);
    EXPECT_EQ(list[1].FileName, QStringLiteral("/p/x.dll"));
    EXPECT_TRUE(list[1].Registered);
    EXPECT_TRUE(list[1].DesignTimePlugin);
    EXPECT_EQ(list[1].PliginType, ptLibrary);
    EXPECT_EQ(list[1].Author, QStringLiteral("me"));
}

TEST_F(StoreTest, AFailingEntryStopsTheLaterRegistrations)
{
    for (const char *name : {"A.bpl", "B.bpl", "C.bpl"})
        QFile::copy(QStringLiteral(KX_SAMPLE_PLUGIN_DIR "/Base.bpl"), plugins.File(QString::fromLatin1(name)));
    // QFile::copy does not overwrite an existing file, so the replacement is copied under another
    // name, the good B.bpl is removed, and the copy is renamed into its place.
    QFile::copy(QStringLiteral(KX_FIXTURE_DIR "/NotAModule.bpl"), plugins.File("B.bpl.broken"));
    QFile::remove(plugins.File("B.bpl"));
    QFile::rename(plugins.File("B.bpl.broken"), plugins.File("B.bpl"));
    kxtest::WriteFile(plugins.File("store.ini"),
                      "[PLUGIN.A]\nFileName=A.bpl\n[PLUGIN.B]\nFileName=B.bpl\n[PLUGIN.C]\nFileName=C.bpl\n");
    TkxPluginManager manager;
    manager.SetUnregisterDelay(0);
    manager.PluginInitSettings()->SetDefaultPluginLocation(plugins.Path());
    QStringList errors;
    // Clearing raise keeps the error from being thrown on, so the call below reports the failure
    // through its result and the state left behind can be checked.
    manager.OnError = [&](TObject *, const std::exception &, const QString &text, bool &raise) {
        errors.append(text);
        raise = false;
    };
    // Registering creates the plugins; B's module cannot load, so its registration fails.
    EXPECT_FALSE(manager.RegisterPluginsFromIniFile(QStringLiteral("store.ini"), {rmEnabled, rmAutoCreate}));
    ASSERT_EQ(manager.RegisteredPlugins()->Count(), 2);  // A, and B whose loading failed
    EXPECT_TRUE(manager.RegisteredPlugins()->Items(0)->GetPluginLoaded());
    EXPECT_FALSE(manager.RegisteredPlugins()->Items(1)->GetPackageLoaded());
    // C.bpl is a good module listed after B, so its absence shows that the run stopped at the
    // failure. What was registered before it stays, including the failed entry itself.
    EXPECT_FALSE(manager.RegisteredPlugins()->RegistrationByFileName(QStringLiteral("C.bpl")));
    EXPECT_FALSE(errors.isEmpty());
}

TEST_F(StoreTest, StartUpReadsTheConfiguredStore)
{
    for (const char *name : {"Base.bpl", "Hello.bpl", "Calc.dll"})
        QFile::copy(QStringLiteral(KX_SAMPLE_PLUGIN_DIR "/") + QString::fromLatin1(name),
                    plugins.File(QString::fromLatin1(name)));
    kxtest::WriteFile(plugins.File("store.ini"),
                      "[PLUGIN.Hello]\nFileName=Hello.bpl\n[PLUGIN.Base]\nFileName=Base.bpl\n"
                      "[PLUGIN.Calc]\nFileName=Calc.dll\nPluginType=dll\n");
    TkxPluginManager manager;
    manager.PluginInitSettings()->SetDefaultPluginLocation(plugins.Path());
    manager.PluginInitSettings()->SetConfigType(cfgIniFile);
    manager.PluginInitSettings()->SetConfigLocation(QStringLiteral("store.ini"));
    manager.PluginInitSettings()->SetPluginInitMode(pimRegisterAndLoad);
    // Loaded acts on the init settings, so store type, location and mode have to be in place
    // before it is called.
    manager.Loaded();
    EXPECT_EQ(manager.GetLoadedPluginList(true)->Count(), 3);
    EXPECT_FALSE(manager.RegisteredPlugins()->Items(0)->DesignTimePlugin());
}

// ---- what the reader makes of damaged, missing and relative locations -------------------------

namespace {

// The lines of the manager's event log.
QString LogText(const TkxPluginManager &manager)
{
    return manager.GetPluginEventLog()->Snapshot().join(QLatin1Char('\n'));
}

} // namespace

TEST_F(StoreTest, ADamagedSettingsFileLeavesOnlyItsModuleOut)
{
    const struct {
        const char *name;
        QByteArray settings;
        const char *reason;  // part of the logged reason
    } damaged[] = {
        {"UnterminatedXml", "<configuration><plugin><enabled>-1</enabled>", "Bad.plg: "},
        {"NotABoolean", "<configuration><plugin><enabled>perhaps</enabled></plugin></configuration>", "perhaps"},
    };
    // Calc.plg is copied too, because the folder store reads a module without a settings file as
    // ptPackage.
    for (const char *name : {"Base.bpl", "Hello.bpl", "Calc.dll", "Calc.plg"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_SAMPLE_PLUGIN_DIR "/") + QString::fromLatin1(name),
                                plugins.File(QString::fromLatin1(name))));
    // Bad.bpl is a copy of a module that loads, so nothing but its settings file can keep it out.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KX_SAMPLE_PLUGIN_DIR "/Base.bpl"), plugins.File("Bad.bpl")));
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.name);
        kxtest::WriteFile(plugins.File("Bad.plg"), c.settings);
        TkxPluginManager manager;
        manager.SetUnregisterDelay(0);
        manager.PluginInitSettings()->SetConfigType(cfgFolder);
        manager.PluginInitSettings()->SetDefaultPluginLocation(plugins.Path() + QStringLiteral("*.bpl;*.dll"));
        manager.PluginInitSettings()->SetPluginInitMode(pimRegisterAndLoad);

        // The configuration panel's list, and the start-up.
        TkxFileInfoList list;
        // Calling kxLoadPluginSettings on such a file throws. Here the error must stay with the
        // one module, leaving Base, Hello and Calc out of the four modules in the folder.
        ASSERT_NO_THROW(manager.InternalRegisterPluginsFrom(cfgFolder, QString(), {}, true, list));
        EXPECT_EQ(list.size(), 3);
        ASSERT_NO_THROW(manager.Loaded());
        EXPECT_EQ(manager.RegisteredPlugins()->Count(), 3);
        EXPECT_EQ(manager.GetLoadedPluginList(true)->Count(), 3);
        EXPECT_FALSE(manager.RegisteredPlugins()->RegistrationByFileName(QStringLiteral("Bad.bpl")));
        const QString log = LogText(manager);
        // The log has to name both the module and its settings file with full paths; the reason
        // that follows depends on the kind of damage and is checked separately.
        EXPECT_TRUE(log.contains(QStringLiteral("Module \"%1\" is left out: its settings file \"%2\" cannot be read: ")
                                     .arg(plugins.File("Bad.bpl"), plugins.File("Bad.plg"))))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QLatin1String(c.reason))) << log.toStdString();
    }
}

TEST_F(StoreTest, AStoreLocationThatDoesNotExistIsLogged)
{
    // Both existing stores hold just an entry without the plugin prefix. They read as empty, like
    // the missing ones, so the log alone tells the two situations apart.
    kxtest::WriteFile(plugins.File("store.ini"), "[Other]\nKey=1\n");
    kxtest::WriteRegistryValues(QStringLiteral("\\Software\\Test\\Plugins\\Other"), {{"Key", 1}});
    // "@" stands for the plugin folder, whose path is known only at run time, and is replaced
    // before the comparison.
    const struct {
        TkxConfigType type;
        QString location;
        const char *logged;  // "" when the location exists
    } cases[] = {
        {cfgFolder, plugins.File("gone/*.bpl"), "Plugin folder \"@gone/\" does not exist"},
        {cfgIniFile, plugins.File("gone.ini"), "INI file \"@gone.ini\" does not exist"},
        {cfgIniFile, QStringLiteral("gone.ini"), "INI file \"@gone.ini\" does not exist"},
        {cfgRegistry, QStringLiteral("HKEY_CURRENT_USER\\Software\\Gone"),
         "Registry key \"HKEY_CURRENT_USER\\Software\\Gone\" does not exist"},
        {cfgRegistry, QStringLiteral("HKEY_CLASSES_ROOT\\Software\\Test"),
         "Registry store \"HKEY_CLASSES_ROOT\\Software\\Test\" names no key below HKEY_CURRENT_USER or "
         "HKEY_LOCAL_MACHINE"},
        {cfgFolder, plugins.File("*.bpl"), ""},
        {cfgIniFile, QStringLiteral("store.ini"), ""},
        {cfgRegistry, QStringLiteral("HKEY_CURRENT_USER\\Software\\Test\\Plugins"), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        TkxPluginManager manager;
        // The host hears of each problem, with the text the log gets.
        QStringList heard;
        manager.OnStoreProblem = [&](TObject *sender, const QString &text) {
            EXPECT_EQ(sender, &manager);
            heard << text;
        };
        manager.PluginInitSettings()->SetDefaultPluginLocation(plugins.Path());
        manager.PluginInitSettings()->SetConfigType(c.type);
        // Read directly, and as the configured store.
        for (const QString &location : {c.location, QString()}) {
            // The folder store takes its configured location from the default plugin location, the
            // other two from the config location.
            if (c.type == cfgFolder)
                manager.PluginInitSettings()->SetDefaultPluginLocation(c.location);
            else
                manager.PluginInitSettings()->SetConfigLocation(c.location);
            TkxFileInfoList list;
            manager.InternalRegisterPluginsFrom(c.type, location, {}, true, list);
            EXPECT_TRUE(list.isEmpty());
            const QStringList log = manager.GetPluginEventLog()->Snapshot();
            // The manager is shared by both rounds, so the two lists grow together: one call of
            // the handler for each log entry.
            ASSERT_EQ(heard.size(), log.size());
            if (!*c.logged) {
                EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
                continue;
            }
            // Stops here when nothing was logged, because last() on an empty list is not allowed.
            ASSERT_FALSE(log.isEmpty());
            EXPECT_TRUE(log.last().contains(QString::fromUtf8(c.logged).replace(QLatin1Char('@'), plugins.Path())))
                << log.last().toStdString();
            // A log line carries further fields before the message, with "~" in front of the text;
            // the handler receives the bare text.
            EXPECT_TRUE(log.last().endsWith(QLatin1Char('~') + heard.last())) << heard.last().toStdString();
        }
    }
}

TEST_F(StoreTest, AnEntryWhoseModuleIsGoneIsReportedWhenRegistering)
{
    Module("here.bpl");
    // Of the four modules only here.bpl exists. The entry "off" is disabled, so its missing module
    // is not worth a report, while "text" counts as enabled because text that is no number reads
    // as 1.
    kxtest::WriteFile(plugins.File("store.ini"), "[PLUGIN.here]\nFileName=here.bpl\n[PLUGIN.gone]\nFileName=gone.bpl\n"
                                                 "[PLUGIN.off]\nFileName=off.bpl\nEnabled=0\n"
                                                 "[PLUGIN.text]\nFileName=text.bpl\nEnabled=yes\n");
    WriteEntry("PLUGIN.here", {{"FileName", "here.bpl"}});
    WriteEntry("PLUGIN.gone", {{"FileName", "gone.bpl"}});
    WriteEntry("PLUGIN.off", {{"FileName", "off.bpl"}, {"Enabled", 0}});
    // A value of the wrong kind in an entry that is left out does not make the read fail.
    WriteEntry("PLUGIN.text", {{"FileName", "text.bpl"}, {"Enabled", "yes"}});
    // The stores differ for PLUGIN.text: the INI store reports it, but in the registry its Enabled
    // value has the wrong kind, so the entry is left out without a report.
    const struct {
        TkxConfigType type;
        QString location;
        QStringList reported;  // "@" is the plugin folder
    } stores[] = {
        {cfgIniFile, plugins.File("store.ini"),
         {"Store entry [PLUGIN.gone] of @store.ini names the module \"@gone.bpl\", which does not exist: it is not registered",
          "Store entry [PLUGIN.text] of @store.ini names the module \"@text.bpl\", which does not exist: it is not registered"}},
        {cfgRegistry, QStringLiteral("HKEY_CURRENT_USER\\Software\\Test\\Plugins"),
         {"Store entry PLUGIN.gone of HKEY_CURRENT_USER\\Software\\Test\\Plugins names the module \"@gone.bpl\", which "
          "does not exist: it is not registered"}},
    };
    for (const auto &store : stores) {
        SCOPED_TRACE(store.location.toStdString());
        QStringList expected;
        for (const QString &line : store.reported)
            expected << QString(line).replace(QLatin1Char('@'), plugins.Path());
        // A new manager for each pass keeps log, handler and registrations of the two modes apart.
        for (const bool listOnly : {true, false}) {
            TkxPluginManager manager;
            manager.PluginInitSettings()->SetDefaultPluginLocation(plugins.Path());
            QStringList heard;
            manager.OnStoreProblem = [&](TObject *, const QString &text) { heard << text; };
            TkxFileInfoList list;
            // Entries with missing modules do not turn the result into a failure, in either mode.
            EXPECT_TRUE(manager.InternalRegisterPluginsFrom(store.type, store.location, {}, listOnly, list));
            ASSERT_EQ(list.size(), 1);
            EXPECT_EQ(list[0].FileName, plugins.File("here.bpl"));
            // A list leaves such entries out without a word; registering says why they are not.
            EXPECT_EQ(heard, listOnly ? QStringList() : expected);
            EXPECT_EQ(manager.GetPluginEventLog()->Snapshot().size(), heard.size());
            EXPECT_EQ(manager.RegisteredPlugins()->Count(), listOnly ? 0 : 1);
        }
    }
}

TEST_F(StoreTest, RelativeModuleFoldersLieInTheDefaultPluginFolder)
{
    // The default plugin folder is plugins/app/. The process runs in another folder that has
    // decoy modules at the same relative paths.
    const QString defaultFolder = plugins.File("app/");
    for (const char *name : {"app/sub/a.bpl", "x/b.bpl", "app/c.bpl"})
        Module(QString::fromLatin1(name));
    kxtest::TempFolder elsewhere;
    // These are the files a lookup relative to the current folder would find. With them in place,
    // a wrong base folder yields an existing but different file instead of a missing entry.
    for (const char *name : {"cwd/sub/a.bpl", "x/b.bpl", "cwd/{DEFAULT}/c.bpl"})
        kxtest::WriteFile(elsewhere.File(QString::fromLatin1(name)), "decoy");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.File("cwd")));
    // The current folder belongs to the whole process and must be restored even when an ASSERT
    // leaves the test early. Being declared after elsewhere, the guard runs before that folder
    // object is destroyed.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

    // Three forms of a relative name: below the default folder, beside it through "..", and with
    // the {DEFAULT} placeholder, which stands for that folder.
    const QStringList stored = {"sub/a.bpl", "../x/b.bpl", "{DEFAULT}/c.bpl"};
    const QStringList meant = {plugins.File("app/sub/a.bpl"), plugins.File("x/b.bpl"), plugins.File("app/c.bpl")};
    QByteArray ini;
    for (int i = 0; i < stored.size(); ++i) {
        // Numbering the entries keeps them in the order of stored, so that index i of the result
        // can be compared with meant[i].
        ini += "[PLUGIN." + QByteArray::number(i) + "]\nFileName=" + stored[i].toUtf8() + "\n";
        WriteEntry(QStringLiteral("PLUGIN.%1").arg(i), {{"FileName", stored[i]}});
    }
    kxtest::WriteFile(plugins.File("store.ini"), ini);
    const QPair<TkxConfigType, QString> stores[] = {{cfgIniFile, plugins.File("store.ini")},
                                                    {cfgRegistry, "HKEY_CURRENT_USER\\Software\\Test\\Plugins"}};
    for (const auto &[type, location] : stores) {
        SCOPED_TRACE(location.toStdString());
        TkxPluginManager manager;
        manager.PluginInitSettings()->SetDefaultPluginLocation(defaultFolder);
        TkxFileInfoList list;
        manager.InternalRegisterPluginsFrom(type, location, {}, true, list);
        ASSERT_EQ(list.size(), meant.size());
        // Canonical paths are compared because the reader may leave ".." in a name: app/../x/b.bpl
        // and x/b.bpl are the same file.
        for (int i = 0; i < meant.size(); ++i)
            EXPECT_EQ(QFileInfo(list[i].FileName).canonicalFilePath(), QFileInfo(meant[i]).canonicalFilePath())
                << list[i].FileName.toStdString();
        // Registered, they name the same files.
        EXPECT_TRUE(manager.InternalRegisterPluginsFrom(type, location, {}, false, list));
        // The registrations are compared through GetFullFileName, the resolved path, so a name
        // that is stored relative must resolve against the default folder here as well.
        ASSERT_EQ(manager.RegisteredPlugins()->Count(), meant.size());
        for (int i = 0; i < meant.size(); ++i)
            EXPECT_EQ(QFileInfo(manager.RegisteredPlugins()->Items(i)->GetFullFileName()).canonicalFilePath(),
                      QFileInfo(meant[i]).canonicalFilePath());
    }
}
