// LibPathSetup: the command line, path-list editing, the registry edits per IDE version, and the
// CMake user package registry.

#include "kxLibPathSetup.h"

#include "kxFaultyFolder.h"
#include "kxRegistry.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <tuple>

using namespace kx;
using namespace kx::libpathsetup;
using namespace kxtest;

namespace {

// Every case goes straight through EditPathList without a registry, so the expected texts show its
// exact treatment of ";" and of letter case.
TEST(LibPathSetup, PathListEditing)
{
    struct Case {
        const char *list, *entry;
        bool add;
        const char *result;
    };
    // Adding "C" to "A;B;" first gives "A;B;;C", and the doubled ";" is then collapsed. Adding to
    // an empty list gives ";C", which loses its leading ";". Removing "c" from "C;A;C" takes out
    // both copies, as the comparison ignores case.
    const Case cases[] = {
        {"A;B", "C", true, "A;B;C"},
        {"", "C", true, "C"},
        {"A;C;B", "C", false, "A;B"},
        {"A;C", "C", false, "A"},
        {"C", "C", false, ""},
        {"A;b;C", "B", true, "A;b;C"},        // present in another case
        {"A;b;C", "B", false, "A;C"},
        {"A;B;", "C", true, "A;B;C"},
        {";A;B;", "C", false, "A;B"},         // untouched but for one leading and trailing ";"
        {"/x/Lib/D7Extra;A", "/x/Lib/D7", true, "/x/Lib/D7Extra;A;/x/Lib/D7"}, // whole entries only
        {"/x/Lib/D7Extra;A", "/x/Lib/D7", false, "/x/Lib/D7Extra;A"},
        {"C;A;C", "c", false, "A"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EditPathList(QString::fromLatin1(c.list), QString::fromLatin1(c.entry), c.add), QLatin1String(c.result))
            << c.list << (c.add ? " + " : " - ") << c.entry;
}

// Covers how arguments override the defaults: what is not mentioned keeps its default, and where
// arguments contradict each other the last one wins.
TEST(LibPathSetup, CommandLine)
{
    struct Case {
        QStringList args;
        bool action, reg;
        // The digits come out in row order, not in command-line order: "/D13", "/D5", "/D8" sets
        // bits 7 and 0 and gives "07", since no row has the switch "/D8".
        const char *rows; // selected rows as digits
        const char *folder;
    };
    // A lone "/REGISTER" is ignored because ParseCommandLine reads nothing from fewer than two
    // arguments. In the quoted Windows path the quotes go first and the final backslash after
    // them, so the folder ends in "KX".
    const Case cases[] = {
        {{"/REGISTER"}, false, false, "", "/tool"},
        {{"/register", "/d7"}, true, true, "2", "/tool"},
        {{"/REGISTER", "/D7", "/UNREGISTER"}, true, false, "2", "/tool"},
        {{"/D13", "/D5", "/REGISTER", "/D8", "extra"}, true, true, "07", "/tool"},
        {{"/REGISTER", "/PATH:\"/opt/kx host/\""}, true, true, "", "/opt/kx host"},
        {{"/REGISTER", "/path:\"C:\\Program Files\\KX\\\"", "/Path:/second"}, true, true, "", "/second"},
        {{"/UNREGISTER", "/PATH:\"C:\\Program Files\\KX\\\""}, true, false, "", "C:\\Program Files\\KX"},
    };
    TSettings defaults;
    defaults.InstallFolder = QStringLiteral("/tool");
    for (const Case &c : cases) {
        const TSettings s = ParseCommandLine(c.args, defaults);
        EXPECT_EQ(s.ActionPresent, c.action) << c.args.join(' ').toStdString();
        EXPECT_EQ(s.Register, c.reg) << c.args.join(' ').toStdString();
        std::string rows;
        for (int r = 0; r < kRowCount; ++r)
            if (s.Rows.test(r))
                rows += char('0' + r);
        EXPECT_EQ(rows, c.rows) << c.args.join(' ').toStdString();
        EXPECT_EQ(s.InstallFolder, QLatin1String(c.folder));
    }
}

// Pins one complete row cell by cell, then the switch of each row. The row numbers matter because
// the selection bits and ProcessRow use them as indexes.
TEST(LibPathSetup, VersionTableRowForDelphi7)
{
    const TVersionRow &row = VersionTable()[2];
    // The cells are compared by position, so this list has to follow the order of the column
    // constants. The "%s" stays unexpanded in the table and is filled in only when a row is
    // processed.
    const QStringList expected = {
        "/D7", "%s/VCL/KX Plugin Host/Lib/Delphi7", "%s/VCL/KX Plugin Host/Source",
        "Kex Moor Plugin Host - DesignTime Package", "%s/VCL/KX Plugin Host/Lib/Delphi7/kxPluginHostD7dcl.bpl",
        "%s/VCL/Common Files/Lib/Delphi7", "%s/VCL/Common Files/Source", "%s/kxCommonD7.bpl",
        "Kex Moor Common Library", "%s/VCL/Common Files/Lib/Delphi7/kxCommonD7dcl.bpl",
        "Kex Moor Common Library - DesignTime Package", "Software\\Borland\\Delphi\\7.0\\Library",
        "Software\\Borland\\Delphi\\7.0\\Known Packages"};
    EXPECT_EQ(QStringList(row.begin(), row.end()), expected);
    // Needs an entry for each row up to kRowCount, because the loop below indexes it by row
    // number.
    const char *switches[] = {"/D5", "/D6", "/D7", "/D9", "/D10", "/D11", "/D12", "/D13"};
    for (int r = 0; r < kRowCount; ++r)
        EXPECT_EQ(VersionTable()[r][cSwitch], QLatin1String(switches[r]));
    // Row 0 is built without a common package, and its empty cells are what make the registry code
    // skip that part.
    EXPECT_TRUE(VersionTable()[0][cCommonPackage].isEmpty());
    EXPECT_EQ(VersionTable()[7][cLibraryKey], "Software\\CodeGear\\BDS\\7.0\\Library");
}

// Keeps the registry edits inside a temporary folder. GoogleTest builds a new fixture object for
// each test, so each starts with its own registry and home folder.
class LibPathRegistry : public ::testing::Test {
protected:
    // The variable belongs to the whole process, so TearDown has to remove it again or later tests
    // would inherit a folder that belonged to this one.
    void SetUp() override { qputenv("KX_REGISTRY_DIR", registryDir.Path().toUtf8()); }
    void TearDown() override { qunsetenv("KX_REGISTRY_DIR"); }

    // Imitates an installed IDE: a Library key with both path values and a Known Packages key
    // without values. Both keys must exist beforehand, since the code under test opens them
    // without creating them.
    static void Ide(const QString &base, const QString &search, const QString &browsing)
    {
        WriteRegistryValues(base + "\\Library", {{"Search Path", search}, {"Browsing Path", browsing}});
        TRegistry reg(HKEY_CURRENT_USER);
        // A failed ASSERT leaves only this helper, not the calling test, and it compiles only
        // because the helper returns void.
        ASSERT_TRUE(reg.OpenKey(base + "\\Known Packages", true));
    }
    static QString Value(const QString &key, const QString &name)
    {
        TRegistry reg(HKEY_CURRENT_USER);
        return reg.OpenKeyReadOnly(key) && reg.ValueExists(name) ? reg.ReadString(name) : QStringLiteral("<none>");
    }
    // The raw bytes of the registry file, for comparing the whole state before and after a run. A
    // file that cannot be opened reads as empty.
    QByteArray Hive() const
    {
        QFile f(TRegistry::HiveFile(HKEY_CURRENT_USER));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Takes the same route as a command line, parsing first and then Run, but within the test
    // process. The system folder is fixed here because no switch sets it, and an EOSError from Run
    // passes on to the test.
    int Tool(const QStringList &args)
    {
        TSettings defaults;
        defaults.InstallFolder = QStringLiteral("/tool/bin");
        defaults.SystemFolder = QStringLiteral("/usr/lib");
        return kx::libpathsetup::Run(ParseCommandLine(args, defaults), home.Path());
    }

    TempFolder registryDir;
    TempFolder home;
    const QString d7 = QStringLiteral("Software\\Borland\\Delphi\\7.0");
};

// Follows one version through registering, registering again and unregistering, and finally
// demands the very bytes it started with.
TEST_F(LibPathRegistry, RegisterThenUnregisterRestoresTheHive)
{
    // "Delphi7Old" begins with the folder about to be added, so a search for mere text would
    // wrongly take the new entry for present.
    Ide(d7, "$(DELPHI)\\Lib;/opt/kx/VCL/KX Plugin Host/Lib/Delphi7Old", "$(DELPHI)\\Source");
    Ide("Software\\Borland\\BDS\\4.0", "X", "Y"); // another version, not selected
    const QByteArray before = Hive();

    // Quotes and the final slash are stripped from the folder, so the entries start with
    // "/opt/kx/VCL" and hold no double slash.
    EXPECT_EQ(Tool({"/register", "/d7", "/PATH:\"/opt/kx/\""}), 0);
    EXPECT_EQ(Value(d7 + "\\Library", "Search Path"),
              "$(DELPHI)\\Lib;/opt/kx/VCL/KX Plugin Host/Lib/Delphi7Old;/opt/kx/VCL/KX Plugin Host/Lib/Delphi7;"
              "/opt/kx/VCL/Common Files/Lib/Delphi7");
    EXPECT_EQ(Value(d7 + "\\Library", "Browsing Path"),
              "$(DELPHI)\\Source;/opt/kx/VCL/KX Plugin Host/Source;/opt/kx/VCL/Common Files/Source");
    const QString known = d7 + "\\Known Packages";
    EXPECT_EQ(Value(known, "/opt/kx/VCL/KX Plugin Host/Lib/Delphi7/kxPluginHostD7dcl.bpl"),
              "Kex Moor Plugin Host - DesignTime Package");
    // The common package is the one expanded with the system folder, hence "/usr/lib" here while
    // its neighbours lie under "/opt/kx".
    EXPECT_EQ(Value(known, "/usr/lib/kxCommonD7.bpl"), "Kex Moor Common Library");
    EXPECT_EQ(Value(known, "/opt/kx/VCL/Common Files/Lib/Delphi7/kxCommonD7dcl.bpl"),
              "Kex Moor Common Library - DesignTime Package");
    EXPECT_EQ(Value("Software\\Borland\\BDS\\4.0\\Library", "Search Path"), "X");

    // Registering again changes nothing, not even the file.
    const QByteArray registered = Hive();
    // The folder differs only in case, so this also checks that path entries and value names are
    // matched without regard to case. Otherwise a second set would be appended.
    Tool({"/REGISTER", "/D7", "/PATH:/OPT/KX"});
    EXPECT_EQ(Hive(), registered);

    // The starting lists had no outer or doubled ";", so taking the added entries out gives back
    // the original text exactly.
    Tool({"/UNREGISTER", "/D7", "/PATH:/opt/kx"});
    EXPECT_EQ(Hive(), before);
}

TEST_F(LibPathRegistry, OnlyExistingKeysAndValuesAreEdited)
{
    // Delphi 5: only its own folders and design package. Delphi 7: no Browsing Path value, and a
    // known package registered before with another description. Delphi 2010: not installed.
    Ide("Software\\Borland\\Delphi\\5.0", "A", "B");
    // An empty Search Path still counts as existing and receives both folders, without a leading
    // ";". The absent Browsing Path must not be created.
    WriteRegistryValues(d7 + "\\Library", {{"Search Path", ""}});
    WriteRegistryValues(d7 + "\\Known Packages", {{"/usr/lib/kxCommonD7.bpl", "Mine"}});
    Tool({"/REGISTER", "/D5", "/D7", "/D13", "/PATH:/opt/kx"});

    EXPECT_EQ(Value("Software\\Borland\\Delphi\\5.0\\Library", "Search Path"), "A;/opt/kx/VCL/KX Plugin Host/Lib/Delphi5");
    EXPECT_EQ(Value("Software\\Borland\\Delphi\\5.0\\Library", "Browsing Path"), "B;/opt/kx/VCL/KX Plugin Host/Source");
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Borland\\Delphi\\5.0\\Known Packages"));
    // The whole list of names is compared, not just one value, to show that the empty common cells
    // of row 0 added nothing.
    EXPECT_EQ(reg.GetValueNames(), QStringList({"/opt/kx/VCL/KX Plugin Host/Lib/Delphi5/kxPluginHostD5dcl.bpl"}));
    reg.CloseKey();

    EXPECT_EQ(Value(d7 + "\\Library", "Search Path"),
              "/opt/kx/VCL/KX Plugin Host/Lib/Delphi7;/opt/kx/VCL/Common Files/Lib/Delphi7");
    EXPECT_EQ(Value(d7 + "\\Library", "Browsing Path"), "<none>");
    EXPECT_EQ(Value(d7 + "\\Known Packages", "/usr/lib/kxCommonD7.bpl"), "Mine");
    // Only the row for "/D13" uses this branch, so its absence proves that registering creates no
    // keys for an IDE that is not installed.
    EXPECT_FALSE(reg.KeyExists("\\Software\\CodeGear"));
}

TEST_F(LibPathRegistry, NothingHappensWithoutActionFolderOrVersion)
{
    Ide(d7, "A", "B");
    const QByteArray before = Hive();
    // Each list stops at a different condition: a single argument is not parsed, the second has no
    // action, the third selects no row, and the quotes in the last leave an empty folder, for
    // which Run skips the rows.
    for (const QStringList &args : {QStringList{"/REGISTER"}, QStringList{"/D7", "/PATH:/opt/kx"},
                                    QStringList{"/REGISTER", "/PATH:/opt/kx"},
                                    QStringList{"/REGISTER", "/D7", "/PATH:\"\""}})
        Tool(args);
    EXPECT_EQ(Hive(), before);
}

// Follows an entry from refusal through creation to removal, with the temporary home folder
// standing in for the user's own.
TEST_F(LibPathRegistry, CMakePackageRegistryEntry)
{
    TempFolder prefix;
    const QString config = prefix.File("lib/cmake/kxPluginHost");
    const QDir entries(home.File(".cmake/packages/kxPluginHost"));
    // No package there: nothing is registered.
    EXPECT_FALSE(EditCMakePackageRegistry(config, home.Path(), true));
    EXPECT_FALSE(entries.exists());

    WriteFile(config + "/kxPluginHostConfig.cmake", "# config");
    // The quotes and the final slash have to vanish on the way, as the entry is expected to hold
    // the plain folder and a newline.
    Tool({"/REGISTER", "/CMAKE:\"" + config + "/\""});
    ASSERT_EQ(entries.entryList(QDir::Files).size(), 1);
    QFile entry(entries.filePath(entries.entryList(QDir::Files).first()));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_EQ(entry.readAll(), config.toUtf8() + "\n");
    EXPECT_FALSE(EditCMakePackageRegistry(config, home.Path(), true)); // already there

    // Another package folder's entry stays when ours is removed.
    WriteFile(entries.filePath("other"), "/elsewhere/lib/cmake/kxPluginHost\n");
    // Given without quotes or slash this time, yet it must lead to the same entry. The registry
    // folder survives because "other" is still in it.
    Tool({"/UNREGISTER", "/CMAKE:" + config});
    EXPECT_EQ(entries.entryList(QDir::Files), QStringList({"other"}));
}

} // namespace

// ---- the CMake package registry on a failing disk ----------------------------------------------

namespace {

// Carries nothing but the parameter, the way in which the disk fails. The test body sets up the
// disk itself.
class CMakeRegistryDisk : public ::testing::TestWithParam<DiskFault> {};

} // namespace

// An entry that cannot be written is an error with its path and the system's reason, and leaves no
// empty or half-written entry for CMake to read.
TEST_P(CMakeRegistryDisk, AFailedEntryIsReportedAndLeavesNothing)
{
    FaultyFolder disk(GetParam());
    // Where the fault cannot be produced on this machine the test is skipped with the reason,
    // rather than passing without having checked anything.
    if (!disk.Unusable().isEmpty())
        GTEST_SKIP() << disk.Unusable().toStdString();
    // The package lies outside the failing disk, so its config file stays readable and writing the
    // entry is the step that fails.
    TempFolder prefix;
    const QString config = prefix.File("lib/cmake/kxPluginHost");
    WriteFile(config + "/kxPluginHostConfig.cmake", "# config");
    const QString entries = QDir::cleanPath(disk.Path() + ".cmake/packages/kxPluginHost");
    // Made while the disk still works, so that creating the folder succeeds later and the error
    // comes from writing the entry, whose message is checked below.
    ASSERT_TRUE(QDir().mkpath(entries));
    disk.Break();

    const QString message = disk.RunFailingWrite([&] { EditCMakePackageRegistry(config, disk.Path(), true); });
    EXPECT_TRUE(message.startsWith("Cannot write the CMake package registry entry " + entries + "/")) << message.toStdString();
    // The reason depends on the kind of fault and on how the system reports it, so any of these
    // endings will do.
    const QStringList reasons = {"No space left on device", "File too large", "Read-only file system", "Permission denied"};
    EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(), [&](const QString &r) { return message.endsWith(r); }))
        << message.toStdString();
    // Hidden and system files are listed too, so that a leftover temporary file with a leading dot
    // would also be noticed.
    EXPECT_EQ(QDir(entries).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

// The lambda supplies the suffix of each test name. It calls everything but Full "ReadOnly", so a
// third fault needs a name of its own, as GoogleTest rejects duplicates.
INSTANTIATE_TEST_SUITE_P(LibPathSetup, CMakeRegistryDisk, ::testing::Values(DiskFault::Full, DiskFault::ReadOnly),
                         [](const auto &info) { return info.param == DiskFault::Full ? "Full" : "ReadOnly"; });

// The program says so on stderr and ends with a failure code; asked for nothing it cannot do, it
// says nothing and succeeds.
TEST(LibPathSetupProgram, ExitsWithAReasonWhenTheEntryCannotBeWritten)
{
    FaultyFolder disk(DiskFault::ReadOnly);
    if (!disk.Unusable().isEmpty())
        GTEST_SKIP() << disk.Unusable().toStdString();
    TempFolder prefix, registry;
    const QString config = prefix.File("lib/cmake/kxPluginHost");
    WriteFile(config + "/kxPluginHostConfig.cmake", "# config");
    // Starts the real program as a child process with its home on the failing disk and its
    // registry in a temporary folder. The changed environment is the child's alone.
    const auto run = [&](const QStringList &args) {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", disk.Path());
        env.insert("KX_REGISTRY_DIR", registry.Path());
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(KX_LIBPATHSETUP), args);
        // EXPECT rather than ASSERT, because the lambda returns a value. The limit is one minute.
        EXPECT_TRUE(tool.waitForFinished(60000));
        return std::make_tuple(tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
                               QString::fromUtf8(tool.readAllStandardError()));
    };
    EXPECT_EQ(run({"/REGISTER", "/CMAKE:" + config}), std::make_tuple(0, QString(), QString()));
    // Removing the entry matters for what follows: if it were still there, the next "/REGISTER"
    // would find it correct, write nothing and end with 0 even on the broken disk.
    EXPECT_EQ(run({"/UNREGISTER", "/CMAKE:" + config}), std::make_tuple(0, QString(), QString()));
    disk.Break();
    const auto [code, out, err] = run({"/REGISTER", "/CMAKE:" + config});
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, QString());
    // Unregistering also removed the emptied folder, so the failure may come from creating it
    // again or from writing the entry. Both messages are accepted.
    EXPECT_TRUE(err.startsWith("LibPathSetup: Cannot create the CMake package registry folder ") ||
                err.startsWith("LibPathSetup: Cannot write the CMake package registry entry "))
        << err.toStdString();
}
