#pragma once
// A player at the X server: turns the suit with the arrow keys toward what it sees, aims finer
// with the mouse (the captured pointer's motion turns the suit a little per pixel), and reads
// the result off the picture. Every decision follows a fresh look at the screen.

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/x11/x_session.h"
#include "tests/e2e/x11/x_sight.h"

namespace xplay {

/// Finds a target in the picture; `last` is where it was expected to be seen now (null on the
/// first look).
using PICK = std::function<std::optional<SPOT>(const SHOT&, const SPOT* last)>;

class XPILOT {
public:
    explicit XPILOT(XSESSION& x, std::string shots = {}) : x_(x), shots_(std::move(shots)) {}

    /// A fresh look at the screen.
    SIGHT Look();
    /// Arrow keys: turns until the station's blue is within `tolerance` frame units of the
    /// picture's centre; false when it never gets there.
    bool FaceStation(float tolerance = 90.0f, int tries = 40);
    /// Arrow keys: turns toward the collector ship by the suit HUD's orange arrow until the arrow
    /// hides (the ship then lies within 45 degrees of the view's axis when nearer than 200
    /// units); false when it still shows after `tries` turns.
    bool FaceShip(int tries = 40);
    /// Mouse: turns until the target `pick` finds is within `tolerance` units of the centre;
    /// false when it is lost or never comes there.
    bool AimAt(const PICK& pick, float tolerance = 12.0f, int tries = 24);
    /// Mouse: turns the view so that frame point (x, y) comes to the centre, by what the pointer
    /// has been seen to do (no look on the way).
    void TurnBy(float x, float y);
    /// The inventory's places that show an item.
    int Items();
    /// Saves the screen as `name`.ppm in the shots folder (when one is set).
    void Keep(const std::string& name);
    XSESSION& X() { return x_; }

private:
    // Arrow keys a turn toward frame point (x, y) (the view turns right with Right; with Up its
    // nose goes down).
    void TurnToward(float x, float y);

    XSESSION& x_;
    std::string shots_;
    float gain_ = 0.0f;   // frame units the view turns per pixel of pointer motion
    int kept_ = 0;
};

/// Where the suit HUD's locator (the green diamond on a ring round the reticle) points to the
/// station out of the view: its middle in frame units. False when it does not show.
bool Locator(const SHOT& shot, float* x, float* y);
/// Where the suit HUD's orange arrow on the same ring points to the collector ship; false when it
/// does not show.
bool ShipLocator(const SHOT& shot, float* x, float* y);
/// Where new frame (a beam's lattice) may have come into sight, as NewParts finds new parts.
std::vector<SPOT> NewFrame(const SHOT& before, const SHOT& after, const SHOT& later);
/// Holds `key` for `ms` milliseconds and waits `settle` for the turn to die out.
void Hold(XSESSION& x, const char* key, int ms, int settle);
/// One circle (`row` 0-3) of a look round the ship: the tilt before it (none, Up, then Down twice
/// as far, then Up three times as far) and a whole turn of yaw with the Right arrow held, `seen`
/// asked every `pollMs` milliseconds; true, with the key let go, as soon as it says so.
bool TurnRoundUntil(XSESSION& x, int row, const std::function<bool()>& seen, int pollMs);

/// The frame spot (beam or joint shade, clear of the lit hull) nearest `last`; on the first
/// look, the one nearest the picture's centre outside `beyond` units of it and, unless `avoid`
/// is NaN, not on the station's side at bearing `avoid` (see BearingFromStation).
std::optional<SPOT> PickFrame(const SHOT& shot, const SPOT* last, float beyond = 0.0f, float avoid = NAN);
/// The direction (radians, x right, y up) from the lit station's middle to frame point (x, y).
float BearingFromStation(const SHOT& shot, float x, float y);
/// The patches of lit station blue of at most `most` cells (parts, the crew, a ship of the
/// player's colour) in the view's middle, or with `whole` in all the canopy shows, nearest the
/// centre first.
std::vector<SPOT> Parts(const SHOT& shot, int most, bool whole = false);
/// The patch of lit station (a part, not the hull around it: at most `most` cells) nearest
/// `last`, or nearest the centre on the first look.
std::optional<SPOT> PickPart(const SHOT& shot, const SPOT* last, int most = 120, bool whole = false);
/// Where a new part may have come into sight: the patches of station blue that `before` did not
/// show and that `after` and `later` (a moment apart) both show, largest first.
std::vector<SPOT> NewParts(const SHOT& before, const SHOT& after, const SHOT& later);

}  // namespace xplay
