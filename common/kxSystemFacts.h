#pragma once
/// \file
/// The facts about the machine that the system-information component reads, behind a replaceable
/// provider: the Linux provider reads them from the running system, and tests install a recording
/// provider that plays any values (the Windows ones too) and lists what was asked.
///
/// The records keep the shape of the Windows queries the component was designed around (version
/// numbers with a platform id, service pack and suite mask; processor architecture codes; memory
/// status in bytes; file version resources), so one set of tables turns any provider's facts into
/// the component's texts. A Linux provider leaves the Windows-only members zero or empty.

#include "kxCommonExport.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace kx {

/// Platform ids a provider reports: the Windows ones, and Linux.
enum TPlatformId : std::uint32_t {
    PlatformWin32s = 0,           ///< Win32s on Windows 3.1
    PlatformWindows = 1,          ///< Windows 95, 98, ME
    PlatformWin32NT = 2,          ///< the Windows NT family
    PlatformLinux = 0x4C4E5800u,  ///< a Linux kernel (no Windows platform id stands for it)
};

/// The operating system's version.
struct TOSVersionFacts {
    std::uint32_t MajorVersion = 0;      ///< major version (Linux: the kernel release's first number)
    std::uint32_t MinorVersion = 0;      ///< minor version (Linux: the kernel release's second number)
    std::uint32_t BuildNumber = 0;       ///< build number (Linux: the kernel release's third number)
    std::uint32_t PlatformId = 0;        ///< a TPlatformId
    QString CSDVersion;                  ///< service-pack text (Linux: the kernel release)
    std::uint16_t ServicePackMajor = 0;  ///< service-pack major version; 0 on Linux
    std::uint16_t ServicePackMinor = 0;  ///< service-pack minor version; 0 on Linux
    std::uint16_t SuiteMask = 0;         ///< Windows suite bits; 0 on Linux
    std::uint8_t ProductType = 0;        ///< Windows product type; 0 on Linux
    QString SystemName;                  ///< the kernel's name ("Linux"); empty on Windows
};

/// Registration facts of the installed system; Found is false when they cannot be read at all.
/// An owner or organisation that the system cannot supply is an empty optional, while an empty
/// text is one the system holds as empty.
struct TProductFacts {
    bool Found = false;                             ///< whether the registration facts could be read
    std::optional<QString> RegisteredOwner;         ///< none on Linux (no such fact)
    std::optional<QString> RegisteredOrganization;  ///< none on Linux (no such fact)
    QString ProductName;                            ///< Linux: PRETTY_NAME of os-release
    QString ProductId;                              ///< empty on Linux (no such fact)
};

/// Processor architecture codes, as Windows numbers them.
enum TProcessorArchitecture : std::uint16_t {
    ArchIntel = 0, ArchMIPS = 1, ArchAlpha = 2, ArchPPC = 3, ArchARM = 5, ArchIA64 = 6,
    ArchAMD64 = 9, ArchARM64 = 12, ArchUnknown = 0xFFFF,
};

/// The processors.
struct TProcessorFacts {
    std::uint16_t Architecture = ArchUnknown;  ///< a TProcessorArchitecture
    std::uint32_t ProcessorType = 0;           ///< 386, 486, 586 on 32-bit Intel; else 0
    std::uint32_t NumberOfProcessors = 0;      ///< number of processors (logical CPUs)
};

/// The processor's name; Found is false when no source describes it.
struct TProcessorNameFacts {
    bool Found = false;  ///< whether a source describes the processor
    QString NameString;  ///< "Intel(R) Core(TM) i7 ..."
    QString Identifier;  ///< "Family 6 Model 158 Stepping 10"
};

/// Memory status in bytes; MemoryLoad is the percentage of physical memory in use.
struct TMemoryFacts {
    std::uint32_t MemoryLoad = 0;  ///< percentage of physical memory in use
    /// @{
    /// Physical memory in total and available.
    std::uint64_t TotalPhys = 0, AvailPhys = 0;
    /// @}
    /// @{
    /// Memory plus swap (the commit limit) in total and available.
    std::uint64_t TotalPageFile = 0, AvailPageFile = 0;
    /// @}
    /// @{
    /// The process's address space in total and available.
    std::uint64_t TotalVirtual = 0, AvailVirtual = 0;
    /// @}
};

/// A file's version resource: the fixed part and the string tables by language and code page
/// ("040904E4" → key → value).
struct TVersionResource {
    /// The fixed file version, most significant part first.
    std::array<std::uint16_t, 4> FileVersion{};
    /// The fixed product version, most significant part first.
    std::array<std::uint16_t, 4> ProductVersion{};
    std::uint32_t FileOS = 0;       ///< the system the file is made for (Windows codes; 0 for unknown)
    std::uint32_t FileType = 0;     ///< the kind of file (Windows codes: application, library, ...)
    std::uint32_t FileSubType = 0;  ///< the subtype of FileType (driver or font kinds)
    /// The string tables: "040904E4" (language and code page) → name → value.
    QHash<QString, QHash<QString, QString>> Strings;
};

/// A file's directory entry.
struct TFileEntry {
    std::int64_t Size = 0;         ///< size in bytes
    QDateTime LastWrite;           ///< local time
    std::uint32_t Attributes = 0;  ///< faReadOnly, faHidden, faDirectory, ... bits
};

/// File attribute bits of TFileEntry::Attributes.
enum TFileAttribute : std::uint32_t {
    faReadOnly = 0x01, faHidden = 0x02, faSysFile = 0x04, faDirectory = 0x10, faArchive = 0x20,
    faNormal = 0x80, faSymLink = 0x400,
};

/// Which name or folder SystemName() asks for, in the order the component asks.
enum class TSystemNameKind { ComputerName, NetworkUserName, SystemDirectory, WindowsDirectory, TempDirectory };

/// Supplies the facts. Every query answers without raising: a fact that cannot be had is an empty
/// optional, a record with Found false, or zeros.
class KXCOMMON_EXPORT IkxSystemFacts {
public:
    virtual ~IkxSystemFacts() = default;
    /// The simple version query (`extended` false) or the extended one.
    virtual TOSVersionFacts Version(bool extended) = 0;
    /// The registration facts of the installed system.
    virtual TProductFacts Product() = 0;
    /// A name or folder; empty optional when the system cannot supply it (also when it has no
    /// such thing, as Linux has no Windows folder).
    virtual std::optional<QString> SystemName(TSystemNameKind kind) = 0;
    /// The processors' architecture, type and number.
    virtual TProcessorFacts Processor() = 0;
    /// The processor's name.
    virtual TProcessorNameFacts ProcessorName() = 0;
    /// Processor speed in GHz (unrounded); 0 when it cannot be told.
    virtual double CPUSpeed() = 0;
    /// The memory status.
    virtual TMemoryFacts Memory() = 0;
    /// The version resource of a file; empty when the file has none or cannot be read.
    virtual std::optional<TVersionResource> ReadVersionResource(const QString &fileName) = 0;
    /// The directory entry of a file; empty when there is none.
    virtual std::optional<TFileEntry> FindFile(const QString &fileName) = 0;
};

/// The provider in use: the one installed last, else the running system's. Never null.
KXCOMMON_EXPORT IkxSystemFacts &SystemFacts();
/// Installs a provider (not owned; null restores the running system's) and returns the previous.
KXCOMMON_EXPORT IkxSystemFacts *SetSystemFacts(IkxSystemFacts *facts);

/// A provider for tests: answers from its members and records each query in Calls ("Version",
/// "VersionEx", "Product", "SystemName:ComputerName", "Processor", "ProcessorName", "CPUSpeed",
/// "Memory", "ReadVersionResource:<file>", "FindFile:<file>"). Installs itself on construction and
/// restores the previous provider when destroyed.
class KXCOMMON_EXPORT TRecordingSystemFacts : public IkxSystemFacts {
public:
    TRecordingSystemFacts();
    ~TRecordingSystemFacts() override;
    TRecordingSystemFacts(const TRecordingSystemFacts &) = delete;
    TRecordingSystemFacts &operator=(const TRecordingSystemFacts &) = delete;

    TOSVersionFacts SimpleVersion;    ///< answer of Version(false)
    TOSVersionFacts ExtendedVersion;  ///< answer of Version(true)
    TProductFacts ProductFacts;       ///< answer of Product
    /// Answers of SystemName; a kind not listed cannot be supplied.
    QHash<TSystemNameKind, QString> Names;
    TProcessorFacts ProcessorFacts;              ///< answer of Processor
    TProcessorNameFacts ProcessorNameFacts;      ///< answer of ProcessorName
    double Speed = 0;                            ///< answer of CPUSpeed
    TMemoryFacts MemoryFacts;                    ///< answer of Memory
    QHash<QString, TVersionResource> Resources;  ///< by file name
    QHash<QString, TFileEntry> Files;            ///< by file name
    QStringList Calls;                           ///< the queries made, in order

    TOSVersionFacts Version(bool extended) override;
    TProductFacts Product() override;
    std::optional<QString> SystemName(TSystemNameKind kind) override;
    TProcessorFacts Processor() override;
    TProcessorNameFacts ProcessorName() override;
    double CPUSpeed() override;
    TMemoryFacts Memory() override;
    std::optional<TVersionResource> ReadVersionResource(const QString &fileName) override;
    std::optional<TFileEntry> FindFile(const QString &fileName) override;

private:
    IkxSystemFacts *m_previous;
};

} // namespace kx
