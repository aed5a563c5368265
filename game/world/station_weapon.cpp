/*
 * Shared behaviour of the aimed station weapons, plus free helpers for node distance, local
 * directions, removal, explosions and vehicle lookup. Update first runs the station part's repair
 * and removal, then the fire key, then the IDLE-SEARCHING-TRACKING-FIRING cycle, which calls each
 * kind's Track, IsReadyToFire and Fire. Motor switching follows both the operating flags
 * (RefreshMotors from SetActive and SetPowered) and the cycle state (SetWeaponState). Engagement
 * counts on targets, raised by FindTarget, spread fire across weapons, while SteerGun and
 * WithinAim give the kinds torque aiming and an aim-cone test.
 */
#include "game/world/station_weapon.h"

#include <algorithm>
#include <cmath>

#include "engine/input/qninput.h"
#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"
#include "engine/scene/node_bounds.h"
#include "engine/scene/scene_hooks.h"
#include "game/world/destruction.h"
#include "game/world/item_types.h"
#include "game/world/target_list.h"

float NodeDistance(const QNNODE* a, const QNNODE* b)
{
    if (!a || !b)
        return 0.0f;
    return (a->GetWorldMatrix().Translation() - b->GetWorldMatrix().Translation()).Length();
}

QNVEC3 DirectionInFrame(const QNNODE* node, const QNVEC3& point)
{
    // Inverting the world matrix brings the world point into the node's own axes before
    // normalising.
    return QNVEC3::TransformCoord(point, node->GetWorldMatrix().Inverse()).Normalize();
}

STATIONWEAPON::STATIONWEAPON(QNNODE* parent, const char* name, std::int32_t kind, std::uint32_t classFlags,
                             std::uint32_t view, TARGETLIST* targets)
    : STATIONPART(parent, name, kind, classFlags, false, 0, view), Targets(targets)
{
}

void STATIONWEAPON::StandOnConnector(QNNODE* parent, std::int32_t connector, float mass, float angularDamping)
{
    StandOn(parent, connector);
    SetScale(mass, 1.0f);
    if (QNBODY* body = PhysicsBodyOf(this))
        body->SetAngularDamping(angularDamping);
}

void STATIONWEAPON::HangOnHinge(const QNMATRIX& frame, float speed, float maxForce)
{
    CreateJoint(QNJOINT_HINGE, &frame);
    SetJointMotor(speed, maxForce);
}

GAMENODE* STATIONWEAPON::MakeMovingChild(QNNODE* parent, const char* name, std::uint32_t classFlags,
                                         std::uint32_t userFlags, const QNMATRIX& at, const char* texture,
                                         const char* mesh, float mass, float angularDamping)
{
    // Body mode 5: the body lives in world space and is placed relative to the parent.
    auto* node = new GAMENODE(parent, name, Kind, classFlags | QNCF_BODY, userFlags, 5, &at, 0);
    if (texture)
        node->SetTexture(texture);
    if (mesh)
        node->SetMesh(mesh);
    node->SetScale(mass, 1.0f);
    if (QNBODY* body = PhysicsBodyOf(node))
        body->SetAngularDamping(angularDamping);
    return node;
}

bool SeparateFromSupport(QNNODE* part)
{
    // False until the part is shown (State 2 or more), so SeparateCollisions retries each frame.
    if (!part || part->State < 2)
        return false;
    part->SetTreeCollision(part, false);
    QNBODY* base = PhysicsBodyOf(part->ParentNode());
    // With no supporting body or model, the self-collision step alone is enough and counts as
    // done.
    if (!base || !base->Model)
        return true;
    for (QNITEM* x = part; x; x = QNITEM::Next(part, x)) {
        QNBODY* b = PhysicsBodyOf(dynamic_cast<QNNODE*>(x));
        if (b && b->Model)
            b->SetPairEnabled(base, true);
    }
    return true;
}

void STATIONWEAPON::SeparateCollisions()
{
    if (!separated_)
        separated_ = SeparateFromSupport(this);
}

void STATIONWEAPON::SwitchMotors(bool on)
{
    ActivateJointMotor(on);
    if (Gun)
        Gun->ActivateJointMotor(on);
}

void STATIONWEAPON::RefreshMotors()
{
    // Motors run only while idle or searching; tracking and firing steer by torque instead.
    const bool idle = WeaponState == WEAPONSTATE::IDLE || WeaponState == WEAPONSTATE::SEARCHING;
    SwitchMotors(IsOperating() && idle);
    if (!IsOperating())
        StopMotion(true, QNCF_LEVEL_GAME);
}

void STATIONWEAPON::SetActive(bool on)
{
    if (on == Active)
        return;
    STATIONPART::SetActive(on);
    RefreshMotors();
}

void STATIONWEAPON::SetPowered(bool on)
{
    if (on == Powered)
        return;
    STATIONPART::SetPowered(on);
    RefreshMotors();
}

bool STATIONWEAPON::IsInRange(const QNNODE* node) const
{
    const float d = NodeDistance(this, node);
    return d >= MinRange && d <= MaxRange;
}

bool STATIONWEAPON::FindTarget()
{
    DAMAGEABLE* best = nullptr;
    float bestDistance = kNoCandidate;
    const std::uint32_t count = Targets ? Targets->Count() : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto* candidate = dynamic_cast<DAMAGEABLE*>(Targets->Entry(i));
        // With tolerance 0, a target already engaged by one weapon is passed over until a failed
        // round raises the tolerance to 1.
        if (!candidate || candidate->Engagements > std::int32_t(Tolerance))
            continue;
        const float d = NodeDistance(this, candidate);
        // Bounds are inclusive, so at MinRange 5 a target exactly 5 away qualifies; the strict <
        // keeps the earlier entry on a tie.
        if (d >= MinRange && d <= MaxRange && d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    if (!best) {
        // An empty or missing list also lands here and raises the tolerance.
        ++Tolerance;
        return false;
    }
    // Update lowers this count again when the target leaves the range bounds.
    ++best->Engagements;
    SetTarget(best);
    return true;
}

void STATIONWEAPON::SetTarget(DAMAGEABLE* target)
{
    target_ = target;
}

void STATIONWEAPON::SetWeaponState(WEAPONSTATE state)
{
    if (state == WeaponState)
        return;
    WeaponState = state;
    if (state == WEAPONSTATE::SEARCHING)
        Tolerance = 0;
    else if (state == WEAPONSTATE::IDLE)
        SwitchMotors(true);
    else if (state == WEAPONSTATE::TRACKING)
        SwitchMotors(false);
}

QNVEC3 STATIONWEAPON::GetAimDirection() const
{
    const QNNODE* gun = Gun ? static_cast<const QNNODE*>(Gun) : this;
    // Row 2 of the world matrix is the node's z axis; without a gun the part's own axis is used.
    return gun->GetWorldMatrix().Row(2).Normalize();
}

bool STATIONWEAPON::IsTargetValid() const
{
    const DAMAGEABLE* target = Target();
    return target && !target->IsDestroyed() && Targets && Targets->Contains(target);
}

bool STATIONWEAPON::LineOfFireClear()
{
    // The segment starts at the part's origin, so the weapon's own bodies (projector, casing,
    // guns) lie on it for steep aims: the nearest hit that is not the weapon's decides.
    QNNODEHIT hits[kLineOfFireHits];
    // Clamping keeps the loop inside the hit array whatever count the cast reports.
    const int n = std::clamp(CastSegment(MinRange, MaxRange, GetAimDirection(), kLineOfFireHits, hits), 0, kLineOfFireHits);
    const QNNODEHIT* nearest = nullptr;
    for (int i = 0; i < n; ++i) {
        const QNNODEHIT& hit = hits[i];
        // The weapon node and everything below it never block.
        if (!hit.Node || hit.Node == this || IsAncestorOf(hit.Node))
            continue;
        if (!nearest || hit.Distance < nearest->Distance)
            nearest = &hit;
    }
    if (!nearest)
        return true;
    const DAMAGEABLE* target = Target();
    // A nearer body that is neither the target nor one of its nodes blocks, as does having no
    // target at all.
    return target && (nearest->Node == target || target->IsAncestorOf(nearest->Node));
}

void STATIONWEAPON::Update()
{
    STATIONPART::Update();
    // A part being deleted or already destroyed does nothing more this frame.
    if (Delete || IsDestroyed())
        return;
    SeparateCollisions();
    // The fire key works even when the weapon is not operating.
    if (QNKEYBOARD::KeyEvent() == kFireKey)
        Fire();
    if (!IsOperating())
        return;
    const bool listed = Targets && Targets->Count() > 0;
    switch (WeaponState) {
    case WEAPONSTATE::IDLE:
        if (listed)
            SetWeaponState(WEAPONSTATE::SEARCHING);
        break;
    case WEAPONSTATE::SEARCHING:
        // The FindTarget call that follows then finds nothing, so the state stays IDLE.
        if (!listed)
            SetWeaponState(WEAPONSTATE::IDLE);
        if (FindTarget())
            SetWeaponState(WEAPONSTATE::TRACKING);
        break;
    case WEAPONSTATE::TRACKING:
    case WEAPONSTATE::FIRING: {
        // Targets that are gone, destroyed or unlisted are dropped without lowering their
        // engagement count.
        if (!IsTargetValid()) {
            SetTarget(nullptr);
            SetWeaponState(WEAPONSTATE::IDLE);
            break;
        }
        if (!IsInRange(Target())) {
            --Target()->Engagements;
            SetTarget(nullptr);
            SetWeaponState(WEAPONSTATE::IDLE);
            break;
        }
        if (WeaponState == WEAPONSTATE::TRACKING) {
            if (Track())
                SetWeaponState(WEAPONSTATE::FIRING);
            break;
        }
        // Tracking goes on every frame while firing; losing the aim returns to TRACKING.
        if (IsReadyToFire() && LineOfFireClear())
            Fire();
        if (!Track())
            SetWeaponState(WEAPONSTATE::TRACKING);
        break;
    }
    }
}

void RemoveNextFrame(QNNODE* node)
{
    if (!node || node->Delete)
        return;
    // Collider nodes use their own removal scheduling; other nodes are scheduled once and flagged
    // for deletion.
    if (auto* collider = dynamic_cast<QNCOLLIDERNODE*>(node)) {
        collider->ScheduleRemoval();
        return;
    }
    node->ScheduleOnce();
    node->Delete = 1;
}

QNNODE* SceneLevelOf(QNNODE* node)
{
    return node ? node->FindAncestor(QNCF_LEVEL_VIEWROOT) : nullptr;
}

void LeaveExplosion(QNNODE* site, const QNMATRIX& at, float size)
{
    if (site && DESTRUCTION::MakeExplosion)
        DESTRUCTION::MakeExplosion(site, at, size);
}

std::uint32_t CompanyOf(const QNNODE* node)
{
    const auto* obstacle = dynamic_cast<const OBSTACLENODE*>(node);
    return obstacle ? obstacle->ViewIndex : ~0u;
}

bool IsVehicleNode(const QNNODE* node)
{
    return node && NodeKindClass(node->Kind) == CLASS_VEHICLE;
}

QNVEC3 STATIONWEAPON::SteerGun(GAMENODE* steered, const QNNODE* frame, const QNVEC3& point, float gain,
                               float slowAngle)
{
    if (steered) {
        const QNMATRIX world = steered->GetWorldMatrix();
        const QNVEC3 d = DirectionInFrame(steered, point);
        auto push = [&](float e) {
            // Proportional below slowAngle and saturated above it: with gain 10 and slowAngle 0.2,
            // an error of 0.05 rad gives 2.5 and one of -0.5 rad gives -10. A non-positive
            // slowAngle always gives the full gain.
            const float f = slowAngle > 0.0f ? std::min(std::fabs(e) / slowAngle, 1.0f) : 1.0f;
            return (e < 0.0f ? -f : f) * gain;
        };
        // Pitch error about x comes from -y against z, yaw error about y from x against z, both in
        // the steered body's axes; the torque is then turned into world space.
        const QNVEC3 torque(push(std::atan2(-d.y, d.z)), push(std::atan2(d.x, d.z)), 0.0f);
        if (QNBODY* body = PhysicsBodyOf(steered))
            body->AddTorque(QNVEC3::TransformNormal(torque, world));
    }
    return frame ? DirectionInFrame(frame, point) : QNVEC3();
}

bool STATIONWEAPON::WithinAim(const QNVEC3& local, float horizontal, float vertical)
{
    if (local.LengthSq() == 0.0f)
        return false;
    // Angles are taken separately in the x-z and y-z planes; a point straight behind gives angles
    // near pi and falls outside any smaller limit.
    return std::fabs(std::atan2(local.x, local.z)) <= horizontal && std::fabs(std::atan2(local.y, local.z)) <= vertical;
}

DAMAGEABLE* DamageableOf(QNNODE* node)
{
    for (QNNODE* n = node; n; n = n->ParentNode())
        if (auto* d = dynamic_cast<DAMAGEABLE*>(n))
            return d;
    return nullptr;
}
