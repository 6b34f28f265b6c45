// How protect spreads pages over threads: the processors it may use, and the largest pages first.
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "site/work_order.h"

namespace {

using glyphveil::AllowedProcessors;
using glyphveil::BudgetedOrder;
using glyphveil::RunJobs;
using glyphveil::LargestFirst;
using glyphveil::ThreadCount;

// Runs the calling thread on the first `count` processors it may use now, and restores its mask.
class AffinityForTest {
public:
    AffinityForTest() { ok_ = ::sched_getaffinity(0, sizeof before_, &before_) == 0; }
    ~AffinityForTest() {
        if (ok_) ::sched_setaffinity(0, sizeof before_, &before_);
    }
    bool Restrict(int count) {
        if (!ok_) return false;
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &set);
                ++taken;
            }
        }
        return CPU_COUNT(&set) == count && ::sched_setaffinity(0, sizeof set, &set) == 0;
    }
    int Available() const { return ok_ ? CPU_COUNT(&before_) : 0; }

private:
    cpu_set_t before_;
    bool ok_ = false;
};

TEST(GlyphveilWorkOrder, TheProcessorsAreThoseOfTheAffinityMask) {
    AffinityForTest affinity;
    if (affinity.Available() < 2) GTEST_SKIP() << "this process may use only one processor";
    ASSERT_EQ(static_cast<int>(AllowedProcessors()), affinity.Available());
    ASSERT_TRUE(affinity.Restrict(1));
    EXPECT_EQ(AllowedProcessors(), 1u);
    ASSERT_TRUE(affinity.Restrict(2));
    EXPECT_EQ(AllowedProcessors(), 2u);
}

TEST(GlyphveilWorkOrder, ThreadsAreBoundedByProcessorsAndJobs) {
    struct Case {
        std::size_t processors, jobs, threads;
    };
    for (const Case c : {Case{1, 100, 1}, Case{8, 100, 8}, Case{8, 3, 3}, Case{15, 1, 1},
                         Case{4, 0, 1}}) {
        EXPECT_EQ(ThreadCount(c.processors, c.jobs), c.threads)
            << c.processors << " processors, " << c.jobs << " jobs";
    }
}

TEST(GlyphveilWorkOrder, LargestFirstKeepsTheOrderOfEqualSizes) {
    const std::vector<std::uintmax_t> sizes{10, 5000, 10, 0, 70000, 5000};
    EXPECT_EQ(LargestFirst(sizes), (std::vector<std::size_t>{4, 1, 5, 0, 2, 3}));
    EXPECT_TRUE(LargestFirst({}).empty());
}

// The jobs in hand stay within the budget: the largest that fits, else the smallest that fits,
// else a wait; a job larger than the budget runs alone.
TEST(GlyphveilWorkOrder, JobsInHandStayWithinTheBudget) {
    constexpr std::size_t W = BudgetedOrder::kWait, E = BudgetedOrder::kNoneLeft;
    struct Step {
        std::size_t done;      // a job to finish first, or W for none
        std::size_t expected;  // what Take gives then
    };
    struct Case {
        std::vector<std::uintmax_t> costs;
        std::uintmax_t budget;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {{10, 50, 30, 5}, 60, {{W, 1}, {W, 3}, {W, W}, {1, 2}, {W, 0}, {W, E}}},
        {{100, 1, 2}, 10, {{W, 0}, {W, W}, {0, 2}, {W, 1}, {W, E}}},
        {{4, 4, 4}, 8, {{W, 0}, {W, 1}, {W, W}, {1, 2}, {W, E}}},
        {{}, 8, {{W, E}}},
    };
    for (const Case& c : cases) {
        BudgetedOrder order(c.costs, c.budget);
        std::vector<std::size_t> taken;
        for (const Step& step : c.steps) {
            if (step.done != W) order.Done(step.done);
            const std::size_t job = order.Take();
            EXPECT_EQ(job, step.expected) << "after taking " << ::testing::PrintToString(taken);
            if (job != W && job != E) taken.push_back(job);
        }
    }
}

// Every job runs once, on threads, within the budget, and is told in its order.
TEST(GlyphveilWorkOrder, RunJobsTellsEveryJobInOrder) {
    std::mt19937 random(26);
    std::vector<std::uintmax_t> costs(300);
    for (std::uintmax_t& cost : costs) cost = 1 + random() % 1000;  // none free, to run beside any
    costs[7] = 5000;  // larger than the budget
    constexpr std::uintmax_t kBudget = 2500;
    std::mutex mutex;
    std::uintmax_t inHand = 0, most = 0;
    std::vector<int> runs(costs.size(), 0);
    std::vector<std::size_t> told;
    RunJobs(
        costs, kBudget, 2,
        [&](std::size_t i) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                inHand += costs[i];
                if (i != 7) most = std::max(most, inHand);
                ++runs[i];
            }
            std::this_thread::yield();
            const std::lock_guard<std::mutex> lock(mutex);
            inHand -= costs[i];
        },
        [&](std::size_t i) {
            const std::lock_guard<std::mutex> lock(mutex);
            EXPECT_EQ(runs[i], 1) << i;  // done before it is told
            told.push_back(i);
        });
    std::vector<std::size_t> all(costs.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    EXPECT_EQ(told, all);
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), static_cast<std::ptrdiff_t>(costs.size()));
    EXPECT_LE(most, kBudget);
}

}  // namespace
