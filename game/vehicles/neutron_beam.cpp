/*
 * Runs a continuous beam weapon drawn as a row of textured segments plus a stream of rings. SetOn
 * switches the beam between dormant and shown and restarts its timers. While it is on, each Update
 * casts along the beam's forward axis up to kLength, ignoring the firing ship, and sets Length to
 * the hit distance or the full reach. AnimateSegments then shows segments up to the one at Length,
 * which takes an end-piece cell, and makes the beam flicker. SpawnRings launches rings that delete
 * themselves once they are Length away from the beam's origin.
 */
#include "game/vehicles/neutron_beam.h"

#include <algorithm>

#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"
#include "engine/util/qnmath.h"
#include "game/vehicles/one_shot_sound.h"
#include "game/vehicles/weapon_line.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kFlickerMin = 0.01f, kFlickerMax = 0.1f;
constexpr float kRingMin = 0.1f, kRingMax = 0.5f;
constexpr float kRingStart = 2.5f;
constexpr float kRingPush = 3.0f;
// A gap between updates this long is a stall; it counts as kStallStep of beam time.
constexpr float kStall = 0.5f, kStallStep = 0.01f;
constexpr float kSegmentWidth = 5.0f, kSegmentHeight = 3.0f;
// Cells of the beam texture: 0-3 beam pieces, 4-7 end pieces.
constexpr int kPieceCells = 4;

// Returns an integer cell from first to first + count - 1; with first 4 and count 4 it gives 4 to
// 7, and the clamp keeps truncation at the edges inside that range.
int RandomCell(int first, int count)
{
    return std::clamp(int(RandomRange(float(first), float(first + count) - 0.00001f)), first, first + count - 1);
}

}  // namespace

NEUTRONBEAM::NEUTRONBEAM(QNNODE* parent, const QNMATRIX* transform)
    : GAMENODE(parent, "NEUTRONBEAM", kKind, 0x100000c, 0, 1, transform, 0)
{
    SetScale(100.0f, 1.0f);
    SetState(NODE_DORMANT, 1, false, false);
    Segments = new GAMENODE(this, "SEGMENTS", kKind, 0, 0, 1, nullptr, 0);
    Rings = new GAMENODE(this, "RINGS", kKind, 0, 0, 1, nullptr, 0);
    // The groups follow the beam; the segments and rings vote for themselves.
    Segments->SetState(NODE_SHOWN, 0, false, false);
    Rings->SetState(NODE_SHOWN, 0, false, false);
    for (std::uint32_t i = 0; i < kSegments; ++i)
        Segment[i] = new SEGMENT(Segments, i);
    if (QNBODY* body = PhysicsBodyOf(this))
        body->SetAngularVelocity(QNVEC3::TransformNormal(QNVEC3(0, 0, kSpin), GetLocalMatrix()));
    FlickerTimer.Init(0.0);
    SegmentTimer.Init(0.0);
    DamageClock.Init(0.0);
    RingTimer.Init(0.0);
}

void NEUTRONBEAM::SetOn(bool on)
{
    if (!on) {
        On = false;
        SetState(NODE_DORMANT, 1, false, false);
        return;
    }
    // Switching on a beam that is already on neither restarts its timers nor rerolls the flicker
    // interval.
    if (On)
        return;
    SetState(NODE_SHOWN, 1, false, false);
    On = true;
    FlickerInterval = RandomRange(kFlickerMin, kFlickerMax);
    FlickerTimer.Restart();
    SegmentTimer.Restart();
    DamageClock.Restart();
}

void NEUTRONBEAM::Update()
{
    if (!On) {
        Length = 0.0f;
        return;
    }
    // dt is the time since the last on-frame update and is what OnHit receives; a 2 s hitch is
    // passed on as only 0.01 s.
    float dt = float(DamageClock.Elapsed());
    if (dt >= kStall)
        dt = kStallStep;
    const QNMATRIX world = GetWorldMatrix();
    // The beam hangs under its weapon, which hangs under the firing ship.
    const QNNODE* weapon = ParentNode();
    const QNNODE* ship = weapon ? weapon->ParentNode() : nullptr;
    QNNODEHIT hit;
    // World row 2 is the beam's forward axis; the ship two levels up is passed so the cast ignores
    // the beam's own carrier.
    if (NearestWeaponHit(this, world.Row(2).Normalize(), kLength, ship, hit)) {
        Length = hit.Distance;
        if (OnHit)
            OnHit(hit, dt);
    } else {
        Length = kLength;
    }
    AnimateSegments();
    SpawnRings();
    // Restarting here makes the next dt span exactly one update interval.
    DamageClock.Restart();
}

std::uint32_t NEUTRONBEAM::EndIndex() const
{
    // The end index is the number of whole kSegmentStep steps in Length plus one, capped at
    // kSegments - 1: a Length of 2.5 steps selects segment 3, and a negative Length counts as
    // zero.
    const float l = std::max(Length, 0.0f);
    return std::min(std::uint32_t(l / kSegmentStep) + 1, kSegments - 1);
}

void NEUTRONBEAM::AnimateSegments()
{
    // Cells are rerolled only once per kCellPeriod, while the end-piece flag and visibility are
    // refreshed on every update.
    const bool newCells = SegmentTimer.Elapsed() >= kCellPeriod;
    if (newCells)
        SegmentTimer.Restart();
    const std::uint32_t n = EndIndex();
    for (std::uint32_t i = 0; i < kSegments; ++i) {
        SEGMENT* s = Segment[i];
        s->EndPiece = i == n;
        if (newCells)
            ShowTextureCell(s, std::uint32_t(s->EndPiece ? RandomCell(kPieceCells, kPieceCells) : RandomCell(0, kPieceCells)));
        // Segments up to and including the end piece get state 3, and those past it get state 2.
        s->SetState(i <= n ? 3 : 2, 0, false, false);
    }
    // The beam's own state alternates between 3 and 2 at random intervals of 0.01 to 0.1 s, which
    // produces the flicker.
    if (FlickerTimer.Elapsed() > FlickerInterval) {
        SetState(State != 3 ? 3 : 2, 0, false, false);
        FlickerInterval = RandomRange(kFlickerMin, kFlickerMax);
        FlickerTimer.Restart();
    }
}

void NEUTRONBEAM::SpawnRings()
{
    // Called only while the beam is on; each new interval between rings is 0.1 to 0.5 s.
    if (RingTimer.Elapsed() < RingInterval)
        return;
    QNMATRIX at;
    at.SetTranslation(0.0f, 0.0f, kRingStart);
    auto* ring = new RING(this, &at);
    ring->SetState(NODE_SHOWN, 0, false, true);
    if (QNBODY* body = PhysicsBodyOf(ring))
        body->AddForce(QNVEC3(0.0f, 0.0f, kRingPush));
    ++RingsSent;
    RingInterval = RandomRange(kRingMin, kRingMax);
    RingTimer.Restart();
}

NEUTRONBEAM::SEGMENT::SEGMENT(QNNODE* parent, std::uint32_t index)
    : GAMENODE(parent, "SEGMENT", NEUTRONBEAM::kKind, 0x1000000, 0, 1, nullptr, 0)
{
    QNMATRIX yaw, roll, at;
    yaw.SetRotationY(-kHalfPi);
    roll.SetRotationZ(kHalfPi);
    // Segment i sits kSegmentSpacing * i along the beam, after the two quarter turns are applied
    // to the quad.
    at.SetTranslation(0.0f, 0.0f, kSegmentSpacing * float(index));
    SetTransform(yaw * roll * at);
    SetMaterial("em2_beam");
    SetColour("fullbright");
    SetTexture("em2_beam");
    BuildCellSquare(this, kSegmentWidth, kSegmentHeight);
}

NEUTRONBEAM::RING::RING(NEUTRONBEAM* beam, const QNMATRIX* transform)
    : GAMENODE(beam->Rings, "RING", NEUTRONBEAM::kKind, 0x100000c, 0, 1, transform, 0), Beam(beam)
{
    SetMaterial("em2_beam");
    SetColour("fullbright");
    SetTexture("em2_beam_ring");
    SetMesh("em2_beam_ring");
    SetScale(100.0f, 1.0f);
}

void NEUTRONBEAM::RING::Update()
{
    if (Delete || !Beam)
        return;
    const float run = (GetWorldMatrix().Translation() - Beam->GetWorldMatrix().Translation()).Length();
    // When the beam is off its Length is 0, so any ring that updates then meets this test and
    // deletes itself.
    if (run >= Beam->Length) {
        ReleaseMesh();
        ScheduleOnce();
        Delete = 1;
    }
}
