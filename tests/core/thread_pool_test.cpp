// The worker pool: every job of a batch runs once and the batch is done when
// run returns, batch after batch, on several threads or none, back to back
// or after the workers went to sleep; a batch takes no more threads than its
// jobs are worth; and a pool that is destroyed joins its workers.
#include "core/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(ThreadPool, EveryJobOfEachBatchRunsOnceBeforeRunReturns) {
    for (int workers : {0, 1, 3}) {
        SCOPED_TRACE(workers);
        thread_pool pool(workers);
        EXPECT_EQ(pool.worker_count(), workers);
        for (int count : {0, 1, 2, 7, 100}) {
            std::vector<int> runs(std::size_t(count), 0);  // each written by one job only
            pool.run(count, [&](int i) { runs[std::size_t(i)] += 1; });
            EXPECT_EQ(runs, std::vector<int>(std::size_t(count), 1)) << count;
        }
    }
}

TEST(ThreadPool, TheWorkersTakeJobsBesideTheCaller) {
    thread_pool pool(3);
    std::mutex m;
    std::set<std::thread::id> threads;
    std::atomic<int> waiting{0};
    // Each of the first four jobs waits until four are under way, so four
    // threads must have taken one.
    pool.run(4, [&](int) {
        {
            std::lock_guard lock(m);
            threads.insert(std::this_thread::get_id());
        }
        waiting.fetch_add(1);
        while (waiting.load() < 4) std::this_thread::yield();
    });
    EXPECT_EQ(threads.size(), 4u);
}

TEST(ThreadPool, BatchesBackToBackAndAfterTheWorkersSleptRunEveryJobOnce) {
    thread_pool pool(7);
    std::vector<int> runs(8);
    // Back to back the workers stay awake between batches; 10 ms apart
    // they have gone to sleep and are woken again.
    for (int pause_ms : {0, 10}) {
        SCOPED_TRACE(pause_ms);
        for (int batch = 0; batch < (pause_ms ? 5 : 2000); ++batch) {
            std::fill(runs.begin(), runs.end(), 0);
            pool.run(8, [&](int i) { runs[std::size_t(i)] += 1; });
            ASSERT_EQ(runs, std::vector<int>(8, 1)) << batch;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        }
    }
}

TEST(ThreadPool, ALargerBatchRightAfterASmallerOneRunsEachJobOnce) {
    // A worker leaving the small batch, its jobs all taken, must not take
    // one of the larger batch's jobs before that batch is handed over: run
    // twice, or counted against the wrong batch, it would end the batch
    // early or never.
    thread_pool pool(7);
    std::vector<std::atomic<int>> runs(64);
    for (int batch = 0; batch < 20000; ++batch) {
        for (int count : {3, 64}) {
            for (std::atomic<int>& r : runs) r.store(0, std::memory_order_relaxed);
            pool.run(count, [&](int i) { runs[std::size_t(i)].fetch_add(1, std::memory_order_relaxed); });
            for (int i = 0; i < count; ++i) ASSERT_EQ(runs[std::size_t(i)].load(), 1) << batch << " job " << i;
        }
    }
}

TEST(ThreadPool, APoolEndedRightAfterABatchForFewWorkersJoinsThemAll) {
    // The first worker may take the stop call together with the call of a
    // batch that wanted only two workers; the rest must be stopped all the
    // same, or the pool's end waits for ever.
    for (int round = 0; round < 300; ++round) {
        thread_pool pool(7);
        std::atomic<int> runs{0};
        pool.run(3, [&](int) { runs.fetch_add(1); });
        ASSERT_EQ(runs.load(), 3) << round;
    }
}

TEST(ThreadPool, ABatchTakesAThreadForEachJobsPerThreadJobsAtMost) {
    struct batch_case {
        int count, jobs_per_thread;
        std::size_t most_threads;
    };
    thread_pool pool(7);
    for (const batch_case& c : {batch_case{4, 4, 1}, batch_case{10, 4, 3}, batch_case{20, 6, 4}, batch_case{40, 4, 8},
                                batch_case{3, 0, 3}}) {
        SCOPED_TRACE(c.count);
        // A worker called for the case before that wakes only now would
        // still take a job of this one: the calls settle first.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::mutex m;
        std::set<std::thread::id> threads;
        std::vector<int> runs(std::size_t(c.count), 0);
        for (int batch = 0; batch < 50; ++batch)
            pool.run(c.count, [&](int i) {
                runs[std::size_t(i)] += 1;
                std::lock_guard lock(m);
                threads.insert(std::this_thread::get_id());
            }, c.jobs_per_thread);
        EXPECT_EQ(runs, std::vector<int>(std::size_t(c.count), 50));
        EXPECT_LE(threads.size(), c.most_threads);
    }
}

TEST(ThreadPool, TheSharedPoolKeepsOneCoreForTheCaller) {
    EXPECT_EQ(get_worker_pool().worker_count(), default_worker_count());
    EXPECT_LT(default_worker_count(), int(std::max(1u, std::thread::hardware_concurrency())));
    EXPECT_LE(default_worker_count(), 7);
}

}  // namespace
