#pragma once
/// \file
/// What the manager checks of a module file before it loads it: the runtime the module was built
/// for, and the module's SHA-256 when its registration pins one. (The third check, that the file
/// lies in a safe location, is TSafeLocations of the platform.)

#include "kxPluginHostExport.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kx {

/// Why the manager refused to load a module before any of its code ran.
enum class TkxModuleRefusal {
    None,            ///< it was not refused (it may still have failed to load)
    UnsafeLocation,  ///< the file or a folder above it could have been changed by another user
    Incompatible,    ///< it was built for another runtime version or binary interface
    PinMismatch,     ///< its SHA-256 is not the one its registration pins
};

/// The runtime a module was built against: kx_add_plugin() records it in the module's version
/// section as the lines `KxRuntime=<version>` and `KxAbi=<tag>`.
struct TkxRuntimeRecord {
    QString Version;  ///< "major.minor.patch" (KX_RUNTIME_VERSION_STRING)
    QString Abi;      ///< the binary interface's tag (KX_ABI_TAG)
};

/// The runtime this process runs: the version and tag the shared runtime was built with.
KXPLUGINHOST_EXPORT TkxRuntimeRecord kxHostRuntime();
/// The record in the text of a version section (see kx_add_version_info); empty when the text
/// holds none, as in a module built without kx_add_plugin().
KXPLUGINHOST_EXPORT std::optional<TkxRuntimeRecord> kxParseRuntimeRecord(const QByteArray &aVersionText);
/// The record of a module file, read from its version section without loading it; empty when the
/// file cannot be read or holds none.
KXPLUGINHOST_EXPORT std::optional<TkxRuntimeRecord> kxReadRuntimeRecord(const QString &aFileName);
/// Why a module built for `aModule` cannot run on `aHost`, as
/// `"built for kx 1.1 (abi x86_64-libstdc++1-qt6), this host runs kx 1.0"` (the host's tag is
/// added when the tags differ); empty when it can. It can when the major versions are equal, the
/// module's minor version is not newer than the host's, and the tags are equal.
KXPLUGINHOST_EXPORT QString kxRuntimeMismatch(const TkxRuntimeRecord &aModule, const TkxRuntimeRecord &aHost);
/// The SHA-256 of a file as a registration pins it: 64 lower-case hexadecimal digits; empty, with
/// the reason in `aError` when given, when the file cannot be read.
KXPLUGINHOST_EXPORT QString kxModuleSha256(const QString &aFileName, QString *aError = nullptr);

} // namespace kx
