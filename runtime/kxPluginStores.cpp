// Registration stores: reading the configured store, merging it with the manager's own
// registrations and registering what is new.

#include "kxPluginManager.h"

#include "kxIniFile.h"
#include "kxModuleChecks_p.h"
#include "kxPluginSettings.h"
#include "kxRegistry.h"

#include <QDir>
#include <QScopeGuard>

#include <algorithm>

namespace kx {

namespace {

// The bare file name serves as description until the store supplies its own: "C:\plug\a.bpl"
// starts out as "a.bpl". Fields not set here keep the defaults of TkxFileInfo.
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
    // QDir leaves hidden files out unless asked for them, so QDir::Hidden is what lets such a
    // module be found. A folder without a match gives an empty list, which callers simply loop
    // over.
    QStringList names = dir.entryList({mask}, QDir::Files | QDir::Hidden, QDir::Name);
    return names;
}

// "PluginType" of a registry or INI entry: "dll" gives a library, "bpl" a package (compared as
// the end of those words, ignoring case); anything else, the writer's "auto" among them, leaves
// the kind to the file extension.
TkxPluginType TypeFromStore(const QString &raw)
{
    const QString t = Trim(raw);
    // Must come first: every string ends with the empty string, so a blank value would otherwise
    // pass the next test and turn into a library.
    if (t.isEmpty())
        return ptAutoDetect;
    // The stored text has to be a tail of the word, not the other way round: "DLL" and "ll" give a
    // library, ".dll" does not. A lone "l" ends both words and counts as a library because this
    // test runs first.
    if (QStringLiteral("dll").endsWith(t, Qt::CaseInsensitive))
        return ptLibrary;
    if (QStringLiteral("bpl").endsWith(t, Qt::CaseInsensitive))
        return ptPackage;
    return ptAutoDetect;
}

// The file of an INI store: a name without folder lies in the default plugin folder.
QString IniStoreFile(const QString &location, const QString &defaultFolder)
{
    // "plugins.ini" becomes defaultFolder + "plugins.ini", while "C:\cfg\plugins.ini" stays as it
    // is. No delimiter is inserted, so defaultFolder has to end with one. An empty location stays
    // empty, which callers take as "no INI store named".
    return !location.isEmpty() && ExtractFilePath(location).isEmpty() ? defaultFolder + location : location;
}

// The folder of a folder store (with a trailing delimiter; the default plugin folder when the
// location names none) and its file masks ("*.bpl" when it names none).
struct FolderStore {
    QString folder;
    QStringList masks;
};

// Splits at the last path delimiter: "C:\plug\*.bpl; *.dll" gives the folder "C:\plug\" and the
// masks "*.bpl" and "*.dll". A location meant as a pure folder needs its trailing delimiter, since
// "C:\plug" would be read as the mask "plug" in "C:\".
FolderStore FolderStoreOf(const QString &location, const QString &defaultFolder)
{
    FolderStore store;
    store.folder = ExtractFilePath(location);
    if (store.folder.isEmpty())
        store.folder = defaultFolder;
    store.folder = IncludeTrailingPathDelimiter(store.folder);
    QString masks = ExtractFileName(location);
    if (masks.isEmpty())
        masks = TkxPluginInitSettings::DefaultMask;
    // Blank parts are dropped after the default mask was considered, so a location ending in just
    // ";" yields no masks at all and therefore no modules.
    for (const QString &mask : masks.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!Trim(mask).isEmpty())
            store.masks.append(Trim(mask));
    return store;
}

} // namespace

// The event log gets the text before the host's handler runs, so the problem is recorded whether
// or not a handler is set.
void TkxPluginManager::LogStoreProblem(const QString &aText)
{
    fPluginEventLog->Add(PLUGINID_MANAGER, aText);
    if (OnStoreProblem)
        OnStoreProblem(this, aText);
}

// Decides whether a store entry reaches the list. The enabled state comes as a callback because it
// matters only for a missing module in a registering read; in the other cases the store is not
// asked for it.
bool TkxPluginManager::KeepEntry(const QString &aModuleFile, const QString &aEntry, bool aListOnly, bool aListMissing,
                                 const std::function<bool()> &aEnabled)
{
    if (aListMissing || FileExists(aModuleFile))
        return true;
    // A registering read says why an enabled entry registers nothing; a list just leaves it out.
    if (!aListOnly && aEnabled())
        LogStoreProblem(
            QStringLiteral("Store entry %1 names the module \"%2\", which does not exist: it is not registered")
                .arg(aEntry, aModuleFile));
    return false;
}

// Returns the reason to refuse a store file, or an empty string to go ahead. Empty covers two
// cases: the check found no problem, or it found one while m_requireSafeLocations is off, which
// leaves a warning in the log. Callers word and report the refusal themselves.
QString TkxPluginManager::StoreFileRefusal(const QString &aFile, const QString &aWhat)
{
    const QString problem = m_locations.Check(aFile);
    if (problem.isEmpty() || m_requireSafeLocations)
        return problem;
    // A warning in the event log only: the store is read, so hosts hear of no store problem.
    fPluginEventLog->Add(PLUGINID_MANAGER, QStringLiteral("Warning: %1 \"%2\" is in an unsafe location: %3; it is "
                                                          "read, as unsafe locations are allowed")
                                               .arg(aWhat, aFile, problem));
    return QString();
}

bool TkxPluginManager::RegisterPlugins()
{
    // Registers from the store the settings name. The empty location passed below makes the
    // reading method fall back to the configured one.
    const TkxRegistrationMode mode{rmEnabled};
    switch (fPluginInitSettings->ConfigType()) {
    case cfgRegistry: return RegisterPluginsFromRegistry(QString(), mode);
    case cfgIniFile: return RegisterPluginsFromIniFile(QString(), mode);
    case cfgFolder: return RegisterPluginsFromDisk(QString(), mode);
    // A custom configuration has no store this class could read, so nothing is registered.
    case cfgCustom: return false;
    }
    return false;
}

bool TkxPluginManager::RegisterFromStore(TkxConfigType aType, const QString &aLocation, TkxRegistrationMode aMode)
{
    // The merged list is needed only while registering and is dropped on return; callers learn
    // just the overall result.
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

// Works in three stages: read the store into aList, merge in what the manager already holds, then
// register the new entries unless aListOnly is set. A break in the switch ends the first stage
// only, so existing registrations are still merged after a store could not be read.
bool TkxPluginManager::InternalRegisterPluginsFrom(TkxConfigType aType, const QString &aLocation,
                                                   TkxRegistrationMode aMode, bool aListOnly, TkxFileInfoList &aList,
                                                   bool aIncludeMissing)
{
    aList.clear();
    // Only a list may show entries whose module is gone; registering them would fail.
    const bool listMissing = aIncludeMissing && aListOnly;
    bool result = false;
    // Both scope objects live until the method returns, so they span reading, merging and
    // registering alike.
    DirectoryBatch batch(*this);
    TSafeLocations::CachingScope caching(m_locations);
    switch (aType) {
    case cfgRegistry: {
        HKEY root = HKEY_CURRENT_USER;
        // An explicit location wins over the configured one. Either call may change root, so it
        // has to run before root is used for the hive or for opening keys.
        const QString path = !aLocation.isEmpty() ? TkxPluginInitSettings::SplitRegistryLocation(aLocation, root)
                                                  : fPluginInitSettings->GetRegistryRoot(root);
        // Serves the messages only. It stays empty when no location was given and the manager is
        // configured for another kind of store; the test below then ends the read without
        // reporting a problem.
        const QString named = !aLocation.isEmpty() ? aLocation
                              : fPluginInitSettings->ConfigType() == cfgRegistry ? fPluginInitSettings->ConfigLocation()
                                                                                 : QString();
        if (path.isEmpty()) {
            if (!Trim(named).isEmpty())
                LogStoreProblem(QStringLiteral("Registry store \"%1\" names no key below HKEY_CURRENT_USER or "
                                               "HKEY_LOCAL_MACHINE: no plugins are read from it").arg(named));
            break;
        }
        // From here on the result is true even if the hive is refused or the key is missing; those
        // cases are reported as store problems. The INI branch sets its result only after the
        // corresponding checks.
        result = true;
        const QString hive = TRegistry::HiveFile(root);
        if (const QString unsafe = StoreFileRefusal(hive, QStringLiteral("Registry hive")); !unsafe.isEmpty()) {
            LogStoreProblem(QStringLiteral("Registry hive \"%1\" is in an unsafe location: %2: no plugins are read "
                                           "from it").arg(hive, unsafe));
            break;
        }
        TRegistry registry(root);
        if (!registry.OpenKeyReadOnly(QLatin1Char('\\') + path)) {
            LogStoreProblem(QStringLiteral("Registry key \"%1\" does not exist: no plugins are read from it").arg(named));
            break;
        }
        // The names are copied out and the parent key is closed before the entries are read, each
        // through a TRegistry of its own.
        const QStringList names = registry.GetKeyNames();
        registry.CloseKey();
        for (const QString &name : names) {
            if (!StartsText(QStringLiteral("PLUGIN."), name))
                continue;
            TRegistry key(root);
            // path and name are joined without a delimiter, so path has to end with one. A subkey
            // without "FileName" is not an entry and is passed over without a message.
            if (!key.OpenKeyReadOnly(QLatin1Char('\\') + path + name) || !key.ValueExists(QStringLiteral("FileName")))
                continue;
            const QString file = fPluginInitSettings->StoreModuleFileName(key.ReadString(QStringLiteral("FileName")));
            // Read without raising: only whether to report an entry that is left out depends on it.
            const auto enabled = [&] {
                // A missing value counts as enabled, the integer 1 as enabled and 0 as disabled. A
                // value of another kind, such as the text "1", counts as disabled here, because
                // the kind is tested before ReadInteger is called.
                const TRegDataType kind = key.GetDataType(QStringLiteral("Enabled"));
                return kind == rdUnknown || (kind == rdInteger && key.ReadInteger(QStringLiteral("Enabled")) == 1);
            };
            // The empty name needs its own test, since KeepEntry accepts any name when missing
            // modules are listed.
            if (file.isEmpty() ||
                !KeepEntry(file, QStringLiteral("%1 of %2").arg(name, named), aListOnly, listMissing, enabled))
                continue;
            TkxFileInfo entry = EntryFor(file);
            // Each optional value is looked for before it is read, so an absent one leaves the
            // default standing; without "Description" the entry keeps the module's file name.
            if (key.ValueExists(QStringLiteral("PluginType")))
                entry.PliginType = TypeFromStore(key.ReadString(QStringLiteral("PluginType")));
            if (key.ValueExists(QStringLiteral("Description")))
                entry.Description = key.ReadString(QStringLiteral("Description"));
            if (key.ValueExists(QStringLiteral("Author")))
                entry.Author = key.ReadString(QStringLiteral("Author"));
            if (key.ValueExists(QStringLiteral("Version")))
                entry.Version = key.ReadString(QStringLiteral("Version"));
            // Only 1 enables: 0, 2 or -1 all disable the entry. "Mandatory" follows the same rule.
            if (key.ValueExists(QStringLiteral("Enabled")))
                entry.Enabled = key.ReadInteger(QStringLiteral("Enabled")) == 1;
            if (key.ValueExists(QStringLiteral("Mandatory")))
                entry.Mandatory = key.ReadInteger(QStringLiteral("Mandatory")) == 1;
            if (key.ValueExists(QStringLiteral("Sha256")))
                entry.Sha256 = Trim(key.ReadString(QStringLiteral("Sha256")));
            aList.append(entry);
        }
        break;
    }
    case cfgIniFile: {
        // The configured location is used only if the configured store is itself an INI file;
        // otherwise a call without a file name ends up with an empty string and reads nothing.
        const QString file = IniStoreFile(!aLocation.isEmpty()                                 ? aLocation
                                          : fPluginInitSettings->ConfigType() == cfgIniFile ? fPluginInitSettings->ConfigLocation()
                                                                                            : QString(),
                                          InternalGetPluginLocation());
        if (file.isEmpty())
            break;
        if (!FileExists(file)) {
            LogStoreProblem(QStringLiteral("INI file \"%1\" does not exist: no plugins are read from it").arg(file));
            break;
        }
        // Checked before TIniFile opens the file, so no content of a refused file gets into the
        // list.
        if (const QString unsafe = StoreFileRefusal(file, QStringLiteral("INI file")); !unsafe.isEmpty()) {
            LogStoreProblem(QStringLiteral("INI file \"%1\" is in an unsafe location: %2: no plugins are read from it")
                                .arg(file, unsafe));
            break;
        }
        result = true;
        const TIniFile ini(file);
        for (const QString &section : ini.ReadSections()) {
            if (!StartsText(QStringLiteral("PLUGIN."), section) || !ini.ValueExists(section, QStringLiteral("FileName")))
                continue;
            const QString moduleFile = fPluginInitSettings->StoreModuleFileName(
                ini.ReadString(section, QStringLiteral("FileName"), QString()));
            // Shares its default of 1 with the reading of "Enabled" further down, so the report on
            // a missing module and the entry itself agree on what is enabled.
            const auto enabled = [&] { return ini.ReadInteger(section, QStringLiteral("Enabled"), 1) == 1; };
            if (moduleFile.isEmpty() ||
                !KeepEntry(moduleFile, QStringLiteral("[%1] of %2").arg(section, file), aListOnly, listMissing, enabled))
                continue;
            TkxFileInfo entry = EntryFor(moduleFile);
            const auto has = [&](const char *key) { return ini.ValueExists(section, QString::fromLatin1(key)); };
            if (has("PluginType"))
                entry.PliginType = TypeFromStore(ini.ReadString(section, QStringLiteral("PluginType"), QString()));
            if (has("Description"))
                entry.Description = ini.ReadString(section, QStringLiteral("Description"), QString());
            if (has("Author"))
                entry.Author = ini.ReadString(section, QStringLiteral("Author"), QString());
            if (has("Version"))
                entry.Version = ini.ReadString(section, QStringLiteral("Version"), QString());
            // Text that is not a number counts as 1 for "Enabled" and 0 for "Mandatory".
            if (has("Enabled"))
                entry.Enabled = ini.ReadInteger(section, QStringLiteral("Enabled"), 1) == 1;
            if (has("Mandatory"))
                entry.Mandatory = ini.ReadInteger(section, QStringLiteral("Mandatory"), 0) == 1;
            if (has("Sha256"))
                entry.Sha256 = Trim(ini.ReadString(section, QStringLiteral("Sha256"), QString()));
            aList.append(entry);
        }
        break;
    }
    case cfgFolder: {
        // Unlike the other two branches, this one does not look at ConfigType: without a location
        // the default plugin location is used under any configuration.
        const auto [folder, masks] = FolderStoreOf(
            aLocation.isEmpty() ? fPluginInitSettings->DefaultPluginLocation() : aLocation, InternalGetPluginLocation());
        if (!QDir(folder).exists()) {
            LogStoreProblem(QStringLiteral("Plugin folder \"%1\" does not exist: no plugins are read from it").arg(folder));
            break;
        }
        for (const QString &mask : masks) {
            for (const QString &name : MatchingFiles(folder, mask)) {
                // A module in an unsafe location is listed as if it had no settings file (that file
                // lies within the same reach of other users) and refused, saying why, when it is
                // loaded. A damaged settings file costs its own module only, not the whole folder;
                // so does one that another user could have written.
                const QString plg = folder + ChangeFileExt(name, QStringLiteral(".plg"));
                // With unsafe locations allowed this is true without a check. When it is false,
                // both the look at the settings file and its loading are skipped, and the entry
                // keeps the defaults of TkxPluginSettings plus its name.
                const bool moduleSafe = !m_requireSafeLocations || m_locations.Check(folder + name).isEmpty();
                if (moduleSafe && FileExists(plg)) {
                    if (const QString unsafe = StoreFileRefusal(plg, QStringLiteral("Settings file")); !unsafe.isEmpty()) {
                        LogStoreProblem(QStringLiteral("Module \"%1\" is left out: its settings file \"%2\" is in an "
                                                       "unsafe location: %3").arg(folder + name, plg, unsafe));
                        continue;
                    }
                }
                TkxPluginSettings settings;
                settings.Description = name;  // as a module without settings file is listed
                try {
                    if (moduleSafe)
                        settings = kxLoadPluginSettings(folder, name);
                } catch (const std::exception &e) {
                    LogStoreProblem(QStringLiteral("Module \"%1\" is left out: its settings file \"%2\" cannot be read: %3")
                                        .arg(folder + name, folder + ChangeFileExt(name, QStringLiteral(".plg")),
                                             ExceptionMessage(e)));
                    continue;
                }
                // All values are copied without tests, because an absent settings file has already
                // been covered by defaults in settings.
                TkxFileInfo entry = EntryFor(folder + name);
                entry.Description = settings.Description;
                entry.PliginType = settings.PluginType;
                entry.Enabled = settings.Enabled;
                entry.Mandatory = settings.Mandatory;
                entry.Author = settings.Author;
                entry.Version = settings.Version;
                entry.Sha256 = settings.Sha256;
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
        // If the store names A and B and the manager holds B and C, the list ends up as A, B, C
        // with B and C marked registered, so only A is left to register. For B the store's values
        // stay and just the two flags are taken over.
        TkxPluginRegistration *reg = FRegisteredPlugins->Items(i);
        auto found = std::find_if(aList.begin(), aList.end(),
                                  [&](const TkxFileInfo &e) { return SameFileName(e.FileName, reg->FileName()); });
        if (found != aList.end()) {
            found->Registered = true;
            found->DesignTimePlugin = reg->DesignTimePlugin();
            continue;
        }
        // Built from the registration itself, so that a list also shows plugins the store does not
        // name.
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
        entry.Sha256 = reg->ModuleSha256();
        aList.append(entry);
    }

    // The merged list counts here, not just the store's part: if the store gave nothing but the
    // manager holds one plugin, the result becomes true. For a folder store this is the only place
    // that sets it.
    if (!aListOnly && !aList.isEmpty()) {
        result = true;
        // A copy: registering may run code that reads the list's owner.
        const TkxFileInfoList entries = aList;
        for (const TkxFileInfo &entry : entries) {
            // The first failure ends the loop. Entries registered before it are not undone here,
            // and later ones are not tried.
            if (!result)
                break;
            if (!entry.Enabled || entry.Registered)
                continue;
            // Built anew for each entry, so the mandatory flag of one does not carry over to the
            // next.
            TkxRegistrationMode mode = aMode + rmRunTime;
            if (entry.Mandatory)
                mode += rmMandatory;
            // A new registration takes the entry's pin before its module is loaded.
            m_pendingPin = entry.Sha256;
            // Runs at the end of each pass, also when RegisterPlugin throws, so that a pin cannot
            // stick to a later registration of another module.
            const auto forget = qScopeGuard([this] { m_pendingPin.clear(); });
            result = RegisterPlugin(entry.FileName, entry.PliginType, mode, QString(), QString());
        }
    }
    return result;
}

// ---- pinning ------------------------------------------------------------------------------------

QString TkxPluginManager::PinOf(const QString &aModuleFile)
{
    // The location check and the hash both go through this one object.
    const TModuleFile file(aModuleFile);
    if (const QString text = detail::UnsafeModuleLocation(m_locations, file); !text.isEmpty()) {
        // With safe locations required, a bad location ends the call with an exception; otherwise
        // it costs a warning and the module is hashed all the same.
        if (m_requireSafeLocations)
            throw EkxPluginException(text + QStringLiteral("; it is not pinned"));
        fPluginEventLog->Add(PLUGINID_MANAGER,
                             QStringLiteral("Warning: %1; it is pinned, as unsafe locations are allowed").arg(text));
    }
    QString error;
    const QByteArray digest = file.Sha256(error);
    // An empty digest is the sign of failure, with the reason in error. Throwing here keeps an
    // empty pin from being stored.
    if (digest.isEmpty())
        throw EkxPluginException(QStringLiteral("Module \"%1\" cannot be pinned: %2").arg(aModuleFile, error));
    // Two lower-case hex digits per byte, so a 32-byte digest gives 64 characters.
    return QString::fromLatin1(digest.toHex());
}

// Pins the modules of the configured store and returns them in the order found. Problems are
// thrown, not logged and skipped as in a registering read. Disabled entries are pinned too, since
// "Enabled" is not consulted. Returned entries carry the file name, the name as description and
// the new hash; other fields keep their defaults.
TkxFileInfoList TkxPluginManager::PinStoredModules()
{
    TSafeLocations::CachingScope caching(m_locations);
    const QString defaultFolder = InternalGetPluginLocation();
    // Turns the refusal text into an exception, so a refused file ends the whole call before the
    // store is written.
    const auto refuseUnsafe = [&](const QString &file, const QString &what) {
        if (const QString unsafe = StoreFileRefusal(file, what); !unsafe.isEmpty())
            throw EkxPluginException(QStringLiteral("%1 \"%2\" is in an unsafe location: %3").arg(what, file, unsafe));
    };
    // Every module is hashed first; the store is written only when all of them could be.
    struct Pin {
        QString key;  // registry subkey or INI section; for a folder store, the module's name
        TkxFileInfo entry;
        TkxPluginSettings settings;  // folder store: the module's .plg settings
    };
    QList<Pin> pins;
    const auto pin = [&](const QString &key, const QString &moduleFile) {
        Pin p{key, EntryFor(moduleFile), {}};
        p.entry.Sha256 = PinOf(moduleFile);
        pins.append(p);
        // The pointer is good only until the next append, which may move the list's elements; use
        // it at once, as the folder branch does.
        return &pins.last();
    };

    switch (fPluginInitSettings->ConfigType()) {
    case cfgRegistry: {
        HKEY root = HKEY_CURRENT_USER;
        const QString path = fPluginInitSettings->GetRegistryRoot(root);
        const QString named = fPluginInitSettings->ConfigLocation();
        if (path.isEmpty())
            throw EkxPluginException(QStringLiteral("Registry store \"%1\" names no key below HKEY_CURRENT_USER or "
                                                    "HKEY_LOCAL_MACHINE: nothing is pinned").arg(named));
        refuseUnsafe(TRegistry::HiveFile(root), QStringLiteral("Registry hive"));
        TRegistry registry(root);
        if (!registry.OpenKeyReadOnly(QLatin1Char('\\') + path))
            throw EkxPluginException(QStringLiteral("Registry key \"%1\" does not exist: nothing is pinned").arg(named));
        for (const QString &name : registry.GetKeyNames()) {
            TRegistry key(root);
            if (!StartsText(QStringLiteral("PLUGIN."), name) || !key.OpenKeyReadOnly(QLatin1Char('\\') + path + name) ||
                !key.ValueExists(QStringLiteral("FileName")))
                continue;
            const QString file = fPluginInitSettings->StoreModuleFileName(key.ReadString(QStringLiteral("FileName")));
            // An entry whose module is missing is left out rather than failing the call, and the
            // pin it has in the store stays untouched.
            if (!file.isEmpty() && FileExists(file))
                pin(name, file);
        }
        for (const Pin &p : pins) {
            TRegistry key(root);
            // The first pass opened the keys read-only, so each is opened again for writing. The
            // false asks for an existing key only: a subkey removed in the meantime is not created
            // again.
            if (key.OpenKey(QLatin1Char('\\') + path + p.key, false))
                key.WriteString(QStringLiteral("Sha256"), p.entry.Sha256);
        }
        break;
    }
    case cfgIniFile: {
        const QString file = IniStoreFile(fPluginInitSettings->ConfigLocation(), defaultFolder);
        if (file.isEmpty() || !FileExists(file))
            throw EkxPluginException(QStringLiteral("INI file \"%1\" does not exist: nothing is pinned").arg(file));
        refuseUnsafe(file, QStringLiteral("INI file"));
        TIniFile ini(file);
        for (const QString &section : ini.ReadSections()) {
            if (!StartsText(QStringLiteral("PLUGIN."), section) || !ini.ValueExists(section, QStringLiteral("FileName")))
                continue;
            const QString moduleFile = fPluginInitSettings->StoreModuleFileName(
                ini.ReadString(section, QStringLiteral("FileName"), QString()));
            if (!moduleFile.isEmpty() && FileExists(moduleFile))
                pin(section, moduleFile);
        }
        // Writes the one value into each section and leaves the section's other values alone.
        for (const Pin &p : pins)
            ini.WriteString(p.key, QStringLiteral("Sha256"), p.entry.Sha256);
        break;
    }
    case cfgFolder: {
        const auto [folder, masks] = FolderStoreOf(fPluginInitSettings->DefaultPluginLocation(), defaultFolder);
        for (const QString &mask : masks) {
            for (const QString &name : MatchingFiles(folder, mask)) {
                // Checked without asking whether the file exists, unlike in the registering read,
                // because the second pass saves settings for every module found here.
                refuseUnsafe(folder + ChangeFileExt(name, QStringLiteral(".plg")), QStringLiteral("Settings file"));
                // An exception from a damaged settings file is not caught here, so it ends the
                // pinning while no module's settings have been written yet.
                const TkxPluginSettings settings = kxLoadPluginSettings(folder, name);
                pin(name, folder + name)->settings = settings;
            }
        }
        for (const Pin &p : pins) {
            const TkxPluginSettings &s = p.settings;
            // Saving takes the full set of values, so those loaded in the first pass are handed
            // back with just the hash replaced.
            kxSavePluginSettings(s.PluginType, folder, p.key, s.ClassName, s.Description, s.PluginID, s.SubSystemID,
                                 s.Author, s.Version, s.Enabled, s.Mandatory, p.entry.Sha256);
        }
        break;
    }
    case cfgCustom:
        throw EkxPluginException(QStringLiteral("The plugin manager has no store to pin its modules in"));
    }
    TkxFileInfoList pinned;
    for (const Pin &p : pins)
        pinned.append(p.entry);
    return pinned;
}

} // namespace kx
