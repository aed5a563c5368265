#pragma once
// A pilot for scripted play: it reads the player's vehicle as a person at the screen does (where
// it is, where its nose points, how it drifts and turns, the throttle on the HUD) and flies it to
// a goal by holding and releasing the game's bound keys through the driver's scripted event
// source, one decision per frame. It never moves a vehicle itself.
//
// Turns are flown by anticipation: a released key lets the turn die out under the body's
// damping, so the turn still to come is the turn rate times the damping's time constant (plus
// the frames a key takes to arrive). The key of an axis is held while the goal lies further on
// than that by more than half of what one frame's press brings; the opposite key brakes when
// the coast would carry past it. The suit thrusts on its three axes, keeping its drift near a
// speed that falls with the distance left; the collector ship flies only along its nose at the
// throttle's speed (backwards with a negative throttle), the throttle set for a speed it can
// brake from in time. Roll is pressed with Shift held, only in frames where no other key of the
// pilot is held. A turn key moves the suit about 11 degrees at the least, so the suit aims finer
// by sliding onto its own line of sight, as a person does.
//
// Bindings (scan codes of the default table): suit thrust A/D (x), E/Q (y), S/W (z); suit turn
// Up/Down (+x/-x torque), Right/Left (+y/-y), Shift+Left/Shift+Right (+z/-z); ship throttle W/S
// (integrating), D (to zero); ship turn Down/Up (+x/-x), Right/Left (+y/-y), Shift+Left/
// Shift+Right (+z/-z).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <SDL2/SDL.h>

#include "app/game_driver.h"
#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"
#include "game/vehicles/collship.h"
#include "game/world/game_globals.h"
#include "game/play/player_company.h"
#include "platform/test_events.h"

namespace road {

/// The measured response of a vehicle to the pilot's keys.
struct PILOTFEEL {
    float TurnCoast;  ///< seconds of turn still to come after a turn key is released
    float TurnTap;    ///< radians one frame's press of a turn key turns in all
};

// Suit: torque 4 on a light body under 0.4 damping (a press turns about 11 degrees).
inline constexpr PILOTFEEL kSuitFeel = {0.21f, 0.2f};
// Collector ship: its heavy body under 2.0 damping (a press turns about 2 degrees).
inline constexpr PILOTFEEL kShipFeel = {0.5f, 0.035f};

/// How close a goal must be met, as a person flying by eye needs it.
struct PILOTTOLERANCE {
    float Reach = 1.0f;   ///< units from the goal point
    float Sight = 0.4f;   ///< units the nose's line may pass beside the point looked at
    float Aim = 0.05f;    ///< radians the nose may point off its goal
    float Still = 0.25f;  ///< speed (units/s, and rad/s) below which the vehicle counts as still
    float Up = 0.2f;      ///< radians the up axis may lean off its goal
};

class PILOT {
public:
    /// Suit: comes to rest `distance` units from `look`, out along `from` (a unit vector from
    /// `look` toward the eye), the line of its nose through `look`; with `up`, rolled until its up
    /// axis is within `tol.Up` of it. The nose turns to the point on the way; once it points near
    /// the approach line, the suit slides onto its own sight line (finer than a turn key can aim).
    /// True once there and still; every key is then released.
    bool SuitLook(const QNVEC3& look, const QNVEC3& from, float distance, const PILOTTOLERANCE& tol = {},
                  const QNVEC3* up = nullptr);

    /// Suit: comes to rest within `reach` of `at` (facing where it may).
    bool SuitTo(const QNVEC3& at, float reach, float still = 0.3f);

    /// Ship: flies to within `tol.Reach` of `at` and, with `stop`, comes to rest there with its
    /// throttle closed; with `up`, rolls until its up axis is within `tol.Up` of it. Without
    /// `stop` the throttle is left as it is on arrival (the ship flies on). True on arrival.
    bool ShipTo(const QNVEC3& at, bool stop, const PILOTTOLERANCE& tol = {}, const QNVEC3* up = nullptr,
                float topSpeed = kShipCruise);

    /// Ship: turns its nose (or, given `muzzle`, that frame of the ship's, e.g. a gun's) onto
    /// `target` where it is, the throttle closed; with `up`, rolls its up axis to within `tol.Up`
    /// of it. True once within `tol.Aim` and turning slower than `tol.Still`.
    bool ShipAim(const QNVEC3& target, const PILOTTOLERANCE& tol = {}, const QNMATRIX* muzzle = nullptr,
                 const QNVEC3* up = nullptr);

    /// Ship: closes the throttle and waits until the ship is still. True then.
    bool ShipStop(float still = 0.05f);

    /// Releases every key the pilot holds (in the next frame).
    void Release();

    /// Forgets the keys it held without releasing them (a new game has none down).
    void Reset();

    /// Keys the pilot held down over its flights (a count of presses).
    std::uint64_t Presses() const { return presses_; }

    // Top cruising speed, and the deceleration a ship at full brake has (units/s^2), less a margin
    // for the frames a throttle change takes.
    static constexpr float kShipCruise = 28.0f;
    static constexpr float kShipBrake = 6.0f;

private:
    struct Key {
        SDL_Keycode Code;
        bool Shift;
        bool operator==(const Key& o) const { return Code == o.Code && Shift == o.Shift; }
    };
    struct Keys {
        std::vector<Key> List;
        void Add(SDL_Keycode code, bool shift = false) { List.push_back({code, shift}); }
        bool Empty() const { return List.empty(); }
        bool Has(const Key& k) const { return std::find(List.begin(), List.end(), k) != List.end(); }
    };
    // The vehicle as seen: where it is, its axes, its motion in world axes.
    struct Frame {
        explicit Frame(GAMENODE* node)
        {
            const QNMATRIX m = node->GetWorldMatrix();
            At = m.Translation();
            for (int i = 0; i < 3; ++i)
                Axis[i] = m.Row(i).Normalize();
            Nose = Axis[2];
            if (const QNBODY* body = PhysicsBodyOf(node)) {
                Velocity = body->GetLinearVelocity();
                Spin = body->GetAngularVelocity();
            }
        }
        QNVEC3 At, Axis[3], Nose, Velocity, Spin;
    };
    // The keys of one vehicle's turn axes: the key that turns each body axis positively, and
    // the one that turns it negatively (roll keys are pressed with Shift).
    struct TURNKEYS {
        SDL_Keycode Plus[3];
        SDL_Keycode Minus[3];
    };
    static constexpr TURNKEYS kSuitTurn = {{SDLK_UP, SDLK_RIGHT, SDLK_LEFT}, {SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT}};
    static constexpr TURNKEYS kShipTurn = {{SDLK_DOWN, SDLK_RIGHT, SDLK_LEFT}, {SDLK_UP, SDLK_LEFT, SDLK_RIGHT}};
    // Suit thrust keys per body axis, positive then negative.
    static constexpr SDL_Keycode kThrustPlus[3] = {SDLK_d, SDLK_q, SDLK_w};
    static constexpr SDL_Keycode kThrustMinus[3] = {SDLK_a, SDLK_e, SDLK_s};
    // The suit's drift on each axis: at most kSuitCruise (units/s; a held key reaches about 3.6),
    // kSuitApproach per unit of distance left, within about half a frame's thrust.
    static constexpr float kSuitCruise = 8.0f;
    static constexpr float kSuitApproach = 2.5f;
    static constexpr float kSuitThrustStep = 0.08f;
    // Within this distance (units) of the goal on an axis, drifting slower than kSuitHoldDrift
    // (units/s), the suit is left to coast.
    static constexpr float kSuitHold = 0.2f;
    static constexpr float kSuitHoldDrift = 0.12f;
    // Radians within which the suit's nose counts as near the approach line.
    static constexpr float kSightSwitch = 0.3f;
    // Units from the spot within which the suit may slide onto its own line of sight.
    static constexpr float kSightNear = 6.0f;
    // A goal behind the ship closer than this is reached backwards.
    static constexpr float kBackUpRange = 25.0f;
    // Below this cosine of the nose's angle off the goal the ship flies no faster than a crawl.
    static constexpr float kAlignedCos = 0.9f;
    static constexpr float kFrame = 1.0f / float(kDriverFramesPerSecond);

    static float Angle(const QNVEC3& a, const QNVEC3& b);

    // One axis flown by anticipation: +1 to press its positive key, -1 the negative, 0 neither.
    static int Anticipate(float error, float rate, float coast, float tap);

    // The turn (world axes, angle times axis) that takes the nose onto `want`, pitch and yaw only.
    void TurnToward(const Frame& f, const QNVEC3& want, const PILOTFEEL& feel, const TURNKEYS& k, Keys& keys);

    void TurnBy(const Frame& f, const QNVEC3& turn, const PILOTFEEL& feel, const TURNKEYS& k, Keys& keys);

    // The roll (about the nose) that brings the up axis to `up` seen along the nose.
    static float RollError(const Frame& f, const QNVEC3& up);

    void Roll(const Frame& f, float error, const PILOTFEEL& feel, const TURNKEYS& k, Keys& keys);

    // Suit thrust toward `at` on each body axis: the drift is kept near a speed that falls with
    // the distance left (kSuitApproach per second of it), braking ahead of the goal.
    void MoveToward(const Frame& f, const QNVEC3& at, Keys& keys);

    // The throttle (the HUD's target) moved toward `want` in -1..1: W and S while it is off by
    // more than a frame's change, D when it should close.
    static void Throttle(const COLLSHIP* ship, float want, Keys& keys);

    // Makes `keys` the keys held from the next frame: releases the others, presses the new ones.
    void Press(const Keys& keys);

    bool Finish(bool done);

    Keys held_;
    bool shiftHeld_ = false;
    bool sighting_ = false;
    QNVEC3 look_;
    std::uint64_t presses_ = 0;
};

/// The pilot of the scripted roads (one set of keys, one pilot).
PILOT& Pilot();

}  // namespace road
