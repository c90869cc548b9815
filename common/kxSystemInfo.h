#pragma once
/// \file
/// TkxSystemInfo: facts about the machine and the running program for a host's form: the operating
/// system, the processors, memory, the version resource of a file and the versions of a few
/// installed products. Each group is a sub-object; reading its property refreshes it. The facts
/// come from the provider in SystemFacts() (the running system unless a test installed another);
/// the product versions come from the registry.
///
/// On Linux the system cannot supply the Windows-only facts: RegUserName, RegCompanyName and
/// WindowsDirectory read "Unknown" (no registered owner, no Windows folder); ProductID,
/// ProductType and SuiteMask stay empty and SPMajorVersion/SPMinorVersion read "0".
/// MajorVersion, MinorVersion and BuildNumber are the kernel's release numbers, Info the kernel
/// release, Platform the kernel's name and ProductName the distribution's name from os-release.

#include "kxCommonExport.h"
#include "kxComponent.h"
#include "kxStringList.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace kx {

/// The system-information enumerations, in a namespace of their own so that Qt can describe them
/// (member names for property access); namespace kx takes them in.
namespace kxSystemInfoTypes {
Q_NAMESPACE_EXPORT(KXCOMMON_EXPORT)

/// Languages of version-resource string tables (LanguageId() gives the 16-bit identifier).
enum TLanguage : std::uint8_t {
    lnArabic, lnBulgarian, lnCatalan, lnTraditionalChinese, lnCzech, lnDanish, lnGerman, lnGreek,
    lnUSEnglish, lnCastilianSpanish, lnFinnish, lnFrench, lnHebrew, lnHungarian, lnIcelandic,
    lnItalian, lnJapanese, lnKorean, lnDutch, lnNorwegianBokmal, lnPolish, lnBrazilianPortuguese,
    lnRhaetoRomanic, lnRomanian, lnRussian, lnCroatoSerbian, lnSlovak, lnAlbanian, lnSwedish,
    lnThai, lnTurkish, lnUrdu, lnBahasa, lnSimplifiedChinese, lnSwissGerman, lnUKEnglish,
    lnMexicanSpanish, lnBelgianFrench, lnSwissItalian, lnBelgianDutch, lnNorwegianNynorsk,
    lnPortuguese, lnSerboCroatian, lnCanadianFrench, lnSwissFrench,
};
Q_ENUM_NS(TLanguage)

/// Code pages of version-resource string tables (CodePage() gives the number).
enum TCharacterSet : std::uint8_t {
    csASCII, csJapan, csKorea, csTaiwan, csUnicode, csLatin2, csCyrillic, csMultilingual, csGreek,
    csTurkish, csHebrew, csArabic,
};
Q_ENUM_NS(TCharacterSet)
} // namespace kxSystemInfoTypes
using namespace kxSystemInfoTypes;

/// The 16-bit language identifier of a language (lnUSEnglish → 0x0409).
KXCOMMON_EXPORT std::uint16_t LanguageId(TLanguage language);
/// The code page of a character set (csMultilingual → 1252).
KXCOMMON_EXPORT std::uint16_t CodePage(TCharacterSet charset);

class TkxFileInfoResource;

/// The operating system. Every property is a read-only text refreshed by RefreshInfo().
class KXCOMMON_EXPORT TkxOperatingSystem : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString TempDirectory READ TempDirectory)
    Q_PROPERTY(QString RegUserName READ RegUserName)
    Q_PROPERTY(QString Platform READ Platform)
    Q_PROPERTY(QString RegCompanyName READ RegCompanyName)
    Q_PROPERTY(QString SystemDirectory READ SystemDirectory)
    Q_PROPERTY(QString BuildNumber READ BuildNumber)
    Q_PROPERTY(QString MinorVersion READ MinorVersion)
    Q_PROPERTY(QString NetworkUserName READ NetworkUserName)
    Q_PROPERTY(QString MajorVersion READ MajorVersion)
    Q_PROPERTY(QString WindowsDirectory READ WindowsDirectory)
    Q_PROPERTY(QString ComputerName READ ComputerName)
    Q_PROPERTY(QString Info READ Info)
    Q_PROPERTY(QString SPMajorVersion READ SPMajorVersion)
    Q_PROPERTY(QString SPMinorVersion READ SPMinorVersion)
    Q_PROPERTY(QString ProductType READ ProductType)
    Q_PROPERTY(kx::TStringList *SuiteMask READ SuiteMask)
    Q_PROPERTY(QString ProductName READ ProductName)
    Q_PROPERTY(QString ProductID READ ProductID)
    Q_PROPERTY(QString Version READ Version)
    Q_CLASSINFO("kx:stored:SuiteMask", "false")
public:
    /// An operating-system group with empty texts; RefreshInfo fills them.
    TkxOperatingSystem();
    ~TkxOperatingSystem() override;

    /// Reads every fact again from the system-facts provider.
    void RefreshInfo();

    /// The folder for temporary files.
    QString TempDirectory() const { return m_tempDirectory; }
    /// The registered owner; "Unknown" when the system cannot supply it (always on Linux).
    QString RegUserName() const { return m_regUserName; }
    /// The system's name ("Windows XP", "Linux").
    QString Platform() const { return m_platform; }
    /// The registered organization; "Unknown" when the system cannot supply it (always on Linux).
    QString RegCompanyName() const { return m_regCompanyName; }
    /// The folder of the system's libraries (on Linux, the folder of the C library in use).
    QString SystemDirectory() const { return m_systemDirectory; }
    /// The build number (on Linux the kernel release's third number).
    QString BuildNumber() const { return m_buildNumber; }
    /// The minor version number (on Linux the kernel release's second number).
    QString MinorVersion() const { return m_minorVersion; }
    /// The name of the user running the program.
    QString NetworkUserName() const { return m_networkUserName; }
    /// The major version number (on Linux the kernel release's first number).
    QString MajorVersion() const { return m_majorVersion; }
    /// The Windows folder; "Unknown" when the system cannot supply it (always on Linux).
    QString WindowsDirectory() const { return m_windowsDirectory; }
    /// The machine's host name.
    QString ComputerName() const { return m_computerName; }
    /// The service-pack text (on Linux the kernel release), at most 128 characters.
    QString Info() const { return m_info; }
    /// @{
    /// The service-pack version numbers; "0" on Linux.
    QString SPMajorVersion() const { return m_spMajorVersion; }
    QString SPMinorVersion() const { return m_spMinorVersion; }
    /// @}
    /// The kind of Windows installation (workstation, domain controller, server); empty on Linux.
    QString ProductType() const { return m_productType; }
    /// The installed suites, one a line after a header line; empty for none. The same list object
    /// for the object's whole life.
    TStringList *SuiteMask() const { return m_suiteMask.get(); }
    /// The product name of the system; on Linux the distribution's name from os-release.
    QString ProductName() const { return m_productName; }
    /// The product key identifier; empty on Linux.
    QString ProductID() const { return m_productID; }
    /// "Major.Minor.Build", followed by " SP" and the service-pack number when there is one.
    QString Version() const;

private:
    QString m_tempDirectory, m_regUserName, m_platform, m_regCompanyName, m_systemDirectory, m_buildNumber,
        m_minorVersion, m_networkUserName, m_majorVersion, m_windowsDirectory, m_computerName, m_info,
        m_spMajorVersion, m_spMinorVersion, m_productType, m_productName, m_productID;
    std::unique_ptr<TStringList> m_suiteMask;
};

/// The processors, refreshed by RefreshInfo().
class KXCOMMON_EXPORT TkxProcessorInfo : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int NumberOfProcessors READ NumberOfProcessors)
    Q_PROPERTY(QString CPUName READ CPUName)
    Q_PROPERTY(QString Architecture READ Architecture)
    Q_PROPERTY(QString CPUType READ CPUType)
    Q_PROPERTY(double CPUSpeed READ CPUSpeed)
public:
    /// Reads every fact again. Unlike a time-stamp measurement this does not block for long: the
    /// Linux provider reads the speed the kernel reports and measures (a tenth of a second) only
    /// when it reports none.
    void RefreshInfo();
    /// The processor speed in GHz rounded to two decimals; 0 when it cannot be told.
    double GetCPUSpeed();

    /// Number of processors (logical CPUs) the system reports.
    int NumberOfProcessors() const { return m_numberOfProcessors; }
    /// The processor's name; "no info" when nothing describes it.
    QString CPUName() const { return m_cpuName; }
    /// The processor architecture as text ("x86-64 Processor Architecture", "Intel", ...).
    QString Architecture() const { return m_architecture; }
    /// "80386", "80486", "Pentium" on 32-bit Intel systems, else "Unknown".
    QString CPUType() const { return m_cpuType; }
    /// The speed GetCPUSpeed measured at the last RefreshInfo, in GHz.
    double CPUSpeed() const { return m_cpuSpeed; }

private:
    int m_numberOfProcessors = 0;
    QString m_cpuName, m_architecture, m_cpuType;
    double m_cpuSpeed = 0;
};

/// Memory in KiB (values beyond the 32-bit range read as 2147483647) and its load in percent.
class KXCOMMON_EXPORT TkxSystemMemory : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int PhysMemoryAvail READ PhysMemoryAvail)
    Q_PROPERTY(int PhysMemoryTotal READ PhysMemoryTotal)
    Q_PROPERTY(int PageMemoryAvail READ PageMemoryAvail)
    Q_PROPERTY(int PageMemoryTotal READ PageMemoryTotal)
    Q_PROPERTY(int VirtualTotal READ VirtualTotal)
    Q_PROPERTY(int VirtualAvail READ VirtualAvail)
    Q_PROPERTY(int MemoryFree READ MemoryFree)
    Q_PROPERTY(int MemoryUsed READ MemoryUsed)
public:
    /// Reads the memory status again.
    void RefreshInfo();

    /// Physical memory available.
    int PhysMemoryAvail() const { return m_physAvail; }
    /// Physical memory in total.
    int PhysMemoryTotal() const { return m_physTotal; }
    /// Memory plus swap still available (Windows: the commit limit's free part).
    int PageMemoryAvail() const { return m_pageAvail; }
    /// Memory plus swap.
    int PageMemoryTotal() const { return m_pageTotal; }
    /// The process's address space.
    int VirtualTotal() const { return m_virtualTotal; }
    /// The part of the process's address space still free.
    int VirtualAvail() const { return m_virtualAvail; }
    /// 100 − MemoryUsed.
    int MemoryFree() const { return m_memoryFree; }
    /// Physical memory in use, in percent.
    int MemoryUsed() const { return m_memoryUsed; }

private:
    int m_physAvail = 0, m_physTotal = 0, m_pageAvail = 0, m_pageTotal = 0, m_virtualTotal = 0,
        m_virtualAvail = 0, m_memoryFree = 0, m_memoryUsed = 0;
};

/// Classes of the system-information component whose names other parts of the library use too.
namespace sysinfo {
/// The version strings and directory facts of one file. (Not the registration record of the plugin
/// runtime, kx::TkxFileInfo, which is another class.)
class KXCOMMON_EXPORT TkxFileInfo : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Comment READ Comment)
    Q_PROPERTY(QString CompanyName READ CompanyName)
    Q_PROPERTY(QString FileDescription READ FileDescription)
    Q_PROPERTY(QString FileVersion READ FileVersion)
    Q_PROPERTY(QString InternalName READ InternalName)
    Q_PROPERTY(QString LegalCopyright READ LegalCopyright)
    Q_PROPERTY(QString LegalTradeMarks READ LegalTradeMarks)
    Q_PROPERTY(QString OriginalFileName READ OriginalFileName)
    Q_PROPERTY(QString PrivateBuild READ PrivateBuild)
    Q_PROPERTY(QString ProductName READ ProductName)
    Q_PROPERTY(QString ProductVersion READ ProductVersion)
    Q_PROPERTY(QString SpecialBuild READ SpecialBuild)
    Q_PROPERTY(QString FileOS READ FileOS)
    Q_PROPERTY(QString FileType READ FileType)
    Q_PROPERTY(QString FileSubType READ FileSubType)
    Q_PROPERTY(QString BuildDatestamp READ BuildDatestamp)
    Q_PROPERTY(int FileSize READ FileSize)
    Q_PROPERTY(double FileTimeStamp READ FileTimeStamp)
    Q_PROPERTY(int FileAttribute READ FileAttribute)
public:
    /// @{
    /// The string of that name in the version resource's string table; empty without one.
    QString Comment() const { return m_comment; }
    QString CompanyName() const { return m_companyName; }
    QString FileDescription() const { return m_fileDescription; }
    /// @}
    /// The fixed file version "a.b.c.d".
    QString FileVersion() const { return m_fileVersion; }
    /// @{
    /// The string of that name in the version resource's string table; empty without one.
    QString InternalName() const { return m_internalName; }
    QString LegalCopyright() const { return m_legalCopyright; }
    QString LegalTradeMarks() const { return m_legalTradeMarks; }
    QString OriginalFileName() const { return m_originalFileName; }
    QString PrivateBuild() const { return m_privateBuild; }
    QString ProductName() const { return m_productName; }
    /// @}
    /// The product version string, else the fixed product version "a.b.c.d".
    QString ProductVersion() const { return m_productVersion; }
    /// The SpecialBuild string of the version resource; empty without one.
    QString SpecialBuild() const { return m_specialBuild; }
    /// The system the file is made for ("32 bit Windows"; "Unknown" for our Linux files).
    QString FileOS() const { return m_fileOS; }
    /// "Application", "Dynamic-Link Library", ...
    QString FileType() const { return m_fileType; }
    /// The subtype of FileType (a driver or font kind); empty when it has none.
    QString FileSubType() const { return m_fileSubType; }
    /// The build date from the fixed version data; empty when it has none.
    QString BuildDatestamp() const { return m_buildDatestamp; }
    /// Size in bytes; 2147483647 for files of 2 GiB and more.
    int FileSize() const { return m_fileSize; }
    /// Last write as a local date-time.
    TDateTime FileTimeStamp() const { return m_fileTimeStamp; }
    /// faReadOnly, faHidden, faDirectory, ... bits (kxSystemFacts.h).
    int FileAttribute() const { return m_fileAttribute; }

private:
    friend class kx::TkxFileInfoResource;
    /// Empties every string and zeroes the numbers.
    void Clear();
    QString m_comment, m_companyName, m_fileDescription, m_fileVersion, m_internalName, m_legalCopyright,
        m_legalTradeMarks, m_originalFileName, m_privateBuild, m_productName, m_productVersion,
        m_specialBuild, m_fileOS, m_fileType, m_fileSubType, m_buildDatestamp;
    int m_fileSize = 0;
    TDateTime m_fileTimeStamp = 0;
    int m_fileAttribute = 0;
};
} // namespace sysinfo

/// The version resource of a file (by default the running program), read once and kept until
/// FileName, Language or CharacterSet changes or RefreshInfo() is called. A file without a version
/// resource gives empty strings; size, time and attributes still come from its directory entry.
class KXCOMMON_EXPORT TkxFileInfoResource : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(kx::kxSystemInfoTypes::TLanguage Language READ Language WRITE SetLanguage)
    Q_PROPERTY(kx::kxSystemInfoTypes::TCharacterSet CharacterSet READ CharacterSet WRITE SetCharacterSet)
    Q_PROPERTY(kx::sysinfo::TkxFileInfo *VersionInfo READ VersionInfo)
    Q_CLASSINFO("kx:stored:FileName", "IsFileNameStored")
    Q_CLASSINFO("kx:default:Language", "lnUSEnglish")
    Q_CLASSINFO("kx:default:CharacterSet", "csMultilingual")
public:
    /// Starts with the running program's file and reads its version data. `owner` (not owned, may
    /// be null) decides with its component state whether the file counts as present: while it is
    /// being designed or loaded only the directory entry is read.
    explicit TkxFileInfoResource(TComponent *owner);
    ~TkxFileInfoResource() override;

    /// @{
    /// The file whose version resource is read; the running program's file by default. Setting it
    /// marks it as stored and reads the data again.
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &value);
    /// @}
    /// @{
    /// The language of the string table to read (default lnUSEnglish); setting it reads again.
    TLanguage Language() const { return m_language; }
    void SetLanguage(TLanguage value);
    /// @}
    /// @{
    /// The code page of the string table to read (default csMultilingual); setting it reads again.
    TCharacterSet CharacterSet() const { return m_characterSet; }
    void SetCharacterSet(TCharacterSet value);
    /// @}
    /// The version data, read first when it is not loaded yet. Owned by this object.
    sysinfo::TkxFileInfo *VersionInfo();

    /// Reads the version data unless it is loaded.
    void ReadVersionInfo();
    /// Reads the version data again.
    void RefreshInfo();
    /// The 16-bit identifier of Language.
    std::uint16_t DecodeLanguage() const { return LanguageId(m_language); }
    /// The code page of CharacterSet.
    std::uint16_t DecodeCharacterSet() const { return CodePage(m_characterSet); }

    /// Stored rule of FileName: only a file name set on purpose is written.
    Q_INVOKABLE bool IsFileNameStored() const { return m_fileNameStored; }
    TPersistent *GetOwner() const override;

private:
    bool FileExists() const;

    TComponent *m_owner;  // Not owned.
    bool m_fileNameStored = false;
    QString m_fileName;
    TLanguage m_language = lnUSEnglish;
    TCharacterSet m_characterSet = csMultilingual;
    std::unique_ptr<sysinfo::TkxFileInfo> m_info;
    bool m_loaded = false;
};

/// Versions of installed products, read from the registry: the data-access components, the web
/// browser, the SQL server engine, the IDE and the office suite. On Linux the registry is the
/// library's emulation, which holds none of these keys unless someone wrote them.
class KXCOMMON_EXPORT TkxAppVersions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString OfficeVersion READ OfficeVersion WRITE SetOfficeVersion)
    Q_PROPERTY(QString DelphiVersion READ DelphiVersion WRITE SetDelphiVersion)
    Q_PROPERTY(QString MDACVersion READ MDACVersion WRITE SetMDACVersion)
    Q_PROPERTY(QString IEVersion READ IEVersion WRITE SetIEVersion)
    Q_PROPERTY(QString MSDEVersion READ MSDEVersion WRITE SetMSDEVersion)
public:
    /// `owner` (not owned) is the component whose file-info objects read library versions.
    explicit TkxAppVersions(TComponent *owner);

    /// Reads the versions again. DelphiVersion is worked out once, OfficeVersion once found.
    void RefreshInfo();

    /// @{
    /// The office suite's version ("Office 2003", ...); empty when none is found.
    QString OfficeVersion() const { return m_officeVersion; }
    void SetOfficeVersion(const QString &value) { m_officeVersion = value; }
    /// @}
    /// @{
    /// The version of the IDE found in the current user's registry.
    QString DelphiVersion() const { return m_delphiVersion; }
    void SetDelphiVersion(const QString &value) { m_delphiVersion = value; }
    /// @}
    /// @{
    /// The version of the data-access components (from their library's version resource); "no info"
    /// when they are not installed.
    QString MDACVersion() const { return m_mdacVersion; }
    void SetMDACVersion(const QString &value) { m_mdacVersion = value; }
    /// @}
    /// @{
    /// The web browser's version; "no info" when it is not installed.
    QString IEVersion() const { return m_ieVersion; }
    void SetIEVersion(const QString &value) { m_ieVersion = value; }
    /// @}
    /// @{
    /// The SQL server engine's version; empty when it is not installed.
    QString MSDEVersion() const { return m_msdeVersion; }
    void SetMSDEVersion(const QString &value) { m_msdeVersion = value; }
    /// @}

    TPersistent *GetOwner() const override;

private:
    void ReadMDAC();
    void ReadBrowser();
    void ReadSQLServer();
    void ReadDelphi();
    void ReadOffice();

    TComponent *m_owner;  // Not owned.
    QString m_officeVersion, m_delphiVersion, m_mdacVersion, m_ieVersion, m_msdeVersion;
};

/// The component: five groups of facts, each refreshed when its property is read (FileInfo
/// refreshes itself). The groups live as long as the component; they cannot be replaced.
class KXCOMMON_EXPORT TkxSystemInfo : public TComponent {
    Q_OBJECT
    Q_PROPERTY(kx::TkxOperatingSystem *OperatingSystem READ OperatingSystem)
    Q_PROPERTY(kx::TkxProcessorInfo *ProcessorInfo READ ProcessorInfo)
    Q_PROPERTY(kx::TkxSystemMemory *SystemMemory READ SystemMemory)
    Q_PROPERTY(kx::TkxFileInfoResource *FileInfo READ FileInfo)
    Q_PROPERTY(kx::TkxAppVersions *AppVersions READ AppVersions)
    Q_CLASSINFO("kx:stored:OperatingSystem", "false")
    Q_CLASSINFO("kx:stored:ProcessorInfo", "false")
    Q_CLASSINFO("kx:stored:SystemMemory", "false")
public:
    /// Creates the groups; reads nothing but the running program's version data.
    explicit TkxSystemInfo(TComponent *owner = nullptr);
    ~TkxSystemInfo() override;

    /// The operating system, refreshed.
    TkxOperatingSystem *OperatingSystem();
    /// The processors, refreshed.
    TkxProcessorInfo *ProcessorInfo();
    /// Memory, refreshed.
    TkxSystemMemory *SystemMemory();
    /// The version resource of a file (refreshes itself when its settings change).
    TkxFileInfoResource *FileInfo() const { return m_fileInfo.get(); }
    /// Installed product versions, refreshed.
    TkxAppVersions *AppVersions();

private:
    // Freed in the reverse order: AppVersions, FileInfo, OperatingSystem, ProcessorInfo,
    // SystemMemory.
    std::unique_ptr<TkxSystemMemory> m_systemMemory;
    std::unique_ptr<TkxProcessorInfo> m_processorInfo;
    std::unique_ptr<TkxOperatingSystem> m_operatingSystem;
    std::unique_ptr<TkxFileInfoResource> m_fileInfo;
    std::unique_ptr<TkxAppVersions> m_appVersions;
};

} // namespace kx
