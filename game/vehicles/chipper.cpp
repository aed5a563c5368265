/*
 * Fires chipper projectiles that break rocks into a cloud and a spray of tumbling chunks. The
 * launcher alternates muzzles and reloads on a timer. Each chipper moves from FLYING to ASTEROID,
 * ORE or OTHER on its first reported contact or look-ahead hit, turns collision with its ship back
 * on after kReleaseTime, and on a rock hit calls Split, which builds the cloud and a CHUNKS
 * emitter of CHUNK pieces at the hit point before the chipper is removed.
 */
#include "game/vehicles/chipper.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/node_motion.h"
#include "engine/physics/qncollgeom.h"
#include "engine/physics/qnphysworld.h"
#include "engine/scene/node_bounds.h"
#include "engine/scene/resources.h"
#include "engine/scene/scene_hooks.h"
#include "engine/util/qnapp_state.h"
#include "engine/util/qnmath.h"
#include "game/vehicles/collship.h"
#include "game/vehicles/ore_cloud.h"
#include "game/vehicles/vehicle_frames.h"
#include "game/world/media_util.h"
#include "game/world/natural_object.h"
#include "game/world/station_media.h"

namespace {

constexpr std::uint32_t kChipperFlags = 0x200001c;
constexpr std::uint32_t kChunksFlags = 0x2000000;
constexpr std::uint32_t kChunkFlags = 0x100000c;
constexpr float kChunkDamping = 0.005f;
constexpr float kChunkScale = 500.0f;
constexpr float kChunkSpeedMin = 2.0f, kChunkSpeedMax = 6.0f;
constexpr float kChunkSpinMin = 5.0f, kChunkSpinMax = 10.0f;
constexpr std::int32_t kRockMeshes = 6;

QNVEC3 Turned(const QNVEC3& v, const QNMATRIX& world)
{
    return QNVEC3::TransformNormal(v, world);
}

}  // namespace

CHIPPERLAUNCHER::CHIPPERLAUNCHER(QNNODE* ship, bool player, std::uint32_t ownerView)
    : SHIPWEAPON(ship, "CHIPPERLAUNCHER", WEAPON_CHIPPER, 4, player, ownerView)
{
    ReloadTimer.Init(0.0);
}

SHIPWEAPON* CHIPPERLAUNCHER::Make(QNNODE* ship, bool player, std::uint32_t ownerView)
{
    return new CHIPPERLAUNCHER(ship, player, ownerView);
}

void CHIPPERLAUNCHER::Update()
{
    // Ready comes back only once kReload has passed since the last shot, and Level follows it.
    if (!Ready && ReloadTimer.Elapsed() >= kReload) {
        Ready = true;
        Level = kLoaded;
    }
}

void CHIPPERLAUNCHER::Fire()
{
    // Only a collector ship can fire it, and nothing happens while reloading.
    if (!Ready || !Ship || Ship->Kind != KIND_COLLSHIP)
        return;
    QNNODE* root = Ship->FindAncestor(QNCF_LEVEL_VIEWROOT);
    if (!root)
        return;
    // Side picks the muzzle frame (index 0 when set, 1 when clear) and flips after every shot.
    const QNMATRIX muzzle = vehicleframes::ChipperFrames()[Side ? 0 : 1] * Ship->GetWorldMatrix();
    auto* chipper = new CHIPPER(root, &muzzle, Ship);
    chipper->SetState(NODE_SHOWN, 0, false, false);
    Ready = false;
    Level = kSpent;
    ReloadTimer.Restart();
    chipper->SetTreeCollision(Ship, false);
    if (QNBODY* body = PhysicsBodyOf(chipper)) {
        // Along the muzzle: the new body's own matrix need not carry the ship's turn yet.
        const QNBODY* shipBody = PhysicsBodyOf(Ship);
        const QNVEC3 carried = shipBody ? shipBody->GetLinearVelocity() : QNVEC3(0, 0, 0);
        // Velocity is kSpeed along the muzzle's nose plus the ship's velocity: with the muzzle
        // along world z and the ship moving at (0,0,10), the chipper leaves at (0,0,kSpeed+10).
        body->SetLinearVelocity(Turned(QNVEC3(0, 0, kSpeed), muzzle) + carried);
        body->AddTorque(Turned(QNVEC3(0, 0, -kSpin), muzzle));
    }
    Side = !Side;
}

CHIPPER::CHIPPER(QNNODE* parent, const QNMATRIX* transform, COLLSHIP* ship)
    : GAMENODE(parent, "CHIPPER", WEAPON_CHIPPER, kChipperFlags, 0, 0, transform, 0), Ship(ship)
{
    SetTexture("chipper");
    SetMesh("chipper");
    SetScale(kScale, 1.0f);
    FlightTimer.Init(0.0);
}

void CHIPPER::OnContact(QNNODE* other, std::uint32_t phase, const float* point, const float* normal)
{
    // Only the first reported contact counts: non-zero phases and any contact after a hit leave
    // the state alone.
    if (phase != 0 || Hit != CHIPPERHIT::FLYING || !other)
        return;
    if (point)
        HitPoint = QNVEC3(point[0], point[1], point[2]);
    if (normal)
        HitNormal = QNVEC3(normal[0], normal[1], normal[2]);
    if (other->Kind == kKindAsteroid) {
        Hit = CHIPPERHIT::ASTEROID;
    } else if (other->Kind == kKindOre) {
        Hit = CHIPPERHIT::ORE;
        Struck = other;
    } else {
        Hit = CHIPPERHIT::OTHER;
        // HitTime is stamped only for OTHER, which Update removes kAfterHit later; rock hits are
        // handled at once.
        HitTime = float(FlightTimer.Elapsed());
    }
}

void CHIPPER::LookAhead()
{
    // At 25 units a second the chipper moves several radii a frame, and a rock's triangles only
    // meet a sphere whose centre is still outside: a surface crossed between two frames would
    // never be touched. So the line the chipper covers in the next frame is tested here, and a
    // rock on it counts as the hit.
    const QNBODY* body = PhysicsBodyOf(this);
    if (!body)
        return;
    const QNVEC3 velocity = body->GetLinearVelocity();
    const float speed = velocity.Length();
    if (!(speed > 0.0f))
        return;
    // The step is dt clamped to 0..kMaxLookAheadStep so a long frame cannot reach far; at speed 25
    // and dt 0.02 the segment is 0.5 plus kLookAheadMargin.
    const float step = std::min(std::max(QNAPP::dt, 0.0f), kMaxLookAheadStep);
    QNNODEHIT hits[kLookAheadHits];
    const int n = CastSegment(0.0f, speed * step + kLookAheadMargin, velocity * (1.0f / speed), kLookAheadHits, hits);
    const QNNODEHIT* nearest = nullptr;
    for (int i = 0; i < n && i < kLookAheadHits; ++i) {
        const QNNODEHIT& h = hits[i];
        // Only asteroids and ore count; the nearest goes through OnContact with phase 0, so the
        // same first-hit rule applies.
        if (h.Node && h.Node != this && (h.Node->Kind == kKindAsteroid || h.Node->Kind == kKindOre) &&
            (!nearest || h.Distance < nearest->Distance))
            nearest = &h;
    }
    if (nearest)
        OnContact(nearest->Node, 0, nearest->Point, nearest->Normal);
}

void CHIPPER::Update()
{
    if (Delete)
        return;
    if (Hit == CHIPPERHIT::FLYING)
        LookAhead();
    const double t = FlightTimer.Elapsed();
    // Each branch runs once per crossing of kReleaseTime: the first clears Release after turning
    // collision off and playing the sound, the second sets it back and turns collision with the
    // ship on.
    if (Release && t < kReleaseTime) {
        SetTreeCollision(Ship.Get(), false);
        ReleaseSound.Play(this, "chipper_release");
        Release = false;
    } else if (!Release && t >= kReleaseTime) {
        SetTreeCollision(Ship.Get(), true);
        Release = true;
    }
    switch (Hit) {
    case CHIPPERHIT::FLYING:
    case CHIPPERHIT::OTHER:
        if (t >= kFlightTime || t >= double(HitTime) + kAfterHit)
            Remove();
        break;
    // A rock hit splits and removes the chipper in the same update.
    case CHIPPERHIT::ASTEROID:
    case CHIPPERHIT::ORE:
        Split();
        Remove();
        break;
    }
}

void CHIPPER::Remove()
{
    ScheduleRemoval();
}

void CHIPPER::Split()
{
    QNNODE* root = FindAncestor(QNCF_LEVEL_VIEWROOT);
    if (!root)
        return;
    // The normal may come out of the contact unnormalised or, for a graze, as zero: fall back
    // to the flight direction reversed so the frame stays defined.
    QNVEC3 normal = HitNormal.Normalize();
    if (normal.Length() < 0.5f)
        normal = Turned(QNVEC3(0, 0, -1), GetWorldMatrix());
    QNMATRIX frame;
    // The up vector switches to x when the normal is almost vertical, so SetLookAt never gets an
    // up parallel to its view direction.
    const QNVEC3 up = std::fabs(normal.y) > 0.999f ? QNVEC3(1, 0, 0) : QNVEC3(0, 1, 0);
    frame.SetLookAt(HitPoint, HitPoint + normal, up);

    // The cloud gets the ship and the ore only for an ore hit whose struck node still exists as
    // ORE; otherwise it gets neither.
    ORE* ore = Hit == CHIPPERHIT::ORE ? dynamic_cast<ORE*>(Struck.Get()) : nullptr;
    auto* cloud = new CLOUD(root, &frame, ore ? Ship.Get() : nullptr, ore);
    cloud->SetState(NODE_SHOWN, 0, false, true);
    if (QNBODY* body = PhysicsBodyOf(cloud))
        body->AddForce(Turned(QNVEC3(0, 0, kCloudPush), cloud->GetWorldMatrix()));

    const char* texture = ore ? "ore" : "asteroid";
    const std::int32_t index = ore ? std::int32_t(ore->OreColour) : 0;
    auto* chunks = new CHUNKS(root, &frame);
    for (std::int32_t i = 0; i < kSmallChunks; ++i)
        new CHUNK(chunks, texture, index, std::int32_t(RandomRange(0.0f, 2.9999f)));
    for (std::int32_t i = 0; i < kLargeChunks; ++i)
        new CHUNK(chunks, texture, index, std::int32_t(RandomRange(3.0f, 5.9999f)));
    chunks->SetState(NODE_SHOWN, 0, false, true);
    chunks->Sound.Play(chunks, "chipper_asteroid");
}

CHUNKS::CHUNKS(QNNODE* parent, const QNMATRIX* transform)
    : QNEMITTER(parent, "CHUNKS", KIND_CHUNK, kChunksFlags, 0, 2, transform)
{
    // The emitter is set to remove itself when spent and to emit kBurst pieces every kInterval
    // within the given spread, offset, speed and spin ranges.
    RemoveWhenSpent = 1;
    IntervalMin = IntervalMax = kInterval;
    EmitTimer.Init(kInterval);
    AngleX = AngleY = kSpread;
    OffsetX = OffsetY = kOffset;
    SpeedMin = kChunkSpeedMin;
    SpeedMax = kChunkSpeedMax;
    SpinMin = kChunkSpinMin;
    SpinMax = kChunkSpinMax;
    PerEmission = kBurst;
}

CHUNK::CHUNK(QNEMITTER* chunks, const char* texture, std::int32_t textureIndex, std::int32_t mesh)
    : QNEFFECTNODE(chunks, "CHUNK", KIND_CHUNK, kChunkFlags, 0), Lifetime(RandomRange(kLifeMin, kLifeMax))
{
    SetTexture(texture, textureIndex);
    SetMesh("rock", mesh);
    SetScale(kChunkScale, 1.0f);
    if (QNBODY* body = PhysicsBodyOf(this))
        body->SetLinearDamping(kChunkDamping);
}

void CHUNK::Update()
{
    // Each chunk's lifetime is drawn between kLifeMin and kLifeMax at construction; removal is
    // scheduled once its age reaches it.
    if (!Delete && Age() >= Lifetime)
        ScheduleRemoval();
}

void CHIPPER::LoadResources(QNRESOURCES& r)
{
    stationmedia::Sound(r, "chipper_asteroid", 1, 200.0f, 600.0f);
    stationmedia::Sound(r, "chipper_release", 1, 1.0f, 100.0f);
    stationmedia::Texture(r, "chipper");
    // A sphere is enough for a projectile this small and collides with every rock shape.
    stationmedia::Mesh(r, "chipper", 1, QNCOLLGEOM::SPHERE);
    // Chunks are scenery: no collision shapes, so fourteen pieces leaving one point never jam.
    if (!r.Meshes.FindChild("rock"))
        stationmedia::Mesh(r, "rock", kRockMeshes, QNCOLLGEOM::NONE);
    // Like the rock mesh, the dust texture is added only when not yet loaded, while the two dust
    // quads are added on every call.
    if (!r.Textures.FindChild("chipper_dust"))
        stationmedia::Texture(r, "chipper_dust");
    stationmedia::Quad(r, "chipper_dust", 10.0f, 10.0f);
    stationmedia::Quad(r, "chipper_dust_small", 5.0f, 5.0f);
}
