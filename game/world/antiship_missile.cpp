/*
 * The turret's missile: a physics body that homes on its target every frame, carries an exhaust
 * glow along, and ends with an explosion at its first contact or is removed once its lifetime has
 * run out. OnContact only records the hit and deals damage at most once, and only to vehicle
 * nodes; Update does the explosion and the removal.
 */
#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"
#include "engine/scene/glow.h"
#include "engine/scene/node_slots.h"
#include "engine/util/qnmath.h"
#include "game/world/antiship.h"
#include "game/world/homing_steering.h"

ANTISHIP::MISSILE::MISSILE(QNNODE* parent, const QNMATRIX& at, DAMAGEABLE* target)
    : GAMENODE(parent, "MISSILE", kKind, QNCF_LEVEL_GAME | QNCF_BODY | QNCF_CONTACTS | QNCF_UPDATE, 0, 0, &at, 0),
      Target(target)
{
    SetMaterial("antiship");
    SetTexture("antiship");
    SetMesh("antiship_missile");
    SetSound("antiship_missile");
    SetScale(kMass, 1.0f);
    if (QNBODY* body = PhysicsBodyOf(this)) {
        body->SetLinearDamping(kLinearDamping);
        body->SetAngularDamping(kAngularDamping);
    }
    // The exhaust glow at the tail, looking backwards.
    QNMATRIX turn, tail;
    turn.SetRotationY(Radians(180.0f));
    tail.SetTranslation(0.0f, 0.0f, kGlowZ);
    // The local glow frame is turned 180 degrees about Y and moved to kGlowZ, at the tail.
    GlowLocal = turn * tail;
    // A glow's frame is absolute: it starts at the tail and is carried along in Update.
    const QNMATRIX glowAt = GlowLocal * at;
    Glow = new QNGLOW(this, &glowAt, Radians(kGlowCone), Radians(kGlowFade), kGlowSize, kGlowName, kGlowName);
    Life.Init(kLifetime);
}

void ANTISHIP::MISSILE::Update()
{
    if (Delete)
        return;
    // Steering comes first, then the glow is moved to the new frame, so it never lags by a frame.
    homing::HomingSteer(this, Target.Get(), true);
    NodeSetTransform(Glow, GlowLocal * GetWorldMatrix());
    if (!SoundStarted) {
        SoundStarted = true;
        PlaySound(-1);
    }
    // Hit is set in OnContact but handled here, so the explosion and removal happen during the
    // update and not inside the contact callback.
    if (Hit) {
        LeaveExplosion(SceneLevelOf(this), GetWorldMatrix(), kExplosionSize);
        SetState(NODE_HIDDEN, 0, false, true);
        RemoveNextFrame(this);
        return;
    }
    if (Life.Elapsed() >= kLifetime)
        RemoveNextFrame(this);
}

void ANTISHIP::MISSILE::OnContact(QNNODE* other, std::uint32_t phase, const float*, const float*)
{
    if (phase != QNCONTACT_BEGAN || !other)
        return;
    // Damaged stops a second contact, before Update removes the missile, from dealing the damage
    // again; a non-vehicle contact still sets Hit.
    if (!Damaged && IsVehicleNode(other)) {
        if (auto* victim = DamageableOf(other)) {
            victim->DamageBallistic(kDamage, 2, 1);
            Damaged = true;
        }
    }
    Hit = true;
}
