#pragma once
// Fights at the player's site of a running game (the program's own set-up): rival collector ships
// brought over by their pilots' own jump, the player's station grown with weapons through its part
// factory, a ship moved along a measured course (still, or crossing the line of sight at a set
// distance and speed), and the damage a ship takes counted hit by hit. The weapon measuring
// program and the whole-program fight tests use it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"
#include "engine/scene/scene.h"
#include "game/vehicles/ai_pilot.h"
#include "game/vehicles/ai_pilot_game.h"
#include "game/vehicles/collship.h"
#include "game/world/ai_company.h"
#include "game/world/company.h"
#include "game/world/game_globals.h"
#include "game/play/player_company.h"
#include "game/world/site.h"
#include "game/world/station.h"

namespace arena {

inline constexpr float kDegree = 0.017453292f;

AICOMPANY* Rival(std::uint32_t view);

/// The computer companies' views, in order.
std::vector<std::uint32_t> RivalViews();

AIPILOT* PilotOf(std::uint32_t view);

COLLSHIP* ShipOf(std::uint32_t view);

SITE* PlayerSite();

QNVEC3 Position(const QNNODE* node);

/// Whether the rival of `view` has a ship at the player's site.
bool RivalAtPlayersSite(std::uint32_t view);

/// Sends the rival's pilot to the site the player looks at: its own state for that, in which the
/// ship undocks and jumps.
void SendRival(std::uint32_t view);

/// Puts `node` at the world transform `world`. A body that follows its parent takes its
/// transform relative to the parent; others take it in world axes.
void PlaceAt(QNNODE* node, const QNMATRIX& world);

/// A frame at `at` whose z axis points along `ahead`.
QNMATRIX Facing(const QNVEC3& at, const QNVEC3& ahead);

/// A course round `Centre` at distance `Radius`: still at `Centre + A x Radius`, or sweeping to
/// and fro across the line of sight (from A toward B and back, `Span` radians either side) at
/// `Speed` units a second: along the arc, so the distance stays the same while the ship crosses,
/// or with `Straight` along the tangent line at `Centre + A x Radius` (the distance then grows to
/// Radius / cos Span at the ends).
struct COURSE {
    QNVEC3 Centre, A, B;
    float Radius = 50.0f;
    float Speed = 0.0f;
    float Span = 40.0f * kDegree;
    bool Straight = false;
    double Time = 0.0;

    /// The point and the direction of travel at the course's time.
    void At(QNVEC3& point, QNVEC3& travel) const;
};

/// Puts `ship` on its course for the next frame: placed, nose along the travel, moving at the
/// course's speed with the throttle that keeps it (its pilot should be idle).
void Steer(COLLSHIP* ship, COURSE& course, double dt);

/// Holds `ship` still at `at`, its nose toward `look`.
void Hold(COLLSHIP* ship, const QNVEC3& at, const QNVEC3& look);

/// What a ship took: the frames in which it lost condition (hits) and the condition lost. With
/// `Restore`, the meters go back to full after each reading, so a measured target lives on.
struct TOLL {
    std::uint32_t Hits = 0;
    float Ballistic = 0.0f, Electronic = 0.0f;
    float Damage() const { return Ballistic + Electronic; }
};

class TOLLKEEPER {
public:
    explicit TOLLKEEPER(DAMAGEABLE* ship = nullptr, bool restore = false) { Watch(ship, restore); }
    void Watch(DAMAGEABLE* ship, bool restore);
    /// Reads the meters after a frame.
    void Read();
    TOLL Toll;

private:
    void Take(const DAMAGEABLE* ship);
    QNWEAK<DAMAGEABLE> ship_;
    bool restore_ = false;
    float ballistic_ = 0.0f, electronic_ = 0.0f;
};

/// The root joint's beam on side `side` of the player's station.
STATIONPART* StartBeam(STATION* station, std::int32_t side);

/// The connector of `part` whose normal points along `direction` (station axes), -1 for none.
std::int32_t FacingConnector(const STATIONPART* part, const QNVEC3& direction);

/// Builds `kind` through the station's part factory at `connector` of `part` (null when refused).
STATIONPART* BuildAt(STATION* station, STATIONPART* part, std::int32_t connector, std::int32_t kind);

/// The joint at the outer end of start beam `side`, built when there is none.
STATIONPART* EndJoint(STATION* station, std::int32_t side);

/// Builds `kind` on top of the joint at the end of start beam `side` of the player's station.
STATIONPART* BuildOnTop(std::int32_t side, std::int32_t kind);

/// Takes a part built for a measurement off the station (deleted two frames later).
void Remove(STATIONPART* part);

/// The horizontal direction from the player's station's root joint out to `node`.
QNVEC3 Outward(const QNNODE* node);

/// The angle between the nose of `ship` and the direction to `point`.
float AngleOff(const QNNODE* ship, const QNVEC3& point);

}  // namespace arena
