// Loading the platform's Qt Gui helper on first use (see kxPlatformGui_p.h).

#include "kxPlatformGui_p.h"

#include "kxSysUtils.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace kx::detail {

namespace {

using TTableFunction = const TPlatformGui *(*)();

constexpr const char *kHelperName = "libkxPlatformGui.so";

struct Loaded {
    const TPlatformGui *table = nullptr;
    QString error;
};

QString DlError()
{
    const char *message = dlerror();
    return message ? QString::fromLocal8Bit(message) : QStringLiteral("unknown loader error");
}

// Opens the helper and takes its table; the helper stays loaded for the life of the process (its
// pictures are shared by bitmaps everywhere).
Loaded OpenHelper(const QByteArray &path)
{
    Loaded result;
    dlerror();
    void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        result.error = DlError();
        return result;
    }
    auto table = reinterpret_cast<TTableFunction>(dlsym(handle, KX_PLATFORM_GUI_TABLE));
    const TPlatformGui *found = table ? table() : nullptr;
    if (!found || found->Size < sizeof(TPlatformGui)) {
        result.error = QStringLiteral("%1 is not this version's helper").arg(QFile::decodeName(path));
        return result;
    }
    result.table = found;
    return result;
}

Loaded Load()
{
#ifdef KX_STATIC_RUNTIME
    // The private platform copy of a library module shares the helper the host's platform loads.
    if (auto shared = reinterpret_cast<TTableFunction>(dlsym(RTLD_DEFAULT, KX_PLATFORM_GUI))) {
        Loaded result;
        result.table = shared();
        if (result.table && result.table->Size >= sizeof(TPlatformGui))
            return result;
    }
    // A host without the shared platform: the loader's own search.
    return OpenHelper(kHelperName);
#else
    // Beside this library, where it is built and installed; else wherever the loader finds it.
    Dl_info self{};
    if (dladdr(reinterpret_cast<const void *>(&Load), &self) && self.dli_fname) {
        const QString beside =
            QFileInfo(QFile::decodeName(self.dli_fname)).absolutePath() + QLatin1Char('/') + QLatin1String(kHelperName);
        if (QFileInfo::exists(beside))
            return OpenHelper(QFile::encodeName(beside));
    }
    return OpenHelper(kHelperName);
#endif
}

} // namespace

const TPlatformGui &PlatformGui()
{
    static const Loaded loaded = Load();
    if (!loaded.table)
        throw EConvertError(
            QStringLiteral("Pictures and key sequences need the helper %1, which could not be loaded: %2")
                .arg(QLatin1String(kHelperName), loaded.error));
    return *loaded.table;
}

} // namespace kx::detail

#ifndef KX_STATIC_RUNTIME
// The table for the private platform copies of library modules (see Load).
extern "C" KXPLATFORM_EXPORT const kx::detail::TPlatformGui *kx_PlatformGui()
{
    try {
        return &kx::detail::PlatformGui();
    } catch (const std::exception &) {
        return nullptr;
    }
}
#endif
