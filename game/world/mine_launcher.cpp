/*
 * Builds a turning mine-launcher station part that launches mines toward a fixed ring of parking
 * points. The launcher spins on a hinge motor in a random direction. Update reads how far it has
 * turned since construction and picks the slot that angle falls in. It fires when the launch
 * interval has passed, that slot has no live mine, and the angle is still within kSlotWindow of
 * the slot's start. Mines are separate scene nodes held through weak slots, which are cleared when
 * their mines explode and destroyed along with the launcher.
 */
#include "game/world/mine_launcher.h"

#include <cmath>

#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"
#include "engine/scene/node_bounds.h"
#include "engine/util/qnmath.h"
#include "game/world/station_media.h"

MINELAUNCHER::MINELAUNCHER(QNNODE* parent, std::int32_t connector, std::uint32_t view)
    : STATIONPART(parent, "MINELAUNCHER", KIND_MINELAUNCHER, QNCF_BODY, false, 0, view)
{
    SetTexture("minelauncher");
    SetMesh("minelauncher");
    SetSound("minelauncher");
    StandOn(parent, connector);
    SetScale(kMass, 1.0f);
    QNMATRIX hinge;
    hinge.SetRotationX(Radians(-90.0f));
    CreateJoint(QNJOINT_HINGE, &hinge);
    // Either spin direction is equally likely.
    SetJointMotor(RandomRange(0.0f, 1.0f) < 0.5f ? kTurnSpeed : -kTurnSpeed, kMotorForce);
    const QNMATRIX world = GetWorldMatrix();
    // Deep enough in z for the turning launcher's corners.
    QNBOX box;
    GetLocalBox(box, true);
    // Scaling both z extents deepens the box on each side when it spans the origin in z.
    box.min.z *= kBoxWidening;
    box.max.z *= kBoxWidening;
    if (!Bounds)
        Bounds = new QNNODEBOUNDS;
    Bounds->LocalBox = box;
    Bounds->WorldBox = box.Transform(world);
    // The world matrix at construction is kept inverted, so TurnAngle measures the turn since
    // then.
    Inverse = world.Inverse();
    for (std::uint32_t k = 0; k < kSlots; ++k) {
        QNMATRIX turn;
        turn.SetRotationY(Radians(-kSlotAngle * float(k)));
        // Parking point k lies kParkRadius out along local z, turned by -kSlotAngle times k about
        // Y, and is fixed in world space at construction.
        Parking[k] = QNVEC3::TransformCoord(QNVEC3::TransformCoord(QNVEC3(0, 0, kParkRadius), turn), world);
    }
    LaunchTimer.Restart();
}

MINELAUNCHER::~MINELAUNCHER()
{
    DeleteMines();
}

void MINELAUNCHER::RegisterMedia(QNRESOURCES& r)
{
    stationmedia::Texture(r, "minelauncher", 2);
    stationmedia::Mesh(r, "minelauncher");
    stationmedia::Sound(r, "minelauncher", 1, 10.0f, 200.0f);
    stationmedia::Texture(r, "mine");
    stationmedia::Mesh(r, "mine", 1, 2);
    stationmedia::Mesh(r, "mine_sensor", 1, 2);
}

void MINELAUNCHER::DeleteMines()
{
    for (QNWEAK<MINE>& slot : Slots) {
        if (MINE* mine = slot.Get())
            QNITEM::Destroy(mine);
        slot = nullptr;
    }
}

void MINELAUNCHER::RefreshMotor()
{
    ActivateJointMotor(IsOperating());
    if (!IsOperating())
        StopMotion(true, QNCF_LEVEL_GAME);
}

void MINELAUNCHER::SetActive(bool on)
{
    STATIONPART::SetActive(on);
    RefreshMotor();
}

void MINELAUNCHER::SetPowered(bool on)
{
    STATIONPART::SetPowered(on);
    RefreshMotor();
}

void MINELAUNCHER::SetHighlight(bool on)
{
    STATIONPART::SetHighlight(on);
    SetTexture("minelauncher", on ? 1 : 0);
}

float MINELAUNCHER::TurnAngle() const
{
    // The current world matrix relative to the starting one leaves only the turn made since
    // construction.
    const QNMATRIX turn = GetWorldMatrix() * Inverse;
    const QNVEC3 z = turn.Row(2);
    // The factor 57.29578 converts radians to degrees. With no turn, z is (0,0,1), atan2 gives 0,
    // and -90 wraps to 270.
    const float degrees = std::atan2(z.x, z.z) * 57.29578f - 90.0f;
    return WrapFloat(degrees, 0.0f, 360.0f);
}

void MINELAUNCHER::Update()
{
    STATIONPART::Update();
    if (!separated_)
        separated_ = SeparateFromSupport(this);
    // While destroyed, deleted or being removed, the launcher destroys its mines every frame and
    // does nothing else.
    if (IsDestroyed() || Delete || Removal != REMOVALSTATE::NONE) {
        DeleteMines();
        return;
    }
    for (QNWEAK<MINE>& slot : Slots) {
        const MINE* mine = slot.Get();
        // A freed slot can take a new mine the next time the launcher turns past it.
        if (mine && (mine->MineState == MINESTATE::EXPLODED || mine->MineState == MINESTATE::REMOVED))
            slot = nullptr;
    }
    if (!IsOperating())
        return;
    const float angle = TurnAngle();
    // The slot is the whole number of slot angles turned, modulo kSlots. For example, with a slot
    // angle of 90 and four slots, an angle of 275 gives slot 3, 5 past its start.
    Slot = std::uint32_t(angle / kSlotAngle) % kSlots;
    if (LaunchTimer.Elapsed() >= kLaunchInterval && !Slots[Slot].Get() &&
        std::fabs(angle - kSlotAngle * float(Slot)) <= kSlotWindow) {
        Fire();
        LaunchTimer.Restart();
    }
}

bool MINELAUNCHER::Fire()
{
    QNNODE* scene = SceneLevelOf(this);
    if (!scene)
        return false;
    PlaySound(1);
    QNMATRIX up, out;
    out.SetTranslation(0, 0, 0.7f);
    up.SetRotationX(Radians(-90.0f));
    // The mine is a child of the scene level, not of the launcher. It is placed 0.7 out along
    // local z, turned -90 degrees about X, and given the launcher's view as its company.
    auto* mine = new MINE(scene, out * up * GetWorldMatrix(), this, ViewIndex);
    Slots[Slot] = mine;
    mine->SetState(NODE_SHOWN, 0, false, true);
    SetTreeCollision(mine, false);
    if (QNBODY* body = PhysicsBodyOf(mine))
        body->AddTorque(QNVEC3::TransformNormal(QNVEC3(0, kKick, 0), GetWorldMatrix()));
    // The current slot's parking point becomes the mine's destination; LEAVING starts its
    // departure.
    mine->ParkingPoint = Parking[Slot];
    mine->MineState = MINESTATE::LEAVING;
    ++Launches;
    return true;
}
