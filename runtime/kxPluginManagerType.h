#pragma once
/// \file
/// Enumerations and sets of the plugin runtime. Ordinals are declaration order from 0; they are
/// stored in store entries and compared numerically, and a set holds member n as bit n.

#include "kxPluginHostExport.h"
#include "kxSet.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace kx {
/// The plugin runtime's enumerations, in a namespace of their own so that Qt can describe them
/// (member names for streaming and property access); namespace kx takes them in, so they are used
/// as plain members of kx.
namespace kxPluginManagerType {
Q_NAMESPACE_EXPORT(KXPLUGINHOST_EXPORT)

/// Kind of plugin module.
enum TkxPluginType : std::uint8_t {
    ptLibrary,     ///< self-contained library reached only through interfaces (".dll")
    ptPackage,     ///< module sharing the host's runtime; the host holds the plugin object
    ptAutoDetect,  ///< kind chosen from the file extension
};
Q_ENUM_NS(TkxPluginType)

/// Where registrations are kept: cfgRegistry a registry key and cfgIniFile an INI file (both named
/// by TkxPluginInitSettings::ConfigLocation), cfgFolder the modules of the plugin folder with their
/// .plg files, cfgCustom no store (the host registers in code).
enum TkxConfigType : std::uint8_t { cfgRegistry, cfgIniFile, cfgFolder, cfgCustom };
Q_ENUM_NS(TkxConfigType)

/// What the manager does when its host finishes loading it (Loaded): pimDisabled nothing (the host
/// does every step itself), pimRegisterOnly reads the store and relinks the menus,
/// pimRegisterAndLoad also loads the modules and creates and starts the plugins.
enum TkxPluginInitModeType : std::uint8_t { pimDisabled, pimRegisterOnly, pimRegisterAndLoad };
Q_ENUM_NS(TkxPluginInitModeType)

/// Members of a registration mode (RegisterPlugin): rmAutoCreate creates and starts the plugin at
/// once, rmEnabled enables the registration (and loads its module at once), rmMandatory keeps the
/// end user from removing it, rmRunTime marks it as made at run time rather than design time.
enum TkxRegistrationModeType : std::uint8_t { rmAutoCreate, rmEnabled, rmMandatory, rmRunTime };
Q_ENUM_NS(TkxRegistrationModeType)

/// Members of the manager's loading state.
enum TkxPluginManagerType : std::uint8_t {
    pmsPackagesLoading,  ///< loading every module (LoadPackages)
    pmsPackageLoading,   ///< loading one module
    pmsPluginsLoading,   ///< creating every plugin (LoadPlugins)
    pmsPluginLoading,    ///< creating one plugin
};
Q_ENUM_NS(TkxPluginManagerType)

/// Life state of a plugin.
enum TkxPluginState : std::uint8_t {
    psUnknown,           ///< no plugin (not created)
    psStopped,           ///< created, not running; the state after creation
    psStart_Pending,     ///< starting: the start handlers run
    psStop_Pending,      ///< stopping: the stop handlers run
    psRunning,           ///< running: commands execute and posted messages are delivered
    psContinue_Pending,  ///< continuing after a pause
    psPause_Pending,     ///< pausing
    psPaused,            ///< paused
};
Q_ENUM_NS(TkxPluginState)

/// Notifications a plugin sends its manager.
enum TkxNotificationType : std::uint8_t {
    ntCreating,    ///< the plugin is being created
    ntCreated,     ///< the plugin was created and its designed contents read
    ntStarting,    ///< the plugin is starting
    ntStarted,     ///< the plugin runs
    ntStopping,    ///< the plugin is stopping
    ntStopped,     ///< the plugin stopped
    ntDestroying,  ///< the plugin is being destroyed
    ntDestroyed,   ///< the plugin is gone; its registration forgets it
};
Q_ENUM_NS(TkxNotificationType)

/// Message addressing: every loaded plugin, or the manager.
enum TkxSendType : std::uint8_t { stSendToAll, stSendToPM };
Q_ENUM_NS(TkxSendType)

/// Command kind: pmcUnknown (not specified), pmcHTTP (answers through a pmpData parameter "out",
/// added when the kind is set) or pmcDirect (a plain call).
enum TkxCommandType : std::uint8_t { pmcUnknown, pmcHTTP, pmcDirect };
Q_ENUM_NS(TkxCommandType)

/// Value kind of a command parameter.
enum TkxCommandParamType : std::uint8_t {
    pmpUnknown,    ///< not specified yet: the first value stored chooses the kind
    pmpBoolean,    ///< a boolean
    pmpDateTime,   ///< a TDateTime
    pmpInteger,    ///< a 32-bit integer
    pmpFloat,      ///< a double
    pmpString,     ///< text
    pmpVariant,    ///< any Variant
    pmpData,       ///< an object or class reference (never owned)
    pmpInterface,  ///< an interface reference
    pmpSpecial,    ///< a value of the command's own kind, converted like text
};
Q_ENUM_NS(TkxCommandParamType)

/// Direction of a command parameter: pmtDefault (not specified), pmtIn, pmtOut (cleared before the
/// command runs) or pmtInOut.
enum TkxParamModeType : std::uint8_t { pmtDefault, pmtIn, pmtOut, pmtInOut };
Q_ENUM_NS(TkxParamModeType)

/// Placement of a plugin menu item relative to its target: after it (mmDefault, mmInsertAfter),
/// before it (mmInsertBefore), as its last sub-item (mmInsertAsSubMenu) or as the last item of the
/// target's parent (mmAppend).
enum TkxMenuMergeMode : std::uint8_t { mmDefault, mmInsertAfter, mmInsertBefore, mmInsertAsSubMenu, mmAppend };
Q_ENUM_NS(TkxMenuMergeMode)

} // namespace kxPluginManagerType

using namespace kxPluginManagerType;

/// Set of TkxRegistrationModeType; {rmMandatory, rmRunTime} has the value 12.
using TkxRegistrationMode = TSet<TkxRegistrationModeType, std::uint8_t>;
/// Set of TkxPluginManagerType; empty while the manager is idle.
using TkxPluginManagerState = TSet<TkxPluginManagerType, std::uint8_t>;

// Reserved plugin identifiers, compared character for character.
/// Every loaded plugin as a target; the wildcard of the manager's lookups.
inline const QString PLUGINID_ALL = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
/// The manager as a message target or sender.
inline const QString PLUGINID_MANAGER = QStringLiteral("{22222222-2222-2222-2222-222222222222}");
/// Initial target and message identifier of a queued message.
inline const QString PLUGINID_NONE = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

} // namespace kx
