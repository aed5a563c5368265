#include "tests/e2e/x11/x_ore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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
    // Joined across the reticle's lines drawn over a box (not two boxes side by side).
    std::vector<MARK> marks = Marks(shot, IsMarkGreen, 16.0f);
    // Of a rock's size, and not the locator that rides a ring round the reticle towards the
    // station.
    std::erase_if(marks, [](const MARK& m) {
        const float r = std::hypot(m.X, m.Y);
        return m.Width < kRockMarkLeast || m.Height < kRockMarkLeast || m.Width > kRockMarkMost ||
               m.Height > kRockMarkMost || (r > 76.0f && r < 104.0f);
    });
    return marks;
}

std::vector<MARK> CloudMarks(const SHOT& shot)
{
    std::vector<MARK> marks = Marks(shot, IsCloudYellow, 16.0f);
    // A box, not a line of the HUD's text.
    std::erase_if(marks, [](const MARK& m) {
        return m.Width < 70.0f || m.Height < 70.0f || m.Width > 2.0f * m.Height || m.Height > 2.0f * m.Width;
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

void Hold(XSESSION& x, const char* key, int ms, int settle)
{
    x.KeyDown(key);
    Sleep(ms);
    x.KeyUp(key);
    Sleep(settle);
}

/// The ship turned by the arrow keys: a hold spins it up, and once let go the spin dies out in
/// some 0.5 s; in all the view turns by an angle that grows with the hold. Frame units the view
/// moves per millisecond held, learnt from the holds made, across and up, and which way Up moves
/// it (Right moves it left).
struct AIM {
    float Gain[2] = {0.4f, 0.4f};
    int UpSign = -1;  // +1: Up raises what is seen; -1: lowers it (as first seen)
};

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

/// Up to `looks` looks 150 ms apart for the box `find` shows nearest (*mx, *my) within `reach`
/// (the boxes blink); its place in (*mx, *my). False when none showed.
bool Spot(XSESSION& x, FIND find, float reach, float* mx, float* my, int looks = 3)
{
    for (int look = 0; look < looks; ++look) {
        if (look)
            Sleep(150);
        const std::vector<MARK> seen = find(x.Grab());
        if (const MARK* m = NearestMark(seen, *mx, *my, reach)) {
            *mx = m->X;
            *my = m->Y;
            return true;
        }
    }
    return false;
}

/// Holds `across` (Left or Right) for `msAcross` and `up` (Up or Down) for `msUp` at once, then
/// waits `settle` (1300 ms: till the turn has died out).
void Turn(XSESSION& x, const char* across, int msAcross, const char* up, int msUp, int settle)
{
    if (msAcross)
        x.KeyDown(across);
    if (msUp)
        x.KeyDown(up);
    const int first = std::min(msAcross ? msAcross : msUp, msUp ? msUp : msAcross);
    Sleep(first);
    if (msAcross == first)
        x.KeyUp(across);
    if (msUp == first)
        x.KeyUp(up);
    Sleep(std::max(msAcross, msUp) - first);
    if (msAcross > first)
        x.KeyUp(across);
    if (msUp > first)
        x.KeyUp(up);
    Sleep(settle);
}

/// Turns the ship until the box `find` shows nearest (*mx, *my) is within `tolerance` of the
/// view's middle; its last place in (*mx, *my). False when it is lost.
bool Centre(XSESSION& x, AIM& a, FIND find, float* mx, float* my, float tolerance, int tries)
{
    if (!Spot(x, find, 100.0f, mx, my))
        return false;
    for (int i = 0; i < tries; ++i) {
        const float at[2] = {*mx, *my};
        if (std::fabs(at[0]) < tolerance && std::fabs(at[1]) < tolerance)
            return true;
        int ms[2] = {0, 0};
        for (int k = 0; k < 2; ++k)
            if (std::fabs(at[k]) >= tolerance * 0.6f)
                ms[k] = std::clamp(int(std::fabs(at[k]) / a.Gain[k] * 0.8f), 20, 900);
        const char* across = at[0] > 0 ? "Right" : "Left";
        const char* up = (at[1] > 0) == (a.UpSign > 0) ? "Down" : "Up";
        if (Tracing())
            std::printf("centre: at %.0f %.0f, %s %d ms, %s %d ms (gains %.2f %.2f)\n", at[0], at[1], across, ms[0], up,
                        ms[1], a.Gain[0], a.Gain[1]);
        Turn(x, across, ms[0], up, ms[1], 1300);
        // Looked for where the turn should have brought it.
        *mx = ms[0] ? at[0] * 0.2f : at[0];
        *my = ms[1] ? at[1] * 0.2f : at[1];
        if (!Spot(x, find, 150.0f, mx, my))
            return false;
        const float moved[2] = {std::fabs(*mx - at[0]), std::fabs(*my - at[1])};
        if (ms[1] >= 60 && moved[1] > 15.0f)
            a.UpSign = (std::string(up) == "Down") == (*my < at[1]) ? 1 : -1;
        for (int k = 0; k < 2; ++k)
            if (ms[k] >= 60 && moved[k] > 15.0f)
                a.Gain[k] = std::clamp(0.5f * a.Gain[k] + 0.5f * moved[k] / float(ms[k]), 0.05f, 3.0f);
    }
    return std::fabs(*mx) < tolerance && std::fabs(*my) < tolerance;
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
    // The tilt before each circle (Up, then Down twice as far, ...) and the circle's length: a
    // held key turns the ship round in some 14 s.
    constexpr int kTilts[4] = {0, 1500, -3000, 4500};
    constexpr int kCircle = 17000;
    for (int row = 0; row < 4; ++row) {
        if (row > 0)
            Hold(x, kTilts[row] > 0 ? "Up" : "Down", std::abs(kTilts[row]), 2000);
        x.KeyDown("Right");
        bool seen = false;
        for (const long long end = Now() + kCircle; Now() < end && !seen; Sleep(100)) {
            *mx = 0.0f;
            *my = 0.0f;
            seen = Spot(x, OreMarks, 1e9f, mx, my, 1);
        }
        x.KeyUp("Right");
        if (!seen)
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

/// How the rock's box nearest (*mx, *my) shows over eight looks in some 1.2 s: -1 not at all, 0
/// blinking (the rock 40 to 120 units off), 1 steady (nearer or farther). Its place in (*mx, *my).
int BoxShows(XSESSION& x, float* mx, float* my)
{
    int seen = 0;
    for (int look = 0; look < 8; ++look) {
        if (look)
            Sleep(100);
        seen += Spot(x, OreMarks, 150.0f, mx, my, 1) ? 1 : 0;
    }
    if (Tracing())
        std::printf("box at %.0f %.0f in %d of 8 looks\n", *mx, *my, seen);
    return seen == 0 ? -1 : seen == 8 ? 1 : 0;
}

/// After a chip: on into its cloud (the yellow box nearest (cx, cy)), held ahead, until the HUD
/// says "Collected" (the cloud hands its ore over within 10 units and is gone 10 s after the
/// chip, drifting off the rock meanwhile); then stopped.
bool Chase(XPILOT& p, AIM& a, float cx, float cy, long long t)
{
    XSESSION& x = p.X();
    std::printf("x11-traveller: chipped; its cloud at %.0f %.0f (%lld s)\n", cx, cy, (Now() - t) / 1000);
    p.Keep("chipped");
    // Faster: W held 0.4 s more (16 units a second from a standstill, 26 from a quarter).
    Hold(x, "w", 400, 0);
    bool got = false;
    for (const long long end = Now() + 11000; Now() < end && !got;) {
        const SHOT s = x.Grab();
        got = SaysCollected(s);
        const std::vector<MARK> clouds = CloudMarks(s);
        const MARK* c = got ? nullptr : NearestMark(clouds, cx, cy, 500.0f);
        if (!c) {
            Sleep(100);  // the box blinks
            continue;
        }
        cx = c->X;
        cy = c->Y;
        if (std::fabs(cx) < 30.0f && std::fabs(cy) < 30.0f) {
            Sleep(100);
            continue;
        }
        const int ms[2] = {std::fabs(cx) < 30.0f ? 0 : std::clamp(int(std::fabs(cx) / a.Gain[0] * 0.8f), 20, 600),
                           std::fabs(cy) < 30.0f ? 0 : std::clamp(int(std::fabs(cy) / a.Gain[1] * 0.8f), 20, 600)};
        if (Tracing())
            std::printf("cloud at %.0f %.0f\n", cx, cy);
        Turn(x, cx > 0 ? "Right" : "Left", ms[0], (cy > 0) == (a.UpSign > 0) ? "Down" : "Up", ms[1], 300);
    }
    Hold(x, "d", 30, 1500);
    if (!got)
        std::printf("x11-traveller: the cloud was not reached in its time\n");
    return got;
}

/// Whether a chip's cloud shows (its yellow box blinks: up to `looks` looks); its place in
/// (*cx, *cy).
bool CloudSeen(XSESSION& x, float* cx, float* cy, int looks)
{
    *cx = 0.0f;
    *cy = 0.0f;
    return Spot(x, CloudMarks, 1e9f, cx, cy, looks);
}

/// Towards the rock whose box is at (*mx, *my), held ahead, at a quarter throttle (10 units a
/// second), the chipper fired on the way, its cloud chased when it chipped. The box, steady from
/// afar, blinks from 120 units and is steady again nearer than 40. The chipper is fired from
/// some 60 units (6 s on from the first blink): its shot flies beside the nose (from a muzzle
/// 1.5 units to a side, 0.5 degrees inwards), nearer to the middle the farther it goes, and the
/// crystal is 2.4 units across. Within 40 units (or 9 s on, or the box covered by the crystal)
/// the ship is stopped and fires again once loaded (in 10 s), backed off some 20 units before
/// each shot more (and first where the box was covered); three shots in all.
bool ChipOnTheWay(XPILOT& p, AIM& a, float* mx, float* my, long long t)
{
    XSESSION& x = p.X();
    Hold(x, "w", 250, 0);
    long long blinking = 0, fired = 0;
    int shots = 0, unseen = 0;
    float cx = 0.0f, cy = 0.0f;
    const auto fire = [&] {
        Sleep(int(std::max(0LL, fired + 10500 - Now())));
        Hold(x, "space", 60, 0);
        fired = Now();
        ++shots;
        std::printf("x11-traveller: fired with the rock's box at %.0f %.0f (%lld s)\n", *mx, *my, (Now() - t) / 1000);
        p.Keep("fired");
    };
    for (const long long end = Now() + 90000; Now() < end && unseen < 3;) {
        if (fired && Now() - fired < 5000 && CloudSeen(x, &cx, &cy, 1))
            return Chase(p, a, cx, cy, t);
        const int shows = BoxShows(x, mx, my);
        // Nearer, the crystal grows over its box (a box over the crystal's colour does not show
        // as green): a box ahead that no longer shows once it has blinked is near.
        const bool covered = shows < 0 && blinking && std::fabs(*mx) < 40.0f && std::fabs(*my) < 40.0f;
        if (covered && !fired)
            fire();
        if (shows < 0 && !covered) {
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
        if (blinking && (shows == 1 || covered || Now() - blinking > 9000)) {
            std::printf("x11-traveller: within some 40 units of the rock (%lld s)\n", (Now() - t) / 1000);
            if (fired && CloudSeen(x, &cx, &cy, 10))
                return Chase(p, a, cx, cy, t);
            Hold(x, "d", 30, 1500);
            for (bool back = covered; shots < 3; back = true) {
                if (back) {
                    Hold(x, "s", 250, 2000);
                    Hold(x, "d", 30, 1500);
                }
                if (!Centre(x, a, OreMarks, mx, my, 25.0f, 4) && !Spot(x, OreMarks, 100.0f, mx, my, 4))
                    break;
                fire();
                if (CloudSeen(x, &cx, &cy, 25))
                    return Chase(p, a, cx, cy, t);
            }
            std::printf("x11-traveller: %d shots and no chip\n", shots);
            return false;
        }
        if (std::fabs(*mx) > 20.0f || std::fabs(*my) > 20.0f)
            Centre(x, a, OreMarks, mx, my, 20.0f, 1);
        else if (blinking && !fired && Now() - blinking > 6000)
            fire();
    }
    Hold(x, "d", 30, 1500);
    std::printf("x11-traveller: the rock's box was lost\n");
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
    const long long t = Now();
    // Out of the dock at a quarter throttle and a way on, clear of the station, stopped.
    Hold(x, "w", 250, 8000);
    Hold(x, "d", 30, 1500);
    AIM aim;
    int collected = 0;
    for (int attempt = 0; attempt < 6 && collected < pieces; ++attempt) {
        float mx = 0.0f, my = 0.0f;
        if (!PickRock(x, &mx, &my) && !SearchRock(x, &mx, &my))
            return Fail(p, "no ore rock's box came into sight");
        std::printf("x11-traveller: an ore rock's box at %.0f %.0f (%lld s)\n", mx, my, (Now() - t) / 1000);
        if (!Centre(x, aim, OreMarks, &mx, &my, 20.0f, 12)) {
            std::printf("x11-traveller: the rock could not be brought ahead\n");
            Hold(x, "Right", 500, 1500);
            continue;
        }
        std::printf("x11-traveller: the rock ahead; gains %.1f %.1f (%lld s)\n", aim.Gain[0], aim.Gain[1], (Now() - t) / 1000);
        p.Keep("rock-ahead");
        if (ChipOnTheWay(p, aim, &mx, &my, t)) {
            ++collected;
            p.Keep("collected");
            std::printf("x11-traveller: collected (%lld s)\n", (Now() - t) / 1000);
        } else {
            // Away from this rock before the next: back and turned aside.
            Hold(x, "s", 250, 3000);
            Hold(x, "d", 30, 1500);
        }
    }
    if (collected < pieces)
        return Fail(p, "no ore was collected");
    return 0;
}

}  // namespace xplay
