/*
 * Implements a ship weapon that spends one charge per shot and leaves a flat ring in the view
 * root, at the weapon's world position. For the player, each shot also starts a point light that
 * Update fades out. Each ring grows its scale from kStart to kEnd over kGrowth and fades its
 * opacity during the last kFade of that time, then flags itself for removal. On every update the
 * ring damages each vehicle within its reach, except vehicles in its owner's view.
 */
#include "game/vehicles/devastator.h"

#include <algorithm>

#include "engine/scene/resources.h"
#include "game/world/damageable.h"

namespace {

constexpr float kHalfPi = 1.5707964f;

}  // namespace

DEVASTATOR::DEVASTATOR(QNNODE* ship, bool player, std::uint32_t ownerView)
    : SHIPWEAPON(ship, "DEVASTATOR", kType, 0x2000004, player, ownerView)
{
    LightFade.Set(0.0f, 0.0f, 1.0f, 0);
    ShotTimer.Init(0.0);
    AttachLight(false);
}

void DEVASTATOR::Fire()
{
    // ShotTimer starts at zero, so only the first shot skips the kShotInterval wait.
    if (Charges == 0 || (!FirstShot && ShotTimer.Elapsed() < kShotInterval))
        return;
    FirstShot = false;
    ShotTimer.Restart();
    --Charges;
    if (Player) {
        // LightFade runs from 1 to 0 over kLightFade. Update feeds it to the light until it
        // reaches 0 and then switches the light off.
        LightFade.Set(1.0f, 0.0f, kLightFade, 0);
        SetPointLight(kLightRange, 0.0f, 0.0f, LightFade.Value());
        SetLightOn(true);
        LightActive = true;
    }
    QNNODE* root = FindAncestor(QNCF_LEVEL_VIEWROOT);
    // With no view root the charge is already spent, but no ring is made.
    if (!root)
        return;
    QNMATRIX flat;
    flat.SetRotationX(kHalfPi);
    // The quarter turn about X is applied in the ring's own frame before the weapon's world
    // placement, so the ring lies across the ship's forward axis.
    const QNMATRIX at = flat * GetWorldMatrix();
    auto* ring = new RING(root, &at, OwnerView);
    ring->SetState(NODE_SHOWN, 0, false, true);
    LastRing = ring;
}

void DEVASTATOR::Update()
{
    if (!LightActive)
        return;
    const float v = LightFade.Value();
    SetPointLight(kLightRange, 0.0f, 0.0f, v);
    if (v <= 0.0f) {
        LightActive = false;
        SetLightOn(false);
    }
}

SHIPWEAPON* DEVASTATOR::Make(QNNODE* ship, bool player, std::uint32_t ownerView)
{
    return new DEVASTATOR(ship, player, ownerView);
}

// The ring never moves, so it keeps no rigid body: its placement carries the growing scale.
DEVASTATOR::RING::RING(QNNODE* parent, const QNMATRIX* transform, std::uint32_t ownerView)
    : GAMENODE(parent, "RING", WEAPON_DEVASTATOR, 0x1000404, 0, 0, transform, 0), OwnerView(ownerView),
      Placement(*transform)
{
    // Scale values are divided by kSize because the ring's quad is kSize wide, so a scale of
    // kStart / kSize draws a ring kStart units across.
    ScaleValue.Set(kStart / kSize, kEnd / kSize, kGrowth, 0);
    SetMaterial("devastator_ring");
    SetOwnColour("fullbright");
    SetTexture("devastator_ring");
    SetMesh("devastator_ring");
    OwnColour->SetAlpha(kOpacity);
    PhaseTimer.Init(0.0);
    DamageClock.Init(0.0);
}

void DEVASTATOR::RING::Update()
{
    // A ring that is already flagged does no more work.
    if (Delete)
        return;
    Scale = ScaleValue.Value();
    QNMATRIX scaling;
    scaling.SetScaling(Scale, Scale, Scale);
    // Scaling goes before the stored placement, so the ring grows about its own centre and never
    // drifts.
    SetTransform(scaling * Placement);
    const float reach = Reach();

    if (Phase == PHASE::GROWING) {
        // Fading starts at kGrowth - kFade and the timer restarts, so the fade ends just as growth
        // ends. With kGrowth 3 and kFade 1, fading runs from 2 s to 3 s.
        if (PhaseTimer.Elapsed() >= double(kGrowth - kFade)) {
            PhaseTimer.Restart();
            Phase = PHASE::FADING;
            OpacityFade.Set(kOpacity, 0.0f, kFade, 0);
        }
    } else {
        OwnColour->SetAlpha(OpacityFade.Value());
        if (PhaseTimer.Elapsed() >= double(kFade)) {
            ReleaseMesh();
            // Releases the mesh and sets Delete, so later updates return at the top.
            ScheduleOnce();
            Delete = 1;
        }
    }

    float dt = float(DamageClock.Elapsed());
    DamageClock.Restart();
    // A gap longer than kStall, such as a pause, is replaced by kStallStep so that it can't deal a
    // burst of damage.
    if (dt >= float(kStall))
        dt = kStallStep;
    QNNODE* root = FindAncestor(QNCF_LEVEL_VIEWROOT);
    if (!root)
        return;
    // Distance is measured from the unscaled placement, which is the ring's fixed centre.
    const QNVEC3 centre = Placement.Translation();
    for (QNCHILDWALK walk(root); QNITEM* item = walk.Advance();) {
        auto* vehicle = dynamic_cast<DAMAGEABLE*>(item);
        // Skips nodes that can't take damage, nodes that are not vehicles, and vehicles in the
        // owner's view.
        if (!vehicle || NodeKindClass(vehicle->Kind) != CLASS_VEHICLE || vehicle->ViewIndex == OwnerView)
            continue;
        if ((vehicle->GetWorldMatrix().Translation() - centre).Length() < reach)
            vehicle->DamageBallistic(kDamageRate * dt * 10.0f, 0, 1);
    }
}

void DEVASTATOR::LoadResources(QNRESOURCES& r)
{
    QNTEXTUREPARAMS& t = QNRESOURCES::TextureParams;
    t = QNTEXTUREPARAMS();
    t.Name = "devastator_ring";
    t.File = "media\\vehicles\\weapons\\textures\\devastator.dds";
    r.AddTexture();
    QNMESHPARAMS& m = QNRESOURCES::MeshParams;
    m = QNMESHPARAMS();
    m.Name = "devastator_ring";
    m.CollisionOption1 = 0;
    // Makes a kSize by kSize quad, which matches the division by kSize in the ring's scale values.
    const float quad[7] = {RING::kSize, RING::kSize, 1, 1, 1, 1, 1};
    std::copy(quad, quad + 7, m.Args);
    r.AddMesh();
    r.AddMaterial("devastator_ring", "alpha")->CullMode = 1;
}
