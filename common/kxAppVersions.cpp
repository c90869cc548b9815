/*
 * Finds out which versions of some Microsoft and Borland products are installed and turns them
 * into display text. RefreshInfo runs the Read methods, which do not depend on each other; each
 * wraps its registry access in Guarded and leaves its result in one member string. The tables turn
 * raw version text or registry keys into labels, either by exact match through Lookup or by
 * testing which key exists. The data-access version comes from a library file through
 * TkxFileInfoResource, the others from the registry alone.
 */
#include "kxRegistry.h"
#include "kxSystemInfo.h"

#include <utility>

namespace kx {

namespace {

// Known data-access library versions and how to show them.
const std::pair<const char *, const char *> kMDACVersions[] = {
    {"2.0.3002.11", "<2.0> Internal (%s)"},
    {"2.10.3513.2", "<2.1> Internal (%s)"},
    {"2.10.3711.9", "2.1 (%s)"},
    {"2.10.4202.1", "2.1 SP1 (%s)"},
    {"2.50.4403.3", "<2.5> Internal (%s)"},
    {"2.50.4403.9", "2.5 RTM (2.50.4403.12) (%s)"},
    {"2.51.5303.0", "2.5 SP1 (%s)"},
    {"2.52.6019.1", "2.5 SP2 (%s)"},
    {"2.60.6526.0", "2.6 (%s)"},
    {"2.61.7326.0", "2.6 SP1 (%s)"},
    {"2.62.7926.0", "<2.6 SP2> Internal (%s)"},
    {"2.70.7713.0", "2.7 (%s)"},
};

// Known browser versions and the label put before them.
const std::pair<const char *, const char *> kBrowserVersions[] = {
    {"4.71.544", "4.0 - PP1 ("},
    {"4.71.1008.3", "4.0 - PP2 ("},
    {"4.71.1712.6", "4.0 ("},
    {"4.72.2106.8", "4.01 ("},
    {"4.72.3110.8", "4.01 - SP1 ("},
    {"4.72.3612.1713", "4.01 - SP2 ("},
    {"5.0.0518.10", "5.0 - BETA1 ("},
    {"5.0.0910.1309", "5.0 - BETA2 ("},
    {"5.0.2014.0216", "5.0 ("},
    {"5.0.2314.1003", "5.0 - OFFICE2000 ("},
    {"5.0.2614.3500", "5.0 - WIN98SE ("},
    {"5.0.2516.1900", "5.01 - WIN2000 BETA3 ("},
    {"5.0.2919.800", "5.01 - WIN2000 BETA3 ("},
    {"5.0.2919.3800", "5.01 - WIN2000 RC2 ("},
    {"5.0.2919.6307", "5.01 ("},
    {"5.0.2920.0000", "5.01 - WIN2000 ("},
    {"5.0.3103.1000", "5.01 - SP1 WIN2000 ("},
    {"5.0.3105.0106", "5.01 - SP1 WIN9X & NT ("},
    {"5.0.3314.2101", "5.01 - SP2 WIN9X & NT ("},
    {"5.0.3315.1000", "5.01 - SP2 WIN2000 ("},
    {"5.50.3825.1300", "5.5 - BETA ("},
    {"5.50.4030.2400", "5.5 - IE & I.TOOLS BETA ("},
    {"5.50.4134.0100", "5.5 - WINME ("},
    {"5.50.4134.0600", "5.5 ("},
    {"5.50.4308.2900", "5.5 - ADV SEC PRIVACY BETA ("},
    {"5.50.4522.1800", "5.5 - SP1 ("},
    {"5.50.4807.2300", "5.5 - SP2 ("},
    {"6.0.2462.0000", "6.0 - PubPreview BETA ("},
    {"6.0.2479.0006", "6.0 - PubPreview REFRESH ("},
    {"6.0.2600.0000", "6.0 ("},
};

// Consulted only when the registry gives no Version text. These labels are complete as they stand,
// unlike those in kBrowserVersions, whose open bracket ReadBrowser closes after the version.
const std::pair<const char *, const char *> kBrowserBuilds[] = {
    {"308", "1.0 - PLUS"}, {"520", "2.0"}, {"1155", "3.0"}, {"1215", "3.0 - OSR2"},
};

// Order matters: ReadDelphi returns the first key that exists, so newer versions must stand above
// older ones.
const std::pair<const char *, const char *> kDelphiKeys[] = {
    {"Software\\Borland\\BDS\\3.0", "2005 (9.x)"}, {"Software\\Borland\\BDS\\2.0", "8.x"},
    {"Software\\Borland\\Delphi\\7.0", "7.x"},     {"Software\\Borland\\Delphi\\6.0", "6.x"},
    {"Software\\Borland\\Delphi\\5.0", "5.x"},     {"Software\\Borland\\Delphi\\4.0", "4.x"},
    {"Software\\Borland\\Delphi\\3.0", "3.x"},     {"Software\\Borland\\Delphi\\2.0", "2.x"},
};

// Also searched from the top, newest first. Version 11.0 is handled in ReadOffice before this
// table is used.
const std::pair<const char *, const char *> kOfficeKeys[] = {
    {"Software\\Microsoft\\Office\\10.0", "Office XP"}, {"Software\\Microsoft\\Office\\9.0", "Office 2000"},
    {"Software\\Microsoft\\Office\\8.0", "Office 97"},  {"Software\\Microsoft\\Office\\7.0", "Office 95"},
};

// Compares text, not numbers, so 5.0.2920.0 does not match the entry 5.0.2920.0000. The result
// points to a literal and must not be freed; nullptr means the key is not listed, and callers must
// test for it.
template <size_t N>
const char *Lookup(const std::pair<const char *, const char *> (&table)[N], const QString &key)
{
    for (const auto &[k, v] : table)
        if (key == QLatin1String(k))
            return v;
    return nullptr;
}

// Runs one registry step; the registry never makes the component raise (a damaged hive or a value
// of another kind counts as missing), so a failing step yields `fallback`.
template <typename F>
QString Guarded(F step, const QString &fallback)
{
    try {
        return step();
    } catch (const std::exception &) {
        return fallback;
    }
}

} // namespace

TkxAppVersions::TkxAppVersions(TComponent *owner) : m_owner(owner) {}

TPersistent *TkxAppVersions::GetOwner() const
{
    return m_owner;
}

void TkxAppVersions::RefreshInfo()
{
    ReadMDAC();
    ReadBrowser();
    ReadSQLServer();
    // The Delphi and Office texts are kept once set, while the three above are read anew on each
    // call. ReadDelphi never leaves an empty text, but ReadOffice does when it finds nothing, so
    // the next refresh tries it again.
    if (m_delphiVersion.isEmpty())
        ReadDelphi();
    if (m_officeVersion.isEmpty())
        ReadOffice();
}

void TkxAppVersions::ReadMDAC()
{
    const QString noInfo = QStringLiteral("no info");
    m_mdacVersion = Guarded([this, &noInfo]() -> QString {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion")))
            return noInfo;
        const QString dir = reg.ReadString(QStringLiteral("CommonFilesDir"));
        reg.CloseKey();
        TkxFileInfoResource library(m_owner);
        // The constructor has already read the running executable, so the name must be set before
        // VersionInfo is asked. A file that is not found gives an empty version, and so an empty
        // result instead of "no info".
        library.SetFileName(dir + QStringLiteral("/SYSTEM/ADO/msado15.dll"));
        const QString version = library.VersionInfo()->FileVersion();
        const char *format = Lookup(kMDACVersions, version);
        // The version takes the place of %s: 2.70.7713.0 becomes "2.7 (2.70.7713.0)". An unlisted
        // version is shown bare.
        return format ? QString::fromLatin1(format).replace(QLatin1String("%s"), version) : version;
    }, noInfo);
}

void TkxAppVersions::ReadBrowser()
{
    const QString noInfo = QStringLiteral("no info");
    m_ieVersion = Guarded([&noInfo]() -> QString {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(QStringLiteral("Software\\Microsoft\\Internet Explorer")))
            return noInfo;
        const QString version = reg.ReadString(QStringLiteral("Version"));
        // Without a Version text the Build value decides, so 1155 gives "3.0". An unlisted build
        // becomes "unknown", not the raw number.
        if (version.isEmpty()) {
            const char *build = Lookup(kBrowserBuilds, reg.ReadString(QStringLiteral("Build")));
            return QString::fromLatin1(build ? build : "unknown");
        }
        const char *label = Lookup(kBrowserVersions, version);
        // 6.0.2600.0000 becomes "6.0 (6.0.2600.0000)".
        return label ? QLatin1String(label) + version + u')' : version;
    }, noInfo);
}

void TkxAppVersions::ReadSQLServer()
{
    m_msdeVersion = Guarded([]() -> QString {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        // The false argument keeps TRegistry from creating the key when it is absent.
        if (!reg.OpenKey(QStringLiteral("Software\\Microsoft\\MSSQLServer\\MSSQLServer\\CurrentVersion"), false))
            return {};
        // CSDVersion wins when it has text; CurrentVersion is read only when it is empty.
        QString version = reg.ReadString(QStringLiteral("CSDVersion"));
        if (version.isEmpty())
            version = reg.ReadString(QStringLiteral("CurrentVersion"));
        return version;
    }, QString());
}

void TkxAppVersions::ReadDelphi()
{
    const QString oldest = QStringLiteral("2.x");
    m_delphiVersion = Guarded([&oldest]() -> QString {
        TRegistry reg(HKEY_CURRENT_USER);
        for (const auto &[key, version] : kDelphiKeys)
            if (reg.KeyExists(QLatin1String(key)))
                return QLatin1String(version);
        return oldest;
    }, oldest);
}

void TkxAppVersions::ReadOffice()
{
    m_officeVersion = Guarded([]() -> QString {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (reg.KeyExists(QStringLiteral("Software\\Microsoft\\Office\\11.0"))) {
            QString text = QStringLiteral("Office 2003");
            // The bracketed part is optional: if this key cannot be opened, the text stays "Office
            // 2003". An exception here drops the text built so far, and Guarded returns an empty
            // string.
            if (reg.OpenKeyReadOnly(QStringLiteral("Software\\Microsoft\\Office\\11.0\\Common\\ProductVersion")))
                text += QStringLiteral(" (") + reg.ReadString(QStringLiteral("LastProduct")) + u')';
            return text;
        }
        for (const auto &[key, version] : kOfficeKeys)
            if (reg.KeyExists(QLatin1String(key)))
                return QLatin1String(version);
        return {};
    }, QString());
}

} // namespace kx
