// The worker pool: every job of a batch runs once and the batch is done when
// run returns, batch after batch, on several threads or none; and a pool
// that is destroyed joins its workers.
#include "core/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

TEST(ThreadPool, TheSharedPoolKeepsOneCoreForTheCaller) {
    EXPECT_EQ(get_worker_pool().worker_count(), default_worker_count());
    EXPECT_LT(default_worker_count(), int(std::max(1u, std::thread::hardware_concurrency())));
    EXPECT_LE(default_worker_count(), 7);
}

}  // namespace
