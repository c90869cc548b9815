#pragma once
/// \file
/// Loading and unloading of modules (shared objects), export lookup by name, named resources in a
/// module, and the process-wide atom table.

#include "kxSysUtils.h"

#include <QByteArray>

#include <cstdint>

namespace kx {

/// Handle of a loaded module; 0 when not loaded.
using TModuleHandle = std::uintptr_t;

/// The resource type of form data.
inline constexpr int RT_RCDATA = 10;

/// Loads a package module: a shared object linked against the shared runtime, whose start-up
/// code (static constructors) runs now. Raises EPackageError
/// `"Can't load package %s.\n<loader message>"` on failure. A file cut short inside its loadable
/// segments (which the system loader would map past the end of the file and crash on) is refused
/// before anything is mapped.
KXPLATFORM_EXPORT TModuleHandle LoadPackage(const QString &fileName);
/// Runs the package's shut-down code (static destructors) and unmaps it.
KXPLATFORM_EXPORT void UnloadPackage(TModuleHandle module);
/// Loads a self-contained library privately (its symbols stay its own); 0 on failure, with the
/// loader's message available from LastModuleError(). A truncated file is refused as above.
KXPLATFORM_EXPORT TModuleHandle LoadLibrary(const QString &fileName);
/// Unloads a library; false when the loader refused.
KXPLATFORM_EXPORT bool FreeLibrary(TModuleHandle module);
/// The loader's message for the last failure of LoadLibrary or FreeLibrary on this thread.
KXPLATFORM_EXPORT QString LastModuleError();
/// The address of an exported function or datum, or null.
KXPLATFORM_EXPORT void *GetProcAddress(TModuleHandle module, const char *name);

/// A module exports resource (type, NAME) as the data symbol "kxres_<type>_<NAME>" and its size
/// as "kxres_<type>_<NAME>_size" (an unsigned long); NAME is upper case.
KXPLATFORM_EXPORT QByteArray ResourceSymbolName(int type, const QString &name);
/// Whether the module has the resource.
KXPLATFORM_EXPORT bool FindResource(TModuleHandle module, int type, const QString &name);
/// The resource's bytes; raises EResNotFound `"Resource %s not found"` when the module lacks it.
KXPLATFORM_EXPORT QByteArray LoadResource(TModuleHandle module, int type, const QString &name);

/// The process-wide atom table: a name registered once gets a number (from 0xC000) that any
/// module can look up.
KXPLATFORM_EXPORT std::uint16_t GlobalAddAtom(const QString &name);
/// The number of a registered name (ignoring case), or 0.
KXPLATFORM_EXPORT std::uint16_t GlobalFindAtom(const QString &name);
/// Removes a registered name from the table (a number not in use is ignored).
KXPLATFORM_EXPORT void GlobalDeleteAtom(std::uint16_t atom);

/// Handle of the module that contains `address` (for example a function of the caller's own
/// module), or 0.
KXPLATFORM_EXPORT TModuleHandle ModuleOfAddress(const void *address);
/// Whether `module` is a plugin module loaded now that shares this runtime (it holds a
/// detail::TModuleExitGuard, as KX_PLUGIN_MODULE gives every plugin module).
KXPLATFORM_EXPORT bool IsPluginModule(TModuleHandle module);
/// Identifier of the calling thread.
KXPLATFORM_EXPORT std::uint32_t GetCurrentThreadId();

/// Forgets what the module containing `addressInModule` registered process-wide as it is unloaded:
/// Qt meta-types whose type information lies in it (the runtime's own never do: see
/// RegisterPropertyTypes; each id passes to a stand-in of the same name that owns nothing of the
/// module, so an id other code holds for its type of that name stays valid) and the property lists
/// the shared runtime cached for its classes. Plugin modules do this in their last static destructor.
KXPLATFORM_EXPORT void ForgetModule(const void *addressInModule);

namespace detail {
/// Forgets its module (ForgetModule) when that module is unloaded. A plugin module defines one,
/// initialized before its other static objects so that it is destroyed after them
/// (KX_PLUGIN_MODULE does this).
class KXPLATFORM_EXPORT TModuleExitGuard {
public:
    TModuleExitGuard();
    ~TModuleExitGuard();
    TModuleExitGuard(const TModuleExitGuard &) = delete;
    TModuleExitGuard &operator=(const TModuleExitGuard &) = delete;
};
} // namespace detail

} // namespace kx
