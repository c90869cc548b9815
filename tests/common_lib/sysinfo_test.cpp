// The system-information component over the recording provider: every table turns the facts a
// Windows system reports into the component's texts.

#include "kxRegistry.h"
#include "kxSystemFacts.h"
#include "kxSystemInfo.h"
#include "kxTypInfo.h"
#include "kxTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace kx;

namespace {

// Tests here share one pattern: fill the recording provider, ask the component for a group, then
// compare its texts. The component is never handed the provider, yet reads from it, so the
// provider has to be alive whenever a group is requested. Asking for OperatingSystem again
// refreshes the same object, so a pointer taken earlier shows the new values.
class SystemInfoTest : public ::testing::Test {
protected:
    // Holds the answers a test chooses and, in Calls, the name of each query made. Declared before
    // the component so that it is destroyed after it.
    TRecordingSystemFacts facts;
    std::unique_ptr<TkxSystemInfo> info;

    // The two version answers differ only in their service-pack number, suite mask and product
    // type (0, 0, 0, 0 against 3, 0, 0x0100, 1). A text built from those fields therefore shows
    // which of the two queries supplied it.
    void SetUp() override
    {
        facts.SimpleVersion = {5, 1, 2600, PlatformWin32NT, "Service Pack 3", 0, 0, 0, 0, {}};
        facts.ExtendedVersion = {5, 1, 2600, PlatformWin32NT, "Service Pack 3", 3, 0, 0x0100, 1, {}};
        info = std::make_unique<TkxSystemInfo>();
    }

    // Gives both version queries the same answer, so the caller need not care which one is used,
    // and returns the refreshed group. The build number stays 950 because the platform table does
    // not depend on it here.
    TkxOperatingSystem *Os(std::uint32_t platform, std::uint32_t major, std::uint32_t minor, const QString &csd)
    {
        facts.SimpleVersion = {major, minor, 950, platform, csd, 0, 0, 0, 0, {}};
        facts.ExtendedVersion = facts.SimpleVersion;
        return info->OperatingSystem();
    }
};

// The platform id is decided first, then major and minor, and for platform 1 also the letter in
// the service-pack text. That letter is trimmed before the comparison: " B " with 4.0 gives OSR2,
// while "C" gives plain Windows 95.
TEST_F(SystemInfoTest, PlatformTable)
{
    struct Case { std::uint32_t platform, major, minor; const char *csd; const char *expected; };
    // Texts are compared exactly, including the blank at the end of "Windows 2000 ". The order
    // matters at the end: the last row leaves "Windows NT" behind, which is the text the check
    // with platform 7 expects to find unchanged. Version 4.50 shows that an unlisted minor number
    // of platform 1 falls back to Windows 95, even with the letter B.
    const Case cases[] = {
        {0, 3, 10, "", "Win 32s under Windows 3.1"},
        {1, 3, 0, "B", "Windows 95"},
        {1, 4, 0, " B ", "Windows 95 OSR2"},
        {1, 4, 0, "C", "Windows 95"},
        {1, 4, 10, "B", "Windows 98 SE"},
        {1, 4, 10, "A", "Windows 98"},
        {1, 4, 90, "", "Windows ME"},
        {1, 4, 50, "B", "Windows 95"},
        {2, 3, 51, "", "Windows NT 3.5"},
        {2, 4, 0, "", "Windows NT 4.0"},
        {2, 5, 0, "", "Windows 2000 "},
        {2, 5, 1, "", "Windows XP"},
        {2, 5, 2, "", "Windows XP"},
        {2, 6, 0, "", "Windows NT"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Os(c.platform, c.major, c.minor, QString::fromLatin1(c.csd))->Platform(), QLatin1String(c.expected))
            << "platform " << c.platform << " version " << c.major << "." << c.minor << " '" << c.csd << "'";
    }
    // A platform id outside the table keeps the previous text unless the provider names its system.
    EXPECT_EQ(Os(7, 1, 0, "")->Platform(), u"Windows NT");
    // The last field is the name the system gives itself. When it is filled, it becomes the
    // platform text instead of the one left from the previous read. Both answers are set because
    // major version 6 also brings in the extended query.
    facts.ExtendedVersion = {6, 1, 0, PlatformLinux, "6.1.0-18-amd64", 0, 0, 0, 0, "Linux"};
    facts.SimpleVersion = facts.ExtendedVersion;
    EXPECT_EQ(info->OperatingSystem()->Platform(), u"Linux");
}

TEST_F(SystemInfoTest, VersionProductTypeAndSuites)
{
    // The version text is major.minor.build, followed by " SP" and the service-pack number when
    // that number is not 0. The number comes from the extended answer, the only one of the two
    // that holds a 3.
    TkxOperatingSystem *os = info->OperatingSystem();
    EXPECT_EQ(os->Version(), u"5.1.2600 SP3");
    EXPECT_EQ(os->Info(), u"Service Pack 3");
    EXPECT_EQ(os->SPMajorVersion(), u"3");
    EXPECT_EQ(os->ProductType(), u"Windows NT 4.0 WS, Windows 2000 Pro, Windows XP Home or Windows XP Pro");
    EXPECT_EQ(os->SuiteMask()->Lines(), QStringList({"Suite Components:", "- Single User Microsoft Terminal Server"}));
    // Kept to show after the next refresh that callers may hold on to the list: its lines change,
    // but the object does not.
    TStringList *const suites = os->SuiteMask();

    facts.ExtendedVersion.ServicePackMajor = 0;
    // 0x0110 is 0x0010 and 0x0100 together, so two suite lines follow the heading, the lower bit
    // first.
    facts.ExtendedVersion.SuiteMask = 0x0110;
    facts.ExtendedVersion.ProductType = 3;
    EXPECT_EQ(info->OperatingSystem()->Version(), u"5.1.2600");
    EXPECT_EQ(os->ProductType(), u"Server");
    EXPECT_EQ(os->SuiteMask(), suites) << "the list is refilled in place";
    EXPECT_EQ(os->SuiteMask()->Lines(), QStringList({"Suite Components:", "- Terminal Services",
                                                     "- Single User Microsoft Terminal Server"}));
    // All ten low bits are set, which gives the heading and ten lines, 11 in total. The line for
    // bit n stands at index n + 1: 0x0040 is bit 6 and is found at 7, and 0x0200 is bit 9 and is
    // found at 10.
    facts.ExtendedVersion.SuiteMask = 0x03FF;
    facts.ExtendedVersion.ProductType = 2;
    EXPECT_EQ(info->OperatingSystem()->SuiteMask()->Count(), 11);
    EXPECT_EQ(os->SuiteMask()->Strings(7), u"- Embeded Microsoft Windows NT");
    EXPECT_EQ(os->SuiteMask()->Strings(10), u"- Windows XP Home Edition");
    EXPECT_EQ(os->ProductType(), u"Domain controller");
    // An empty mask leaves out the heading too. A product type outside the table clears the text,
    // unlike an unknown platform id, which keeps the old one.
    facts.ExtendedVersion.SuiteMask = 0;
    facts.ExtendedVersion.ProductType = 4;
    EXPECT_EQ(info->OperatingSystem()->SuiteMask()->Count(), 0);
    EXPECT_EQ(os->ProductType(), u"");

    // Before version 5 the simple query is the only one, and it knows no service-pack numbers,
    // suites or product type.
    facts.Calls.clear();
    // The simple answer carries a service pack, a suite bit and a product type on purpose: all
    // three must be ignored for major version 4, leaving "4.0.1381" without " SP6". The recorded
    // calls were cleared just before, since the earlier reads had already used VersionEx.
    facts.SimpleVersion = {4, 0, 1381, PlatformWin32NT, "Service Pack 6", 6, 0, 0x10, 1, {}};
    os = info->OperatingSystem();
    EXPECT_FALSE(facts.Calls.contains("VersionEx"));
    EXPECT_EQ(os->Version(), u"4.0.1381");
    EXPECT_EQ(os->Info(), u"Service Pack 6");
    EXPECT_EQ(os->SuiteMask()->Count(), 0);
    EXPECT_EQ(os->ProductType(), u"");

    // The service-pack text is cut to 128 characters; the version is still 4.0, so the simple
    // answer supplies it.
    facts.SimpleVersion.CSDVersion = QString(200, u'x');
    EXPECT_EQ(info->OperatingSystem()->Info().size(), 128);
}

TEST_F(SystemInfoTest, RegistrationNamesAndFolders)
{
    facts.ProductFacts = {true, "Owner", "Org", "Microsoft Windows XP", "55274-640"};
    // Just two of the five names are supplied, so the other three have to come out as "Unknown".
    facts.Names = {{TSystemNameKind::ComputerName, "PC1"}, {TSystemNameKind::TempDirectory, "C:\\Temp"}};
    facts.Calls.clear();
    TkxOperatingSystem *os = info->OperatingSystem();
    EXPECT_EQ(os->RegUserName(), u"Owner");
    EXPECT_EQ(os->RegCompanyName(), u"Org");
    EXPECT_EQ(os->ProductName(), u"Microsoft Windows XP");
    EXPECT_EQ(os->ProductID(), u"55274-640");
    EXPECT_EQ(os->ComputerName(), u"PC1");
    EXPECT_EQ(os->TempDirectory(), u"C:\\Temp");
    EXPECT_EQ(os->NetworkUserName(), u"Unknown");
    EXPECT_EQ(os->SystemDirectory(), u"Unknown");
    EXPECT_EQ(os->WindowsDirectory(), u"Unknown");
    // The list is compared after the getters have run, so it also proves that they make no queries
    // of their own: one call to OperatingSystem reads everything, in this order. VersionEx is
    // among the queries because SetUp reports major version 5.
    EXPECT_EQ(facts.Calls, QStringList({"Version", "VersionEx", "Product", "SystemName:ComputerName",
                                        "SystemName:NetworkUserName", "SystemName:SystemDirectory",
                                        "SystemName:WindowsDirectory", "SystemName:TempDirectory"}));

    // What the system cannot supply reads "Unknown" (names and folders) or stays empty (product
    // name and id); a value the system holds as empty stays empty.
    struct Case { TProductFacts product; const char *owner, *company, *name, *id; };
    // In the first row the leading false outweighs the filled texts behind it. The later rows
    // separate a value that is absent (nullopt, read as "Unknown") from one that is present but
    // empty (read as empty).
    const Case cases[] = {
        {{false, "Owner", "Org", "Microsoft Windows XP", "55274-640"}, "Unknown", "Unknown", "", ""},
        {{true, std::nullopt, std::nullopt, "Debian GNU/Linux 12 (bookworm)", ""}, "Unknown", "Unknown",
         "Debian GNU/Linux 12 (bookworm)", ""},
        {{true, "Owner", std::nullopt, "Windows", "1"}, "Owner", "Unknown", "Windows", "1"},
        {{true, "", "", "", ""}, "", "", "", ""},
    };
    for (const Case &c : cases) {
        // The same component is used for all rows, so each refresh must also clear what the row
        // before left behind.
        facts.ProductFacts = c.product;
        os = info->OperatingSystem();
        EXPECT_EQ(os->RegUserName(), QLatin1String(c.owner)) << c.name;
        EXPECT_EQ(os->RegCompanyName(), QLatin1String(c.company)) << c.name;
        EXPECT_EQ(os->ProductName(), QLatin1String(c.name));
        EXPECT_EQ(os->ProductID(), QLatin1String(c.id)) << c.name;
    }
}

TEST_F(SystemInfoTest, ProcessorTables)
{
    struct Case { std::uint16_t arch; std::uint32_t type; const char *architecture; const char *cpuType; };
    // The architecture text depends on the architecture code alone. The processor type is looked
    // up only for Intel: 586 is "Pentium" there but "Unknown" for MIPS and AMD64, and an Intel
    // type outside the table, such as 8664, is "Unknown" as well.
    const Case cases[] = {
        {ArchIntel, 386, "Intel", "80386"},
        {ArchIntel, 486, "Intel", "80486"},
        {ArchIntel, 586, "Intel", "Pentium"},
        {ArchIntel, 8664, "Intel", "Unknown"},
        {ArchMIPS, 586, "MIPS Processor Architecture", "Unknown"},
        {ArchAlpha, 0, "DEC ALPHA Processor Architecture", "Unknown"},
        {ArchPPC, 0, "PPC Processor Architecture", "Unknown"},
        {ArchAMD64, 586, "x86-64 Processor Architecture", "Unknown"},
        {ArchARM64, 0, "ARM64 Processor Architecture", "Unknown"},
        {ArchUnknown, 0, "Unknown Processor Architecture", "Unknown"},
    };
    // The name is found but empty, so the component builds one from the architecture, the type and
    // the trimmed identifier. The first row gives "Intel 80386 x86 Family 5 Model 2".
    facts.ProcessorNameFacts = {true, "", " x86 Family 5 Model 2 "};
    for (const Case &c : cases) {
        facts.ProcessorFacts = {c.arch, c.type, 4};
        TkxProcessorInfo *p = info->ProcessorInfo();
        EXPECT_EQ(p->Architecture(), QLatin1String(c.architecture)) << c.arch;
        EXPECT_EQ(p->CPUType(), QLatin1String(c.cpuType)) << c.arch << " " << c.type;
        EXPECT_EQ(p->CPUName(), QLatin1String(c.architecture) + u' ' + QLatin1String(c.cpuType) + QStringLiteral(" x86 Family 5 Model 2"));
        EXPECT_EQ(p->NumberOfProcessors(), 4);
    }
    // A name that is not empty is used alone, without its outer blanks, and the identifier is left
    // out. The speed is rounded to two decimals: 2.79567 becomes 2.80.
    facts.ProcessorNameFacts = {true, "  Intel(R) Pentium(R) 4 CPU 2.80GHz ", "ignored"};
    facts.Speed = 2.79567;
    TkxProcessorInfo *p = info->ProcessorInfo();
    EXPECT_EQ(p->CPUName(), u"Intel(R) Pentium(R) 4 CPU 2.80GHz");
    EXPECT_DOUBLE_EQ(p->CPUSpeed(), 2.80);
    // Found decides, not the text: the name from the previous step is still filled in, yet the
    // result is "no info". A negative speed is reported as 0.
    facts.ProcessorNameFacts.Found = false;
    facts.Speed = -1;
    p = info->ProcessorInfo();
    EXPECT_EQ(p->CPUName(), u"no info");
    EXPECT_EQ(p->CPUSpeed(), 0.0);
}

TEST_F(SystemInfoTest, MemoryInKiBWithoutWrapping)
{
    // The provider reports bytes and the component whole KiB, rounded down: 1023 bytes give 0, and
    // 1 GiB less 1024 bytes gives 1048575. 3 TiB would be 3221225472 KiB, above the int limit of
    // 2147483647, so the result stops at that limit. The first field is the percentage in use, 37,
    // which leaves 63 free.
    facts.MemoryFacts = {37, 512ull << 20, 100ull << 20, 1ull << 30, (1ull << 30) - 1024, 3ull << 40, 1023};
    TkxSystemMemory *m = info->SystemMemory();
    EXPECT_EQ(m->PhysMemoryTotal(), 512 * 1024);
    EXPECT_EQ(m->PhysMemoryAvail(), 100 * 1024);
    EXPECT_EQ(m->PageMemoryTotal(), 1 << 20);
    EXPECT_EQ(m->PageMemoryAvail(), (1 << 20) - 1);
    EXPECT_EQ(m->VirtualTotal(), INT_MAX) << "3 TiB does not fit 32 bits of KiB";
    EXPECT_EQ(m->VirtualAvail(), 0);
    EXPECT_EQ(m->MemoryUsed(), 37);
    EXPECT_EQ(m->MemoryFree(), 63);
}

TEST_F(SystemInfoTest, GroupsAreRefreshedOnReadAndNotStored)
{
    facts.Calls.clear();
    // Each read of the group asks the system again, so two reads must be recorded as two Memory
    // queries.
    info->SystemMemory();
    info->SystemMemory();
    EXPECT_EQ(facts.Calls.count("Memory"), 2);
    // The three groups that mirror the machine must stay out of a saved form, while the two below
    // are saved. FileInfo, for one, has properties the user sets, such as its file name.
    for (const char *name : {"OperatingSystem", "ProcessorInfo", "SystemMemory"})
        EXPECT_FALSE(IsStoredProp(info.get(), PropInfoOf(info.get(), name))) << name;
    for (const char *name : {"FileInfo", "AppVersions"})
        EXPECT_TRUE(IsStoredProp(info.get(), PropInfoOf(info.get(), name))) << name;
}

TEST(SystemInfoTables, LanguagesAndCharacterSets)
{
    // The loop relies on the enumeration having no gaps between its first and last member. Joining
    // all ids into one text checks their order and number as well as their values. In a Windows
    // language id the low ten bits are the language and the bits above them the regional variant:
    // 0x0807 is variant 2 of language 0x07.
    QStringList ids;
    for (int l = lnArabic; l <= lnSwissFrench; ++l)
        ids << QString::number(LanguageId(TLanguage(l)), 16).toUpper().rightJustified(4, u'0');
    EXPECT_EQ(ids.join(u' '),
              u"0401 0402 0403 0404 0405 0406 0407 0408 0409 040A 040B 040C 040D 040E 040F 0410 0411 0412 "
              u"0413 0414 0415 0416 0417 0418 0419 041A 041B 041C 041D 041E 041F 0420 0421 0804 0807 0809 "
              u"080A 080C 0810 0813 0814 0816 081A 0C0C 100C");
    // Checked the same way, in enumeration order. The ASCII set has no code page of its own and
    // gives 0.
    QStringList pages;
    for (int c = csASCII; c <= csArabic; ++c)
        pages << QString::number(CodePage(TCharacterSet(c)));
    EXPECT_EQ(pages.join(u' '), u"0 932 949 950 1200 1250 1251 1252 1253 1254 1255 1256");
}

// --- version resources ------------------------------------------------------------------------

class FileInfoTest : public ::testing::Test {
protected:
    TRecordingSystemFacts facts;
    // The file need not exist on disk, because the provider finds resources and directory entries
    // by this path.
    const QString file = QStringLiteral("/opt/app/tool.so");

    void SetUp() override
    {
        TVersionResource r;
        r.FileVersion = {1, 2, 3, 4};
        r.ProductVersion = {5, 6, 7, 8};
        r.FileOS = 0x40004;
        r.FileType = 2;
        r.Strings["040904E4"] = {{"CompanyName", "Kex Moor"}, {"FileVersion", "9.9.9.9"}, {"Comment", "c"},
                                 {"LegalTradeMarks", "tm"}, {"BuildDatestamp", "2026-01-01"}};
        r.Strings["040704B0"] = {{"CompanyName", "Kex Moor GmbH"}, {"ProductVersion", "5.6 beta"}};
        facts.Resources[file] = r;
        facts.Files[file] = {3000000000LL, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), faReadOnly};
    }
};

TEST_F(FileInfoTest, FixedPartStringsAndDirectoryEntry)
{
    TkxSystemInfo info;
    info.FileInfo()->SetFileName(file);
    sysinfo::TkxFileInfo *v = info.FileInfo()->VersionInfo();
    EXPECT_EQ(v->FileVersion(), u"1.2.3.4") << "the string table's FileVersion is not read";
    EXPECT_EQ(v->ProductVersion(), u"5.6.7.8");
    EXPECT_EQ(v->FileOS(), u"Windows NT with 32 bit Windows");
    EXPECT_EQ(v->FileType(), u"Dynamic-Link Library");
    EXPECT_EQ(v->FileSubType(), u"");
    EXPECT_EQ(v->CompanyName(), u"Kex Moor");
    EXPECT_EQ(v->Comment(), u"c");
    EXPECT_EQ(v->LegalTradeMarks(), u"tm");
    EXPECT_EQ(v->BuildDatestamp(), u"2026-01-01");
    EXPECT_EQ(v->FileSize(), INT_MAX) << "a 3 GB file must not read as a negative size";
    EXPECT_EQ(v->FileAttribute(), int(faReadOnly));
    EXPECT_EQ(DateTimeToQt(v->FileTimeStamp()), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));

    // Another language and code page select another string table; ProductVersion text wins.
    info.FileInfo()->SetLanguage(lnGerman);
    info.FileInfo()->SetCharacterSet(csUnicode);
    EXPECT_EQ(info.FileInfo()->DecodeLanguage(), 0x0407);
    EXPECT_EQ(info.FileInfo()->DecodeCharacterSet(), 1200);
    // Both settings must be changed before this read, because the table key joins them. The German
    // table has no Comment, and the result is empty: the component neither borrows from the
    // English table nor keeps the earlier text.
    v = info.FileInfo()->VersionInfo();
    EXPECT_EQ(v->CompanyName(), u"Kex Moor GmbH");
    EXPECT_EQ(v->ProductVersion(), u"5.6 beta");
    EXPECT_EQ(v->Comment(), u"");
}

TEST_F(FileInfoTest, OSTypeAndSubTypeTables)
{
    struct Case { std::uint32_t os, type, sub; const char *osText, *typeText, *subText; };
    // The system value is looked up as a whole. What a subtype means depends on the type: 1 is
    // "Printer" for a driver, "Raster" for a font and nothing for a virtual device driver. An
    // unlisted subtype reads "Unknown" for drivers and fonts only; the other types here leave it
    // empty.
    const Case cases[] = {
        {0x1, 1, 0, "Windows 3.0 or later", "Application", ""},
        {0x2, 3, 1, "16 bit OS/2 Presentation Manager", "Device Driver", "Printer"},
        {0x3, 3, 10, "32 bit OS/2 Presentation Manager", "Device Driver", "Communications"},
        {0x4, 3, 11, "32 bit Windows", "Device Driver", "Unknown"},
        {0x10000, 4, 1, "MS-Dos", "Font", "Raster"},
        {0x10001, 4, 3, "Windows 3.0 or later with MS-Dos", "Font", "TrueType"},
        {0x10004, 4, 0, "32 bit Windows with MS-Dos", "Font", "Unknown"},
        {0x20000, 5, 1, "16 bit OS/2", "Virtual Device Driver", ""},
        {0x20002, 7, 0, "16 bit OS/2 with Presentation Manager", "Static-Link Library", ""},
        {0x30000, 6, 0, "32 bit OS/2", "Unknown", ""},
        {0x30003, 0, 0, "32 bit OS/2 with Presentation Manager", "Unknown", ""},
        {0x40000, 2, 0, "Windows NT", "Dynamic-Link Library", ""},
        {0, 1, 0, "Unknown", "Application", ""},
    };
    TkxSystemInfo info;
    for (const Case &c : cases) {
        facts.Resources[file].FileOS = c.os;
        facts.Resources[file].FileType = c.type;
        facts.Resources[file].FileSubType = c.sub;
        // Setting the same path again makes the component read the changed resource. VersionInfo
        // alone would return the data cached for the row before.
        info.FileInfo()->SetFileName(file);
        const sysinfo::TkxFileInfo *v = info.FileInfo()->VersionInfo();
        EXPECT_EQ(v->FileOS(), QLatin1String(c.osText)) << std::hex << c.os;
        EXPECT_EQ(v->FileType(), QLatin1String(c.typeText)) << c.type;
        EXPECT_EQ(v->FileSubType(), QLatin1String(c.subText)) << c.type << "/" << c.sub;
    }
}

TEST_F(FileInfoTest, ReadOnceDesignTimeAndMissingResource)
{
    TkxSystemInfo info;
    TkxFileInfoResource *fi = info.FileInfo();
    // Until a name is set, the component describes the running program. That default is not
    // stored, since a saved path would be wrong for another program or folder.
    EXPECT_EQ(fi->FileName(), QCoreApplication::applicationFilePath());
    EXPECT_FALSE(fi->IsFileNameStored());
    fi->SetFileName(file);
    EXPECT_TRUE(fi->IsFileNameStored());
    // Cleared after the name was set, so the empty list below shows that neither read of
    // VersionInfo goes back to the provider.
    facts.Calls.clear();
    fi->VersionInfo();
    fi->VersionInfo();
    EXPECT_TRUE(facts.Calls.isEmpty()) << "the version data is cached";
    fi->RefreshInfo();
    EXPECT_EQ(facts.Calls.count("ReadVersionResource:" + file), 1);

    // While designing only the directory entry is read.
    info.SetDesigning(true);
    // The refresh must also remove the strings and numbers read before design mode was switched
    // on.
    fi->RefreshInfo();
    EXPECT_EQ(fi->VersionInfo()->CompanyName(), u"");
    EXPECT_EQ(fi->VersionInfo()->FileVersion(), u"");
    EXPECT_EQ(fi->VersionInfo()->FileAttribute(), int(faReadOnly));
    info.SetDesigning(false);

    // A file without a version resource still has its directory entry.
    facts.Resources.remove(file);
    // The resource is gone but the directory entry is still there, so the version texts become
    // empty while the size is kept.
    fi->RefreshInfo();
    EXPECT_EQ(fi->VersionInfo()->FileVersion(), u"");
    EXPECT_EQ(fi->VersionInfo()->FileSize(), INT_MAX);
    // A missing file leaves everything empty.
    fi->SetFileName(QStringLiteral("/no/such/file"));
    EXPECT_EQ(fi->VersionInfo()->FileSize(), 0);
    EXPECT_EQ(fi->VersionInfo()->FileTimeStamp(), 0.0);
}

// --- product versions through the registry ------------------------------------------------------

class AppVersionsTest : public ::testing::Test {
protected:
    kxtest::TempFolder registry;
    TRecordingSystemFacts facts;
    // The variable belongs to the whole process. It points the registry at this test's own empty
    // folder, and TearDown has to remove it so that later tests do not use a folder that is gone.
    void SetUp() override { qputenv("KX_REGISTRY_DIR", registry.Path().toUtf8()); }
    void TearDown() override { qunsetenv("KX_REGISTRY_DIR"); }

    // Creates the key when it is missing, so an empty value list is enough for products that are
    // recognised by the key alone. Values written earlier are not cleared; a test that needs one
    // out of the way has to overwrite it. A failed assertion here leaves only this helper, not the
    // calling test.
    void Write(HKEY root, const QString &key, const QList<std::pair<QString, QString>> &values)
    {
        TRegistry reg(root);
        ASSERT_TRUE(reg.OpenKey(key, true));
        for (const auto &[name, value] : values)
            reg.WriteString(name, value);
    }
    // Places the data-access library where the component looks for it: below the common files
    // folder, which the test must register as "/common". The version needs four parts separated by
    // dots, because all four are read without a check.
    void Library(const QString &version)
    {
        const QStringList parts = version.split(u'.');
        TVersionResource r;
        for (int i = 0; i < 4; ++i)
            r.FileVersion[size_t(i)] = parts[i].toUShort();
        facts.Resources["/common/SYSTEM/ADO/msado15.dll"] = r;
        facts.Files["/common/SYSTEM/ADO/msado15.dll"] = {};
    }
};

TEST_F(AppVersionsTest, NothingInstalled)
{
    // A missing product has no single text: two read "no info", two are empty, and the IDE falls
    // back to "2.x".
    TkxSystemInfo info;
    TkxAppVersions *a = info.AppVersions();
    EXPECT_EQ(a->MDACVersion(), u"no info");
    EXPECT_EQ(a->IEVersion(), u"no info");
    EXPECT_EQ(a->MSDEVersion(), u"");
    EXPECT_EQ(a->DelphiVersion(), u"2.x");
    EXPECT_EQ(a->OfficeVersion(), u"");
}

TEST_F(AppVersionsTest, DataAccessAndBrowserTables)
{
    // The component finds the data-access library through this folder, so the value has to be
    // there before the first read.
    Write(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", {{"CommonFilesDir", "/common"}});
    Write(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", {{"Version", "6.0.2600.0000"}});
    TkxSystemInfo info;
    struct Case { const char *version, *expected; };
    // A version in the table is shown as its release name with the exact number in brackets, and
    // an unlisted one as the bare number. In the second row the release name has a bracketed
    // number of its own, so the result holds two. A single component serves all rows, which shows
    // that each read looks at the library again.
    for (const Case &c : {Case{"2.70.7713.0", "2.7 (2.70.7713.0)"}, Case{"2.50.4403.9", "2.5 RTM (2.50.4403.12) (2.50.4403.9)"},
                          Case{"2.0.3002.11", "<2.0> Internal (2.0.3002.11)"}, Case{"2.80.1022.0", "2.80.1022.0"}}) {
        Library(QLatin1String(c.version));
        EXPECT_EQ(info.AppVersions()->MDACVersion(), QLatin1String(c.expected));
    }
    EXPECT_EQ(info.AppVersions()->IEVersion(), u"6.0 (6.0.2600.0000)");
    for (const Case &c : {Case{"4.71.544", "4.0 - PP1 (4.71.544)"}, Case{"5.0.2919.800", "5.01 - WIN2000 BETA3 (5.0.2919.800)"},
                          Case{"5.50.4134.0600", "5.5 (5.50.4134.0600)"}, Case{"11.0.9600.19036", "11.0.9600.19036"}}) {
        Write(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", {{"Version", c.version}});
        EXPECT_EQ(info.AppVersions()->IEVersion(), QLatin1String(c.expected));
    }
    for (const Case &c : {Case{"308", "1.0 - PLUS"}, Case{"520", "2.0"}, Case{"1155", "3.0"}, Case{"1215", "3.0 - OSR2"},
                          Case{"999", "unknown"}}) {
        // The build number is used only when the version is empty. Version has to be overwritten
        // here because the loop above left one in the key. A build outside the table gives
        // "unknown", not its number.
        Write(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", {{"Version", ""}, {"Build", c.version}});
        EXPECT_EQ(info.AppVersions()->IEVersion(), QLatin1String(c.expected));
    }
}

TEST_F(AppVersionsTest, SQLServerIdeAndOffice)
{
    Write(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\MSSQLServer\\MSSQLServer\\CurrentVersion",
          {{"CurrentVersion", "8.00.194"}});
    // Two IDE versions are installed and the higher one is reported. These keys, like the office
    // key below, hold no values: their presence is enough.
    Write(HKEY_CURRENT_USER, "Software\\Borland\\Delphi\\7.0", {});
    Write(HKEY_CURRENT_USER, "Software\\Borland\\Delphi\\5.0", {});
    Write(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Office\\9.0", {});
    TkxSystemInfo info;
    TkxAppVersions *a = info.AppVersions();
    EXPECT_EQ(a->MSDEVersion(), u"8.00.194");
    EXPECT_EQ(a->DelphiVersion(), u"7.x");
    EXPECT_EQ(a->OfficeVersion(), u"Office 2000");

    // The IDE and, once found, the office suite keep their first value.
    Write(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\MSSQLServer\\MSSQLServer\\CurrentVersion",
          {{"CSDVersion", "8.00.760"}});
    Write(HKEY_CURRENT_USER, "Software\\Borland\\BDS\\3.0", {});
    Write(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Office\\11.0\\Common\\ProductVersion", {{"LastProduct", "11.0.5614"}});
    a = info.AppVersions();
    EXPECT_EQ(a->MSDEVersion(), u"8.00.760");
    EXPECT_EQ(a->DelphiVersion(), u"7.x");
    EXPECT_EQ(a->OfficeVersion(), u"Office 2000");

    // A new component has no first value to keep, so it sees the newer products although the older
    // keys are still there. The office text gains a number in brackets because this key has a
    // LastProduct value.
    TkxSystemInfo fresh;
    EXPECT_EQ(fresh.AppVersions()->DelphiVersion(), u"2005 (9.x)");
    EXPECT_EQ(fresh.AppVersions()->OfficeVersion(), u"Office 2003 (11.0.5614)");
}

TEST_F(AppVersionsTest, DamagedRegistryReadsAsMissing)
{
    // Both root files are damaged before the component exists. The texts must equal those of an
    // empty registry, and no exception may reach the caller.
    kxtest::WriteFile(registry.File("HKEY_LOCAL_MACHINE.reg"), "not a registry file\n[");
    kxtest::WriteFile(registry.File("HKEY_CURRENT_USER.reg"), "not a registry file\n[");
    TkxSystemInfo info;
    TkxAppVersions *a = nullptr;
    ASSERT_NO_THROW(a = info.AppVersions());
    EXPECT_EQ(a->MDACVersion(), u"no info");
    EXPECT_EQ(a->IEVersion(), u"no info");
    EXPECT_EQ(a->DelphiVersion(), u"2.x");
}

} // namespace
