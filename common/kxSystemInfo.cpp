/*
 * Turns the raw facts of the current provider into the texts and numbers that the component's
 * groups show. Asking TkxSystemInfo for the operating system, processors, memory or product
 * versions first runs that group's RefreshInfo() and then returns the same long-lived object, so
 * values seen through an earlier pointer change too. The three machine groups look the provider up
 * again at each refresh, which lets a newly installed one take effect at once. Tables and small
 * helpers do the wording; missing facts become fixed texts such as "Unknown", and oversized
 * numbers are clamped.
 */
#include "kxSystemInfo.h"
#include "kxSystemFacts.h"

#include <climits>
#include <cmath>

namespace kx {

namespace {

// Indexed by TLanguage, so both must keep the same order. The low ten bits name the language and
// the bits above them the regional variant: 0x0409 and 0x0809 are both English, US and UK.
constexpr std::uint16_t kLanguageIds[] = {
    0x0401, 0x0402, 0x0403, 0x0404, 0x0405, 0x0406, 0x0407, 0x0408, 0x0409, 0x040A, 0x040B, 0x040C,
    0x040D, 0x040E, 0x040F, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418,
    0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0804, 0x0807, 0x0809,
    0x080A, 0x080C, 0x0810, 0x0813, 0x0814, 0x0816, 0x081A, 0x0C0C, 0x100C,
};
// Catches an entry added to only one side, but not two entries swapped.
static_assert(std::size(kLanguageIds) == lnSwissFrench + 1);

// Indexed by TCharacterSet: csMultilingual has the value 7 and picks 1252.
constexpr std::uint16_t kCodePages[] = {0, 932, 949, 950, 1200, 1250, 1251, 1252, 1253, 1254, 1255, 1256};
static_assert(std::size(kCodePages) == csArabic + 1);

QString Num(std::uint64_t value)
{
    return QString::number(value);
}

// `info` matters only for the Windows 9x names. `current` is the text shown so far; it is kept
// when the platform id is unknown and the provider gives no system name.
QString PlatformText(const TOSVersionFacts &v, const QString &info, const QString &current)
{
    const auto major = v.MajorVersion;
    const auto minor = v.MinorVersion;
    switch (v.PlatformId) {
    case PlatformWin32s:
        return QStringLiteral("Win 32s under Windows 3.1");
    case PlatformWindows: {
        const bool b = info.trimmed() == u"B";
        if (major != 4)
            return QStringLiteral("Windows 95");
        if (minor < 10)
            return b ? QStringLiteral("Windows 95 OSR2") : QStringLiteral("Windows 95");
        if (minor == 10)
            return b ? QStringLiteral("Windows 98 SE") : QStringLiteral("Windows 98");
        if (minor == 90)
            return QStringLiteral("Windows ME");
        // Other 4.x minors, 20 for example, end here.
        return QStringLiteral("Windows 95");
    }
    case PlatformWin32NT:
        if (major == 3)
            return QStringLiteral("Windows NT 3.5");
        if (major == 4)
            return QStringLiteral("Windows NT 4.0");
        if (major == 5)
            return minor == 0 ? QStringLiteral("Windows 2000 ") : QStringLiteral("Windows XP");
        return QStringLiteral("Windows NT");
    default:
        // Other systems are named by their provider (the kernel's name on Linux).
        return v.SystemName.isEmpty() ? current : v.SystemName;
    }
}

QString ProductTypeText(std::uint8_t type)
{
    switch (type) {
    case 1: return QStringLiteral("Windows NT 4.0 WS, Windows 2000 Pro, Windows XP Home or Windows XP Pro");
    case 2: return QStringLiteral("Domain controller");
    case 3: return QStringLiteral("Server");
    default: return {};
    }
}

// The position of a line in the table is the number of its bit in the mask. A mask of 0x0110 has
// bits 4 and 8 set and gives the header, "Terminal Services" and "Single User Microsoft Terminal
// Server". Bits 10 to 15 have no line, so a mask holding only those leaves the header alone.
void FillSuites(TStringList &list, std::uint16_t mask)
{
    static const char *const lines[] = {
        "- Microsoft Small Business Server",
        "- Windows 2000 Advanced Server or Windows .NET Enterprise Server",
        "- Microsoft BackOffice Components",
        "- Microsoft Communication Components",
        "- Terminal Services",
        "- Microsoft Small Business Server with the restrictive client license in force",
        "- Embeded Microsoft Windows NT",
        "- Windows 2000 or Windows .NET Datacenter Server",
        "- Single User Microsoft Terminal Server",
        "- Windows XP Home Edition",
    };
    // The list object is reused by each refresh, so the old lines must go even when the new mask
    // is zero.
    list.Clear();
    if (mask == 0)
        return;
    list.Add(QStringLiteral("Suite Components:"));
    for (int bit = 0; bit < int(std::size(lines)); ++bit)
        if (mask & (1u << bit))
            list.Add(QLatin1String(lines[bit]));
}

QString ArchitectureText(std::uint16_t code)
{
    switch (code) {
    case ArchIntel: return QStringLiteral("Intel");
    case ArchMIPS: return QStringLiteral("MIPS Processor Architecture");
    case ArchAlpha: return QStringLiteral("DEC ALPHA Processor Architecture");
    case ArchPPC: return QStringLiteral("PPC Processor Architecture");
    case ArchARM: return QStringLiteral("ARM Processor Architecture");
    case ArchIA64: return QStringLiteral("IA64 Processor Architecture");
    case ArchAMD64: return QStringLiteral("x86-64 Processor Architecture");
    case ArchARM64: return QStringLiteral("ARM64 Processor Architecture");
    default: return QStringLiteral("Unknown Processor Architecture");
    }
}

// Bytes in KiB as a 32-bit integer; sizes beyond its range read as its largest value rather
// than wrapping into nonsense.
int KiB(std::uint64_t bytes)
{
    // Whole KiB, rounded down: 16 GiB gives 16777216, and 1023 bytes give 0. The limit is reached
    // at 2 TiB, so a 128 TiB address space reads as INT_MAX.
    const std::uint64_t kib = bytes >> 10;
    return kib > std::uint64_t(INT_MAX) ? INT_MAX : int(kib);
}

} // namespace

std::uint16_t LanguageId(TLanguage language)
{
    // The enum is stored in a byte that can hold values beyond the last enumerator; those give 0
    // instead of reading past the table.
    return size_t(language) < std::size(kLanguageIds) ? kLanguageIds[language] : 0;
}

std::uint16_t CodePage(TCharacterSet charset)
{
    // 0 is also the entry of csASCII, so a caller cannot tell that character set from an
    // out-of-range value by the result.
    return size_t(charset) < std::size(kCodePages) ? kCodePages[charset] : 0;
}

// --- operating system -------------------------------------------------------------------------

TkxOperatingSystem::TkxOperatingSystem() : m_suiteMask(std::make_unique<TStringList>()) {}

TkxOperatingSystem::~TkxOperatingSystem() = default;

void TkxOperatingSystem::RefreshInfo()
{
    IkxSystemFacts &facts = SystemFacts();
    TOSVersionFacts v = facts.Version(false);
    // Below major version 5 the simple answer is kept and its extended members are zeroed, so
    // service packs read "0" and product type and suites come out empty. From 5 on the extended
    // answer replaces the simple one entirely. A 4.19 kernel is thus asked once, a 6.8 kernel
    // twice.
    if (v.MajorVersion < 5) {
        v.ServicePackMajor = v.ServicePackMinor = v.SuiteMask = 0;
        v.ProductType = 0;
    } else {
        v = facts.Version(true);
    }
    m_majorVersion = Num(v.MajorVersion);
    m_minorVersion = Num(v.MinorVersion);
    m_buildNumber = Num(v.BuildNumber);
    m_spMajorVersion = Num(v.ServicePackMajor);
    m_spMinorVersion = Num(v.ServicePackMinor);
    m_info = v.CSDVersion.left(128);
    // Needs m_info from the line above. The old m_platform goes in as the fallback, and the result
    // is a separate string, so assigning it back is fine.
    m_platform = PlatformText(v, m_info, m_platform);
    m_productType = ProductTypeText(v.ProductType);
    FillSuites(*m_suiteMask, v.SuiteMask);

    const TProductFacts product = facts.Product();
    // Only an absent owner or organisation becomes "Unknown"; one that the system holds as empty
    // stays empty.
    if (product.Found) {
        // A system without a registered owner (Linux) still names its product.
        m_regUserName = product.RegisteredOwner.value_or(QStringLiteral("Unknown"));
        m_regCompanyName = product.RegisteredOrganization.value_or(QStringLiteral("Unknown"));
        m_productName = product.ProductName;
        m_productID = product.ProductId;
    } else {
        // Overwrites all four texts so that nothing from an earlier successful refresh lingers.
        m_regUserName = m_regCompanyName = QStringLiteral("Unknown");
        m_productName.clear();
        m_productID.clear();
    }

    auto name = [&facts](TSystemNameKind kind) { return facts.SystemName(kind).value_or(QStringLiteral("Unknown")); };
    m_computerName = name(TSystemNameKind::ComputerName);
    m_networkUserName = name(TSystemNameKind::NetworkUserName);
    m_systemDirectory = name(TSystemNameKind::SystemDirectory);
    m_windowsDirectory = name(TSystemNameKind::WindowsDirectory);
    m_tempDirectory = name(TSystemNameKind::TempDirectory);
}

QString TkxOperatingSystem::Version() const
{
    // Version 5.1.2600 with service pack 2 gives "5.1.2600 SP2". Before the first refresh the
    // parts are empty and the result is "..", which is why an empty service pack is tested as well
    // as "0".
    QString text = m_majorVersion + u'.' + m_minorVersion + u'.' + m_buildNumber;
    if (m_spMajorVersion != u"0" && !m_spMajorVersion.isEmpty())
        text += QStringLiteral(" SP") + m_spMajorVersion;
    return text;
}

// --- processors -------------------------------------------------------------------------------

void TkxProcessorInfo::RefreshInfo()
{
    m_cpuSpeed = GetCPUSpeed();
    IkxSystemFacts &facts = SystemFacts();
    const TProcessorFacts p = facts.Processor();
    // Clamped before the cast so that a huge unsigned count cannot turn negative.
    m_numberOfProcessors = int(std::min<std::uint32_t>(p.NumberOfProcessors, INT_MAX));
    // Stands for other architectures and for Intel type codes not listed below.
    m_cpuType = QStringLiteral("Unknown");
    m_architecture = ArchitectureText(p.Architecture);
    if (p.Architecture == ArchIntel) {
        switch (p.ProcessorType) {
        case 386: m_cpuType = QStringLiteral("80386"); break;
        case 486: m_cpuType = QStringLiteral("80486"); break;
        case 586: m_cpuType = QStringLiteral("Pentium"); break;
        default: break;
        }
    }
    const TProcessorNameFacts n = facts.ProcessorName();
    // The name is worked out last, so this early return leaves the other fields already refreshed.
    if (!n.Found) {
        m_cpuName = QStringLiteral("no info");
        return;
    }
    m_cpuName = n.NameString.trimmed();
    // Builds a name from fields set above, for example "x86-64 Processor Architecture Unknown
    // Family 6 Model 158 Stepping 10".
    if (m_cpuName.isEmpty())
        m_cpuName = m_architecture + u' ' + m_cpuType + u' ' + n.Identifier.trimmed();
}

double TkxProcessorInfo::GetCPUSpeed()
{
    const double ghz = SystemFacts().CPUSpeed();
    // Infinite, NaN, zero and negative speeds all give 0. Otherwise 2.5949 becomes 259.49, then
    // 259, then 2.59.
    return std::isfinite(ghz) && ghz > 0 ? std::round(ghz * 100) / 100 : 0;
}

// --- memory -----------------------------------------------------------------------------------

void TkxSystemMemory::RefreshInfo()
{
    // One snapshot feeds all the fields, so totals and available amounts belong to the same query.
    const TMemoryFacts m = SystemFacts().Memory();
    m_physTotal = KiB(m.TotalPhys);
    m_physAvail = KiB(m.AvailPhys);
    m_pageTotal = KiB(m.TotalPageFile);
    m_pageAvail = KiB(m.AvailPageFile);
    m_virtualTotal = KiB(m.TotalVirtual);
    m_virtualAvail = KiB(m.AvailVirtual);
    // The cap at 100 keeps the free share below from going negative; a load of 37 leaves 63.
    m_memoryUsed = int(std::min<std::uint32_t>(m.MemoryLoad, 100));
    m_memoryFree = 100 - m_memoryUsed;
}

// --- the component ----------------------------------------------------------------------------

TkxSystemInfo::TkxSystemInfo(TComponent *owner)
    : TComponent(owner),
      m_systemMemory(std::make_unique<TkxSystemMemory>()),
      m_processorInfo(std::make_unique<TkxProcessorInfo>()),
      m_operatingSystem(std::make_unique<TkxOperatingSystem>()),
      m_fileInfo(std::make_unique<TkxFileInfoResource>(this)),
      m_appVersions(std::make_unique<TkxAppVersions>(this))
{
}

TkxSystemInfo::~TkxSystemInfo() = default;

TkxOperatingSystem *TkxSystemInfo::OperatingSystem()
{
    m_operatingSystem->RefreshInfo();
    return m_operatingSystem.get();
}

TkxProcessorInfo *TkxSystemInfo::ProcessorInfo()
{
    // Runs on each call and may include a speed measurement, so a caller that reads several values
    // should keep the returned pointer. The component still owns the object.
    m_processorInfo->RefreshInfo();
    return m_processorInfo.get();
}

TkxSystemMemory *TkxSystemInfo::SystemMemory()
{
    m_systemMemory->RefreshInfo();
    return m_systemMemory.get();
}

TkxAppVersions *TkxSystemInfo::AppVersions()
{
    m_appVersions->RefreshInfo();
    return m_appVersions.get();
}

} // namespace kx
