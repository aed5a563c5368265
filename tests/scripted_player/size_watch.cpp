/*
 * Judges the samples SIZEWATCH collected during a run. Resident memory at the last sample is
 * compared with the sample that ends the warm-up. The largest node and body counts after the
 * warm-up are compared with the largest during it. Each bound is widened by a share and a fixed
 * slack, and every broken bound is printed.
 */
#include "tests/scripted_player/size_watch.h"

namespace watch {

bool SIZEWATCH::Flat(std::size_t warmup, std::FILE* out) const
{
    if (samples_.empty())
        return false;
    // A warm-up of 0 counts as 1, and one longer than the run counts as all samples; with all
    // samples early, both late peaks stay 0.
    warmup = std::clamp<std::size_t>(warmup, 1, samples_.size());
    const GAMESIZE& base = samples_[warmup - 1];
    std::uint64_t earlyNodes = 0, earlyBodies = 0, lateNodes = 0, lateBodies = 0;
    for (std::size_t i = 0; i < samples_.size(); ++i) {
        const bool early = i < warmup;
        (early ? earlyNodes : lateNodes) = std::max(early ? earlyNodes : lateNodes, samples_[i].Nodes);
        (early ? earlyBodies : lateBodies) = std::max(early ? earlyBodies : lateBodies, samples_[i].Bodies);
    }
    const std::uint64_t end = samples_.back().ResidentKiB;
    // For example, a base of 100000 KiB allows up to 110000 + 24576 = 134576 KiB at the end.
    const auto memory = std::uint64_t(double(base.ResidentKiB) * (1.0 + kMemorySlackShare)) + kMemorySlackKiB;
    const auto bound = [](std::uint64_t early) {
        // For example, an early peak of 1000 nodes allows up to 1500 + 400 = 1900 later.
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

}  // namespace watch
