// Loading, creating and starting 200 package modules and 200 library modules through the manager,
// against raw dlopen + dlsym + a factory call (and the matching teardown) of the same files; and
// what the runtime adds to opening one module.

#include "kxModule.h"
#include "kxPlugin.h"
#include "kxPluginManager.h"
#include "kxPluginModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <dlfcn.h>

namespace {

constexpr int kCopies = 200;

struct Modules {
    QTemporaryDir dir;
    QStringList packages;
    QStringList libraries;
    Modules()
    {
        for (int i = 0; i < kCopies; ++i) {
            const QString pkg = dir.filePath(QStringLiteral("BenchPkg%1.bpl").arg(i, 3, 10, QLatin1Char('0')));
            const QString lib = dir.filePath(QStringLiteral("BenchLib%1.dll").arg(i, 3, 10, QLatin1Char('0')));
            QFile::copy(QStringLiteral(KX_BENCH_MODULE_DIR "/BenchPkg.bpl"), pkg);
            QFile::copy(QStringLiteral(KX_BENCH_MODULE_DIR "/BenchLib.dll"), lib);
            packages.append(pkg);
            libraries.append(lib);
        }
    }
};

Modules &Files()
{
    static Modules modules;
    return modules;
}

void BM_Manager(benchmark::State &state, bool library)
{
    const QStringList &files = library ? Files().libraries : Files().packages;
    for (auto _ : state) {
        kx::TkxPluginManager manager;
        for (const QString &file : files)
            manager.RegisteredPlugins()->Add()->SetFileName(file);
        QString error;
        if (!manager.LoadPackages(error) || manager.GetLoadedPluginList(true)->Count() != kCopies)
            state.SkipWithError("not every plugin loaded");
        // The manager's destructor stops and frees every plugin and unloads every module.
    }
    state.SetItemsProcessed(state.iterations() * kCopies);
}

void BM_Raw(benchmark::State &state, bool library)
{
    const QStringList &files = library ? Files().libraries : Files().packages;
    std::vector<void *> handles;
    std::vector<kx::IkxPlugin *> plugins;
    for (auto _ : state) {
        for (const QString &file : files) {
            void *handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
            auto create = reinterpret_cast<kx::TkxProcCreatePlugin>(dlsym(handle, "kx_CreatePlugin"));
            void *created = create(nullptr);
            kx::IkxPlugin *plugin = library ? static_cast<kx::IkxPlugin *>(created)
                                            : static_cast<kx::IkxPlugin *>(static_cast<kx::TkxPlugin *>(created));
            plugin->StartPlugin();
            handles.push_back(handle);
            plugins.push_back(plugin);
        }
        for (size_t i = plugins.size(); i-- > 0;) {
            plugins[i]->StopPlugin();
            plugins[i]->Free();
            dlclose(handles[i]);
        }
        handles.clear();
        plugins.clear();
    }
    state.SetItemsProcessed(state.iterations() * kCopies);
}

// Opening a module that is already loaded costs the loader next to nothing, so the difference
// between the two is what the runtime adds to every load (its check of the file's headers).
void BM_Reopen(benchmark::State &state, bool checked)
{
    const QString file = Files().libraries.first();
    const QByteArray path = QFile::encodeName(file);
    void *held = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    for (auto _ : state) {
        if (checked)
            kx::FreeLibrary(kx::LoadLibrary(file));
        else
            dlclose(dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL));
    }
    dlclose(held);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // KX_BENCH_ITERATIONS=N runs each case exactly N times (for instruction counting under
    // callgrind, where timings mean nothing).
    const int iterations = qEnvironmentVariableIntValue("KX_BENCH_ITERATIONS");
    const struct {
        const char *name;
        void (*fn)(benchmark::State &, bool);
        bool library;
    } cases[] = {{"Load200/Packages/Manager", BM_Manager, false},
                 {"Load200/Packages/RawDlopen", BM_Raw, false},
                 {"Load200/Libraries/Manager", BM_Manager, true},
                 {"Load200/Libraries/RawDlopen", BM_Raw, true},
                 {"ReopenLoaded/LoadLibrary", BM_Reopen, true},
                 {"ReopenLoaded/RawDlopen", BM_Reopen, false}};
    for (const auto &c : cases) {
        auto *b = benchmark::RegisterBenchmark(c.name, c.fn, c.library)
                      ->Unit(c.fn == BM_Reopen ? benchmark::kMicrosecond : benchmark::kMillisecond);
        if (iterations > 0)
            b->Iterations(iterations);
        else
            b->MinTime(2.0);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
