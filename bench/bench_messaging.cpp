// Messages: SendMessage to one plugin against a direct virtual call of its ProcessMessage; posted
// messages through the pool (pause 100 ms and 0) against a plain QCoreApplication::postEvent with
// one worker thread per message, for throughput and for the latency of a single message.

#include "kxPMMessagePool.h"
#include "kxPlugin.h"
#include "kxPluginManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

struct Host {
    kx::TkxPluginManager manager;
    kx::IkxPlugin *plugin = nullptr;
    QString id;
    Host()
    {
        manager.RegisteredPlugins()->Add()->SetFileName(QStringLiteral(KX_BENCH_MODULE_DIR "/BenchPkg.bpl"));
        manager.PluginInitSettings()->SetPluginInitMode(kx::pimRegisterAndLoad);
        manager.Loaded();
        id = manager.RegisteredPlugins()->Items(0)->PluginID();
        plugin = manager.RegisteredPlugins()->Items(0)->PluginIntf();
    }
};

Host &TheHost()
{
    static Host host;
    return host;
}

void BM_SendMessage(benchmark::State &state)
{
    Host &h = TheHost();
    const QString sender = kx::PLUGINID_MANAGER, mid = QStringLiteral("m"), text = QStringLiteral("t");
    for (auto _ : state)
        benchmark::DoNotOptimize(h.manager.SendMessage(sender, h.id, mid, text, nullptr));
}

void BM_DirectVirtualCall(benchmark::State &state)
{
    Host &h = TheHost();
    const QString sender = kx::PLUGINID_MANAGER, mid = QStringLiteral("m"), text = QStringLiteral("t");
    for (auto _ : state)
        benchmark::DoNotOptimize(h.plugin->ProcessMessage(sender, mid, text, nullptr));
}

// Posts `count` messages and runs the event loop until all are delivered.
double PostAndDrain(Host &h, int count)
{
    int done = 0;
    h.manager.MessagePool()->OnMessageDone = [&](const kx::TkxPMMessage &, kx::TkxPMMessageFate) { ++done; };
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        h.manager.PostMessage(kx::PLUGINID_MANAGER, h.id, QStringLiteral("m"), QString(), nullptr);
    while (done < count)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    h.manager.MessagePool()->OnMessageDone = nullptr;
    return timer.nsecsElapsed() / 1e9;
}

void BM_PoolThroughput(benchmark::State &state)
{
    Host &h = TheHost();
    h.manager.MessagePool()->SetRoundPause(int(state.range(0)));
    const int count = int(state.range(1));
    for (auto _ : state)
        state.SetIterationTime(PostAndDrain(h, count));
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_PoolLatency(benchmark::State &state)
{
    Host &h = TheHost();
    h.manager.MessagePool()->SetRoundPause(int(state.range(0)));
    for (auto _ : state) {
        // Let a previous round's pause run out first, so each message starts a fresh round.
        QThread::msleep(unsigned(state.range(0)) + 5);
        QCoreApplication::processEvents();
        state.SetIterationTime(PostAndDrain(h, 1));
    }
}

// The baseline: a posted event starts one worker thread that calls the handler and reports back.
class PlainReceiver : public QObject {
public:
    static constexpr QEvent::Type kRun = QEvent::Type(QEvent::User + 101);
    static constexpr QEvent::Type kDone = QEvent::Type(QEvent::User + 102);
    explicit PlainReceiver(kx::IkxPlugin *plugin) : m_plugin(plugin) {}
    int done = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == kRun) {
            std::thread([this] {
                m_plugin->ProcessMessage(kx::PLUGINID_MANAGER, QStringLiteral("m"), QString(), nullptr);
                QCoreApplication::postEvent(this, new QEvent(kDone));
            }).detach();
            return true;
        }
        if (e->type() == kDone) {
            ++done;
            return true;
        }
        return QObject::event(e);
    }

private:
    kx::IkxPlugin *m_plugin;
};

double PlainPostAndDrain(PlainReceiver &r, int count)
{
    r.done = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        QCoreApplication::postEvent(&r, new QEvent(PlainReceiver::kRun));
    while (r.done < count)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return timer.nsecsElapsed() / 1e9;
}

void BM_PlainThroughput(benchmark::State &state)
{
    PlainReceiver r(TheHost().plugin);
    const int count = int(state.range(0));
    for (auto _ : state)
        state.SetIterationTime(PlainPostAndDrain(r, count));
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_PlainLatency(benchmark::State &state)
{
    PlainReceiver r(TheHost().plugin);
    for (auto _ : state)
        state.SetIterationTime(PlainPostAndDrain(r, 1));
}

} // namespace

BENCHMARK(BM_SendMessage)->Name("Send/ManagerSendMessage");
BENCHMARK(BM_DirectVirtualCall)->Name("Send/DirectVirtualCall");
BENCHMARK(BM_PoolThroughput)->Name("Post/Throughput/Pool")->Args({100, 20})->Args({0, 2000})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainThroughput)->Name("Post/Throughput/PlainPostEvent")->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PoolLatency)->Name("Post/Latency/Pool")->Arg(100)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_PlainLatency)->Name("Post/Latency/PlainPostEvent")->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

