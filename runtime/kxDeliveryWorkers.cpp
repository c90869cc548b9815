#include "kxDeliveryWorkers_p.h"

#include <algorithm>
#include <exception>

namespace kx::detail {

namespace {

// How long a worker that runs out of jobs keeps looking for the next one before it sleeps.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(50);

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

DeliveryWorkers::DeliveryWorkers(std::chrono::milliseconds expiry) : m_expiry(expiry) {}

DeliveryWorkers::~DeliveryWorkers()
{
    std::unique_lock lock(m_lock);
    m_stopping = true;
    m_stopRequested.store(true);
    std::vector<Worker *> sleeping;
    sleeping.swap(m_sleeping);
    for (Worker *w : sleeping)
        w->asleep = false;
    lock.unlock();
    m_guardWake.notify_all();
    for (Worker *w : sleeping)
        w->wake.release();
    lock.lock();
    // The guard stays while jobs wait, so that they still get a worker if every one is blocked.
    for (;;) {
        std::vector<std::thread> ended;
        ended.swap(m_retired);
        const bool last = m_workers.empty();
        lock.unlock();
        for (std::thread &t : ended)
            t.join();
        lock.lock();
        if (last && m_retired.empty())
            break;
        m_retiredChanged.wait(lock, [this] { return !m_retired.empty() || m_workers.empty(); });
    }
    lock.unlock();
    if (m_guard.joinable())
        m_guard.join();
}

DeliveryWorkers::Worker *DeliveryWorkers::EngageWorker()
{
    if (!m_sleeping.empty()) {
        Worker *w = m_sleeping.back();
        m_sleeping.pop_back();
        w->asleep = false;
        return w;
    }
    auto w = std::make_unique<Worker>();
    Worker *raw = w.get();
    m_workers.push_back(std::move(w));
    raw->self = std::prev(m_workers.end());
    try {
        raw->thread = std::thread([this, raw] { Loop(raw); });
    } catch (...) {
        m_workers.pop_back();
        throw;
    }
    ++m_free;
    return nullptr;
}

void DeliveryWorkers::TakeFront(Task &task)
{
    task = std::move(m_ready.front());
    m_ready.pop_front();
    m_readyCount.store(int(m_ready.size()), std::memory_order_relaxed);
    --m_free;
    ++m_taken;
}

void DeliveryWorkers::Run(Job job, Job finished)
{
    std::vector<std::thread> ended;
    Worker *woken = nullptr;
    bool tellGuard = false;
    std::exception_ptr failed;
    {
        std::unique_lock lock(m_lock);
        ended.swap(m_retired);
        m_ready.push_back({std::move(job), std::move(finished)});
        m_readyCount.store(int(m_ready.size()), std::memory_order_release);
        if (int(m_ready.size()) > AwakeFree()) {
            const bool anyBusy = int(m_workers.size()) > m_free;
            if (!anyBusy && AwakeFree() == 0) {
                // Nobody would take it: wake a worker or start one now.
                try {
                    woken = EngageWorker();
                } catch (...) {
                    m_ready.pop_back();
                    m_readyCount.store(int(m_ready.size()), std::memory_order_relaxed);
                    failed = std::current_exception();
                }
            } else {
                // A worker that is awake takes it when it gets to it; the guard sees that one does.
                // Without a guard (no thread to be had now) it still does, only a worker that
                // blocks then holds it up until the next job tries to start the guard again.
                if (!m_guard.joinable()) {
                    try {
                        m_guard = std::thread([this] { Guard(); });
                    } catch (...) {
                    }
                }
                tellGuard = m_guardIdle;
                m_guardIdle = false;
            }
        }
    }
    if (tellGuard)
        m_guardWake.notify_one();
    // A worker taken off the sleepers stays until it has taken this release: it waits for it
    // even when its sleep timed out meanwhile.
    if (woken)
        woken->wake.release();
    // Workers that expired are joined here, on the thread that hands out work, never by
    // themselves; also when the job could not be handed out.
    for (std::thread &t : ended)
        t.join();
    if (failed)
        std::rethrow_exception(failed);
}

void DeliveryWorkers::Guard()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        if (m_ready.empty() || int(m_ready.size()) <= AwakeFree()) {
            if (m_stopping) {
                if (m_ready.empty())
                    break;
                // Nobody tells the guard any more that the queue has emptied: it looks again.
                m_guardWake.wait_for(lock, kStallLimit);
                continue;
            }
            m_guardIdle = true;
            m_guardWake.wait(lock);
            m_guardIdle = false;
            continue;
        }
        // Watch for a while: if a worker takes a job meanwhile, the workers are getting through
        // the queue and the next while starts; if none does, every awake worker is held up.
        const std::uint64_t taken = m_taken;
        m_guardWake.wait_until(lock, Clock::now() + kStallLimit);
        if (m_taken != taken || m_ready.empty() || int(m_ready.size()) <= AwakeFree())
            continue;
        // No job was taken for the limit while jobs waited: engage one more worker.
        Worker *woken = nullptr;
        try {
            woken = EngageWorker();
        } catch (...) {
            // No thread now: the job waits for a busy worker, and the guard tries again later.
            m_guardWake.wait_for(lock, std::chrono::milliseconds(10));
            continue;
        }
        if (woken) {
            lock.unlock();
            woken->wake.release();
            lock.lock();
        }
    }
}

void DeliveryWorkers::Loop(Worker *w)
{
    std::unique_lock lock(m_lock);
    bool spun = false;
    for (;;) {
        if (!m_ready.empty()) {
            Task task;
            TakeFront(task);
            spun = false;
            lock.unlock();
            for (;;) {
                task.job();
                task.job = nullptr;  // whatever the job holds goes before the worker counts as free
                Job finished = std::move(task.finished);
                task.finished = nullptr;
                bool next;
                {
                    // Counts as free again and, in the same hold of the lock, takes the next job
                    // if one waits.
                    std::lock_guard guard(m_lock);
                    ++m_free;
                    next = !m_ready.empty();
                    if (next)
                        TakeFront(task);
                }
                if (finished)
                    finished();
                if (!next)
                    break;
            }
            lock.lock();
            continue;
        }
        if (m_stopping)
            break;
        if (!spun && !m_spinning) {
            // Awake and free meanwhile, so the next job is taken without waking anyone.
            m_spinning = spun = true;
            lock.unlock();
            const auto until = Clock::now() + kSpinBeforeSleep;
            for (unsigned i = 1; m_readyCount.load(std::memory_order_acquire) == 0; ++i) {
                if (i % 64 == 0 && (Clock::now() >= until || m_stopRequested.load(std::memory_order_relaxed)))
                    break;
                CpuRelax();
            }
            lock.lock();
            m_spinning = false;
            continue;
        }
        w->asleep = true;
        m_sleeping.push_back(w);
        const auto expiry = m_expiry;
        lock.unlock();
        const bool woken = w->wake.try_acquire_for(expiry);
        lock.lock();
        if (!woken) {
            if (w->asleep) {
                // Expired: off the sleepers, nobody can hand it a job any more.
                m_sleeping.erase(std::find(m_sleeping.begin(), m_sleeping.end(), w));
                break;
            }
            // Taken off the sleepers meanwhile: its release is on the way.
            lock.unlock();
            w->wake.acquire();
            lock.lock();
        }
    }
    --m_free;
    m_retired.push_back(std::move(w->thread));
    m_workers.erase(w->self);
    m_retiredChanged.notify_all();
}

int DeliveryWorkers::Threads() const
{
    std::lock_guard guard(m_lock);
    return int(m_workers.size());
}

std::chrono::milliseconds DeliveryWorkers::Expiry() const
{
    std::lock_guard guard(m_lock);
    return m_expiry;
}

void DeliveryWorkers::SetExpiry(std::chrono::milliseconds expiry)
{
    std::lock_guard guard(m_lock);
    m_expiry = expiry;
}

} // namespace kx::detail
