// How protect spreads pages over threads: the processors it may use, and the largest pages first.
#include <sched.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "site/work_order.h"

namespace {

using glyphveil::AllowedProcessors;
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

}  // namespace
