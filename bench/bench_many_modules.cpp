// Loading, creating and starting many *distinct* plugin modules (generated, each with its own
// class, identity and designed contents with two commands): kx package modules and kx library
// modules through the manager, side by side with dlopen + dlsym + the factory call on the same
// files, and with QPluginLoader on the same number of equivalent Qt plugins.
//
// Every case loads 200 modules of its kind, and all of them when more were generated
// (-DKX_BENCH_MODULES=2000), so that per-plugin costs at both sizes sit in one table. Reported:
//   - time: load + create + start of every plugin (manual time; the teardown is not in it but in
//     the counter teardown_us_each), and us_each, the time per plugin;
//   - memory: rss_KiB_each and private_KiB_each, what loading added to the resident set (all of
//     it, and the part no other process shares) per plugin, measured once per case in a fresh
//     child process so that no earlier case's freed memory is reused.
//
// Instruction counts: run one case's load phase in a process of its own under callgrind (kinds
// package, library, qt; ways manager, raw, qt):
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*LoadPhase*'
//       build/bin/bench_many_modules --probe library manager 200

#include "GenQtInterface.h"

#include "kxPlugin.h"
#include "kxPluginManager.h"
#include "kxPluginModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPluginLoader>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

enum class Kind { Package, Library, Qt };
enum class Way { Manager, Raw, QtLoader };

const char *KindName(Kind kind)
{
    return kind == Kind::Package ? "package" : kind == Kind::Library ? "library" : "qt";
}

const char *WayName(Way way)
{
    return way == Way::Manager ? "manager" : way == Way::Raw ? "raw" : "qt";
}

QStringList AllModules(Kind kind)
{
    const QDir dir(QStringLiteral(KX_BENCH_GENERATED_DIR "/") + QLatin1String(KindName(kind)));
    const QString mask = kind == Kind::Package ? QStringLiteral("*.bpl")
                         : kind == Kind::Library ? QStringLiteral("*.dll")
                                                 : QStringLiteral("*.so");
    QStringList files;
    for (const QString &name : dir.entryList({mask}, QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    return files;
}

// One way of loading a set of modules: everything loaded, created and started by Load, all of it
// stopped, freed and unloaded by Unload.
class Loading {
public:
    virtual ~Loading() = default;
    virtual bool Load(const QStringList &files) = 0;
    virtual void Unload() = 0;
};

class ManagerLoading final : public Loading {
public:
    bool Load(const QStringList &files) override
    {
        m_manager = std::make_unique<kx::TkxPluginManager>();
        for (const QString &file : files)
            m_manager->RegisteredPlugins()->Add()->SetFileName(file);
        QString error;
        return m_manager->LoadPackages(error) && m_manager->GetLoadedPluginList(true)->Count() == files.size();
    }
    // The manager's destructor stops and frees every plugin and unloads every module.
    void Unload() override { m_manager.reset(); }

private:
    std::unique_ptr<kx::TkxPluginManager> m_manager;
};

class RawLoading final : public Loading {
public:
    explicit RawLoading(bool library) : m_library(library) {}
    bool Load(const QStringList &files) override
    {
        for (const QString &file : files) {
            void *handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
            auto create = handle ? reinterpret_cast<kx::TkxProcCreatePlugin>(dlsym(handle, "kx_CreatePlugin")) : nullptr;
            if (!create)
                return false;
            void *created = create(nullptr);
            kx::IkxPlugin *plugin = m_library ? static_cast<kx::IkxPlugin *>(created)
                                              : static_cast<kx::IkxPlugin *>(static_cast<kx::TkxPlugin *>(created));
            plugin->StartPlugin();
            m_handles.push_back(handle);
            m_plugins.push_back(plugin);
        }
        return true;
    }
    void Unload() override
    {
        for (size_t i = m_plugins.size(); i-- > 0;) {
            m_plugins[i]->StopPlugin();
            m_plugins[i]->Free();
            dlclose(m_handles[i]);
        }
        m_handles.clear();
        m_plugins.clear();
    }

private:
    bool m_library;
    std::vector<void *> m_handles;
    std::vector<kx::IkxPlugin *> m_plugins;
};

class QtLoading final : public Loading {
public:
    bool Load(const QStringList &files) override
    {
        for (const QString &file : files) {
            auto loader = std::make_unique<QPluginLoader>(file);
            // QPluginLoader keeps a library mapped for good by default; the manager unloads its
            // modules, so the baseline does too (every iteration loads from the file).
            loader->setLoadHints(QLibrary::LoadHints());
            auto *plugin = qobject_cast<IGenQtPlugin *>(loader->instance());
            if (!plugin || !plugin->Start())
                return false;
            m_plugins.push_back(plugin);
            m_loaders.push_back(std::move(loader));
        }
        return true;
    }
    // Unloading the library deletes the plugin's instance first.
    void Unload() override
    {
        for (size_t i = m_loaders.size(); i-- > 0;) {
            m_plugins[i]->Stop();
            m_loaders[i]->unload();
        }
        m_plugins.clear();
        m_loaders.clear();
    }

private:
    std::vector<std::unique_ptr<QPluginLoader>> m_loaders;
    std::vector<IGenQtPlugin *> m_plugins;
};

std::unique_ptr<Loading> MakeLoading(Kind kind, Way way)
{
    switch (way) {
    case Way::Manager: return std::make_unique<ManagerLoading>();
    case Way::Raw: return std::make_unique<RawLoading>(kind == Kind::Library);
    case Way::QtLoader: return std::make_unique<QtLoading>();
    }
    return nullptr;
}

// The load phase on its own, for callgrind's --toggle-collect.
__attribute__((noinline)) bool LoadPhase(Loading &loading, const QStringList &files)
{
    return loading.Load(files);
}

struct Memory {
    double rssKiB = 0;
    double privateKiB = 0;
};

Memory ReadMemory()
{
    Memory m;
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        const double kib = parts.at(1).toDouble();
        if (parts.at(0) == "Rss:")
            m.rssKiB = kib;
        else if (parts.at(0) == "Private_Clean:" || parts.at(0) == "Private_Dirty:")
            m.privateKiB += kib;
    }
    return m;
}

// --probe <kind> <way> <count>: loads once in this fresh process and prints what that added to
// its memory, per plugin.
int Probe(const QString &kindName, const QString &wayName, int count)
{
    Kind kind = Kind::Package;
    for (Kind k : {Kind::Package, Kind::Library, Kind::Qt})
        if (kindName == QLatin1String(KindName(k)))
            kind = k;
    Way way = Way::Manager;
    for (Way w : {Way::Manager, Way::Raw, Way::QtLoader})
        if (wayName == QLatin1String(WayName(w)))
            way = w;
    const QStringList files = AllModules(kind).mid(0, count);
    if (files.size() != count) {
        std::fprintf(stderr, "only %lld modules of kind %s\n", static_cast<long long>(files.size()), KindName(kind));
        return 1;
    }
    auto loading = MakeLoading(kind, way);
    const Memory before = ReadMemory();
    if (!LoadPhase(*loading, files)) {
        std::fprintf(stderr, "loading failed\n");
        return 1;
    }
    const Memory after = ReadMemory();
    // KX_BENCH_SMAPS=<file> keeps the process's memory map as it is with every module loaded.
    if (const QByteArray keep = qgetenv("KX_BENCH_SMAPS"); !keep.isEmpty()) {
        QFile smaps(QStringLiteral("/proc/self/smaps")), copy(QString::fromLocal8Bit(keep));
        if (smaps.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly))
            copy.write(smaps.readAll());
    }
    loading->Unload();
    std::printf("%.3f %.3f\n", (after.rssKiB - before.rssKiB) / count, (after.privateKiB - before.privateKiB) / count);
    return 0;
}

bool MemoryOfFreshProcess(Kind kind, Way way, int count, Memory &memory)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--probe"), QLatin1String(KindName(kind)), QLatin1String(WayName(way)),
                 QString::number(count)});
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    const QList<QByteArray> numbers = child.readAllStandardOutput().trimmed().split(' ');
    if (numbers.size() != 2)
        return false;
    memory.rssKiB = numbers.at(0).toDouble();
    memory.privateKiB = numbers.at(1).toDouble();
    return true;
}

void BM_Load(benchmark::State &state, Kind kind, Way way, int count)
{
    const QStringList files = AllModules(kind).mid(0, count);
    if (files.size() != count) {
        state.SkipWithError("not enough generated modules (configure with -DKX_BENCH_MODULES=N)");
        return;
    }
    Memory memory;
    if (!MemoryOfFreshProcess(kind, way, count, memory)) {
        state.SkipWithError("the memory probe failed");
        return;
    }
    auto loading = MakeLoading(kind, way);
    std::int64_t loadNs = 0;
    std::int64_t teardownNs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool loaded = LoadPhase(*loading, files);
        const std::int64_t elapsed = timer.nsecsElapsed();
        loadNs += elapsed;
        state.SetIterationTime(double(elapsed) / 1e9);
        timer.restart();
        loading->Unload();
        teardownNs += timer.nsecsElapsed();
        if (!loaded) {
            state.SkipWithError("not every plugin loaded");
            break;
        }
    }
    const double plugins = double(count) * double(state.iterations());
    state.counters["us_each"] = plugins > 0 ? double(loadNs) / 1e3 / plugins : 0.0;
    state.counters["teardown_us_each"] = plugins > 0 ? double(teardownNs) / 1e3 / plugins : 0.0;
    state.counters["rss_KiB_each"] = memory.rssKiB;
    state.counters["private_KiB_each"] = memory.privateKiB;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--probe") == 0)
        return Probe(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]));
    // KX_BENCH_ITERATIONS=N runs each case exactly N times.
    const int iterations = qEnvironmentVariableIntValue("KX_BENCH_ITERATIONS");
    const int generated = int(AllModules(Kind::Package).size());
    std::vector<int> counts{std::min(200, generated)};
    if (generated > 200)
        counts.push_back(generated);
    const struct {
        const char *name;
        Kind kind;
        Way way;
    } cases[] = {{"Packages/Manager", Kind::Package, Way::Manager},
                 {"Packages/RawDlopen", Kind::Package, Way::Raw},
                 {"Libraries/Manager", Kind::Library, Way::Manager},
                 {"Libraries/RawDlopen", Kind::Library, Way::Raw},
                 {"QtPlugins/QPluginLoader", Kind::Qt, Way::QtLoader}};
    for (int count : counts) {
        for (const auto &c : cases) {
            const std::string name = "Load" + std::to_string(count) + "/" + c.name;
            auto *b = benchmark::RegisterBenchmark(name.c_str(), BM_Load, c.kind, c.way, count)
                          ->UseManualTime()
                          ->Unit(benchmark::kMillisecond);
            if (iterations > 0)
                b->Iterations(iterations);
            else
                b->MinTime(1.0);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
