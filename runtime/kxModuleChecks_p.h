#pragma once
// The runtime's own helpers for the checks of module files, and for the benchmarks a switch that
// turns every check the manager makes of a module file before loading it off and on, so that
// their cost can be measured against loading without them (never for hosts).

#include "kxModule.h"
#include "kxPluginHostExport.h"
#include "kxSafeLocation.h"

namespace kx::detail {

/// `Module "<file>" is in an unsafe location: <reason>` when the module file, or a folder above it,
/// is not in a safe location (the file as opened, too); empty when it is.
QString UnsafeModuleLocation(TSafeLocations &locations, const TModuleFile &file);

/// Whether the checks run (true unless turned off here).
KXPLUGINHOST_EXPORT bool ModuleChecksOn();
/// Turns the checks off or on again, for the whole process.
KXPLUGINHOST_EXPORT void SetModuleChecksOn(bool on);

} // namespace kx::detail
