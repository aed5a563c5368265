/*
 * Drives a comet whose own node has no mesh and carries one child card, VISIBLEPART, placed
 * kDistance back along -Z. The card loops through four phases; each phase sets a brightness level
 * and a duration. Update ramps the level during the fades and steps to the next phase value when
 * the duration runs out. Reposition points the card along a travel direction and sets the comet's
 * velocity to match.
 */
#include "game/vehicles/comet.h"

#include <cmath>

#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"
#include "engine/render/qncolour.h"
#include "engine/scene/resources.h"
#include "engine/util/qnmath.h"
#include "game/world/media_util.h"

namespace {

// Size of the comet's generated card: long along its tail.
constexpr float kCardLength = 150.0f;
constexpr float kCardWidth = 30.0f;

// The static matrix is rewritten on every call and returned by reference, so callers can take its
// address for a node constructor or multiply by it.
const QNMATRIX& PartOffset()
{
    static QNMATRIX m;
    m.SetTranslation(0.0f, 0.0f, -COMET::kDistance);
    return m;
}

}  // namespace

COMET::VISIBLEPART::VISIBLEPART(QNNODE* parent)
    : GAMENODE(parent, "VISIBLEPART", kKindComet, QNCF_LEVEL_PLAIN | QNCF_UPDATE, 0, 1, &PartOffset(), 0)
{
    SetMaterial("alpha");
    SetOwnColour("fullbright");
    SetTexture("comet");
    SetMesh("comet");
    Enter(HIDDEN);
}

// The level drives both the emissive colour and the diffuse alpha, so 0 gives a dark, fully
// transparent card and 1 gives a fully lit, opaque one.
void COMET::VISIBLEPART::SetLevel(float level)
{
    Level = level;
    if (QNCOLOUR* c = OwnColour) {
        c->Emissive = {level, level, level, level};
        c->Diffuse.a = level;
    }
}

void COMET::VISIBLEPART::Enter(PHASE phase)
{
    Phase = phase;
    switch (phase) {
    case FADEIN:
        SetState(NODE_SHOWN, 3, false, false);
        SetLevel(0.0f);
        PhaseLength = kFade;
        break;
    case VISIBLE:
        SetLevel(1.0f);
        // Only the visible and hidden phases draw a random duration; both fades last exactly
        // kFade.
        PhaseLength = RandomRange(kVisibleMin, kVisibleMax);
        break;
    case FADEOUT:
        SetLevel(1.0f);
        PhaseLength = kFade;
        break;
    case HIDDEN:
        SetLevel(0.0f);
        SetState(NODE_HIDDEN, 3, false, false);
        PhaseLength = RandomRange(kHiddenMin, kHiddenMax);
        break;
    }
    PhaseTimer.Restart();
}

void COMET::VISIBLEPART::Update()
{
    const float t = float(PhaseTimer.Elapsed());
    // With PhaseLength 2 and t 0.5, f is 0.25, so a fade-out sets level 0.75. A zero length gives
    // f = 1 and avoids a division by zero.
    const float f = PhaseLength > 0.0f ? std::fmin(t / PhaseLength, 1.0f) : 1.0f;
    if (Phase == FADEIN)
        SetLevel(f);
    else if (Phase == FADEOUT)
        SetLevel(1.0f - f);
    if (t >= PhaseLength)
        Enter(PHASE((Phase + 1) % 4));
}

COMET::COMET(QNNODE* parent)
    : GAMENODE(parent, "COMET", kKindComet, QNCF_LEVEL_GAME | QNCF_BODY, 0, 1, nullptr, 0)
{
    Part = new VISIBLEPART(this);
}

void COMET::Reposition(float a, float b, float speed)
{
    SetTransform(QNMATRIX());
    QNMATRIX turn;
    // The angle is the heading of (a, b) in the XY plane plus a quarter turn. For a = 0 and b = 1
    // it is π.
    turn.SetRotationZ(Atan2F(b, a) + 3.14159265358979f / 2.0f);
    // The offset is applied before the turn, so the card swings around the comet's centre at
    // kDistance.
    Part->SetTransform(PartOffset() * turn);
    if (QNBODY* body = PhysicsBodyOf(this))
        body->SetLinearVelocity(QNVEC3(a, b, 0.0f).Normalize() * speed);
}

void RegisterCometMedia(QNRESOURCES& r)
{
    // TextureParams is shared static state, so it is reset before filling to keep values from
    // earlier registrations out.
    QNRESOURCES::TextureParams = QNTEXTUREPARAMS();
    QNRESOURCES::TextureParams.Name = "comet";
    QNRESOURCES::TextureParams.File = "media\\natural\\textures\\comet.dds";
    r.AddTexture();
    // The comet is scenery: no collision model.
    RegisterQuad(r, "comet", kCardLength, kCardWidth);
}
