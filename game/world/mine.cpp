/*
 * Drives a launched mine through its states. It drifts away from its launcher, waits for a
 * path-planning turn, follows the planned path to its parking point, then parks and grows a
 * sensor. A sensor contact with another company's vehicle sets Triggered, and the mine's next
 * Update explodes it, damaging nearby vehicles of other companies; the mine is hidden and then
 * removed a frame later. Each mine keeps its serial in its company's ViewTurns set from
 * construction to destruction, so path planning is rationed among that company's mines.
 */
#include <cmath>

#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"
#include "game/world/game_globals.h"
#include "game/world/id_set.h"
#include "game/world/mine_launcher.h"
#include "game/world/path_planner.h"

namespace {

// Companies at or beyond kCompanyCount get no set, so their mines skip rationing.
IDSET* TurnsOf(std::uint32_t company)
{
    return company < kCompanyCount ? &ViewTurns[company] : nullptr;
}

}  // namespace

MINELAUNCHER::MINE::MINE(QNNODE* parent, const QNMATRIX& at, MINELAUNCHER* launcher, std::uint32_t company)
    : GAMENODE(parent, "MINE", kKind, QNCF_LEVEL_GAME | QNCF_BODY | QNCF_UPDATE, 0, 0, &at, 0), Company(company),
      Launcher(launcher), Serial(IDSET::NewSerial())
{
    SetTexture("mine");
    SetMesh("mine");
    SetScale(kMass, 1.0f);
    if (QNBODY* body = PhysicsBodyOf(this))
        body->SetLinearDamping(kLinearDamping);
    if (IDSET* turns = TurnsOf(company))
        turns->Insert(Serial);
    const QNPATHPLANNER* planner = PathPlanner(company);
    // Without an initialised planner the path buffer stays empty, and the mine then never leaves
    // WAITING.
    Path.resize(planner && planner->IsInitialised() ? planner->PathCapacity() : 0);
}

MINELAUNCHER::MINE::~MINE()
{
    if (IDSET* turns = TurnsOf(Company))
        turns->Remove(Serial);
}

void MINELAUNCHER::MINE::Explode()
{
    MineState = MINESTATE::EXPLODED;
    QNNODE* scene = SceneLevelOf(this);
    LeaveExplosion(scene, GetWorldMatrix(), kExplosionSize);
    ForEachVehicle(scene, [this](QNNODE* node) {
        auto* victim = dynamic_cast<DAMAGEABLE*>(node);
        // The mine's own company is spared; each other damageable vehicle strictly inside
        // kBlastRadius takes the blast.
        if (victim && CompanyOf(victim) != Company && NodeDistance(this, victim) < kBlastRadius)
            victim->DamageBallistic(kDamage, 0, 1);
    });
}

void MINELAUNCHER::MINE::Update()
{
    if (Delete)
        return;
    // A dying launcher is dropped, so LEAVING ends at once instead of measuring distance to it.
    if (const MINELAUNCHER* launcher = Launcher.Get(); launcher && (launcher->IsDestroyed() || launcher->Delete))
        Launcher = nullptr;
    // A trigger takes precedence over movement; an already exploded or removed mine ignores it.
    if (Triggered && MineState != MINESTATE::EXPLODED && MineState != MINESTATE::REMOVED) {
        Triggered = false;
        Explode();
        return;
    }
    const QNVEC3 turn(kTurnRate, kTurnRate, kTurnRate);
    switch (MineState) {
    case MINESTATE::PARKED:
        // The weak reference tells whether the sensor still exists, so only one is created at a
        // time.
        if (!Sensor.Get()) {
            auto* sensor = new SENSOR(this);
            Sensor = sensor;
            sensor->SetState(NODE_SHOWN, 0, false, true);
        }
        break;
    case MINESTATE::LEAVING:
        SteerTowards(ParkingPoint, turn, 0.0f, kTurnTolerance);
        PushTowards(ParkingPoint, QNVEC3(kPush, kPush, kPush), kEaseRadius, 0.0f);
        if (!Launcher.Get() || NodeDistance(this, Launcher.Get()) >= kLeaveDistance)
            MineState = MINESTATE::WAITING;
        break;
    case MINESTATE::WAITING: {
        SteerTowards(ParkingPoint, turn, 0.0f, kTurnTolerance);
        // One mine of a company plans per frame; a mine outside the rationing set plans at once.
        IDSET* turns = TurnsOf(Company);
        // A mine in the set waits until it holds the turn before planning.
        if (turns && turns->Contains(Serial) && !turns->HasTurn(Serial))
            break;
        QNPATHPLANNER* planner = PathPlanner(Company);
        if (!planner || Path.empty())
            break;
        Start = GetWorldMatrix().Translation();
        QNBOX box;
        GetLocalBox(box, true);
        // The path keeps half the mine's box diagonal clear: a 1 by 1 by 1 box gives sqrt(3)/2,
        // about 0.87.
        const float margin = (box.max - box.min).Length() * 0.5f;
        PathCount = planner->FindPath(Path.data(), std::uint32_t(Path.size()), Start, ParkingPoint, kPlanStep, margin);
        Along = 0.0f;
        // An empty result leaves the mine WAITING, to try again on a later turn.
        if (PathCount > 0)
            MineState = MINESTATE::FOLLOWING;
        break;
    }
    case MINESTATE::FOLLOWING: {
        QNVEC3 aim;
        const bool on = SteerAlongPath(Path.data(), PathCount, Along, turn, 0.0f, kTurnTolerance, aim);
        PushTowards(aim, QNVEC3(kPush, kPush, kPush), kEaseRadius, 0.0f);
        const QNVEC3 here = GetWorldMatrix().Translation();
        // The aim point moves on only once the mine is within kReach of it.
        if ((aim - here).Length() < kReach)
            Along += kAdvance;
        // Parking needs both steering to report false and the mine to be within kParkTolerance of
        // the parking point.
        if (!on && (ParkingPoint - here).Length() < kParkTolerance) {
            StopMotion(false, QNCF_LEVEL_GAME);
            MineState = MINESTATE::PARKED;
        }
        break;
    }
    // Exploding hides the mine this frame; removal is requested on the next frame, from REMOVED.
    case MINESTATE::EXPLODED:
        SetState(NODE_HIDDEN, 0, false, true);
        MineState = MINESTATE::REMOVED;
        break;
    case MINESTATE::REMOVED:
        RemoveNextFrame(this);
        break;
    }
}

MINELAUNCHER::SENSOR::SENSOR(MINE* mine)
    : GAMENODE(mine, "SENSOR", MINE::kKind, QNCF_LEVEL_PLAIN | QNCF_CONTACTS | 0x200, QNUF_PAIR_PARENT, 1, nullptr,
               0),
      Mine(mine)
{
    SetMesh("mine_sensor");
    // A non-solid body lets vehicles pass through the sensor while its contacts are still
    // reported.
    if (Body)
        Body->SetSolid(false);
}

void MINELAUNCHER::SENSOR::OnContact(QNNODE* other, std::uint32_t phase, const float*, const float*)
{
    MINE* mine = Mine.Get();
    // Only the beginning of a contact counts, and vehicles of the mine's own company never trigger
    // it.
    if (phase == QNCONTACT_BEGAN && mine && IsVehicleNode(other) && CompanyOf(other) != mine->Company)
        mine->Triggered = true;
}
