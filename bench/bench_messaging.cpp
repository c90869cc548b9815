// Messages: SendMessage to one plugin against a direct virtual call of its ProcessMessage and a
// direct Qt signal to a slot that runs the same handler; posted
// messages through the pool against Qt's own ways of running work on another thread, in the same
// run: a queued signal to an object living in one worker QThread, and QThreadPool.
//
// Throughput counts messages per second to one plugin until every message has left the pool
// (delivered on a worker and removed on the main thread); the Qt baselines count until their slot
// or runnable has run for every message. Latency is post -> handler: the time from posting one
// message into an idle pool until the plugin's handler starts on its worker thread.

#include "kxPMMessagePool.h"
#include "kxPlugin.h"
#include "kxPluginManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct Host {
    kx::TkxPluginManager manager;
    kx::IkxPlugin *plugin = nullptr;
    QString id;
    std::atomic<int> handled{0};
    std::atomic<std::int64_t> handledAtNs{0};  // when the last handler started
    Host()
    {
        manager.RegisteredPlugins()->Add()->SetFileName(QStringLiteral(KX_BENCH_MODULE_DIR "/BenchPkg.bpl"));
        manager.PluginInitSettings()->SetPluginInitMode(kx::pimRegisterAndLoad);
        manager.Loaded();
        id = manager.RegisteredPlugins()->Items(0)->PluginID();
        plugin = manager.RegisteredPlugins()->Items(0)->PluginIntf();
        manager.PluginByID(id)->OnProcessMessage = [this](const QString &, const QString &, const QString &,
                                                          kx::TObject *, bool &) {
            handledAtNs.store(NowNs(), std::memory_order_relaxed);
            handled.fetch_add(1, std::memory_order_release);
        };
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

// Posts `count` messages and runs the event loop until all have left the pool.
double PostAndDrain(Host &h, int count)
{
    int done = 0;
    h.manager.MessagePool()->OnMessageDone = [&](const kx::TkxPMMessage &, kx::TkxPMMessageFate) { ++done; };
    const QString mid = QStringLiteral("m");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        h.manager.PostMessage(kx::PLUGINID_MANAGER, h.id, mid, QString(), nullptr);
    while (done < count)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = timer.nsecsElapsed() / 1e9;
    h.manager.MessagePool()->OnMessageDone = nullptr;
    return seconds;
}

// Lets a previous round's pause run out, so the next message meets an idle pool. The wait is the
// same whatever the pause: how long the main thread slept before it posts changes how soon the
// system schedules a thread it wakes or creates then, and that must not tell the pauses apart.
void LetThePoolIdle(int pause)
{
    QThread::msleep(unsigned(std::max(pause, 100)) + 5);
    QCoreApplication::processEvents();
}

void BM_PoolThroughput(benchmark::State &state)
{
    Host &h = TheHost();
    h.manager.MessagePool()->SetRoundPause(int(state.range(0)));
    const int count = int(state.range(1));
    LetThePoolIdle(int(state.range(0)));
    for (auto _ : state)
        state.SetIterationTime(PostAndDrain(h, count));
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["workers"] = h.manager.MessagePool()->WorkerThreads();
}

void BM_PoolLatency(benchmark::State &state)
{
    Host &h = TheHost();
    const int pause = int(state.range(0));
    h.manager.MessagePool()->SetRoundPause(pause);
    for (auto _ : state) {
        LetThePoolIdle(pause);
        const int before = h.handled.load();
        int done = 0;
        h.manager.MessagePool()->OnMessageDone = [&](const kx::TkxPMMessage &, kx::TkxPMMessageFate) { ++done; };
        const std::int64_t posted = NowNs();
        h.manager.PostMessage(kx::PLUGINID_MANAGER, h.id, QStringLiteral("m"), QString(), nullptr);
        while (done < 1)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        h.manager.MessagePool()->OnMessageDone = nullptr;
        if (h.handled.load(std::memory_order_acquire) != before + 1) {
            state.SkipWithError("the handler did not run exactly once");
            break;
        }
        state.SetIterationTime((h.handledAtNs.load() - posted) / 1e9);
    }
}

// ---- baseline: a queued signal to an object that lives in one worker QThread ------------------

class Emitter : public QObject {
    Q_OBJECT
signals:
    void Message(const QString &sender, const QString &id, const QString &text, kx::TObject *data);
};

class WorkerReceiver : public QObject {
    Q_OBJECT
public:
    std::atomic<int> handled{0};
    std::atomic<std::int64_t> handledAtNs{0};
    int expect = 0;  // set before the messages go out
    QSemaphore finished;
public slots:
    void OnMessage(const QString &, const QString &, const QString &, kx::TObject *)
    {
        handledAtNs.store(NowNs(), std::memory_order_relaxed);
        if (handled.fetch_add(1) + 1 == expect)
            finished.release();
    }
};

struct QueuedWorker {
    QThread thread;
    Emitter emitter;
    WorkerReceiver receiver;
    QueuedWorker()
    {
        receiver.moveToThread(&thread);
        QObject::connect(&emitter, &Emitter::Message, &receiver, &WorkerReceiver::OnMessage, Qt::QueuedConnection);
        thread.start();
    }
    ~QueuedWorker()
    {
        thread.quit();
        thread.wait();
    }
    double Run(int count)
    {
        receiver.handled = 0;
        receiver.expect = count;
        const QString sender = kx::PLUGINID_MANAGER, mid = QStringLiteral("m");
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i)
            emit emitter.Message(sender, mid, QString(), nullptr);
        receiver.finished.acquire();
        return timer.nsecsElapsed() / 1e9;
    }
};

void BM_QueuedThroughput(benchmark::State &state)
{
    QueuedWorker w;
    const int count = int(state.range(0));
    for (auto _ : state)
        state.SetIterationTime(w.Run(count));
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_QueuedLatency(benchmark::State &state)
{
    QueuedWorker w;
    for (auto _ : state) {
        QThread::msleep(105);  // as long as the pool's latency waits
        const std::int64_t posted = NowNs();
        w.Run(1);
        state.SetIterationTime((w.receiver.handledAtNs.load() - posted) / 1e9);
    }
}

// ---- baseline: a direct signal --------------------------------------------------------------------

// What a host would write without the manager: a signal with the message's arguments, connected
// directly to a slot that runs the same handler the plugin has.
void BM_DirectSignal(benchmark::State &state)
{
    Host &h = TheHost();
    Emitter emitter;
    const kx::TkxProcessMessageEvent handler = h.manager.PluginByID(h.id)->OnProcessMessage;
    QObject::connect(
        &emitter, &Emitter::Message, &emitter,
        [&](const QString &sender, const QString &id, const QString &text, kx::TObject *data) {
            bool confirmed = true;
            handler(sender, id, text, data, confirmed);
        },
        Qt::DirectConnection);
    const QString sender = kx::PLUGINID_MANAGER, mid = QStringLiteral("m"), text = QStringLiteral("t");
    for (auto _ : state)
        emit emitter.Message(sender, mid, text, nullptr);
}

// ---- baseline: QThreadPool ---------------------------------------------------------------------

void BM_QThreadPoolThroughput(benchmark::State &state)
{
    QThreadPool pool;
    const int count = int(state.range(0));
    kx::IkxPlugin *plugin = TheHost().plugin;
    for (auto _ : state) {
        std::atomic<int> handled{0};
        QSemaphore finished;
        const QString sender = kx::PLUGINID_MANAGER, mid = QStringLiteral("m");
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i)
            pool.start([&] {
                plugin->ProcessMessage(sender, mid, QString(), nullptr);
                if (handled.fetch_add(1) + 1 == count)
                    finished.release();
            });
        finished.acquire();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        pool.waitForDone();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(BM_SendMessage)->Name("Send/ManagerSendMessage");
BENCHMARK(BM_DirectVirtualCall)->Name("Send/DirectVirtualCall");
BENCHMARK(BM_DirectSignal)->Name("Send/QtDirectSignal");
BENCHMARK(BM_PoolThroughput)->Name("Post/Throughput/Pool")->Args({100, 20})->Args({0, 20000})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueuedThroughput)->Name("Post/Throughput/QtQueuedToWorkerThread")->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QThreadPoolThroughput)->Name("Post/Throughput/QThreadPool")->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PoolLatency)->Name("Post/Latency/Pool")->Arg(100)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK(BM_QueuedLatency)->Name("Post/Latency/QtQueuedToWorkerThread")->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

#include "bench_messaging.moc"
