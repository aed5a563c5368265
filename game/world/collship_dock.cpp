/*
 * Runs the collector ship dock's turntable, its tower display and the dock's per-frame docking
 * state machine. BeginDocking, ReleaseShip, StartUnloading and StopUnloading change DockState or
 * the display. COLLECTORSHIPDOCK::Update then acts on DockState each frame: it shows the approach,
 * pulls the ship onto the door's dock point, toggles the door, holds the ship on that point while
 * DOCKDOOR::Update turns it, and repairs or times the unloading. The ship is held by weak handle,
 * and its collision and damping are switched as it is captured and let go. DOCKDISPLAY turns its
 * Mode into a texture cell, either cycling runs of modes on a timer or following the unloading and
 * repairing sequences.
 */
#include "game/world/collship_dock.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"
#include "engine/scene/node_bounds.h"
#include "engine/scene/resources.h"
#include "engine/util/qnapp_state.h"
#include "engine/util/qnmath.h"
#include "game/world/company.h"
#include "game/world/company_links.h"
#include "game/world/game_globals.h"
#include "game/world/station.h"
#include "game/world/station_media.h"

namespace {

// Whether `mode` is one of the `count` modes that run from `first`.
bool InRun(std::uint32_t mode, std::uint32_t first, std::uint32_t count)
{
    // The range is half-open: InRun(9, 8, 2) is true and InRun(10, 8, 2) is false, so kIdle 10
    // lies outside the aligned run 8-9.
    return mode >= first && mode < first + count;
}

constexpr float kHalfTurn = 3.14159265f;
const QNVEC3 kConnectorOffset(0.0f, 1.49f, 0.0f);
const QNVEC3 kDoorAt(0.0f, 2.25f, 0.0f);
const QNVEC3 kDockPointAt(0.0f, 1.15f, 0.0f);
const QNVEC3 kTowerAt(0.0f, 4.4f, 5.1f);
const QNVEC3 kDisplayAt(-0.044f, 0.477f, 0.36f);
// The display is a small screen on the tower's face toward the approaching ship.
constexpr float kDisplayWidth = 0.8f, kDisplayHeight = 0.6f;
// Ship damping while pulled in, after a release, and after undocking.
constexpr float kPullLinear = 1.0f, kPullAngular = 2.0f;
constexpr float kReleaseLinear = 0.8f, kReleaseAngular = 3.8f;
constexpr float kFreeLinear = 0.01f, kFreeAngular = 2.0f;
// Display periods: in-range blink, aligned blink, idle cycle.
constexpr double kBlinkPeriod = 1.0, kAlignedPeriod = 0.5, kIdlePeriod = 5.0;

QNMATRIX TurnedAt(const QNVEC3& at, float turn)
{
    QNMATRIX r, t;
    r.SetRotationY(turn);
    t.SetTranslationV(at);
    // The rotation comes before the translation, and translations sit in row 3 as PullShip writes
    // them, so the node sits at `at` turned about its own vertical axis.
    return r * t;
}

QNMATRIX At(const QNVEC3& at)
{
    QNMATRIX t;
    t.SetTranslationV(at);
    return t;
}

// `from`'s rotation turned toward `to`'s by at most `maxAngle` (normalised interpolation of
// the axes, then made orthonormal again). Sets `there` when within `tolerance`.
QNMATRIX TurnToward(const QNMATRIX& from, const QNMATRIX& to, float maxAngle, float tolerance, bool& there)
{
    // The sum of the row dot products is the trace of the relative rotation, so the angle is
    // acos((trace - 1) / 2). Equal frames give a trace of 3 and an angle of 0. A half turn about y
    // negates x and z, so the trace is -1 and the angle is pi.
    float trace = 0.0f;
    for (int r = 0; r < 3; ++r)
        trace += QNVEC3::Dot(from.Row(r).Normalize(), to.Row(r).Normalize());
    // The clamp keeps rounding just past ±1 from making acos return NaN.
    const float angle = std::acos(std::clamp((trace - 1.0f) * 0.5f, -1.0f, 1.0f));
    QNMATRIX out = to;
    // `there` is only set within `tolerance`. A last step that lands inside maxAngle but outside
    // tolerance returns `to` with `there` false, and the next call measures 0 and sets it.
    there = angle <= tolerance;
    if (there || angle <= maxAngle)
        return out;
    // With maxAngle 10° and an angle of 40°, t is 0.25, so the z and y axes are blended a quarter
    // of the way toward `to`.
    const float t = maxAngle / angle;
    const QNVEC3 z = (from.Row(2).Normalize() * (1.0f - t) + to.Row(2).Normalize() * t).Normalize();
    const QNVEC3 yGuess = (from.Row(1).Normalize() * (1.0f - t) + to.Row(1).Normalize() * t).Normalize();
    const QNVEC3 x = QNVEC3::Cross(yGuess, z).Normalize();
    if (z.Length() < 0.5f || x.Length() < 0.5f)
        return out;  // opposite orientations: no interpolation to follow
    // y is rebuilt from z and x so the three rows are orthonormal again even though yGuess was not
    // perpendicular to z.
    const QNVEC3 y = QNVEC3::Cross(z, x);
    const QNVEC3 rows[3] = {x, y, z};
    // Only the 3x3 rotation is overwritten; row 3 keeps `to`'s translation, which PullShip
    // replaces.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.at(r, c) = rows[r][c];
    return out;
}

}  // namespace

// base_ keeps the placement so Update can turn the door about it. The dock point is a child, so it
// turns with the turntable and carries the held ship round.
DOCKDOOR::DOCKDOOR(QNNODE* dock, const QNMATRIX& at) : GAMENODE(dock, "DOOR", KIND_COLLSHIPDOCK, QNCF_LEVEL_GAME | 4, 0, 1, &at, 0), base_(at)
{
    SetTexture("collshipdock");
    SetMesh("collshipdock_door");
    const QNMATRIX point = TurnedAt(kDockPointAt, kHalfTurn);
    DockPoint = new GAMENODE(this, "DOCKPOINT", KIND_COLLSHIPDOCK, QNCF_LEVEL_PLAIN, 0, 1, &point, 0);
}

void DOCKDOOR::Toggle()
{
    // Toggling while the door is still turning reverses the target, and the door drives back from
    // its current angle.
    Target = Target == kClosed ? kOpen : kClosed;
    Moving = 1;
}

void DOCKDOOR::Update()
{
    if (Moving == 0)
        return;
    const float error = Target - Angle;
    // With dt 0.016 the step is 0.016 rad. The door snaps once it is within max(step, 5°), so a
    // move from kClosed to kOpen takes about (pi - 0.087) / 1 ≈ 3.05 s.
    const float step = kSpeed * QNAPP::dt;
    if (std::fabs(error) <= std::max(step, kTolerance)) {
        // Within the drive's tolerance: the door settles on its target and stops.
        Angle = Target;
        Speed = 0.0f;
        Moving = 0;
    } else {
        Angle += error > 0.0f ? step : -step;
        Speed = step > 0.0f ? kSpeed : 0.0f;
        // Speed is kSpeed 1 on any frame that moves, which is above kIdleSpeed, so Moving goes
        // from 1 to 2 on the first moving frame. A zero dt leaves it at 1.
        if (Moving == 1 && Speed >= kIdleSpeed)
            Moving = 2;
    }
    QNMATRIX turn;
    turn.SetRotationY(Angle);
    // The turn is applied in the door's own frame before base_, so the door spins in place instead
    // of orbiting the dock.
    SetLocalTransform(turn * base_);
}

DOCKDISPLAY::DOCKDISPLAY(QNNODE* tower, const QNMATRIX& at, std::uint32_t companyFrame)
    : GAMENODE(tower, "DISPLAY", KIND_COLLSHIPDOCK, QNCF_LEVEL_GAME | 4, 0, 1, &at, 0), CompanyFrame(companyFrame)
{
    SetMaterial("flatlit");
    SetTexture("collshipdock_tower_display");
    SetMesh("collshipdock_tower_display");
    ModeTimer.Init(kIdlePeriod);
    SetIdle();
}

void DOCKDISPLAY::SetMode(std::uint32_t mode)
{
    Mode = mode;
    // Aligned modes blink every 0.5 s and idle modes cycle every 5 s. Every other mode, including
    // off, near, unloading and repairing, gets 1 s.
    const double period = InRun(mode, kAligned, kAlignedModes) ? kAlignedPeriod
                          : InRun(mode, kIdle, kIdleModes)     ? kIdlePeriod
                                                               : kBlinkPeriod;
    ModeTimer.Init(period);
    // A sequence restarts only when the mode set is the first of its run, so the cycle starts from
    // its first cell.
    if (mode == kUnloading)
        Unloading.Start();
    if (mode == kRepairing)
        Repairing.Start();
    stationmedia::ShowCell(this, Frame());
}

void DOCKDISPLAY::SetIdle()
{
    // The random value is rounded to 0, 1 or 2, giving modes 10 to 12, one of which is kCompany.
    SetMode(kIdle + std::uint32_t(RoundToInt(RandomRange(0.0f, 2.0f))));
}

std::uint32_t DOCKDISPLAY::Frame() const
{
    if (Mode == kCompany)
        return CompanyFrame;
    // Mode 11 takes its cell from CompanyFrame, so the modes above it shift down by one: 12 shows
    // cell 11, kUnloading 13 shows cell 12 and kRepairing 20 shows cell 19.
    return Mode >= 12 ? Mode - 1 : Mode;
}

void DOCKDISPLAY::Update()
{
    std::uint32_t next = Mode;
    // The unloading run 13-19 and the repairing modes from 20 follow their sequences, and only a
    // non-negative value from Advance changes the mode.
    if (InRun(Mode, kUnloading, kUnloadingModes)) {
        const std::int32_t v = Unloading.Advance();
        if (v >= 0)
            next = kUnloading + std::uint32_t(v);
    } else if (Mode >= kRepairing) {
        const std::int32_t v = Repairing.Advance();
        if (v >= 0)
            next = kRepairing + std::uint32_t(v);
    } else if (const std::uint32_t periods = ModeTimer.PeriodsElapsed(); periods > 0) {
        auto cycle = [&](std::uint32_t first, std::uint32_t count) {
            // The mode advances by the number of elapsed periods and wraps within its run. For
            // example, Mode 11 with 2 periods gives 10 + (1 + 2) % 3 = 10.
            return first + (Mode - first + periods) % count;
        };
        // kOff 4 and kNear 7 belong to no run, so they stay put until SetMode is called.
        if (InRun(Mode, kInRange, kInRangeModes))
            next = cycle(kInRange, kInRangeModes);
        else if (InRun(Mode, kAligned, kAlignedModes))
            next = cycle(kAligned, kAlignedModes);
        else if (InRun(Mode, kIdle, kIdleModes))
            next = cycle(kIdle, kIdleModes);
    }
    // The cell is re-shown only on a change, so a steady mode costs nothing per frame.
    if (next != Mode) {
        Mode = next;
        stationmedia::ShowCell(this, Frame());
    }
}

COLLECTORSHIPDOCK::COLLECTORSHIPDOCK(STATIONPART* parent, std::int32_t connector, std::uint32_t view,
                                     std::uint32_t identity)
    : STATIONPART(parent, "COLLECTORSHIPDOCK", KIND_COLLSHIPDOCK, 0, false, 0, view)
{
    SetTexture("collshipdock");
    SetMesh("collshipdock");
    SetSound("collshipdock");
    AddConnector(FACE_FRONT, kConnectorOffset);
    AttachTo(parent, connector, 0);
    // The door is turned a half turn, and its dock point another half turn within it.
    Door = new DOCKDOOR(this, TurnedAt(kDoorAt, kHalfTurn));
    const QNMATRIX towerAt = At(kTowerAt);
    Tower = new GAMENODE(this, "TOWER", KIND_COLLSHIPDOCK, QNCF_LEVEL_GAME, 0, 1, &towerAt, 0);
    Tower->SetMaterial("flatlit");
    Tower->SetTexture("collshipdock_tower");
    Tower->SetMesh("collshipdock_tower");
    Display = new DOCKDISPLAY(Tower, At(kDisplayAt), identity);
    UnloadTimer.Init(0.0);
    StepTimer.Init(0.0);
}

COLLECTORSHIPDOCK::~COLLECTORSHIPDOCK() = default;

void COLLECTORSHIPDOCK::Install()
{
    STATION::SetMaker(KIND_COLLSHIPDOCK, [](STATION& station, STATIONPART* parent, std::int32_t connector,
                                            std::uint32_t) -> STATIONPART* {
        const COMPANY* company = CompanyOfView(station.ViewIndex);
        // The display shows the company's Identity frame, falling back to the view index when the
        // view has no company.
        return new COLLECTORSHIPDOCK(parent, connector, station.ViewIndex,
                                     company ? company->Identity : station.ViewIndex);
    });
}

void COLLECTORSHIPDOCK::RegisterMedia(QNRESOURCES& r)
{
    stationmedia::Texture(r, "collshipdock", 2);
    stationmedia::Texture(r, "collshipdock_tower", 2);
    stationmedia::Texture(r, "collshipdock_tower_display", 1, 8, 4);
    stationmedia::Mesh(r, "collshipdock");
    // The turntable and the tower ride on the dock, whose own shape collides for them.
    stationmedia::Mesh(r, "collshipdock_door", 1, 0);
    stationmedia::Mesh(r, "collshipdock_tower", 1, 0);
    stationmedia::Quad(r, "collshipdock_tower_display", kDisplayWidth, kDisplayHeight);
    stationmedia::Sound(r, "collshipdock", 1, 10.0f, 200.0f);
}

QNMATRIX COLLECTORSHIPDOCK::DockPointMatrix() const
{
    // Because the dock point is read through the door, this frame moves while the turntable turns.
    return Door->DockPoint->GetWorldMatrix();
}

bool COLLECTORSHIPDOCK::AlignedWith(const DAMAGEABLE* ship) const
{
    const QNMATRIX point = DockPointMatrix();
    const QNMATRIX world = ship->GetWorldMatrix();
    // Only the up axes are compared, so the ship's heading is free; PullShip turns it onto the
    // dock point's heading.
    const float d = (world.Translation() - point.Translation()).Length();
    const float up = QNVEC3::Dot(world.Row(1).Normalize(), point.Row(1).Normalize());
    return d <= kCaptureDistance && up >= kAlignCos && IsOperating();
}

bool COLLECTORSHIPDOCK::CanDock() const
{
    const DAMAGEABLE* ship = ship_.Get();
    return ship && DockState == DOCKSTATE::WAITING && AlignedWith(ship);
}

bool COLLECTORSHIPDOCK::IsAligned() const
{
    const DAMAGEABLE* ship = ship_.Get();
    // Unlike CanDock, PULLING also counts, so the display stays in aligned mode while the ship is
    // drawn in.
    return ship && (DockState == DOCKSTATE::WAITING || DockState == DOCKSTATE::PULLING) && AlignedWith(ship);
}

void COLLECTORSHIPDOCK::SetShipCollision(bool on)
{
    if (DAMAGEABLE* ship = ship_.Get())
        SetTreeCollision(ship, on);
}

void COLLECTORSHIPDOCK::SetShipDamping(float linear, float angular)
{
    if (QNBODY* body = PhysicsBodyOf(ship_.Get())) {
        body->SetLinearDamping(linear);
        body->SetAngularDamping(angular);
    }
}

void COLLECTORSHIPDOCK::PlayDockSound()
{
    PlaySound(0);
}

void COLLECTORSHIPDOCK::SetShip(DAMAGEABLE* ship)
{
    // The ship held here sends the damage it takes while docked to the dock.
    if (COMPANYSHIP* old = ShipOf(ship_.Get()); old && ship_.Get() != ship)
        old->SetDock(nullptr);
    if (COMPANYSHIP* control = ShipOf(ship))
        control->SetDock(this);
    ship_ = ship;
    // Resetting ApproachClass to 0 makes the next ShowApproach write the display even if the class
    // is unchanged.
    ApproachClass = 0;
    if (DockState == DOCKSTATE::DOCKED) {
        SetShipCollision(false);
        Holding = ship != nullptr;
    }
    if (IsOperating())
        Display->SetIdle();
}

void COLLECTORSHIPDOCK::BeginDocking()
{
    if (!IsOperating())
        return;
    if (DockState == DOCKSTATE::WAITING) {
        // This enters PULLING even with no ship. Holding is then false, and the next Update goes
        // straight to CLOSING, because only a present ship is pulled.
        DockState = DOCKSTATE::PULLING;
        Holding = ship_.Get() != nullptr;
        if (Holding) {
            SetShipCollision(false);
            SetShipDamping(kPullLinear, kPullAngular);
        }
    } else if (DockState == DOCKSTATE::DOCKED || DockState == DOCKSTATE::REPAIRING) {
        DockState = DOCKSTATE::UNDOCKSTART;
    }
}

void COLLECTORSHIPDOCK::ReleaseShip()
{
    DAMAGEABLE* ship = ship_.Get();
    if (!ship)
        return;
    Holding = false;
    // The dock returns to WAITING at once, without toggling the door.
    DockState = DOCKSTATE::WAITING;
    if (COMPANYSHIP* control = ShipOf(ship))
        control->SetDocked(false);
    SetShipDamping(kReleaseLinear, kReleaseAngular);
    SetShipCollision(true);
}

void COLLECTORSHIPDOCK::StartUnloading()
{
    if ((DockState != DOCKSTATE::DOCKED && DockState != DOCKSTATE::REPAIRING) || !Holding)
        return;
    // Unload time restarts from zero each time unloading starts, and only Update adds to it.
    unloadTime_ = 0.0f;
    DockState = DOCKSTATE::UNLOADING;
    UnloadTimer.Restart();
    Display->SetMode(DOCKDISPLAY::kUnloading);
}

void COLLECTORSHIPDOCK::StopUnloading()
{
    if (DockState != DOCKSTATE::UNLOADING)
        return;
    DockState = DOCKSTATE::DOCKED;
    // kIdle is set directly here rather than a random idle mode through SetIdle.
    Display->SetMode(DOCKDISPLAY::kIdle);
}

void COLLECTORSHIPDOCK::RefreshDisplay()
{
    // Display is null until the constructor has made it, and calls before then do nothing. States
    // other than the three listed leave the display as it is.
    if (!Display)
        return;
    if (!IsOperating()) {
        ApproachClass = 0;
        Display->SetMode(DOCKDISPLAY::kOff);
    } else if (DockState == DOCKSTATE::NONE || DockState == DOCKSTATE::WAITING || DockState == DOCKSTATE::DOCKED) {
        Display->SetMode(DOCKDISPLAY::kIdle);
    } else if (DockState == DOCKSTATE::UNLOADING) {
        Display->SetMode(DOCKDISPLAY::kUnloading);
    }
}

void COLLECTORSHIPDOCK::SetActive(bool on)
{
    STATIONPART::SetActive(on);
    RefreshDisplay();
}

void COLLECTORSHIPDOCK::SetPowered(bool on)
{
    STATIONPART::SetPowered(on);
    RefreshDisplay();
}

void COLLECTORSHIPDOCK::SetHighlight(bool on)
{
    STATIONPART::SetHighlight(on);
    // Door and Tower are null until the constructor makes them, so a highlight before then only
    // reaches the base part.
    if (!Door || !Tower)
        return;
    // Texture variant 1 is the highlighted skin, registered with 2 variants in RegisterMedia.
    const int index = on ? 1 : 0;
    SetTexture("collshipdock", index);
    Door->SetTexture("collshipdock", index);
    Tower->SetTexture("collshipdock_tower", index);
}

float COLLECTORSHIPDOCK::Step()
{
    // Repair and unloading share this timer. A gap longer than kLongStep, such as after a power
    // cut, counts as kShortStep so the gap is not repaired or unloaded in one jump.
    double step = StepTimer.Elapsed();
    if (step > kLongStep)
        step = kShortStep;
    StepTimer.Restart();
    return float(step);
}

void COLLECTORSHIPDOCK::ShowApproach()
{
    std::uint32_t cls = 1;
    if (const DAMAGEABLE* ship = ship_.Get()) {
        const float d = (ship->GetWorldMatrix().Translation() - DockPointMatrix().Translation()).Length();
        // Class 1 means no ship or 40 units or more away, 2 means under 40, 3 under 20, and 4
        // aligned. For example, a ship 25 units away and not aligned gives class 2 and kInRange.
        cls = IsAligned() ? 4 : d < kNearDistance ? 3 : d < kRangeDistance ? 2 : 1;
    }
    if (cls == ApproachClass)
        return;
    ApproachClass = cls;
    static constexpr std::uint32_t kModes[5] = {DOCKDISPLAY::kIdle, DOCKDISPLAY::kIdle, DOCKDISPLAY::kInRange,
                                                DOCKDISPLAY::kNear, DOCKDISPLAY::kAligned};
    Display->SetMode(kModes[cls]);
}

void COLLECTORSHIPDOCK::HoldShip()
{
    DAMAGEABLE* ship = ship_.Get();
    if (!ship || !Holding)
        return;
    // The velocities are zeroed as well, so the physics step cannot carry the ship off the dock
    // point between frames.
    ship->SetTransform(DockPointMatrix());
    if (QNBODY* body = PhysicsBodyOf(ship)) {
        body->SetLinearVelocity(QNVEC3(0, 0, 0));
        body->SetAngularVelocity(QNVEC3(0, 0, 0));
    }
}

bool COLLECTORSHIPDOCK::PullShip()
{
    // The caller ensures the ship is present.
    DAMAGEABLE* ship = ship_.Get();
    const QNMATRIX point = DockPointMatrix();
    const QNMATRIX world = ship->GetWorldMatrix();
    bool turned = false;
    QNMATRIX next = TurnToward(world, point, kTurnStep, kTurnTolerance, turned);
    const QNVEC3 d = point.Translation() - world.Translation();
    const float length = d.Length();
    // `moved` uses the distance before this frame's step. At 3.5 units and 0.12 per frame the ship
    // arrives in about 30 frames, and reports done on the frame after it arrives.
    const bool moved = length <= kPullTolerance;
    const QNVEC3 at = length <= kPullStep ? point.Translation() : world.Translation() + d * (kPullStep / length);
    next.at(3, 0) = at.x;
    next.at(3, 1) = at.y;
    next.at(3, 2) = at.z;
    ship->SetTransform(next);
    if (QNBODY* body = PhysicsBodyOf(ship)) {
        body->SetLinearVelocity(QNVEC3(0, 0, 0));
        body->SetAngularVelocity(QNVEC3(0, 0, 0));
    }
    return turned && moved;
}

void COLLECTORSHIPDOCK::Update()
{
    STATIONPART::Update();
    if (ShutOutOnShow && QNNODE::State == 3) {
        SetShipCollision(false);
        ShutOutOnShow = false;
    }
    // The box only grows: max.y becomes at least kBoxTop and min.z at most kBoxFront.
    if (!widened_ && Bounds) {
        // Widened once placed, so the checked placement tests the dock's own shape.
        widened_ = true;
        Bounds->LocalBox.max.y = std::max(Bounds->LocalBox.max.y, kBoxTop);
        Bounds->LocalBox.min.z = std::min(Bounds->LocalBox.min.z, kBoxFront);
    }
    // A destroyed dock stops here, leaving the ship and door where they are.
    if (IsDestroyed())
        return;
    DAMAGEABLE* ship = ship_.Get();
    switch (DockState) {
    case DOCKSTATE::NONE:
        break;
    case DOCKSTATE::WAITING:
        if (!IsOperating()) {
            // Clearing ApproachClass makes ShowApproach repaint the display once the dock operates
            // again.
            ApproachClass = 0;
            Display->SetMode(DOCKDISPLAY::kOff);
        } else {
            ShowApproach();
        }
        break;
    case DOCKSTATE::PULLING:
        if (ship && !PullShip()) {
            ShowApproach();
            break;
        }
        DockState = DOCKSTATE::CLOSING;
        if (COMPANYSHIP* control = ShipOf(ship))
            control->SetDocked(true);
        // Toggling the door turns the captured ship round while CLOSING keeps it on the dock
        // point.
        Door->Toggle();
        PlayDockSound();
        break;
    case DOCKSTATE::CLOSING:
        if (Door->Moving == 0) {
            if (IsOperating())
                Display->SetMode(DOCKDISPLAY::kIdle);
            DockState = DOCKSTATE::DOCKED;
        } else {
            HoldShip();
        }
        break;
    case DOCKSTATE::DOCKED:
        // Any drop below full ballistic or electronic condition starts repairs.
        if (Holding && ship && (ship->BallisticFraction() < 1.0f || ship->ElectronicFraction() < 1.0f))
            DockState = DOCKSTATE::REPAIRING;
        break;
    case DOCKSTATE::UNDOCKSTART:
        // UNDOCKSTART lasts one frame; the display shows aligned only if a ship is held.
        DockState = DOCKSTATE::OPENING;
        if (Holding)
            Display->SetMode(DOCKDISPLAY::kAligned);
        Door->Toggle();
        PlayDockSound();
        break;
    case DOCKSTATE::OPENING:
        if (Door->Moving == 0) {
            if (COMPANYSHIP* control = ShipOf(ship))
                control->SetDocked(false);
            DockState = DOCKSTATE::WAITING;
            Holding = false;
            // The ship leaves with almost no linear damping, so it keeps drifting instead of
            // stopping at the dock.
            SetShipDamping(kFreeLinear, kFreeAngular);
            SetShipCollision(true);
        } else {
            HoldShip();
        }
        break;
    case DOCKSTATE::UNLOADING: {
        // Step runs even without power so the timer keeps restarting, but time only accrues while
        // the dock operates.
        const float step = Step();
        if (IsOperating())
            unloadTime_ += step;
        break;
    }
    case DOCKSTATE::REPAIRING:
        // Without power the repair pauses, and Step is not called. The long gap this leaves is
        // capped by Step when repairs resume.
        if (!IsOperating())
            break;
        // The mode is only set on entering the repairing modes, so the sequence is not restarted
        // every frame.
        if (Display->Mode < DOCKDISPLAY::kRepairing)
            Display->SetMode(DOCKDISPLAY::kRepairing);
        if (Holding && ship && (ship->BallisticFraction() < 1.0f || ship->ElectronicFraction() < 1.0f)) {
            const float step = Step();
            // At kRepairRate 2 and a step of 0.016 each repair call gets 0.032. Only the larger of
            // the two returned costs is booked.
            const float cost = std::max(ship->RepairElectronic(kRepairRate * step),
                                        ship->RepairBallistic(kRepairRate * step));
            if (STATION* station = Station())
                station->RepairCostTotal += cost;
        } else {
            DockState = DOCKSTATE::DOCKED;
            Display->SetMode(DOCKDISPLAY::kIdle);
        }
        break;
    }
}
