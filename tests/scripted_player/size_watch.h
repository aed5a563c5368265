#pragma once
// The game's size through a long run: a sample a minute (nodes, bodies, resident memory), and
// whether it stayed flat after the warm-up. Resident memory moves with the allocator's caches and
// the driver's own buffers, and nodes and bodies come and go (debris, ore, missiles, ships), so
// each bound allows some slack over the end of the warm-up.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/game_driver.h"

namespace watch {

inline constexpr std::uint64_t kMemorySlackKiB = 24 * 1024;
inline constexpr double kMemorySlackShare = 0.10;
inline constexpr double kCountSlackShare = 0.5;
inline constexpr std::uint64_t kCountSlack = 400;

class SIZEWATCH {
public:
    void Sample() { samples_.push_back(MeasureGame()); }
    const std::vector<GAMESIZE>& Samples() const { return samples_; }

    /// Whether the samples after the first `warmup` stayed within the bounds; each broken bound
    /// is described on `out`.
    bool Flat(std::size_t warmup, std::FILE* out) const;

private:
    std::vector<GAMESIZE> samples_;
};

}  // namespace watch
