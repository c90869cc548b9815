/*
 * Answers questions about the running machine from small text files under /proc, /sys and /etc and
 * from C library calls. The provider methods do the reading and hand the bytes to parsers that
 * touch no system state, which return tables or numbers and skip lines they cannot use. A file
 * that cannot be read becomes empty text, passes through the parsers as an empty table, and ends
 * as a zero, a not-found result or a step to the next source. Nothing read is kept between calls,
 * so each call sees the system as it is then.
 */
#include "kxLinuxSystemFacts_p.h"
#include "kxVersionResource_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <thread>

#include <dlfcn.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace kx::linuxfacts {

namespace {

// Small system files (procfs reports size 0, so read to the end), capped so a strange file
// cannot take unbounded memory.
QByteArray ReadSmallFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened looks the same as an empty one; callers rely on that to move on
    // to their next source.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(1024 * 1024);
}

QString Unquote(QString value)
{
    value = value.trimmed();
    // At least two characters are needed, or a lone quote would count as both the opening and the
    // closing one. Text with unequal ends is returned as it stands.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
        const bool doubleQuoted = value.front() == u'"';
        value = value.mid(1, value.size() - 2);
        // Backslash escapes count only inside double quotes: the backslash is dropped and the next
        // character taken literally, so "a\"b" gives a"b. A backslash at the very end has nothing
        // to escape and is kept.
        if (doubleQuoted) {
            QString out;
            for (qsizetype i = 0; i < value.size(); ++i) {
                if (value[i] == u'\\' && i + 1 < value.size())
                    ++i;
                out += value[i];
            }
            value = out;
        }
    }
    return value;
}

struct utsname Uname()
{
    struct utsname names {};
    // On failure every field is an empty string, which the callers turn into version 0.0.0 and
    // ArchUnknown.
    if (uname(&names) != 0)
        names = {};
    return names;
}

// A frequency in kHz from a cpufreq file of the first processor; 0 when absent.
double CpufreqGHz(const char *name)
{
    const QByteArray text = ReadSmallFile(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/") + QLatin1String(name));
    bool ok = false;
    const double kHz = text.trimmed().toDouble(&ok);
    // Dividing kHz by a million gives GHz: 3400000 becomes 3.4. Text that is not a number counts
    // as an absent file.
    return ok && kHz > 0 ? kHz / 1e6 : 0;
}

// Counts time-stamp ticks against the monotonic clock for a tenth of a second.
double MeasureTimeStampGHz()
{
#if defined(__x86_64__) || defined(__i386__)
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    const unsigned long long c0 = __rdtsc();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const unsigned long long c1 = __rdtsc();
    // Divides by the time that really passed, since a sleep may last longer than asked. For
    // example, 300000000 ticks in 0.1 s are 3e9 per second, so 3.0. The caller is blocked for the
    // whole measurement.
    const double seconds = std::chrono::duration<double>(clock::now() - t0).count();
    return seconds > 0 ? double(c1 - c0) / seconds / 1e9 : 0;
#else
    return 0;
#endif
}

} // namespace

QHash<QString, QString> ParseOsRelease(const QByteArray &text)
{
    QHash<QString, QString> values;
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without an equals sign and lines with nothing before it.
        if (eq <= 0)
            continue;
        // Only the first equals sign separates, so a value may contain more of them. When a key is
        // repeated, the last line wins.
        values.insert(line.left(eq).trimmed(), Unquote(line.mid(eq + 1)));
    }
    return values;
}

QHash<QString, std::uint64_t> ParseMemInfo(const QByteArray &text)
{
    QHash<QString, std::uint64_t> sizes;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QList<QByteArray> fields = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const qulonglong value = fields.value(0).toULongLong(&ok);
        // Lines whose first word is not a number are passed over. This lets Memory() use the same
        // parser on /proc/self/status, which mixes text fields with sizes.
        if (!ok)
            continue;
        const bool kB = fields.value(1).compare("kB", Qt::CaseInsensitive) == 0;
        // A size that would pass 64 bits when multiplied is left out rather than wrapped to a
        // small wrong number. The largest size accepted is 18014398509481983 kB.
        if (kB && value > std::numeric_limits<std::uint64_t>::max() / 1024)
            continue;
        sizes.insert(QString::fromLatin1(line.left(colon).trimmed()), kB ? value * 1024 : value);
    }
    return sizes;
}

QHash<QString, QString> ParseCpuInfo(const QByteArray &text)
{
    QHash<QString, QString> fields;
    for (const QByteArray &line : text.split('\n')) {
        if (line.trimmed().isEmpty()) {
            // Blank lines before the first field are skipped; the first one after a field ends the
            // scan.
            if (!fields.isEmpty())
                break;  // end of the first processor's block
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QString key = QString::fromUtf8(line.left(colon)).trimmed();
        // The first value of a repeated key is kept, unlike in ParseOsRelease, where the last one
        // replaces it.
        if (!fields.contains(key))
            fields.insert(key, QString::fromUtf8(line.mid(colon + 1)).trimmed());
    }
    return fields;
}

void ParseKernelRelease(const QString &release, std::uint32_t &major, std::uint32_t &minor, std::uint32_t &patch)
{
    std::uint32_t *parts[] = {&major, &minor, &patch};
    // All three are cleared first, so each early return below leaves the numbers not reached at 0.
    for (auto *p : parts)
        *p = 0;
    qsizetype pos = 0;
    for (auto *p : parts) {
        qsizetype end = pos;
        // Nine digits at most keep the value within 32 bits (999999999 fits). A longer run is cut
        // there, and parsing stops because the next character is a digit and not a dot.
        while (end < release.size() && release[end].isDigit() && end - pos < 9)
            ++end;
        if (end == pos)
            return;
        *p = release.mid(pos, end - pos).toUInt();
        // Only a dot leads on to the next number. In "6.1.0-18-amd64" the hyphen after 0 ends the
        // last one, and "6.1-rc2" stops after 1 with the patch left at 0.
        if (end >= release.size() || release[end] != u'.')
            return;
        pos = end + 1;
    }
}

std::uint16_t ArchitectureOf(const QString &machine)
{
    static const QHash<QString, std::uint16_t> codes{
        {QStringLiteral("x86_64"), ArchAMD64}, {QStringLiteral("aarch64"), ArchARM64},
        {QStringLiteral("arm64"), ArchARM64},  {QStringLiteral("i386"), ArchIntel},
        {QStringLiteral("i486"), ArchIntel},   {QStringLiteral("i586"), ArchIntel},
        {QStringLiteral("i686"), ArchIntel},   {QStringLiteral("ia64"), ArchIA64},
        {QStringLiteral("mips"), ArchMIPS},    {QStringLiteral("alpha"), ArchAlpha},
        {QStringLiteral("ppc"), ArchPPC},
    };
    // 32-bit ARM names carry many suffixes, so a name such as "armv7l" that is not in the table
    // falls back to ArchARM. The lookup still comes first, because "arm64" starts the same way and
    // must give ArchARM64.
    if (machine.startsWith(u"arm"))
        return codes.value(machine, ArchARM);
    return codes.value(machine, ArchUnknown);
}

TMemoryFacts MemoryFrom(const QHash<QString, std::uint64_t> &meminfo, std::uint64_t totalVirtual,
                        std::uint64_t usedVirtual)
{
    TMemoryFacts m;
    m.TotalPhys = meminfo.value(QStringLiteral("MemTotal"));
    // Kernels before 3.14 have no MemAvailable; free memory is the nearest fact there.
    m.AvailPhys = meminfo.value(QStringLiteral("MemAvailable"), meminfo.value(QStringLiteral("MemFree")));
    // Available memory is held to the total, or the unsigned subtraction for MemoryLoad below
    // could wrap to a huge number. A field missing from the table counts as 0.
    m.AvailPhys = std::min(m.AvailPhys, m.TotalPhys);
    // Windows' page-file figures are the commit limit: memory plus swap.
    m.TotalPageFile = m.TotalPhys + meminfo.value(QStringLiteral("SwapTotal"));
    // Free swap is held to total swap in the same way, so the available figure cannot pass
    // TotalPageFile.
    m.AvailPageFile = m.AvailPhys + std::min(meminfo.value(QStringLiteral("SwapFree")), meminfo.value(QStringLiteral("SwapTotal")));
    m.TotalVirtual = totalVirtual;
    m.AvailVirtual = usedVirtual < totalVirtual ? totalVirtual - usedVirtual : 0;
    // Half the total is added before dividing, which rounds to the nearest percent: with 8 in
    // total and 3 available, (500 + 4) / 8 gives 63 for 62.5. Without a total there is nothing to
    // divide by.
    if (m.TotalPhys > 0)
        m.MemoryLoad = std::uint32_t(((m.TotalPhys - m.AvailPhys) * 100 + m.TotalPhys / 2) / m.TotalPhys);
    return m;
}

// The argument is ignored: both kinds of request get the same facts. The kernel release goes whole
// into CSDVersion, and its patch number into BuildNumber.
TOSVersionFacts TLinuxSystemFacts::Version(bool)
{
    const struct utsname names = Uname();
    TOSVersionFacts v;
    v.PlatformId = PlatformLinux;
    v.SystemName = QString::fromUtf8(names.sysname);
    v.CSDVersion = QString::fromUtf8(names.release);
    ParseKernelRelease(v.CSDVersion, v.MajorVersion, v.MinorVersion, v.BuildNumber);
    return v;
}

TProductFacts TLinuxSystemFacts::Product()
{
    QByteArray text = ReadSmallFile(QStringLiteral("/etc/os-release"));
    // The copy in /etc takes precedence; the one in /usr/lib is read only when the first gives no
    // text.
    if (text.isEmpty())
        text = ReadSmallFile(QStringLiteral("/usr/lib/os-release"));
    TProductFacts p;
    if (text.isEmpty())
        return p;
    const QHash<QString, QString> values = ParseOsRelease(text);
    p.Found = true;
    p.ProductName = values.value(QStringLiteral("PRETTY_NAME"));
    // An empty PRETTY_NAME is treated like a missing one. "Linux" is used only when NAME is absent
    // too.
    if (p.ProductName.isEmpty())
        p.ProductName = values.value(QStringLiteral("NAME"), QStringLiteral("Linux"));
    return p;
}

std::optional<QString> TLinuxSystemFacts::SystemName(TSystemNameKind kind)
{
    switch (kind) {
    case TSystemNameKind::ComputerName: {
        char host[256] = {};
        // The last byte is held back from the call and stays zero, so a name that was cut short is
        // still terminated.
        if (gethostname(host, sizeof host - 1) != 0 || host[0] == 0)
            return std::nullopt;
        return QString::fromUtf8(host);
    }
    case TSystemNameKind::NetworkUserName: {
        // sysconf returns -1 when the system states no size, hence the fixed fallback.
        const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        QByteArray buffer(size > 0 ? size : 16384, Qt::Uninitialized);
        struct passwd entry {};
        struct passwd *found = nullptr;
        // The call also returns 0 when the user has no entry, leaving `found` null, so both are
        // tested. The name points into `buffer` and has to be copied before that goes away. If the
        // lookup gives nothing, the USER variable is tried.
        if (getpwuid_r(geteuid(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found && found->pw_name)
            return QString::fromUtf8(found->pw_name);
        const QString user = qEnvironmentVariable("USER");
        return user.isEmpty() ? std::nullopt : std::optional<QString>(user);
    }
    case TSystemNameKind::SystemDirectory: {
        // The folder of the C library this process runs on: where the system's libraries live.
        Dl_info info{};
        if (dladdr(reinterpret_cast<void *>(&gethostname), &info) == 0 || !info.dli_fname)
            return std::nullopt;
        // The folder is returned with symbolic links resolved.
        return QFileInfo(QString::fromUtf8(info.dli_fname)).canonicalPath();
    }
    case TSystemNameKind::WindowsDirectory:
        return std::nullopt;  // Linux has no such folder.
    case TSystemNameKind::TempDirectory:
        return QDir::tempPath();
    }
    return std::nullopt;
}

TProcessorFacts TLinuxSystemFacts::Processor()
{
    TProcessorFacts p;
    p.Architecture = ArchitectureOf(QString::fromUtf8(Uname().machine));
    // The processors this process may run on, as nproc counts them.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        p.NumberOfProcessors = std::uint32_t(CPU_COUNT(&set));
    // The affinity call fails when the kernel's mask is larger than the fixed-size set. The number
    // of online processors is then used, and max() turns an error result of -1 into one processor.
    if (p.NumberOfProcessors == 0)
        p.NumberOfProcessors = std::uint32_t(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    return p;
}

TProcessorNameFacts TLinuxSystemFacts::ProcessorName()
{
    const QByteArray text = ReadSmallFile(QStringLiteral("/proc/cpuinfo"));
    TProcessorNameFacts n;
    if (text.isEmpty())
        return n;
    const QHash<QString, QString> fields = ParseCpuInfo(text);
    n.Found = true;
    // Keys are case-sensitive: "Model" here is another field than the "model" number used in the
    // identifier below.
    n.NameString = fields.value(QStringLiteral("model name"), fields.value(QStringLiteral("Model")));
    if (fields.contains(QStringLiteral("cpu family")))
        n.Identifier = QStringLiteral("Family %1 Model %2 Stepping %3")
                           .arg(fields.value(QStringLiteral("cpu family")), fields.value(QStringLiteral("model")),
                                fields.value(QStringLiteral("stepping")));
    return n;
}

double TLinuxSystemFacts::CPUSpeed()
{
    // The nominal frequency as the kernel knows it; a measurement only when no file tells it.
    if (const double base = CpufreqGHz("base_frequency"); base > 0)
        return base;
    if (const double max = CpufreqGHz("cpuinfo_max_freq"); max > 0)
        return max;
    bool ok = false;
    const double mhz = ParseCpuInfo(ReadSmallFile(QStringLiteral("/proc/cpuinfo"))).value(QStringLiteral("cpu MHz")).toDouble(&ok);
    // The kernel gives MHz here, so 2400 becomes 2.4. A missing field is empty text, fails the
    // conversion and leads to the measurement, which comes last because it makes the caller wait.
    if (ok && mhz > 0)
        return mhz / 1000;
    return MeasureTimeStampGHz();
}

TMemoryFacts TLinuxSystemFacts::Memory()
{
    // The address space a process may use: its limit when it has one, else the user half of a
    // 48-bit address space on 64-bit systems (4 GiB on 32-bit ones).
    std::uint64_t totalVirtual = sizeof(void *) == 8 ? (std::uint64_t(1) << 47) : (std::uint64_t(1) << 32);
    struct rlimit limit {};
    // A limit can only lower the figure, never raise it above the address space assumed above.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        totalVirtual = std::min<std::uint64_t>(totalVirtual, limit.rlim_cur);
    const QHash<QString, std::uint64_t> self = ParseMemInfo(ReadSmallFile(QStringLiteral("/proc/self/status")));
    // If VmSize is missing it counts as 0, and the whole address space is reported as available.
    return MemoryFrom(ParseMemInfo(ReadSmallFile(QStringLiteral("/proc/meminfo"))), totalVirtual,
                      self.value(QStringLiteral("VmSize")));
}

std::optional<TVersionResource> TLinuxSystemFacts::ReadVersionResource(const QString &fileName)
{
    const auto section = versionresource::ReadElfSection(fileName, versionresource::SectionName);
    return section ? versionresource::ParseVersionText(*section) : std::nullopt;
}

std::optional<TFileEntry> TLinuxSystemFacts::FindFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    // exists() follows symbolic links, so a link whose target is gone is reported as not found.
    if (fileName.isEmpty() || !info.exists())
        return std::nullopt;
    TFileEntry entry;
    entry.Size = info.size();
    entry.LastWrite = info.lastModified();
    std::uint32_t attributes = 0;
    // Looks at the owner's write permission, not at whether this process may write to the file.
    if (!(info.permissions() & QFileDevice::WriteOwner))
        attributes |= faReadOnly;
    if (info.fileName().startsWith(u'.'))
        attributes |= faHidden;
    if (info.isDir())
        attributes |= faDirectory;
    // isDir() follows links, so a link to a folder carries both faDirectory and faSymLink.
    if (info.isSymLink())
        attributes |= faSymLink;
    // faNormal stands alone: it is set only when no other attribute applies.
    entry.Attributes = attributes ? attributes : faNormal;
    return entry;
}

} // namespace kx::linuxfacts
