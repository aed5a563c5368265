/*
 * A station turret that launches homing missiles from six rails in turn. The constructor stands
 * the base on a connector with a hinge that spins it, mounts a radar child on a sweeping hinge,
 * and puts a visible missile prop on each rail. Track steers the base and the radar at the target
 * and reports a lock. Fire hides the current rail's prop, launches a MISSILE from that rail's
 * frame and moves on to the next rail. Update sets Ready once the reload time has passed and shows
 * each prop again when its own timer runs out.
 */
#include "game/world/antiship.h"

#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"
#include "engine/scene/resources.h"
#include "engine/util/qnmath.h"
#include "game/world/homing_steering.h"
#include "game/world/station_media.h"

namespace {

// The rail offsets along X, three on each side of the centre; there must be exactly kRails
// entries.
constexpr float kRailX[ANTISHIP::kRails] = {-4.4f, -3.3f, -2.2f, 2.2f, 3.3f, 4.4f};

}  // namespace

// The index wraps with a modulo, so k = 7 gives rail 1 at x = -3.3; the tilt is applied in the
// rail's frame, before the translation.
QNMATRIX ANTISHIP::RailMatrix(std::uint32_t k)
{
    QNMATRIX tilt;
    tilt.SetRotationX(kRailTilt);
    return tilt * QNMATRIX::MakeTranslation(kRailX[k % kRails], 0, 0);
}

ANTISHIP::ANTISHIP(QNNODE* parent, std::int32_t connector, std::uint32_t view, TARGETLIST* targets)
    : STATIONWEAPON(parent, "ANTISHIP", KIND_ANTISHIP, QNCF_BODY, view, targets)
{
    SetTexture("antiship");
    SetMesh("antiship");
    StandOnConnector(parent, connector, kMass, kAngularDamping);
    QNMATRIX hinge;
    hinge.SetRotationX(Radians(-90.0f));
    // Each turret picks its spin direction at random, so about half turn each way.
    HangOnHinge(hinge, RandomRange(0.0f, 1.0f) < 0.5f ? kTurnSpeed : -kTurnSpeed, kMotorForce);

    Gun = MakeMovingChild(this, "RADAR", QNCF_LEVEL_PLAIN, QNUF_PAIR_BODY, QNMATRIX::MakeTranslation(0, kRadarHeight, 0), "antiship",
                          "antiship_radar", kRadarMass, kRadarDamping);
    QNMATRIX pitch;
    pitch.SetRotationY(Radians(90.0f));
    Gun->CreateJoint(QNJOINT_HINGE, &pitch);
    Gun->DriveJoint(-kSweep, kSweep, kSweepSpeed, kSweepRange, kSweepForce, kSweepTolerance);
    // The sweep limits and speed are set, but the motor is left off here.
    Gun->ActivateJointMotor(false);

    for (std::uint32_t k = 0; k < kRails; ++k) {
        const QNMATRIX rail = RailMatrix(k);
        Props[k] = new GAMENODE(this, "MISSILEPROP", KIND_ANTISHIP, QNCF_LEVEL_PLAIN, 0, 1, &rail, 0);
        Props[k]->SetTexture("antiship");
        Props[k]->SetMesh("antiship_missile");
        PropTimers[k].Init(0.0);
    }
    MinRange = 40.0f;
    MaxRange = 150.0f;
    // The reload clock starts at construction, so the first shot waits kReload.
    Reload.Restart();
}

void ANTISHIP::RegisterMedia(QNRESOURCES& r)
{
    stationmedia::Texture(r, "antiship", 2);
    stationmedia::Mesh(r, "antiship");
    stationmedia::Mesh(r, "antiship_radar");
    stationmedia::Mesh(r, "antiship_missile", 1, 3);
    stationmedia::Sound(r, "antiship_missile", 1, 30.0f, 1000.0f);
    // These guards keep a shared name from being registered twice, because the ships register the
    // same glow.
    if (!r.Materials.FindChild("antiship"))
        r.AddMaterial("antiship");
    // The glow is the ship missile's; the ships register it too, whoever comes first.
    if (!r.Textures.FindChild(MISSILE::kGlowName))
        stationmedia::Texture(r, MISSILE::kGlowName);
    if (!r.Meshes.FindChild(MISSILE::kGlowName))
        stationmedia::Quad(r, MISSILE::kGlowName, MISSILE::kGlowQuad, MISSILE::kGlowQuad);
}

void ANTISHIP::SetHighlight(bool on)
{
    STATIONWEAPON::SetHighlight(on);
    SetTexture("antiship", on ? 1 : 0);
    Gun->SetTexture("antiship", on ? 1 : 0);
}

void ANTISHIP::Update()
{
    STATIONWEAPON::Update();
    if (Delete)
        return;
    if (Reload.Elapsed() >= kReload)
        Ready = true;
    for (std::uint32_t k = 0; k < kRails; ++k) {
        // A hidden prop waits for its own timer, which Fire sets to kPropReturn; the constructor's
        // Init(0.0) sets each timer up.
        if (Props[k]->State == 2 && PropTimers[k].Elapsed() >= PropTimers[k].Period()) {
            Props[k]->SetState(NODE_SHOWN, 0, false, false);
            PropTimers[k].Restart();
        }
    }
}

bool ANTISHIP::Fire()
{
    GAMENODE* prop = Props[Rail];
    // Needs both the turret and the current rail's prop in state 3; otherwise nothing changes,
    // Rail included.
    if (State != 3 || prop->State != 3)
        return false;
    Ready = false;
    Reload.Restart();
    prop->SetState(NODE_HIDDEN, 0, false, false);
    if (QNNODE* scene = SceneLevelOf(this)) {
        // The missile is parented to the scene level, so it flies on its own from the rail's world
        // frame; collision between it and the turret's tree is turned off.
        auto* missile = new MISSILE(scene, RailMatrix(Rail) * GetWorldMatrix(), Target());
        missile->SetState(NODE_SHOWN, 0, false, true);
        SetTreeCollision(missile, false);
    }
    PropTimers[Rail].Init(kPropReturn);
    // Round robin: after rail 5 comes rail 0.
    Rail = (Rail + 1) % kRails;
    return true;
}

bool ANTISHIP::Track()
{
    const DAMAGEABLE* target = Target();
    if (!target)
        return false;
    const QNVEC3 point = target->GetWorldMatrix().Translation();
    const QNVEC3 gain(kSteerGain, kSteerGain, kSteerGain);
    SteerTowards(point, gain, kSlowAngle, kStopAngle);
    Gun->SteerTowards(point, gain, kSlowAngle, kStopAngle);
    const QNMATRIX radar = Gun->GetWorldMatrix();
    // A lock means the radar's forward row lies within kLockAngle of the direction to the target.
    return homing::AngleBetween(radar.Row(2), point - radar.Translation()) <= kLockAngle;
}
