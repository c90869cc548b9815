#pragma once
/// \file
/// The plugin module contract: the functions a plugin module exports so that a manager can ask it
/// to describe and create its plugin. A module author writes, in one source file of the module,
///
/// \code
/// KX_PLUGIN_MODULE(TMyPlugin)
/// \endcode
///
/// which registers the class and exports kx_GetPluginInfo and kx_CreatePlugin for it. The build
/// helper kx_add_plugin() compiles the module as a package (sharing the host's runtime; the host
/// receives the TkxPlugin object) or as a self-contained library (its own runtime copy; the host
/// receives the IkxPlugin interface), and embeds the class's designed contents.

#include "kxApplication.h"
#include "kxClassRegistry.h"
#include "kxPlugin.h"
#include "kxPluginManager.h"

namespace kx {

class TkxPluginManager;

/// kx_GetPluginInfo: fills the identifier, subsystem, description and class name of the plugin.
using TkxProcGetPluginInfo = void (*)(QString &aPluginID, QString &aSubSystemID, QString &aDescription,
                                      QString &aClassName);
/// kx_CreatePlugin: creates the plugin for the manager; a TkxPlugin* from a package module, an
/// IkxPlugin* from a library module.
using TkxProcCreatePlugin = void *(*)(TkxPluginManager *aPluginManager);
/// kx_DLLFormHookUp: attaches a module to the host's application object (aScreen is the host's
/// screen object, null on hosts without one; aAtom the host runtime's control atom or 0).
using TkxProcFormHookUp = void (*)(TApplication *aApplication, QObject *aScreen, std::int32_t aAtom);
/// Declared for module authors; the library itself calls none of these.
/// @{
using TkxProcFreePlugin = void (*)();
using TkxIntfGetPlugin = TkxPlugin *(*)(TkxPluginManager *aPluginManager);
using TkxIntfGetPluginInfo = QString (*)(const char16_t *&aPluginDescr);
using TkxIntfFreePlugin = void (*)();
/// @}

namespace detail {
// Whether `Fn` is an instance function (an override of TkxPlugin's IntGet... const).
template <typename Fn>
inline constexpr bool kInstanceFunction = false;
template <typename C>
inline constexpr bool kInstanceFunction<QString (C::*)() const> = true;

template <typename T>
void GetPluginInfo(QString &aPluginID, QString &aSubSystemID, QString &aDescription, QString &aClassName)
{
    // A module describes its plugin before creating it, so the identity it reports must be the
    // class's; one computed per instance would differ from what the plugin then reports.
    static_assert(!requires { requires kInstanceFunction<decltype(&T::IntGetPluginID)>; } &&
                      !requires { requires kInstanceFunction<decltype(&T::IntGetSubSystemID)>; } &&
                      !requires { requires kInstanceFunction<decltype(&T::IntGetDescription)>; },
                  "KX_PLUGIN_MODULE: the plugin class computes its identity per instance; compute it from the "
                  "class (static QString IntGetPluginID(kx::TkxPluginClass)) so that the module can report it");
    constexpr const TkxClassIdentity &identity = TkxPlugin::ClassIdentity<T>;
    aPluginID = identity.PluginID();
    aSubSystemID = identity.SubSystemID();
    aDescription = identity.Description();
    aClassName = ClassNameOf(&T::staticMetaObject);
}
} // namespace detail

} // namespace kx

/// Exports a function from the module under its plain C name, visible to the loader whatever the
/// module's default visibility.
#define KX_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

/// Nothing the module registered process-wide may outlive it: its exit guard is constructed before
/// its other static objects, so it is destroyed after them, when the module is really unloaded.
#define KX_MODULE_EXIT_GUARD \
    static const ::kx::detail::TModuleExitGuard kxModuleExitGuard __attribute__((init_priority(101)));

#if defined(KX_PLUGIN_KIND_LIBRARY)
// A library module's plugin lives in the module's own runtime: the host's manager is another
// runtime's object, so the plugin reaches it through the link the host's runtime hands out, and is
// handed over as IkxPlugin.
#define KX_PLUGIN_MODULE_CREATE(Class)                                                           \
    KX_MODULE_EXPORT void *kx_CreatePlugin(::kx::TkxPluginManager *aPluginManager)               \
    {                                                                                           \
        return static_cast<::kx::IkxPlugin *>(                                                   \
            ::kx::TkxPlugin::CreateLinked<Class>(::kx::detail::HostManagerLink(aPluginManager))); \
    }                                                                                           \
    KX_MODULE_EXIT_GUARD
#else
/// Exports kx_CreatePlugin for `Class` (part of KX_PLUGIN_MODULE). A package module's plugin shares
/// the host's runtime: it is created with CreateEx on the host's manager and handed over as the
/// TkxPlugin object. (With KX_PLUGIN_KIND_LIBRARY defined, a library module's plugin is created on
/// the link the host's runtime hands out instead, and handed over as IkxPlugin.)
#define KX_PLUGIN_MODULE_CREATE(Class)                                                          \
    KX_MODULE_EXPORT void *kx_CreatePlugin(::kx::TkxPluginManager *aPluginManager)              \
    {                                                                                          \
        return static_cast<::kx::TkxPlugin *>(::kx::TkxPlugin::CreateEx<Class>(aPluginManager)); \
    }                                                                                          \
    KX_MODULE_EXIT_GUARD
#endif

/// Exports the module contract for plugin class `Class`.
#define KX_PLUGIN_MODULE(Class)                                                                 \
    KX_REGISTER_CLASS(Class)                                                                   \
    KX_MODULE_EXPORT void kx_GetPluginInfo(QString &aPluginID, QString &aSubSystemID,            \
                                           QString &aDescription, QString &aClassName)         \
    {                                                                                          \
        ::kx::detail::GetPluginInfo<Class>(aPluginID, aSubSystemID, aDescription, aClassName); \
    }                                                                                          \
    KX_PLUGIN_MODULE_CREATE(Class)
