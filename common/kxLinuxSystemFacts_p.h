#pragma once
// The running Linux system as a system-facts provider, and the parsers of the text files it reads
// (exposed for tests, which feed them truncated and hostile text).

#include "kxSystemFacts.h"

#include <QByteArray>
#include <QHash>

namespace kx::linuxfacts {

/// Key/value pairs of an os-release file: `KEY=value`, values unquoted ("..." or '...') and
/// unescaped; comments, blank and malformed lines are skipped.
KXCOMMON_EXPORT QHash<QString, QString> ParseOsRelease(const QByteArray &text);
/// Sizes of /proc/meminfo in bytes by field name ("MemTotal"); a size in kB is multiplied out.
KXCOMMON_EXPORT QHash<QString, std::uint64_t> ParseMemInfo(const QByteArray &text);
/// The fields of the first processor block of /proc/cpuinfo ("model name" → "...").
KXCOMMON_EXPORT QHash<QString, QString> ParseCpuInfo(const QByteArray &text);
/// Major, minor and patch numbers at the start of a kernel release ("6.1.0-18-amd64" → 6, 1, 0);
/// missing numbers are 0.
KXCOMMON_EXPORT void ParseKernelRelease(const QString &release, std::uint32_t &major, std::uint32_t &minor,
                                        std::uint32_t &patch);
/// The architecture code of a machine name of uname ("x86_64" → ArchAMD64).
KXCOMMON_EXPORT std::uint16_t ArchitectureOf(const QString &machine);
/// The memory status from /proc/meminfo sizes and the process's address-space facts.
KXCOMMON_EXPORT TMemoryFacts MemoryFrom(const QHash<QString, std::uint64_t> &meminfo, std::uint64_t totalVirtual,
                                        std::uint64_t usedVirtual);

/// Reads the running system.
class KXCOMMON_EXPORT TLinuxSystemFacts : public IkxSystemFacts {
public:
    TOSVersionFacts Version(bool extended) override;
    TProductFacts Product() override;
    std::optional<QString> SystemName(TSystemNameKind kind) override;
    TProcessorFacts Processor() override;
    TProcessorNameFacts ProcessorName() override;
    double CPUSpeed() override;
    TMemoryFacts Memory() override;
    std::optional<TVersionResource> ReadVersionResource(const QString &fileName) override;
    std::optional<TFileEntry> FindFile(const QString &fileName) override;
};

} // namespace kx::linuxfacts
