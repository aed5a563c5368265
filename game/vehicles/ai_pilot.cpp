/*
 * Runs one AI pilot as a state machine driven once a frame by Update: it first drops a lost ship,
 * backs off after contact, forces RETURN when the ship roams outside the shown view and drops
 * destroyed or vanished targets, then runs the current state's handler. The usual cycle is WAIT,
 * GO_TO_WATCHED (jump to the shown view), DECIDE, then either CHOOSE_FOE and DOGFIGHT, or
 * CHOOSE_PART, APPROACH, ATTACK_RUN and SHOOT, or FLY_OUT; RETURN jumps home and waits again.
 * EnterState stops every sub-task (Approach, RouteTask, Fly, Watch) before starting the one the
 * next state needs. The claims set is created by the first pilot constructed and destroyed when
 * the count of live pilots falls to zero; SetTarget records a claim in it and CHOOSE_PART skips
 * claimed parts.
 */
#include "game/vehicles/ai_pilot.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/util/qnmath.h"
#include "game/world/ai_company.h"
#include "game/world/item_types.h"

namespace {

// Degrees-to-radians factor; ShootStep compares its acos result, in radians, with kShootDegrees
// times this.
constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;

// Route constants of the approach and of the flight out: the planner's grid step 30 for the
// approach (coarse and quick around a station), 10 out of the site.
ROUTESETTINGS ApproachSettings()
{
    ROUTESETTINGS s;
    s.PlannerStep = 30.0f;
    s.ProgressStep = 10.0f;
    s.ConeDegrees = 90.0f;
    s.Speed = 70.0f;
    s.SteerLimit = 15.0f;
    s.Reach = 15.0f;
    s.TurnDegrees = 10.0f;
    // Takes the pilot's own dampings, the same ones DOGFIGHT and GO_TO_WATCHED put on the ship.
    s.LinearDamping = AIPILOT::kLinearDamping;
    s.AngularDamping = AIPILOT::kAngularDamping;
    return s;
}

ROUTESETTINGS FlyOutSettings()
{
    // Identical to the approach settings except for the finer planner step.
    ROUTESETTINGS s = ApproachSettings();
    s.PlannerStep = 10.0f;
    return s;
}

std::uint32_t RandomCorner()
{
    // Rounding a draw in [0, 7] gives corners 0 to 7; the clamp keeps the result inside that range
    // whatever the rounding yields.
    return static_cast<std::uint32_t>(std::clamp(RoundToInt(RandomRange(0.0f, 7.0f)), 0, 7));
}

}  // namespace

AIPILOT::AIPILOT(PILOTWORLD& world) : RouteTask(world), Fly(world), Watch(world), world_(world)
{
    // The counter is read before it is incremented, so only the first live pilot creates the
    // claims set and resets the attack and torque values.
    if (pilots_++ == 0) {
        claims_.Create(kClaimCapacity);
        attackingPlayer_ = false;
        backOffTorque_ = kBackOffTorque;
    }
    StateTimer.Init(0.0);
    BackOffTimer.Init(0.0);
    Fly.Limits = QNVEC3(1, 1, 1);
    Fly.TurnDegrees = 10.0f;
    Fly.FineDegrees = 0.5f;
}

AIPILOT::~AIPILOT()
{
    // Gives the claim back so another pilot can pick this target, and frees the player if the
    // pilot dies mid-dogfight.
    ReleaseTarget();
    if (State == PILOTSTATE::DOGFIGHT)
        TakePlayer(false);
    if (--pilots_ == 0)
        claims_.Destroy();
}

std::uint64_t AIPILOT::IdentityOf(const QNITEM* node)
{
    // Claims are keyed by node address, so two distinct nodes never collide while both are alive.
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(node));
}

bool AIPILOT::IsClaimed(const QNITEM* node)
{
    return node && claims_.Contains(IdentityOf(node));
}

void AIPILOT::SetShip(QNITEM* node, PILOTSHIP* ship)
{
    ship_.Set(node, ship);
    RouteTask.SetShip(node, ship);
    Approach.SetShip(node, ship);
    Fly.SetShip(node, ship);
    StateTimer.Restart();
}

void AIPILOT::SetTarget(QNITEM* target)
{
    ReleaseTarget();
    target_ = target;
    // claimed_ is set only when this pilot's insert succeeds; if another pilot already holds the
    // node, claimed_ stays 0 and ReleaseTarget will not remove that pilot's claim.
    if (target && claims_.Insert(IdentityOf(target)))
        claimed_ = IdentityOf(target);
}

void AIPILOT::ReleaseTarget()
{
    if (claimed_ != 0)
        claims_.Remove(claimed_);
    claimed_ = 0;
    target_.Reset();
    if (PILOTSHIP* ship = ship_.Get())
        ship->SetTargetNode(nullptr);
    Fly.SetTarget(nullptr);
    // TargetMode 2 marks a station part picked by StateChoosePart; zero means a foe or nothing.
    TargetMode = 0;
}

void AIPILOT::ForgetShip()
{
    // Stops the approach before the ship is cleared, so no running task steps a ship that is gone.
    Approach.Stop();
    SetShip(nullptr, nullptr);
    ReleaseTarget();
}

void AIPILOT::SetFlight(PILOTSHIP& ship)
{
    ship.SetScale(kFlightScale, kFlightFactor);
}

void AIPILOT::Restart()
{
    // A pilot that was idle before resumes in WAIT rather than IDLE, which would end its Update at
    // once.
    EnterState(Previous == PILOTSTATE::IDLE ? PILOTSTATE::WAIT : Previous);
}

void AIPILOT::Reset()
{
    EnterState(PILOTSTATE::IDLE);
    Approach.Stop();
    RouteTask.Stop();
}

void AIPILOT::PickWeapon(float cheetahFrom)
{
    PILOTSHIP* ship = ship_.Get();
    if (!ship)
        return;
    const float r = RandomRange(0.0f, 1.0f);
    // With cheetahFrom 0.7 the split is 40% Ironman, 30% Em2, 30% Cheetah; with 0.6 it is 40%,
    // 20%, 40%. If the ship cannot select the drawn weapon but has Ironman, it falls back to that.
    const std::uint32_t type = r < 0.4f ? kIronman : r < cheetahFrom ? kEm2 : kCheetah;
    if (!ship->SelectWeapon(type) && ship->HasWeapon(kIronman))
        ship->SelectWeapon(kIronman);
    ship->SetCheetahTarget(target_.Get());
}

void AIPILOT::EnterState(PILOTSTATE next)
{
    // Leaving DOGFIGHT must hand the player back, or no other pilot could take it.
    if (State == PILOTSTATE::DOGFIGHT)
        TakePlayer(false);
    // Previous is read by StateDecide and Restart, so it is recorded before State changes.
    Previous = State;
    State = next;
    ++StateChanges;
    Approach.Stop();
    RouteTask.Stop();
    Fly.Stop();
    Watch.Stop();
    PILOTSHIP* ship = ship_.Get();
    switch (next) {
    case PILOTSTATE::WAIT:
        ReleaseTarget();
        refused_.clear();
        // A random part of kWaitSpan plus a base that depends on whether the pilot has a ship;
        // StateWait scales this by PilotWaitFactor.
        WaitTime = RandomRange(0.0f, 1.0f) * kWaitSpan + (ship ? kWaitWithShip : kWaitWithoutShip);
        break;
    case PILOTSTATE::CHOOSE_FOE:
        ReleaseTarget();
        break;
    case PILOTSTATE::CHOOSE_PART:
        ReleaseTarget();
        KindCursor = 0;
        break;
    case PILOTSTATE::APPROACH: {
        // Without a ship nothing starts; StateApproach then moves to WAIT on its first step.
        if (!ship)
            break;
        SetFlight(*ship);
        Approach.Settings = ApproachSettings();
        QNVEC3 goal;
        if (QNITEM* target = target_.Get(); target && world_.Locate(target, goal))
            Approach.SetGoal(goal);
        Approach.Start();
        StateTimer.Restart();
        break;
    }
    case PILOTSTATE::ATTACK_RUN:
        Fly.SetTarget(target_.Get());
        // Wider limits than the 1, 1, 1 set in the constructor.
        Fly.Limits = QNVEC3(15, 15, 15);
        Fly.TurnDegrees = 10.0f;
        Fly.Damping = Fly.DampingAfter = kAngularDamping;
        Fly.Start();
        break;
    case PILOTSTATE::DOGFIGHT:
        PickWeapon(0.7f);
        if (ship) {
            SetFlight(*ship);
            ship->SetDamping(kLinearDamping, kAngularDamping);
        }
        Watch.Set(target_.Get(), ship_.Node.Get(), ship);
        Watch.Speed = 70.0f;
        Watch.SteerLimit = 15.0f;
        Watch.BreakDistance = 40.0f;
        Watch.Start();
        // Taken last, after Watch starts; EnterState releases it on any later state change.
        TakePlayer(true);
        break;
    case PILOTSTATE::SHOOT:
        PickWeapon(0.6f);
        break;
    case PILOTSTATE::FLY_OUT:
        ReleaseTarget();
        if (ship)
            SetFlight(*ship);
        RouteTask.Route.Settings = FlyOutSettings();
        RouteTask.Start();
        break;
    default:
        break;
    }
}

void AIPILOT::StepBackOff(PILOTSHIP& ship)
{
    // Contact starts BACK for kBackOffSeconds (reverse thrust plus torque), then FORWARD for the
    // same time, then DECIDE.
    switch (BackOff) {
    case BACKOFF::NONE:
        if (ship.InContact()) {
            BackOff = BACKOFF::BACK;
            BackOffTimer.Restart();
            // The torque sign flips on each new contact, so successive back-offs turn opposite
            // ways.
            backOffTorque_ = -backOffTorque_;
        }
        break;
    case BACKOFF::BACK:
        if (BackOffTimer.Elapsed() < kBackOffSeconds) {
            ship.Push(kBackThrust);
            ship.Turn(QNVEC3(backOffTorque_, backOffTorque_, backOffTorque_));
        } else {
            BackOff = BACKOFF::FORWARD;
            BackOffTimer.Restart();
        }
        break;
    case BACKOFF::FORWARD:
        if (BackOffTimer.Elapsed() < kBackOffSeconds) {
            ship.Push(kForwardThrust);
        } else {
            // The back-off ends with a fresh decision and a cleared return flag.
            ReturnFlag = false;
            BackOff = BACKOFF::NONE;
            EnterState(PILOTSTATE::DECIDE);
        }
        break;
    }
}

TASKSTATUS AIPILOT::Update()
{
    if (ship_.Control) {
        // A destroyed ship, or one whose node is gone without a report.
        PILOTSHIP* lost = ship_.Get();
        // A controlled ship whose node is gone counts as destroyed; the pilot starts over in WAIT
        // without it.
        if (!lost || lost->IsDestroyed()) {
            ForgetShip();
            EnterState(PILOTSTATE::WAIT);
            return TASKSTATUS::UNDER_WAY;
        }
    }
    PILOTSHIP* ship = ship_.Get();
    if (ship && State != PILOTSTATE::IDLE)
        StepBackOff(*ship);
    // The ship is read again after the back-off step, before the checks that follow use it.
    ship = ship_.Get();

    const std::uint32_t shown = world_.ShownView();
    // A pilot without a ship counts as at its own site.
    AtOwnSite = !ship || ship->View() == world_.HomeView();
    PlayerAtHome = ship && shown == world_.PlayerView();

    // States that act at the scene; the others are waiting, deciding or travelling.
    const bool roams = State != PILOTSTATE::IDLE && State != PILOTSTATE::WAIT && State != PILOTSTATE::GO_TO_WATCHED &&
                       State != PILOTSTATE::DECIDE && State != PILOTSTATE::RETURN;
    if (roams && ship && ship->View() != shown) {
        ReturnFlag = true;
        EnterState(PILOTSTATE::RETURN);
        return TASKSTATUS::UNDER_WAY;
    }
    if (QNITEM* target = target_.Get(); target && world_.IsDestroyed(target)) {
        ReleaseTarget();
        EnterState(PILOTSTATE::DECIDE);
        return TASKSTATUS::UNDER_WAY;
    }
    if (TargetMode == 2 && !target_.Get()) {
        // The part left the station without being destroyed.
        ReleaseTarget();
        EnterState(PILOTSTATE::DECIDE);
        return TASKSTATUS::UNDER_WAY;
    }
    // Low ammunition away from home only sets the flag; the current state goes on until the next
    // DECIDE reads it.
    if (ship && !AtOwnSite &&
        (ship->BallisticFraction() < kReturnFraction || ship->ElectronicFraction() < kReturnFraction))
        ReturnFlag = true;

    switch (State) {
    case PILOTSTATE::IDLE:
        // Only IDLE reports DONE; FLY_OUT passes on its route status; every other state reports
        // UNDER_WAY.
        return TASKSTATUS::DONE;
    case PILOTSTATE::WAIT:
        StateWait();
        break;
    case PILOTSTATE::GO_TO_WATCHED:
        StateGoToWatched();
        break;
    case PILOTSTATE::DECIDE:
        StateDecide();
        break;
    case PILOTSTATE::CHOOSE_FOE:
        StateChooseFoe();
        break;
    case PILOTSTATE::CHOOSE_PART:
        StateChoosePart();
        break;
    case PILOTSTATE::APPROACH:
        StateApproach();
        break;
    case PILOTSTATE::ATTACK_RUN:
        StateAttackRun();
        break;
    case PILOTSTATE::DOGFIGHT:
        StateDogfight();
        break;
    case PILOTSTATE::SHOOT:
        StateShoot();
        break;
    case PILOTSTATE::FLY_OUT:
        return StateFlyOut();
    case PILOTSTATE::RETURN:
        StateReturn();
        break;
    }
    return TASKSTATUS::UNDER_WAY;
}

void AIPILOT::StateWait()
{
    PILOTSHIP* ship = ship_.Get();
    if (!ship)
        return;
    // At home with home shown there is nothing to wait for, so the pilot decides at once.
    if (AtOwnSite && world_.ShownView() == world_.HomeView()) {
        EnterState(PILOTSTATE::DECIDE);
        return;
    }
    if (StateTimer.Elapsed() > PilotWaitFactor * WaitTime) {
        EnterState(PILOTSTATE::GO_TO_WATCHED);
        StateTimer.Restart();
    }
}

void AIPILOT::StateGoToWatched()
{
    PILOTSHIP* ship = ship_.Get();
    refused_.clear();
    if (ship && world_.SceneCurrent()) {
        ship->Undock();
        SetFlight(*ship);
        ship->SetDamping(kLinearDamping, kAngularDamping);
        // A failed jump leaves the pilot in this state, so the jump is tried again next frame.
        if (ship->StartHyperjump(world_.ShownView(), RandomCorner()))
            EnterState(PILOTSTATE::DECIDE);
    }
    StateTimer.Restart();
}

void AIPILOT::StateDecide()
{
    // What a chooser found missing holds for the decision that follows it: looked at afresh, the
    // same empty choice would be made again at once, every frame, with no way out.
    if (Previous != PILOTSTATE::CHOOSE_FOE && Previous != PILOTSTATE::CHOOSE_PART) {
        PlayerAttackable = world_.PlayerShip() && !world_.PlayerShipDocked() && !PlayerTaken();
        StationTargets = PlayerAtHome && world_.StationThreats() > StationThreatThreshold;
    }
    // Order of choices: return home first, then station targets (the player if attackable, else a
    // part), then the player, else fly out with the return flag set so the next decision goes
    // home.
    if (ReturnFlag)
        EnterState(PILOTSTATE::RETURN);
    else if (StationTargets)
        EnterState(PlayerAttackable ? PILOTSTATE::CHOOSE_FOE : PILOTSTATE::CHOOSE_PART);
    else if (PlayerAttackable)
        EnterState(PILOTSTATE::CHOOSE_FOE);
    else {
        ReturnFlag = true;
        EnterState(PILOTSTATE::FLY_OUT);
    }
}

void AIPILOT::StateChooseFoe()
{
    PILOTSHIP* ship = ship_.Get();
    if (AtOwnSite) {
        const std::uint32_t count = world_.HomeTargetCount();
        if (count > 0) {
            // The bound just below count keeps the cast under count; with count 3 the draw lies in
            // [0, 2.9999) and gives index 0, 1 or 2, and min still caps it at count - 1.
            const auto index = std::min(static_cast<std::uint32_t>(RandomRange(0.0f, float(count) - 0.0001f)), count - 1);
            if (QNITEM* foe = world_.HomeTarget(index)) {
                SetTarget(foe);
                if (ship)
                    ship->SetTargetNode(foe);
                EnterState(PILOTSTATE::DOGFIGHT);
                return;
            }
        }
    } else if (QNITEM* player = world_.PlayerShip(); player && !world_.PlayerShipDocked() && !PlayerTaken()) {
        SetTarget(player);
        if (ship)
            ship->SetTargetNode(player);
        EnterState(PILOTSTATE::DOGFIGHT);
        return;
    }
    // The flag is cleared after EnterState; since Previous is then CHOOSE_FOE, the next DECIDE
    // keeps this false instead of checking again.
    EnterState(PILOTSTATE::DECIDE);
    PlayerAttackable = false;
}

void AIPILOT::StateChoosePart()
{
    // One kind per frame is searched, in kAttackOrder order; past 16 kinds, or at home, station
    // targets are given up.
    if (AtOwnSite || KindCursor >= 16) {
        EnterState(PILOTSTATE::DECIDE);
        StationTargets = false;
        return;
    }
    std::vector<QNITEM*> parts;
    world_.PartsOfKind(world_.ShownView(), kAttackOrder[KindCursor], parts);
    for (QNITEM* part : parts) {
        if (!part || IsClaimed(part) || IsRefused(part))
            continue;
        SetTarget(part);
        TargetMode = 2;
        if (PILOTSHIP* ship = ship_.Get())
            ship->SetTargetNode(nullptr);
        EnterState(PILOTSTATE::APPROACH);
        return;
    }
    ++KindCursor;
}

void AIPILOT::StateApproach()
{
    PILOTSHIP* ship = ship_.Get();
    if (!ship) {
        EnterState(PILOTSTATE::WAIT);
        return;
    }
    QNITEM* target = target_.Get();
    QNVEC3 at;
    if (!target || !world_.Locate(target, at)) {
        EnterState(PILOTSTATE::DECIDE);
        return;
    }
    const TASKSTATUS status = Approach.Step();
    // Stays here while the approach runs and the target is farther than kApproachReach; a finished
    // or failed approach also goes on to the attack run.
    if (status == TASKSTATUS::UNDER_WAY && (at - ship->World().Translation()).Length() > kApproachReach)
        return;
    EnterState(PILOTSTATE::ATTACK_RUN);
}

void AIPILOT::StateAttackRun()
{
    const TASKSTATUS status = Fly.Step();
    if (status == TASKSTATUS::FAILED) {
        EnterState(PILOTSTATE::DECIDE);
        return;
    }
    if (status != TASKSTATUS::DONE)
        return;
    if (LooksAtTarget())
        EnterState(PILOTSTATE::SHOOT);
    else
        RefuseTarget();
}

bool AIPILOT::LooksAtTarget()
{
    PILOTSHIP* ship = ship_.Get();
    QNITEM* target = target_.Get();
    if (!ship)
        return false;
    // The look starts at the hull rather than kLookNear ahead: a ship that coasted in closer
    // than that would look past the part it faces, and past a body between them.
    QNITEM* hit = ship->LookAhead(std::min(kLookNear, ship->BoxRadius()), kLookFar);
    return hit && target &&
           (hit == target || (world_.KindOf(target) == static_cast<std::int32_t>(ITEM_DOCK) &&
                              world_.KindOf(hit) == KIND_COLLSHIP && world_.CompanyOf(hit) == world_.CompanyOf(target)));
}

void AIPILOT::RefuseTarget()
{
    // The part is passed over by the choices that follow until the pilot leaves the site: from
    // where the ship stands the same look would fail again.
    if (QNITEM* target = target_.Get(); target && TargetMode == 2)
        refused_.emplace_back(target);
    ReleaseTarget();
    EnterState(PILOTSTATE::DECIDE);
}

bool AIPILOT::IsRefused(const QNITEM* node) const
{
    // Refused entries are weak, so an entry whose node is gone matches only null, which
    // StateChoosePart skips before it asks.
    return std::any_of(refused_.begin(), refused_.end(), [node](const QNWEAK<QNITEM>& r) { return r.Get() == node; });
}

void AIPILOT::StateDogfight()
{
    if (!ship_.Get()) {
        EnterState(PILOTSTATE::WAIT);
        return;
    }
    if (!target_.Get()) {
        EnterState(PILOTSTATE::DECIDE);
        return;
    }
    if (!world_.PlayerShip() || world_.PlayerShipDocked()) {
        EnterState(PILOTSTATE::DECIDE);
        PlayerAttackable = false;
    }
    const TASKSTATUS status = Watch.Step();
    if (status != TASKSTATUS::UNDER_WAY) {
        EnterState(PILOTSTATE::DECIDE);
        return;
    }
    PILOTSHIP* ship = ship_.Get();
    QNVEC3 at;
    // Fires only while the target is within kShootRange; outside it the watch task keeps steering.
    if (ship && world_.Locate(target_.Get(), at) && (at - ship->World().Translation()).Length() <= kShootRange)
        ShootStep();
}

void AIPILOT::StateShoot()
{
    // What the weapon's line meets first is what it strikes: a part hidden behind another body,
    // or the nose turned off it, is let go as the attack run's look would let it go.
    if (ship_.Get() && target_.Get() && !LooksAtTarget()) {
        RefuseTarget();
        return;
    }
    ShootStep();
}

void AIPILOT::ShootStep()
{
    PILOTSHIP* ship = ship_.Get();
    if (!ship) {
        EnterState(PILOTSTATE::WAIT);
        return;
    }
    QNITEM* target = target_.Get();
    QNVEC3 at;
    if (!target || !world_.Locate(target, at)) {
        EnterState(PILOTSTATE::DECIDE);
        return;
    }
    const std::uint32_t selected = ship->SelectedWeapon();
    // If no weapon is selected, or the ship lacks the selected one, Ironman is chosen when the
    // ship has it.
    if ((selected == 0 || !ship->HasWeapon(selected)) && ship->HasWeapon(kIronman))
        ship->SelectWeapon(kIronman);
    const QNMATRIX world = ship->World();
    // Direction to the target in the ship's own frame; local z is the cosine of its angle from the
    // nose, so z 0.966 gives about 15 degrees.
    const QNVEC3 local = QNVEC3::TransformNormal(at - world.Translation(), world.Inverse()).Normalize();
    const float angle = std::acos(std::clamp(local.z, -1.0f, 1.0f));
    if (angle < kShootDegrees * kDegree)
        ship->FireSelectedWeapon();
}

TASKSTATUS AIPILOT::StateFlyOut()
{
    if (!ship_.Get()) {
        EnterState(PILOTSTATE::WAIT);
        return TASKSTATUS::UNDER_WAY;
    }
    const TASKSTATUS status = RouteTask.Step();
    // A route that found no way out decides anew too (the return flag then takes the ship home):
    // left in this state the ship would hang where it is for good.
    if (status == TASKSTATUS::DONE || status == TASKSTATUS::FAILED)
        EnterState(PILOTSTATE::DECIDE);
    return status;
}

void AIPILOT::StateReturn()
{
    PILOTSHIP* ship = ship_.Get();
    if (ship) {
        // The ship is halted first; at home it waits, otherwise a successful jump home charges the
        // repair and installs a Cheetah if missing.
        ship->StopMotion();
        if (AtOwnSite) {
            // Home with nothing to do: the pilot waits, as after a jump home. Deciding again
            // would only lead out and back here, frame after frame.
            ReturnFlag = false;
            EnterState(PILOTSTATE::WAIT);
        } else if (ship->StartHyperjump(world_.HomeView(), RandomCorner())) {
            ReturnFlag = false;
            EnterState(PILOTSTATE::WAIT);
            world_.Charge(ship->RepairBallistic(kRepairAmount));
            if (!ship->HasWeapon(kCheetah))
                ship->InstallWeapon(kCheetah);
        }
    }
    StateTimer.Restart();
}
