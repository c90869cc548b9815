#pragma once
/// \file
/// TkxPluginInitSettings: the manager's start-up and store settings.

#include "kxPersistent.h"
#include "kxRegistry.h"
#include "kxPluginHostExport.h"
#include "kxPluginManagerType.h"

namespace kx {

/// Where the manager keeps its registrations and what it does at start-up.
///
/// DefaultPluginLocation is a folder followed by one or more file masks separated by ";"
/// ("/opt/app/plugins/*.bpl;*.dll"); its folder is the default plugin folder, or the host
/// executable's folder when it has none.
class KXPLUGINHOST_EXPORT TkxPluginInitSettings : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString ConfigLocation READ ConfigLocation WRITE SetConfigLocation)
    Q_PROPERTY(kx::kxPluginManagerType::TkxConfigType ConfigType READ ConfigType WRITE SetConfigType)
    Q_PROPERTY(QString DefaultPluginLocation READ DefaultPluginLocation WRITE SetDefaultPluginLocation)
    Q_PROPERTY(bool IgnorePluginLoadError READ IgnorePluginLoadError WRITE SetIgnorePluginLoadError)
    Q_PROPERTY(kx::kxPluginManagerType::TkxPluginInitModeType PluginInitMode READ PluginInitMode WRITE SetPluginInitMode)
    Q_PROPERTY(bool DLLFormHookup READ DLLFormHookup WRITE SetDLLFormHookup)
    Q_CLASSINFO("kx:stored:ConfigLocation", "IsConfigLocationStored")
    Q_CLASSINFO("kx:default:ConfigType", "cfgCustom")
    Q_CLASSINFO("kx:stored:DefaultPluginLocation", "IsDefaultPluginLocationStored")
    Q_CLASSINFO("kx:default:IgnorePluginLoadError", "false")
    Q_CLASSINFO("kx:default:PluginInitMode", "pimRegisterOnly")
    Q_CLASSINFO("kx:default:DLLFormHookup", "false")
public:
    /// The mask a location without one gets, and the default location.
    static inline const QString DefaultMask = QStringLiteral("*.bpl");

    /// Settings with the defaults: store cfgCustom, location "*.bpl", mode pimRegisterOnly.
    TkxPluginInitSettings() = default;

    /// @{
    /// Registry key path (cfgRegistry) or INI file name (cfgIniFile); unused by the other kinds.
    QString ConfigLocation() const { return fConfigLocation; }
    void SetConfigLocation(const QString &value) { fConfigLocation = value; }
    /// @}
    /// @{
    /// The kind of store Loaded reads: registry key, INI file, plugin folder (with .plg files), or
    /// cfgCustom (none: the host registers in code). cfgCustom by default.
    TkxConfigType ConfigType() const { return fConfigType; }
    void SetConfigType(TkxConfigType value) { fConfigType = value; }
    /// @}
    /// The plugin location: a folder and file masks, see the class description; "*.bpl" by default.
    QString DefaultPluginLocation() const { return fDefaultPluginLocation; }
    /// A value with a name part is stored as given; a folder alone (ending in the delimiter) gets
    /// "*.bpl" appended; an empty value restores "*.bpl".
    void SetDefaultPluginLocation(const QString &value);
    /// Whether the loading operations report errors and go on instead of raising.
    bool IgnorePluginLoadError() const { return fIgnorePluginLoadError; }
    /// Sets IgnorePluginLoadError.
    void SetIgnorePluginLoadError(bool value) { fIgnorePluginLoadError = value; }
    /// @{
    /// What Loaded does: pimDisabled nothing, pimRegisterOnly read the store (the default),
    /// pimRegisterAndLoad also load the modules and create and start the plugins.
    TkxPluginInitModeType PluginInitMode() const { return fPluginInitMode; }
    void SetPluginInitMode(TkxPluginInitModeType value) { fPluginInitMode = value; }
    /// @}
    /// Whether modules exporting kx_DLLFormHookUp are attached to the host's application.
    bool DLLFormHookup() const { return fDLLFormHookup; }
    /// Sets DLLFormHookup.
    void SetDLLFormHookup(bool value) { fDLLFormHookup = value; }

    /// The default plugin folder with a trailing delimiter: the folder part of
    /// DefaultPluginLocation, or the host executable's folder when it has none.
    QString GetDefaultPluginLocation() const;

    /// For cfgRegistry: the root key and the path below it (ending in a backslash) of
    /// ConfigLocation, which must begin with HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE and a
    /// backslash. Otherwise (another store kind or root) the result is empty and aKey is left as
    /// it is.
    QString GetRegistryRoot(HKEY &aKey) const;
    /// The same split for any registry location text.
    static QString SplitRegistryLocation(const QString &aLocation, HKEY &aKey);

    /// The module file a registry or INI entry's "FileName" text names, trimmed. Only an absolute
    /// name stands as it is: a bare name, a relative folder ("../x/a.bpl") and the folder
    /// "{DEFAULT}/" lie in the default plugin folder, so that a store means the same modules
    /// wherever the host was started. Empty text gives an empty name.
    QString StoreModuleFileName(const QString &aStoreText) const;

    /// @{
    /// Stored rules: only values other than the defaults are written.
    Q_INVOKABLE bool IsConfigLocationStored() const;
    Q_INVOKABLE bool IsDefaultPluginLocationStored() const;
    /// @}

protected:
    /// Into another settings object: ConfigLocation, ConfigType, DefaultPluginLocation (through
    /// its writer) and PluginInitMode; the target's IgnorePluginLoadError and DLLFormHookup stay.
    void AssignTo(TPersistent *dest) override;

private:
    QString fConfigLocation;
    TkxConfigType fConfigType = cfgCustom;
    QString fDefaultPluginLocation = DefaultMask;
    TkxPluginInitModeType fPluginInitMode = pimRegisterOnly;
    bool fIgnorePluginLoadError = false;
    bool fDLLFormHookup = false;
};

} // namespace kx
