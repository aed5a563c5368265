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
    bool Flat(std::size_t warmup, std::FILE* out) const
    {
        if (samples_.empty())
            return false;
        warmup = std::clamp<std::size_t>(warmup, 1, samples_.size());
        const GAMESIZE& base = samples_[warmup - 1];
        std::uint64_t earlyNodes = 0, earlyBodies = 0, lateNodes = 0, lateBodies = 0;
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            const bool early = i < warmup;
            (early ? earlyNodes : lateNodes) = std::max(early ? earlyNodes : lateNodes, samples_[i].Nodes);
            (early ? earlyBodies : lateBodies) = std::max(early ? earlyBodies : lateBodies, samples_[i].Bodies);
        }
        const std::uint64_t end = samples_.back().ResidentKiB;
        const auto memory = std::uint64_t(double(base.ResidentKiB) * (1.0 + kMemorySlackShare)) + kMemorySlackKiB;
        const auto bound = [](std::uint64_t early) {
            return std::uint64_t(double(early) * (1.0 + kCountSlackShare)) + kCountSlack;
        };
        bool ok = true;
        if (end > memory) {
            std::fprintf(out, "resident memory grew from %llu KiB to %llu KiB\n",
                         static_cast<unsigned long long>(base.ResidentKiB), static_cast<unsigned long long>(end));
            ok = false;
        }
        if (lateNodes > bound(earlyNodes) || lateBodies > bound(earlyBodies)) {
            std::fprintf(out, "counts grew: nodes %llu -> %llu, bodies %llu -> %llu\n",
                         static_cast<unsigned long long>(earlyNodes), static_cast<unsigned long long>(lateNodes),
                         static_cast<unsigned long long>(earlyBodies), static_cast<unsigned long long>(lateBodies));
            ok = false;
        }
        return ok;
    }

private:
    std::vector<GAMESIZE> samples_;
};

}  // namespace watch
