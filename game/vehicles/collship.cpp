/*
 * Implements the collector ship: a flight model that turns the throttle into velocity along the
 * nose and steering into torque, damage that goes to the dock when docked or is soaked up by
 * countermeasure charges, the ore bitmask, the weapon rack and rear canister, and the player's
 * cockpit and HUD feedback. Update calls the vehicle base first, then runs either the wreck or the
 * flight, the player updates when seen from inside, and the canister cooldown. Kill only marks the
 * wreck; UpdateWreck drifts and spins it and later calls DAMAGEABLE::Kill.
 */
#include "game/vehicles/collship.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/physics/node_motion.h"
#include "engine/scene/node_bounds.h"
#include "engine/physics/qnphysworld.h"
#include "engine/scene/glow.h"
#include "engine/scene/resources.h"
#include "engine/sound/qnsound.h"
#include "engine/util/qnmath.h"
#include "game/vehicles/one_shot_sound.h"
#include "game/vehicles/inside_hyperspace.h"
#include "game/vehicles/missile.h"
#include "game/vehicles/ship_hud_link.h"
#include "game/vehicles/ship_weapon.h"
#include "game/vehicles/stars.h"
#include "game/world/antiship.h"
#include "game/world/item_types.h"
#include "game/world/site.h"

namespace {

// CollectOre stores colour c and kind k at bit k + 3c, so the twelve pairs fill bits 0 to 11, the
// 0xFFF that SetOreMask keeps.
constexpr const char* kOreColours[4] = {"Red", "Green", "Blue", "Yellow"};
constexpr const char* kOreKinds[3] = {"Oglamite", "Hexine", "Netradox"};

// The wreck's single spin kick, in world axes.
const QNVEC3 kWreckSpin(20.0f, 40.0f, 60.0f);
// Proximity meters 0 and 1 fall by this per second; a hit raises them by kProximityHit.
constexpr float kProximityDecay = 0.1f;
constexpr float kProximityHit = 0.1f;
// Meter 2 reads (kWarningReach - d) / kWarningSpan for the nearest missile homing on the ship:
// empty from 100 units out, full within 5.
constexpr float kWarningReach = 100.0f;
// Example: a missile 50 units away reads (100 - 50) / 95, about 0.53; SetProximity clamps farther
// ones to 0 and those within 5 to 1.
constexpr float kWarningSpan = 95.0f;

// The node a homing missile (the station's or the Cheetah's) is after, or null for any other node.
const QNNODE* HomingTarget(const QNNODE* node)
{
    // Both the kind and the dynamic type must match before the target is read.
    if (node->Kind == KIND_ANTISHIPMISSILE)
        if (const auto* m = dynamic_cast<const ANTISHIP::MISSILE*>(node))
            return m->Target.Get();
    if (node->Kind == KIND_CHEETAHMISSILE)
        if (const auto* m = dynamic_cast<const MISSILE*>(node))
            return m->Target.Get();
    return nullptr;
}
// Engine sound volume follows the throttle error d as d + 0.7; changes below this are skipped.
constexpr float kEngineVolumeBase = 0.7f;
// The last applied error starts at -1, so the first error, never negative, always differs by more
// than this step and sets a volume.
constexpr float kEngineVolumeStep = 0.005f;
// Cockpit shake: amplitude per unit of speed fraction.
constexpr float kShakeAmplitude = 0.02f * 0.1f;
// Engine glow alpha: grows with the speed fraction, capped.
constexpr float kGlowGain = 10.0f, kGlowMax = 1.5f;

// The last throttle error applied to an engine sound, shared by every collector ship.
float g_lastEngineError = -1.0f;

QNVEC3 Nose(const QNMATRIX& world)
{
    return QNVEC3::TransformNormal(QNVEC3(0, 0, 1), world);
}

}  // namespace

COLLSHIP::COLLSHIP(SITE* site, const QNMATRIX* transform, std::uint32_t view, std::uint32_t identity)
    : VEHICLE(site, "COLLECTOR SHIP", kKind, 0x200001c, 0, 0, transform, view),
      FovAnimation(QNANIMCLOCK::ONCE, kNormalFov, kNormalFov, 1.0f),
      NearAnimation(QNANIMCLOCK::ONCE, kNormalNear, kNormalNear, 1.0f)
{
    SetTexture("collship");
    SetMesh("collship");
    ApplyPhysics();
    Identity = identity;
    CurrentSite = site;
    BallisticMax = ElectronicMax = kCondition;
    Ballistic = Electronic = kCondition;
    BallisticRepairCost = ElectronicRepairCost = kRepairCost;
    BallisticThreshold = kBallisticThreshold;
    Debris = DEBRISKIND::COLLSHIP;
    Active = true;
    UpdateSphereBounds(true);
    SetObstacleView(ViewIndex);
    ThrottleTimer.Init(0.0);
    ProximityTimer.Init(0.0);
    ShakeTimer.Init(0.05);
    CanisterTimer.Init(0.0);
}

COLLSHIP::~COLLSHIP()
{
    ClearTargets(NearTargets);
    ClearTargets(FarTargets);
    // Weapons, HUD, cockpit and effects are children: they go with the node's tree.
    Rack.Clear();
}

void COLLSHIP::ApplyPhysics()
{
    // Uses the stored flight scale and damping, so calling it again restores whatever SetFlight
    // and SetFlightDamping last set.
    SetScale(FlightScale, FlightFactor);
    if (QNBODY* body = PhysicsBodyOf(this)) {
        body->SetLinearDamping(kLinearDamping);
        body->SetAngularDamping(FlightAngularDamping);
    }
}

void COLLSHIP::SetFlight(float scale, float factor)
{
    FlightScale = scale;
    FlightFactor = factor;
    SetScale(scale, factor);
}

void COLLSHIP::SetFlightDamping(float angular)
{
    FlightAngularDamping = angular;
    if (QNBODY* body = PhysicsBodyOf(this))
        body->SetAngularDamping(angular);
}

const char* COLLSHIP::OreColourName(std::uint32_t colour)
{
    // Out-of-range indices give null rather than a name.
    return colour < 4 ? kOreColours[colour] : nullptr;
}

const char* COLLSHIP::OreKindName(std::uint32_t kind)
{
    return kind < 3 ? kOreKinds[kind] : nullptr;
}

void COLLSHIP::Update()
{
    VEHICLE::Update();
    PlaceEngineGlows();
    // A wrecked ship skips the throttle, the player updates and the canister cooldown entirely.
    if (Wrecked) {
        UpdateWreck();
        return;
    }
    if (HitFlash)
        --HitFlash;
    UpdateFlight();
    if (ViewMode == VIEWMODE_INSIDE)
        UpdatePlayer();
    if (!CanisterReady && CanisterTimer.Elapsed() >= kCanisterReload)
        CanisterReady = 1;
}

void COLLSHIP::UpdateWreck()
{
    QNBODY* body = PhysicsBodyOf(this);
    // Keeps the wreck moving along its nose at no less than kWreckDrift; the spin kick is given
    // only once.
    if (body && !IsSlowerThan(kWreckDrift))
        body->SetLinearVelocity(Nose(GetWorldMatrix()) * kWreckDrift);
    if (!Spun) {
        Spun = 1;
        if (body)
            body->AddTorque(kWreckSpin);
    }
    if (DAMAGEABLE::IsDestroyed())
        return;
    // With no pilot aboard the wreck is destroyed in its first update; otherwise kWreckDelay after
    // Kill.
    if (!PilotAboard || WreckTimer.Elapsed() >= kWreckDelay)
        DAMAGEABLE::Kill();
}

void COLLSHIP::UpdateFlight()
{
    QNBODY* body = PhysicsBodyOf(this);
    if (!body)
        return;
    const QNMATRIX world = GetWorldMatrix();
    const QNVEC3 local = QNVEC3::TransformNormal(body->GetLinearVelocity(), world.Inverse());
    // Speed fraction along the nose: a local z of kTopSpeed/2 gives 0.5, and backing off gives
    // negative values.
    float s = local.z / kTopSpeed;
    // Between two throttle steps the body's damping takes a little speed away; that loss is not
    // a change the pilot should have to throttle against. Only a larger difference (a bump, a
    // push) replaces the throttle's own speed.
    if (std::fabs(s - Speed) <= kDampingDrift)
        s = Speed;
    // Alpha is s times 10 capped at 1.5: s 0.1 gives 1.0, s 0.2 gives 1.5.
    for (GAMENODE* glow : EngineGlows)
        if (auto* g = dynamic_cast<QNGLOW*>(glow))
            g->Alpha = std::min(s * kGlowGain, kGlowMax);

    if (ThrottleTimer.Elapsed() > kThrottlePeriod) {
        const float target = std::clamp(Throttle, -1.0f, 1.0f);
        // The speed moves at most kThrottleStep per period toward the clamped Throttle, and the
        // velocity is then set exactly along the nose, so any sideways motion is dropped.
        if (std::fabs(target - s) <= kThrottleStep)
            s = target;
        else
            s += target > s ? kThrottleStep : -kThrottleStep;
        body->SetLinearVelocity(Nose(world) * (kTopSpeed * s));
        const float d = std::fabs(target - s);
        if (std::fabs(d - g_lastEngineError) > kEngineVolumeStep) {
            // Volume is the remaining throttle error plus 0.7, clamped: an error of 0.2 plays at
            // 0.9, a reached throttle at 0.7.
            SetSoundVolume(std::clamp(d + kEngineVolumeBase, 0.0f, 1.0f));
            g_lastEngineError = d;
        }
        if (Hud)
            Hud->SetSpeed(s);
        ThrottleTimer.Restart();
    }
    Speed = s;

    if (Steering.LengthSq() > 0.0001f) {
        body->AddTorque(QNVEC3::TransformNormal(Steering, world));
        // Steering is applied once and cleared, so a turn must be requested again every update.
        Steering = QNVEC3(0, 0, 0);
    }
}

void COLLSHIP::UpdatePlayer()
{
    if (!Tunnel) {
        UpdateTargetLists();
        if (STARS* stars = Stars.Get()) {
            QNMATRIX at;
            at.SetTranslationV(GetWorldMatrix().Translation());
            stars->SetTransform(at);
        }
    } else {
        // The jump happens at the tunnel's midpoint; Tunnel is checked again before reading Ended,
        // and the HUD is shown again once the tunnel is deleted.
        if (HyperjumpPending && Tunnel->Midpoint) {
            HyperjumpPending = 0;
            PerformHyperjump();
        }
        if (Tunnel && Tunnel->Ended) {
            DeleteTunnel();
            if (Hud)
                Hud->Node()->SetState(NODE_SHOWN, 0, false, true);
        }
    }
    AddOreMarkers();
    ReleaseCameraView();

    // Shake is at most 0.002 units either way at full speed, reapplied only when ShakeTimer has a
    // period elapsed and the cockpit is in state 3.
    const float a = std::min(std::fabs(Speed), 1.0f) * kShakeAmplitude;
    if (Cockpit && Cockpit->State == 3 && ShakeTimer.PeriodsElapsed() > 0) {
        QNMATRIX at;
        at.SetTranslation(RandomRange(-a, a), RandomRange(-a, a) + kCockpitY, kCockpitZ);
        Cockpit->SetTransform(at);
    }

    double t = ProximityTimer.Elapsed();
    // A gap of kStallInterval or more is replaced by kStallRepair, so a stall cannot drain the
    // meters at once; otherwise meters 0 and 1 lose 0.1 a second, 0.5 becoming 0.3 after 2
    // seconds.
    if (t >= kStallInterval)
        t = kStallRepair;
    ProximityTimer.Restart();
    for (std::uint32_t i = 0; i < 2; ++i)
        SetProximity(i, Proximity[i] - kProximityDecay * float(t));
    const float missile = NearestHomingMissile();
    // No homing missile (-1) empties meter 2.
    SetProximity(2, missile < 0.0f ? 0.0f : (kWarningReach - missile) / kWarningSpan);

    UpdateTargetAhead();
    if (Hud)
        Hud->ReleaseGoneFreighter();
    UpdateZoom();
    UpdateCockpitVisibility();
    if (Hud)
        Hud->SetElectronicWarning(!Active);
    DropSpentWeapons();
}

float COLLSHIP::NearestHomingMissile()
{
    // Missiles fly as children of the view's root, beside the ship.
    const QNNODE* root = FindAncestor(QNCF_LEVEL_VIEWROOT);
    // Only direct children of the view root are scanned; -1 means none is homing on this ship.
    if (!root)
        return -1.0f;
    const QNVEC3 at = GetWorldMatrix().Translation();
    float nearest = -1.0f;
    for (const QNITEM* c = root->FirstChild(); c; c = c->Next()) {
        const auto* node = dynamic_cast<const QNNODE*>(c);
        if (!node || HomingTarget(node) != this)
            continue;
        const float d = (node->GetWorldMatrix().Translation() - at).Length();
        if (nearest < 0.0f || d < nearest)
            nearest = d;
    }
    return nearest;
}

void COLLSHIP::SetProximity(std::uint32_t i, float value)
{
    // Indices above 2 are ignored, and values are clamped to 0..1 before the HUD sees them.
    if (i >= 3)
        return;
    Proximity[i] = std::clamp(value, 0.0f, 1.0f);
    if (Hud)
        Hud->SetProximity(i, Proximity[i]);
}

void COLLSHIP::UpdateTargetAhead()
{
    const QNMATRIX world = GetWorldMatrix();
    constexpr int kHits = 16;
    QNNODEHIT hits[kHits];
    const int n = CastSegment(kAheadNear, kAheadFar, Nose(world), kHits, hits);
    // The segment query sorts by distance already; the nearest is still picked explicitly so the
    // choice does not rest on that order.
    const QNNODEHIT* nearest = nullptr;
    for (int i = 0; i < n; ++i) {
        // Hits whose game-level ancestor is the ship itself are skipped so it never targets its
        // own parts.
        if (hits[i].Node && hits[i].Node->FindAncestor(QNCF_LEVEL_GAME) == this)
            continue;  // the ship's own parts
        if (!nearest || hits[i].Distance < nearest->Distance)
            nearest = &hits[i];
    }
    QNNODE* body = nearest && nearest->Node ? nearest->Node->FindAncestor(QNCF_LEVEL_GAME) : nullptr;
    auto* vehicle = dynamic_cast<VEHICLE*>(body);
    // Only vehicles of the vehicle class from another view count, and suits and ejection seats
    // never.
    if (vehicle && NodeKindClass(vehicle->Kind) == CLASS_VEHICLE && vehicle->Kind != KIND_SUIT &&
        vehicle->Kind != KIND_EJECTIONSEAT && vehicle->ViewIndex != ViewIndex) {
        // The reticle frame switches to 1 only when a target appears while the Cheetah is
        // selected; it returns to 0 when the target is lost.
        if (!Target && Rack.Selected == WEAPON_CHEETAH && Hud)
            Hud->SetReticleFrame(1);
        Target = vehicle;
        const char* what = "Collector Ship ";
        if (vehicle->Kind == KIND_COLLSHIP && static_cast<COLLSHIP*>(vehicle)->MercenaryLook)
            what = "Mercenary ";
        else if (vehicle->Kind == kKindVehicle66)
            what = "Mercenary ";
        else if (vehicle->Kind == KIND_FREIGHTER)
            what = "Freighter ";
        static constexpr const char* kSuffix[4] = {"(IMI)", "(OreBit)", "(Profond l'espace)", "(Entronic)"};
        // Identity 0 to 3 picks a suffix, any other leaves it off; snprintf cuts the label to fit
        // TargetLabel.
        std::snprintf(TargetLabel, sizeof TargetLabel, "%s%s", what,
                      vehicle->Identity < 4 ? kSuffix[vehicle->Identity] : "");
    } else if (Target || TargetLabel[0]) {
        Target = nullptr;
        TargetLabel[0] = '\0';
        if (Hud)
            Hud->SetReticleFrame(0);
    }
    // The Cheetah's target follows this on every call, null when nothing suitable is ahead.
    SetCheetahTarget(Target.Get());
    if (Hud)
        Hud->PostUpper(TargetLabel);
}

void COLLSHIP::Kill()
{
    // A second Kill does nothing; the wreck timer starts at the first.
    if (Wrecked)
        return;
    Wrecked = 1;
    WreckTimer.Init(0.0);
}

bool COLLSHIP::IsDestroyed() const
{
    // Destroyed means wrecked, which comes before UpdateWreck kills the base DAMAGEABLE state.
    return Wrecked != 0;
}

void COLLSHIP::SetHighlight(bool on)
{
    Highlighted = on;
    if (ViewMode == VIEWMODE_INSIDE) {
        if (Cockpit)
            if (auto* canopy = dynamic_cast<GAMENODE*>(Cockpit->FindChild("CANOPY")))
                canopy->SetTexture("shiphud_cockpit", on ? 1 : 0);
        if (on) {
            // Inside, turning the highlight on also plays the damage sound, creating its path
            // first if needed.
            QNSOUND* sound = Resources->FindSound("collship_damage");
            if (!sound->HasPath())
                sound->CreatePath();
            sound->Play(0);
        }
    } else if (ViewMode == VIEWMODE_OUTSIDE) {
        SetTexture(MercenaryLook ? "mercship" : "collship", on ? 1 : 0);
    }
}

void COLLSHIP::UpdateStatus()
{
    // The fraction is read before the base update, and a zero maximum counts as full. Frames: 0.8
    // gives 0, 0.6 gives 1, 0.3 gives 2, 0.2 gives 3.
    const float f = BallisticMax != 0.0f ? Ballistic / BallisticMax : 1.0f;
    DAMAGEABLE::UpdateStatus();
    const std::uint32_t frame = f > 0.75f ? 0 : f > 0.5f ? 1 : f > 0.25f ? 2 : 3;
    if (Cockpit) {
        if (QNITEM* dashboard = Cockpit->FindChild("DASHBOARD"))
            if (auto* indicator = dynamic_cast<GAMENODE*>(dashboard->FindChild("COLLSHIP::DAMAGEINDICATOR")))
                ShowTextureCell(indicator, frame);
    }
    if (Hud)
        Hud->SetDamageFrame(frame);
}

void COLLSHIP::DamageBallistic(float amount, std::uint32_t kind, std::uint32_t absorb)
{
    Damage(amount, kind, absorb, false);
}

void COLLSHIP::DamageElectronic(float amount, std::uint32_t kind, std::uint32_t absorb)
{
    Damage(amount, kind, absorb, true);
}

void COLLSHIP::Damage(float amount, std::uint32_t kind, std::uint32_t absorb, bool electronic)
{
    // While docked the whole hit goes to the dock and the ship takes nothing, not even the hit
    // flash.
    if (Docked) {
        if (DAMAGEABLE* dock = Dock.Get()) {
            if (electronic)
                dock->DamageElectronic(amount, kind, absorb);
            else
                dock->DamageBallistic(amount, kind, absorb);
        }
        return;
    }
    // Countermeasure charge absorbs first: charge 30 against 50 leaves 20 damage and no charge;
    // against 10 it leaves charge 20 and no damage.
    if (absorb && kind < kCountermeasureKinds && Countermeasure[kind] != 0.0f) {
        float& charge = Countermeasure[kind];
        if (amount < charge) {
            charge -= amount;
            amount = 0.0f;
        } else {
            amount -= charge;
            charge = 0.0f;
        }
    }
    // Only the player's view updates the countermeter and raises proximity meters 0 and 1 by 0.1
    // for kinds 0 and 1.
    if (ViewMode == VIEWMODE_INSIDE) {
        if (kind < kCountermeasureKinds)
            SetCountermeter(kind);
        if (kind < 2)
            SetProximity(kind, Proximity[kind] + kProximityHit);
    }
    if (electronic)
        DAMAGEABLE::DamageElectronic(amount, kind, absorb);
    else
        DAMAGEABLE::DamageBallistic(amount, kind, absorb);
    // The flash is set even when countermeasures soaked up the whole hit; Update counts it down by
    // one per update.
    HitFlash = 2;
}

void COLLSHIP::SetCountermeter(std::uint32_t kind)
{
    if (Hud && kind < kCountermeasureKinds)
        Hud->SetCountermeter(kind, Countermeasure[kind] / CountermeasureCapacity(kFirstCountermeasure + kind));
}

void COLLSHIP::AddCountermeasure(std::uint32_t kind)
{
    if (kind >= kCountermeasureKinds)
        return;
    // A full capacity is added to whatever charge is left, with no cap.
    Countermeasure[kind] += CountermeasureCapacity(kFirstCountermeasure + kind);
    if (ViewMode == VIEWMODE_INSIDE)
        SetCountermeter(kind);
}

void COLLSHIP::SetOreMask(std::uint32_t mask)
{
    OreBits = mask & 0xFFF;
    if (Hud)
        Hud->RefreshWorkOrders(OreBits);
}

void COLLSHIP::CollectOre(std::uint32_t colour, std::uint32_t kind)
{
    if (colour >= 4 || kind >= 3)
        return;
    // Example: Blue (2) Hexine (1) is bit 1 << 7. A bit already set only posts a notice for the
    // player; computer ships record bits silently.
    const std::uint32_t bit = 1u << (kind + 3 * colour);
    const bool player = ViewMode == VIEWMODE_INSIDE;
    char text[64];
    if (OreBits & bit) {
        if (player && Hud) {
            std::snprintf(text, sizeof text, "%s %s Already Collected", kOreColours[colour], kOreKinds[kind]);
            Hud->PostLower(text);
        }
        return;
    }
    OreBits |= bit;
    if (!player)
        return;
    if (Hud) {
        Hud->FlashOreCollected();
        std::snprintf(text, sizeof text, "Collected %s %s", kOreColours[colour], kOreKinds[kind]);
        Hud->PostLower(text);
        Hud->RefreshWorkOrders(OreBits);
    }
}

bool COLLSHIP::InstallWeapon(std::uint32_t type, bool player, bool select)
{
    // Only types from WEAPON_CHEETAH to WEAPON_CANISTER are accepted and a type already held is
    // refused; the canister is kept outside the rack and is never selected.
    if (type < WEAPON_CHEETAH || type > WEAPON_CANISTER)
        return false;
    if (type == WEAPON_CANISTER ? Canister != nullptr : Rack.Has(type))
        return false;
    SHIPWEAPON::MAKER make = SHIPWEAPON::Maker(type);
    SHIPWEAPON* weapon = make ? make(this, player, ViewIndex) : nullptr;
    if (!weapon)
        return false;
    weapon->SetState(NODE_SHOWN, 0, false, true);
    weapon->Ship = this;
    if (type == WEAPON_CANISTER) {
        Canister = weapon;
    } else {
        Rack.Install(weapon);
        if (select)
            Rack.Selected = type;
    }
    if (ViewMode == VIEWMODE_INSIDE)
        RefreshWeaponSelector(false);
    return true;
}

bool COLLSHIP::SelectWeapon(std::uint32_t type)
{
    // Type 0 clears the selection; any other type must be in the rack.
    if (type != 0 && !Rack.Has(type))
        return false;
    Rack.Selected = type;
    if (ViewMode == VIEWMODE_INSIDE)
        RefreshWeaponSelector(true);
    return true;
}

void COLLSHIP::SelectNextWeapon()
{
    if (!Active || Rack.Count == 0)
        return;
    Rack.Selected = Rack.NextInstalled(Rack.Selected);
    if (ViewMode == VIEWMODE_INSIDE)
        RefreshWeaponSelector(true);
}

void COLLSHIP::FireSelectedWeapon()
{
    if (!Active || Zoom != ZOOMSTATE::NORMAL)
        return;
    if (SHIPWEAPON* weapon = Rack.Get(Rack.Selected)) {
        // The trigger count rises only when a selected weapon exists; spent weapons are dropped
        // after every attempt.
        ++TriggerPulls;
        weapon->Fire();
    }
    DropSpentWeapons();
}

void COLLSHIP::EjectCanister()
{
    if (!Active || Zoom != ZOOMSTATE::NORMAL || !CanisterReady)
        return;
    // Without a canister the player gets a notice, but the cooldown below still restarts.
    if (!Canister) {
        if (ViewMode == VIEWMODE_INSIDE && Hud)
            Hud->PostLower("No Rear-Eject Canisters installed");
    } else {
        Canister->Fire();
        // An emptied canister is destroyed at once; the HUD count is the ammo level times 5
        // rounded, so 0.6 shows 3.
        if (Canister->AmmoLevel() <= 0.0f) {
            QNITEM::Destroy(Canister);
            Canister = nullptr;
        }
    }
    if (Hud)
        Hud->SetCanisterCount(Canister ? std::uint32_t(std::lround(Canister->AmmoLevel() * 5.0f)) : 0);
    CanisterReady = 0;
    CanisterTimer.Restart();
}

void COLLSHIP::SetCheetahTarget(QNNODE* node)
{
    if (SHIPWEAPON* cheetah = Rack.Get(WEAPON_CHEETAH))
        cheetah->Target = node;
}

std::uint32_t COLLSHIP::SelectedWeaponType() const
{
    // A selected type no longer in the rack reads as 0.
    return Rack.Has(Rack.Selected) ? Rack.Selected : 0;
}

void COLLSHIP::RefreshWeaponSelector(bool blink)
{
    if (!Hud)
        return;
    std::uint32_t types[WEAPONRACK::kSlots];
    std::uint32_t count = 0;
    // Icons follow Rack.Order, skipping empty slots.
    for (std::uint32_t i = 0; i < WEAPONRACK::kSlots; ++i)
        if (Rack.Has(Rack.Order[i]))
            types[count++] = Rack.Order[i];
    Hud->SetWeaponIcons(types, count, SelectedWeaponType(), blink);
    Hud->SetCanisterCount(Canister ? std::uint32_t(std::lround(Canister->AmmoLevel() * 5.0f)) : 0);
}

void COLLSHIP::DropSpentWeapons()
{
    bool removed = false;
    for (std::uint32_t i = 0; i < WEAPONRACK::kSlots; ++i) {
        const std::uint32_t type = Rack.Order[i];
        SHIPWEAPON* weapon = Rack.Get(type);
        if (!weapon)
            continue;
        const float level = weapon->AmmoLevel();
        // Empty weapons leave the rack; others are flagged low at 0.25 or less, and the selector
        // is refreshed only when something was removed.
        if (level <= 0.0f) {
            Rack.Remove(type);
            removed = true;
        } else if (ViewMode == VIEWMODE_INSIDE && Hud) {
            Hud->SetWeaponLow(type, level <= 0.25f);
        }
    }
    if (removed && ViewMode == VIEWMODE_INSIDE)
        RefreshWeaponSelector(false);
}
