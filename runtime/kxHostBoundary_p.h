#pragma once
// Where a host enters a self-contained library module: the interface operations of its plugins,
// commands, parameters and collections. Such a module carries its own copy of the runtime, so an
// exception its code raises has its class, and often its text, in the module; once the host has
// unloaded the module (a manager destroyed while the exception unwinds, or a host that keeps it
// for later), catching it, asking its class or its text touches unmapped memory. Every interface
// operation of that copy is therefore a function-try-block that hands what it raises to the host's
// runtime, which raises an equivalent exception of its own (see RaiseOwnedCopy):
//
//     bool TkxPlugin::StartPlugin() KX_HOST_ENTRY { ... } KX_HOST_EXIT
//
// The shared runtime, which host and package modules share, does the same for exceptions whose
// class a package module defined; all others pass unchanged.

#include "kxPluginHostExport.h"

#include <exception>

namespace kx::detail {

#ifdef KX_STATIC_RUNTIME

/// Raises the exception being handled again as an object the host's runtime owns; without a host
/// runtime that offers it, as a class of the standard library with the same text.
[[noreturn]] void RaiseInHost();

#define KX_HOST_ENTRY try
#define KX_HOST_EXIT                    \
    catch (...)                         \
    {                                   \
        ::kx::detail::RaiseInHost();    \
    }

#else

/// Raises an owned copy of `e`, the exception being handled, when its class lives in a plugin
/// module (RaiseOwnedCopy); returns otherwise.
void RaiseCopyOfModuleClass(const std::exception &e);

#define KX_HOST_ENTRY try
#define KX_HOST_EXIT                                       \
    catch (const std::exception &e)                        \
    {                                                      \
        ::kx::detail::RaiseCopyOfModuleClass(e);           \
        throw;                                             \
    }

#endif

} // namespace kx::detail
