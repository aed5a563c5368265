/*
 * Connects the pilot state machine of ai_pilot.h to the game's ships, sites and companies.
 * SHIPCONTROL turns the pilot's PILOTSHIP calls into throttle, steering, weapon and hyperjump
 * commands on a COLLSHIP held weakly, and GAMEWORLD answers its PILOTWORLD questions about views,
 * the player and station parts from one company's side. COMPUTERPILOT owns one of each together
 * with the AIPILOT. Each frame it zeroes the throttle, lets the pilot step, and then applies the
 * extra linear damping. InstallComputerPilots makes AI companies build these pilots through
 * MakeComputerPilot.
 */
#include "game/vehicles/ai_pilot_game.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"
#include "engine/scene/node_bounds.h"
#include "engine/scene/scene.h"
#include "engine/util/qnapp_state.h"
#include "engine/util/qnmath.h"
#include "game/vehicles/ai_pilot.h"
#include "game/vehicles/collship.h"
#include "game/world/ai_company.h"
#include "game/world/game_globals.h"
#include "game/world/item_types.h"
#include "game/world/site.h"
#include "game/world/station.h"

namespace {

// The most hits a single look gathers; it sizes LookAhead's buffer and bounds the count it keeps.
constexpr int kLookHits = 10;
// Arrival turn of a bought ship at its corner.
constexpr float kCornerTurnDegrees = 45.0f;
// Where a ship leaves a site, along the site's z axis.
constexpr float kExitDistance = 200.0f;

// Null when no company owns the view or the company has no site.
SITE* SiteOfView(std::uint32_t view)
{
    COMPANY* company = CompanyOfView(view);
    return company ? company->Site() : nullptr;
}

// Every call checks the weak ship first. Once the ship is gone, queries report destroyed, no
// contact, zeros or an identity matrix, and commands do nothing.
class SHIPCONTROL : public PILOTSHIP {
public:
    explicit SHIPCONTROL(COLLSHIP* ship) : ship_(ship) {}

    // An expired handle counts as destroyed, so the pilot treats a vanished ship like a wrecked
    // one.
    bool IsDestroyed() const override { return !ship_ || ship_->IsDestroyed(); }
    // A contact does not follow the ship to another site: the flag a jump carried along (its
    // contact never reported an end) is cleared on arrival, or the ship would back off forever.
    bool InContact() const override
    {
        COLLSHIP* ship = ship_.Get();
        if (!ship)
            return false;
        // contactView_ starts at ~0u, so the first query also clears any contact flag the ship
        // carries.
        const std::uint32_t view = View();
        if (view != contactView_)
            ship->InContact = 0;
        contactView_ = view;
        return ship->InContact != 0;
    }
    QNMATRIX World() const override { return ship_ ? ship_->GetWorldMatrix() : QNMATRIX(); }
    std::uint32_t View() const override
    {
        const SITE* site = ship_ ? ship_->CurrentSite.Get() : nullptr;
        // Without a current site the ship's ObstacleView is used, and 0 without a ship.
        return site ? site->ViewIndex : (ship_ ? ship_->ObstacleView : 0);
    }
    float BallisticFraction() const override { return ship_ ? ship_->BallisticFraction() : 0.0f; }
    float ElectronicFraction() const override { return ship_ ? ship_->ElectronicFraction() : 0.0f; }
    bool IsDocked() const override { return ship_ && ship_->Docked; }
    void Undock() override
    {
        if (ship_)
            ship_->SetDocked(false);
    }
    void Push(float thrust) override
    {
        // Thrust is turned into a share of full throttle and added, so pushes within one frame add
        // up. Since Update zeroes the throttle first, a frame's pushes give the whole throttle;
        // for example 0.9 plus a push worth 0.3 is held at 1.0.
        if (ship_)
            ship_->Throttle = std::clamp(ship_->Throttle + thrust / kFullThrust, -1.0f, 1.0f);
    }
    void Turn(const QNVEC3& torque) override
    {
        // Torques add to Steering rather than replacing it.
        if (ship_)
            ship_->Steering = ship_->Steering + torque;
    }
    bool SteerTowards(const QNVEC3& target, const QNVEC3& limits, float slowAngle, float stopAngle) override
    {
        return ship_ && ship_->SteerTowards(target, limits, slowAngle, stopAngle);
    }
    void SetScale(float scale, float factor) override
    {
        if (ship_)
            ship_->SetFlight(scale, factor);
    }
    // Both values are kept here because only the angular one is handed to the ship.
    float LinearDamping() const override { return linear_; }
    float AngularDamping() const override { return angular_; }
    // The angular damping reaches the body; the linear one is applied by Damp.
    void SetDamping(float linear, float angular) override
    {
        linear_ = linear;
        angular_ = angular;
        if (ship_)
            ship_->SetFlightDamping(angular);
    }
    /// Applies a linear damping above the hull's own over `dt` seconds, after the pilot's step.
    /// On the body itself it would fight the throttle, which sets the speed between its steps
    /// (at the ship's mass a damping of 0.25 holds it to a crawl of a few units a second). In the
    /// throttle's terms a damped body under a thrust settles at the speed the thrust asks for,
    /// losing share 1 - exp(-c dt / m) of the difference each step: so the velocity moves by that
    /// share toward the throttle's speed along the nose, and the ship stops soon after its
    /// thrust does rather than coasting on.
    void Damp(float dt)
    {
        COLLSHIP* ship = ship_.Get();
        QNBODY* body = ship ? PhysicsBodyOf(ship) : nullptr;
        // Damping at or below the hull's own is already applied by the body itself. A zero step or
        // a massless body would make the share meaningless.
        if (!body || linear_ <= COLLSHIP::kLinearDamping || dt <= 0.0f || body->GetMass() <= 0.0f)
            return;
        // Worked example: with linear_ 2, dt 0.02 and mass 0.04 the exponent is -1, so the share
        // is about 0.632. At rest with a wanted speed of 10, the velocity becomes about 6.32 along
        // the nose.
        const float share = 1.0f - std::exp(-linear_ * dt / body->GetMass());
        const QNVEC3 nose = ship->GetWorldMatrix().Row(2).Normalize();
        const QNVEC3 wanted = nose * (COLLSHIP::kTopSpeed * std::clamp(ship->Throttle, -1.0f, 1.0f));
        const QNVEC3 v = body->GetLinearVelocity();
        const QNVEC3 damped = v + (wanted - v) * share;
        body->SetLinearVelocity(damped);
        // Speed is recorded as the fraction of top speed along the nose, so a backward velocity
        // gives a negative value.
        ship->Speed = QNVEC3::Dot(damped, nose) / COLLSHIP::kTopSpeed;
    }
    void StopMotion() override
    {
        if (ship_) {
            ship_->StopMotion(false, QNCF_LEVEL_PLAIN);
            // Damp derives its wanted speed from Throttle, so a zero throttle keeps a stopped ship
            // still.
            ship_->Throttle = 0.0f;
        }
    }
    bool StartHyperjump(std::uint32_t view, std::uint32_t corner) override
    {
        return ship_ && ship_->StartHyperjump(SiteOfView(view), corner);
    }
    bool HasWeapon(std::uint32_t type) const override { return ship_ && ship_->Rack.Has(type); }
    bool SelectWeapon(std::uint32_t type) override { return ship_ && ship_->SelectWeapon(type); }
    std::uint32_t SelectedWeapon() const override { return ship_ ? ship_->SelectedWeaponType() : 0; }
    void FireSelectedWeapon() override
    {
        if (ship_)
            ship_->FireSelectedWeapon();
    }
    bool InstallWeapon(std::uint32_t type) override { return ship_ && ship_->InstallWeapon(type, false, false); }
    void SetCheetahTarget(QNITEM* target) override
    {
        if (ship_)
            ship_->SetCheetahTarget(dynamic_cast<QNNODE*>(target));
    }
    void SetTargetNode(QNITEM* target) override
    {
        if (ship_)
            ship_->Target = dynamic_cast<QNNODE*>(target);
    }
    float RepairBallistic(float amount) override { return ship_ ? ship_->RepairBallistic(amount) : 0.0f; }
    float BoxRadius() const override
    {
        if (!ship_)
            return 0.0f;
        QNBOX box;
        ship_->GetBox(box, true);
        // Half the box diagonal; an invalid box gives 0.
        return QNNODEBOUNDS::Valid(box) ? (box.max - box.min).Length() * 0.5f : 0.0f;
    }
    QNITEM* LookAhead(float nearDistance, float farDistance) override
    {
        if (!ship_)
            return nullptr;
        std::vector<QNNODEHIT> hits(kLookHits);
        const QNVEC3 nose = ship_->GetWorldMatrix().Row(2).Normalize();
        // The count is clamped into [0, kLookHits] before resizing, so the buffer never grows past
        // what was cast. The hits are then sorted, so the nearest obstacle comes first whatever
        // order the cast returns them in.
        const int n = std::clamp(ship_->CastSegment(nearDistance, farDistance, nose, kLookHits, hits.data()), 0, kLookHits);
        hits.resize(static_cast<std::size_t>(n));
        std::sort(hits.begin(), hits.end(), [](const QNNODEHIT& a, const QNNODEHIT& b) { return a.Distance < b.Distance; });
        for (const QNNODEHIT& hit : hits) {
            // Skips the ship itself and any node the ship is an ancestor of, that is, its own
            // parts.
            if (!hit.Node || hit.Node == ship_.Get() || ship_->IsAncestorOf(hit.Node))
                continue;
            // The hit is reported as the game-level object that owns it, which is what the pilot
            // compares with its target.
            QNNODE* object = hit.Node->FindAncestor(QNCF_LEVEL_GAME);
            // A missile or an effect in flight is no obstacle: it is gone the next moment.
            const std::uint32_t kind = object ? NodeKindClass(object->Kind) : CLASS_PLAIN;
            if (kind == CLASS_PROJECTILE || kind == CLASS_EFFECT)
                continue;
            return object;
        }
        return nullptr;
    }

private:
    QNWEAK<COLLSHIP> ship_;
    // Mutable because the const InContact query records the view it last saw.
    mutable std::uint32_t contactView_ = ~0u;
    // These start at the hull's values, so Damp does nothing until SetDamping raises the linear
    // one.
    float linear_ = COLLSHIP::kLinearDamping;
    float angular_ = COLLSHIP::kAngularDamping;
};

class GAMEWORLD : public PILOTWORLD {
public:
    explicit GAMEWORLD(COMPANY& company) : company_(company) {}

    // Prefers the space scene, falling back to whichever scene is current.
    static QNSCENE* Scene() { return GameScenes.Space ? GameScenes.Space : QNSCENE::Current; }
    // True only while the space scene is the one shown.
    bool SceneCurrent() const override { return QNSCENE::Current && QNSCENE::Current == Scene(); }
    std::uint32_t ShownView() const override
    {
        const QNSCENE* scene = Scene();
        return scene ? scene->ActiveView : 0;
    }
    std::uint32_t HomeView() const override { return company_.View; }
    std::uint32_t PlayerView() const override { return ::PlayerView; }
    QNITEM* PlayerShip() const override
    {
        // Null whenever Player() is null, so every player query is empty for the player's own
        // company.
        COMPANY* player = Player();
        return player ? player->Ship() : nullptr;
    }
    bool PlayerShipDocked() const override
    {
        COMPANY* player = Player();
        auto* ship = player ? dynamic_cast<COLLSHIP*>(player->Ship()) : nullptr;
        return ship && ship->Docked;
    }
    std::uint32_t StationThreats() const override
    {
        COMPANY* player = Player();
        const STATION* station = player ? player->SiteStation() : nullptr;
        if (!station)
            return 0;
        std::uint32_t n = 0;
        // Sums the first kThreatKinds entries of kAttackOrder, leaving out the final 15. Kind 15
        // is still counted once, through its earlier entry.
        for (std::uint32_t i = 0; i < AIPILOT::kThreatKinds; ++i)
            n += station->Counts[AIPILOT::kAttackOrder[i]];
        return n;
    }
    void PartsOfKind(std::uint32_t view, std::int32_t kind, std::vector<QNITEM*>& out) const override
    {
        COMPANY* company = CompanyOfView(view);
        const STATION* station = company ? company->SiteStation() : nullptr;
        if (!station)
            return;
        // Appends without clearing, so the caller's list keeps whatever it held before.
        for (STATIONPART* part : station->CollectParts(kind, 500))
            out.push_back(part);
    }
    std::uint32_t HomeTargetCount() const override
    {
        const SITE* site = company_.Site();
        // The targets of this company's own site, not those of the site being viewed.
        return site ? site->Targets().Count() : 0;
    }
    QNITEM* HomeTarget(std::uint32_t index) const override
    {
        const SITE* site = company_.Site();
        return site ? site->Targets().Entry(index) : nullptr;
    }
    bool Locate(const QNITEM* node, QNVEC3& position) const override
    {
        const auto* n = dynamic_cast<const QNNODE*>(node);
        // For a non-node, position is left untouched.
        if (!n)
            return false;
        position = n->GetWorldMatrix().Translation();
        return true;
    }
    bool IsDestroyed(const QNITEM* node) const override
    {
        const auto* d = dynamic_cast<const DAMAGEABLE*>(node);
        // Anything that cannot take damage is never destroyed.
        return d && d->IsDestroyed();
    }
    std::int32_t KindOf(const QNITEM* node) const override
    {
        const auto* n = dynamic_cast<const QNNODE*>(node);
        // -1 marks a non-node.
        return n ? n->Kind : -1;
    }
    std::uint32_t CompanyOf(const QNITEM* node) const override
    {
        const auto* o = dynamic_cast<const OBSTACLENODE*>(node);
        // ~0u marks an item that is not an obstacle.
        return o ? o->ViewIndex : ~0u;
    }
    // Charging takes money from this company.
    void Charge(float amount) override { company_.AddMoney(-amount); }
    QNVEC3 ExitPoint(std::uint32_t view) const override
    {
        const SITE* site = SiteOfView(view);
        const QNMATRIX frame = site ? site->GetWorldMatrix() : QNMATRIX();
        // kExitDistance along the site's z axis. Without a site the identity frame gives the world
        // point (0, 0, 200).
        return QNVEC3::TransformCoord(QNVEC3(0.0f, 0.0f, kExitDistance), frame);
    }

private:
    COMPANY* Player() const
    {
        if (!::PlayerCompany)
            return nullptr;
        COMPANY* player = CompanyOfView(::PlayerView);
        return player != &company_ ? player : nullptr;
    }

    COMPANY& company_;
};

class COMPUTERPILOT : public COMPANYPILOT {
public:
    // world_ is declared before pilot_, so it is built before the pilot takes its reference.
    // Restart then starts the fresh pilot in WAIT.
    explicit COMPUTERPILOT(AICOMPANY& company) : world_(company), pilot_(world_), company_(company)
    {
        pilot_.Restart();
    }
    // The pilot lets go of the ship while the ship's control (a later member) still lives.
    ~COMPUTERPILOT() override { pilot_.SetShip(nullptr, nullptr); }

    void TakeShip(GAMENODE* node) override
    {
        auto* ship = dynamic_cast<COLLSHIP*>(node);
        // The pilot gets the node and its control together; a null node clears both.
        ship_ = ship;
        control_ = ship ? std::make_unique<SHIPCONTROL>(ship) : nullptr;
        pilot_.SetShip(ship, control_.get());
        if (!ship)
            return;
        // Each taken ship has a kMercenaryChance chance of getting the mercenary look.
        ship->MercenaryLook = RandomRange(0.0f, 1.0f) < AICOMPANY::kMercenaryChance ? 1 : 0;
        // Every ship taken gets these three weapons, which are the ones the pilot picks from.
        for (std::uint32_t type : {AIPILOT::kCheetah, AIPILOT::kEm2, AIPILOT::kIronman})
            ship->InstallWeapon(type, false, false);
        control_->SetScale(AIPILOT::kFlightScale, AIPILOT::kFlightFactor);
    }

    void PlaceAtCorner(std::uint32_t corner) override
    {
        COLLSHIP* ship = ship_.Get();
        SITE* site = company_.Site();
        if (!ship || !site)
            return;
        QNMATRIX turn;
        // Converts the arrival turn to radians and combines it with the corner's matrix and the
        // site's frame.
        turn.SetRotationY(kCornerTurnDegrees * std::numbers::pi_v<float> / 180.0f);
        ship->SetTransform(turn * COLLSHIP::CornerMatrix(corner) * site->GetWorldMatrix());
        // Out of the dock's grip: still, with the hull's own damping.
        ship->StopMotion(false, QNCF_LEVEL_PLAIN);
        if (control_)
            control_->SetDamping(COLLSHIP::kLinearDamping, COLLSHIP::kAngularDamping);
        if (QNBODY* body = PhysicsBodyOf(ship))
            body->SetLinearDamping(COLLSHIP::kLinearDamping);
    }

    void Update() override
    {
        // Push adds to Throttle, so it starts from zero each frame and ends as exactly what the
        // pilot asked for.
        if (COLLSHIP* ship = ship_.Get())
            ship->Throttle = 0.0f;
        pilot_.Update();
        // An idle pilot leaves the ship to whoever moves it.
        if (control_ && ship_.Get() && pilot_.IsActive())
            control_->Damp(QNFRAMESTATS::FrameTime);
    }

    AIPILOT& Pilot() { return pilot_; }

private:
    GAMEWORLD world_;
    AIPILOT pilot_;
    AICOMPANY& company_;
    QNWEAK<COLLSHIP> ship_;
    std::unique_ptr<SHIPCONTROL> control_;
};

}  // namespace

// Each factory returns a new object that the caller owns.
PILOTSHIP* MakePilotShip(COLLSHIP* ship)
{
    return new SHIPCONTROL(ship);
}

PILOTWORLD* MakePilotWorld(COMPANY& company)
{
    return new GAMEWORLD(company);
}

COMPANYPILOT* MakeComputerPilot(AICOMPANY& company)
{
    return new COMPUTERPILOT(company);
}

AIPILOT* ComputerPilotOf(COMPANYPILOT* pilot)
{
    // Null for any pilot that MakeComputerPilot did not make.
    auto* computer = dynamic_cast<COMPUTERPILOT*>(pilot);
    return computer ? &computer->Pilot() : nullptr;
}

void InstallComputerPilots()
{
    // From here on, AICOMPANY builds its pilots through MakeComputerPilot.
    AICOMPANY::MakePilot = &MakeComputerPilot;
}
