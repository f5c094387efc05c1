// A small fixed set of worker threads for work that splits into independent
// numbered jobs: the caller hands over one batch at a time, takes jobs
// itself, and gets control back only when every job of the batch is done.
// The workers start with the pool and are joined when it is destroyed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class thread_pool {
public:
    // workers threads beside the caller's; 0 runs every batch on the caller.
    explicit thread_pool(int workers);
    ~thread_pool();
    thread_pool(const thread_pool&) = delete;
    thread_pool& operator=(const thread_pool&) = delete;

    // job(i) for every i in [0, count), in no particular order nor thread.
    void run(int count, const std::function<void(int)>& job);

    int worker_count() const { return int(workers_.size()); }

private:
    void serve();
    int take_jobs();  // the number of jobs this thread ran

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    unsigned batch_ = 0;  // counts batches handed over
    bool stopping_ = false;
    bool open_ = false;  // the current batch still takes workers
    int inside_ = 0;     // workers taking jobs of the current batch
    int done_ = 0;       // its jobs finished
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
};

// Worker threads worth starting on this machine beside the caller's own:
// one fewer than its cores, at most 7.
int default_worker_count();

// The program's one pool of default_worker_count() workers, started on first
// use and joined at exit.
thread_pool& get_worker_pool();
