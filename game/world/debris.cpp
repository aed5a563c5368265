/*
 * Makes the debris pieces of a destroyed station or collector ship, and a station's welding
 * sparks. A DEBRISFIELD emitter builds all its pieces into its pool up front and emits them at a
 * fixed interval in every direction, and each piece removes itself after a random lifetime. A WELD
 * emitter likewise holds its sparks, which recycle after kSparkLife, and it starts out stopped.
 * RegisterMedia lists the media the debris uses.
 */
#include "game/world/debris.h"

#include <numbers>

#include "engine/render/qncolour.h"
#include "engine/scene/resources.h"
#include "engine/scene/scene_hooks.h"
#include "engine/util/qnmath.h"
#include "game/world/item_types.h"
#include "game/world/station_media.h"

namespace {

constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;

bool HasTexture(const QNNODE* node, const char* name, int index)
{
    return node->Resources && node->Resources->Textures.FindChild(MakeResourceKey(name, index));
}

}  // namespace

void SetEmitInterval(QNEMITTER& emitter, float min, float max)
{
    emitter.IntervalMin = min;
    emitter.IntervalMax = max;
    // Equal bounds give a fixed first wait; otherwise the wait is drawn between them.
    emitter.EmitTimer.Init(min == max ? min : RandomRange(min, max));
}

std::int32_t DEBRIS::MeshCount(DEBRISKIND kind)
{
    switch (kind) {
    case DEBRISKIND::STATION:
        return kStationMeshes;
    case DEBRISKIND::COLLSHIP:
        return kShipMeshes;
    }
    // Any other kind has no meshes.
    return 0;
}

// Each piece lives a random time between kLifeMin and kLifeMax.
DEBRIS::DEBRIS(QNEMITTER* field, DEBRISKIND kind, std::int32_t mesh)
    : QNEFFECTNODE(field, "DEBRIS", KIND_DEBRIS, QNCF_BODY, 1), Lifetime(RandomRange(kLifeMin, kLifeMax))
{
    SetScale(kPhysicsScale, kMassFactor);
    if (kind == DEBRISKIND::STATION) {
        SetTexture("debris");
        SetMesh("debris", mesh);
    } else if (kind == DEBRISKIND::COLLSHIP) {
        SetMaterial("collship_debris");
        // The ship's texture comes with the vehicles' media.
        if (HasTexture(this, "collship", 1))
            SetTexture("collship", 1);
        SetMesh("collship_debris", mesh);
    }
}

void DEBRIS::Update()
{
    // Delete stops removal from being scheduled again while the piece waits to go.
    if (Delete || Age() < Lifetime)
        return;
    ScheduleRemoval();
}

DEBRISFIELD::DEBRISFIELD(QNNODE* parent, DEBRISKIND kind, const QNMATRIX* transform)
    : QNEMITTER(parent, "DEBRISFIELD", KIND_DEBRIS, 0, 0, 2, transform)
{
    RemoveWhenSpent = 1;
    SetEmitInterval(*this, kInterval, kInterval);
    SpeedMin = kSpeedMin;
    SpeedMax = kSpeedMax;
    SpinMin = -kSpin;
    SpinMax = kSpin;
    OffsetX = OffsetY = kOffset;
    // 360 degrees on both axes spreads the pieces over every direction.
    AngleX = AngleY = 360.0f * kDegree;
    PerEmission = kPerEmission;
    const std::int32_t meshes = DEBRIS::MeshCount(kind);
    // Each piece gets a random mesh index rounded into 0 to meshes-1, and a kind with no meshes
    // uses 0.
    for (std::int32_t i = 0; i < kPieces; ++i)
        new DEBRIS(this, kind, meshes > 0 ? RoundToInt(RandomRange(0.0f, float(meshes - 1))) : 0);
    // The field follows its effect's state; the pieces wait dormant in the pool.
    SetState(NODE_SHOWN, 0, false, false);
}

void DEBRISFIELD::RegisterMedia(QNRESOURCES& r)
{
    stationmedia::Texture(r, "debris");
    // Pieces fly through everything: no collision shapes.
    stationmedia::Mesh(r, "debris", DEBRIS::kStationMeshes, 0);
    stationmedia::Mesh(r, "collship_debris", DEBRIS::kShipMeshes, 0);
    r.AddMaterial("collship_debris");
}

SPARK::SPARK(QNEMITTER* weld) : QNEFFECTNODE(weld, "SPARK", 0, 0, 0)
{
    SetMaterial("alpha");
    SetOwnColour("white");
    OwnColour->SetColour(1.0f, 0.9f, 0.1f, 1.0f);
    OwnColour->SetAlpha(1.0f);
    SetTexture("spark");
    SetMesh("spark");
}

void SPARK::Update()
{
    // A spark goes back to the pool instead of being removed.
    if (Age() >= kSparkLife)
        Recycle();
}

WELD::WELD(QNNODE* station, const QNMATRIX* transform) : QNEMITTER(station, "WELD", 0, 0, 32, 2, transform)
{
    RemoveWhenSpent = 1;
    SetEmitInterval(*this, kInterval, kInterval);
    SpeedMin = 0.2f;
    SpeedMax = 0.5f;
    AngleX = 10.0f * kDegree;
    AngleY = 5.0f * kDegree;
    PerEmission = 100;
    // The weld emits nothing until Stopped is cleared.
    Stopped = 1;
    for (std::int32_t i = 0; i < kSparks; ++i)
        new SPARK(this);
    SetState(NODE_SHOWN, 0, false, false);
}
