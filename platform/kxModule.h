#pragma once
/// \file
/// Loading and unloading of modules (shared objects), export lookup by name, named resources in a
/// module, and the process-wide atom table.

#include "kxSysUtils.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace kx {

/// Handle of a loaded module; 0 when not loaded.
using TModuleHandle = std::uintptr_t;

/// The resource type of form data.
inline constexpr int RT_RCDATA = 10;

/// A module file opened once, so that what is examined before loading (its owner and mode, its
/// headers, its sections, its hash) and what is then loaded can be the same file.
class KXPLATFORM_EXPORT TModuleFile {
public:
    /// Opens `fileName` for reading (without waiting for a FIFO's writer) and reads its headers. A
    /// name without a folder is left to the loader's search of the system's folders: nothing is
    /// opened then.
    explicit TModuleFile(const QString &fileName);
    /// Closes the file, unless a load through its descriptor took the descriptor over.
    ~TModuleFile();
    TModuleFile(const TModuleFile &) = delete;
    TModuleFile &operator=(const TModuleFile &) = delete;

    /// The name given.
    const QString &FileName() const { return m_fileName; }
    /// Why the file cannot be loaded, in the loader's style `"<file>: <reason>"`: it cannot be
    /// opened, is not a regular file, is not an ELF object, or is cut short inside its loadable
    /// segments (which the system loader would map past the end of the file and crash on). Empty
    /// otherwise, also for an object of another machine, which the loader refuses itself.
    const QString &Problem() const { return m_problem; }
    /// The open descriptor, or -1 (nothing opened, or handed over by TakeDescriptor).
    int Descriptor() const { return m_fd; }
    /// Hands the descriptor over to the caller, who closes it; the object no longer does.
    int TakeDescriptor();
    /// Why the opened file itself may not be trusted (see TSafeLocations::StatusProblem): it is
    /// owned by another user, or writable by its group or others. Empty when it may, or when
    /// nothing is open.
    QString StatusProblem() const;
    /// The contents of the named ELF section, read through the descriptor without loading the
    /// file; empty when nothing is open, or the section is absent, damaged or larger than `maxSize`.
    std::optional<QByteArray> Section(const QByteArray &name, qint64 maxSize) const;
    /// The SHA-256 digest (32 bytes) of the whole file, read through the descriptor; empty, with
    /// the reason in `aError`, when it cannot be read.
    QByteArray Sha256(QString &aError) const;

private:
    QString m_fileName;
    QString m_problem;
    int m_fd = -1;
    unsigned m_owner = 0;
    unsigned m_group = 0;
    unsigned m_mode = 0;
    qint64 m_size = 0;
    QByteArray m_header;  // the file's first bytes, as read on opening
};

/// Loads a package module: a shared object linked against the shared runtime, whose start-up
/// code (static constructors) runs now. Raises EPackageError
/// `"Can't load package %s.\n<loader message>"` on failure. A file cut short inside its loadable
/// segments (see TModuleFile::Problem) is refused before anything is mapped.
KXPLATFORM_EXPORT TModuleHandle LoadPackage(const QString &fileName);
/// Loads a package module from a file opened for examination. With `aThroughDescriptor` the
/// loader is given the open file itself ("/proc/self/fd/N"): what is loaded is the very file that
/// was examined, even if its path names another file by now. The loader then knows the module by
/// that name (dladdr() reports it), and the descriptor stays open, held by the platform, as long
/// as the module is loaded, so that the name cannot come to mean another file; loading the same
/// file again, by its path or its descriptor, gives the same module. Raises as LoadPackage.
KXPLATFORM_EXPORT TModuleHandle LoadPackage(TModuleFile &aFile, bool aThroughDescriptor = false);
/// Runs the package's shut-down code (static destructors) and unmaps it.
KXPLATFORM_EXPORT void UnloadPackage(TModuleHandle module);
/// Loads a self-contained library privately (its symbols stay its own); 0 on failure, with the
/// loader's message available from LastModuleError(). A truncated file is refused as above.
KXPLATFORM_EXPORT TModuleHandle LoadLibrary(const QString &fileName);
/// Loads a library from a file opened for examination, through its descriptor when asked (see
/// the LoadPackage overload); 0 on failure, with the message in LastModuleError().
KXPLATFORM_EXPORT TModuleHandle LoadLibrary(TModuleFile &aFile, bool aThroughDescriptor = false);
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
