/*
 * Runs pooled emitters: the constructor makes a dormant pool node, and every effect under it is an
 * effect waiting to be launched. Update advances the emitter's clock and, on each timer period or
 * when FireNow is set, calls Launch up to PerEmission times. Launch moves a random pooled effect
 * under the emitter itself, places it with random angles and offsets, and starts its body with
 * random speed and spin. Recycle puts an effect back in the pool, and Age measures time since
 * launch on the emitter's clock.
 */
#include "engine/physics/emitter.h"

#include "engine/physics/qnphysworld.h"
#include "engine/scene/scene_hooks.h"
#include "engine/util/qnmath.h"

namespace {

// Null unless the node is a body node whose body carries a toolkit body.
QNBODY* DynamicBodyOf(QNNODE* node)
{
    auto* b = dynamic_cast<QNBODYNODE*>(node);
    return (b && b->Body && b->Body->Body) ? b->Body : nullptr;
}

}  // namespace

QNEMITTER::QNEMITTER(QNNODE* parent, const char* name, std::int32_t kind, std::uint32_t classFlags,
                     std::uint32_t userFlags, std::int32_t bodyMode, const QNMATRIX* transform)
    : GAMENODE(parent, name, kind, classFlags | QNCF_LEVEL_EMITTER | QNCF_UPDATE, userFlags, bodyMode, transform, 0)
{
    Pool = new GAMENODE(this, "QNEMITTER::RECYCLE", 0, 0, 0, 0, nullptr, 0);
    Pool->SetState(NODE_DORMANT, 0, false, false);
    Clock.Restart();
}

QNEMITTER::~QNEMITTER() = default;

void QNEMITTER::Update()
{
    // The pool is itself a child, so a child count of 1 with an empty pool means no launched
    // effect remains.
    if (RemoveWhenSpent && !Pool->FirstChild() && ChildCount() == 1) {
        if (QNHOOKS::Node.ReleaseCollision)
            QNHOOKS::Node.ReleaseCollision(this);
        QNPHYSWORLD::DeferRemove(this);
        return;
    }
    // Now is updated before the stop check, so Age keeps counting while the emitter is stopped.
    Now = float(Clock.Elapsed());
    if (Stopped || State != 3)
        return;
    if (!FireNow && EmitTimer.PeriodsElapsed() == 0)
        return;
    FireNow = 0;
    // Stops early when the pool runs out.
    for (std::uint32_t i = 0; i < PerEmission && Pool->FirstChild(); ++i)
        Launch();
}

void QNEMITTER::Launch()
{
    const int last = int(Pool->ChildCount()) - 1;
    int index = RoundToInt(RandomRange(0.0f, float(last)));
    QNITEM* pick = Pool->FirstChild();
    // With 3 pooled effects, last is 2 and a draw of 1.4 rounds to 1, the second effect; the Next
    // check keeps the walk inside the list.
    while (index-- > 0 && pick->Next())
        pick = pick->Next();
    auto* effect = static_cast<QNEFFECTNODE*>(pick);

    QNMATRIX turnX, turnY, offset;
    turnX.SetRotationX(RandomRange(-AngleX, AngleX));
    turnY.SetRotationY(RandomRange(-AngleY, AngleY));
    const float ox = RandomRange(-OffsetX, OffsetX);
    const float oy = RandomRange(-OffsetY, OffsetY);
    offset.SetTranslation(ox, oy, 0.0f);
    const QNMATRIX world = turnX * turnY * offset * GetWorldMatrix();
    effect->SetTransform(world);

    AddChild(effect);
    // If the effect cannot be shown, it goes straight back to the pool, dormant.
    if (effect->SetState(NODE_SHOWN, 0, !(effect->UserFlags & 1), true) != 0) {
        Pool->AddChild(effect);
        effect->SetState(NODE_DORMANT, 0, true, true);
        return;
    }
    effect->EnableUpdate();
    // The draws are made whether or not the effect has a body, so one seed gives one
    // sequence of launches.
    QNBODY* body = DynamicBodyOf(effect);
    if (body) {
        body->SetDisabled(false);
        // Inherits the emitter's own velocity only when the emitter has a dynamic body and the
        // body class flag.
        if (QNBODY* own = DynamicBodyOf(this); own && (ClassFlags & QNCF_BODY))
            body->SetLinearVelocity(own->GetLinearVelocity());
    }
    if (SpeedMax != 0.0f) {
        const float speed = RandomRange(SpeedMin, SpeedMax);
        // The world matrix's third row gives the launch direction; the speed adds to any inherited
        // velocity.
        const QNVEC3 forward = QNVEC3(world.m[8], world.m[9], world.m[10]).Normalize();
        if (body)
            body->SetLinearVelocity(body->GetLinearVelocity() + forward * speed);
    }
    if (SpinMax != 0.0f) {
        const float sx = RandomRange(SpinMin, SpinMax);
        const float sy = RandomRange(SpinMin, SpinMax);
        const float sz = RandomRange(SpinMin, SpinMax);
        if (body)
            body->SetAngularVelocity(QNVEC3(sx, sy, sz));
    }
    // StartTime is on the emitter's clock, which is the clock Age subtracts from.
    effect->StartTime = Now;
    effect->OnEmit();
}

QNEFFECTNODE::QNEFFECTNODE(QNEMITTER* emitter, const char* name, std::int32_t kind, std::uint32_t classFlags,
                           std::uint32_t userFlags)
    : GAMENODE(emitter, name, kind, classFlags | QNCF_LEVEL_GAME | QNCF_UPDATE, userFlags, 0, nullptr, 0)
{
    // A new effect starts disabled and dormant, and in the pool when Emitter finds one.
    Recycle();
}

QNEMITTER* QNEFFECTNODE::Emitter() const
{
    QNNODE* parent = ParentNode();
    // Starts at the parent because a launched effect sits under the emitter, while a pooled one
    // sits under the pool node.
    return parent ? dynamic_cast<QNEMITTER*>(parent->FindAncestor(QNCF_LEVEL_EMITTER)) : nullptr;
}

std::uint32_t QNEFFECTNODE::Recycle()
{
    if (ClassFlags & QNCF_BODY) {
        StopMotion(true, QNCF_LEVEL_PLAIN);
        if (QNBODY* body = DynamicBodyOf(this)) {
            body->ResetForces();
            body->SetDisabled(true);
        }
    }
    DisableUpdate();
    if (QNEMITTER* emitter = Emitter())
        emitter->Pool->AddChild(this);
    return SetState(NODE_DORMANT, 0, true, true);
}

float QNEFFECTNODE::Age() const
{
    const QNEMITTER* emitter = Emitter();
    return emitter ? emitter->Now - StartTime : 0.0f;
}
