/*
 * Collects the version resource and directory data of one file into a single record, m_info, which
 * VersionInfo hands out. ReadVersionInfo does all the work, and m_loaded keeps it from repeating
 * that work. The setters and RefreshInfo clear the flag and read again at once, so the record
 * follows the current file name, language and character set. File access goes through SystemFacts,
 * and the helpers at the top turn numeric codes into text.
 */
#include "kxApplication.h"
#include "kxSystemFacts.h"
#include "kxSystemInfo.h"

#include <climits>

namespace kx {

namespace {

// Writes plain decimals without leading zeros, so 2, 70, 7713, 0 gives "2.70.7713.0". ReadMDAC
// looks up this exact form in its table.
QString VersionText(const std::array<std::uint16_t, 4> &parts)
{
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

// Matches the whole value, not single bits: 0x40004 has its own entry although it combines 0x40000
// and 0x4, and a combination that is not listed gives "Unknown".
QString FileOSText(std::uint32_t os)
{
    switch (os) {
    case 0x1: return QStringLiteral("Windows 3.0 or later");
    case 0x2: return QStringLiteral("16 bit OS/2 Presentation Manager");
    case 0x3: return QStringLiteral("32 bit OS/2 Presentation Manager");
    case 0x4: return QStringLiteral("32 bit Windows");
    case 0x10000: return QStringLiteral("MS-Dos");
    case 0x10001: return QStringLiteral("Windows 3.0 or later with MS-Dos");
    case 0x10004: return QStringLiteral("32 bit Windows with MS-Dos");
    case 0x20000: return QStringLiteral("16 bit OS/2");
    case 0x20002: return QStringLiteral("16 bit OS/2 with Presentation Manager");
    case 0x30000: return QStringLiteral("32 bit OS/2");
    case 0x30003: return QStringLiteral("32 bit OS/2 with Presentation Manager");
    case 0x40000: return QStringLiteral("Windows NT");
    case 0x40004: return QStringLiteral("Windows NT with 32 bit Windows");
    default: return QStringLiteral("Unknown");
    }
}

QString FileTypeText(std::uint32_t type)
{
    switch (type) {
    case 1: return QStringLiteral("Application");
    case 2: return QStringLiteral("Dynamic-Link Library");
    case 3: return QStringLiteral("Device Driver");
    case 4: return QStringLiteral("Font");
    case 5: return QStringLiteral("Virtual Device Driver");
    case 7: return QStringLiteral("Static-Link Library");
    default: return QStringLiteral("Unknown");
    }
}

// Subtypes count from 1 and the arrays from 0, so type 3 with subtype 4 gives "Display". The order
// of the names is therefore fixed. Subtype 0 or one past the end gives "Unknown"; types other than
// driver and font have no subtype text and give an empty string.
QString FileSubTypeText(std::uint32_t type, std::uint32_t subType)
{
    static const char *const drivers[] = {"Printer", "Keyboard", "Language", "Display", "Mouse",
                                          "Network", "System", "Installable", "Sound", "Communications"};
    static const char *const fonts[] = {"Raster", "Vector", "TrueType"};
    if (type == 3)
        return subType >= 1 && subType <= std::size(drivers) ? QLatin1String(drivers[subType - 1]) : QStringLiteral("Unknown");
    if (type == 4)
        return subType >= 1 && subType <= std::size(fonts) ? QLatin1String(fonts[subType - 1]) : QStringLiteral("Unknown");
    return {};
}

QString ExePath()
{
    return Application().ExeName();
}

} // namespace

// ReadVersionInfo sets only what it finds, so without this reset values of the previous file would
// remain in the record.
void sysinfo::TkxFileInfo::Clear()
{
    for (QString *s : {&m_comment, &m_companyName, &m_fileDescription, &m_fileVersion, &m_internalName,
                       &m_legalCopyright, &m_legalTradeMarks, &m_originalFileName, &m_privateBuild, &m_productName,
                       &m_productVersion, &m_specialBuild, &m_fileOS, &m_fileType, &m_fileSubType, &m_buildDatestamp})
        s->clear();
    m_fileSize = 0;
    m_fileTimeStamp = 0;
    m_fileAttribute = 0;
}

TkxFileInfoResource::TkxFileInfoResource(TComponent *owner)
    : m_owner(owner), m_fileName(ExePath()), m_info(std::make_unique<sysinfo::TkxFileInfo>())
{
    ReadVersionInfo();
}

TkxFileInfoResource::~TkxFileInfoResource() = default;

TPersistent *TkxFileInfoResource::GetOwner() const
{
    return m_owner;
}

void TkxFileInfoResource::SetFileName(const QString &value)
{
    m_fileName = value;
    // The flag is true only while the name differs from the running executable's path, which is
    // the default set by the constructor.
    m_fileNameStored = value != ExePath();
    m_loaded = false;
    ReadVersionInfo();
}

void TkxFileInfoResource::SetLanguage(TLanguage value)
{
    // The language and character set together pick the string block, so a change of either needs a
    // new read.
    m_language = value;
    m_loaded = false;
    ReadVersionInfo();
}

void TkxFileInfoResource::SetCharacterSet(TCharacterSet value)
{
    m_characterSet = value;
    m_loaded = false;
    ReadVersionInfo();
}

// The record stays owned by this object. Later reads refill the same record, so a kept pointer
// remains valid for the object's lifetime but its contents can change.
sysinfo::TkxFileInfo *TkxFileInfoResource::VersionInfo()
{
    ReadVersionInfo();
    return m_info.get();
}

void TkxFileInfoResource::RefreshInfo()
{
    m_loaded = false;
    ReadVersionInfo();
}

bool TkxFileInfoResource::FileExists() const
{
    // Reports false for an owner that is being designed or loaded, even if the file is there.
    // ReadVersionInfo then skips the version resource.
    if (m_owner && (m_owner->ComponentState().Contains(csDesigning) || m_owner->ComponentState().Contains(csLoading)))
        return false;
    return SystemFacts().FindFile(m_fileName).has_value();
}

void TkxFileInfoResource::ReadVersionInfo()
{
    if (m_loaded)
        return;
    // Set before the outcome is known, so a file that was not found also counts as read and is not
    // searched for again until a setter or RefreshInfo clears the flag.
    m_loaded = true;
    m_info->Clear();
    sysinfo::TkxFileInfo &info = *m_info;
    IkxSystemFacts &facts = SystemFacts();

    if (FileExists()) {
        if (const auto resource = facts.ReadVersionResource(m_fileName)) {
            info.m_fileVersion = VersionText(resource->FileVersion);
            info.m_productVersion = VersionText(resource->ProductVersion);
            info.m_fileOS = FileOSText(resource->FileOS);
            info.m_fileType = FileTypeText(resource->FileType);
            info.m_fileSubType = FileSubTypeText(resource->FileType, resource->FileSubType);
            // The block name is four hex digits for the language and four for the character set,
            // in upper case: 1033 and 1200 give "040904B0". If the resource has no such block, the
            // lookup yields an empty table and the string fields stay as they are.
            const QString block = QStringLiteral("%1%2")
                                      .arg(DecodeLanguage(), 4, 16, QLatin1Char('0'))
                                      .arg(DecodeCharacterSet(), 4, 16, QLatin1Char('0'))
                                      .toUpper();
            const QHash<QString, QString> strings = resource->Strings.value(block);
            const std::pair<const char *, QString *> keys[] = {
                {"Comment", &info.m_comment},
                {"CompanyName", &info.m_companyName},
                {"FileDescription", &info.m_fileDescription},
                {"InternalName", &info.m_internalName},
                {"LegalCopyright", &info.m_legalCopyright},
                {"LegalTradeMarks", &info.m_legalTradeMarks},
                {"OriginalFileName", &info.m_originalFileName},
                {"PrivateBuild", &info.m_privateBuild},
                {"ProductName", &info.m_productName},
                {"ProductVersion", &info.m_productVersion},
                {"SpecialBuild", &info.m_specialBuild},
                {"BuildDatestamp", &info.m_buildDatestamp},
            };
            // A ProductVersion string replaces the numeric text set above. FileVersion is not
            // among the keys, so it keeps its numeric form.
            for (const auto &[key, field] : keys) {
                const auto it = strings.constFind(QLatin1String(key));
                if (it != strings.constEnd())
                    *field = *it;
            }
        }
    }

    // The directory entry counts even while designing and for files without version data.
    if (const auto entry = facts.FindFile(m_fileName)) {
        info.m_fileTimeStamp = entry->LastWrite.isValid() ? DateTimeFromQt(entry->LastWrite) : 0;
        info.m_fileAttribute = int(entry->Attributes);
        // The field is an int, so larger sizes stop at INT_MAX and negative ones become 0.
        info.m_fileSize = entry->Size > INT_MAX ? INT_MAX : int(std::max<std::int64_t>(entry->Size, 0));
    }
}

} // namespace kx
