/*
 * Fires missiles from two wing rails in turn, gated by a missile count and a reload time that
 * differs for player and computer. Each launch places the missile at the rail's frame times the
 * ship's world matrix, gives it the ship's velocity and a roll kick of opposite sign per side, and
 * flashes the cockpit light when one exists.
 */
#include "game/vehicles/cheetah.h"

#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"

namespace {

constexpr float kDegree = 3.14159265f / 180.0f;
// Rails under the wings, toed in and down by half a degree.
const QNVEC3 kRail[2] = {QNVEC3(1.5f, -1.4f, 1.3f), QNVEC3(-1.5f, -1.4f, 1.3f)};
constexpr float kPitch = -0.5f * kDegree;
constexpr float kYaw[2] = {-0.5f * kDegree, 0.5f * kDegree};
const QNVEC3 kCockpitLight[2] = {QNVEC3(1.0f, -1.0f, -1.0f), QNVEC3(-1.0f, -1.0f, -1.0f)};
const QNVEC3 kRoll[2] = {QNVEC3(0, 0, 10.0f), QNVEC3(0, 0, -10.0f)};

}  // namespace

CHEETAH::CHEETAH(QNNODE* ship, bool player, std::uint32_t ownerView)
    : SHIPWEAPON(ship, "CHEETAH", kType, 0x2000000, player, ownerView)
{
    Reload.Init(0.0);
    if (player) {
        Light = new MISSILE::LIGHT(this);
        Light->SetLightOn(false);
    }
}

QNMATRIX CHEETAH::LaunchFrame(std::uint32_t side)
{
    // The side is masked to 0 or 1; the frame is in the ship's own axes, tilted by kPitch and kYaw
    // and then moved onto the rail.
    side &= 1;
    QNMATRIX pitch, yaw, at;
    pitch.SetRotationX(kPitch);
    yaw.SetRotationY(kYaw[side]);
    at.SetTranslationV(kRail[side]);
    return pitch * yaw * at;
}

void CHEETAH::Fire()
{
    if (Missiles == 0 || Reload.Elapsed() < (Player ? kPlayerReload : kComputerReload))
        return;
    QNNODE* root = FindAncestor(QNCF_LEVEL_VIEWROOT);
    QNNODE* ship = ParentNode();
    if (!root || !ship)
        return;
    const QNMATRIX at = LaunchFrame(Side) * ship->GetWorldMatrix();
    auto* missile = new MISSILE(root, &at);
    missile->Target = Target;
    missile->OnHit = &MISSILE::DamageTarget;
    missile->SetState(NODE_SHOWN, 0, false, true);
    QNBODY* body = PhysicsBodyOf(missile);
    if (body)
        body->AddTorque(QNVEC3::TransformNormal(kRoll[Side], missile->GetWorldMatrix()));
    missile->PlaySound(0);
    // The missile ignores the ship that launched it and starts with that ship's velocity, so it
    // does not fall behind.
    missile->SetTreeCollision(ship, false);
    if (QNBODY* shipBody = PhysicsBodyOf(ship); shipBody && body)
        body->SetLinearVelocity(shipBody->GetLinearVelocity());
    if (Light)
        Light->Flash(kCockpitLight[Side]);
    LastMissile = missile;
    // Side alternates 0, 1, 0 on successive shots; the count and reload change only after a
    // missile was made.
    Side ^= 1;
    --Missiles;
    Reload.Restart();
}

SHIPWEAPON* CHEETAH::Make(QNNODE* ship, bool player, std::uint32_t ownerView)
{
    return new CHEETAH(ship, player, ownerView);
}

void CHEETAH::LoadResources(QNRESOURCES& resources)
{
    MISSILE::LoadResources(resources);
}
