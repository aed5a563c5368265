/*
 * Flies PILOT's goals one frame at a time. Each goal method reads the player's vehicle through
 * Frame and returns Finish(false) when the vehicle is missing or the company is in the other mode.
 * It returns Finish(true) once its tolerances are met; otherwise it chooses this frame's Keys and
 * hands them to Press. Turn errors per axis go through Anticipate, suit drift through MoveToward,
 * ship speed through Throttle. Press schedules only the differences from held_ for the script's
 * next pass, so a goal must be called every frame until it is true. Finish releases every key
 * either way.
 */
#include "tests/scripted_player/road_pilot.h"

namespace road {

bool PILOT::SuitLook(const QNVEC3& look, const QNVEC3& from, float distance, const PILOTTOLERANCE& tol,
                     const QNVEC3* up)
{
    GAMENODE* suit = PlayerCompany ? PlayerCompany->Suit() : nullptr;
    if (!suit || PlayerCompany->Mode != COMPANYMODE::SUIT)
        return Finish(false);
    // A look point moved by more than 0.5 units drops the sighting, so the approach begins again.
    if ((look - look_).Length() > 0.5f)
        sighting_ = false;
    look_ = look;
    const Frame f(suit);
    const QNVEC3 toLook = look - f.At;
    const QNVEC3 nominal = look + from * distance;
    const QNVEC3 along = from * -1.0f;
    // Near the spot with the nose near the approach line, the nose keeps to that line and the
    // suit slides onto its own line of sight; elsewhere the nose looks at the point on the way.
    const float lineOff = Angle(f.Nose, along);
    // Hysteresis: sighting begins near the spot with the nose within kSightSwitch of the line and
    // ends beyond twice that or away from the spot; in between it stays as it was. With distance
    // 10, near means within min(3, 6) = 3 units.
    const bool nearSpot = (f.At - nominal).Length() < std::min(distance * kSightSwitch, kSightNear);
    if (nearSpot && lineOff < kSightSwitch)
        sighting_ = true;
    else if (!nearSpot || lineOff > 2.0f * kSightSwitch)
        sighting_ = false;
    // While sighting, the goal lies on the suit's own nose line, so reaching it puts the look
    // point on that line without a finer turn.
    const QNVEC3 spot = sighting_ ? look - f.Nose * distance : nominal;
    Keys keys;
    TurnToward(f, sighting_ ? along : toLook.Normalize(), kSuitFeel, kSuitTurn, keys);
    MoveToward(f, spot, keys);
    const float roll = up ? RollError(f, *up) : 0.0f;
    // Roll is pressed only in a frame with no other key and only for an error of at least half of
    // tol.Up.
    if (up && sighting_ && keys.Empty() && std::fabs(roll) >= tol.Up * 0.5f)
        Roll(f, roll, kSuitFeel, kSuitTurn, keys);
    // The part of toLook across the nose: how far the nose's line passes beside the look point.
    const QNVEC3 beside = toLook - f.Nose * QNVEC3::Dot(toLook, f.Nose);
    const bool there = sighting_ && (f.At - spot).Length() < tol.Reach && beside.Length() < tol.Sight &&
                       f.Velocity.Length() < tol.Still && f.Spin.Length() < tol.Still && std::fabs(roll) < tol.Up;
    if (there)
        return Finish(true);
    Press(keys);
    return false;
}

bool PILOT::SuitTo(const QNVEC3& at, float reach, float still)
{
    GAMENODE* suit = PlayerCompany ? PlayerCompany->Suit() : nullptr;
    if (!suit || PlayerCompany->Mode != COMPANYMODE::SUIT)
        return Finish(false);
    const Frame f(suit);
    if ((f.At - at).Length() < reach && f.Velocity.Length() < still)
        return Finish(true);
    Keys keys;
    MoveToward(f, at, keys);
    Press(keys);
    return false;
}

bool PILOT::ShipTo(const QNVEC3& at, bool stop, const PILOTTOLERANCE& tol, const QNVEC3* up, float topSpeed)
{
    COLLSHIP* ship = PlayerCompany ? dynamic_cast<COLLSHIP*>(PlayerCompany->Ship()) : nullptr;
    if (!ship || PlayerCompany->Mode != COMPANYMODE::SHIP)
        return Finish(false);
    const Frame f(ship);
    const QNVEC3 toGoal = at - f.At;
    const float d = toGoal.Length();
    const bool near = d < tol.Reach;
    const bool still = f.Velocity.Length() < tol.Still && f.Spin.Length() < tol.Still;
    const float roll = up ? RollError(f, *up) : 0.0f;
    // With stop, arrival also needs the throttle exactly closed and the ship still.
    if (near && (!stop || (still && ship->Throttle == 0.0f)) && std::fabs(roll) < tol.Up)
        return Finish(true);
    Keys keys;
    float speed = 0.0f;  // wanted speed along the nose (negative: backwards)
    if (!near) {
        // Backwards when the goal is close behind: cheaper than turning the ship round.
        const float ahead = QNVEC3::Dot(f.Nose, toGoal);
        const float sign = ahead < 0.0f && d < kBackUpRange ? -1.0f : 1.0f;
        const QNVEC3 want = toGoal.Normalize() * sign;
        const float off = Angle(f.Nose, want);
        if (d > tol.Reach * 2.0f)
            TurnToward(f, want, kShipFeel, kShipTurn, keys);
        // The fastest speed from which kShipBrake still stops the ship short of the goal. Example:
        // d = 31.5 and Reach = 1 give sqrt(2*6*31) ≈ 19.3, below 28. An error off = 0.2 rad (cos ≈
        // 0.98) scales this by 0.8 to ≈ 15.4; at cos 0.9 or less the speed is 0.
        const float reachable = std::sqrt(2.0f * kShipBrake * std::max(0.0f, d - tol.Reach * 0.5f));
        speed =
            sign * std::min(topSpeed, reachable) * std::max(0.0f, std::cos(off) - kAlignedCos) / (1.0f - kAlignedCos);
    } else if (!stop) {
        // Near a goal without stop, the ship's present speed is asked for, so the throttle keeps
        // its setting.
        speed = ship->Speed * COLLSHIP::kTopSpeed;
    }
    Throttle(ship, speed / COLLSHIP::kTopSpeed, keys);
    if (up && keys.Empty() && std::fabs(roll) >= tol.Up * 0.5f)
        Roll(f, roll, kShipFeel, kShipTurn, keys);
    Press(keys);
    return false;
}

bool PILOT::ShipAim(const QNVEC3& target, const PILOTTOLERANCE& tol, const QNMATRIX* muzzle, const QNVEC3* up)
{
    COLLSHIP* ship = PlayerCompany ? dynamic_cast<COLLSHIP*>(PlayerCompany->Ship()) : nullptr;
    if (!ship || PlayerCompany->Mode != COMPANYMODE::SHIP)
        return Finish(false);
    const Frame f(ship);
    // The muzzle's line in world axes; the turn that puts it through the target is nearly
    // the turn of the nose toward the target seen from the muzzle.
    QNVEC3 from = f.At, line = f.Nose;
    if (muzzle) {
        // The muzzle's matrix is taken relative to the ship and composed with the ship's world
        // matrix; row 2 is its forward line.
        const QNMATRIX m = *muzzle * ship->GetWorldMatrix();
        from = m.Translation();
        line = m.Row(2).Normalize();
    }
    const QNVEC3 want = (target - from).Normalize();
    const float off = Angle(line, want);
    const float roll = up ? RollError(f, *up) : 0.0f;
    if (off < tol.Aim && f.Spin.Length() < tol.Still && ship->Throttle == 0.0f && std::fabs(roll) < tol.Up)
        return Finish(true);
    Keys keys;
    // The error is measured on the muzzle's line and applied as a turn of the whole ship.
    const QNVEC3 turn = QNVEC3::Cross(line, want).Normalize() * off;
    TurnBy(f, turn, kShipFeel, kShipTurn, keys);
    Throttle(ship, 0.0f, keys);
    if (up && keys.Empty() && std::fabs(roll) >= tol.Up * 0.5f)
        Roll(f, roll, kShipFeel, kShipTurn, keys);
    Press(keys);
    return false;
}

bool PILOT::ShipStop(float still)
{
    COLLSHIP* ship = PlayerCompany ? dynamic_cast<COLLSHIP*>(PlayerCompany->Ship()) : nullptr;
    if (!ship || PlayerCompany->Mode != COMPANYMODE::SHIP)
        return Finish(false);
    const Frame f(ship);
    if (ship->Throttle == 0.0f && f.Velocity.Length() < still && f.Spin.Length() < still)
        return Finish(true);
    Keys keys;
    Throttle(ship, 0.0f, keys);
    // Damping alone stops a turn; a person lets go of the stick.
    Press(keys);
    return false;
}

void PILOT::Release()
{
    Press(Keys{});
    sighting_ = false;
}

void PILOT::Reset()
{
    // No key-up events are sent, so the next Press does not release keys a new game never had
    // down.
    held_ = Keys{};
    shiftHeld_ = false;
    sighting_ = false;
}

float PILOT::Angle(const QNVEC3& a, const QNVEC3& b)
{
    return std::acos(std::clamp(QNVEC3::Dot(a, b), -1.0f, 1.0f));
}

int PILOT::Anticipate(float error, float rate, float coast, float tap)
{
    // The turn still to come after a release is the rate times the coast, plus two frames of
    // delay. For the ship (coast 0.5) with error 0.06 and rate 0.05, rest ≈ 0.035, which is more
    // than half the tap (0.0175), so the plus key is pressed.
    const float rest = error - rate * (coast + 2.0f * kFrame);
    return rest > tap * 0.5f ? 1 : rest < -tap * 0.5f ? -1 : 0;
}

void PILOT::TurnToward(const Frame& f, const QNVEC3& want, const PILOTFEEL& feel, const TURNKEYS& k, Keys& keys)
{
    QNVEC3 axis = QNVEC3::Cross(f.Nose, want);
    // When the nose is already on the line: facing away, it turns about Axis[1]; facing the goal,
    // the angle is 0.
    if (axis.Length() < 1e-4f)
        axis = QNVEC3::Dot(f.Nose, want) < 0.0f ? f.Axis[1] : QNVEC3();
    TurnBy(f, axis.Normalize() * Angle(f.Nose, want), feel, k, keys);
}

void PILOT::TurnBy(const Frame& f, const QNVEC3& turn, const PILOTFEEL& feel, const TURNKEYS& k, Keys& keys)
{
    // Only pitch and yaw (axes 0 and 1); roll goes through Roll.
    for (int i = 0; i < 2; ++i) {
        const int press =
            Anticipate(QNVEC3::Dot(turn, f.Axis[i]), QNVEC3::Dot(f.Spin, f.Axis[i]), feel.TurnCoast, feel.TurnTap);
        if (press)
            keys.Add(press > 0 ? k.Plus[i] : k.Minus[i]);
    }
}

float PILOT::RollError(const Frame& f, const QNVEC3& up)
{
    const QNVEC3 flat = (up - f.Nose * QNVEC3::Dot(up, f.Nose)).Normalize();
    // The signed angle about the nose from Axis[1] to the up goal, once projected across the nose,
    // in -pi..pi.
    return std::atan2(QNVEC3::Dot(QNVEC3::Cross(f.Axis[1], flat), f.Nose), QNVEC3::Dot(f.Axis[1], flat));
}

void PILOT::Roll(const Frame& f, float error, const PILOTFEEL& feel, const TURNKEYS& k, Keys& keys)
{
    const int press = Anticipate(error, QNVEC3::Dot(f.Spin, f.Nose), feel.TurnCoast, feel.TurnTap);
    if (press)
        keys.Add(press > 0 ? k.Plus[2] : k.Minus[2], true);
}

void PILOT::MoveToward(const Frame& f, const QNVEC3& at, Keys& keys)
{
    const QNVEC3 error = at - f.At;
    for (int i = 0; i < 3; ++i) {
        const float rate = QNVEC3::Dot(f.Velocity, f.Axis[i]);
        const float off = QNVEC3::Dot(error, f.Axis[i]);
        // Close and nearly still on this axis: hands off (a press would only overshoot).
        if (std::fabs(off) < kSuitHold && std::fabs(rate) < kSuitHoldDrift)
            continue;
        const float want = std::clamp(off * kSuitApproach, -kSuitCruise, kSuitCruise);
        // Example: off 1 unit asks for a drift of 2.5; at a rate of 2.0 the gap of 0.5 exceeds the
        // step, so the positive key is pressed.
        const int press = want - rate > kSuitThrustStep ? 1 : want - rate < -kSuitThrustStep ? -1 : 0;
        if (press)
            keys.Add(press > 0 ? kThrustPlus[i] : kThrustMinus[i]);
    }
}

void PILOT::Throttle(const COLLSHIP* ship, float want, Keys& keys)
{
    const float now = ship->Throttle;
    const float step = kFrame;  // W and S change the throttle by 1 per second
    // A want under half a throttle step counts as closed: D sets the throttle to zero directly. W
    // and S act only when the throttle is off by more than one frame's change.
    if (std::fabs(want) < 0.5f * COLLSHIP::kThrottleStep) {
        if (now != 0.0f)
            keys.Add(SDLK_d);
    } else if (now < want - step) {
        keys.Add(SDLK_w);
    } else if (now > want + step) {
        keys.Add(SDLK_s);
    }
}

void PILOT::Press(const Keys& keys)
{
    PlatformScriptedEvents* script = DriverScript();
    if (!script)
        return;
    const std::uint64_t at = script->Pass() + 1;
    bool shift = false;
    for (const Key& k : keys.List)
        shift = shift || k.Shift;
    // Releases come first, then the Shift change, then the new presses, all at the same pass. Keys
    // compare with their Shift flag, so a code that changes only its Shift is released and pressed
    // again.
    for (const Key& k : held_.List)
        if (!keys.Has(k))
            script->KeyUp(k.Code, k.Shift ? KMOD_LSHIFT : KMOD_NONE, at);
    if (shiftHeld_ && !shift)
        script->KeyUp(SDLK_LSHIFT, KMOD_NONE, at);
    if (shift && !shiftHeld_)
        script->KeyDown(SDLK_LSHIFT, KMOD_LSHIFT, at);
    for (const Key& k : keys.List)
        if (!held_.Has(k)) {
            script->KeyDown(k.Code, k.Shift ? KMOD_LSHIFT : KMOD_NONE, at);
            // Only newly pressed keys are counted, not keys held over from the last frame.
            ++presses_;
        }
    held_ = keys;
    shiftHeld_ = shift;
}

bool PILOT::Finish(bool done)
{
    Release();
    return done;
}

PILOT& Pilot()
{
    // One static instance, shared by every road.
    static PILOT pilot;
    return pilot;
}

}  // namespace road
