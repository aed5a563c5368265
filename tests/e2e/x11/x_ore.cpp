#include "tests/e2e/x11/x_ore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace xplay {
namespace {

/// The view the marks are looked for in: clear of the HUD's corner instruments and gauges.
constexpr float kMarkX = 515.0f, kMarkTop = 370.0f, kMarkBottom = -330.0f;
/// An ore rock's box, in frame units across (52 drawn; ships' boxes 78, the station's green
/// lights and the HUD's smaller).
constexpr float kRockMarkLeast = 40.0f, kRockMarkMost = 70.0f;

/// The HUD's green (the ore rocks' and ships' boxes, drawn see-through): also over the
/// reticle's greyish blue (40, 76, 102), where a box shows some (55, 125, 124).
bool IsMarkGreen(RGB c)
{
    return c.G > 50 && c.G > c.R + 35 && c.G + 10 > c.B;
}

/// The chipped ore cloud's yellow box.
bool IsCloudYellow(RGB c)
{
    return c.R > 150 && c.G > 120 && c.G * 10 > c.R * 7 && c.B + 80 < c.G;
}

/// Cells of `cell` pixels with `least` or more pixels of the colour, joined within `join` frame
/// units into boxes; a box spans its pixels of the colour.
template <class TEST>
std::vector<MARK> Marks(const SHOT& s, TEST test, float join, int cell = 6, int least = 3)
{
    struct CELL {
        float X = 0, Y = 0;   // middle, frame units
        int X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;  // its pixels of the colour
        int Count = 0;
    };
    std::vector<CELL> cells;
    int l = 0, t = 0, r = 0, b = 0;
    s.FramePixel(-kMarkX, kMarkTop, &l, &t);
    s.FramePixel(kMarkX, kMarkBottom, &r, &b);
    for (int cy = t; cy + cell <= b; cy += cell)
        for (int cx = l; cx + cell <= r; cx += cell) {
            CELL c{0, 0, cx + cell, cx, cy + cell, cy, 0};
            for (int py = cy; py < cy + cell; ++py)
                for (int px = cx; px < cx + cell; ++px)
                    if (test(s.At(px, py))) {
                        ++c.Count;
                        c.X0 = std::min(c.X0, px);
                        c.X1 = std::max(c.X1, px);
                        c.Y0 = std::min(c.Y0, py);
                        c.Y1 = std::max(c.Y1, py);
                    }
            if (c.Count < least)
                continue;
            s.PixelFrame(float(cx) + float(cell) / 2, float(cy) + float(cell) / 2, &c.X, &c.Y);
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
        int x0 = cells[i].X0, x1 = cells[i].X1, y0 = cells[i].Y0, y1 = cells[i].Y1;
        MARK m;
        for (const std::size_t k : members) {
            x0 = std::min(x0, cells[k].X0);
            x1 = std::max(x1, cells[k].X1);
            y0 = std::min(y0, cells[k].Y0);
            y1 = std::max(y1, cells[k].Y1);
            m.Count += cells[k].Count;
        }
        s.PixelFrame((float(x0) + float(x1) + 1.0f) / 2, (float(y0) + float(y1) + 1.0f) / 2, &m.X, &m.Y);
        m.Width = float(x1 - x0 + 1) / s.Scale();
        m.Height = float(y1 - y0 + 1) / s.Scale();
        marks.push_back(m);
    }
    return marks;
}

/// The smallest box holding both marks.
MARK Union(const MARK& a, const MARK& b)
{
    const float l = std::min(a.X - a.Width / 2, b.X - b.Width / 2), r = std::max(a.X + a.Width / 2, b.X + b.Width / 2);
    const float d = std::min(a.Y - a.Height / 2, b.Y - b.Height / 2), u = std::max(a.Y + a.Height / 2, b.Y + b.Height / 2);
    return MARK{(l + r) / 2, (d + u) / 2, r - l, u - d, a.Count + b.Count};
}

}  // namespace

std::vector<MARK> OreMarks(const SHOT& shot)
{
    // Neighbouring cells only: a wider join takes in the locator's diamond beside a box in the
    // middle of the view. Pieces of one box (its lines broken where the reticle is drawn over
    // them) are then put together while together they are no bigger than a box.
    std::vector<MARK> marks = Marks(shot, IsMarkGreen, 10.0f);
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < marks.size() && !joined; ++i)
            for (std::size_t j = i + 1; j < marks.size() && !joined; ++j) {
                const MARK u = Union(marks[i], marks[j]);
                if (u.Width <= kRockMarkMost && u.Height <= kRockMarkMost) {
                    marks[i] = u;
                    marks.erase(marks.begin() + std::ptrdiff_t(j));
                    joined = true;
                }
            }
    }
    // Of a rock's size, and not the locator that rides a ring round the reticle towards the
    // station.
    std::erase_if(marks, [](const MARK& m) {
        const float r = std::hypot(m.X, m.Y);
        return m.Width < kRockMarkLeast || m.Height < kRockMarkLeast || m.Width > kRockMarkMost ||
               m.Height > kRockMarkMost || (r > 82.0f && r < 96.0f);
    });
    return marks;
}

std::vector<MARK> CloudMarks(const SHOT& shot)
{
    std::vector<MARK> marks = Marks(shot, IsCloudYellow, 16.0f);
    // A box, not a line of the HUD's text; and the cloud's (a ring or a cross blinking in it,
    // either of full yellow), not a ship's (a yellow box too, the middle of its triangle pale).
    std::erase_if(marks, [&](const MARK& m) {
        if (m.Width < 70.0f || m.Height < 70.0f || m.Width > 2.0f * m.Height || m.Height > 2.0f * m.Width)
            return true;
        int cx = 0, cy = 0, filled = 0;  // pale pixels in the middle
        shot.FramePixel(m.X, m.Y, &cx, &cy);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (const RGB c = shot.At(cx + dx, cy + dy); c.R > 150 && c.G > 150 && c.B > 120)
                    ++filled;
        return filled > 8;
    });
    return marks;
}

namespace {

bool Tracing()
{
    return std::getenv("ORE_TRACE") != nullptr;
}

int Fail(XPILOT& p, const char* what)
{
    std::printf("x11-traveller: %s\n", what);
    p.Keep("ore-failed");
    return 1;
}

/// The ship turned by the captured pointer: each frame's motion is one push of the turn (the
/// arrow keys push four times as hard for as long as they are held, a tap for a whole frame
/// however slow), and the turn dies out in under a second. Frame units the view moves per pixel,
/// signed, learnt from the moves made.
struct AIM {
    float Gain[2] = {-8.0f, 6.0f};  // as first seen: the view goes against the pointer across, with it up
};

/// The pointer moved by (dx, dy) pixels in steps the game takes one at a time; near the screen's
/// edge it is put back in the middle as a program puts it (a warp moves no device: no turn).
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

/// The box nearest (x, y) within `reach`.
const MARK* NearestMark(const std::vector<MARK>& marks, float x, float y, float reach)
{
    const MARK* best = nullptr;
    for (const MARK& m : marks)
        if (std::hypot(m.X - x, m.Y - y) < reach &&
            (!best || std::hypot(m.X - x, m.Y - y) < std::hypot(best->X - x, best->Y - y)))
            best = &m;
    return best;
}

/// What is followed: the box found by `find` nearest where it was last seen.
using FIND = std::vector<MARK> (*)(const SHOT&);

/// The ship's HUD says "Collected", the ore's colour and its kind on its lower line (20-25
/// characters; "Already Collected" is longer).
bool SaysCollected(const SHOT& s)
{
    const int cells = Look(s).LowerCells;
    return cells >= 20 && cells <= 26;
}

/// Waits between looks at a blinking box, uneven: the boxes blink four times a second, and a
/// look takes some tenths of a second itself, so even steps could meet only its dark half.
constexpr int kLookApart[4] = {90, 160, 55, 125};

/// Up to `looks` looks 55-160 ms apart for the box `find` shows nearest (*mx, *my) within `reach`
/// (the boxes blink); its place in (*mx, *my). False when none showed.
bool Spot(XSESSION& x, FIND find, float reach, float* mx, float* my, int looks = 3)
{
    for (int look = 0; look < looks; ++look) {
        if (look)
            Sleep(kLookApart[look % 4]);
        const std::vector<MARK> seen = find(x.Grab());
        if (const MARK* m = NearestMark(seen, *mx, *my, reach)) {
            *mx = m->X;
            *my = m->Y;
            return true;
        }
    }
    return false;
}

/// Turns the ship with the pointer until the box `find` shows nearest (*mx, *my) is within
/// `tolerance` of (aimX, aimY); its last place in (*mx, *my). False when it is lost or not
/// brought there in `tries` moves.
bool Centre(XSESSION& x, AIM& a, FIND find, float* mx, float* my, float aimX, float aimY, float tolerance, int tries)
{
    if (!Spot(x, find, 150.0f, mx, my, 6))
        return false;
    for (int i = 0; i < tries; ++i) {
        const float at[2] = {*mx, *my};
        const float off[2] = {aimX - at[0], aimY - at[1]};
        if (std::fabs(off[0]) < tolerance && std::fabs(off[1]) < tolerance)
            return true;
        int px[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            if (std::fabs(off[k]) < tolerance * 0.6f)
                continue;
            px[k] = int(std::lround(off[k] / a.Gain[k] * 0.8f));
            if (px[k] == 0)
                px[k] = (off[k] > 0) == (a.Gain[k] > 0) ? 1 : -1;
            px[k] = std::clamp(px[k], -80, 80);
        }
        if (Tracing())
            std::printf("centre: at %.0f %.0f for %.0f %.0f, moving %d %d (gains %.1f %.1f)\n", at[0], at[1], aimX, aimY,
                        px[0], px[1], a.Gain[0], a.Gain[1]);
        Move(x, px[0], px[1]);
        Sleep(900);
        // Looked for where the move should have brought it.
        *mx = at[0] + float(px[0]) * a.Gain[0];
        *my = at[1] + float(px[1]) * a.Gain[1];
        const float reach = 150.0f + 0.5f * std::hypot(*mx - at[0], *my - at[1]);
        if (!Spot(x, find, reach, mx, my, 6)) {
            // Perhaps on the locator's ring (left out): a third of the move more.
            const int more[2] = {px[0] / 3, px[1] / 3};
            if (!more[0] && !more[1])
                return false;
            Move(x, more[0], more[1]);
            Sleep(900);
            *mx += float(more[0]) * a.Gain[0];
            *my += float(more[1]) * a.Gain[1];
            if (!Spot(x, find, reach, mx, my, 6))
                return false;
            continue;
        }
        // Learnt from moves of some pixels that went the way expected (large moves turn the ship
        // less per pixel: its turn has a top speed).
        const float moved[2] = {*mx - at[0], *my - at[1]};
        for (int k = 0; k < 2; ++k) {
            const float g = std::abs(px[k]) >= 2 ? moved[k] / float(px[k]) : 0.0f;
            if (std::abs(px[k]) <= 30 && (g > 0) == (a.Gain[k] > 0) && std::fabs(g) > 2.0f && std::fabs(g) < 12.0f)
                a.Gain[k] = 0.5f * (a.Gain[k] + g);
        }
    }
    return std::fabs(aimX - *mx) < tolerance && std::fabs(aimY - *my) < tolerance;
}

/// Up to four looks 150 ms apart for an ore rock's box, the one farthest from the lit station
/// where that shows (over the station's blue a box does not show as green), else the one
/// nearest the view's middle; its place in (*mx, *my).
bool PickRock(XSESSION& x, float* mx, float* my)
{
    for (int look = 0; look < 4; ++look) {
        if (look)
            Sleep(150);
        const SHOT s = x.Grab();
        const std::vector<MARK> marks = OreMarks(s);
        if (marks.empty())
            continue;
        const SIGHT sight = Look(s);
        const bool station = sight.Station > 0.0005f;
        const auto score = [&](const MARK& m) {
            return station ? -std::hypot(m.X - sight.StationX, m.Y - sight.StationY) : std::hypot(m.X, m.Y);
        };
        const MARK* best = &marks.front();
        for (const MARK& m : marks)
            if (score(m) < score(*best))
                best = &m;
        *mx = best->X;
        *my = best->Y;
        return true;
    }
    return false;
}

/// Turns the ship round with an arrow key held, looking all the while, in circles at the level
/// it flies and tilted up and down, until an ore rock's box shows; the turn let go and, where it
/// carried the box out of the view, turned back. The box's place in (*mx, *my).
bool SearchRock(XSESSION& x, float* mx, float* my)
{
    for (int row = 0; row < 4; ++row) {
        if (!TurnRoundUntil(x, row, [&] { return !OreMarks(x.Grab()).empty(); }, 100))
            continue;
        Sleep(1500);
        for (int back = 0; back < 4; ++back) {
            if (PickRock(x, mx, my))
                return true;
            Hold(x, "Left", 350, 1500);
        }
    }
    return false;
}

/// How the rock's box nearest (*mx, *my) shows over eight looks in some 2 s: -1 not at all, 0
/// blinking (the rock 40 to 120 units off), 1 steady (nearer or farther). Its place in (*mx, *my).
/// One look that missed it is not a blink: the reticle's lines drawn over the box can hide it
/// from a look (a rock still far off taken as within 120 units was shot at from out of range).
int BoxShows(XSESSION& x, float* mx, float* my)
{
    int seen = 0;
    for (int look = 0; look < 8; ++look) {
        if (look)
            Sleep(kLookApart[look % 4]);
        seen += Spot(x, OreMarks, 150.0f, mx, my, 1) ? 1 : 0;
    }
    if (Tracing())
        std::printf("box at %.0f %.0f in %d of 8 looks\n", *mx, *my, seen);
    return seen == 0 ? -1 : seen >= 7 ? 1 : 0;
}

/// Whether a chip's cloud shows (its yellow box blinks: up to `looks` looks); its place in
/// (*cx, *cy).
bool CloudSeen(XSESSION& x, float* cx, float* cy, int looks)
{
    *cx = 0.0f;
    *cy = 0.0f;
    return Spot(x, CloudMarks, 1e9f, cx, cy, looks);
}

/// After a chip: on into its cloud (the yellow box nearest (cx, cy)), held ahead, until the HUD
/// says "Collected" (the cloud hands its ore over within 10 units and is gone 10 s after the
/// chip); then stopped. The chip pushes the cloud off the rock's face, often aside: the ship goes
/// on only while the cloud is near the middle of the view, its throttle closed while the turn
/// brings it back (flown on, a cloud aside slips out of the view as the ship nears it).
bool Chase(XPILOT& p, AIM& a, float cx, float cy, long long t)
{
    XSESSION& x = p.X();
    std::printf("x11-traveller: chipped; its cloud at %.0f %.0f (%lld s)\n", cx, cy, (Now() - t) / 1000);
    p.Keep("chipped");
    // From a standstill: W held 0.65 s, some 26 units a second.
    bool going = false;
    const auto go = [&](float off) {
        if (!going && off < 45.0f) {
            Hold(x, "w", 650, 0);
            going = true;
        } else if (going && off > 110.0f) {
            Hold(x, "d", 30, 0);
            going = false;
        }
    };
    go(std::hypot(cx, cy));
    bool got = false;
    for (const long long end = Now() + 11000; Now() < end && !got;) {
        const SHOT s = x.Grab();
        got = SaysCollected(s);
        const std::vector<MARK> clouds = got ? std::vector<MARK>() : CloudMarks(s);
        const MARK* c = NearestMark(clouds, cx, cy, 500.0f);
        if (!c) {
            Sleep(100);  // the box blinks
            continue;
        }
        cx = c->X;
        cy = c->Y;
        if (Tracing())
            std::printf("cloud at %.0f %.0f%s\n", cx, cy, going ? " going" : "");
        if (std::fabs(cx) > 30.0f || std::fabs(cy) > 30.0f)
            Move(x, int(std::lround(-cx / a.Gain[0] * 0.8f)), int(std::lround(-cy / a.Gain[1] * 0.8f)));
        go(std::hypot(cx, cy));
        Sleep(150);
    }
    Hold(x, "d", 30, 1500);
    if (!got)
        std::printf("x11-traveller: the cloud was not reached in its time\n");
    return got;
}

/// Where a rock's box is held while the ship flies at it: in a corner of the reticle, off its
/// cross, whose translucent blue drawn over the box's lines turns them from green (a box held
/// on the cross went unseen from 100 units in, and the approach was taken for ended).
constexpr float kAheadX = 40.0f, kAheadY = 45.0f;

/// Towards the rock whose box is at (*mx, *my), held ahead, at a quarter throttle (10 units a
/// second) until some 50-65 units off: the box, steady from afar, blinks from 120 units (steady
/// again nearer than 40); the ship goes on 5.5 s from the first blink seen, first backed off
/// till the box is steady where it blinked already. False when the box was lost.
bool Approach(XPILOT& p, AIM& a, float* mx, float* my, long long t)
{
    XSESSION& x = p.X();
    int shows = BoxShows(x, mx, my);
    if (shows == 0) {
        Hold(x, "s", 250, 0);
        for (const long long end = Now() + 15000; shows == 0 && Now() < end;)
            shows = BoxShows(x, mx, my);
        Hold(x, "d", 30, 1500);
        std::printf("x11-traveller: backed off beyond 120 units (%lld s)\n", (Now() - t) / 1000);
        if (shows != 1 || !Centre(x, a, OreMarks, mx, my, kAheadX, kAheadY, 15.0f, 4))
            return false;
    }
    Hold(x, "w", 250, 0);
    long long blinking = 0;
    for (int unseen = 0; unseen < 3;) {
        shows = BoxShows(x, mx, my);
        if (shows < 0 && blinking && std::fabs(*mx - kAheadX) < 40.0f && std::fabs(*my - kAheadY) < 40.0f) {
            // Its box gone ahead, some way within 120 units: backed off till it shows again.
            if (Tracing())
                p.Keep("box-gone");
            Hold(x, "d", 30, 0);
            Hold(x, "s", 250, 0);
            for (const long long end = Now() + 8000; shows < 0 && Now() < end;)
                shows = BoxShows(x, mx, my);
            Hold(x, "d", 30, 1500);
            std::printf("x11-traveller: the box gone ahead; backed off (%lld s)\n", (Now() - t) / 1000);
            return shows >= 0 || Spot(x, OreMarks, 150.0f, mx, my, 8);
        }
        if (shows < 0) {
            if (Tracing())
                p.Keep("box-unseen");
            ++unseen;
            continue;
        }
        unseen = 0;
        if (shows == 0 && !blinking) {
            blinking = Now();
            std::printf("x11-traveller: within 120 units of the rock (%lld s)\n", (Now() - t) / 1000);
        }
        if (blinking && (shows == 1 || Now() - blinking > 5500)) {
            Hold(x, "d", 30, 1500);
            std::printf("x11-traveller: stopped some 50-65 units from the rock (%lld s)\n", (Now() - t) / 1000);
            return true;
        }
        if (std::fabs(*mx - kAheadX) > 15.0f || std::fabs(*my - kAheadY) > 15.0f)
            Centre(x, a, OreMarks, mx, my, kAheadX, kAheadY, 15.0f, 1);
    }
    Hold(x, "d", 30, 1500);
    std::printf("x11-traveller: the rock's box was lost\n");
    return false;
}

/// The chipper's shots so far this leg, and the game time (XSESSION::GameWaited) at the last:
/// the muzzles take turns whichever attempt fired, and a shot within the reload is not fired
/// at all (nor does it turn the muzzles).
struct CHIPPER {
    int Shots = 0;
    long long FiredAt = 0;
};

/// Fires the chipper at the rock whose box is at (*mx, *my), some 50-65 units ahead, up to four
/// times (reloaded in 10 s of the game's time), its cloud chased when one shows. A shot leaves a
/// muzzle 1.5 units to one side of the nose and 0.15 below it, turned 0.5 degrees inwards (the
/// sides take turns, the left in the view first), so some 57 units on it passes 1.0 unit to that
/// side: seen from the nose (the view's focal length is 866 frame units) 15 frame units aside
/// and 2.5 low. The rock strikes within 1.1 units of its middle (16 frame units there), so the
/// box is held at that spot, within 5 units.
bool Shoot(XPILOT& p, AIM& a, CHIPPER& gun, float* mx, float* my, long long t)
{
    XSESSION& x = p.X();
    constexpr float kAside = 15.0f, kLow = -2.5f, kTolerance = 5.0f;
    constexpr long long kReloadMs = 10500;
    for (int shot = 0; shot < 4; ++shot) {
        const float aimX = gun.Shots % 2 == 0 ? -kAside : kAside;
        // Aimed again where the box hid a while; fired where it was last seen near the aim, when
        // it hides still.
        bool aimed = Centre(x, a, OreMarks, mx, my, aimX, kLow, kTolerance, 8);
        for (int again = 0; !aimed && again < 2 && Spot(x, OreMarks, 150.0f, mx, my, 12); ++again)
            aimed = Centre(x, a, OreMarks, mx, my, aimX, kLow, kTolerance, 6);
        if (!aimed && (std::fabs(*mx - aimX) > 2 * kTolerance || std::fabs(*my - kLow) > 2 * kTolerance))
            break;
        // The game time waited through is the least that passed: enough of it, the chipper is
        // loaded.
        if (const long long since = x.GameWaited() - gun.FiredAt; gun.Shots > 0 && since < kReloadMs)
            Sleep(int(kReloadMs - since));
        Hold(x, "space", 60, 0);
        gun.FiredAt = x.GameWaited();
        ++gun.Shots;
        std::printf("x11-traveller: fired from the %s muzzle with the rock's box at %.0f %.0f (%lld s)\n",
                    aimX < 0 ? "left" : "right", *mx, *my, (Now() - t) / 1000);
        p.Keep("fired");
        float cx = 0.0f, cy = 0.0f;
        if (CloudSeen(x, &cx, &cy, 25))
            return Chase(p, a, cx, cy, t);
    }
    std::printf("x11-traveller: no chip\n");
    return false;
}

}  // namespace

void PrintOreMarks(const SHOT& shot)
{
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
    // The cockpit hidden (F4) for the whole view.
    const SHOT cockpit = x.Grab();
    Hold(x, "F4", 40, 1000);
    if (Changed(cockpit, x.Grab(), 0.0f, -380.0f, 900.0f, 180.0f) < 0.2f)
        return Fail(p, "F4 did not hide the cockpit");
    // The pointer to the middle while the dock holds the ship (it turns nothing there): the
    // moves that follow have half the screen either way.
    const BOX w = x.WindowBox();
    x.MoveTo(w.X + w.W / 2, w.Y + w.H / 2);
    Sleep(300);
    const long long t = Now();
    // Out of the dock at a quarter throttle and a way on, clear of the station, stopped.
    Hold(x, "w", 250, 8000);
    Hold(x, "d", 30, 1500);
    AIM aim;
    CHIPPER chipper;
    int collected = 0;
    for (int attempt = 0; attempt < 10 && collected < pieces; ++attempt) {
        float mx = 0.0f, my = 0.0f;
        if (!PickRock(x, &mx, &my) && !SearchRock(x, &mx, &my))
            return Fail(p, "no ore rock's box came into sight");
        std::printf("x11-traveller: an ore rock's box at %.0f %.0f (%lld s)\n", mx, my, (Now() - t) / 1000);
        // Lost on the way, the box is looked for again from where the turn brought it. A box on
        // the reticle's cross may not show as green at all: turned off it by the gains, blind.
        const float seenX = mx, seenY = my;
        bool ahead = Centre(x, aim, OreMarks, &mx, &my, kAheadX, kAheadY, 15.0f, 12);
        if (!ahead && std::hypot(seenX, seenY) < 60.0f) {
            Move(x, int(std::lround((kAheadX - seenX) / aim.Gain[0])), int(std::lround((kAheadY - seenY) / aim.Gain[1])));
            Sleep(900);
            mx = kAheadX;
            my = kAheadY;
            ahead = Centre(x, aim, OreMarks, &mx, &my, kAheadX, kAheadY, 15.0f, 12);
            std::printf("x11-traveller: turned off the cross blind; the rock %s\n", ahead ? "ahead" : "still lost");
        }
        if (!ahead) {
            std::printf("x11-traveller: the rock could not be brought ahead\n");
            continue;
        }
        std::printf("x11-traveller: the rock ahead; gains %.1f %.1f (%lld s)\n", aim.Gain[0], aim.Gain[1], (Now() - t) / 1000);
        p.Keep("rock-ahead");
        if (Approach(p, aim, &mx, &my, t) && Shoot(p, aim, chipper, &mx, &my, t)) {
            ++collected;
            p.Keep("collected");
            std::printf("x11-traveller: collected (%lld s)\n", (Now() - t) / 1000);
        } else {
            // Backed off, to try again from farther (its box hides some way within 120 units).
            Hold(x, "s", 250, 3000);
            Hold(x, "d", 30, 1500);
        }
    }
    if (collected < pieces)
        return Fail(p, "no ore was collected");
    return 0;
}

}  // namespace xplay
