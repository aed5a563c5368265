#pragma once
// Reads a recording of the platform's recording device: which plays of a sound are logged, and
// at what level one of them is heard in the mixed output.
//
// The level of a play is a least-squares fit of the mix against the sound's own samples, laid
// where the play put them (from its logged frame, repeated while it loops): per output channel
// g = sum(mix * ref) / sum(ref * ref), and the level is sqrt((gL^2 + gR^2) / 2) relative to what
// the same play gives unpositioned at full volume (kCentreGain) through the device's master
// volume. Other sounds in the mix are
// near orthogonal to the reference (other tones, other noise), so they add little to the fit;
// the fit wants the recording rate to be the sound's own (no resampling) and no Doppler shift.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/audio_device.h"

namespace recorded {

/// The level a mono sound played unpositioned at full volume gives on each stereo channel: OpenAL
/// Soft's stereo panning puts a centred mono source 4.5 dB down on both sides.
inline constexpr double kCentreGain = 0.5956;

/// The stereo mix rendered so far (interleaved), at `Rate` frames per second.
struct RECORDING {
    std::vector<float> Mix;
    int Rate = 22050;

    std::uint64_t Frames() const { return Mix.size() / 2; }
    std::uint64_t FrameAt(double seconds) const { return std::uint64_t(std::max(0.0, seconds) * Rate); }
    /// Renders `frames` more frames.
    void Render(std::size_t frames) { PlatformAudio::Render(frames, &Mix); }
};

/// The plays of `segment` logged from output frame `from` to `to`.
inline std::vector<PlatformAudioEvent> Plays(const std::shared_ptr<PlatformSegment>& segment, std::uint64_t from = 0,
                                             std::uint64_t to = UINT64_MAX)
{
    std::vector<PlatformAudioEvent> out;
    if (!segment)
        return out;
    for (const PlatformAudioEvent& e : PlatformAudio::Events())
        if (!e.stop && e.segment == segment && e.frame >= from && e.frame < to)
            out.push_back(e);
    return out;
}

/// The frame at which the path of `play` next stops or plays again, or UINT64_MAX.
inline std::uint64_t EndedAt(const PlatformAudioEvent& play)
{
    bool seen = false;
    for (const PlatformAudioEvent& e : PlatformAudio::Events()) {
        if (e.path != play.path)
            continue;
        if (seen)
            return e.frame;
        seen = !e.stop && e.frame == play.frame && e.segment == play.segment;
    }
    return UINT64_MAX;
}

namespace detail {

/// A play's samples as the mixer lays them into the output: from output frame `Start`, repeated
/// while it plays, the data's own channels on an unpositioned stereo path and the mono downmix
/// on other paths; 0 outside [Start, End).
struct LAID {
    const PlatformSegment* S = nullptr;
    std::uint64_t Start = 0, End = 0, Len = 1;
    bool Stereo = false;

    LAID(const PlatformAudioEvent& play, std::uint64_t lag, std::uint64_t end) : S(play.segment.get())
    {
        Len = std::max<std::uint64_t>(1, S->Frames());
        Start = play.frame + lag;
        const std::uint64_t plays = play.looping ? UINT64_MAX : std::uint64_t(play.repeats) + 1;
        End = plays > (UINT64_MAX - Start) / Len ? end : std::min(end, Start + Len * plays);
        Stereo = S->Channels() == 2 && play.kind != kAudioPath3D;
    }
    double At(std::uint64_t n, int c) const
    {
        if (n < Start || n >= End)
            return 0.0;
        const std::uint64_t k = (n - Start) % Len;
        if (Stereo)
            return S->Sample(k, c);
        return S->Channels() == 2 ? 0.5 * (S->Sample(k, 0) + S->Sample(k, 1)) : S->Sample(k, 0);
    }
};

/// The level that a per-channel gain pair (gL, gR) stands for, 1.0 being the play's own full
/// level through the device's master volume.
inline double LevelOf(const double g[2], bool stereo)
{
    const double master = std::pow(10.0, PlatformAudio::MasterVolume() / 2000.0);
    return std::sqrt((g[0] * g[0] + g[1] * g[1]) * 0.5) / (stereo ? 1.0 : kCentreGain) / master;
}

/// The best single fit of `play` over the lags the mixer may start it at; its lag in *lag.
inline double Fit(const RECORDING& rec, const PlatformAudioEvent& play, std::uint64_t from, std::uint64_t to,
                  std::uint64_t* lag)
{
    double best = 0.0;
    *lag = 0;
    // The mixer may start a play a few frames into the block after the call.
    for (std::uint64_t l = 0; l <= 8; ++l) {
        const LAID laid(play, l, UINT64_MAX);
        double cross[2] = {0, 0}, self[2] = {0, 0};
        for (std::uint64_t n = std::max(from, laid.Start); n < to && n < laid.End; ++n)
            for (int c = 0; c < 2; ++c) {
                const double r = laid.At(n, c);
                cross[c] += rec.Mix[2 * n + c] * r;
                self[c] += r * r;
            }
        if (self[0] <= 0.0 || self[1] <= 0.0)
            continue;
        const double g[2] = {cross[0] / self[0], cross[1] / self[1]};
        const double level = LevelOf(g, laid.Stereo);
        if (level > best)
            best = level, *lag = l;
    }
    return best;
}

/// Solves g x = b for a small symmetric positive semi-definite g (a ridge keeps it regular).
inline std::vector<double> Solve(std::vector<double> g, std::vector<double> b, std::size_t n)
{
    double trace = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        trace += g[i * n + i];
    for (std::size_t i = 0; i < n; ++i)
        g[i * n + i] += 1e-9 * trace / double(n) + 1e-30;
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::fabs(g[r * n + col]) > std::fabs(g[pivot * n + col]))
                pivot = r;
        for (std::size_t k = 0; k < n; ++k)
            std::swap(g[col * n + k], g[pivot * n + k]);
        std::swap(b[col], b[pivot]);
        const double d = g[col * n + col];
        if (d == 0.0)
            continue;
        for (std::size_t r = col + 1; r < n; ++r) {
            const double f = g[r * n + col] / d;
            for (std::size_t k = col; k < n; ++k)
                g[r * n + k] -= f * g[col * n + k];
            b[r] -= f * b[col];
        }
    }
    std::vector<double> x(n, 0.0);
    for (std::size_t i = n; i-- > 0;) {
        double v = b[i];
        for (std::size_t k = i + 1; k < n; ++k)
            v -= g[i * n + k] * x[k];
        x[i] = g[i * n + i] != 0.0 ? v / g[i * n + i] : 0.0;
    }
    return x;
}

}  // namespace detail

/// Level (1.0 = unpositioned at full volume) at which `play` is heard in output frames
/// [from, to), as if it played on unstopped: a cut play shows as silence where it was cut. The
/// device's master volume is taken out (1.0 is the play's own full level).
inline double Level(const RECORDING& rec, const PlatformAudioEvent& play, std::uint64_t from, std::uint64_t to)
{
    if (!play.segment || play.segment->Frames() == 0)
        return 0.0;
    std::uint64_t lag = 0;
    return detail::Fit(rec, play, from, std::min(to, rec.Frames()), &lag);
}

/// Level of `play` in [from, to) as Level measures it, but fitted together with every other play
/// logged in that stretch (each until its stop), block by block of `block` frames so that the
/// others' gains may change as their sources move: what the other sounds share with `play`'s
/// samples is taken out of its level. A sound absent from a busy mix reads -30 to -40 dB alone;
/// here it reads what is really left of it.
inline double LevelAmong(const RECORDING& rec, const PlatformAudioEvent& play, std::uint64_t from, std::uint64_t to,
                         std::uint64_t block = 5512)
{
    if (!play.segment || play.segment->Frames() == 0)
        return 0.0;
    to = std::min(to, rec.Frames());
    std::uint64_t lag = 0;
    detail::Fit(rec, play, from, to, &lag);
    const detail::LAID target(play, lag, UINT64_MAX);

    // Every other play with its end: the next event on its path.
    const std::vector<PlatformAudioEvent>& events = PlatformAudio::Events();
    std::vector<std::uint64_t> ends(events.size(), UINT64_MAX);
    for (std::size_t i = 0; i < events.size(); ++i)
        for (std::size_t j = i + 1; j < events.size(); ++j)
            if (events[j].path == events[i].path) {
                ends[i] = events[j].frame;
                break;
            }
    std::vector<detail::LAID> others;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const PlatformAudioEvent& e = events[i];
        if (e.stop || !e.segment || e.segment->Frames() == 0 || e.frame >= to || ends[i] <= from ||
            (e.path == play.path && e.frame == play.frame && e.segment == play.segment))
            continue;
        std::uint64_t l = 0;
        detail::Fit(rec, e, from, to, &l);
        const detail::LAID laid(e, l, ends[i]);
        if (laid.End > from && laid.Start < to)
            others.push_back(laid);
    }

    double num[2] = {0, 0}, den[2] = {0, 0};
    for (std::uint64_t b0 = from; b0 < to; b0 += block) {
        const std::uint64_t b1 = std::min(to, b0 + block);
        std::vector<const detail::LAID*> on;
        for (const detail::LAID& o : others)
            if (o.End > b0 && o.Start < b1)
                on.push_back(&o);
        const std::size_t n = on.size();
        for (int c = 0; c < 2; ++c) {
            std::vector<double> g(n * n, 0.0), u(n, 0.0), v(n, 0.0), r(n, 0.0);
            double tt = 0.0, tm = 0.0;
            for (std::uint64_t k = b0; k < b1; ++k) {
                const double t = target.At(k, c);
                const double m = rec.Mix[2 * k + c];
                tt += t * t;
                tm += t * m;
                for (std::size_t i = 0; i < n; ++i)
                    r[i] = on[i]->At(k, c);
                for (std::size_t i = 0; i < n; ++i) {
                    u[i] += r[i] * t;
                    v[i] += r[i] * m;
                    for (std::size_t j = i; j < n; ++j)
                        g[i * n + j] += r[i] * r[j];
                }
            }
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < i; ++j)
                    g[i * n + j] = g[j * n + i];
            // The target's part of the block once the others' span is projected out.
            const std::vector<double> gv = detail::Solve(g, v, n);
            const std::vector<double> gu = detail::Solve(g, u, n);
            for (std::size_t i = 0; i < n; ++i) {
                tm -= u[i] * gv[i];
                tt -= u[i] * gu[i];
            }
            num[c] += tm;
            den[c] += std::max(0.0, tt);
        }
    }
    if (den[0] <= 0.0 || den[1] <= 0.0)
        return 0.0;
    const double g[2] = {num[0] / den[0], num[1] / den[1]};
    return detail::LevelOf(g, target.Stereo);
}

/// The level in decibels (-200 for silence).
inline double Decibels(double level)
{
    return level > 1e-10 ? 20.0 * std::log10(level) : -200.0;
}

}  // namespace recorded
