// Plays the shipped game at an X server as a person does: it looks at the screen the server
// shows and presses keys and moves the pointer through XTest. Each command plays one part of a
// game and checks what the screen shows for it; exit status 0 when it did, 1 when it did not.
//
//   x11-player WINDOW COMMAND [ARGS]
//
// Commands (each from where the one before it leaves the game):
//   cursor visible|hidden   the cursor the server shows over the window: an image, or none
//   pointer held|free       whether a client (the game) holds the pointer grabbed
//   wait MS                 MS milliseconds of the game's time (its presented frames)
//   aim                     the arrow keys turn the suit to the station and the pointer aims it
//                           at a beam: the upper line names it
//   suit-build [generator | dock [BEARING] | rest | processor]
//                           from a new game: the pointer aims at a start beam, the left button
//                           extends it with a joint and 1 places the first item (the generator)
//                           there, Tab moving the marker while the side is wrong; the same on
//                           another beam for the collector-ship dock. Either part alone: the
//                           generator prints the bearing of its beam, which the dock avoids.
//                           rest: risen above the station, the processor and the storage unit on
//                           the joint of a start beam not yet used, the cargo port on frame grown
//                           from it; processor: the processor alone, as in rest
//   place-first             the first inventory item on a joint of the station
//   refuse KEY CELLS        KEY pressed, the lower line says a refusal of CELLS characters
//   freighter [paid]        F with a cargo port: "Freighter called", then the money the HUD
//                           shows, read in its digits, drops by the visit's $5.0M charge; with
//                           "paid", it then rises by the freighter's payment for the ore it
//                           loaded
//   powered MS MOST LOST    in the suit, MS ms of the game's time with the station powered (no
//                           overload icon), within MOST; status 3 once the icon shows LOST ms on
//                           end (a raid took the generator)
//   dock                    aboard the ship at the dock: Enter leaves it, Space has the dock pull
//                           it in (the suit sees the ship move); status 3 with the overload icon
//                           showing (unpowered, the dock pulls nothing)
//   mercenaries             F3; the ship's picture dragged onto a hire window, that window
//                           dragged onto DISMISS; EXIT
//   board [undocked]        Space undocks the free ship, the ship told from the parts of the same
//                           blue by the upper line, W drifts the suit to it, Enter boards;
//                           status 3 when it failed with the overload icon showing (the dock
//                           holds the ship without power)
//   fly                     W, D and Left fly the ship; Enter leaves it
//   shot FILE | look        the screen as PPM | what is read off it (for writing scenarios)
// The screenshots of a failure go to $SCENARIO_SHOTS when it is set; with X_PLAYER_LOOKS set as
// well, every look of the boarding's drift too.

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/e2e/x11/x_money.h"
#include "tests/e2e/x11/x_pilot.h"

using namespace xplay;

namespace {

std::string g_shots;

int Fail(XPILOT& p, const char* what)
{
    std::printf("x11-player: %s\n", what);
    p.Keep("failed");
    return 1;
}

/// The lower line after a click on a beam whose ends are taken: "No more connections available".
constexpr int kNoConnectionCells = 29;
/// The lower line when something moving is in a new part's way: "Blocked by moving object".
constexpr int kBlockedByMovingCells = 24;

/// The lower line when the item does not fit the marked connector: "Wrong side for this
/// structure type".
constexpr int kWrongSideCells = 34;

/// The lower line when a new part would cross one already built: "Blocked by another structure".
constexpr int kBlockedCells = 28;

/// The lower line when a jump is asked for too close to home: "Hyperjump currently disabled".
constexpr int kJumpDisabledCells = 28;

/// The upper line's lengths when it names a beam and a joint in the sights.
constexpr int kBeamCells = 4;
constexpr int kJointCells = 5;

/// Aims at a part of the frame whose name on the upper line has `cells` characters (a beam or
/// a joint), the first spot of the frame looked at lying `beyond` units or more from the middle
/// of the view; tries other spots when the one aimed at is something else.
bool AimAtFrame(XPILOT& p, float beyond, float avoid, int cells)
{
    for (int attempt = 0; attempt < 6; ++attempt) {
        const bool aimed = p.AimAt([&](const SHOT& s, const SPOT* last) { return PickFrame(s, last, beyond, avoid); });
        if (aimed && p.Look().UpperCells == cells)
            return true;
        // Something else of the frame (the other part, the hull's shadow): look a little aside.
        p.X().MoveBy(attempt % 2 ? -4 : 4, attempt % 3 ? 2 : -2);
        Sleep(700);
    }
    return false;
}

/// Pointer moves round the aim, in a widening square spiral of `step` pixels, until the upper
/// line names a part of `cells` characters.
bool Feel(XPILOT& p, int cells, int step = 2, int rings = 3)
{
    if (p.Look().UpperCells == cells)
        return true;
    // Legs of the spiral: right 1, down 1, left 2, up 2, right 3, ...
    int dx = 1, dy = 0;
    for (int leg = 1; leg <= 2 * rings; ++leg) {
        const int length = (leg + 1) / 2;
        for (int i = 0; i < length; ++i) {
            p.X().MoveBy(dx * step, dy * step);
            Sleep(700);
            if (p.Look().UpperCells == cells)
                return true;
        }
        const int t = dx;
        dx = -dy;
        dy = t;
    }
    return false;
}

/// "Blocked by moving object" for the `times`th time: the suit itself (drifted close) is in the
/// new part's way. It backs off, further each time (a large part, the dock, needs it well clear),
/// still drifting back as slowly as after the first.
void BackOff(XPILOT& p, int times)
{
    p.X().Tap("s", 120 * times);
    Sleep(1500);
    p.X().Tap("w", 120 * times - 60);
}

/// Number key `key` with the marker at each connector of the aimed joint in turn (Tab) until
/// the inventory shows one item fewer.
bool PlaceOnJoint(XPILOT& p, const char* key)
{
    const int before = p.Items();
    int blocked = 0;  // answers "Blocked by moving object" so far
    for (int connector = 0; connector < 8; ++connector) {
        // The aim may have drifted off the joint meanwhile (a bump, a turn still dying out).
        bool aimed = false;
        for (const long long end = Now() + 3000; !aimed && Now() < end; Sleep(200))
            aimed = p.Look().UpperCells == kJointCells;
        if (!aimed && !Feel(p, kJointCells, 2, 3))
            continue;
        p.X().Tap(key, 30);
        // On a loaded machine the inventory and the refusal can take a few frames' while to
        // show: wait for either before judging the try.
        int said = 0;
        for (const long long end = Now() + 2500; Now() < end; Sleep(150)) {
            if (p.Items() < before)
                return true;
            said = p.Look().LowerCells;
            if (said == kWrongSideCells || said == kBlockedByMovingCells || said == kBlockedCells)
                break;
        }
        if (p.Items() < before)
            return true;
        std::printf("x11-player: item %s not placed (%d characters on the lower line)\n", key, said);
        if (said == kBlockedByMovingCells) {
            BackOff(p, ++blocked);
            Feel(p, kJointCells, 2, 3);
            continue;
        }
        p.X().Tap("Tab", 30);
        Sleep(400);
    }
    return false;
}

/// The patches of lit station blue in all the canopy shows (at most `most` cells), tried one by one
/// nearest the middle first: the next one not yet tried (none within `apart` units of one) aimed
/// at (PickPart up to `pickMost` cells, within `tolerance`), and `tried` kept where the patches tried
/// now are in the view. Empty when every patch in view has been tried.
std::optional<SPOT> AimAtNextPatch(XPILOT& p, std::vector<SPOT>& tried, int most, float apart, int pickMost,
                                   float tolerance)
{
    std::vector<SPOT> patches = Parts(p.X().Grab(), most, true);
    std::erase_if(patches, [&](const SPOT& s) {
        return std::any_of(tried.begin(), tried.end(),
                           [&](const SPOT& t) { return std::hypot(s.X - t.X, s.Y - t.Y) < apart; });
    });
    if (patches.empty())
        return std::nullopt;
    const SPOT target = patches.front();
    p.AimAt([&](const SHOT& s, const SPOT* last) { return PickPart(s, last ? last : &target, pickMost, true); },
            tolerance, 12);
    // What was where the target was is now about the middle.
    for (SPOT& t : tried) {
        t.X -= target.X;
        t.Y -= target.Y;
    }
    tried.push_back(SPOT{});
    Sleep(500);
    return target;
}

/// Waits (up to 4 s) until the lower line shows no message, so that an older one is not taken for
/// the answer to what is done next.
void WaitLowerLineClear(XPILOT& p)
{
    for (const long long end = Now() + 4000; Now() < end && p.Look().LowerCells != 0; Sleep(200)) {
    }
}

/// The left button on the aimed beam; where a new joint then came into sight, largest first
/// (none: the number of characters the lower line said in *said).
std::vector<SPOT> ClickOnBeam(XPILOT& p, int* said, bool beam = false)
{
    // A placement's "Blocked by another structure" is read as long as "No more connections
    // available" give or take a cell.
    WaitLowerLineClear(p);
    const SHOT before = p.X().Grab();
    p.X().Click(1, 30);
    // A refusal shows on the lower line within a few frames; a joint takes a moment to come into
    // light.
    *said = 0;
    for (int look = 0; look < 6 && *said == 0; ++look) {
        Sleep(200);
        *said = p.Look().LowerCells;
    }
    if (*said >= kNoConnectionCells - 1 && *said <= kNoConnectionCells + 1)
        return {};
    const SHOT after = p.X().Grab();
    Sleep(400);
    const SHOT later = p.X().Grab();
    std::vector<SPOT> grown = beam ? NewFrame(before, after, later) : NewParts(before, after, later);
    if (grown.empty()) {
        std::printf("x11-player: nothing came of the click on the beam (%d characters on the lower line)\n", *said);
        if (!g_shots.empty()) {
            before.Save(g_shots + "/extend-before.ppm");
            after.Save(g_shots + "/extend-after.ppm");
        }
    }
    return grown;
}

/// A new joint at the end of a beam whose far end is free: the beam aimed at, the left button,
/// and the joint found where the picture changed. A beam whose ends are taken is left for one
/// further out in the view.
std::vector<SPOT> ExtendBeam(XPILOT& p, float* bearing)
{
    for (float beyond = 0.0f; beyond < 700.0f; beyond += 180.0f) {
        if (!AimAtFrame(p, beyond, *bearing, kBeamCells))
            continue;
        const float aimed = BearingFromStation(p.X().Grab(), 0.0f, 0.0f);
        for (int click = 0; click < 3; ++click) {
            int said = 0;
            if (std::vector<SPOT> joints = ClickOnBeam(p, &said); !joints.empty()) {
                *bearing = aimed;
                return joints;
            }
            if (said >= kNoConnectionCells - 1 && said <= kNoConnectionCells + 1) {
                std::printf("x11-player: that beam has no free end\n");
                break;
            }
            if (said == kBlockedByMovingCells) {
                // The crew visit the start beams: one floating at the end moves on in a while;
                // the suit itself, too near, backs off.
                if (click == 0)
                    p.X().WaitGame(3000);
                else
                    BackOff(p, click);
                AimAtFrame(p, beyond, *bearing, kBeamCells);
            }
        }
    }
    return {};
}

/// A beam with a free end extended with a joint (ExtendBeam), and the new joint in the sights.
/// `bearing` as for ExtendBeam; false when no beam took a joint or the joint was not found.
bool NewJoint(XPILOT& p, float* bearing, bool* extended)
{
    const std::vector<SPOT> seen = ExtendBeam(p, bearing);
    *extended = !seen.empty();
    // The largest new patch first (a crew member may have drifted into sight as well).
    float x = 0, y = 0;  // where the view's middle is, in the frame of the look after the click
    for (std::size_t i = 0; i < seen.size() && i < 3; ++i) {
        std::printf("x11-player: a joint at %.0f %.0f?\n", seen[i].X, seen[i].Y);
        p.TurnBy(seen[i].X - x, seen[i].Y - y);
        x = seen[i].X;
        y = seen[i].Y;
        if (Feel(p, kJointCells, 2, 4))
            return true;
    }
    return false;
}

bool PlaceOnJointInView(XPILOT& p, const char* key, int picks, int levels);

/// `bearing`: the side of the station (as BearingFromStation gives it) whose beam is not to be
/// used (NaN: any); on return, the side of the beam used.
int Build(XPILOT& p, const char* key, float* bearing)
{
    bool extended = false;
    const bool found = NewJoint(p, bearing, &extended);
    if (!extended) {
        // Every beam end is taken; a joint a failed try left bare still takes the item.
        for (float beyond = 0.0f; beyond < 700.0f; beyond += 180.0f) {
            if (AimAtFrame(p, beyond, *bearing, kJointCells) && PlaceOnJoint(p, key)) {
                *bearing = BearingFromStation(p.X().Grab(), 0.0f, 0.0f);
                std::printf("x11-player: item %s placed on a bare joint; %d left in the inventory\n", key, p.Items());
                return 0;
            }
        }
        // The frame's shade is mostly its beams: the joints' lit faces are looked for, and where
        // none of a joint's connectors takes the item, a beam and a joint grown from it.
        if (PlaceOnJointInView(p, key, 5, 1)) {
            std::printf("x11-player: item %s placed on a joint in the view; %d left in the inventory\n", key,
                        p.Items());
            return 0;
        }
        return Fail(p, "no beam was extended with a joint by the left button, and no bare joint took the item");
    }
    if (!found)
        return Fail(p, "the new joint never came into the sights");
    if (!PlaceOnJoint(p, key))
        return Fail(p, "the item was not placed on the joint at any connector");
    std::printf("x11-player: item %s placed; %d left in the inventory\n", key, p.Items());
    return 0;
}

/// Holds `key` for `ms` of the game's time (its frames: a loaded machine's slow frames move the
/// suit no further than fast ones).
void HoldGame(XPILOT& p, const char* key, int ms)
{
    p.X().KeyDown(key);
    p.X().WaitGame(ms);
    p.X().KeyUp(key);
}

/// The suit moved by `key` held `ms`, drifting `coast` ms, and stopped by `opposite` held as long.
void MoveAndStop(XPILOT& p, const char* key, const char* opposite, int ms, int coast)
{
    HoldGame(p, key, ms);
    p.X().WaitGame(coast);
    HoldGame(p, opposite, ms);
}

/// The left button on the aimed part, and the new part it grew (a beam from a joint, a joint at a
/// beam's end) in the sights: the upper line names one of `cells` characters.
bool GrowAndAim(XPILOT& p, int cells)
{
    int said = 0;
    const std::vector<SPOT> grown = ClickOnBeam(p, &said, cells == kBeamCells);
    float x = 0, y = 0;  // where the view's middle is, from the part clicked on
    const auto turnTo = [&](float tx, float ty) {
        p.TurnBy(tx - x, ty - y);
        x = tx;
        y = ty;
    };
    for (std::size_t i = 0; i < grown.size() && i < 4; ++i) {
        std::printf("x11-player: new frame at %.0f %.0f?\n", grown[i].X, grown[i].Y);
        if (cells == kBeamCells) {
            // A new beam starts at the joint clicked on and runs out through its patch: its thin
            // lattice is felt for along that line.
            turnTo(0.0f, 0.0f);
            for (int step = 1; step <= 10; ++step) {
                turnTo(grown[i].X * float(step) / 10.0f, grown[i].Y * float(step) / 10.0f);
                Sleep(500);
                if (p.Look().UpperCells == cells)
                    return true;
            }
        } else {
            turnTo(grown[i].X, grown[i].Y);
        }
        if (Feel(p, cells, 2, cells == kBeamCells ? 6 : 4))
            return true;
    }
    return false;
}

/// Tab, then `key`, until the lower line answers `cells` characters (the marker then stands on
/// such a connector); true at once when the item is placed instead.
bool MarkAnswering(XPILOT& p, const char* key, int cells, bool* placed)
{
    const int before = p.Items();
    for (int tab = 0; tab < 7; ++tab) {
        p.X().Tap("Tab", 30);
        Sleep(400);
        p.X().Tap(key, 30);
        for (const long long end = Now() + 1500; Now() < end; Sleep(150)) {
            if ((*placed = p.Items() < before))
                return true;
            if (p.Look().LowerCells == cells)
                return true;
        }
    }
    return false;
}

/// Item `key` (the cargo port) on the aimed joint. Where no side takes it (the port's freighter
/// lane crosses the station; the joint's top taken for a generator), the frame grows from the
/// joint by a beam and a joint, and the item is tried there, up to `levels` times: from a side
/// that refuses it ("Blocked by another structure"), else from one that is the wrong side.
bool PlacePort(XPILOT& p, const char* key, int levels)
{
    for (int level = 0;; ++level) {
        if (PlaceOnJoint(p, key))
            return true;
        if (level == levels)
            return false;
        bool placed = false;
        const bool marked = MarkAnswering(p, key, kBlockedCells, &placed) || placed ||
                            MarkAnswering(p, key, kWrongSideCells, &placed);
        if (placed)
            return true;
        if (!marked) {
            std::printf("x11-player: no free connector on the joint to grow the frame from\n");
            return false;
        }
        std::printf("x11-player: the frame grown a level for the cargo port\n");
        if (!GrowAndAim(p, kBeamCells) || !GrowAndAim(p, kJointCells))
            return false;
    }
}

/// Item `key` on a joint in the view: the patches of lit station blue (a joint's lit faces; the
/// frame shade AimAtFrame looks for is mostly a beam's) aimed at nearest the middle first, and a
/// joint among them takes the item at a connector that fits, or on frame grown from it up to
/// `levels` times (PlacePort); `picks` tried.
bool PlaceOnJointInView(XPILOT& p, const char* key, int picks, int levels)
{
    std::vector<SPOT> tried;
    for (int pick = 0; pick < picks; ++pick) {
        if (!AimAtNextPatch(p, tried, 300, 40.0f, 300, 20.0f))
            return false;
        if (Feel(p, kJointCells, 2, 2) && PlacePort(p, key, levels))
            return true;
    }
    return false;
}

/// The rest of a new game's items (the processor, the storage unit, the cargo port) from near the
/// dock: risen above the station for the whole of it, the processor on a start beam not yet used,
/// the storage unit on another side of the same joint, and the cargo port on frame grown from
/// it. A try made again goes on with the items left. With `processorOnly`, the processor alone.
int BuildRest(XPILOT& p, bool processorOnly)
{
    const int items = p.Items();
    if (items < 1 || items > 3)
        return Fail(p, "the inventory does not hold the last of the processor, storage unit and cargo port");
    float bearing = NAN;
    if (items == 3) {
        // Up (Q), drifting on (the suit hardly slows by itself) while the view turns down to the
        // station: the start beams behind the headquarters come out from behind it.
        for (int tries = 1;; ++tries) {
            HoldGame(p, "q", 6000);
            p.X().WaitGame(2000);
            if (!p.FaceStation())
                return Fail(p, "the station never came to the middle of the view");
            if (Build(p, "1", &bearing) == 0)
                break;
            if (tries == 3)
                return Fail(p, "the processor was not built");
            bearing = NAN;
        }
    }
    if (processorOnly) {
        if (p.Items() != 2)
            return Fail(p, "the processor is not placed");
        std::printf("x11-player: the processor placed\n");
        return 0;
    }
    if (p.Items() == 2 && (items == 2 || !Feel(p, kJointCells, 2, 4) || !PlaceOnJoint(p, "1"))) {
        std::printf("x11-player: the storage unit not beside the processor; another beam\n");
        if (!p.FaceStation() || Build(p, "1", &bearing) != 0)
            return Fail(p, "the storage unit was not built");
    }
    std::printf("x11-player: the storage unit placed; %d left in the inventory\n", p.Items());
    // The cargo port from the joint in the sights; else, and when that failed (a try may have left
    // a beam grown for it, with a free end), from a joint grown on a beam in the view, else from a
    // joint in it.
    for (int tries = 1;; ++tries) {
        bool extended = false;
        float any = NAN;
        const bool sighted = tries == 1 && Feel(p, kJointCells, 2, 4);
        // The storage unit placed may hide the joint it went on: a joint by its lit faces, nearest
        // the middle first.
        if (tries == 1 && !sighted && PlaceOnJointInView(p, "1", 3, 2))
            break;
        const bool joint = sighted || (p.FaceStation() && (NewJoint(p, &any, &extended) ||
                                                           (!extended && AimAtFrame(p, 0.0f, NAN, kJointCells))));
        if (joint && PlacePort(p, "1", 2))
            break;
        // Every beam end in the view taken and no joint aimed at by the frame's shade: a joint by
        // its lit faces.
        if (!joint && PlaceOnJointInView(p, "1", 5, 2))
            break;
        if (tries == 3)
            return Fail(p, joint ? "the cargo port was not built" : "no joint came into the sights for the cargo port");
        std::printf("x11-player: the cargo port not placed; again from a joint in the view\n");
    }
    std::printf("x11-player: the cargo port placed\n");
    return 0;
}

/// `key` tapped; whether the lower line then shows `cells` characters (+-1: the width is measured
/// from the first to the last lit pixel) within a few seconds. A line already showing is waited
/// out first, so an older message is not taken for the answer.
bool SaysRefusal(XPILOT& p, const char* key, int cells)
{
    WaitLowerLineClear(p);
    p.X().Tap(key, 30);
    int said = 0;
    for (const long long end = Now() + 3000; Now() < end; Sleep(150)) {
        said = p.Look().LowerCells;
        if (std::abs(said - cells) <= 1) {
            std::printf("x11-player: %s: %d characters on the lower line\n", key, said);
            return true;
        }
    }
    std::printf("x11-player: %s: %d characters on the lower line, not %d\n", key, said, cells);
    return false;
}

/// The lower line when F has called a freighter: "Freighter called".
constexpr int kFreighterCalledCells = 16;
/// The lower line when F calls none (the port busy or unpowered): "Can't call freighter".
constexpr int kCantCallCells = 20;

/// Whether the suit HUD's overload icon shows at some look within `ms` (it blinks).
bool SeesOverload(XPILOT& p, int ms)
{
    for (const long long end = Now() + ms;; Sleep(150)) {
        if (ShowsOverload(p.X().Grab()))
            return true;
        if (Now() >= end)
            return false;
    }
}

/// In the suit, `ms` of the game's time with the station powered (no overload icon): the
/// processor counts only its powered time. Fails after `most` ms of the game's time, and at once
/// (status 3) when the icon has shown for `lost` ms on end: a raid has taken the generator.
int WaitPowered(XPILOT& p, int ms, int most, int lost)
{
    XSESSION& x = p.X();
    const long long start = x.GameWaited();
    long long powered = 0, overloaded = 0, onEnd = 0;
    while (powered < ms) {
        if (x.GameWaited() - start > most)
            return Fail(p, "the station stayed without power");
        const long long before = x.GameWaited();
        const bool over = SeesOverload(p, 700);
        x.WaitGame(300);
        const long long step = x.GameWaited() - before;
        (over ? overloaded : powered) += step;
        onEnd = over ? onEnd + step : 0;
        if (onEnd > lost) {
            std::printf("x11-player: the overload icon showed for %lld ms on end (%lld ms powered)\n", onEnd,
                        powered);
            p.Keep("overload");
            return 3;
        }
    }
    std::printf("x11-player: %lld ms of the game's time powered, %lld with the overload icon showing\n", powered,
                overloaded);
    return 0;
}

/// The money the HUD shows, read off the screen (in millions); a few looks are given for a glyph
/// something in view passed over.
bool MoneyShown(XPILOT& p, float* millions)
{
    for (int look = 0; look < 6; ++look, p.X().WaitGame(500))
        if (ReadMoney(p.X().Grab(), millions))
            return true;
    return false;
}

/// Money as the HUD writes it ("-$5.0M").
std::string Millions(float m)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s$%.1fM", m < 0 ? "-" : "", double(std::fabs(m)));
    return text;
}

/// The visit of a called freighter costs $5.0M; what it pays for the ore it loads, an order's
/// worth ($16.0M or more), comes when it leaves.
constexpr float kFreighterCharge = 5.0f;
constexpr float kLeastPayment = 16.0f;

/// After the visit's charge (money `charged`, `waited` of the game's time after the call): the
/// freighter's payment for the storage units' ore, within `seconds` of the game's time. Only the
/// freighter pays the player: a rise of the money is its payment (the interest a balance below
/// zero pays once a minute, and repairs, only take; one may come with it).
int FreighterPaid(XPILOT& p, float charged, long long waited, int seconds)
{
    XSESSION& x = p.X();
    float last = charged;
    for (const long long end = waited + seconds * 1000LL; x.GameWaited() < end; x.WaitGame(1000)) {
        float now = 0;
        if (!ReadMoney(x.Grab(), &now) || now == last)
            continue;
        std::printf("x11-player: the HUD shows %s %lld ms of the game's time after the call\n",
                    Millions(now).c_str(), x.GameWaited() - waited);
        if (now - last >= kLeastPayment * 0.9f) {
            p.Keep("paid");
            return 0;
        }
        last = now;
    }
    return Fail(p, "the freighter did not pay for the ore (the money shown did not rise)");
}

/// F in the suit with a powered cargo port: "Freighter called", and within a minute of the game's
/// time the money the HUD shows drops by the visit's charge (the freighter comes some 10 s later),
/// read in its digits; with `paid`, then the freighter's payment for the ore. The suit's helmet
/// rim, which passes under the money, is taken off (F4) first, and the money is first seen to
/// stand still for 3 s.
int CallFreighter(XPILOT& p, bool paid)
{
    XSESSION& x = p.X();
    x.Tap("F4", 30);
    x.WaitGame(1000);
    // A balance below zero pays interest once a minute, and repairs cost: a change that comes
    // by itself is waited out.
    float before = 0;
    if (!MoneyShown(p, &before))
        return Fail(p, "the money the HUD shows could not be read");
    for (int look = 0;; ++look) {
        x.WaitGame(3000);
        float now = 0;
        if (!MoneyShown(p, &now))
            return Fail(p, "the money the HUD shows could not be read");
        if (now == before)
            break;
        std::printf("x11-player: the money shown went from %s to %s with no freighter called\n",
                    Millions(before).c_str(), Millions(now).c_str());
        if (look == 3)
            return Fail(p, "the money the HUD shows keeps changing by itself");
        before = now;
    }
    std::printf("x11-player: the HUD shows %s before the call\n", Millions(before).c_str());
    if (!SaysRefusal(p, "f", kFreighterCalledCells)) {
        // Seen after raids: F said nothing. The picture kept, F once more: "Freighter called",
        // or "Can't call freighter" when the first press called it unsaid (its charge shows).
        p.Keep("f-unsaid");
        if (!SaysRefusal(p, "f", kFreighterCalledCells) && !SaysRefusal(p, "f", kCantCallCells))
            return Fail(p, "F did not say \"Freighter called\"");
    }
    const long long waited = x.GameWaited();
    for (int second = 0; second < 60; ++second) {
        x.WaitGame(1000);
        float now = 0;
        if (!ReadMoney(x.Grab(), &now) || now == before)
            continue;
        std::printf("x11-player: the HUD shows %s %lld ms of the game's time after the call\n",
                    Millions(now).c_str(), x.GameWaited() - waited);
        if (std::fabs(before - now - kFreighterCharge) < 0.05f) {
            p.Keep("charged");
            return paid ? FreighterPaid(p, now, waited, 300) : 0;
        }
        before = now;
    }
    return Fail(p, "the money the HUD shows did not drop by the freighter's visit");
}

/// Whether the boarding sign shows at some look within `ms` (it blinks).
bool SeesBoardingSign(XPILOT& p, int ms)
{
    for (const long long end = Now() + ms; Now() < end; Sleep(120))
        if (ShowsBoardingSign(p.X().Grab()))
            return true;
    return false;
}

/// The view is the cockpit's: the suit's items are gone from the screen (all placed, the suit
/// shows none either) and the ship's throttle gauge shows; the suit HUD's red overload icon, where
/// the gauge would be, is not taken for its arrows.
bool Aboard(XPILOT& p)
{
    float low = 0, high = 0;
    const SHOT s = p.X().Grab();
    return p.Items() == 0 && ThrottleArrows(s, &low, &high) && !ShowsOverload(s);
}

/// Aboard the collector ship where the dock let it out: Enter leaves it, and Space in the suit has
/// the dock pull it in, which the suit sees (the ship turned and moved onto the dock point); a
/// ship more than 3.5 units from the dock point, or tilted from it, stays where it is. Already in
/// the suit, Space alone. Status 3 when the overload icon shows: the dock does nothing unpowered.
int DockShip(XPILOT& p)
{
    XSESSION& x = p.X();
    if (Aboard(p)) {
        x.Tap("Return", 30);
        Sleep(1500);
        if (Aboard(p))
            return Fail(p, "Enter did not leave the ship");
    } else if (!p.FaceShip()) {
        // Back from placing a generator: the HUD's arrow turns the view to the ship.
        std::printf("x11-player: the arrow to the ship still shows\n");
    }
    if (SeesOverload(p, 1500)) {
        std::printf("x11-player: the overload icon shows: the dock stands unpowered\n");
        return 3;
    }
    x.WaitGame(1500);
    const SHOT before = x.Grab();
    x.WaitGame(600);
    const float steady = Changed(before, x.Grab());
    x.Tap("space", 30);
    float moved = 0.0f;
    for (int look = 0; look < 12; ++look) {
        x.WaitGame(250);
        moved = std::max(moved, Changed(before, x.Grab()));
    }
    std::printf("x11-player: %.4f of the view changed at rest, %.4f as Space had the dock pull the ship in\n", steady,
                moved);
    p.Keep("docked");
    if (moved < 3.0f * steady + 0.01f)
        return Fail(p, "Space did not have the dock pull the ship in");
    return 0;
}

/// The upper line with the collector-ship dock in the sights: "Collector Ship Dock".
constexpr int kDockCells = 19;
/// The most cells the ship's patch has when the suit is still too far to board (about 80 when
/// it is near; the headquarters' sides seen from the station are 500 to 1400).
constexpr int kShipMostCells = 700;

/// Whether the boarding sign shows within `ms`; if so, Enter boards the ship. 1 boarded, 0 no
/// sign, -1 the sign showed but Enter did not board.
int BoardUnderSign(XPILOT& p, int ms)
{
    if (!SeesBoardingSign(p, ms))
        return 0;
    p.X().Tap("Return", 30);
    Sleep(1500);
    return Aboard(p) ? 1 : -1;
}

/// Drifts the suit by W toward the patch in the middle of the view, keeping it there, until the
/// boarding sign shows (then boards) or the suit meets a hull. 1 boarded, 0 not, -1 Enter failed.
int DriftToShip(XPILOT& p)
{
    const auto ship = [](const SHOT& s, const SPOT* last) { return PickPart(s, last, 4000); };
    for (int push = 0; push < 16; ++push) {
        if (const int boarded = BoardUnderSign(p, 1200))
            return boarded;
        if (std::getenv("X_PLAYER_LOOKS"))
            p.Keep("board-" + std::to_string(push));
        p.AimAt(ship, 60.0f, 6);
        if (p.Look().Station > 0.5f) {
            const int boarded = BoardUnderSign(p, 1500);
            if (boarded == 0) {
                // Against something else of the player's blue: back off for another look.
                p.X().Tap("s", 300);
                Sleep(2500);
            }
            return boarded;
        }
        p.X().Tap("w", 150);
    }
    return BoardUnderSign(p, 1500);
}

/// The collector ship waiting at the dock boarded from the suit: Space undocks it (again, should
/// the dock take it back), and the patches of the player's blue in view are tried nearest the
/// middle first. The ship lies on its dock, so with the ship in the sights the upper line names
/// the dock behind it (or, seen from aside, nothing: tried from the second round on); a patch
/// that names another part (a joint, a beam, the headquarters) is a part, not the ship. The suit drifts to a patch by W until the boarding sign
/// shows, and Enter boards the ship.
int Board(XPILOT& p, bool undocked)
{
    const long long end = Now() + 150000;
    for (int round = 0; round < 3 && Now() < end; ++round) {
        if (round == 2) {
            // The dock may hold the ship still: Space docks it, Space again lets it go.
            p.X().Tap("space", 30);
            Sleep(8000);
        }
        if (round != 1 && (round > 0 || !undocked)) {
            p.X().Tap("space", 30);
            Sleep(4000);
        }
        // The HUD's orange arrow points the way to the ship (the suit may have built far from it).
        if (!p.FaceShip())
            std::printf("x11-player: the arrow to the ship still shows\n");
        if (round > 0 && p.Look().Station > 0.4f) {
            // A part fills the view, the ship behind it: the suit slides round it (a side step it
            // then stops), to the right the first time and to the left the next.
            std::printf("x11-player: a part of the station fills the view; the suit slides round it\n");
            HoldGame(p, "s", 600);
            MoveAndStop(p, round == 1 ? "d" : "a", round == 1 ? "a" : "d", 2500, 2500);
            HoldGame(p, "w", 600);
            if (!p.FaceShip())
                std::printf("x11-player: the arrow to the ship still shows\n");
        }
        std::vector<SPOT> tried;
        for (int pick = 0; pick < 8 && Now() < end; ++pick) {
            if (const int boarded = BoardUnderSign(p, 1200))
                return boarded > 0 ? 0 : Fail(p, "Enter under the boarding sign did not board the ship");
            // All the canopy shows (the ship may stand at its edge); not the hull of a part seen
            // from close by.
            const std::optional<SPOT> next = AimAtNextPatch(p, tried, kShipMostCells, 70.0f, 4000, 40.0f);
            if (!next)
                break;
            const SPOT& target = *next;
            const int cells = p.Look().UpperCells;
            std::printf("x11-player: a patch of %d cells at %.0f %.0f names %d characters\n", target.Count, target.X,
                        target.Y, cells);
            // First only a patch with the dock behind it; then one with nothing behind it too (the
            // crew drifting about show nothing behind them either).
            const bool dock = std::abs(cells - kDockCells) <= 1;
            if (!dock && (cells != 0 || round == 0))
                continue;
            const int boarded = DriftToShip(p);
            if (boarded > 0)
                return 0;
            if (boarded < 0)
                return Fail(p, "Enter under the boarding sign did not board the ship");
            tried.clear();  // the suit has moved: the view is a new one
            tried.push_back(SPOT{});
        }
    }
    if (SeesOverload(p, 1500)) {
        // A raid took the generator meanwhile: the dock holds the ship until power is back.
        Fail(p, "the boarding sign never showed; the overload icon shows");
        return 3;
    }
    return Fail(p, "the boarding sign never showed");
}

/// The ship flown by its keys: W opens the throttle and the gauge's speed arrow climbs; D
/// closes it and the speed falls back; an arrow key turns the ship (the stars sweep past the
/// canopy); Enter leaves it.
int Fly(XPILOT& p)
{
    float low = 0, high = 0;
    if (!ThrottleArrows(p.X().Grab(), &low, &high))
        return Fail(p, "no throttle gauge in the cockpit");
    const float rest = high;
    // Close to home a jump is refused, and the lower line says so. Asked at the dock: the run
    // below takes the ship some 190 units out, and from 200 the jump opens.
    if (!SaysRefusal(p, "r", kJumpDisabledCells))
        return Fail(p, "R near home did not say that the hyperjump is disabled");
    p.X().KeyDown("w");
    Sleep(1500);
    p.X().KeyUp("w");
    Sleep(3000);
    ThrottleArrows(p.X().Grab(), &low, &high);
    std::printf("x11-player: the speed arrow at %.0f at rest, %.0f after W\n", rest, low);
    if (low < rest + 100.0f)
        return Fail(p, "W did not speed the ship up");
    p.X().Tap("d", 30);
    Sleep(8000);
    ThrottleArrows(p.X().Grab(), &low, &high);
    std::printf("x11-player: the speed arrow back at %.0f after D\n", high);
    if (high > rest + 30.0f)
        return Fail(p, "D did not slow the ship down");
    // At rest the stars stand still behind the canopy; a turn sweeps them past.
    const SHOT ahead = p.X().Grab();
    Sleep(500);
    const float steady = Changed(ahead, p.X().Grab());
    p.X().KeyDown("Left");
    Sleep(600);
    p.X().KeyUp("Left");
    Sleep(300);
    const float turned = Changed(ahead, p.X().Grab());
    std::printf("x11-player: %.4f of the view changed at rest, %.4f as Left turned the ship\n", steady, turned);
    if (turned < 3.0f * steady + 0.003f)
        return Fail(p, "Left did not turn the ship");
    Sleep(4000);  // the turn dies out: a ship is left only at rest
    p.X().Tap("Return", 30);
    Sleep(1500);
    if (Aboard(p))
        return Fail(p, "Enter did not leave the ship");
    return 0;
}

/// Frame positions on the mercenary manager: the ship's picture (the drag's source), the first
/// hire window, DISMISS and EXIT.
constexpr float kMercShip[2] = {-380.0f, -27.0f};
constexpr float kHireWindow[2] = {-348.87f, 392.58f};
constexpr float kHireWindowSize[2] = {230.0f, 120.0f};
constexpr float kDismiss[2] = {-380.0f, -300.0f};
constexpr float kMercExit[2] = {-572.5f, 406.0f};

void Press(XPILOT& p, const float at[2], int hold = 60)
{
    const SHOT s = p.X().Grab();
    int x = 0, y = 0;
    s.FramePixel(at[0], at[1], &x, &y);
    p.X().MoveTo(x + 3, y + 2);
    Sleep(150);
    p.X().MoveTo(x, y);
    Sleep(400);
    p.X().Click(1, hold);
}

void DragBetween(XPILOT& p, const float from[2], const float to[2])
{
    const SHOT s = p.X().Grab();
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    s.FramePixel(from[0], from[1], &x0, &y0);
    s.FramePixel(to[0], to[1], &x1, &y1);
    p.X().Drag(x0, y0, x1, y1);
}

/// F3 opens the mercenary manager; the ship's picture dragged onto the first hire window hires
/// a ship there, the window dragged onto DISMISS lets it go, and EXIT returns to the suit.
int Mercenaries(XPILOT& p)
{
    const SHOT suit = p.X().Grab();
    p.X().Tap("F3", 30);
    Sleep(3000);
    if (!p.X().Cursor().Opaque)
        return Fail(p, "no pointer over the mercenary manager");
    const SHOT free = p.X().Grab();
    const auto window = [&](const SHOT& a, const SHOT& b) {
        return Changed(a, b, kHireWindow[0], kHireWindow[1], kHireWindowSize[0], kHireWindowSize[1]);
    };
    if (window(suit, free) < 0.2f)
        return Fail(p, "F3 did not open the mercenary manager");
    DragBetween(p, kMercShip, kHireWindow);
    Sleep(1500);
    const float hired = window(free, p.X().Grab());
    std::printf("x11-player: %.2f of the hire window changed with the ship dropped on it\n", hired);
    if (hired < 0.1f)
        return Fail(p, "the ship dropped on the hire window hired nothing");
    DragBetween(p, kHireWindow, kDismiss);
    Sleep(2500);
    const float kept = window(free, p.X().Grab());
    std::printf("x11-player: %.2f of the hire window differs from a free one after DISMISS\n", kept);
    if (kept > 0.05f)
        return Fail(p, "the hire window dragged onto DISMISS kept its ship");
    Press(p, kMercExit);
    Sleep(2500);
    // Back in the suit the game holds the pointer again (its inventory may be empty by now).
    if (!p.X().PointerGrabbed() || Aboard(p))
        return Fail(p, "EXIT did not return to the suit");
    return 0;
}

char g_outOfTime[96] = "";  // the line the alarm prints, written before it is set

void OutOfTime(int)
{
    const ssize_t written = write(STDOUT_FILENO, g_outOfTime, std::strlen(g_outOfTime));
    _exit(written < 0 ? 2 : 1);
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes, in order with the script's
    if (argc < 3) {
        std::fprintf(stderr, "usage: x11-player WINDOW COMMAND [ARGS]\n");
        return 2;
    }
    if (const char* shots = std::getenv("SCENARIO_SHOTS"))
        g_shots = shots;
    // A command's searches (for a part in view, a free connector) end in time: one that does
    // not come off within X_PLAYER_SECONDS (180) fails, and the script may try it again.
    const char* limit = std::getenv("X_PLAYER_SECONDS");
    const int seconds = limit ? std::max(1, std::atoi(limit)) : 180;
    std::snprintf(g_outOfTime, sizeof g_outOfTime, "x11-player: %s: out of time (%d s)\n", argv[2], seconds);
    std::signal(SIGALRM, OutOfTime);
    alarm(unsigned(seconds));
    XSESSION x;
    if (!x.Open(::Window(std::strtoul(argv[1], nullptr, 0))))
        return 1;
    XPILOT pilot(x, g_shots);
    const std::string command = argv[2];
    if (command == "shot" && argc > 3)
        return x.Grab().Save(argv[3]) ? 0 : 1;
    if (command == "look") {
        const SIGHT s = pilot.Look();
        std::printf("upper %d lower %d station %.3f at %.1f %.1f items %d\n", s.UpperCells, s.LowerCells, s.Station,
                    s.StationX, s.StationY, pilot.Items());
        float lx = 0.0f, ly = 0.0f;
        if (ShipLocator(x.Grab(), &lx, &ly))
            std::printf("the ship's arrow at %.0f %.0f\n", lx, ly);
        return 0;
    }
    if (command == "cursor" && argc > 3) {
        const CURSORLOOK c = x.Cursor();
        const bool visible = c.Opaque >= 20;
        std::printf("x11-player: cursor %dx%d, %d pixels seen\n", c.Width, c.Height, c.Opaque);
        return visible == (std::strcmp(argv[3], "visible") == 0) ? 0 : 1;
    }
    if (command == "wait" && argc > 3) {
        x.WaitGame(std::atoi(argv[3]));
        std::printf("x11-player: %lld ms of game time took %lld ms, %lld frames (%lld too long to count)\n",
                    x.GameWaited(), x.WallWaited(), x.Frames(), x.LongFrames());
        return 0;
    }
    if (command == "pointer" && argc > 3) {
        const bool held = x.PointerGrabbed();
        std::printf("x11-player: the pointer is %s\n", held ? "held" : "free");
        return held == (std::strcmp(argv[3], "held") == 0) ? 0 : 1;
    }
    if (command == "board")
        return Board(pilot, argc > 3 && std::strcmp(argv[3], "undocked") == 0);
    if (command == "freighter")
        return CallFreighter(pilot, argc > 3 && std::strcmp(argv[3], "paid") == 0);
    if (command == "powered" && argc > 5)
        return WaitPowered(pilot, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if (command == "dock")
        return DockShip(pilot);
    if (command == "mercenaries")
        return Mercenaries(pilot);
    if (command == "fly")
        return Fly(pilot);
    if (command == "aim") {
        if (!pilot.FaceStation())
            return Fail(pilot, "the arrow keys never brought the station to the middle of the view");
        if (!AimAtFrame(pilot, 0.0f, NAN, kBeamCells))
            return Fail(pilot, "the pointer never aimed the suit at a beam (no \"Beam\" on the upper line)");
        return 0;
    }
    if (command == "turn" && argc > 5) {
        pilot.TurnBy(std::strtof(argv[3], nullptr), std::strtof(argv[4], nullptr));
        return Feel(pilot, std::atoi(argv[5]), 2, 4) ? 0 : 1;
    }
    if (command == "grow" && argc > 3)
        return GrowAndAim(pilot, std::atoi(argv[3])) ? 0 : 1;
    if (command == "place" && argc > 3)
        return PlaceOnJoint(pilot, argv[3]) ? 0 : 1;
    if (command == "port")
        return PlacePort(pilot, "1", 2) ? 0 : 1;
    if (command == "refuse" && argc > 4)
        return SaysRefusal(pilot, argv[3], std::atoi(argv[4])) ? 0 : Fail(pilot, "no refusal on the lower line");
    if (command == "suit-build" && argc > 3 &&
        (std::strcmp(argv[3], "rest") == 0 || std::strcmp(argv[3], "processor") == 0))
        return BuildRest(pilot, std::strcmp(argv[3], "processor") == 0);
    if (command == "place-first") {
        // The first item of the inventory (a part bought again) on a joint of the station: one
        // in the view first (the part it replaces left its joint bare), else on frame grown from
        // one, else a new joint on a beam's free end; tried again from higher as a person does.
        // From where the view shows no joint (beside the dock, its floor and the ship filling the
        // view) the suit backs off and rises above the station before it looks again.
        const int before = pilot.Items();
        if (before < 1)
            return Fail(pilot, "the inventory is empty");
        for (int tries = 1;; ++tries) {
            if (!pilot.FaceStation())
                return Fail(pilot, "the station never came to the middle of the view");
            // From the second try on, a joint in the view none of whose sides takes the item grows
            // a beam and a joint for it.
            if (PlaceOnJointInView(pilot, "1", tries == 1 ? 4 : 3, tries == 1 ? 0 : 1)) {
                std::printf("x11-player: item 1 placed on a joint in the view\n");
                return 0;
            }
            float any = NAN;
            if (tries > 1 && Build(pilot, "1", &any) == 0)
                return 0;
            if (tries == 3)
                return Fail(pilot, "the item was not placed");
            // Up by Q and stopped by E as long (the suit hardly slows by itself: drifting on, it
            // would soon see the station too small to aim at a joint).
            std::printf("x11-player: no joint in the view took the item; risen above the station\n");
            // First backed off from the station (S, stopped by W): the suit left the ship at the
            // dock may float under the hull the dock has pulled in, which a rise would bump.
            if (tries == 1)
                MoveAndStop(pilot, "s", "w", 3000, 1000);
            MoveAndStop(pilot, "q", "e", tries == 1 ? 6000 : 3000, 2000);
        }
    }
    if (command == "suit-build") {
        // The generator and then the collector-ship dock (the first two of the five items a new
        // game gives: each placed by 1 takes the first place), each on a joint of its own beam
        // (the generator's joint has no side free for the dock). Either alone when named.
        const char* const kItems[] = {"generator", "dock"};
        const std::string only = argc > 3 ? argv[3] : "";
        float bearing = !only.empty() && argc > 4 ? std::strtof(argv[4], nullptr) : NAN;
        for (int i = 0; i < 2; ++i) {
            const char* what = kItems[i];
            if (!only.empty() && only != what)
                continue;
            // A try made again goes on where the one before stopped.
            if (only.empty() && i == 0 && pilot.Items() == 4) {
                std::printf("x11-player: the generator is placed already\n");
                continue;
            }
            if (pilot.Items() != 5 - i)
                return Fail(pilot, (std::string("the ") + what + " is not the first item of the inventory").c_str());
            if (!pilot.FaceStation())
                return Fail(pilot, "the station never came to the middle of the view");
            // A person tries again (a beam used by a failed try refuses a second joint), from
            // above the station: two of the four start beams lie behind the headquarters, and the
            // crew floating about a beam's end may be in the way of the part.
            float side = bearing;
            for (int tries = 1; Build(pilot, "1", &side) != 0; ++tries) {
                if (tries == 3)
                    return Fail(pilot, (std::string("the ") + what + " was not built").c_str());
                HoldGame(pilot, "q", 3000);
                pilot.X().WaitGame(1500);
                if (!pilot.FaceStation())
                    return Fail(pilot, (std::string("the ") + what + " was not built").c_str());
                side = bearing;
            }
            bearing = side;
            std::printf("bearing %.4f\n", bearing);
        }
        return 0;
    }
    std::fprintf(stderr, "x11-player: unknown command '%s'\n", command.c_str());
    return 2;
}
