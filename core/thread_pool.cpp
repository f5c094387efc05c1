// The worker threads of a thread_pool and the hand-over of one batch.
#include "core/thread_pool.h"

#include <algorithm>

thread_pool::thread_pool(int workers) {
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { serve(); });
}

thread_pool::~thread_pool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

int thread_pool::take_jobs() {
    int done = 0;
    for (int i = next_.fetch_add(1, std::memory_order_relaxed); i < count_;
         i = next_.fetch_add(1, std::memory_order_relaxed), ++done)
        (*job_)(i);
    return done;
}

// A worker that wakes only after the batch is finished leaves it alone:
// the caller waits for the jobs, not for every worker to come by.
void thread_pool::serve() {
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || batch_ != seen; });
            if (stopping_) return;
            seen = batch_;
            if (!open_) continue;
            ++inside_;
        }
        const int done = take_jobs();
        std::lock_guard lock(mutex_);
        --inside_;
        done_ += done;
        if (done_ == count_ && inside_ == 0) finished_.notify_one();
    }
}

void thread_pool::run(int count, const std::function<void(int)>& job) {
    if (count <= 0) return;
    if (workers_.empty() || count == 1) {
        for (int i = 0; i < count; ++i) job(i);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        count_ = count;
        done_ = 0;
        next_.store(0, std::memory_order_relaxed);
        open_ = true;
        ++batch_;
    }
    wake_.notify_all();
    const int done = take_jobs();
    std::unique_lock lock(mutex_);
    done_ += done;
    finished_.wait(lock, [&] { return done_ == count_ && inside_ == 0; });
    open_ = false;
    job_ = nullptr;
}

int default_worker_count() {
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 0, 7);
}

thread_pool& get_worker_pool() {
    static thread_pool pool(default_worker_count());
    return pool;
}
