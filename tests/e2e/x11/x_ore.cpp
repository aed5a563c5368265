#include "tests/e2e/x11/x_ore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace xplay {
namespace {

/// The view the marks are looked for in: clear of the HUD's corner instruments and gauges.
constexpr float kMarkX = 515.0f, kMarkTop = 370.0f, kMarkBottom = -330.0f;

/// The HUD's green (the ore rocks' and ships' boxes, drawn see-through).
bool IsMarkGreen(RGB c)
{
    return c.G > 50 && c.G > c.R + 35 && c.G > c.B + 30;
}

/// An ore crystal of the home field: the site's ore colour, blue or green or red (the rocks
/// round it are grey-brown, the HUD's reticle a greyish blue).
bool IsCrystal(RGB c)
{
    return IsStationBlue(c) || (c.G > 70 && c.G > c.R + 40 && c.G > c.B + 30) ||
           (c.R > 90 && c.G * 10 < c.R * 4 && c.B * 10 < c.R * 4);  // not the HUD's orange
}

/// The chipped ore cloud's yellow box.
bool IsCloudYellow(RGB c)
{
    return c.R > 150 && c.G > 120 && c.G * 10 > c.R * 7 && c.B + 80 < c.G;
}

/// Cells of `cell` pixels with `least` or more pixels of the colour, joined within `join` frame
/// units into boxes.
template <class TEST>
std::vector<MARK> Marks(const SHOT& s, TEST test, float join, int cell = 6, int least = 3)
{
    std::vector<SPOT> cells;
    int l = 0, t = 0, r = 0, b = 0;
    s.FramePixel(-kMarkX, kMarkTop, &l, &t);
    s.FramePixel(kMarkX, kMarkBottom, &r, &b);
    for (int cy = t; cy + cell <= b; cy += cell)
        for (int cx = l; cx + cell <= r; cx += cell) {
            int n = 0;
            for (int py = cy; py < cy + cell; ++py)
                for (int px = cx; px < cx + cell; ++px)
                    n += test(s.At(px, py)) ? 1 : 0;
            if (n < least)
                continue;
            SPOT c;
            s.PixelFrame(float(cx) + float(cell) / 2, float(cy) + float(cell) / 2, &c.X, &c.Y);
            c.Count = n;
            cells.push_back(c);
        }
    std::vector<int> group(cells.size(), -1);
    std::vector<MARK> marks;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (group[i] >= 0)
            continue;
        const int g = int(marks.size());
        group[i] = g;
        std::vector<std::size_t> open{i}, members;
        while (!open.empty()) {
            const std::size_t k = open.back();
            open.pop_back();
            members.push_back(k);
            for (std::size_t j = 0; j < cells.size(); ++j)
                if (group[j] < 0 && std::fabs(cells[j].X - cells[k].X) < join && std::fabs(cells[j].Y - cells[k].Y) < join) {
                    group[j] = g;
                    open.push_back(j);
                }
        }
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        MARK m;
        for (const std::size_t k : members) {
            x0 = std::min(x0, cells[k].X);
            x1 = std::max(x1, cells[k].X);
            y0 = std::min(y0, cells[k].Y);
            y1 = std::max(y1, cells[k].Y);
            m.Count += cells[k].Count;
        }
        const float side = float(cell) / s.Scale();
        m.X = (x0 + x1) / 2;
        m.Y = (y0 + y1) / 2;
        m.Width = x1 - x0 + side;
        m.Height = y1 - y0 + side;
        marks.push_back(m);
    }
    return marks;
}

}  // namespace

std::vector<MARK> OreMarks(const SHOT& shot)
{
    std::vector<MARK> marks = Marks(shot, IsMarkGreen, 12.0f);
    // Not the locator that rides a ring round the reticle towards the station.
    std::erase_if(marks, [](const MARK& m) {
        const float r = std::hypot(m.X, m.Y);
        return r > 76.0f && r < 104.0f && m.Width < 80.0f && m.Height < 80.0f;
    });
    return marks;
}

std::vector<MARK> CloudMarks(const SHOT& shot)
{
    std::vector<MARK> marks = Marks(shot, IsCloudYellow, 16.0f);
    // A box (the cockpit's frame shows yellow stripes when the ship is hit: not in its window).
    std::erase_if(marks, [](const MARK& m) {
        return m.Width < 70.0f || m.Height < 70.0f || m.Width > 2.0f * m.Height || m.Height > 2.0f * m.Width ||
               std::fabs(m.X) > 270.0f || m.Y > 120.0f || m.Y < -175.0f;
    });
    return marks;
}

namespace {

int Fail(XPILOT& p, const char* what)
{
    std::printf("x11-traveller: %s\n", what);
    p.Keep("ore-failed");
    return 1;
}

void Hold(XSESSION& x, const char* key, int ms, int settle)
{
    x.KeyDown(key);
    Sleep(ms);
    x.KeyUp(key);
    Sleep(settle);
}

/// The ship turned by the captured pointer: a move turns the ship by an angle that grows with
/// the pixels moved and stops (the arrow keys' turn carries on). Frame units the view moves per
/// pixel, learnt from the moves made (signed: which way the view goes).
struct AIM {
    float Gain[2] = {-8.0f, 6.0f};  // as first seen: the view goes against the pointer across, with it up
};

/// The ore rock's box (not a ship's: those are drawn larger) nearest (x, y) within `reach`.
const MARK* NearestMark(const std::vector<MARK>& marks, float x, float y, float reach, float largest = 95.0f)
{
    const MARK* best = nullptr;
    for (const MARK& m : marks)
        if (m.Width <= largest && m.Height <= largest && std::hypot(m.X - x, m.Y - y) < reach &&
            (!best || std::hypot(m.X - x, m.Y - y) < std::hypot(best->X - x, best->Y - y)))
            best = &m;
    return best;
}

/// The pointer moved by (dx, dy) pixels in steps the game takes one at a time. Near the screen's
/// edge, where it stops and turns nothing more, it is put back in the middle as a program puts it
/// (a warp moves no device; whether the game takes it for a turn is not yet seen either way).
void Move(XSESSION& x, int dx, int dy)
{
    const BOX w = x.WindowBox();
    while (dx || dy) {
        const int sx = std::clamp(dx, -12, 12), sy = std::clamp(dy, -12, 12);
        x.MoveBy(sx, sy);
        dx -= sx;
        dy -= sy;
        Sleep(40);
        int px = 0, py = 0;
        x.Pointer(&px, &py);
        if (std::abs(px - (w.X + w.W / 2)) > w.W / 4 || std::abs(py - (w.Y + w.H / 2)) > w.H / 4) {
            x.WarpTo(w.X + w.W / 2, w.Y + w.H / 2);
            Sleep(40);
        }
    }
}

/// What is followed: the box found by `find` nearest where it was last seen.
using FIND = std::vector<MARK> (*)(const SHOT&);

/// Turns the ship until the box `find` shows nearest (*mx, *my) is within `tolerance` of
/// (aimX, aimY); its last place in (*mx, *my). False when it is lost.
bool Centre(XSESSION& x, AIM& a, FIND find, float largest, float* mx, float* my, float aimX, float aimY,
            float tolerance, int tries)
{
    for (int i = 0; i < tries; ++i) {
        const MARK* m = nullptr;
        std::vector<MARK> seen;
        for (int look = 0; look < 3 && !m; ++look) {
            if (look)
                Sleep(150);
            seen = find(x.Grab());
            m = NearestMark(seen, *mx, *my, 250.0f, largest);
        }
        if (!m)
            return false;
        *mx = m->X;
        *my = m->Y;
        const float off[2] = {aimX - m->X, aimY - m->Y};
        if (std::fabs(off[0]) < tolerance && std::fabs(off[1]) < tolerance)
            return true;
        int px[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            if (std::fabs(off[k]) < tolerance * 0.6f)
                continue;
            if (a.Gain[k] == 0.0f) {
                px[k] = 4;  // learn which way and how far a pixel turns the view
                continue;
            }
            px[k] = int(std::lround(off[k] / a.Gain[k] * 0.8f));
            if (px[k] == 0)
                px[k] = (off[k] > 0) == (a.Gain[k] > 0) ? 1 : -1;
            px[k] = std::clamp(px[k], -60, 60);
        }
        if (std::getenv("ORE_TRACE"))
            std::printf("centre: at %.0f %.0f, moving %d %d (gains %.1f %.1f)\n", m->X, m->Y, px[0], px[1], a.Gain[0], a.Gain[1]);
        Move(x, px[0], px[1]);
        Sleep(700);
        const MARK* q = nullptr;
        for (int look = 0; look < 3 && !q; ++look) {
            if (look)
                Sleep(150);
            seen = find(x.Grab());
            q = NearestMark(seen, *mx, *my, 300.0f, largest);
        }
        if (!q)
            continue;
        const float moved[2] = {q->X - *mx, q->Y - *my};
        for (int k = 0; k < 2; ++k)
            if (std::abs(px[k]) >= 2 && std::fabs(moved[k]) > 8.0f) {
                const float g = moved[k] / float(px[k]);
                a.Gain[k] = a.Gain[k] == 0.0f || (g > 0) != (a.Gain[k] > 0) ? g : 0.5f * (a.Gain[k] + g);
            }
        *mx = q->X;
        *my = q->Y;
    }
    return false;
}

/// The ship's HUD says "Collected" and the ore on its lower line (20-24 cells of text).
bool SaysCollected(const SHOT& s)
{
    const int cells = Look(s).LowerCells;
    return cells >= 20 && cells <= 24;
}

/// The ore rocks of the home field: small patches of the station's blue (the HUD does not mark
/// them), apart from the station's own larger ones.
std::vector<MARK> Rocks(const SHOT& s)
{
    std::vector<MARK> marks = Marks(s, IsCrystal, 10.0f, 4, 2);
    // Not the HUD's locator on its ring round the reticle.
    std::erase_if(marks, [](const MARK& m) {
        const float r = std::hypot(m.X, m.Y);
        return r > 60.0f && r < 120.0f && m.Width > 25.0f && m.Width < 85.0f && m.Height > 25.0f && m.Height < 85.0f;
    });
    // Not the station's parts: the field's crystals stand 100-200 units from its middle.
    const SIGHT sight = Look(s);
    if (sight.Station > 0.0005f)
        std::erase_if(marks, [&](const MARK& m) { return std::hypot(m.X - sight.StationX, m.Y - sight.StationY) < 150.0f; });
    std::vector<MARK> big;
    for (const MARK& m : marks)
        if (m.Width > 220.0f || m.Height > 220.0f)
            big.push_back(m);
    std::erase_if(marks, [&](const MARK& m) {
        for (const MARK& b : big)
            if (std::fabs(m.X - b.X) < (b.Width + m.Width) / 2 + 40.0f && std::fabs(m.Y - b.Y) < (b.Height + m.Height) / 2 + 40.0f)
                return true;
        return false;
    });
    return marks;
}

/// Screen pixels across the crystal whose patch is `m` (the patches' cells are coarser).
int CrystalPixels(const SHOT& s, const MARK& m)
{
    const BOX b = s.FrameBox(m.X, m.Y, m.Width + 20.0f, m.Height + 20.0f);
    int lo = 1 << 30, hi = -1;
    for (int y = std::max(0, b.Y); y < std::min(s.Height, b.Y + b.H); ++y)
        for (int x = std::max(0, b.X); x < std::min(s.Width, b.X + b.W); ++x)
            if (IsCrystal(s.At(x, y))) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    return hi < 0 ? 0 : hi - lo + 1;
}

/// The locator: the HUD's green box on a ring round the reticle, towards the station when the
/// station is out of sight.
const MARK* Locator(const std::vector<MARK>& marks)
{
    for (const MARK& m : marks) {
        const float r = std::hypot(m.X, m.Y);
        if (r > 76.0f && r < 104.0f && m.Width < 80.0f && m.Height < 80.0f)
            return &m;
    }
    return nullptr;
}

/// Turns the ship until the station's lit hull is near the middle of the view: towards the
/// locator while it is out of sight.
bool FaceStation(XSESSION& x, AIM& a)
{
    float dir[2] = {1.0f, 0.0f};  // towards the locator when last seen
    for (int i = 0; i < 30; ++i) {
        const SHOT s = x.Grab();
        const SIGHT sight = Look(s);
        if (sight.Station > 0.0002f) {
            if (std::fabs(sight.StationX) < 120.0f && std::fabs(sight.StationY) < 120.0f)
                return true;
            Move(x, int(std::lround(-sight.StationX / a.Gain[0] * 0.7f)), int(std::lround(-sight.StationY / a.Gain[1] * 0.7f)));
            Sleep(900);
            continue;
        }
        const std::vector<MARK> green = Marks(s, IsMarkGreen, 12.0f);
        const MARK* l = Locator(green);
        if (!l) {
            // Gone from its ring: the station is near the view's edge (or behind the cockpit's
            // frame) the way the locator last pointed.
            Move(x, int(std::lround(-dir[0] * 250.0f / a.Gain[0])), int(std::lround(-dir[1] * 250.0f / a.Gain[1])));
            Sleep(900);
            continue;
        }
        if (std::getenv("ORE_TRACE"))
            std::printf("locator at %.0f %.0f\n", l->X, l->Y);
        // Some 30 degrees towards it.
        const float r = std::hypot(l->X, l->Y);
        dir[0] = l->X / r;
        dir[1] = l->Y / r;
        Move(x, int(std::lround(-l->X / r * 450.0f / a.Gain[0])), int(std::lround(-l->Y / r * 450.0f / a.Gain[1])));
        Sleep(1000);
    }
    return false;
}

}  // namespace

void PrintOreMarks(const SHOT& shot)
{
    for (const MARK& m : Rocks(shot))
        std::printf("crystal %.0f %.0f %.0fx%.0f\n", m.X, m.Y, m.Width, m.Height);
    for (const MARK& m : OreMarks(shot))
        std::printf("green %.0f %.0f %.0fx%.0f %d\n", m.X, m.Y, m.Width, m.Height, m.Count);
    for (const MARK& m : CloudMarks(shot))
        std::printf("yellow %.0f %.0f %.0fx%.0f %d\n", m.X, m.Y, m.Width, m.Height, m.Count);
}

int CollectOre(XPILOT& p, int pieces)
{
    XSESSION& x = p.X();
    // The free ship's gun is selected on boarding; Tab steps to the chipper, the next weapon of
    // the rack (the selector at the upper right shows it).
    const SHOT gun = x.Grab();
    Hold(x, "Tab", 40, 1500);
    if (Changed(gun, x.Grab(), 600.0f, 440.0f, 110.0f, 110.0f) < 0.05f)
        return Fail(p, "Tab did not change the weapon shown");
    p.Keep("chipper-selected");
    const long long t = Now();
    // The pointer to the middle while the dock holds the ship (it turns nothing there): the
    // turns that follow have the screen's width either way.
    {
        const BOX w = x.WindowBox();
        x.MoveTo(w.X + w.W / 2, w.Y + w.H / 2);
        Sleep(300);
    }
    // Out of the dock at a quarter throttle (10 units a second) and on until the field is some
    // 250 units off, stopped and turned round to the station: the field's arc (100-200 units
    // from the station's middle) then shows in the view round it.
    Hold(x, "w", 250, 22000);
    Hold(x, "d", 30, 1500);
    AIM aim;
    if (!FaceStation(x, aim))
        return Fail(p, "the station was not found again");
    std::printf("x11-traveller: the station ahead (%lld s)\n", (Now() - t) / 1000);
    p.Keep("station-ahead");
    int collected = 0;
    for (int attempt = 0; attempt < 8 && collected < pieces; ++attempt) {
        // An ore rock's box: in view, or looked for round the ship.
        std::vector<MARK> seen = Rocks(x.Grab());
        const MARK* m = NearestMark(seen, 0.0f, 0.0f, 1e9f, 60.0f);
        // A sweep of the pointer: right in steps, a row up, back left, a row down, right.
        constexpr int kSweep[][2] = {{100, 0},  {100, 0},  {100, 0},  {0, -120}, {-100, 0}, {-100, 0},
                                     {-100, 0}, {-100, 0}, {-100, 0}, {-100, 0}, {0, 240},  {100, 0},
                                     {100, 0},  {100, 0},  {100, 0},  {100, 0},  {100, 0},  {-300, -120}};
        for (const auto& step : kSweep) {
            if (m)
                break;
            Move(x, step[0], step[1]);
            Sleep(900);
            if (std::getenv("ORE_TRACE"))
                p.Keep("sweep");
            for (int look = 0; look < 2 && !m; ++look) {
                seen = Rocks(x.Grab());
                m = NearestMark(seen, 0.0f, 0.0f, 1e9f, 60.0f);
                Sleep(150);
            }
        }
        if (!m)
            return Fail(p, "no ore crystal came into sight");
        float mx = m->X, my = m->Y;
        std::printf("x11-traveller: an ore crystal at %.0f %.0f (%lld s)\n", mx, my, (Now() - t) / 1000);
        if (!Centre(x, aim, Rocks, 80.0f, &mx, &my, 0.0f, 0.0f, 12.0f, 12)) {
            std::printf("x11-traveller: the crystal could not be brought ahead\n");
            continue;
        }
        std::printf("x11-traveller: the crystal ahead; gains %.1f %.1f (%lld s)\n", aim.Gain[0], aim.Gain[1],
                    (Now() - t) / 1000);
        p.Keep("rock-ahead");
        // On at a quarter throttle, held on the crystal, the chipper fired whenever it has
        // reloaded once the crystal shows 18 pixels or more across (some 80 units off: the shot
        // flies 25 units a second on the ship's own speed); into the cloud of a chip (its yellow
        // box) until the HUD says "Collected".
        Hold(x, "w", 250, 0);
        long long fired = 0;
        bool chipped = false, got = false;
        float cx = 0, cy = 0;
        for (const long long end = Now() + 90000; Now() < end && !got;) {
            const SHOT s = x.Grab();
            if (SaysCollected(s)) {
                got = true;
                break;
            }
            const std::vector<MARK> clouds = CloudMarks(s);
            if (!clouds.empty()) {
                if (!chipped) {
                    std::printf("x11-traveller: chipped (%lld s)\n", (Now() - t) / 1000);
                    p.Keep("chipped");
                    cx = clouds.front().X;
                    cy = clouds.front().Y;
                }
                chipped = true;
                Centre(x, aim, CloudMarks, 1e9f, &cx, &cy, 0.0f, 0.0f, 25.0f, 1);
                continue;
            }
            if (chipped) {
                Sleep(150);  // the box blinks
                continue;
            }
            const std::vector<MARK> rocks = Rocks(s);
            const MARK* r = NearestMark(rocks, mx, my, 120.0f, 400.0f);
            if (!r) {
                std::printf("x11-traveller: the rock was lost on the way\n");
                break;
            }
            mx = r->X;
            my = r->Y;
            const int across = CrystalPixels(s, *r);
            std::printf("x11-traveller: crystal %d pixels across at %.0f %.0f\n", across, mx, my);
            if (across >= 18 && Now() - fired > 10500) {
                Hold(x, "space", 60, 0);
                fired = Now();
                std::printf("x11-traveller: fired with the crystal at %.0f %.0f\n", mx, my);
                p.Keep("fired");
            }
            if (std::fabs(mx) > 8.0f || std::fabs(my) > 8.0f)
                Centre(x, aim, Rocks, 400.0f, &mx, &my, 0.0f, 0.0f, 8.0f, 1);
            else
                Sleep(200);
        }
        if (got) {
            ++collected;
            p.Keep("collected");
            std::printf("x11-traveller: collected (%lld s)\n", (Now() - t) / 1000);
        }
        Hold(x, "d", 30, 1500);
    }
    if (collected < pieces)
        return Fail(p, "no ore was collected");
    return 0;
}

}  // namespace xplay
