/*
 * A node with ballistic and electronic condition that can be damaged, repaired and destroyed. Each
 * damage or repair call clamps the condition to between 0 and the maximum, then UpdateStatus works
 * out the highlight, the active flag and whether to kill the node. Destruction then runs over
 * several frames in Update: KILLED, then REMOVING, which leaves debris, sends a notice and deletes
 * the node on the next frame.
 */
#include "game/world/damageable.h"

#include <algorithm>

#include "engine/scene/scene_hooks.h"
#include "game/world/destruction.h"

DAMAGEABLE::DAMAGEABLE(QNNODE* parent, const char* name, std::int32_t kind, std::uint32_t classFlags,
                       std::uint32_t userFlags, std::int32_t bodyMode, const QNMATRIX* transform,
                       std::uint32_t view)
    : OBSTACLENODE(parent, name, kind, classFlags | QNCF_UPDATE, userFlags, bodyMode, transform, view)
{
}

void DAMAGEABLE::SetMaxima(float ballistic, float electronic)
{
    // Both the maximum and the current value are set, so the node starts undamaged.
    BallisticMax = Ballistic = ballistic;
    ElectronicMax = Electronic = electronic;
}

float DAMAGEABLE::BallisticFraction() const
{
    // A zero maximum counts as full condition.
    return BallisticMax == 0.0f ? 1.0f : Ballistic / BallisticMax;
}

float DAMAGEABLE::ElectronicFraction() const
{
    return ElectronicMax == 0.0f ? 1.0f : Electronic / ElectronicMax;
}

void DAMAGEABLE::Kill()
{
    // Only an intact node is killed; later calls leave the state alone.
    if (Destroyed == DESTROYEDSTATE::INTACT)
        Destroyed = DESTROYEDSTATE::KILLED;
}

void DAMAGEABLE::SetHighlight(bool on)
{
    Highlighted = on;
}

void DAMAGEABLE::SetActive(bool on)
{
    Active = on;
}

void DAMAGEABLE::DamageBallistic(float amount, std::uint32_t, std::uint32_t)
{
    // A negative amount is treated as zero, and the condition never drops below zero.
    Ballistic = std::max(0.0f, Ballistic - std::max(0.0f, amount));
    UpdateStatus();
}

void DAMAGEABLE::DamageElectronic(float amount, std::uint32_t, std::uint32_t)
{
    Electronic = std::max(0.0f, Electronic - std::max(0.0f, amount));
    UpdateStatus();
}

namespace {

// Adds up to `amount` to `condition` (never past `maximum`); the cost of what was added.
float Repair(float& condition, float maximum, float cost, float amount)
{
    // For example, with maximum 100, condition 70, cost 50 and amount 50, 30 is added and the cost
    // is 50/100*30 = 15.
    const float added = std::min(std::max(0.0f, amount), std::max(0.0f, maximum - condition));
    condition += added;
    return maximum == 0.0f ? 0.0f : cost / maximum * added;
}

}  // namespace

float DAMAGEABLE::RepairBallistic(float amount)
{
    const float cost = Repair(Ballistic, BallisticMax, BallisticRepairCost, amount);
    UpdateStatus();
    return cost;
}

float DAMAGEABLE::RepairElectronic(float amount)
{
    const float cost = Repair(Electronic, ElectronicMax, ElectronicRepairCost, amount);
    UpdateStatus();
    return cost;
}

bool DAMAGEABLE::IsDestroyed() const
{
    return Destroyed != DESTROYEDSTATE::INTACT;
}

void DAMAGEABLE::UpdateStatus()
{
    const float ballistic = BallisticFraction();
    const float electronic = ElectronicFraction();
    // The node is highlighted when either fraction is at or below its threshold, and it stays
    // active only while the electronic fraction is above its threshold.
    const bool damaged = ballistic <= BallisticThreshold || electronic <= ElectronicThreshold;
    if (damaged != Highlighted)
        SetHighlight(damaged);
    const bool operating = electronic > ElectronicThreshold;
    if (operating != Active)
        SetActive(operating);
    // Reaching zero in either measure kills the node, but only where that measure has a nonzero
    // maximum.
    if ((BallisticMax != 0.0f && ballistic <= 0.0f) || (ElectronicMax != 0.0f && electronic <= 0.0f))
        Kill();
}

void DAMAGEABLE::DeleteNextFrame()
{
    if (QNHOOKS::Node.ReleaseCollision)
        QNHOOKS::Node.ReleaseCollision(this);
    ScheduleOnce();
    // Setting Delete keeps the REMOVING step from running a second time.
    Delete = 1;
}

void DAMAGEABLE::Update()
{
    switch (Destroyed) {
    case DESTROYEDSTATE::INTACT:
        return;
    case DESTROYEDSTATE::KILLED:
        // The kill takes effect a frame later, and REMOVING then does its work once.
        Destroyed = DESTROYEDSTATE::REMOVING;
        return;
    case DESTROYEDSTATE::REMOVING:
        if (Delete)
            return;
        // The debris effect is made only under a view root; the notice and deletion happen either
        // way.
        if (QNNODE* site = FindAncestor(QNCF_LEVEL_VIEWROOT)) {
            const QNMATRIX at = GetWorldMatrix();
            auto* effect = new DESTRUCTION(site, Debris, &at);
            // Shown without touching the votes below: the debris waits dormant in its pool.
            effect->SetState(NODE_SHOWN, 0, false, false);
        }
        NotifyDestroyed();
        DeleteNextFrame();
        return;
    }
}
