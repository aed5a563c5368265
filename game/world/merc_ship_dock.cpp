/*
 * Builds the mercenary ship dock, a station part with a motor-driven radar dish on a hinge, and
 * keeps the radar turning only while the part is operating. On its first Update the dock enlarges
 * its bounds to reserve room for ships. It keeps trying to separate from its support until that
 * succeeds.
 */
#include "game/world/merc_ship_dock.h"

#include "engine/physics/qnphysworld.h"
#include "engine/scene/node_bounds.h"
#include "game/world/station_media.h"
#include "game/world/station_weapon.h"

MERCSHIPDOCK::MERCSHIPDOCK(QNNODE* parent, std::int32_t connector, std::uint32_t view)
    : STATIONPART(parent, "MERCSHIPDOCK", KIND_MERCSHIPDOCK, 0, false, 0, view)
{
    SetTexture("mercshipdock");
    SetMesh("mercshipdock");
    AddConnector(FACE_BOTTOM);
    AddConnector(FACE_BACK);
    Place(parent, connector);
    QNMATRIX at;
    at.SetTranslation(-0.0365f, 4.895f, -1.0f);
    Radar = new GAMENODE(this, "RADAR", KIND_MERCSHIPDOCK, QNCF_LEVEL_PLAIN | QNCF_BODY, QNUF_PAIR_PARENT, 5, &at, 0);
    Radar->SetTexture("mercshipdock");
    Radar->SetMesh("mercshipdock_radar");
    Radar->SetScale(kRadarMass, 1.0f);
    QNMATRIX upright, back;
    upright.SetRotationX(Radians(-90.0f));
    back.SetTranslation(0, 0, -0.328f);
    // The hinge frame is turned -90 degrees about X and offset -0.328 along z.
    const QNMATRIX hinge = upright * back;
    Radar->CreateJoint(QNJOINT_HINGE, &hinge);
    Radar->SetJointMotor(kRadarSpeed, kMotorForce);
}

void MERCSHIPDOCK::RegisterMedia(QNRESOURCES& r)
{
    stationmedia::Texture(r, "mercshipdock", 2);
    stationmedia::Mesh(r, "mercshipdock");
    stationmedia::Mesh(r, "mercshipdock_radar");
}

void MERCSHIPDOCK::Refresh()
{
    // Runs after each real active or powered change; when the part stops operating, the motor is
    // switched off and its motion is stopped.
    Radar->ActivateJointMotor(IsOperating());
    if (!IsOperating())
        StopMotion(true, QNCF_LEVEL_GAME);
}

void MERCSHIPDOCK::SetActive(bool on)
{
    // Unchanged states return early, so Refresh runs only on real transitions.
    if (on == Active)
        return;
    STATIONPART::SetActive(on);
    Refresh();
}

void MERCSHIPDOCK::SetPowered(bool on)
{
    if (on == Powered)
        return;
    STATIONPART::SetPowered(on);
    Refresh();
}

void MERCSHIPDOCK::Update()
{
    STATIONPART::Update();
    // MakeRoom runs once, on the first Update after construction, by which time the dock is
    // placed.
    if (!roomMade_)
        MakeRoom();
    // SeparateFromSupport is retried every frame until it reports true.
    if (!separated_)
        separated_ = SeparateFromSupport(this);
}

void MERCSHIPDOCK::MakeRoom()
{
    // Grown once placed, so the checked placement tests the dock's own shape; from then on the
    // planner and later parts keep clear of the ships' room.
    roomMade_ = true;
    QNBOX box;
    GetLocalBox(box, true);
    // The box grows by kShipRoom on both sides in x and z, and by kShipHeadroom upward only; the
    // bottom stays at the dock's base.
    box.min = box.min - QNVEC3(kShipRoom, 0.0f, kShipRoom);
    box.max = box.max + QNVEC3(kShipRoom, kShipHeadroom, kShipRoom);
    if (!Bounds)
        Bounds = new QNNODEBOUNDS;
    Bounds->LocalBox = box;
    Bounds->WorldBox = box.Transform(GetWorldMatrix());
    // A dock already registered as an obstacle is registered again, so the planner gets the
    // enlarged box.
    if (ObstacleBox)
        SetObstacleView(ObstacleView);
}

void MERCSHIPDOCK::SetHighlight(bool on)
{
    STATIONPART::SetHighlight(on);
    SetTexture("mercshipdock", on ? 1 : 0);
    Radar->SetTexture("mercshipdock", on ? 1 : 0);
}
