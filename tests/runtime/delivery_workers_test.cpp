// The worker threads that run deliveries, on their own: jobs that wait behind blocked ones, and
// teardown with work still queued and running.

#include "kxDeliveryWorkers_p.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using kx::detail::DeliveryWorkers;

namespace {

// A gate that jobs wait at until it opens.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    void Wait()
    {
        std::unique_lock guard(lock);
        ++waiting;
        changed.notify_all();
        changed.wait(guard, [this] { return open; });
    }
    void WaitForWaiting(int n)
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return waiting >= n; });
    }
    void Open()
    {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
};

} // namespace

// Jobs queued behind jobs that all block each get a worker of their own: every one of them reaches
// the gate, which only happens if none waits behind another.
TEST(DeliveryWorkers, JobsBehindBlockedJobsEachGetAWorker)
{
    Gate gate;
    std::atomic<int> finished{0};
    {
        DeliveryWorkers workers(std::chrono::seconds(30));
        constexpr int kJobs = 6;
        for (int i = 0; i < kJobs; ++i)
            workers.Run([&] { gate.Wait(); }, [&] { finished.fetch_add(1); });
        gate.WaitForWaiting(kJobs);
        EXPECT_EQ(workers.Threads(), kJobs);
        gate.Open();
    }
    EXPECT_EQ(finished.load(), 6);
}

// Teardown while one job blocks, another waits behind it and a worker sleeps: every job still
// runs, and the teardown returns once the blocked one is let go. Repeated, as the guard that
// watches the queue may be at any point of its watch when the teardown starts.
TEST(DeliveryWorkers, TeardownRunsEveryQueuedJobAndReturns)
{
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> ran{0};
        auto workers = std::make_unique<DeliveryWorkers>(std::chrono::seconds(30));
        // Two workers, both idle afterwards.
        Gate first;
        std::atomic<int> done{0};
        for (int i = 0; i < 2; ++i)
            workers->Run([&] { first.Wait(); }, [&] { done.fetch_add(1); });
        first.WaitForWaiting(2);
        first.Open();
        while (done.load() < 2)
            std::this_thread::yield();
        // Idle workers go to sleep after a moment of looking for work; no event tells when.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Gate blocked;
        workers->Run([&] { blocked.Wait(); ran.fetch_add(1); }, nullptr);
        blocked.WaitForWaiting(1);
        workers->Run([&] { ran.fetch_add(1); }, nullptr);
        std::thread teardown([&] { workers.reset(); });
        blocked.Open();
        teardown.join();
        EXPECT_EQ(ran.load(), 2) << "round " << round;
    }
}
