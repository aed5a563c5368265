#include "tests/e2e/x11/x_pilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <utility>

namespace xplay {

namespace {

/// Frame units the view turns per pixel of pointer motion at a 1024-pixel-wide picture (the game
/// scales motion by its back buffer's width over the picture's); corrected by what is seen.
constexpr float kPointerGain = 26.0f;
/// Time for a turn to die out after the last input (the suit's angular damping).
constexpr int kCoastMs = 700;
/// The biggest pointer move sent at once (larger ones meet the suit's turn limit).
constexpr int kMaxMove = 8;

/// How far round the station (radians, in the picture) from a beam used before a new one lies.
constexpr float kAvoidBearing = 1.0f;

/// Share of an inventory place's box its orange frame covers when the place shows an item.
constexpr float kShownShare = 0.04f;

}  // namespace

SIGHT XPILOT::Look()
{
    return xplay::Look(x_.Grab());
}

void XPILOT::Keep(const std::string& name)
{
    if (shots_.empty())
        return;
    char file[64];
    std::snprintf(file, sizeof file, "/x-%03d-%s.ppm", ++kept_, name.c_str());
    x_.Grab().Save(shots_ + file);
}

namespace {

using POINTS = std::vector<std::pair<float, float>>;

/// The pixels passing `test` on the ring round the reticle (`inner` to 125 frame units out) where
/// the HUD's arrows ride, in frame units.
template <class TEST>
POINTS RingPixels(const SHOT& shot, float inner, TEST test)
{
    POINTS out;
    const BOX b = shot.FrameBox(0.0f, 0.0f, 260.0f, 260.0f);
    for (int py = b.Y; py < b.Y + b.H; ++py)
        for (int px = b.X; px < b.X + b.W; ++px) {
            if (!test(shot.At(px, py)))
                continue;
            float fx = 0.0f, fy = 0.0f;
            shot.PixelFrame(float(px) + 0.5f, float(py) + 0.5f, &fx, &fy);
            if (const float r = std::hypot(fx, fy); r >= inner && r <= 125.0f)
                out.emplace_back(fx, fy);
        }
    return out;
}

void Mean(const POINTS& points, float* x, float* y)
{
    float sx = 0.0f, sy = 0.0f;
    for (const auto& [px, py] : points) {
        sx += px;
        sy += py;
    }
    *x = sx / float(points.size());
    *y = sy / float(points.size());
}

}  // namespace

bool Locator(const SHOT& shot, float* x, float* y)
{
    // The HUD's green diamond on the ring round the reticle (some 90 frame units out) towards the
    // station when the station is out of the view.
    const POINTS green =
        RingPixels(shot, 60.0f, [](RGB c) { return c.G > 90 && c.G > c.R + 50 && c.G > c.B + 50; });
    if (green.size() < 20)
        return false;
    Mean(green, x, y);
    return true;
}

void XPILOT::TurnToward(float x, float y)
{
    if (std::fabs(x) > std::fabs(y) * 0.5f)
        x_.Tap(x > 0 ? "Right" : "Left", 1);
    if (std::fabs(y) > std::fabs(x) * 0.5f)
        x_.Tap(y < 0 ? "Up" : "Down", 1);
}

bool XPILOT::FaceStation(float tolerance, int tries)
{
    for (int i = 0; i < tries; ++i) {
        const SIGHT s = Look();
        if (s.Station < 0.003f) {
            // Where the locator points, else round to the right.
            float lx = 0.0f, ly = 0.0f;
            if (Locator(x_.Grab(), &lx, &ly)) {
                TurnToward(lx, ly);
            } else {
                x_.Tap("Right", 1);
            }
        } else {
            const bool across = std::fabs(s.StationX) > tolerance, upDown = std::fabs(s.StationY) > tolerance;
            if (!across && !upDown)
                return true;
            // The view turns right with Right; with Up its nose goes down (what is below rises).
            if (across)
                x_.Tap(s.StationX > 0 ? "Right" : "Left", 1);
            if (upDown)
                x_.Tap(s.StationY < 0 ? "Up" : "Down", 1);
        }
        Sleep(kCoastMs);
    }
    return false;
}

bool XPILOT::FaceShip(int tries)
{
    for (int i = 0; i < tries; ++i) {
        float lx = 0.0f, ly = 0.0f;
        if (!ShipLocator(x_.Grab(), &lx, &ly))
            return true;
        TurnToward(lx, ly);
        Sleep(kCoastMs);
    }
    return false;
}

bool XPILOT::AimAt(const PICK& pick, float tolerance, int tries)
{
    if (gain_ <= 0.0f)
        gain_ = kPointerGain * 1024.0f / float(std::max(1, x_.Picture().W));
    std::optional<SPOT> last;
    int dx = 0, dy = 0;
    for (int i = 0; i < tries; ++i) {
        const SHOT shot = x_.Grab();
        SPOT expected;
        if (last) {
            expected = *last;
            expected.X -= float(dx) * gain_;
            expected.Y += float(dy) * gain_;
        }
        const std::optional<SPOT> t = pick(shot, last ? &expected : nullptr);
        if (!t)
            return false;
        if (last && std::abs(dx) + std::abs(dy) >= 3) {
            const float moved = std::hypot(last->X - t->X, last->Y - t->Y) / std::hypot(float(dx), float(dy));
            gain_ = std::clamp(0.5f * gain_ + 0.5f * moved, 6.0f, 90.0f);
        }
        last = t;
        if (std::hypot(t->X, t->Y) < tolerance) {
            // Still there once the turn has died out.
            Sleep(kCoastMs / 2);
            const std::optional<SPOT> again = pick(x_.Grab(), &*t);
            if (again && std::hypot(again->X, again->Y) < tolerance)
                return true;
            dx = dy = 0;
            last = again;
            if (!last)
                return false;
            continue;
        }
        dx = std::clamp(int(std::lround(t->X / gain_)), -kMaxMove, kMaxMove);
        dy = std::clamp(int(std::lround(-t->Y / gain_)), -kMaxMove, kMaxMove);
        if (dx == 0 && dy == 0) {
            dx = std::fabs(t->X) > std::fabs(t->Y) ? (t->X > 0 ? 1 : -1) : 0;
            dy = dx == 0 ? (t->Y > 0 ? -1 : 1) : 0;
        }
        x_.MoveBy(dx, dy);
        Sleep(kCoastMs);
    }
    return false;
}

void XPILOT::TurnBy(float x, float y)
{
    if (gain_ <= 0.0f)
        gain_ = kPointerGain * 1024.0f / float(std::max(1, x_.Picture().W));
    int dx = int(std::lround(x / gain_)), dy = int(std::lround(-y / gain_));
    while (dx || dy) {
        const int sx = std::clamp(dx, -kMaxMove, kMaxMove), sy = std::clamp(dy, -kMaxMove, kMaxMove);
        x_.MoveBy(sx, sy);
        dx -= sx;
        dy -= sy;
        Sleep(40);
    }
    Sleep(kCoastMs);
}

int XPILOT::Items()
{
    const SHOT s = x_.Grab();
    int shown = 0;
    for (int i = 0; i < 5; ++i) {
        const BOX b = s.FrameBox(606.5f, 440.0f - 110.0f * float(i), 100.0f, 100.0f);
        if (float(CountIn(s, b, IsHudOrange)) > kShownShare * float(b.W * b.H))
            ++shown;
    }
    return shown;
}

float BearingFromStation(const SHOT& shot, float x, float y)
{
    const SIGHT s = xplay::Look(shot);
    return std::atan2(y - s.StationY, x - s.StationX);
}

std::optional<SPOT> PickFrame(const SHOT& shot, const SPOT* last, float beyond, float avoid)
{
    const int cell = CellPixels(shot);
    std::vector<SPOT> spots = Spots(shot, IsFrameShade, IsStationBlue, cell / 2, cell, CellShare(20, cell));
    if (!last) {
        const SIGHT sight = xplay::Look(shot);
        std::erase_if(spots, [&](const SPOT& s) {
            const float bearing = std::atan2(s.Y - sight.StationY, s.X - sight.StationX);
            const float off = std::fabs(std::remainder(bearing - avoid, 2.0f * float(M_PI)));
            return std::hypot(s.X, s.Y) < beyond || (!std::isnan(avoid) && off < kAvoidBearing);
        });
    }
    const SPOT* s = last ? Nearest(spots, last->X, last->Y, 150.0f) : Nearest(spots, 0, 0);
    return s ? std::optional<SPOT>(*s) : std::nullopt;
}

namespace {

/// The canopy's opening: the whole view inside the suit's visor, HUD edges and all.
constexpr float kCanopyHalfWidth = 640.0f, kCanopyHalfHeight = 470.0f;

/// Patches of neighbouring cells (side pixels) of the view's middle (or, `whole`, of the canopy)
/// for which `cell(x, y)` holds, given by their middle and their cell count.
template <class CELL>
std::vector<SPOT> Patches(const SHOT& shot, CELL cell, bool whole = false)
{
    const int side = CellPixels(shot);  // a cell's pixels
    const float w = whole ? kCanopyHalfWidth : kViewHalfWidth, h = whole ? kCanopyHalfHeight : kViewHalfHeight;
    int l = 0, t = 0, r = 0, b = 0;
    shot.FramePixel(-w, h, &l, &t);
    shot.FramePixel(w, -h, &r, &b);
    std::map<std::pair<int, int>, bool> cells;  // cell corner -> taken into a patch
    for (int cy = t; cy + side <= b; cy += side)
        for (int cx = l; cx + side <= r; cx += side)
            if (cell(cx, cy))
                cells[{cx, cy}] = false;
    std::vector<SPOT> patches;
    for (auto& [corner, taken] : cells) {
        if (taken)
            continue;
        taken = true;
        std::vector<std::pair<int, int>> stack = {corner};
        float sx = 0, sy = 0;
        int n = 0;
        while (!stack.empty()) {
            const auto c = stack.back();
            stack.pop_back();
            sx += float(c.first + side / 2);
            sy += float(c.second + side / 2);
            ++n;
            for (int ny = -1; ny <= 1; ++ny)
                for (int nx = -1; nx <= 1; ++nx) {
                    const auto it = cells.find({c.first + nx * side, c.second + ny * side});
                    if (it != cells.end() && !it->second) {
                        it->second = true;
                        stack.push_back(it->first);
                    }
                }
        }
        SPOT s;
        shot.PixelFrame(sx / float(n), sy / float(n), &s.X, &s.Y);
        s.Count = n;
        patches.push_back(s);
    }
    return patches;
}

int CountIn(const SHOT& shot, int cx, int cy, bool (*test)(RGB))
{
    const int cell = CellPixels(shot);
    return xplay::CountIn(shot, BOX{cx, cy, cell, cell}, test);
}

}  // namespace

std::vector<SPOT> Parts(const SHOT& shot, int most, bool whole)
{
    std::vector<SPOT> patches = Patches(
        shot, [&](int cx, int cy) { return CountIn(shot, cx, cy, IsStationBlue) >= CellShare(30, CellPixels(shot)); },
        whole);
    std::erase_if(patches, [&](const SPOT& s) { return s.Count > most || s.Count < 2; });
    std::sort(patches.begin(), patches.end(),
              [](const SPOT& a, const SPOT& b) { return std::hypot(a.X, a.Y) < std::hypot(b.X, b.Y); });
    return patches;
}

std::optional<SPOT> PickPart(const SHOT& shot, const SPOT* last, int most, bool whole)
{
    const std::vector<SPOT> patches = Parts(shot, most, whole);
    const SPOT* s = last ? Nearest(patches, last->X, last->Y, 120.0f) : Nearest(patches, 0, 0);
    return s ? std::optional<SPOT>(*s) : std::nullopt;
}

namespace {

/// Patches of cells that `test` finds in `after` and `later` (at least `some` percent of a
/// cell's pixels) and not in `before` (at most `few` percent), largest first.
std::vector<SPOT> NewPatches(const SHOT& before, const SHOT& after, const SHOT& later, bool (*test)(RGB), int some,
                             int few)
{
    const int cell = CellPixels(after), least = CellShare(some, cell), most = CellShare(few, cell);
    std::vector<SPOT> patches = Patches(after, [&](int cx, int cy) {
        return CountIn(after, cx, cy, test) >= least && CountIn(later, cx, cy, test) >= least &&
               CountIn(before, cx, cy, test) <= most;
    });
    std::erase_if(patches, [](const SPOT& p) { return p.Count < 3; });
    std::sort(patches.begin(), patches.end(), [](const SPOT& a, const SPOT& b) { return a.Count > b.Count; });
    return patches;
}

}  // namespace

std::vector<SPOT> NewParts(const SHOT& before, const SHOT& after, const SHOT& later)
{
    // New in light, and still there a moment later (the crew drift about; a part does not).
    return NewPatches(before, after, later, IsStationBlue, 40, 10);
}

bool ShipLocator(const SHOT& shot, float* x, float* y)
{
    // The arrow is the HUD's orange, as the message lines below the reticle are: only a compact
    // patch on the ring counts, first of all its pixels, then of those clear of the lines. Drawn
    // half see-through, on black space it is some (126, 90, 9).
    const POINTS all = RingPixels(shot, 78.0f, [](RGB c) {
        return c.R > 90 && c.G * 100 > c.R * 55 && c.G * 100 < c.R * 85 && c.B * 100 < c.R * 35;
    });
    POINTS clear;
    std::copy_if(all.begin(), all.end(), std::back_inserter(clear),
                 [](const auto& p) { return p.second > -45.0f || p.second < -95.0f; });
    for (const POINTS* patch : {&all, static_cast<const POINTS*>(&clear)}) {
        if (patch->size() < 12)
            continue;
        float mx = 0.0f, my = 0.0f;
        Mean(*patch, &mx, &my);
        float spread = 0.0f;
        for (const auto& [px, py] : *patch)
            spread += (px - mx) * (px - mx) + (py - my) * (py - my);
        if (std::sqrt(spread / float(patch->size())) < 22.0f && std::hypot(mx, my) > 60.0f) {
            *x = mx;
            *y = my;
            return true;
        }
    }
    return false;
}

std::vector<SPOT> NewFrame(const SHOT& before, const SHOT& after, const SHOT& later)
{
    // A beam's lattice is sparse: fewer of its cells' pixels show its shade than a part's do.
    return NewPatches(before, after, later, IsFrameShade, 15, 5);
}

void Hold(XSESSION& x, const char* key, int ms, int settle)
{
    x.KeyDown(key);
    Sleep(ms);
    x.KeyUp(key);
    Sleep(settle);
}

bool TurnRoundUntil(XSESSION& x, int row, const std::function<bool()>& seen, int pollMs)
{
    // A held key turns the ship round in some 14 s.
    constexpr int kTilts[4] = {0, 1500, -3000, 4500};
    constexpr int kCircle = 17000;
    if (row > 0)
        Hold(x, kTilts[row] > 0 ? "Up" : "Down", std::abs(kTilts[row]), 2000);
    x.KeyDown("Right");
    bool found = false;
    for (const long long end = Now() + kCircle; Now() < end && !found; Sleep(pollMs))
        found = seen();
    x.KeyUp("Right");
    return found;
}

}  // namespace xplay
