/*
 * Runs a batch of jobs on worker threads while the memory they hold stays within a budget, and
 * reports them back in index order on the calling thread. Workers share one BudgetedOrder under
 * RunJobs' mutex: they take a job, run it unlocked, then give its cost back and mark it finished.
 * The calling thread meanwhile waits for index 0, 1, 2 and so on, so a job done early stays
 * unreported until those before it are done.
 */
#include "site/work_order.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

namespace glyphveil {
namespace {

struct CpuSetFree {
    void operator()(cpu_set_t* set) const noexcept { CPU_FREE(set); }
};

}  // namespace

std::size_t AllowedProcessors() {
    // The mask may need more bits than cpu_set_t holds on a machine with many processors: the
    // call fails with EINVAL until the set is large enough.
    for (int processors = 1024; processors <= (1 << 20); processors *= 2) {
        const std::unique_ptr<cpu_set_t, CpuSetFree> set(CPU_ALLOC(processors));
        if (!set) return 1;
        // The size in bytes, rounded up to whole mask words; the _S macros and the system call
        // take this, not the processor count.
        const std::size_t bytes = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(bytes, set.get());
        if (::sched_getaffinity(0, bytes, set.get()) == 0) {
            return static_cast<std::size_t>(std::max(1, CPU_COUNT_S(bytes, set.get())));
        }
        if (errno != EINVAL) return 1;
    }
    return 1;
}

std::size_t ThreadCount(std::size_t processors, std::size_t jobs) {
    return std::max<std::size_t>(1, std::min(processors, jobs));
}

std::vector<std::size_t> LargestFirst(std::span<const std::uintmax_t> sizes) {
    std::vector<std::size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    return order;
}

// `costs` is kept as a view, so the caller's array must outlive this object. back_ can read order_
// because order_ is declared, and so initialized, before it.
BudgetedOrder::BudgetedOrder(std::span<const std::uintmax_t> costs, std::uintmax_t budget)
    : costs_(costs), budget_(budget), order_(LargestFirst(costs)), back_(order_.size()) {}

std::size_t BudgetedOrder::Take() {
    if (front_ == back_) return kNoneLeft;
    // Capping inHand_ at the budget keeps the unsigned subtraction from wrapping while an
    // oversized job runs. With budget 10 and costs 12, 6, 5, 3, the 12 runs alone, then 6 and 3 go
    // together, and 5 waits.
    auto fits = [&](std::size_t job) { return inHand_ == 0 || costs_[job] <= budget_ - std::min(budget_, inHand_); };
    std::size_t job;
    if (fits(order_[front_])) {
        job = order_[front_++];
    } else if (fits(order_[back_ - 1])) {
        job = order_[--back_];
    } else {
        return kWait;
    }
    inHand_ += costs_[job];
    return job;
}

void BudgetedOrder::Done(std::size_t job) { inHand_ -= costs_[job]; }

void RunJobs(std::span<const std::uintmax_t> costs, std::uintmax_t budget, std::size_t threadsPerProcessor,
             const std::function<void(std::size_t)>& work, const std::function<void(std::size_t)>& told) {
    std::mutex mutex;
    // Woken only when someone waits for what happened: a thread for room in the budget, the
    // calling thread for the next job in order (a wake-up per job would cost a switch of
    // threads per page on one processor).
    std::condition_variable roomMade, awaitedDone;
    int waitingForRoom = 0;
    std::size_t awaited = 0;
    BudgetedOrder order(costs, budget);
    std::vector<char> finished(costs.size(), 0);
    auto run = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            const std::size_t job = order.Take();
            if (job == BudgetedOrder::kNoneLeft) return;
            if (job == BudgetedOrder::kWait) {
                ++waitingForRoom;
                // Needs no predicate, as the loop asks Take again after any wake-up. kWait implies
                // a job in hand, whose end will notify.
                roomMade.wait(lock);
                --waitingForRoom;
                continue;
            }
            lock.unlock();
            work(job);
            lock.lock();
            order.Done(job);
            finished[job] = 1;
            if (waitingForRoom > 0) roomMade.notify_all();
            if (job == awaited) awaitedDone.notify_one();
        }
    };
    const std::size_t threads = ThreadCount(AllowedProcessors() * std::max<std::size_t>(1, threadsPerProcessor), costs.size());
    // Declared last so that it is destroyed first: the threads are joined while the mutex,
    // conditions and order they use still exist.
    std::vector<std::jthread> workers;
    for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(run);
    for (std::size_t i = 0; i < costs.size(); ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Set under the mutex and followed by a check of finished, so a job that ends before
            // the wait is not missed.
            awaited = i;
            awaitedDone.wait(lock, [&] { return finished[i] != 0; });
        }
        told(i);
    }
}

}  // namespace glyphveil
