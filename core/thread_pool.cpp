// The worker threads of a thread_pool and the hand-over of one batch.
#include "core/thread_pool.h"

#include <algorithm>
#include <chrono>

namespace {

using clock_type = std::chrono::steady_clock;

// Calls this close after each other (ticks run back to back) find the
// worker awake; one far apart (a tick in real time) does not pay for the
// spinning meanwhile, only for a brief wait after its batch.
constexpr clock_type::duration close_calls = std::chrono::milliseconds(2);
constexpr clock_type::duration brief_wait = std::chrono::microseconds(50);

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// True once ready() holds, false when it did not within the given time.
// Past the brief wait the thread yields between looks, so that on a busy
// machine a waiting worker gives its core to a thread with work.
template <class Ready>
bool wait_awake(clock_type::duration time, Ready&& ready) {
    const auto start = clock_type::now();
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            relax();
        }
        const auto waited = clock_type::now() - start;
        if (waited >= time) return ready();
        if (waited >= brief_wait) std::this_thread::yield();
    }
}

constexpr std::uint64_t job_mask = 0xffffffffu;
constexpr std::uint64_t no_job_left = 0x7fffffffu;  // an index past any count

}  // namespace

thread_pool::thread_pool(int workers) : slots_(std::make_unique<worker_slot[]>(std::size_t(std::max(workers, 0)))) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this, i] { serve(i); });
}

thread_pool::~thread_pool() {
    stopping_.store(true);
    call(worker_count());
    for (std::thread& t : threads_) t.join();
}

// The first workers are called first, so the same few stay awake batch
// after batch. Worker i passes the call on to 2i + 1 and 2i + 2, so that
// sleeping workers are woken side by side and the caller wakes one at most.
void thread_pool::call(int helpers) {
    wanted_.store(helpers);
    if (helpers > 0) call_one(0);
}

void thread_pool::call_one(int index) {
    worker_slot& slot = slots_[std::size_t(index)];
    slot.calls.fetch_add(1);
    if (slot.sleeping.load()) slot.calls.notify_one();
}

void thread_pool::serve(int index) {
    worker_slot& slot = slots_[std::size_t(index)];
    unsigned seen = 0;
    auto last_call = clock_type::now() - close_calls;
    auto awake = brief_wait;
    for (;;) {
        if (!wait_awake(awake, [&] { return slot.calls.load(std::memory_order_acquire) != seen; })) {
            slot.sleeping.store(true);
            while (slot.calls.load() == seen) slot.calls.wait(seen);
            slot.sleeping.store(false, std::memory_order_relaxed);
        }
        seen = slot.calls.load(std::memory_order_acquire);
        const int wanted = wanted_.load();
        for (int next : {2 * index + 1, 2 * index + 2})
            if (next < wanted) call_one(next);
        if (stopping_.load()) {
            // The call this one passed on may have been a batch's for fewer
            // workers, its stop call taken with it: the stop must reach them all.
            for (int next : {2 * index + 1, 2 * index + 2})
                if (next < worker_count()) call_one(next);
            return;
        }
        const auto now = clock_type::now();
        awake = now - last_call < close_calls ? close_calls : brief_wait;
        last_call = now;
        take_jobs();
    }
}

// A job is taken by moving the state on from the very value it was read
// with, after the batch's job and count, so a taker that read those of
// another batch fails and reads again; a batch cannot end, nor the next
// begin, while a job it gave out runs.
void thread_pool::take_jobs() {
    std::uint64_t state = state_.load(std::memory_order_acquire);
    for (;;) {
        const int count = count_.load(std::memory_order_acquire);
        const std::function<void(int)>* job = job_.load(std::memory_order_acquire);
        const int index = int(state & job_mask);
        if (index >= count) return;
        if (!state_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        (*job)(index);
        if (done_.fetch_add(1) + 1 == count && caller_sleeping_.load()) done_.notify_one();
        state = state_.load(std::memory_order_acquire);
    }
}

void thread_pool::run(int count, const std::function<void(int)>& job, int jobs_per_thread) {
    if (count <= 0) return;
    const int per = std::max(jobs_per_thread, 1);
    const int helpers = std::min((count + per - 1) / per - 1, worker_count());
    if (helpers <= 0) {
        for (int i = 0; i < count; ++i) job(i);
        return;
    }
    // A worker leaving the last batch may still hold its state, its jobs
    // all taken; had it read this batch's larger count with it, it could
    // take a job before the hand-over, so the state first turns to one with
    // no job left to take.
    ++batch_;
    state_.store((std::uint64_t(batch_) << 32) | no_job_left);
    job_.store(&job, std::memory_order_release);
    count_.store(count, std::memory_order_release);
    done_.store(0, std::memory_order_relaxed);
    state_.store(std::uint64_t(batch_) << 32, std::memory_order_release);
    call(helpers);
    take_jobs();
    if (!wait_awake(brief_wait, [&] { return done_.load(std::memory_order_acquire) == count; })) {
        caller_sleeping_.store(true);
        for (int done = done_.load(); done != count; done = done_.load()) done_.wait(done);
        caller_sleeping_.store(false, std::memory_order_relaxed);
    }
}

int default_worker_count() {
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 0, 7);
}

thread_pool& get_worker_pool() {
    static thread_pool pool(default_worker_count());
    return pool;
}
