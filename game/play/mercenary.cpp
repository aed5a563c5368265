#include "game/play/mercenary.h"

#include <algorithm>
#include <cmath>

#include "engine/util/qnmath.h"
#include "game/vehicles/ai_pilot_game.h"
#include "game/vehicles/collship.h"
#include "game/play/player_company.h"
#include "game/world/site.h"
#include "game/world/station.h"

namespace {

constexpr float kDegree = 0.017453293f;

// The duty flights fly as the pilot's approach does: a wide thrust cone and gentle steering.
constexpr float kDutySpeed = 70.0f;
// Within this distance of its place at the dock the ship slows in proportion, so that it comes
// to rest there rather than overshooting (the throttle takes about 3 s from full to nothing).
constexpr float kSlowDistance = 60.0f;
// Places of the three ships in the dock's axes: either side of the dock and in front of it,
// clear of its mesh (4 units out) and of the connectors below and behind it.
constexpr float kPlaces[3][3] = {{-9.0f, 2.0f, 0.0f}, {9.0f, 2.0f, 0.0f}, {0.0f, 2.0f, 9.0f}};

ROUTESETTINGS DutySettings()
{
    ROUTESETTINGS s;
    s.PlannerStep = 10.0f;
    s.ProgressStep = 10.0f;
    s.ConeDegrees = 90.0f;
    s.Speed = kDutySpeed;
    s.SteerLimit = 15.0f;
    s.Reach = MERCENARY::kPatrolReach;
    s.TurnDegrees = 10.0f;
    s.LinearDamping = AIPILOT::kLinearDamping;
    s.AngularDamping = AIPILOT::kAngularDamping;
    return s;
}

}  // namespace

MERCENARY::MERCENARY(PLAYERCOMPANY& company, std::uint32_t slot, COLLSHIP* ship)
    : Slot(slot), company_(company), ship_(ship), control_(MakePilotShip(ship)), orders_(company, slot),
      pilot_(orders_)
{
    pilot_.FightsPlayer = false;
    orders_.Set(ship, &pilot_);
    pilot_.SetShip(ship, control_.get());
    route_.SetShip(ship, control_.get());
    route_.Settings = DutySettings();
    if (!ship)
        return;
    // The look before the outside view is built around the ship.
    ship->MercenaryLook = 1;
    ship->SetViewMode(VIEWMODE_OUTSIDE);
    ship->SetDocked(false);
    ship->Active = true;
    for (std::uint32_t type : {AIPILOT::kCheetah, AIPILOT::kEm2, AIPILOT::kIronman})
        ship->InstallWeapon(type, false, false);
    control_->SetScale(AIPILOT::kFlightScale, AIPILOT::kFlightFactor);
    ship->SetState(NODE_SHOWN, 0, false, true);
}

// The pilot and the route let go of the ship while its control still lives.
MERCENARY::~MERCENARY()
{
    route_.Stop();
    route_.SetShip(nullptr, nullptr);
    pilot_.SetShip(nullptr, nullptr);
}

bool MERCENARY::Lost() const
{
    const COLLSHIP* ship = ship_.Get();
    return !ship || ship->IsDestroyed();
}

QNNODE* MERCENARY::DockOf(const PLAYERCOMPANY& company)
{
    const STATION* station = company.SiteStation();
    if (!station)
        return nullptr;
    for (STATIONPART* dock : station->CollectParts(KIND_MERCSHIPDOCK))
        if (!dock->IsDestroyed() && dock->Removal == REMOVALSTATE::NONE)
            return dock;
    return nullptr;
}

QNMATRIX MERCENARY::ParkingPlace(const QNNODE* dock, std::uint32_t slot)
{
    const float* p = kPlaces[slot % 3];
    QNMATRIX at;
    at.SetTranslation(p[0], p[1], p[2]);
    return dock ? at * dock->GetWorldMatrix() : at;
}

std::uint32_t MERCENARY::ShipView() const
{
    return control_->View();
}

bool MERCENARY::AtRisk() const
{
    const COLLSHIP* ship = ship_.Get();
    return ship && orders_.Record().Risk == MERC_RISK_MINIMIZE &&
           (ship->BallisticFraction() < kCarefulFraction || ship->ElectronicFraction() < kCarefulFraction);
}

void MERCENARY::Update()
{
    COLLSHIP* ship = ship_.Get();
    if (!ship || ship->IsDestroyed())
        return;
    // Pushes become throttle summed over the frame, as for the computer companies' ships.
    ship->Throttle = 0.0f;
    const std::uint32_t home = company_.View;
    const MERCTASK task = AtRisk() ? MERCTASK::DUTY : orders_.Task();
    const std::uint32_t taskView = task == MERCTASK::ATTACK ? orders_.ShownView() : home;

    if (State == MERCSTATE::FIGHT) {
        if (AtRisk() && ShipView() != home) {
            // Away, the pilot's own return takes the ship home and has it repaired.
            if (pilot_.State != PILOTSTATE::RETURN && pilot_.State != PILOTSTATE::WAIT) {
                pilot_.ReturnFlag = true;
                pilot_.EnterState(PILOTSTATE::RETURN);
            }
            pilot_.Update();
            if (GaveUp())
                EndFight();
            return;
        }
        if (task != fightTask_ || ShipView() != taskView) {
            EndFight();
        } else {
            pilot_.Update();
            if (GaveUp())
                EndFight();
            else
                return;
        }
    }

    if (task != MERCTASK::DUTY) {
        if (ShipView() != taskView) {
            JumpTo(taskView);
            return;
        }
        BeginFight(task);
        pilot_.Update();
        return;
    }
    if (ShipView() != home) {
        JumpTo(home);
        return;
    }
    // Nothing moves at a site the player's view does not show.
    if (orders_.ShownView() == home)
        FlyDuty(*ship);
}

void MERCENARY::BeginFight(MERCTASK task)
{
    route_.Stop();
    fightTask_ = task;
    pilot_.ReturnFlag = false;
    pilot_.EnterState(PILOTSTATE::DECIDE);
    State = MERCSTATE::FIGHT;
    ++Fights;
}

void MERCENARY::EndFight()
{
    pilot_.Reset();
    fightTask_ = MERCTASK::DUTY;
    State = orders_.Record().Duty == MERC_DUTY_DOCK ? MERCSTATE::DOCKING : MERCSTATE::PATROL;
}

bool MERCENARY::GaveUp() const
{
    switch (pilot_.State) {
    case PILOTSTATE::IDLE:
    case PILOTSTATE::WAIT:
        return true;
    case PILOTSTATE::FLY_OUT:
        // At home a pilot with nothing to do would fly out of the site.
        return ShipView() == company_.View;
    default:
        return false;
    }
}

void MERCENARY::JumpTo(std::uint32_t view)
{
    if (pilot_.IsActive())
        pilot_.Reset();
    route_.Stop();
    const std::uint32_t approach = orders_.Record().Approach;
    const std::uint32_t corner = ((approach > 0 ? approach - 1 : 0) + refusedJumps_) % 8;
    if (control_->StartHyperjump(view, corner)) {
        refusedJumps_ = 0;
        ++Jumps;
        State = orders_.Record().Duty == MERC_DUTY_DOCK ? MERCSTATE::DOCKING : MERCSTATE::PATROL;
    } else {
        // A blocked arrival point: the next corner next time.
        ++refusedJumps_;
    }
}

void MERCENARY::Head(const QNVEC3& goal, float reach)
{
    route_.Settings.Reach = reach;
    route_.SetGoal(goal);
    route_.Start();
}

void MERCENARY::FlyDuty(COLLSHIP& ship)
{
    if (orders_.Record().Duty == MERC_DUTY_DOCK) {
        if (State == MERCSTATE::PATROL) {
            route_.Stop();
            State = MERCSTATE::DOCKING;
        }
        Dock(ship);
    } else {
        if (State != MERCSTATE::PATROL) {
            route_.Stop();
            State = MERCSTATE::PATROL;
        }
        Patrol();
    }
}

void MERCENARY::Dock(COLLSHIP& ship)
{
    const QNNODE* dock = DockOf(company_);
    if (!dock) {
        // No dock to go to: the ship holds where it is.
        route_.Stop();
        return;
    }
    const QNVEC3 place = ParkingPlace(dock, Slot).Translation();
    const float away = (place - ship.GetWorldMatrix().Translation()).Length();
    if (State == MERCSTATE::PARKED) {
        if (away <= kParkDrift)
            return;
        State = MERCSTATE::DOCKING;
    }
    if (away <= kParkReach) {
        route_.Stop();
        control_->StopMotion();
        State = MERCSTATE::PARKED;
        return;
    }
    if (route_.IsDone())
        Head(place, kParkReach);
    route_.Settings.Speed = kDutySpeed * std::min(1.0f, away / kSlowDistance);
    route_.Step();
}

void MERCENARY::Patrol()
{
    const STATION* station = company_.SiteStation();
    const STATIONPART* core = station ? station->RootJoint.Get() : nullptr;
    if (!core)
        return;
    if (route_.IsDone()) {
        const float turn = (float(patrolLeg_ % kPatrolPoints) * 90.0f + float(Slot) * kPatrolTurnDegrees) * kDegree;
        const QNVEC3 out(std::cos(turn) * kPatrolRadius, kPatrolHeight, std::sin(turn) * kPatrolRadius);
        Head(core->GetWorldMatrix().Translation() + QNVEC3::TransformNormal(out, station->GetWorldMatrix()),
             kPatrolReach);
    }
    route_.Settings.Speed = kDutySpeed;
    // A point reached or out of reach: on to the next.
    if (route_.Step() != TASKSTATUS::UNDER_WAY)
        ++patrolLeg_;
}
