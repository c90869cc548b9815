/*
 * Holds one process-wide pointer to the provider that answers questions about the machine, and
 * falls back to the running system's provider while that pointer is null. The recording provider
 * swaps itself in on construction, logs each query before answering it from members the test has
 * filled, and puts its predecessor back on destruction. Nested recorders must therefore be
 * destroyed in reverse order of creation.
 */
#include "kxSystemFacts.h"
#include "kxLinuxSystemFacts_p.h"

namespace kx {

namespace {
IkxSystemFacts *g_installed = nullptr;
} // namespace

IkxSystemFacts &SystemFacts()
{
    if (g_installed)
        return *g_installed;
    // Built on the first call made while nothing is installed, so a test that installs its
    // provider beforehand does not construct this one.
    static linuxfacts::TLinuxSystemFacts running;
    return running;
}

IkxSystemFacts *SetSystemFacts(IkxSystemFacts *facts)
{
    IkxSystemFacts *previous = g_installed;
    g_installed = facts;
    return previous;
}

// m_previous is declared last, so the answers and Calls are already constructed when this object
// becomes reachable through SystemFacts().
TRecordingSystemFacts::TRecordingSystemFacts() : m_previous(SetSystemFacts(this)) {}

TRecordingSystemFacts::~TRecordingSystemFacts()
{
    SetSystemFacts(m_previous);
}

TOSVersionFacts TRecordingSystemFacts::Version(bool extended)
{
    Calls << (extended ? QStringLiteral("VersionEx") : QStringLiteral("Version"));
    return extended ? ExtendedVersion : SimpleVersion;
}

TProductFacts TRecordingSystemFacts::Product()
{
    Calls << QStringLiteral("Product");
    return ProductFacts;
}

std::optional<QString> TRecordingSystemFacts::SystemName(TSystemNameKind kind)
{
    // Indexed by the enumerator's value, so the order must match TSystemNameKind.
    static const char *const names[] = {"ComputerName", "NetworkUserName", "SystemDirectory", "WindowsDirectory",
                                        "TempDirectory"};
    Calls << QStringLiteral("SystemName:") + QLatin1String(names[int(kind)]);
    const auto it = Names.constFind(kind);
    return it == Names.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

TProcessorFacts TRecordingSystemFacts::Processor()
{
    Calls << QStringLiteral("Processor");
    return ProcessorFacts;
}

TProcessorNameFacts TRecordingSystemFacts::ProcessorName()
{
    Calls << QStringLiteral("ProcessorName");
    return ProcessorNameFacts;
}

double TRecordingSystemFacts::CPUSpeed()
{
    Calls << QStringLiteral("CPUSpeed");
    return Speed;
}

TMemoryFacts TRecordingSystemFacts::Memory()
{
    Calls << QStringLiteral("Memory");
    return MemoryFacts;
}

std::optional<TVersionResource> TRecordingSystemFacts::ReadVersionResource(const QString &fileName)
{
    Calls << QStringLiteral("ReadVersionResource:") + fileName;
    const auto it = Resources.constFind(fileName);
    return it == Resources.constEnd() ? std::nullopt : std::optional<TVersionResource>(*it);
}

std::optional<TFileEntry> TRecordingSystemFacts::FindFile(const QString &fileName)
{
    Calls << QStringLiteral("FindFile:") + fileName;
    const auto it = Files.constFind(fileName);
    return it == Files.constEnd() ? std::nullopt : std::optional<TFileEntry>(*it);
}

} // namespace kx
