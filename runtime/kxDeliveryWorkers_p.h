#pragma once
// The worker threads that deliver posted messages.
//
// Jobs wait in one queue that every worker takes from. A worker that finishes a job takes the next
// one in the same hold of the lock, so a burst of short jobs is run by the workers already awake,
// one after another, without waking or starting a thread per job. A job that finds no worker free
// wakes a sleeping one (or starts a thread) at once only when no worker is running a job: if one
// is, that one will take it when done.
//
// Unless that job blocks. A guard thread watches the queue while jobs wait and every awake worker
// is busy: when no worker has taken a job for kStallLimit, the workers are all held up, and the
// guard engages another one (a sleeping one, or a new thread). So a handler that blocks holds only
// its own worker, and a job waits behind it for about that moment and no more; jobs that keep
// coming while every worker is slow get one more worker per such moment. Workers that get through
// the queue, however long it is, are not joined by more.
//
// A worker that runs out of jobs keeps looking for the next one for a moment before it sleeps
// (one worker at a time), so jobs a few microseconds apart need no wake-up. A worker that has
// slept for the expiry time without a job ends; the worker that went to sleep last is woken first,
// so a steady trickle of work keeps one thread and lets the rest go.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace kx::detail {

class DeliveryWorkers {
public:
    using Job = std::function<void()>;

    /// How long jobs may wait without any worker taking one, while every awake worker is running
    /// a job, before another worker is engaged.
    static constexpr std::chrono::microseconds kStallLimit{50};

    explicit DeliveryWorkers(std::chrono::milliseconds expiry);
    /// Lets every job already handed out run to its end, then ends and joins every worker.
    ~DeliveryWorkers();
    DeliveryWorkers(const DeliveryWorkers &) = delete;
    DeliveryWorkers &operator=(const DeliveryWorkers &) = delete;

    /// Queues `job` to run on a worker thread (never the caller's), then `finished` on the same
    /// thread once whatever the job held is gone. The job starts at once when a worker is free,
    /// as soon as a busy worker finishes, and at the latest about kStallLimit later on another
    /// worker. Raises std::system_error when there is no worker and none can be started; nothing
    /// runs then. Neither may raise, and `finished` must not block.
    void Run(Job job, Job finished);
    /// Live worker threads, busy or not.
    int Threads() const;
    std::chrono::milliseconds Expiry() const;
    /// How long a worker sleeps without a job before it ends (applies from its next sleep).
    void SetExpiry(std::chrono::milliseconds expiry);

private:
    using Clock = std::chrono::steady_clock;
    struct Task {
        Job job;
        Job finished;
    };
    struct Worker {
        std::binary_semaphore wake{0};  // released once when the worker is taken off the sleepers
        bool asleep = false;
        std::thread thread;
        std::list<std::unique_ptr<Worker>>::iterator self;
    };
    void Loop(Worker *w);
    void Guard();
    // Both with the lock held.
    int AwakeFree() const { return m_free - int(m_sleeping.size()); }
    /// Wakes the sleeper that went to sleep last (returned, to be released after the lock is
    /// left) or starts a new worker (nullptr). Raises when no thread can be started.
    Worker *EngageWorker();
    void TakeFront(Task &task);

    mutable std::mutex m_lock;
    std::condition_variable m_retiredChanged;
    std::condition_variable m_guardWake;  // the queue needs watching, or the workers end
    bool m_guardIdle = false;             // the guard waits for m_guardWake without a deadline
    std::thread m_guard;                  // started with the first job that waits for a worker
    std::deque<Task> m_ready;                      // handed out, not yet taken
    std::atomic<int> m_readyCount{0};              // its size, read without the lock
    std::atomic<bool> m_stopRequested{false};      // m_stopping, read without the lock
    std::uint64_t m_taken = 0;                     // jobs taken by workers so far
    bool m_spinning = false;                       // a worker is looking for a job before it sleeps
    int m_free = 0;                                // workers not running a job, asleep or not
    std::vector<Worker *> m_sleeping;              // the last one went to sleep last
    std::list<std::unique_ptr<Worker>> m_workers;  // every live worker
    std::vector<std::thread> m_retired;            // ended or ending, still to be joined
    std::chrono::milliseconds m_expiry;
    bool m_stopping = false;
};

} // namespace kx::detail
