// The Linux system-facts provider: plausible values for this machine, and its parsers on damaged
// and hostile text.

#include "kxLinuxSystemFacts_p.h"
#include "kxSystemInfo.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/utsname.h>

using namespace kx;
using namespace kx::linuxfacts;

namespace {

// Gives an empty string if the program cannot be started or takes longer than 20 seconds, so a
// missing tool shows up as a failed comparison. The exit code is not looked at.
QString RunTool(const QString &program, const QStringList &args = {})
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(LinuxSystemInfo, ValuesMatchThisMachine)
{
    TkxSystemInfo info;
    TkxProcessorInfo *cpu = info.ProcessorInfo();
    EXPECT_EQ(QString::number(cpu->NumberOfProcessors()), RunTool("nproc"));
    EXPECT_NE(cpu->CPUName(), u"no info");
    EXPECT_FALSE(cpu->CPUName().trimmed().isEmpty());
#if defined(__x86_64__)
    EXPECT_EQ(cpu->Architecture(), u"x86-64 Processor Architecture");
    EXPECT_GT(cpu->CPUSpeed(), 0.1);
    EXPECT_LT(cpu->CPUSpeed(), 10.0);
#endif

    QFile meminfo("/proc/meminfo");
    ASSERT_TRUE(meminfo.open(QIODevice::ReadOnly));
    // The parser returns bytes for lines given in kB, so the totals are divided by 1024 before
    // they are compared. Totals are compared exactly, while available memory changes between two
    // readings and is only checked against a range.
    const auto sizes = ParseMemInfo(meminfo.readAll());
    TkxSystemMemory *mem = info.SystemMemory();
    EXPECT_EQ(qint64(mem->PhysMemoryTotal()), qint64(sizes.value("MemTotal") / 1024));
    EXPECT_GT(mem->PhysMemoryAvail(), 0);
    EXPECT_LE(mem->PhysMemoryAvail(), mem->PhysMemoryTotal());
    // The page total is physical memory plus swap, added up in bytes and divided only once, so
    // that no rounding differs.
    EXPECT_EQ(qint64(mem->PageMemoryTotal()), qint64((sizes.value("MemTotal") + sizes.value("SwapTotal")) / 1024));
    EXPECT_EQ(mem->MemoryUsed() + mem->MemoryFree(), 100);
    EXPECT_GT(mem->VirtualAvail(), 0);

    TkxOperatingSystem *os = info.OperatingSystem();
    QString prettyName;
    // The file in /etc takes precedence and the one in /usr/lib is the fallback.
    QFile osRelease(QFile::exists("/etc/os-release") ? "/etc/os-release" : "/usr/lib/os-release");
    ASSERT_TRUE(osRelease.open(QIODevice::ReadOnly));
    // PRETTY_NAME= is 12 characters long, hence the offset. This simple reading removes the quotes
    // but does not undo escapes, and the last matching line wins.
    for (const QByteArray &line : osRelease.readAll().split('\n'))
        if (line.startsWith("PRETTY_NAME="))
            prettyName = QString::fromUtf8(line.mid(12)).remove(u'"');
    EXPECT_EQ(os->ProductName(), prettyName);
    EXPECT_EQ(os->Platform(), u"Linux");
    EXPECT_EQ(os->Info(), RunTool("uname", {"-r"}));
    EXPECT_TRUE(os->Info().startsWith(os->MajorVersion() + u'.' + os->MinorVersion() + u'.'));
    EXPECT_EQ(os->ComputerName(), QSysInfo::machineHostName());
    EXPECT_EQ(os->NetworkUserName(), RunTool("id", {"-un"}));
    EXPECT_EQ(os->TempDirectory(), QDir::tempPath());
    EXPECT_TRUE(QFileInfo(os->SystemDirectory()).isDir()) << os->SystemDirectory().toStdString();
    // The system cannot supply the Windows-only names: they read "Unknown"; the other
    // Windows-only facts stay empty.
    EXPECT_EQ(os->WindowsDirectory(), u"Unknown");
    EXPECT_EQ(os->RegUserName(), u"Unknown");
    EXPECT_EQ(os->RegCompanyName(), u"Unknown");
    EXPECT_EQ(os->ProductID(), u"");
    EXPECT_EQ(os->ProductType(), u"");
    EXPECT_EQ(os->SuiteMask()->Count(), 0);
    EXPECT_EQ(os->Version(), os->MajorVersion() + u'.' + os->MinorVersion() + u'.' + os->BuildNumber());
}

TEST(LinuxSystemInfo, FileEntryOfTheRunningProgram)
{
    TkxSystemInfo info;
    const sysinfo::TkxFileInfo *v = info.FileInfo()->VersionInfo();
    const QFileInfo exe(info.FileInfo()->FileName());
    EXPECT_EQ(v->FileSize(), int(exe.size()));
    EXPECT_EQ(v->FileAttribute() & faDirectory, 0);
    // The time stamp counts in days, so 1/86400 allows a difference of one second.
    EXPECT_NEAR(v->FileTimeStamp(), DateTimeFromQt(exe.lastModified()), 1.0 / 86400);
}

TEST(LinuxFactsParsers, MemInfo)
{
    const auto sizes = ParseMemInfo("MemTotal:       16318412 kB\n"
                                    "MemAvailable: 1 kB\n"
                                    "HugePages_Total:       7\n"
                                    "Broken line without colon\n"
                                    ":5 kB\n"
                                    "Garbage: x kB\n"
                                    "Huge: 99999999999999999999 kB\n"
                                    "Overflow: 18446744073709551 kB\n"
                                    "Truncated: 12");
    EXPECT_EQ(sizes.value("MemTotal"), 16318412ull * 1024);
    EXPECT_EQ(sizes.value("MemAvailable"), 1024u);
    // A line without a unit is a plain count and is not multiplied by 1024.
    EXPECT_EQ(sizes.value("HugePages_Total"), 7u);
    EXPECT_EQ(sizes.value("Truncated"), 12u);
    EXPECT_FALSE(sizes.contains("Garbage"));
    // This number is above the largest 64-bit value, about 1.8e19, before any unit is applied. The
    // Overflow entry does fit, and only multiplying it by 1024 takes it past the limit.
    EXPECT_FALSE(sizes.contains("Huge"));
    EXPECT_FALSE(sizes.contains("Overflow")) << "a size whose bytes overflow is dropped, not wrapped";
    // MemTotal, MemAvailable, HugePages_Total and Truncated remain. The line without a colon and
    // the one with an empty key leave no entry.
    EXPECT_EQ(sizes.size(), 4);

    // Without MemAvailable (old kernels) free memory stands in; availability never exceeds totals.
    const TMemoryFacts m = MemoryFrom({{"MemTotal", 1000}, {"MemFree", 250}, {"SwapTotal", 100}, {"SwapFree", 500}}, 4096, 5000);
    EXPECT_EQ(m.AvailPhys, 250u);
    // 250 of 1000 bytes are free, so the load is 750 / 1000, or 75 percent.
    EXPECT_EQ(m.MemoryLoad, 75u);
    EXPECT_EQ(m.TotalPageFile, 1100u);
    // Free swap is given as 500 but total swap is only 100, so it is capped: 250 + 100 = 350.
    EXPECT_EQ(m.AvailPageFile, 350u);
    // The third argument, 5000, is larger than the second, 4096. An unsigned difference would wrap
    // to a huge number, so the result has to stop at 0.
    EXPECT_EQ(m.AvailVirtual, 0u);
    EXPECT_EQ(MemoryFrom({}, 0, 0).MemoryLoad, 0u) << "an empty meminfo divides by nothing";
}

TEST(LinuxFactsParsers, OsReleaseCpuInfoAndKernelRelease)
{
    const auto os = ParseOsRelease("# comment\n"
                                   "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                   "NAME='Debian'\n"
                                   "ID=debian\n"
                                   "QUOTED=\"a \\\"b\\\" \\\\c\"\n"
                                   "=novalue\n"
                                   "broken\n"
                                   "HALF=\"unterminated\n"
                                   "UTF=\"Straße\"");
    EXPECT_EQ(os.value("PRETTY_NAME"), u"Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(os.value("NAME"), u"Debian");
    EXPECT_EQ(os.value("ID"), u"debian");
    // Inside double quotes a backslash escapes the next character, so the stored text becomes a
    // "b" \c.
    EXPECT_EQ(os.value("QUOTED"), u"a \"b\" \\c");
    // Without a closing quote the value is not treated as quoted, and the opening quote stays in
    // it.
    EXPECT_EQ(os.value("HALF"), u"\"unterminated");
    EXPECT_EQ(os.value("UTF"), u"Straße");
    EXPECT_EQ(os.size(), 6);

    const auto cpu = ParseCpuInfo("\n\nprocessor\t: 0\nmodel name\t: AMD EPYC\ncpu family\t: 26\n\n"
                                  "processor\t: 1\nmodel name\t: Other\n");
    // Blank lines at the start are skipped, and the first block then counts alone. The second
    // processor's model name must not replace the first.
    EXPECT_EQ(cpu.value("model name"), u"AMD EPYC");
    EXPECT_EQ(cpu.value("cpu family"), u"26");
    EXPECT_TRUE(ParseCpuInfo("model name").isEmpty());
    // A long run of colons has an empty key and must yield no entries.
    EXPECT_TRUE(ParseCpuInfo(QByteArray(100000, ':')).isEmpty());

    struct Case { const char *release; std::uint32_t major, minor, patch; };
    // Parsing stops at the first character that does not fit, so 6.1.0-18-amd64 gives 6, 1, 0 and
    // missing parts read as 0. The oversized major number is limited to nine digits, and its minor
    // number stays 0 although .2 follows.
    for (const Case &c : {Case{"6.1.0-18-amd64", 6, 1, 0}, Case{"5.15", 5, 15, 0}, Case{"4.19.304+", 4, 19, 304},
                          Case{"", 0, 0, 0}, Case{"abc", 0, 0, 0}, Case{"99999999999999.2", 999999999, 0, 0}}) {
        // The variables start at 1 so that an expected 0 proves the parser wrote it, even for
        // empty text.
        std::uint32_t a = 1, b = 1, p = 1;
        ParseKernelRelease(QLatin1String(c.release), a, b, p);
        EXPECT_EQ(a, c.major) << c.release;
        EXPECT_EQ(b, c.minor) << c.release;
        EXPECT_EQ(p, c.patch) << c.release;
    }
    EXPECT_EQ(ArchitectureOf("x86_64"), ArchAMD64);
    EXPECT_EQ(ArchitectureOf("aarch64"), ArchARM64);
    EXPECT_EQ(ArchitectureOf("armv7l"), ArchARM);
    // A machine name that is not recognised gives the unknown value instead of the nearest match.
    EXPECT_EQ(ArchitectureOf("riscv64"), ArchUnknown);
}

} // namespace
