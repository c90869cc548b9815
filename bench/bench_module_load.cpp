// Loading, creating and starting 200 package modules and 200 library modules through the manager,
// against raw dlopen + dlsym + a factory call (and the matching teardown) of the same files; the
// manager's checks of each module file before it loads it (safe location, runtime record) turned
// off, and with every module pinned to its SHA-256 (hashed, then loaded through its descriptor);
// hashing the files against sha256sum; and what the runtime adds to opening one module.
// KX_BENCH_COPIES=N adds the same cases for N
// modules (2000 library copies take about 1.1 GB of temporary space). For large N run each case in
// a fresh process with KX_BENCH_ITERATIONS=1: what the C library keeps of modules unloaded in one
// round (its list of exit handlers) slows the loads of the next.

#include "kxModule.h"
#include "kxModuleChecks.h"
#include "kxModuleChecks_p.h"
#include "kxPlugin.h"
#include "kxPluginManager.h"
#include "kxPluginModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <map>
#include <memory>

namespace {

constexpr int kCopies = 200;

struct Modules {
    QTemporaryDir dir;
    QStringList packages;
    QStringList libraries;
    explicit Modules(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString pkg = dir.filePath(QStringLiteral("BenchPkg%1.bpl").arg(i, 4, 10, QLatin1Char('0')));
            const QString lib = dir.filePath(QStringLiteral("BenchLib%1.dll").arg(i, 4, 10, QLatin1Char('0')));
            QFile::copy(QStringLiteral(KX_BENCH_MODULE_DIR "/BenchPkg.bpl"), pkg);
            QFile::copy(QStringLiteral(KX_BENCH_MODULE_DIR "/BenchLib.dll"), lib);
            packages.append(pkg);
            libraries.append(lib);
        }
    }
};

// The copies for `count` modules, made when a case first needs them.
Modules &Files(int count = kCopies)
{
    static std::map<int, std::unique_ptr<Modules>> made;
    std::unique_ptr<Modules> &modules = made[count];
    if (!modules)
        modules = std::make_unique<Modules>(count);
    return *modules;
}

// What the manager checks of each module file before it loads it.
enum class Checks { On, Off, Pinned };

// The SHA-256 of each file, as a store pins it.
QStringList Pins(const QStringList &files)
{
    QStringList pins;
    for (const QString &file : files)
        pins.append(kx::kxModuleSha256(file));
    return pins;
}

// Times loading, creating and starting; the teardown that follows each round is not timed (the
// loader's unloading has costs of its own that grow with the number of modules loaded).
void BM_ManagerChecked(benchmark::State &state, bool library, int count, Checks checks)
{
    const QStringList &files = library ? Files(count).libraries : Files(count).packages;
    const QStringList pins = checks == Checks::Pinned ? Pins(files) : QStringList();
    kx::detail::SetModuleChecksOn(checks != Checks::Off);
    for (auto _ : state) {
        auto manager = std::make_unique<kx::TkxPluginManager>();
        for (qsizetype i = 0; i < files.size(); ++i) {
            kx::TkxPluginRegistration *reg = manager->RegisteredPlugins()->Add();
            reg->SetFileName(files[i]);
            if (!pins.isEmpty())
                reg->SetModuleSha256(pins[i]);
        }
        QString error;
        if (!manager->LoadPackages(error) || manager->GetLoadedPluginList(true)->Count() != count)
            state.SkipWithError("not every plugin loaded");
        state.PauseTiming();
        manager.reset();  // stops and frees every plugin and unloads every module
        state.ResumeTiming();
    }
    kx::detail::SetModuleChecksOn(true);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_Manager(benchmark::State &state, bool library, int count)
{
    BM_ManagerChecked(state, library, count, Checks::On);
}

void BM_ManagerChecksOff(benchmark::State &state, bool library, int count)
{
    BM_ManagerChecked(state, library, count, Checks::Off);
}

void BM_ManagerPinned(benchmark::State &state, bool library, int count)
{
    BM_ManagerChecked(state, library, count, Checks::Pinned);
}

// Hashing every file as a pin is checked (opened, hashed through the descriptor), against one
// sha256sum process hashing the same files.
void BM_Hash(benchmark::State &state, bool external, int count)
{
    const QStringList &files = Files(count).packages;
    const QString sha256sum = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
    if (external && sha256sum.isEmpty()) {
        state.SkipWithError("sha256sum is not installed");
        return;
    }
    for (auto _ : state) {
        if (external) {
            QProcess process;
            process.start(sha256sum, files);
            if (!process.waitForFinished(-1) || process.exitCode() != 0)
                state.SkipWithError("sha256sum failed");
            benchmark::DoNotOptimize(process.readAllStandardOutput());
        } else {
            for (const QString &file : files)
                if (kx::kxModuleSha256(file).isEmpty())
                    state.SkipWithError("a file could not be hashed");
        }
    }
    qint64 bytes = 0;
    for (const QString &file : files)
        bytes += QFileInfo(file).size();
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_Raw(benchmark::State &state, bool library, int count)
{
    const QStringList &files = library ? Files(count).libraries : Files(count).packages;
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
        state.PauseTiming();
        for (size_t i = plugins.size(); i-- > 0;) {
            plugins[i]->StopPlugin();
            plugins[i]->Free();
            dlclose(handles[i]);
        }
        handles.clear();
        plugins.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Opening a module that is already loaded costs the loader next to nothing, so the difference
// between the two is what the runtime adds to every load (its check of the file's headers).
void BM_Reopen(benchmark::State &state, bool checked, int)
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
    using Case = void (*)(benchmark::State &, bool, int);
    const auto add = [iterations](const QString &name, Case fn, bool flag, int count) {
        auto *b = benchmark::RegisterBenchmark(name.toUtf8().constData(), fn, flag, count)
                      ->Unit(fn == BM_Reopen ? benchmark::kMicrosecond : benchmark::kMillisecond);
        if (iterations > 0)
            b->Iterations(iterations);
        else
            b->MinTime(2.0);
    };
    QList<int> counts{kCopies};
    if (const int more = qEnvironmentVariableIntValue("KX_BENCH_COPIES"); more > 0 && more != kCopies)
        counts.append(more);
    for (const int count : counts) {
        const QString load = QStringLiteral("Load%1/").arg(count);
        add(load + QStringLiteral("Packages/Manager"), BM_Manager, false, count);
        add(load + QStringLiteral("Packages/ManagerChecksOff"), BM_ManagerChecksOff, false, count);
        add(load + QStringLiteral("Packages/ManagerPinned"), BM_ManagerPinned, false, count);
        add(load + QStringLiteral("Packages/RawDlopen"), BM_Raw, false, count);
        add(load + QStringLiteral("Libraries/Manager"), BM_Manager, true, count);
        add(load + QStringLiteral("Libraries/RawDlopen"), BM_Raw, true, count);
    }
    add(QStringLiteral("Hash%1/Packages/kxModuleSha256").arg(kCopies), BM_Hash, false, kCopies);
    add(QStringLiteral("Hash%1/Packages/sha256sum").arg(kCopies), BM_Hash, true, kCopies);
    add(QStringLiteral("ReopenLoaded/LoadLibrary"), BM_Reopen, true, 1);
    add(QStringLiteral("ReopenLoaded/RawDlopen"), BM_Reopen, false, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
