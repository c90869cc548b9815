#include "kxDeliveryWorkers_p.h"

#include <algorithm>

namespace kx::detail {

DeliveryWorkers::DeliveryWorkers(std::chrono::milliseconds expiry) : m_expiry(expiry) {}

DeliveryWorkers::~DeliveryWorkers()
{
    std::unique_lock lock(m_lock);
    m_stopping = true;
    std::vector<Worker *> sleeping;
    sleeping.swap(m_sleeping);
    for (Worker *w : sleeping)
        w->asleep = false;
    lock.unlock();
    for (Worker *w : sleeping)
        w->wake.release();
    lock.lock();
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
}

namespace {
// How long Run waits for a busy worker to finish before it starts a thread: about what starting
// one and having it run costs.
constexpr auto kWaitForFree = std::chrono::microseconds(50);
} // namespace

void DeliveryWorkers::Run(Job job, Job finished)
{
    std::vector<std::thread> ended;
    Worker *woken = nullptr;
    {
        std::unique_lock lock(m_lock);
        ended.swap(m_retired);
        m_ready.push_back({std::move(job), std::move(finished)});
        // Every job waiting to be taken needs a worker of its own that is awake and not running
        // a job; wake the last sleeper, or wait a moment for a busy one, or start a thread.
        auto short_ = [this] { return int(m_ready.size()) > m_free - int(m_sleeping.size()); };
        if (short_() && m_sleeping.empty() && int(m_workers.size()) > m_free && !m_stopping) {
            ++m_waitingForFree;
            m_freed.wait_for(lock, kWaitForFree, [&] { return !short_() || !m_sleeping.empty(); });
            --m_waitingForFree;
        }
        if (short_()) {
            if (!m_sleeping.empty()) {
                woken = m_sleeping.back();
                m_sleeping.pop_back();
                woken->asleep = false;
            } else {
                auto w = std::make_unique<Worker>();
                Worker *raw = w.get();
                m_workers.push_back(std::move(w));
                raw->self = std::prev(m_workers.end());
                try {
                    raw->thread = std::thread([this, raw] { Loop(raw); });
                } catch (...) {
                    m_workers.pop_back();
                    m_ready.pop_back();
                    throw;
                }
                ++m_free;
            }
        }
    }
    // A worker taken off the sleepers stays until it has taken this release: it waits for it
    // even when its sleep timed out meanwhile.
    if (woken)
        woken->wake.release();
    // Workers that expired are joined here, on the thread that hands out work, never by
    // themselves.
    for (std::thread &t : ended)
        t.join();
}

void DeliveryWorkers::Loop(Worker *w)
{
    std::unique_lock lock(m_lock);
    for (;;) {
        if (!m_ready.empty()) {
            Task task = std::move(m_ready.front());
            m_ready.pop_front();
            --m_free;
            lock.unlock();
            task.job();
            task.job = nullptr;  // whatever the job holds goes before the worker counts as free
            lock.lock();
            ++m_free;
            const bool told = m_waitingForFree > 0;
            lock.unlock();
            if (told)
                m_freed.notify_one();
            if (task.finished)
                task.finished();
            task.finished = nullptr;
            lock.lock();
            continue;
        }
        if (m_stopping)
            break;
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

int DeliveryWorkers::IdleThreads() const
{
    std::lock_guard guard(m_lock);
    return m_free;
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
