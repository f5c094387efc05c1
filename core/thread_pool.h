// A small fixed set of worker threads for work that splits into independent
// numbered jobs: the caller hands over one batch at a time, takes jobs
// itself, and gets control back only when every job of the batch is done.
// Waking a sleeping thread can cost more than a short batch's jobs, so a
// batch calls only as many workers as its jobs are worth, the caller wakes
// one of them and each called worker passes the call on, and a worker whose
// batches come close after each other waits awake for the next. The workers
// start with the pool and are joined when it is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class thread_pool {
public:
    // workers threads beside the caller's; 0 runs every batch on the caller.
    explicit thread_pool(int workers);
    ~thread_pool();
    thread_pool(const thread_pool&) = delete;
    thread_pool& operator=(const thread_pool&) = delete;

    // job(i) for every i in [0, count), in no particular order nor thread,
    // on at most one thread for each jobs_per_thread jobs, the caller's
    // among them. From one thread at a time, never from inside a job.
    void run(int count, const std::function<void(int)>& job, int jobs_per_thread = 1);

    int worker_count() const { return int(threads_.size()); }

private:
    struct alignas(64) worker_slot {
        std::atomic<unsigned> calls{0};  // bumped to call the worker
        std::atomic<bool> sleeping{false};
    };
    void call(int helpers);
    void call_one(int index);
    void serve(int index);
    void take_jobs();

    std::unique_ptr<worker_slot[]> slots_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> wanted_{0};  // workers the latest call is for
    std::uint32_t batch_ = 0;     // the caller's count of batches handed over
    // The batch number in the high half and its next job in the low half,
    // so a worker cannot take a job of a batch that is no longer current.
    std::atomic<std::uint64_t> state_{0};
    std::atomic<const std::function<void(int)>*> job_{nullptr};
    std::atomic<int> count_{0};
    alignas(64) std::atomic<int> done_{0};  // jobs of the batch finished
    std::atomic<bool> caller_sleeping_{false};
};

// Worker threads worth starting on this machine beside the caller's own:
// one fewer than its cores, at most 7.
int default_worker_count();

// The program's one pool of default_worker_count() workers, started on first
// use and joined at exit.
thread_pool& get_worker_pool();
