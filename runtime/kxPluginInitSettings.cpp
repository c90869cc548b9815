#include "kxPluginInitSettings.h"

#include "kxApplication.h"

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

bool TkxPluginInitSettings::IsConfigLocationStored() const
{
    return !Trim(fConfigLocation).isEmpty();
}

bool TkxPluginInitSettings::IsDefaultPluginLocationStored() const
{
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
