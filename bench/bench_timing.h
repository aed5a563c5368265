#pragma once

// Timing helpers shared by the benchmarks that race a peer library.

#include <algorithm>
#include <ctime>
#include <vector>

/// The fastest of the iteration times (0 for none): a time slice lost to another process on a
/// busy machine does not count against the side it fell on.
inline double Fastest(const std::vector<double>& times)
{
    return times.empty() ? 0 : *std::min_element(times.begin(), times.end());
}

/// CPU time of the calling thread in seconds: time the process spends waiting for a core on a
/// loaded machine is not counted.
inline double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
