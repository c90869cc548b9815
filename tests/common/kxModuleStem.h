#pragma once
// For test and benchmark modules that take their identity from their own file name, so that copies
// of one module file act as distinct plugins.

#include "kxSysUtils.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace kxtest {

/// The file name of the module this header is compiled into, without folder and extension
/// (looked up once: a module's code cannot move). A module loaded through its open descriptor (a
/// pinned one) is known to the loader as "/proc/self/fd/N": the file is the one that link names.
inline QString ModuleStem()
{
    static const QString stem = [] {
        Dl_info info{};
        dladdr(reinterpret_cast<const void *>(&ModuleStem), &info);
        QString file = QString::fromLocal8Bit(info.dli_fname);
        if (file.startsWith(QLatin1String("/proc/self/fd/")))
            file = QFileInfo(file).symLinkTarget();
        return kx::ChangeFileExt(kx::ExtractFileName(file), QString());
    }();
    return stem;
}

} // namespace kxtest
