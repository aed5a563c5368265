/*
 * Drives a homing missile from launch to removal. The constructor sets the missile's mesh, sound
 * and damping, stretches its bounds and hangs a glow at its tail. Each Update steers toward Target
 * through homing::HomingSteer and carries the glow along. A contact recorded by OnContact is acted
 * on in the next Update, which calls OnHit and then Explode; a missile that hits nothing removes
 * itself after kLifetime. Explode spawns an explosion under the view root, Remove tears the node
 * down once behind the Delete guard, and LIGHT is a separate point light that flashes and fades
 * out.
 */
#include "game/vehicles/missile.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/node_motion.h"
#include "engine/physics/qncollgeom.h"
#include "engine/physics/qnphysworld.h"
#include "engine/scene/glow.h"
#include "engine/scene/node_slots.h"
#include "engine/scene/node_bounds.h"
#include "engine/scene/resources.h"
#include "engine/scene/view.h"
#include "engine/util/qnmath.h"
#include "game/vehicles/explosion.h"
#include "game/world/damageable.h"
#include "game/world/homing_steering.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegree = kPi / 180.0f;

constexpr float kScale = 500.0f, kMassFactor = 0.5f;
constexpr float kLinearDamping = 0.01f, kAngularDamping = 0.25f;
// Glow at the tail, looking backwards.
constexpr float kGlowZ = -1.1055f, kGlowSize = 0.75f;
constexpr float kGlowCone = 90.0f * kDegree, kGlowFade = 12.0f * kDegree;
constexpr float kGlowQuad = 4.0f;

}  // namespace

MISSILE::MISSILE(QNNODE* parent, const QNMATRIX* transform)
    : GAMENODE(parent, "MISSILE", kKind, 0x2000018, 0, 0, transform, 0)
{
    SetTexture("cheetah_missile");
    SetMesh("cheetah_missile");
    SetSound("cheetah_missile");
    SetScale(kScale, kMassFactor);
    if (QNBODY* body = PhysicsBodyOf(this)) {
        body->SetLinearDamping(kLinearDamping);
        body->SetAngularDamping(kAngularDamping);
    }
    // Long enough behind and ahead that the glow and the motion of a frame stay inside.
    QNBOX box = Resources->FindMesh("cheetah_missile")->Level(0).Box;
    // Both ends are set from three times the mesh's front extent, so the box is symmetric about
    // the origin whatever the mesh's own back end was: a front at z = 1.2 gives a box from -3.6 to
    // 3.6.
    box.max.z *= 3.0f;
    box.min.z = -box.max.z;
    if (Bounds)
        Bounds->LocalBox = box;
    // GlowLocal is the glow's fixed offset from the missile, built once here; Update multiplies it
    // by the current world matrix every frame.
    QNMATRIX at, turn;
    turn.SetRotationY(kPi);
    at.SetTranslation(0.0f, 0.0f, kGlowZ);
    GlowLocal = turn * at;
    // A glow's frame is absolute: it starts at the tail and is carried along in Update.
    const QNMATRIX glowAt = GlowLocal * GetWorldMatrix();
    Glow = new QNGLOW(this, &glowAt, kGlowCone, kGlowFade, kGlowSize, "cheetah_missile_glow", "cheetah_missile_glow");
    LifeTimer.Init(0.0);
}

void MISSILE::OnContact(QNNODE* other, std::uint32_t phase, const float* point, const float* normal)
{
    // Only the first beginning contact counts: Hit stays set until Update consumes it, so any
    // further contacts before then are ignored.
    if (phase != QNCONTACT_BEGAN || Hit)
        return;
    // Hit is set even without an OnHit handler, so the missile still explodes on its next Update;
    // Struck and ContactFrame are then left unrecorded.
    Hit = true;
    if (!OnHit)
        return;
    Struck = other;
    const QNVEC3 p(point[0], point[1], point[2]);
    const QNVEC3 n(normal[0], normal[1], normal[2]);
    // ContactFrame sits at the contact point and looks along the surface normal, with world Y as
    // up.
    ContactFrame.SetLookAt(p, p + n, QNVEC3(0, 1, 0));
}

void MISSILE::Update()
{
    if (Delete)
        return;
    // A destroyed target is dropped, so the steering call then receives a null target.
    if (auto* d = dynamic_cast<DAMAGEABLE*>(Target.Get()); d && d->IsDestroyed())
        Target = nullptr;
    Thrust = homing::HomingSteer(this, Target.Get(), Homing).Thrust;
    NodeSetTransform(Glow, GlowLocal * GetWorldMatrix());
    // The lifetime is checked only while no contact is pending; a missile that has hit explodes
    // instead of expiring.
    if (!Hit) {
        if (LifeTimer.Elapsed() >= kLifetime)
            Remove();
        return;
    }
    // Cleared before the callback and Explode so that each contact is handled once.
    Hit = false;
    // The struck node may be gone since the contact; the weak handle then reads null.
    if (OnHit && Struck.Get())
        OnHit(Struck.Get(), ContactFrame);
    Explode();
}

void MISSILE::Explode()
{
    if (Delete)
        return;
    const QNVEC3 here = GetWorldMatrix().Translation();
    // Without a current view node the explosion is pulled toward the world origin instead of
    // toward the viewer.
    QNNODE* viewer = View ? View->CurrentNode.Get() : nullptr;
    const QNVEC3 eye = viewer ? viewer->GetWorldMatrix().Translation() : QNVEC3(0, 0, 0);
    if (QNNODE* root = FindAncestor(QNCF_LEVEL_VIEWROOT)) {
        QNMATRIX at;
        // The explosion sits kExplosionPull units from the missile along the direction to the
        // viewer, between the two.
        at.SetTranslationV(here + (eye - here).Normalize() * kExplosionPull);
        // RandomRange over 0 to 4.9999 truncates to 0 through 4, and the clamp keeps the result
        // below EXPLOSION::kVariants.
        const auto variant = std::uint32_t(std::clamp(int(RandomRange(0.0f, 4.9999f)), 0, int(EXPLOSION::kVariants) - 1));
        auto* explosion = new EXPLOSION(root, kExplosionSize, &at, variant);
        explosion->SetState(NODE_SHOWN, 0, false, true);
    }
    // Without a view root no explosion is made, but the missile is still hidden and removed.
    SetState(NODE_HIDDEN, 0, false, true);
    Remove();
}

void MISSILE::Remove()
{
    // The Delete guard makes a second call, whether from expiry or from Explode, do nothing.
    if (Delete)
        return;
    StopSound();
    ReleaseMesh();
    ScheduleOnce();
    Delete = 1;
}

// Returns the struck node's class; damage is applied only to station parts and vehicles, and lands
// on the nearest game-level ancestor when that ancestor is DAMAGEABLE. A null node yields
// CLASS_NONE without damage.
std::uint32_t MISSILE::DamageTarget(QNNODE* struck, const QNMATRIX&)
{
    if (!struck)
        return CLASS_NONE;
    const std::uint32_t c = NodeKindClass(struck->Kind);
    if (c == CLASS_STATIONPART || c == CLASS_VEHICLE)
        if (auto* d = dynamic_cast<DAMAGEABLE*>(struck->FindAncestor(QNCF_LEVEL_GAME)))
            d->DamageBallistic(kDamage, 2, 1);
    return c;
}

MISSILE::LIGHT::LIGHT(QNNODE* parent) : GAMENODE(parent, "LIGHT", 69, 0, 0, 1, nullptr, 0)
{
    // A point light of range kRange whose blue is 0.75 of its red and green; EnableUpdate below
    // lets Update drive the fade.
    SetPointLight(kRange, 1.0f, 1.0f, 0.75f);
    AttachLight(false);
    FadeTimer.Init(0.0);
    EnableUpdate();
}

void MISSILE::LIGHT::Flash(const QNVEC3& position)
{
    // Moves the light and restarts the fade at full brightness; calling it while a fade is running
    // simply starts the fade over.
    SetTranslation(position);
    Active = true;
    SetPointLight(kRange, 1.0f, 1.0f, 0.75f);
    SetLightOn(true);
    FadeTimer.Restart();
}

void MISSILE::LIGHT::Update()
{
    if (!Active)
        return;
    const float t = float(FadeTimer.Elapsed());
    // Brightness falls quadratically from 1: at t = 0.25 s it is 0.75, with blue 0.5625; at t =
    // 0.5 s it reaches 0, the light switches off and Update leaves it alone until the next Flash.
    float v = 1.0f - 4.0f * t * t;
    if (v <= 0.0f) {
        Active = false;
        SetLightOn(false);
        v = 0.0f;
    }
    SetPointLight(kRange, v, v, 0.75f * v);
}

// Registers the missile's textures, meshes and sound through the shared parameter blocks on
// QNRESOURCES; each block is reset before it is filled, so no field carries over from the previous
// registration.
void MISSILE::LoadResources(QNRESOURCES& r)
{
    QNTEXTUREPARAMS& t = QNRESOURCES::TextureParams;
    t = QNTEXTUREPARAMS();
    t.Name = "cheetah_missile";
    t.File = "media\\vehicles\\weapons\\textures\\cheetah_missile.dds";
    r.AddTexture();
    // The station's anti-ship missiles carry the same glow and may have registered it.
    if (!r.Textures.FindChild("cheetah_missile_glow")) {
        t = QNTEXTUREPARAMS();
        t.Name = "cheetah_missile_glow";
        t.File = "media\\vehicles\\weapons\\textures\\cheetah_missile_glow.dds";
        r.AddTexture();
    }
    QNMESHPARAMS& m = QNRESOURCES::MeshParams;
    m = QNMESHPARAMS();
    m.Name = "cheetah_missile";
    m.File = "media\\vehicles\\weapons\\meshes\\cheetah_missile.gbm";
    m.Args[0] = 1;
    // A box collides with every other shape, hulls' triangle lists included.
    m.CollisionOption1 = QNCOLLGEOM::BOX;
    r.AddMeshFile();
    // The glow mesh has no file: it is built from the seven arguments below, starting with
    // kGlowQuad twice, and uses collision option 0 instead of a box.
    if (!r.Meshes.FindChild("cheetah_missile_glow")) {
        m = QNMESHPARAMS();
        m.Name = "cheetah_missile_glow";
        m.CollisionOption1 = 0;
        const float quad[7] = {kGlowQuad, kGlowQuad, 1, 1, 1, 1, 1};
        std::copy(quad, quad + 7, m.Args);
        r.AddMesh();
    }
    QNSOUNDPARAMS& s = QNRESOURCES::SoundParams;
    s = QNSOUNDPARAMS();
    s.Name = "cheetah_missile";
    s.File = "media\\vehicles\\weapons\\sounds\\cheetah_missile.wav";
    s.MinDistance = 1.0f;
    s.MaxDistance = 100.0f;
    r.AddSound();
}
