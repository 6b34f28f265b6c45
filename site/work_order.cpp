#include "site/work_order.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <numeric>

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

}  // namespace glyphveil
