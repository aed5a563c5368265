#pragma once
// Scripted play over the game driver: a step sequencer over the game's frames, the player's keys
// and pointer through the driver's scripted event source, the suit and the ship flown by the
// road pilot (road_pilot.h), and building on the station from the inventory. The demo program
// and the whole-program tests use it; a failed requirement is reported through road::OnFailure
// and stops the road.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/game_driver.h"
#include "engine/input/qninput.h"
#include "engine/scene/scene.h"
#include "engine/util/qnvirtual_screen.h"
#include "game/vehicles/collship.h"
#include "game/world/collship_dock.h"
#include "game/world/company_links.h"
#include "game/world/game_globals.h"
#include "game/play/player_company.h"
#include "game/world/station.h"
#include "game/world/world_vehicle.h"
#include "platform/test_events.h"
#include "platform/window.h"
#include "tests/scripted_player/road_pilot.h"

namespace road {

/// Receives each failed requirement (the step's name and what failed); the default prints it.
inline std::function<void(const std::string& step, const std::string& what)> OnFailure;

/// Asked after each check: true stops the road as a failed requirement does (tests stop on a
/// fatal assertion of their own checks).
inline std::function<bool()> StopWhen;

namespace detail {
extern std::string CurrentStep;
extern bool Failed;
extern int PlayerPlacements;
}  // namespace detail

/// Transforms the road has set on the player's suit or ship since it began (PlaceAtWorld).
int PlayerPlacements();

/// Checks `condition`; when false reports `what` for the current step and marks the road failed.
bool Require(bool condition, const char* what);

// A step acts, waits its frames, then checks. A step with a Done test acts again (with the next
// attempt number) while Done answers false, up to Attempts times, before it checks.
struct ROADSTEP {
    const char* Name;
    std::function<void()> Act;
    std::uint64_t Wait;
    std::function<void()> Check;
    std::function<bool()> Done = nullptr;
    std::function<void(int attempt)> Again = nullptr;
    int Attempts = 1;
};

class ROAD {
public:
    explicit ROAD(std::vector<ROADSTEP> steps);

    /// One in-game frame: false once every step has run (or a check failed).
    bool Frame();
    const std::vector<std::string>& Reached() const { return reached_; }
    bool Finished() const { return index_ >= steps_.size() && !detail::Failed; }
    std::size_t StepCount() const { return steps_.size(); }

private:
    std::vector<ROADSTEP> steps_;
    std::size_t index_ = 0;
    bool acted_ = false;
    std::uint64_t waited_ = 0;
    int attempt_ = 0;
    std::vector<std::string> reached_;
};

/// Moves the steps of `more` onto the end of `steps`.
void Append(std::vector<ROADSTEP>& steps, std::vector<ROADSTEP> more);

PlatformScriptedEvents& Script();

/// The drive's draw interval (GAMEDRIVE::DrawEvery), when the road may draw fewer frames while
/// the pilot flies (null: it may not). A flight needs no picture: the pilot reads the game state.
extern std::uint32_t* FlightDrawEvery;
/// One frame in this many is drawn during a flight.
constexpr std::uint32_t kFlightDrawEvery = 10;

/// A step flown by the pilot: `act` once, then `fly` every frame until it answers true (at most
/// `seconds`), then the pilot lets go of its keys and `check` runs.
ROADSTEP Flight(const char* name, std::function<bool()> fly, float seconds, std::function<void()> check,
                std::function<void()> act = nullptr);

/// Holds `key` down from pass `at` for `frames` frames (with Shift when asked).
void HoldKeyAt(std::uint64_t at, SDL_Keycode key, std::uint64_t frames, bool shift = false);

/// Holds `key` down from the next frame for `frames` frames (an integrating binding such as the
/// throttle grows while it is held).
void HoldKey(SDL_Keycode key, std::uint64_t frames, bool shift = false);

/// The current scene's name ("" with none).
const char* SceneName();

bool SceneIs(const char* name);

/// The player company's ship as the collector ship it is (null without one).
COLLSHIP* PlayerShip();

/// A pass watcher for GAMEDRIVE::OnStartPass that adds each scene shown before the game starts
/// to `scenes`, once for each run of passes it stays on.
std::function<void(std::uint64_t)> RecordStartScenes(std::vector<std::string>& scenes);

/// The keys that open each company's list of jump destinations, by company index.
inline constexpr SDL_Keycode kCompanyKeys[kCompanyCount] = {SDLK_r, SDLK_g, SDLK_b, SDLK_y};

/// A key down in the next frame and up in the one after (with Shift when asked).
void Key(SDL_Keycode key, bool shift = false);

void Click(Uint8 button);

STATION* Station();

/// Puts `node` at the world transform `world` and stops it. A body that follows its parent
/// takes its transform relative to the parent; others take it in world axes. The roads place
/// only what sets a scene with it (a rival), never the player's suit or ship.
void PlaceAtWorld(GAMENODE* node, const QNMATRIX& world);

/// Puts the suit 4 units above the player's ship (unturned) and presses Enter to board it: a
/// placement for the random and soak runs; the roads board by BoardStep.
void BoardShip();

/// Flights flown one after the other, each until it answers true; true once the last has (and
/// the next call starts again from the first).
std::function<bool()> InTurn(std::vector<std::function<bool()>> legs);

/// Flies the suit over the player's ship and presses Enter once it is near enough to board (the
/// ship still): true once aboard. Call every frame.
bool BoardByKeys();

/// Aboard, the ship is brought to rest by its keys and Enter leaves it: true once in the suit.
/// Call every frame.
bool LeaveShipByKeys();

/// A step that flies the suit to the player's ship and boards it by Enter.
ROADSTEP BoardStep(const char* name = "board the ship");

/// Waits for the free ship at the dock, undocks it with Space and boards it.
std::vector<ROADSTEP> TakeFreeShip();

// Units from the headquarters' joint the suit keeps clear of on its way between sights.
constexpr float kCoreRadius = 10.0f;
// Seconds a suit flight to a sight of a part may take.
constexpr float kAimSeconds = 25.0f;

/// Station axes `outward` as a world direction.
QNVEC3 StationDirection(const QNVEC3& outward);

/// The direction from the headquarters' joint out to `part`.
QNVEC3 OutwardOf(const STATIONPART* part);

/// A flight of the suit to look at the part `part` gives from `distance` out along the direction
/// `from` gives (its sight, the marker and the selection on the part); true once there.
std::function<bool()> LookAtPart(std::function<const STATIONPART*()> part,
                                 std::function<QNVEC3(const STATIONPART*)> from, float distance = 12.0f);

STATIONPART* StartBeam(std::int32_t side);

// Frames a step waits for the commands of its keys to be read and applied.
constexpr std::uint64_t kKeyFrames = 6;

/// A step that places inventory item 0 as `kind` on the selected part; while its side is
/// refused, Tab moves the marker to the next free connector and 1 is pressed again.
ROADSTEP PlaceFirstItem(std::int32_t kind);

/// A step that places inventory item 0 as `kind` on the connector of the selected part that
/// `connector` gives: Tab moves the marker on until it stands there, then 1 is pressed (again
/// while something in the way refuses it).
ROADSTEP PlaceFirstItemAt(std::int32_t kind, std::function<std::int32_t()> connector);

/// Steps that extend a joint at the end of start beam `side` (seen along `outward`, station
/// axes, or from outside the station along the beam when `outward` is zero) and place inventory item 0 on it as `kind`;
/// while its side is refused, Tab moves the marker to the next free connector and 1 is pressed again. Without `extend`
/// the joint at the beam's end is already there.
std::vector<ROADSTEP> BuildOnStartBeam(std::int32_t side, std::int32_t kind, const QNVEC3& outward, bool extend = true);

/// The window pixel of a point of the screens' virtual frame (centred, y upwards): its pixel
/// over the pointer's bounds (the display's viewport), then where the window shows that pixel.
void ScreenPixel(float x, float y, int* px, int* py);

/// The pointer moves onto screen point (x, y) in the next frame; the left button goes down two
/// frames later and up in the frame after (a click on the element under it).
void ClickScreen(float x, float y);

/// The joint at the outer end of start beam `side`, once one is built there.
STATIONPART* EndJoint(std::int32_t side);

// How far out the suit looks at a part; from above, far enough to stand clear of a cargo port's
// freighter room (it reaches 11 units above the joint the port is on).
constexpr float kSightDistance = 12.0f;
constexpr float kHighSightDistance = 16.0f;

/// The connector of `part` whose outward normal lies closest to `direction` (world axes).
std::int32_t ConnectorFacing(const STATIONPART* part, const QNVEC3& direction);

/// A step that moves the station's marker on by Tab until it stands on the selected part's
/// connector that `connector` gives.
ROADSTEP MarkerTo(const char* name, std::function<std::int32_t()> connector);

/// Steps that grow the frame out from the joint `from` gives, as a player does: seen from outside
/// the station, a beam out from the joint, a joint at the beam's end, and on that joint inventory
/// item 0 as `kind`. Without `outerSide` the beam and the part take the first side the marker
/// offers that takes them; with it both go on the side facing away from the station's core (the
/// new joint seen from above), so a cargo port's freighter room lies clear of the station.
std::vector<ROADSTEP> BuildOutFrom(std::function<STATIONPART*()> from, std::int32_t kind, bool outerSide = false);

/// Steps that grow the starting station with the player's starting items: the generator, dock,
/// processor and storage unit on joints at the ends of the start beams, the cargo port on the
/// outer side of a joint grown out from the generator's joint, its freighter room clear of them.
std::vector<ROADSTEP> GrowStation();

/// From a new game: the station grown with the starting items, then the free ship boarded.
std::vector<ROADSTEP> GrownStationAndFreeShip();

/// Puts the player's ship `distance` out from the station's middle on a diagonal above it, nose
/// on, and gives it throttle for a moment: a placement; the roads fly there by
/// FlyAtStationByKeys.
void FlyAtStation(float distance);

/// Steps that fly the player's ship by its keys to `distance` out from the station's middle on a
/// diagonal above it (in from further out, so that its nose is on the station), upright, turn its
/// nose onto the middle and give it throttle (W for 27 frames); the last step waits `frames`.
std::vector<ROADSTEP> FlyAtStationByKeys(float distance, std::uint64_t frames);

/// Puts the player's suit on a diagonal above the station, looking at its middle: a placement
/// for the random run; the roads fly there by ViewStationByKeys.
void ViewStation();

/// A flight of the suit to a diagonal above the station, 45 units out, looking at its middle,
/// upright; true once there.
bool ViewStationByKeys();

/// Moves frame `m` to `at`, keeping its turn (QNMATRIX::SetTranslation makes a pure translation).
void MoveTo(QNMATRIX& m, const QNVEC3& at);

/// A flight straight out from the middle of the ship's site until the hyperjump is enabled (or
/// none is wanted, `wanted` false); the ship flies on.
ROADSTEP FlyOutToJump(const char* name, std::function<bool()> wanted);

/// Company `c`'s key, then a corner: the hyperjump to its site, pressed again while the ship
/// has not arrived.
ROADSTEP JumpTo(const char* name, std::function<std::uint32_t()> company, SDL_Keycode corner);

/// A picture of the player's ship from outside while it flies on. A camera node of the picture
/// only (under the view's root, never a contact partner) keeps behind and above the ship, looking
/// past it along its course; the ship wears its outer hull (view mode 2) while the camera has the
/// view, then it is back in its cockpit (view mode 1) with the camera again.
class OUTSIDEPICTURE {
public:
    static constexpr float kBack = 13.0f, kLift = 4.0f, kAim = 25.0f;

    /// The ship's outer hull on and the view's camera handed to the picture camera.
    void Begin();
    /// Keeps the camera at its post behind the ship.
    void Follow();
    /// Back in the cockpit, the camera back on the ship, the picture camera gone.
    void End();
    GAMENODE* Camera() const { return camera_.Get(); }

private:
    static QNMATRIX Eye();
    QNWEAK<GAMENODE> camera_;
};

/// Steps that take the flying ship's picture from outside (`capture` is called in the frame to
/// keep, `frames` after the camera went out), checking that the ship holds its course and keeps
/// its speed through the switch to its outer hull and back into the cockpit.
std::vector<ROADSTEP> OutsidePicture(std::function<void()> capture, int frames = 6);

}  // namespace road
