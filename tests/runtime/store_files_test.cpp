// The store files under stress: writers on a full and on a read-only disk, names that would forge
// the structure of a file, and the limits of depth and size that keep reading and writing linear.

#include "kxFaultyFolder.h"
#include "kxIniFile.h"
#include "kxPluginSettings.h"
#include "kxRegistry.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace kx;
using kxtest::DiskFault;
using kxtest::FaultyFolder;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file looks like an empty one.
// Callers that compare contents need to know first that the old content was not empty.
QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One store writer: `prepare` writes the old file, `change` tries to replace it with more content.
struct WriterCase {
    // Becomes the first half of a test name, such as "plg_FullDisk", so it may hold only letters,
    // digits and underscores.
    const char *name;
    std::function<QString(const QString &folder)> prepare;  // returns the file written
    // Has to let the exception out, because the test examines its message.
    std::function<void(const QString &folder)> change;
};

// Makes the new file far larger than the old one, whose description is "old" or absent, so that
// the replacement needs room a full disk does not have.
const QString kLong(4000, QLatin1Char('d'));

// The tests address these rows by index, and the instantiation takes its range from the size of
// the array, so a new row is picked up without further edits.
const WriterCase kWriters[] = {
    {"plg",
     [](const QString &folder) {
         kxSavePluginSettings(ptPackage, folder, QStringLiteral("Tool.bpl"), QStringLiteral("TTool"),
                              QStringLiteral("old"), {}, {}, {}, QStringLiteral("1.0"), true, false);
         return folder + QStringLiteral("Tool.plg");
     },
     [](const QString &folder) {
         kxSavePluginSettings(ptPackage, folder, QStringLiteral("Tool.bpl"), QStringLiteral("TTool"), kLong, {}, {},
                              {}, QStringLiteral("1.0"), true, false);
     }},
    {"registry",
     [](const QString &folder) {
         // Must be set before the registry is used, and stays set after this function returns so
         // that the change reaches the same hive. TearDown removes it.
         qputenv("KX_REGISTRY_DIR", folder.toUtf8());
         TRegistry reg;
         reg.OpenKey(QStringLiteral("Software\\App\\PLUGIN.Tool"), true);
         reg.WriteString(QStringLiteral("FileName"), QStringLiteral("/opt/Tool.bpl"));
         return TRegistry::HiveFile(HKEY_CURRENT_USER);
     },
     [](const QString &) {
         TRegistry reg;
         // The key exists already and is not to be created, so writing the value is the only step
         // that can hit the broken disk.
         reg.OpenKey(QStringLiteral("Software\\App\\PLUGIN.Tool"), false);
         reg.WriteString(QStringLiteral("Description"), kLong);
     }},
    {"ini",
     [](const QString &folder) {
         TIniFile ini(folder + QStringLiteral("app.ini"));
         ini.WriteString(QStringLiteral("PLUGIN.Tool"), QStringLiteral("FileName"), QStringLiteral("Tool.bpl"));
         return ini.FileName();
     },
     [](const QString &folder) {
         TIniFile ini(folder + QStringLiteral("app.ini"));
         // Besides the failed write, this checks that the object drops the value it could not
         // save. If the value is still there, another exception replaces the first; its text lacks
         // the file's path, so the test's check of the message fails.
         try {
             ini.WriteString(QStringLiteral("PLUGIN.Tool"), QStringLiteral("Description"), kLong);
         } catch (const EIniFileException &) {
             // The object goes on showing what the file holds.
             if (ini.ValueExists(QStringLiteral("PLUGIN.Tool"), QStringLiteral("Description")))
                 throw EIniFileException(QStringLiteral("the unsaved value stayed in the object"));
             // Passes the original exception on, with the path and the system's reason that the
             // test looks for.
             throw;
         }
     }},
};

class FailingDisk : public ::testing::TestWithParam<std::tuple<int, DiskFault>> {
protected:
    // Runs after a failed assertion too, so the variable never leaks into later tests. For the
    // rows that did not set it, this does nothing.
    void TearDown() override { qunsetenv("KX_REGISTRY_DIR"); }
};

} // namespace

TEST_P(FailingDisk, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    const WriterCase &writer = kWriters[std::get<0>(GetParam())];
    const DiskFault fault = std::get<1>(GetParam());
    FaultyFolder disk(fault);
    // Where the machine cannot provide such a disk, the test is skipped with the reason instead of
    // failing.
    if (!disk.Unusable().isEmpty())
        GTEST_SKIP() << disk.Unusable().toStdString();
    const QString file = writer.prepare(disk.Path());
    const QByteArray old = ReadAll(file);
    // An empty result would make the comparison at the end pass without proving anything.
    ASSERT_FALSE(old.isEmpty());
    // Comes after the old file has been written, which needs a working disk.
    disk.Break();

    const QString message = disk.RunFailingWrite([&] { writer.change(disk.Path()); });
    EXPECT_TRUE(message.contains(file)) << message.toStdString();
    // The message must end with one of the system's own error texts. The list is shared by both
    // faults, so the test does not tie a fault to one particular text.
    const QStringList reasons = {QStringLiteral("No space left on device"), QStringLiteral("File too large"),
                                 QStringLiteral("Read-only file system"), QStringLiteral("Permission denied")};
    EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(), [&](const QString &r) { return message.endsWith(r); }))
        << message.toStdString();
    EXPECT_EQ(ReadAll(file), old);
    // A hidden temporary file left behind by the failed write would show up here.
    EXPECT_EQ(disk.HiddenFiles(), QStringList());
}

// Three writers times two faults make six tests, with names such as "ini_ReadOnly".
INSTANTIATE_TEST_SUITE_P(Writers, FailingDisk,
                         ::testing::Combine(::testing::Range(0, int(std::size(kWriters))),
                                            ::testing::Values(DiskFault::Full, DiskFault::ReadOnly)),
                         [](const auto &info) {
                             return std::string(kWriters[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) == DiskFault::Full ? "_FullDisk" : "_ReadOnly");
                         });

// ---- names that would forge structure ---------------------------------------------------------------

namespace {

// Gives each test an empty folder of its own for the registry hive. As a member, the folder exists
// before SetUp names it and is deleted only after TearDown has cleared the variable.
class StoreNames : public ::testing::Test {
protected:
    void SetUp() override { qputenv("KX_REGISTRY_DIR", folder.Path().toUtf8()); }
    void TearDown() override { qunsetenv("KX_REGISTRY_DIR"); }
    // Makes the next read parse the file afresh, as another process would.
    static void Touch(const QString &file) { kxtest::WriteFile(file, ReadAll(file)); }
    kxtest::TempFolder folder;
};

// Written without escaping, this would end the current line and add a key PLUGIN.Evil with a file
// name of its own. The line breaks at both ends make the forged lines stand alone.
const QString kForged = QStringLiteral("\n[HKEY_CURRENT_USER\\Software\\T\\PLUGIN.Evil]\n\"FileName\"=\"/evil.bpl\"\n");

} // namespace

TEST_F(StoreNames, RegistryValueNamesAreEscapedAndKeyNamesWithLineBreaksRefused)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\T\\PLUGIN.Tool"), true));
        reg.WriteString(QStringLiteral("FileName"), QStringLiteral("/opt/Tool.bpl") + kForged);
    }
    const QString hive = TRegistry::HiveFile(HKEY_CURRENT_USER);
    const QByteArray before = ReadAll(hive);
    // A line feed, a carriage return and a tab: a tab cannot start a new line, but it is refused
    // in key names as well.
    for (const QString &name : {QStringLiteral("PLUGIN.A") + kForged, QStringLiteral("a\rb"), QStringLiteral("tab\tkey")}) {
        const QString message = kxtest::MessageOf<ERegistryException>([&] {
            TRegistry reg;
            // Asks for the key to be created, so a name that slipped through would change the hive
            // and fail the comparison below.
            reg.OpenKey(QStringLiteral("Software\\T\\") + name, true);
        });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Invalid key name"))) << message.toStdString();
        EXPECT_EQ(ReadAll(hive), before);
    }
    // Value names are quoted: every character survives, and nothing else appears.
    const QStringList names = {QStringLiteral("a") + kForged, QStringLiteral("x]"), QStringLiteral("[PLUGIN.X]"),
                               QStringLiteral(";c"), QStringLiteral("#c"), QStringLiteral("\"q\"\\"),
                               QStringLiteral("@"), QStringLiteral("cr\r\nlf")};
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\T\\PLUGIN.Tool"), false));
        // The names include the marks that open keys and comments in such files, and "@", which
        // unquoted stands for a key's default value. Quoted, they must all come back as ordinary
        // names.
        for (const QString &name : names)
            reg.WriteString(name, name + kForged);
    }
    // Without this, the checks below could be answered from memory and would not prove that the
    // escaped text on disk can be parsed.
    Touch(hive);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\T")));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("PLUGIN.Tool")});
    // The leading backslash starts at the root; without it the path would be taken relative to the
    // key opened above.
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\T\\PLUGIN.Tool")));
    // Values come back in the order they were written, with the one from the first block in front.
    EXPECT_EQ(reg.GetValueNames(), QStringList{QStringLiteral("FileName")} + names);
    for (const QString &name : names)
        EXPECT_EQ(reg.ReadString(name), name + kForged);
}

TEST_F(StoreNames, IniNamesTheFormatCannotHoldAreRefusedBeforeWriting)
{
    const QString file = folder.File(QStringLiteral("app.ini"));
    {
        TIniFile ini(file);
        ini.WriteString(QStringLiteral("PLUGIN.Tool"), QStringLiteral("FileName"), QStringLiteral("Tool.bpl"));
        // Line breaks in values become blanks.
        ini.WriteString(QStringLiteral("PLUGIN.Tool"), QStringLiteral("Description"), QStringLiteral("a") + kForged);
    }
    const QByteArray before = ReadAll(file);
    // Section names may not hold "]" or a line break. Keys may not hold "=" or a line break, start
    // with "[", ";" or "#", or consist of blanks; " ;hidden" shows that blanks in front do not
    // hide the mark.
    const QList<std::pair<QString, QString>> refused = {
        {QStringLiteral("PLUGIN.A]\n[PLUGIN.Evil"), QStringLiteral("FileName")},
        {QStringLiteral("x]"), QStringLiteral("FileName")},
        {QStringLiteral("a\rb"), QStringLiteral("FileName")},
        {QStringLiteral("PLUGIN.Tool"), QStringLiteral("k\n[PLUGIN.Evil]\nFileName")},
        {QStringLiteral("PLUGIN.Tool"), QStringLiteral("FileName=/evil.bpl\nx")},
        {QStringLiteral("PLUGIN.Tool"), QStringLiteral("[PLUGIN.Evil")},
        {QStringLiteral("PLUGIN.Tool"), QStringLiteral(" ;hidden")},
        {QStringLiteral("PLUGIN.Tool"), QStringLiteral("#hidden")},
        {QStringLiteral("PLUGIN.Tool"), QStringLiteral("  ")},
    };
    for (const auto &[section, key] : refused) {
        TIniFile ini(file);
        // The value carries a forged section too, but line breaks in values only turn into blanks,
        // so the refusal comes from the name.
        const QString message = kxtest::MessageOf<EIniFileException>(
            [&] { ini.WriteString(section, key, QStringLiteral("]\n[PLUGIN.Evil]")); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Invalid "))) << message.toStdString();
        EXPECT_EQ(ReadAll(file), before);
    }
    const TIniFile ini(file);
    // Also shows that the forged text stored in Description above created no section.
    EXPECT_EQ(ini.ReadSections(), QStringList{QStringLiteral("PLUGIN.Tool")});
    EXPECT_EQ(ini.ReadSection(QStringLiteral("PLUGIN.Tool")), QStringList({"FileName", "Description"}));
}

// ---- depth and size -----------------------------------------------------------------------------------

TEST_F(StoreNames, RegistryKeysBeyondTheLimitsAreRefused)
{
    const QString hive = TRegistry::HiveFile(HKEY_CURRENT_USER);
    TRegistry reg;
    QStringList levels;
    // One-letter names keep the path at 1,023 characters, well below the limit of 4,096, so only
    // the depth is tested.
    for (int i = 0; i < 512; ++i)
        levels.append(QStringLiteral("k"));
    ASSERT_TRUE(reg.OpenKey(levels.join(QLatin1Char('\\')), true));  // the deepest key allowed
    // Relative paths start at the root again after this. Left open, the deepest key would be their
    // base, and the later checks would run into the depth limit instead of their own.
    reg.CloseKey();
    const QByteArray before = ReadAll(hive);
    // One level more, 513 in all, while the path is still short.
    const QString deeper = QStringLiteral("\\") + levels.join(QLatin1Char('\\')) + QStringLiteral("\\x");
    EXPECT_TRUE(kxtest::MessageOf<ERegistryException>([&] { reg.OpenKey(deeper, true); })
                    .contains(QStringLiteral("more than 512 levels deep")));
    EXPECT_TRUE(kxtest::MessageOf<ERegistryException>([&] { reg.OpenKey(QString(256, QLatin1Char('n')), true); })
                    .contains(QStringLiteral("longer than 255 characters")));
    // 20 names of 250 characters with 19 separators make 5,019 characters. Each name is under 255
    // and 20 levels are few, so only the limit on the whole path can refuse it.
    QStringList longNames;
    for (int i = 0; i < 20; ++i)
        longNames.append(QString(250, QLatin1Char('n')));
    EXPECT_TRUE(kxtest::MessageOf<ERegistryException>([&] { reg.OpenKey(longNames.join(QLatin1Char('\\')), true); })
                    .contains(QStringLiteral("path is longer than 4096 characters")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software"), true));
    const QByteArray withSoftware = ReadAll(hive);
    // Proves that a successful change is visible in the file, which gives the last comparison its
    // meaning.
    EXPECT_NE(withSoftware, before);
    // One character past the limit for value names; the hive must stay as it was.
    EXPECT_TRUE(kxtest::MessageOf<ERegistryException>([&] { reg.WriteInteger(QString(16384, QLatin1Char('v')), 1); })
                    .contains(QStringLiteral("longer than 16383 characters")));
    EXPECT_EQ(ReadAll(hive), withSoftware);
}

TEST_F(StoreNames, HostileStoreFilesAreRefusedWithoutExhaustingTheStackOrMemory)
{
    // A hive 100,000 levels deep, as one key line.
    const QString hive = TRegistry::HiveFile(HKEY_CURRENT_USER);
    QByteArray deep = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER";
    for (int i = 0; i < 100000; ++i)
        deep += "\\k";
    deep += "]\n\"v\"=dword:1\n";
    kxtest::WriteFile(hive, deep);
    EXPECT_TRUE(kxtest::MessageOf<ERegistryException>([] {
                    TRegistry reg;
                    reg.OpenKey(QStringLiteral("Software\\New"), true);
                }).contains(QStringLiteral("damaged at line 3: key more than 512 levels deep")));
    // A hive that cannot be parsed is left byte for byte as it was, not replaced by a new one
    // holding only the requested key.
    EXPECT_EQ(ReadAll(hive), deep);

    // Files far larger than any store (sparse: they take no disk space).
    const auto sparse = [&](const QString &file, qint64 size) {
        QFile f(file);
        // A failed assertion leaves only this lambda; the test itself goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(size));
    };
    // 64 << 20 is 67,108,864, the limit named in the message, so the file is one byte too large.
    sparse(hive, (64 << 20) + 1);
    EXPECT_TRUE(kxtest::MessageOf<ERegistryException>([] { TRegistry().KeyExists(QStringLiteral("Software")); })
                    .endsWith(QStringLiteral("larger than 67108864 bytes")));
    const QString ini = folder.File(QStringLiteral("big.ini"));
    sparse(ini, (64 << 20) + 1);
    // The constructor reads the file, so creating the object is enough to throw.
    EXPECT_TRUE(kxtest::MessageOf<EIniFileException>([&] { TIniFile{ini}; })
                    .endsWith(QStringLiteral("larger than 67108864 bytes")));
    // Settings files have a smaller limit: 1 << 20 is 1,048,576, and this file is one byte over.
    // Its name matters, as the loader is given "Big.bpl" and looks for "Big.plg" beside it.
    sparse(folder.File(QStringLiteral("Big.plg")), (1 << 20) + 1);
    EXPECT_TRUE(kxtest::MessageOf<EOSError>([&] { kxLoadPluginSettings(folder.Path(), QStringLiteral("Big.bpl")); })
                    .endsWith(QStringLiteral("larger than 1048576 bytes")));
}
