// The runtime's property types are named to Qt by the shared library when it is loaded (see
// RegisterPropertyTypes); the copy a self-contained library plugin embeds leaves that to the host.

#include "kxPlugin.h"
#include "kxPluginManager.h"
#include "kxPluginMenuItem.h"
#include "kxPluginParameter.h"
#include "kxTypInfo.h"

namespace kx {
#ifndef KX_STATIC_RUNTIME
namespace {
const bool kPropertyTypesRegistered = [] {
    RegisterPropertyTypes({&TkxPluginManager::staticMetaObject, &TkxPlugin::staticMetaObject,
                           &TkxPluginRegistration::staticMetaObject, &TkxRequiredPlugin::staticMetaObject,
                           &TkxPluginCommand::staticMetaObject, &TkxPluginParameter::staticMetaObject,
                           &TkxPluginMenuItem::staticMetaObject, &TkxMenuSettings::staticMetaObject,
                           &TkxPluginInitSettings::staticMetaObject, &TkxMenuItem::staticMetaObject});
    return true;
}();
} // namespace
#endif
} // namespace kx
