// Travels in the shipped game at an X server as a person does, from aboard the collector ship at
// home (x11-player's "board" leaves it there): the eyes are the screen read back from the
// server, the hands keys and the pointer sent through XTest. Each command plays one leg of the
// trip and checks what the screen shows for it; exit status 0 when it did, 1 when it did not.
//
//   x11-traveller WINDOW COMMAND [ARGS]
//
// Commands:
//   black-market STORE the cockpit hidden (F4), out from the dock and round for the portal's
//                      violet, round the station where it stands between, the portal flown at
//                      in legs until the black market fills the screen; there store STORE
//                      (0-2: station weapons, ship weapons, countermeasures) opened by a click,
//                      each product tried in turn until one goes into the cart (the store's cash
//                      drops; with no money only those sold on the store's credit do), BUY; the
//                      market's EXIT back to space, where the money the HUD shows has changed
//   site               the letter (R G B Y) of the site the ship is at, off the HUD's indicator
//   jump LETTER        flies straight on until the HUD says the hyperjump is enabled, opens that
//                      company's list with its key, picks the first corner with 1 and waits for
//                      the HUD's indicator to show that company's site
//   sky FILE           the sky around the ship: stars across the view (not black), every way
//                      the ship turns; the view is saved as FILE (PPM)
//   ore [N]            Tab to the chipper (the selector at the upper right changes), the cockpit
//                      hidden (F4), out from the dock; an ore rock found by the HUD's green box
//                      on it (looked for round the ship where none shows), brought ahead by
//                      moves of the captured pointer and flown at till some 50-65 units off (the
//                      box blinks within 120), stopped, the chipper fired with the rock held
//                      beside the view's middle on the side of the muzzle that fires; on a chip
//                      the ship on into the cloud (the HUD's yellow box) until the HUD's lower
//                      line says "Collected" and the ore; N pieces (1)
//   all-ore            Shift+Z marks every ore collected: one of the two work-order icons at the
//                      upper left, steady before, blinks (the order the load fills)
//   delivered          aboard again after docking a load: neither order icon blinks (the load
//                      was taken and new orders drawn)
//   build-store SLOT   in the suit: F2, product SLOT (0-5) put in the cart (the store's cash
//                      drops), BUY back to the suit
//   marks              the HUD's green boxes on ore rocks and the chipped clouds' yellow ones
//                      in view (for writing scenarios)
//   look               what is read off the screen (for writing scenarios)
// The screenshots of a failure go to $SCENARIO_SHOTS when it is set; every look of the search
// round the ship (LookRound) to $TRAVEL_LOOKS when that is set; with $ORE_TRACE set the ore leg
// prints its turns and looks and keeps a screenshot where the rock's box went unseen.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/x11/x_ore.h"
#include "tests/e2e/x11/x_pilot.h"

using namespace xplay;

namespace {

int Fail(XPILOT& p, const char* what)
{
    std::printf("x11-traveller: %s\n", what);
    p.Keep("travel-failed");
    return 1;
}

/// The black-market portal: its frame's violet and the barrier's lilac glow (the station's blue
/// is far bluer than red, the rocks redder than blue, the stars grey).
bool IsPortalViolet(RGB c)
{
    return c.B > c.G + 45 && c.R > c.G + 30 && c.B + 10 > c.R && c.B > 70;
}

/// Where in the view a colour shows: its area in square frame units and its middle (frame units,
/// y up).
struct PATCH {
    int Pixels = 0;
    float X = 0, Y = 0;
};

/// The canopy's window, where only what is outside the ship shows (the cockpit's frame and panel
/// around it take the light and change their shade as the ship turns).
constexpr float kWindowX = 300.0f, kWindowTop = 145.0f, kWindowBottom = -200.0f;

/// The view above the cockpit's panel, clear of the HUD's corner instruments.
constexpr float kViewX = 540.0f, kViewTop = 400.0f, kViewBottom = -230.0f;

/// Where `test`'s colour shows in the frame rectangle `halfX` either side of the middle, from
/// `top` down to `bottom`: its area (square frame units) and middle.
template <class TEST>
PATCH FindIn(const SHOT& s, TEST test, float halfX, float top, float bottom)
{
    int l = 0, t = 0, r = 0, b = 0;
    s.FramePixel(-halfX, top, &l, &t);
    s.FramePixel(halfX, bottom, &r, &b);
    int n = 0;
    double sx = 0, sy = 0;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x)
            if (test(s.At(x, y))) {
                ++n;
                sx += x;
                sy += y;
            }
    PATCH p;
    if (n > 0) {
        p.Pixels = int(float(n) / (s.Scale() * s.Scale()));
        s.PixelFrame(float(sx / n), float(sy / n), &p.X, &p.Y);
    }
    return p;
}

/// Where `test`'s colour shows in the canopy's window (or, `wide`, in the whole view above the
/// panel).
template <class TEST>
PATCH Find(const SHOT& s, TEST test, bool wide = false)
{
    return wide ? FindIn(s, test, kViewX, kViewTop, kViewBottom) : FindIn(s, test, kWindowX, kWindowTop, kWindowBottom);
}

/// Turns the ship round (a circle of yaw at the level it flies, then circles tilted up and down
/// by some 40 and 80 degrees) until `test`'s colour shows in the view over `least` square units
/// or more.
template <class TEST>
bool LookRound(XSESSION& x, TEST test, int least, bool wide = true)
{
    // The tilt from one circle to the next (Up, then Down twice as far, and so on).
    constexpr int kTilts[5] = {0, 1300, -2600, 3900, -5200};
    for (int row = 0; row < 5; ++row) {
        if (row > 0)
            Hold(x, kTilts[row] > 0 ? "Up" : "Down", std::abs(kTilts[row]), 2000);
        for (int step = 0; step < 10; ++step) {
            const SHOT shot = x.Grab();
            if (const char* keep = std::getenv("TRAVEL_LOOKS"))
                shot.Save(std::string(keep) + "/look-" + std::to_string(row) + "-" + std::to_string(step) + ".ppm");
            const PATCH p = Find(shot, test, wide);
            if (p.Pixels >= least) {
                std::printf("x11-traveller: seen (%d square units at %.0f %.0f)\n", p.Pixels, p.X, p.Y);
                return true;
            }
            Hold(x, "Right", 1100, 1500);
        }
    }
    return false;
}

/// Frame units the view turns per millisecond an arrow key is held (learnt as it goes), and
/// which way Up moves what is seen (learnt from the first tilt).
struct STEERING {
    float Gain = 0.4f;
    int UpSign = 0;  // +1: Up raises what is seen; -1: lowers it; 0: not known yet
};

/// Arrow keys in short holds until `test`'s colour is within `tolerance` frame units of the
/// view's middle; false when it is lost.
template <class TEST>
bool Steer(XSESSION& x, STEERING& st, TEST test, float tolerance, int least, int tries = 24, bool wide = true)
{
    for (int i = 0; i < tries; ++i) {
        const PATCH p = Find(x.Grab(), test, wide);
        if (p.Pixels < least)
            return false;
        std::printf("x11-traveller: steering: %d square units at %.0f %.0f\n", p.Pixels, p.X, p.Y);
        if (std::fabs(p.X) < tolerance && std::fabs(p.Y) < tolerance)
            return true;
        const bool across = std::fabs(p.X) >= std::fabs(p.Y);
        const float off = across ? p.X : p.Y;
        const int ms = std::clamp(int(std::fabs(off) / st.Gain * 0.7f), 25, 900);
        const char* key = nullptr;
        if (across)
            key = off > 0 ? "Right" : "Left";
        else
            key = (off > 0) == (st.UpSign >= 0) ? "Down" : "Up";
        Hold(x, key, ms, 1500);
        const PATCH q = Find(x.Grab(), test, wide);
        if (q.Pixels < least)
            continue;
        const float moved = across ? p.X - q.X : p.Y - q.Y;
        if (!across && st.UpSign == 0)
            st.UpSign = (std::string(key) == "Down") == (moved > 0) ? 1 : -1;
        if (std::fabs(moved) > 20.0f)
            st.Gain = std::clamp(0.5f * st.Gain + 0.5f * std::fabs(moved) / float(ms), 0.05f, 3.0f);
    }
    return false;
}

/// The companies' keys, in the order of their sites' indicator cells (1-4 pips).
constexpr const char* kCompanyKeys[4] = {"r", "g", "b", "y"};

/// The HUD's site indicators: the player's own site at the lower right, the site the ship is
/// at (only away from home) at the lower left.
constexpr float kOwnSiteX = 600.0f, kShipSiteX = -600.0f, kSiteY = -435.0f, kSiteSide = 133.3f;

/// The pips along the lower edge of a site indicator (1-4: which company's site), 0 when none
/// shows there.
int SitePips(const SHOT& s, float x)
{
    int best = 0;
    for (float dy = -3.0f; dy <= 3.0f; dy += 3.0f) {
        int l = 0, r = 0, y = 0, unused = 0;
        s.FramePixel(x - kSiteSide * 0.45f, kSiteY - kSiteSide * 0.365f + dy, &l, &y);
        s.FramePixel(x + kSiteSide * 0.1f, kSiteY, &r, &unused);
        int runs = 0;
        bool in = false;
        for (int px = l; px <= r; ++px) {
            const RGB c = s.At(px, y);
            const bool white = std::min({c.R, c.G, c.B}) > 170;
            runs += white && !in ? 1 : 0;
            in = white;
        }
        best = std::max(best, runs);
    }
    return best <= 4 ? best : 0;
}

/// Pale grey points (the stars) in the canopy's window.
int StarPixels(const SHOT& s)
{
    const BOX b = s.FrameBox(0.0f, -20.0f, 560.0f, 300.0f);
    return CountIn(s, b, [](RGB c) {
        const int lo = std::min({c.R, c.G, c.B}), hi = std::max({c.R, c.G, c.B});
        return lo > 60 && hi - lo < 50;
    });
}

/// The suit's and the ship's HUD hide the pointer; a screen with buttons shows one.
bool PointerShown(XSESSION& x)
{
    return x.Cursor().Opaque >= 20;
}

/// Whether the pointer comes to show (`shown`) or to hide within `ms`: a screen of pointer
/// buttons opened, or left for the view again.
bool PointerComes(XSESSION& x, bool shown, int ms = 8000)
{
    for (const long long end = Now() + ms; Now() < end && PointerShown(x) != shown;)
        Sleep(300);
    return PointerShown(x) == shown;
}

/// The view with the cockpit hidden (F4): all but the HUD's instruments at the sides.
constexpr float kOpenX = 520.0f, kOpenTop = 420.0f, kOpenBottom = -420.0f;

/// The portal's violet over the open view.
PATCH PortalSeen(const SHOT& s)
{
    return FindIn(s, IsPortalViolet, kOpenX, kOpenTop, kOpenBottom);
}

/// Turns the ship round with an arrow key held, looking all the while, in circles of yaw at the
/// level it flies and tilted up and down, until the portal's violet shows over `least` square
/// units; the turn let go and, where it carried the violet out of the view, turned back.
bool SearchPortal(XSESSION& x, int least)
{
    for (int row = 0; row < 4; ++row) {
        if (!TurnRoundUntil(x, row, [&] { return PortalSeen(x.Grab()).Pixels >= least; }, 200))
            continue;
        Sleep(1500);
        for (int back = 0; back < 4; ++back) {
            const PATCH p = PortalSeen(x.Grab());
            std::printf("x11-traveller: the portal seen (%d square units at %.0f %.0f)\n", p.Pixels, p.X, p.Y);
            if (p.Pixels >= least)
                return true;
            Hold(x, "Left", 350, 1500);
        }
    }
    return false;
}

/// Arrow keys in short holds until the portal's violet is within `tolerance` frame units of
/// (`ax`, `ay`) (Steer over the open view); false when it is lost or never comes there. The
/// reticle's cross hides the view's middle: the far portal is held beside it, in a corner of the
/// reticle, brought there up or down first near the cross's arms; one that went behind an arm
/// is turned back out.
bool SteerPortal(XSESSION& x, STEERING& st, float ax, float ay, float tolerance, int tries = 16)
{
    constexpr int kLeast = 30;
    const char* last = nullptr;  // the last hold and its length, undone where it hid the portal
    int lastMs = 0;
    for (int i = 0; i < tries; ++i) {
        PATCH p = PortalSeen(x.Grab());
        for (int back = 0; back < 2 && p.Pixels < kLeast && last; ++back) {
            const std::string k = last;
            Hold(x, k == "Left" ? "Right" : k == "Right" ? "Left" : k == "Up" ? "Down" : "Up", std::max(20, lastMs / 3),
                 1500);
            p = PortalSeen(x.Grab());
        }
        if (p.Pixels < kLeast)
            return false;
        std::printf("x11-traveller: steering: %d square units at %.0f %.0f\n", p.Pixels, p.X, p.Y);
        const float ox = p.X - ax, oy = p.Y - ay;
        if (std::fabs(ox) < tolerance && std::fabs(oy) < tolerance)
            return true;
        const bool nearCross = std::fabs(p.X) < 100.0f && std::fabs(p.Y) < 100.0f;
        const bool across = std::fabs(oy) < tolerance || (!nearCross && std::fabs(ox) >= std::fabs(oy));
        const float off = across ? ox : oy;
        const int ms = std::clamp(int(std::fabs(off) / st.Gain * 0.6f), 20, 900);
        const char* key = across ? (off > 0 ? "Right" : "Left") : ((off > 0) == (st.UpSign >= 0) ? "Down" : "Up");
        Hold(x, key, ms, 1500);
        last = key;
        lastMs = ms;
        const PATCH q = PortalSeen(x.Grab());
        if (q.Pixels < kLeast)
            continue;
        const float moved = across ? p.X - q.X : p.Y - q.Y;
        if (!across && st.UpSign == 0 && std::fabs(moved) > 5.0f)
            st.UpSign = (std::string(key) == "Down") == (moved > 0) ? 1 : -1;
        if (std::fabs(moved) > 15.0f)
            st.Gain = std::clamp(0.5f * st.Gain + 0.5f * std::fabs(moved) / float(ms), 0.05f, 3.0f);
    }
    return false;
}

/// Whether the station (its hull, lit or in shade: blue) shows about the view's middle, where
/// the ship aimed at the portal would fly into it.
bool StationInTheWay(const SHOT& s)
{
    const BOX b = s.FrameBox(0.0f, 0.0f, 300.0f, 300.0f);
    // Not the portal's own violet (as red as blue), which fills the middle close by.
    const int n = CountIn(s, b, [](RGB c) { return c.B > 100 && c.B > c.R + 50 && c.B > c.G + 40 && c.R < c.G + 30; });
    return float(n) > 0.08f * float(b.W * b.H);
}

/// Steers the ship onto the portal and flies at it until the black market shows (a pointer over
/// a screen of its own). The cockpit is hidden (F4) for the whole view; a short way out from
/// the dock the station hides less of the sky, and the portal, 350 units from the station,
/// shows some 30 pixels across. The ship goes in legs, each some half of the way left (the
/// violet's area tells the distance), stopped and aimed again before the next.
bool FlyIntoPortal(XSESSION& x)
{
    const SHOT cockpit = x.Grab();
    Hold(x, "F4", 40, 1000);
    if (Changed(cockpit, x.Grab(), 0.0f, -380.0f, 900.0f, 180.0f) < 0.2f) {
        std::printf("x11-traveller: F4 did not hide the cockpit\n");
        return false;
    }
    Hold(x, "w", 300, 3000);
    Hold(x, "d", 30, 2500);
    // The portal shows some 330 square units of violet from 370 units away.
    const auto distance = [](const PATCH& v) { return 370.0f * std::sqrt(330.0f / float(std::max(v.Pixels, 1))); };
    float speed = 20.0f;  // units a second at half throttle, learnt leg by leg
    STEERING st;
    int legs = 0;
    const long long end = Now() + 240000;
    while (Now() < end) {
        if (!SearchPortal(x, 40)) {
            std::printf("x11-traveller: the portal's violet is nowhere round the ship\n");
            return false;
        }
        while (Now() < end) {
            // Held in the reticle's corner until it shows wider than the cross (some 60 units off);
            // then in the middle, as near as its width allows: close by, the shortest hold turns
            // the portal further than a fixed tolerance, and it swings from side to side.
            const int seen = PortalSeen(x.Grab()).Pixels;
            const bool near = seen > 12000;
            const float within = near ? std::max(12.0f, 0.12f * std::sqrt(float(seen))) : 16.0f;
            if (!SteerPortal(x, st, near ? 0.0f : 40.0f, near ? 0.0f : 45.0f, within)) {
                std::printf("x11-traveller: the portal could not be brought ahead\n");
                break;
            }
            // The station stands 350 units from the portal: only from afar can it be between.
            if (PortalSeen(x.Grab()).Pixels < 1100 && StationInTheWay(x.Grab())) {
                // Round the station: a quarter turn and on a way before looking again.
                std::printf("x11-traveller: the station is in the way; round it\n");
                Hold(x, "Right", 3300, 2000);
                Hold(x, "w", 500, 6000);
                Hold(x, "d", 30, 2500);
                break;
            }
            const float from = distance(PortalSeen(x.Grab()));
            const bool last = from < 45.0f;
            const int leg = last ? 20000 : legs++ == 0 ? 3000 : std::clamp(int(500.0f * from / speed), 1500, 10000);
            std::printf("x11-traveller: some %.0f units from the portal; on for %d ms\n", from, leg);
            Hold(x, "w", 500, 0);
            if (PointerComes(x, true, leg))
                return true;
            Hold(x, "d", 30, 2500);
            if (PointerShown(x))
                return true;
            const PATCH v = PortalSeen(x.Grab());
            if (v.Pixels < 30) {
                std::printf("x11-traveller: the portal lost from sight; looking round again\n");
                break;
            }
            const float gone = from - distance(v);
            if (gone > 5.0f && !last)
                speed = std::clamp(0.5f * speed + 0.5f * gone * 1000.0f / float(leg + 1500), 3.0f, 200.0f);
        }
    }
    std::printf("x11-traveller: the ship never came through the portal\n");
    return false;
}

/// Frame positions on the black market: its three stores and the exit.
constexpr float kMarketStores[3][2] = {{246.27f, 49.54f}, {-422.18f, -66.49f}, {341.39f, -287.48f}};
constexpr float kMarketExit[2] = {-517.95f, -462.19f};
/// On a store: the six product windows' upper-left corners, their size, BUY and the cash.
constexpr float kStoreSlots[6][2] = {{-587.0f, 395.8f}, {-160.1f, 356.8f}, {289.0f, 391.9f},
                                     {-591.0f, 36.5f},  {-149.7f, -1.3f},  {287.7f, 40.4f}};
constexpr float kSlotSize[2] = {295.0f, 220.0f};
constexpr float kStoreBuy[2] = {-494.0f, -403.0f};
constexpr float kStoreCash[2] = {-290.0f, -435.0f};

void ClickAt(XSESSION& x, float fx, float fy)
{
    const SHOT s = x.Grab();
    int px = 0, py = 0;
    s.FramePixel(fx, fy, &px, &py);
    x.MoveTo(px + 3, py + 2);
    Sleep(150);
    x.MoveTo(px, py);
    Sleep(500);
    x.Click(1, 60);
}

/// How much the store's cash changed (its upper line's white text, above "million").
float CashChanged(const SHOT& a, const SHOT& b)
{
    return TextChanged(a, b, a.FrameBox(kStoreCash[0], kStoreCash[1] + 15.0f, 300.0f, 26.0f),
                       [](RGB c) { return std::min({c.R, c.G, c.B}) > 170; });
}

/// In a store: each product window clicked in turn until the store's cash drops (the product
/// went into the cart); BUY. True when something was bought.
bool BuyOne(XSESSION& x, XPILOT& p)
{
    const SHOT store = x.Grab();
    for (int slot = 0; slot < 6; ++slot) {
        ClickAt(x, kStoreSlots[slot][0] + kSlotSize[0] / 2, kStoreSlots[slot][1] - kSlotSize[1] / 2);
        Sleep(1200);
        const float cash = CashChanged(store, x.Grab());
        std::printf("x11-traveller: product %d clicked: %.2f of the cash changed\n", slot + 1, cash);
        if (cash > 0.1f) {
            p.Keep("cart");
            ClickAt(x, kStoreBuy[0], kStoreBuy[1]);
            Sleep(2500);
            return true;
        }
    }
    return false;
}

/// In the suit: the build store opened by F2, product `slot` put in the cart (the store's cash
/// drops; a missing part of the station is sold on the store's credit) and BUY, which returns to
/// the suit (the pointer hidden again).
int BuildStore(XPILOT& p, int slot)
{
    XSESSION& x = p.X();
    x.Tap("F2", 30);
    if (!PointerComes(x, true))
        return Fail(p, "F2 did not open the build store");
    Sleep(2000);
    const SHOT store = x.Grab();
    ClickAt(x, kStoreSlots[slot][0] + kSlotSize[0] / 2, kStoreSlots[slot][1] - kSlotSize[1] / 2);
    Sleep(1500);
    const float cash = CashChanged(store, x.Grab());
    std::printf("x11-traveller: product %d clicked: %.2f of the cash changed\n", slot + 1, cash);
    p.Keep("build-store");
    if (cash <= 0.1f)
        return Fail(p, "the product did not go into the cart");
    ClickAt(x, kStoreBuy[0], kStoreBuy[1]);
    if (!PointerComes(x, false))
        return Fail(p, "BUY did not return to the suit");
    Sleep(1500);
    return 0;
}

/// A place on the black market and its stores away from every button: the screens are compared
/// with the pointer there, where no button shows lit.
constexpr float kAside[2] = {0.0f, 470.0f};

void PointAside(XSESSION& x)
{
    const SHOT s = x.Grab();
    int px = 0, py = 0;
    s.FramePixel(kAside[0], kAside[1], &px, &py);
    x.MoveTo(px + 3, py + 2);
    Sleep(150);
    x.MoveTo(px, py);
    Sleep(800);
}

/// The portal flown through, a product of store `index` bought, the market left by its exit; the
/// money the HUD shows before and after differs (the market charges it as it delivers, the moment
/// BUY brings it back on top).
int BlackMarket(XPILOT& p, int index)
{
    XSESSION& x = p.X();
    const SHOT before = x.Grab();
    long long t = Now();
    if (!FlyIntoPortal(x))
        return Fail(p, "the black market never opened");
    std::printf("x11-traveller: into the black market (%lld s)\n", (Now() - t) / 1000);
    Sleep(1500);
    PointAside(x);
    const SHOT market = x.Grab();
    p.Keep("market");
    t = Now();
    ClickAt(x, kMarketStores[index][0], kMarketStores[index][1]);
    Sleep(2500);
    if (Changed(market, x.Grab()) < 0.2f)
        return Fail(p, "a click on the store's picture opened nothing");
    p.Keep("store");
    if (!BuyOne(x, p))
        return Fail(p, "no product of the store went into the cart");
    std::printf("x11-traveller: bought (%lld s)\n", (Now() - t) / 1000);
    PointAside(x);
    const SHOT back = x.Grab();
    if (Changed(market, back) > 0.1f || !PointerShown(x))
        return Fail(p, "BUY did not return to the black market");
    ClickAt(x, kMarketExit[0], kMarketExit[1]);
    if (!PointerComes(x, false))
        return Fail(p, "the market's exit did not return to space");
    Sleep(1500);
    const float money = MoneyChanged(before, x.Grab());
    std::printf("x11-traveller: out in space (%lld s); %.2f of the money shown changed\n", (Now() - t) / 1000,
                money);
    p.Keep("after-market");
    if (money < 0.3f)
        return Fail(p, "the money the HUD shows did not change with the purchase");
    Hold(x, "F4", 40, 500);  // the cockpit shown again
    return 0;
}

/// The company site `target` (0-3) reached by the hyperjump: that company's key and 1, flying on
/// while the HUD says the hyperjump is disabled. `home`: the player's own site.
int Jump(XPILOT& p, int target, bool home)
{
    XSESSION& x = p.X();
    const auto arrived = [&] {
        const SHOT s = x.Grab();
        const int at = SitePips(s, kShipSiteX);
        return home ? at == 0 && SitePips(s, kOwnSiteX) == target + 1 : at == target + 1;
    };
    for (int attempt = 0; attempt < 8; ++attempt) {
        Hold(x, kCompanyKeys[target], 40, 900);
        if (Look(x.Grab()).LowerCells >= 26) {
            // "Hyperjump currently disabled": too near the site or an enemy about; fly on.
            std::printf("x11-traveller: the hyperjump is disabled; flying on\n");
            Hold(x, "w", 400, 5000);
            continue;
        }
        Hold(x, "1", 40, 0);
        int suitLooks = 0;
        for (const long long end = Now() + 30000; Now() < end; Sleep(1000)) {
            if (arrived()) {
                Sleep(1500);
                if (arrived())
                    return 0;
            }
            // The suit's inventory on the screen and no throttle gauge, three looks on end: the
            // ship was lost (shot down) and the player is back in the suit at home. At full
            // throttle the gauge's arrows ride up into the inventory's fifth place.
            float low = 0, high = 0;
            const bool suit = p.Items() > 0 && !ThrottleArrows(x.Grab(), &low, &high);
            suitLooks = suit ? suitLooks + 1 : 0;
            if (suitLooks == 3)
                return Fail(p, "the ship was lost on the way");
        }
        std::printf("x11-traveller: no arrival after the key and 1\n");
    }
    return Fail(p, "the hyperjump never brought the ship there");
}

/// The sky round the ship, two ways some 45 degrees apart: stars in the canopy's window each
/// way. Quick: the rivals' guns are about.
int Sky(XPILOT& p, const std::string& file)
{
    XSESSION& x = p.X();
    const SHOT first = x.Grab();
    if (!file.empty())
        first.Save(file);
    const int ahead = StarPixels(first);
    Hold(x, "Right", 1400, 1200);
    const int aside = StarPixels(x.Grab());
    std::printf("x11-traveller: %d star pixels ahead, %d aside\n", ahead, aside);
    if (std::min(ahead, aside) < 40)
        return Fail(p, "the sky is black");
    return 0;
}

}  // namespace

namespace {

/// The two work-order icons at the upper left of the ship's HUD.
constexpr float kOrderIconX = -610.0f, kOrderIconY[2] = {440.0f, 335.0f}, kOrderIconSize = 90.0f;

/// The larger share of either order icon's pixels that changed from `a` to `b`, and which.
float OrderIconChanged(const SHOT& a, const SHOT& b, int* which)
{
    float most = 0.0f;
    for (int i = 0; i < 2; ++i)
        if (const float c = Changed(a, b, kOrderIconX, kOrderIconY[i], kOrderIconSize, kOrderIconSize); c > most) {
            most = c;
            *which = i;
        }
    return most;
}

/// The most either order icon changed from `before` over `looks` looks 150 ms of the game's time
/// apart (ending early once it reaches `enough`), and which icon.
float OrderIconsChange(XSESSION& x, const SHOT& before, int looks, float enough, int* which)
{
    float most = 0.0f;
    for (int look = 0; look < looks && most < enough; ++look) {
        x.WaitGame(150);
        most = std::max(most, OrderIconChanged(before, x.Grab(), which));
    }
    return most;
}

/// Shift+Z aboard: every ore marked collected, so an order is filled and its icon blinks; the icons
/// stand still before (looked at again for some 25 s: just aboard, an order may still be changing).
int AllOre(XPILOT& p)
{
    XSESSION& x = p.X();
    SHOT before;
    int which = 0;
    float steady = 1.0f;
    for (int look = 0; look < 13 && steady > 0.05f; ++look) {
        if (look > 0)
            x.WaitGame(1000);
        before = x.Grab();
        steady = OrderIconsChange(x, before, 8, 1.0f, &which);
    }
    if (steady > 0.05f)
        return Fail(p, "an order icon changed before Shift+Z");
    x.KeyDown("Shift_L");
    x.Tap("z", 40);
    x.KeyUp("Shift_L");
    const float blink = OrderIconsChange(x, before, 20, 0.1f, &which);
    std::printf("x11-traveller: order icons: %.3f changed before Shift+Z, %.3f of order %d after\n", steady, blink,
                which + 1);
    p.Keep("all-ore");
    if (blink < 0.1f)
        return Fail(p, "no order icon blinked after Shift+Z");
    return 0;
}

/// Aboard again after the dock took the load: no order icon blinks (the delivery emptied the hold
/// and the company drew new orders), where one blinked with every ore aboard.
int Delivered(XPILOT& p)
{
    XSESSION& x = p.X();
    x.WaitGame(1000);
    int which = 0;
    const float changed = OrderIconsChange(x, x.Grab(), 20, 1.0f, &which);
    std::printf("x11-traveller: order icons: %.3f changed over 3 s\n", changed);
    p.Keep("delivered");
    if (changed > 0.05f)
        return Fail(p, "an order icon still blinks: the load was not delivered");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes (the log shows where a leg stands)
    if (argc < 3) {
        std::fprintf(stderr, "usage: x11-traveller WINDOW COMMAND [ARGS]\n");
        return 2;
    }
    std::string shots;
    if (const char* dir = std::getenv("SCENARIO_SHOTS"))
        shots = dir;
    XSESSION x;
    if (!x.Open(::Window(std::strtoul(argv[1], nullptr, 0))))
        return 1;
    XPILOT pilot(x, shots);
    const std::string command = argv[2];
    if (command == "look") {
        const SHOT s = x.Grab();
        const PATCH v = Find(s, IsPortalViolet), all = Find(s, IsPortalViolet, true);
        const SIGHT sight = Look(s);
        std::printf("violet %d at %.0f %.0f (%d at %.0f %.0f over the view); upper %d lower %d; stars %d; site %d, ship at %d; pointer %d\n",
                    v.Pixels, v.X, v.Y, all.Pixels, all.X, all.Y, sight.UpperCells, sight.LowerCells, StarPixels(s), SitePips(s, kOwnSiteX),
                    SitePips(s, kShipSiteX), int(PointerShown(x)));
        return 0;
    }
    if (command == "black-market" && argc > 3)
        return BlackMarket(pilot, std::clamp(std::atoi(argv[3]), 0, 2));
    if (command == "jump" && argc > 3) {
        // 0: home; 1-3: the first, second or third rival in the keys' order.
        const int home = SitePips(x.Grab(), kOwnSiteX) - 1;
        if (home < 0)
            return Fail(pilot, "no indicator of the player's site on the HUD");
        const int which = std::clamp(std::atoi(argv[3]), 0, 3);
        int target = home;
        for (int c = 0, seen = 0; c < 4 && which > 0; ++c)
            if (c != home && ++seen == which)
                target = c;
        std::printf("x11-traveller: home is %s; jumping to %s\n", kCompanyKeys[home], kCompanyKeys[target]);
        return Jump(pilot, target, which == 0);
    }
    if (command == "ore")
        return CollectOre(pilot, argc > 3 ? std::max(1, std::atoi(argv[3])) : 1);
    if (command == "build-store" && argc > 3)
        return BuildStore(pilot, std::clamp(std::atoi(argv[3]), 0, 5));
    if (command == "all-ore")
        return AllOre(pilot);
    if (command == "delivered")
        return Delivered(pilot);
    if (command == "marks") {
        PrintOreMarks(x.Grab());
        return 0;
    }
    if (command == "sky")
        return Sky(pilot, argc > 3 ? argv[3] : "");
    std::fprintf(stderr, "x11-traveller: unknown command '%s'\n", command.c_str());
    return 2;
}
