// How protect spreads its pages over threads: how many threads, and in which order the pages
// are taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace glyphveil {

// The processors this process may run on: the count of its affinity mask (so a run under
// `taskset -c 0` gets 1, whatever the machine has); at least 1.
std::size_t AllowedProcessors();

// Threads for `jobs` jobs on `processors` processors: one a processor, no more than the jobs,
// at least 1.
std::size_t ThreadCount(std::size_t processors, std::size_t jobs);

// The indexes of `sizes` with the largest first (equal sizes in their order), so that a large
// page taken last does not leave one thread working while the others wait.
std::vector<std::size_t> LargestFirst(std::span<const std::uintmax_t> sizes);

// The memory a page takes while it is read and worked on, for BudgetedOrder: its bytes, and
// either its text decoded from another encoding or the changed page, and a little for the
// reader's records, for a page of `size` bytes. (A page of deeply nested tags takes more: the
// reader keeps a record of each open element.)
inline std::uintmax_t PageCost(std::uintmax_t size) { return 2 * size + 64 * 1024; }

// The memory the pages in hand may take together (a page larger than this is taken alone).
inline std::uintmax_t PagesInHandBudget() { return std::uintmax_t{36} << 20; }

// Which job a thread takes next when the jobs in hand may hold no more than `budget` bytes of
// memory together: the largest left while it fits beside those in hand (or nothing else is in
// hand, so that a job larger than the budget still runs, alone), else the
// smallest left when that fits, else none until a job in hand is done. `costs` are the bytes
// each job holds. Not thread-safe: the caller holds a lock around Take and Done.
class BudgetedOrder {
public:
    static constexpr std::size_t kWait = static_cast<std::size_t>(-1);
    static constexpr std::size_t kNoneLeft = static_cast<std::size_t>(-2);

    BudgetedOrder(std::span<const std::uintmax_t> costs, std::uintmax_t budget);
    // The index of the job to run, kWait when one must be done first, kNoneLeft at the end.
    std::size_t Take();
    void Done(std::size_t job);
    std::uintmax_t InHand() const { return inHand_; }

private:
    std::span<const std::uintmax_t> costs_;
    std::uintmax_t budget_;
    std::vector<std::size_t> order_;  // largest first
    std::size_t front_ = 0, back_ = 0;  // the jobs left are order_[front_, back_)
    std::uintmax_t inHand_ = 0;
};

// Runs `work(i)` for every job on `threadsPerProcessor` threads for each processor the process
// may use (each a job at a time, taken by BudgetedOrder under `budget`; more threads than
// processors for jobs that wait on the disk), and calls `told(i)` on the calling
// thread for every job in index order, as soon as it and those before it are done. `work` runs
// on other threads at the same time and must keep what it gives where `told` finds it.
void RunJobs(std::span<const std::uintmax_t> costs, std::uintmax_t budget, std::size_t threadsPerProcessor,
             const std::function<void(std::size_t)>& work, const std::function<void(std::size_t)>& told);

}  // namespace glyphveil
