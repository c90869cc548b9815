#pragma once
// For suites that load real plugin modules from disk: where the samples and fixtures are, and a
// manager that records what it creates and the errors reported to it.

#include "kxPluginManager.h"

#include <QFile>
#include <QStringList>

#include <dlfcn.h>

namespace kxtest {

inline const QString kSamples = QStringLiteral(KX_SAMPLE_PLUGIN_DIR "/");
inline const QString kFixtures = QStringLiteral(KX_FIXTURE_DIR "/");
inline const QString kBaseID = QStringLiteral("{5A0F3C41-0B7E-4B43-9D1C-0F4E2B6A1001}");
inline const QString kHelloID = QStringLiteral("{5A0F3C41-0B7E-4B43-9D1C-0F4E2B6A1002}");
inline const QString kReportID = QStringLiteral("{5A0F3C41-0B7E-4B43-9D1C-0F4E2B6A1003}");
inline const QString kCalcID = QStringLiteral("{5A0F3C41-0B7E-4B43-9D1C-0F4E2B6A1004}");

/// A manager with the given module files registered as a designer would add them, which records
/// the order of creation and the errors reported to it.
class Host : public kx::TkxPluginManager {
public:
    explicit Host(const QStringList &files, bool ignoreErrors = false)
    {
        SetUnregisterDelay(0);
        PluginInitSettings()->SetPluginInitMode(kx::pimRegisterAndLoad);
        PluginInitSettings()->SetIgnorePluginLoadError(ignoreErrors);
        for (const QString &file : files) {
            kx::TkxPluginRegistration *reg = RegisteredPlugins()->Add();
            reg->SetFileName(file);
            // A registration of a library module says so, as a store would.
            if (file.endsWith(QLatin1String(".dll")))
                reg->SetPluginType(kx::ptLibrary);
        }
        OnAfterPluginLoad = [this](kx::TObject *, const QString &, kx::TkxPluginRegistration *reg) {
            created.append(kx::ExtractFileName(reg->FileName()));
        };
        OnError = [this](kx::TObject *, const std::exception &, const QString &text, bool &) { errors.append(text); };
    }
    kx::TkxPluginRegistration *Reg(const QString &fileName) const
    {
        return RegisteredPlugins()->RegistrationByFileName(fileName);
    }
    QStringList created;
    QStringList errors;
};

/// Whether the module file is mapped in this process.
inline bool StillMapped(const QString &path)
{
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace kxtest
