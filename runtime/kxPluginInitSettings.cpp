/*
 * Turns the configured location texts into folders, registry paths and module file names. The
 * setter keeps the plugin location ending in a name or mask, so the getter can cut the folder off
 * it and StoreModuleFileName can put that folder before relative names. The folder is worked out
 * at each call, so a changed location applies to the next lookup.
 */
#include "kxPluginInitSettings.h"

#include "kxApplication.h"

#include <QDir>

namespace kx {

void TkxPluginInitSettings::SetDefaultPluginLocation(const QString &value)
{
    if (value == fDefaultPluginLocation)
        return;
    if (value.isEmpty())
        fDefaultPluginLocation = DefaultMask;  // no folder: the executable's folder
    else if (ExtractFileName(value).isEmpty())
        fDefaultPluginLocation = IncludeTrailingPathDelimiter(value) + DefaultMask;
    else
        fDefaultPluginLocation = value;
}

QString TkxPluginInitSettings::GetDefaultPluginLocation() const
{
    const QString folder = ExtractFilePath(fDefaultPluginLocation);
    return folder.isEmpty() ? Application().ExeFolder() : folder;
}

QString TkxPluginInitSettings::SplitRegistryLocation(const QString &aLocation, HKEY &aKey)
{
    QString s = aLocation;
    // The added backslash lets a bare root name match too: it returns an empty path, as a failure
    // does, but with aKey set.
    if (!s.endsWith(QLatin1Char('\\')))
        s += QLatin1Char('\\');
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (StartsText(TRegistry::RootName(root) + QLatin1Char('\\'), s)) {
            aKey = root;
            // "HKEY_CURRENT_USER\Software\App" yields "Software\App\".
            return s.mid(s.indexOf(QLatin1Char('\\')) + 1);
        }
    }
    return QString();
}

QString TkxPluginInitSettings::GetRegistryRoot(HKEY &aKey) const
{
    if (fConfigType != cfgRegistry)
        return QString();
    return SplitRegistryLocation(fConfigLocation, aKey);
}

QString TkxPluginInitSettings::StoreModuleFileName(const QString &aStoreText) const
{
    static const QString defaultFolderMark = QStringLiteral("{DEFAULT}/");
    const QString name = Trim(aStoreText);
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    // The mark is cut off before joining; otherwise "{DEFAULT}" would be taken for a subfolder.
    if (StartsText(defaultFolderMark, name))
        return GetDefaultPluginLocation() + name.mid(defaultFolderMark.size());
    // Joined without normalising, so "../x/a.bpl" keeps its ".." in the result.
    return GetDefaultPluginLocation() + name;
}

bool TkxPluginInitSettings::IsConfigLocationStored() const
{
    return !Trim(fConfigLocation).isEmpty();
}

bool TkxPluginInitSettings::IsDefaultPluginLocationStored() const
{
    // Case is ignored, so "*.BPL" counts as the default and is not written.
    return fDefaultPluginLocation.compare(DefaultMask, Qt::CaseInsensitive) != 0;
}

void TkxPluginInitSettings::AssignTo(TPersistent *dest)
{
    if (auto *target = qobject_cast<TkxPluginInitSettings *>(dest)) {
        target->fConfigLocation = fConfigLocation;
        target->fConfigType = fConfigType;
        target->SetDefaultPluginLocation(fDefaultPluginLocation);
        target->fPluginInitMode = fPluginInitMode;
        return;
    }
    TPersistent::AssignTo(dest);
}

} // namespace kx
