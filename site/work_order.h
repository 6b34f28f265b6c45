// How protect spreads its pages over threads: how many threads, and in which order the pages
// are taken.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace glyphveil
