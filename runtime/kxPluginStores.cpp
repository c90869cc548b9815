// Registration stores: reading the configured store, merging it with the manager's own
// registrations and registering what is new.

#include "kxPluginManager.h"

#include "kxPluginSettings.h"

#include <QDir>

#include <algorithm>

namespace kx {

namespace {

TkxFileInfo EntryFor(const QString &fileName)
{
    TkxFileInfo entry;
    entry.FileName = fileName;
    entry.Description = ExtractFileName(fileName);
    return entry;
}

// Files of `folder` matching `mask` (case-insensitive, files only), sorted by name so that
// every run registers in the same order.
QStringList MatchingFiles(const QString &folder, const QString &mask)
{
    QDir dir(folder);
    QStringList names = dir.entryList({mask}, QDir::Files | QDir::Hidden, QDir::Name);
    return names;
}

} // namespace

bool TkxPluginManager::RegisterPlugins()
{
    const TkxRegistrationMode mode{rmEnabled};
    switch (fPluginInitSettings->ConfigType()) {
    case cfgRegistry: return RegisterPluginsFromRegistry(QString(), mode);
    case cfgIniFile: return RegisterPluginsFromIniFile(QString(), mode);
    case cfgFolder: return RegisterPluginsFromDisk(QString(), mode);
    case cfgCustom: return false;
    }
    return false;
}

bool TkxPluginManager::RegisterFromStore(TkxConfigType aType, const QString &aLocation, TkxRegistrationMode aMode)
{
    TkxFileInfoList list;
    return InternalRegisterPluginsFrom(aType, aLocation, aMode, false, list);
}

bool TkxPluginManager::RegisterPluginsFromIniFile(const QString &aIniFileName, TkxRegistrationMode aMode)
{
    return RegisterFromStore(cfgIniFile, aIniFileName, aMode);
}

bool TkxPluginManager::RegisterPluginsFromRegistry(const QString &aRegistryPath, TkxRegistrationMode aMode)
{
    return RegisterFromStore(cfgRegistry, aRegistryPath, aMode);
}

bool TkxPluginManager::RegisterPluginsFromDisk(const QString &aNameMask, TkxRegistrationMode aMode)
{
    return RegisterFromStore(cfgFolder, aNameMask, aMode);
}

bool TkxPluginManager::InternalRegisterPluginsFrom(TkxConfigType aType, const QString &aLocation,
                                                   TkxRegistrationMode aMode, bool aListOnly, TkxFileInfoList &aList)
{
    aList.clear();
    bool result = false;
    DirectoryBatch batch(*this);
    switch (aType) {
    case cfgRegistry:
    case cfgIniFile:
        throw EkxPluginException(QStringLiteral("This registration store is not available yet."));
    case cfgFolder: {
        const QString location = aLocation.isEmpty() ? fPluginInitSettings->DefaultPluginLocation() : aLocation;
        QString folder = ExtractFilePath(location);
        if (folder.isEmpty())
            folder = InternalGetPluginLocation();
        folder = IncludeTrailingPathDelimiter(folder);
        QString masks = ExtractFileName(location);
        if (masks.isEmpty())
            masks = TkxPluginInitSettings::DefaultMask;
        for (const QString &rawMask : masks.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString mask = Trim(rawMask);
            if (mask.isEmpty())
                continue;
            for (const QString &name : MatchingFiles(folder, mask)) {
                const TkxPluginSettings settings = kxLoadPluginSettings(folder, name);
                TkxFileInfo entry = EntryFor(folder + name);
                entry.Description = settings.Description;
                entry.PliginType = settings.PluginType;
                entry.Enabled = settings.Enabled;
                entry.Mandatory = settings.Mandatory;
                entry.Author = settings.Author;
                entry.Version = settings.Version;
                aList.append(entry);
            }
        }
        break;
    }
    case cfgCustom:
        break;
    }

    // Merge with the registrations the manager holds already.
    for (int i = 0; i < FRegisteredPlugins->Count(); ++i) {
        TkxPluginRegistration *reg = FRegisteredPlugins->Items(i);
        auto found = std::find_if(aList.begin(), aList.end(),
                                  [&](const TkxFileInfo &e) { return SameFileName(e.FileName, reg->FileName()); });
        if (found != aList.end()) {
            found->Registered = true;
            found->DesignTimePlugin = reg->DesignTimePlugin();
            continue;
        }
        TkxFileInfo entry;
        entry.FileName = reg->FileName();
        entry.PliginType = reg->PluginType();
        entry.Description = reg->Description();
        entry.Author = reg->PluginAuthor();
        entry.Version = reg->PluginVersion();
        entry.Enabled = reg->Enabled();
        entry.Mandatory = reg->Mandatory();
        entry.Registered = true;
        entry.DesignTimePlugin = reg->DesignTimePlugin();
        aList.append(entry);
    }

    if (!aListOnly && !aList.isEmpty()) {
        result = true;
        // A copy: registering may run code that reads the list's owner.
        const TkxFileInfoList entries = aList;
        for (const TkxFileInfo &entry : entries) {
            if (!result)
                break;
            if (!entry.Enabled || entry.Registered)
                continue;
            TkxRegistrationMode mode = aMode + rmRunTime;
            if (entry.Mandatory)
                mode += rmMandatory;
            result = RegisterPlugin(entry.FileName, entry.PliginType, mode, QString(), QString());
        }
    }
    return result;
}

} // namespace kx
