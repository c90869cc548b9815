#pragma once
// For test and benchmark modules that take their identity from their own file name, so that copies
// of one module file act as distinct plugins.

#include "kxSysUtils.h"

#include <dlfcn.h>

namespace kxtest {

/// The file name of the module this header is compiled into, without folder and extension
/// (looked up once: a module's code cannot move).
inline QString ModuleStem()
{
    static const QString stem = [] {
        Dl_info info{};
        dladdr(reinterpret_cast<const void *>(&ModuleStem), &info);
        return kx::ChangeFileExt(kx::ExtractFileName(QString::fromLocal8Bit(info.dli_fname)), QString());
    }();
    return stem;
}

} // namespace kxtest
