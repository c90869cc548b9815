#pragma once
// The worker threads that deliver posted messages. A job handed out is taken at once by a worker
// that is not running a job: one that is between jobs, a sleeping one woken for it, or a new
// thread when there is no such worker. So a job never waits behind another (a handler that blocks
// holds only its own worker), while a worker that finishes a job takes the next one without going
// to sleep. When every worker is running a job, Run first waits a moment (about what starting a
// thread costs) for one of them to finish, so a burst of short jobs does not start a thread per
// job; a job that blocks costs the next one that moment and no more. A worker that has slept for the expiry time without a job ends; the worker that went
// to sleep last is woken first, so a steady trickle of work keeps one thread and lets the rest go.

#include <chrono>
#include <condition_variable>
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

    explicit DeliveryWorkers(std::chrono::milliseconds expiry);
    /// Lets every job already handed out run to its end, then ends and joins every worker.
    ~DeliveryWorkers();
    DeliveryWorkers(const DeliveryWorkers &) = delete;
    DeliveryWorkers &operator=(const DeliveryWorkers &) = delete;

    /// Runs `job` at once on a worker that is not running a job (a new thread when there is
    /// none), then `finished` on the same thread once that worker counts as free again (so
    /// whoever `finished` tells can count on it for the next job). Raises std::system_error when
    /// no thread can be started; nothing runs then. Neither may raise, and `finished` must not
    /// block.
    void Run(Job job, Job finished);
    /// Live worker threads, busy or not.
    int Threads() const;
    /// Workers not running a job.
    int IdleThreads() const;
    std::chrono::milliseconds Expiry() const;
    /// How long a worker sleeps without a job before it ends (applies from its next sleep).
    void SetExpiry(std::chrono::milliseconds expiry);

private:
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

    mutable std::mutex m_lock;
    std::condition_variable m_retiredChanged;
    std::condition_variable m_freed;  // a worker finished a job while Run waits for one
    int m_waitingForFree = 0;
    std::deque<Task> m_ready;                      // handed out, not yet taken
    int m_free = 0;                                // workers not running a job, asleep or not
    std::vector<Worker *> m_sleeping;              // the last one went to sleep last
    std::list<std::unique_ptr<Worker>> m_workers;  // every live worker
    std::vector<std::thread> m_retired;            // ended or ending, still to be joined
    std::chrono::milliseconds m_expiry;
    bool m_stopping = false;
};

} // namespace kx::detail
