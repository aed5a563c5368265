/*
 * Leaves a dust cloud where ore was freed and credits that ore to the collecting ship once the
 * ship comes close. CLOUD is an emitter that checks on each update whether its ship is within
 * kPickUp, credits the ore once, and after kLife destroys its HUD marker and schedules its own
 * removal. Each DUST puff takes the ore's colour, fades in, and fades out again before its
 * lifetime ends.
 */
#include "game/vehicles/ore_cloud.h"

#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"
#include "engine/render/qncolour.h"
#include "engine/scene/node_bounds.h"
#include "engine/scene/scene_hooks.h"
#include "engine/util/qnmath.h"
#include "game/vehicles/collship.h"
#include "game/vehicles/ship_hud_link.h"
#include "game/world/debris.h"
#include "game/world/natural_object.h"

namespace {

constexpr std::uint32_t kCloudFlags = 12;
constexpr std::uint32_t kDustFlags = 136;
constexpr float kIntervalMin = 0.08f, kIntervalMax = 0.12f;
constexpr float kSpread = 4.0f;

constexpr float kDustColours[5][4] = {
    {0.8f, 0.1f, 0.1f, 1.0f},
    {0.1f, 0.8f, 0.1f, 1.0f},
    {0.1f, 0.1f, 0.8f, 1.0f},
    {0.8f, 0.8f, 0.1f, 1.0f},
    {0.6196f, 0.4863f, 0.3216f, 1.0f},  // asteroid dust
};

}  // namespace

const float* CLOUD::DustColour(std::uint32_t colour)
{
    // Any colour at or beyond kOreColours, including the value passed when there is no ore, falls
    // back to the row at index kOreColours.
    return kDustColours[colour < kOreColours ? colour : kOreColours];
}

CLOUD::CLOUD(QNNODE* parent, const QNMATRIX* transform, COLLSHIP* ship, ORE* ore)
    : QNEMITTER(parent, "CLOUD", 0, kCloudFlags, 0, 0, transform), Ship(ship), Ore(ore)
{
    SetEmitInterval(*this, kIntervalMin, kIntervalMax);
    OffsetX = OffsetY = kSpread;
    PerEmission = 1;
    SetScale(kScale, 1.0f);
    if (QNBODY* body = PhysicsBodyOf(this))
        body->SetLinearDamping(kDamping);
    if (!Bounds)
        Bounds = new QNNODEBOUNDS;
    Bounds->LocalBox = QNBOX(QNVEC3(-1, -1, -1), QNVEC3(1, 1, 1));
    LifeTimer.Init(0.0);
    // A HUD marker is made only when the ship is flown from inside and has a HUD.
    if (ship && ore && ship->ViewMode == VIEWMODE_INSIDE && ship->Hud) {
        if (GAMENODE* marker = ship->Hud->MakeMarker(this, kMarkerKind, 0.0f)) {
            Marker = marker;
            marker->SetState(NODE_SHOWN, 0, false, true);
        }
    }
    const float* colour = DustColour(ore ? ore->OreColour : kOreColours);
    for (std::uint32_t i = 0; i < kPuffs; ++i)
        new DUST(this, colour);
}

void CLOUD::Update()
{
    QNEMITTER::Update();
    if (Delete)
        return;
    COLLSHIP* ship = Ship.Get();
    // Once the ship is destroyed its handle is dropped, so no ore is credited to it and later
    // updates skip the pickup check.
    if (ship && ship->IsDestroyed()) {
        Ship.Reset();
        ship = nullptr;
    }
    ORE* ore = Ore.Get();
    if (ship && ore && !Collected) {
        const QNVEC3 d = ship->GetWorldMatrix().Translation() - GetWorldMatrix().Translation();
        if (d.Length() < kPickUp) {
            // Collected keeps the ore from being credited more than once.
            Collected = true;
            ship->CollectOre(ore->OreColour, ore->OreKind);
        }
    }
    if (LifeTimer.Elapsed() >= kLife) {
        // The marker goes with the cloud whatever became of the ship.
        QNITEM::Destroy(Marker.Get());
        Marker.Reset();
        ScheduleRemoval();
    }
}

DUST::DUST(QNEMITTER* cloud, const float* colour) : QNEFFECTNODE(cloud, "DUST", 0, kDustFlags, 0)
{
    SetMaterial("alpha");
    SetOwnColour("white");
    OwnColour->SetColour(colour[0], colour[1], colour[2], colour[3]);
    OwnColour->SetAlpha(kStartOpacity);
    SetTexture("chipper_dust");
    // Rounding a random value in 0 to 1 picks either the large or the small dust mesh.
    SetMesh(RoundToInt(RandomRange(0.0f, 1.0f)) == 1 ? "chipper_dust" : "chipper_dust_small");
}

void DUST::Update()
{
    if (Delete)
        return;
    const float a = Age();
    // Alpha ramps linearly from 0 to kPeak over kFadeIn and back down to 0 over the last kFadeOut
    // before Lifetime; halfway through the fade-out it is kPeak / 2.
    if (a < kFadeIn)
        OwnColour->SetAlpha(kPeak * a / kFadeIn);
    if (a > Lifetime) {
        ScheduleRemoval();
        return;
    }
    if (a > Lifetime - kFadeOut)
        OwnColour->SetAlpha((Lifetime - a) * kPeak / kFadeOut);
}
