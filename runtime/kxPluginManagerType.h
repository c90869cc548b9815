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
// The enumerations live in their own namespace so that Qt can describe them (member names for
// streaming and property access); `using namespace` below makes them plain members of kx.
namespace kxPluginManagerType {
Q_NAMESPACE_EXPORT(KXPLUGINHOST_EXPORT)

/// Kind of plugin module.
enum TkxPluginType : std::uint8_t {
    ptLibrary,     ///< self-contained library reached only through interfaces (".dll")
    ptPackage,     ///< module sharing the host's runtime; the host holds the plugin object
    ptAutoDetect,  ///< kind chosen from the file extension
};
Q_ENUM_NS(TkxPluginType)

/// Where registrations are kept.
enum TkxConfigType : std::uint8_t { cfgRegistry, cfgIniFile, cfgFolder, cfgCustom };
Q_ENUM_NS(TkxConfigType)

/// What the manager does when its host finishes loading it.
enum TkxPluginInitModeType : std::uint8_t { pimDisabled, pimRegisterOnly, pimRegisterAndLoad };
Q_ENUM_NS(TkxPluginInitModeType)

/// Members of a registration mode (RegisterPlugin).
enum TkxRegistrationModeType : std::uint8_t { rmAutoCreate, rmEnabled, rmMandatory, rmRunTime };
Q_ENUM_NS(TkxRegistrationModeType)

/// Members of the manager's loading state.
enum TkxPluginManagerType : std::uint8_t {
    pmsPackagesLoading,
    pmsPackageLoading,
    pmsPluginsLoading,
    pmsPluginLoading,
};
Q_ENUM_NS(TkxPluginManagerType)

/// Life state of a plugin.
enum TkxPluginState : std::uint8_t {
    psUnknown,
    psStopped,
    psStart_Pending,
    psStop_Pending,
    psRunning,
    psContinue_Pending,
    psPause_Pending,
    psPaused,
};
Q_ENUM_NS(TkxPluginState)

/// Notifications a plugin sends its manager.
enum TkxNotificationType : std::uint8_t {
    ntCreating,
    ntCreated,
    ntStarting,
    ntStarted,
    ntStopping,
    ntStopped,
    ntDestroying,
    ntDestroyed,
};
Q_ENUM_NS(TkxNotificationType)

/// Message addressing: every loaded plugin, or the manager.
enum TkxSendType : std::uint8_t { stSendToAll, stSendToPM };
Q_ENUM_NS(TkxSendType)

/// Command kind.
enum TkxCommandType : std::uint8_t { pmcUnknown, pmcHTTP, pmcDirect };
Q_ENUM_NS(TkxCommandType)

/// Value kind of a command parameter.
enum TkxCommandParamType : std::uint8_t {
    pmpUnknown,
    pmpBoolean,
    pmpDateTime,
    pmpInteger,
    pmpFloat,
    pmpString,
    pmpVariant,
    pmpData,
    pmpInterface,
    pmpSpecial,
};
Q_ENUM_NS(TkxCommandParamType)

/// Direction of a command parameter.
enum TkxParamModeType : std::uint8_t { pmtDefault, pmtIn, pmtOut, pmtInOut };
Q_ENUM_NS(TkxParamModeType)

/// Placement of a plugin menu item relative to its target.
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
