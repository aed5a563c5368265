/*
 * Handles the type-independent part of constraints drawn from a world's pool: creation, reset,
 * destruction, enabling and binding to bodies. Each side keeps a link in its body's users list,
 * changed only through SetSide, so that destroying a body finds every constraint naming it.
 * Enabling also inserts the constraint into the world's enabled set and into each present body's
 * constraint tree, and disabling reverses both. Body and axis setting dispatch through per-type
 * function pointers whose defaults live here, and attachment frames hold points and axes in each
 * body's centre-of-mass frame, converted from world by MdtConvertPosition and MdtConvertVector.
 */
#include "physics/dynamics/constraint.h"

#include "physics/dynamics/body.h"
#include "physics/dynamics/contact.h"
#include "physics/dynamics/me_math.h"
#include "physics/dynamics/me_message.h"
#include "physics/dynamics/world.h"

#include <cmath>
#include <cstring>

namespace {

// Side i of the constraint leaves the list of its present body and joins that of `body`.
void SetSide(MdtConstraint* c, int i, MdtBody* body)
{
    MdtBodyLink& link = c->bodyLink[i];
    if (MdtBody* old = c->body[i]) {
        // A link with no previous is the head of the old body's list, so the head pointer moves to
        // the next link instead.
        if (link.previous)
            link.previous->next = link.next;
        else
            old->users = link.next;
        if (link.next)
            link.next->previous = link.previous;
    }
    // The link is pushed at the head of the new body's list; a null body leaves it detached with
    // null neighbours.
    c->body[i] = body;
    link.constraint = c;
    link.previous = nullptr;
    link.next = nullptr;
    if (body) {
        link.next = body->users;
        if (body->users)
            body->users->previous = &link;
        body->users = &link;
    }
}

}  // namespace

MdtConstraint* MdtConstraintCreate(MdtWorld* world)
{
    MdtConstraint* c = static_cast<MdtConstraint*>(MeFixedPoolGet(&world->constraintPool));
    if (!c) {
        MeWarning(0, "MdtConstraintCreate: all %d constraints of the world are in use.\n", world->constraintPool.count);
        return nullptr;
    }
    // The record is cleared before defaults go in, so body pointers start null and the first
    // SetSide finds no old body to unlink from.
    std::memset(static_cast<void*>(c), 0, sizeof(MdtConstraint));
    c->world = world;
    c->setBodies = MdtConstraintDefaultSetBodies;
    c->setAxis = MdtConstraintDefaultSetAxis;
    // type stays -1 until the type's creator sets it; MdtConstraintDestroy restores -1 on freeing.
    c->type = -1;
    MdtConstraintReset(c);
    return c;
}

void MdtConstraintDestroy(MdtConstraint* c)
{
    if (!c)
        return;
    // A contact leaves its group first, and a group takes its contacts with it, so no list
    // keeps a record that went back to the pool.
    if (c->type == MdtTypeContact && c->contact.group)
        MdtContactGroupRemove(c->contact.group, c);
    if (c->type == MdtTypeContactGroup) {
        for (MdtConstraint* k = c->group.first; k;) {
            // next is read before the recursive destroy frees k, and clearing k's group keeps that
            // call from removing k from this group while the loop walks it.
            MdtConstraint* next = k->contact.next;
            k->contact.group = nullptr;
            MdtConstraintDestroy(k);
            k = next;
        }
        c->group.first = c->group.last = nullptr;
        c->group.count = 0;
    }
    // Disabling needs the body pointers to find the body trees, so it runs before SetSide clears
    // them.
    MdtConstraintDisable(c);
    SetSide(c, 0, nullptr);
    SetSide(c, 1, nullptr);
    c->type = -1;
    MeFixedPoolPut(&c->world->constraintPool, c);
}

void MdtConstraintReset(MdtConstraint* c)
{
    c->bodyIndex[0] = c->bodyIndex[1] = -1;
    c->flags = 0;
    std::memset(c->force, 0, sizeof c->force);
    MeMatrix4TMMakeIdentity(c->attach[0]);
    MeMatrix4TMMakeIdentity(c->attach[1]);
    // Nodes take the current key and point back at the constraint.
    MeRBTreeNodeInit(&c->worldNode, c->key);
    MeRBTreeNodeInit(&c->bodyNode[0], c->key);
    MeRBTreeNodeInit(&c->bodyNode[1], c->key);
    c->worldNode.data = c->bodyNode[0].data = c->bodyNode[1].data = c;
}

void MdtConstraintEnable(MdtConstraint* c)
{
    if (c->flags & MdtConstraintFlagEnabled)
        return;
    // A constraint whose body was destroyed stays out until MdtConstraintSetBodies clears the
    // mark.
    if (c->flags & MdtConstraintFlagBodyLost) {
        MeWarning(0, "MdtConstraintEnable: a body of this constraint was destroyed; it stays disabled until its "
                     "bodies are set again.\n");
        return;
    }
    // With no first body nothing is done; the warning appears only when a second body is set
    // alone.
    if (!c->body[0]) {
        if (c->body[1])
            MeWarning(0, "MdtConstraintEnable: a constraint needs its first body; it stays disabled.\n");
        return;
    }
    MdtWorld* world = c->world;
    c->flags |= MdtConstraintFlagEnabled;
    // Nodes are reinitialised with the current key, since the last disable removed them.
    MeRBTreeNodeInit(&c->worldNode, c->key);
    MeRBTreeInsert(&world->enabledConstraintTree, &c->worldNode, c->key);
    ++world->nEnabledConstraints;
    for (int i = 0; i < 2; ++i) {
        if (c->body[i]) {
            MeRBTreeNodeInit(&c->bodyNode[i], c->key);
            MeRBTreeInsert(&c->body[i]->constraintTree, &c->bodyNode[i], c->key);
        }
    }
}

void MdtConstraintDisable(MdtConstraint* c)
{
    if (!(c->flags & MdtConstraintFlagEnabled))
        return;
    MdtWorld* world = c->world;
    c->flags &= ~MdtConstraintFlagEnabled;
    MeRBTreeRemove(&world->enabledConstraintTree, &c->worldNode);
    --world->nEnabledConstraints;
    for (int i = 0; i < 2; ++i)
        if (c->body[i] && MeRBTreeNodeIsLinked(&c->bodyNode[i]))
            MeRBTreeRemove(&c->body[i]->constraintTree, &c->bodyNode[i]);
}

int MdtConstraintIsEnabled(const MdtConstraint* c) { return (c->flags & MdtConstraintFlagEnabled) ? 1 : 0; }

void MdtConstraintSetBodies(MdtConstraint* c, MdtBody* body0, MdtBody* body1)
{
    c->setBodies(c, body0, body1);
    // The mark clears only while disabled, the same condition under which the default setter
    // accepts new bodies.
    if (!(c->flags & MdtConstraintFlagEnabled))
        c->flags &= ~MdtConstraintFlagBodyLost;
}

void MdtConstraintRebindBodies(MdtConstraint* c, MdtBody* body0, MdtBody* body1)
{
    if (c->flags & MdtConstraintFlagEnabled)
        return;
    MdtBody* const next[2] = {body0, body1};
    for (int i = 0; i < 2; ++i) {
        const MdtBody* from = c->body[i];
        const MdtBody* to = next[i];
        // A side whose body is unchanged keeps its stored values.
        if (from == to)
            continue;
        // Stored values go through the old body's centre-of-mass frame to world (null: already
        // world), then into the new body's frame. Example: with no rotation, old body at (5, 0, 0)
        // and new body at (2, 0, 0), attachment point (1, 0, 0) becomes (4, 0, 0).
        const MeReal(*frame)[4] = from ? from->comTM : nullptr;
        auto point = [&](MeReal* p) { MeReal q[3]; MdtConvertPosition(frame, p, to, q); MeVector3Copy(p, q); };
        auto axis = [&](MeReal* v) { MeReal q[3]; MdtConvertVector(frame, v, to, q); MeVector3Copy(v, q); };
        // Rows 0-2 of the attachment frame are directions and row 3 a point, so they take
        // different conversions.
        for (int row = 0; row < 3; ++row)
            axis(c->attach[i][row]);
        point(c->attach[i][3]);
        // Each per-type field moves with the side whose frame holds it: type 3 keeps its anchor
        // and two axes on side 0 and axisC on side 1, and type 11 keeps its axes on side 1.
        switch (c->type) {
        case MdtTypeBallJoint:
            point(i == 0 ? c->ball.anchor0 : c->ball.anchor1);
            break;
        case MdtTypeJointType10:
            point(i == 0 ? c->type10.anchor0 : c->type10.anchor1);
            break;
        case MdtTypeUniversal:
            point(i == 0 ? c->universal.anchor0 : c->universal.anchor1);
            axis(i == 0 ? c->universal.axis1 : c->universal.axis2);
            break;
        case MdtTypeJointType3:
            if (i == 0) {
                point(c->type3.anchor0);
                axis(c->type3.axisA);
                axis(c->type3.axisB);
            } else {
                axis(c->type3.axisC);
            }
            break;
        case MdtTypeJointType11:
            point(i == 0 ? c->type11.anchor0 : c->type11.anchor1);
            if (i == 1) {
                axis(c->type11.axis);
                axis(c->type11.perpendicular);
            }
            break;
        case MdtTypeDistance:
            point(i == 0 ? c->distance.anchor0 : c->distance.anchor1);
            break;
        default:
            break;
        }
    }
    // The change goes through MdtConstraintSetBodies so the type's setter runs and the BodyLost
    // mark is cleared.
    MdtConstraintSetBodies(c, body0, body1);
}

void MdtConstraintDefaultSetBodies(MdtConstraint* c, MdtBody* body0, MdtBody* body1)
{
    if (c->flags & MdtConstraintFlagEnabled)
        return;
    // Ignored while enabled, since the trees hold nodes for the current bodies.
    SetSide(c, 0, body0);
    SetSide(c, 1, body1);
}

void MdtConstraintLoseBody(MdtConstraint* c, const MdtBody* body)
{
    // Disabling first removes the constraint from the dying body's tree while that pointer is
    // still valid.
    MdtConstraintDisable(c);
    for (int i = 0; i < 2; ++i)
        if (c->body[i] == body)
            SetSide(c, i, nullptr);
    c->flags |= MdtConstraintFlagBodyLost;
}

// Any nonzero which selects body 1.
MdtBody* MdtConstraintGetBody(const MdtConstraint* c, int which) { return c->body[which ? 1 : 0]; }

void MdtConstraintGetForce(const MdtConstraint* c, int which, MeReal out[3])
{
    MeVector3Copy(out, c->force[which ? 1 : 0]);
}

void MdtConstraintGetTorque(const MdtConstraint* c, int which, MeReal out[3])
{
    // Rows 2 and 3 of force hold the torques.
    MeVector3Copy(out, c->force[which ? 3 : 2]);
}

void MdtConstraintSetKey(MdtConstraint* c, int key)
{
    // Keys order the entries in the trees, so the key changes only while no node is linked.
    if (c->flags & MdtConstraintFlagEnabled)
        return;
    c->key = key;
    c->worldNode.key = c->bodyNode[0].key = c->bodyNode[1].key = key;
}

void MdtConstraintSetBodyPosition(MdtConstraint* c, int which, MeReal x, MeReal y, MeReal z)
{
    const int i = which ? 1 : 0;
    const MeReal p[3] = {x, y, z};
    // A null body leaves the point in world coordinates.
    MdtConvertPosition(nullptr, p, c->body[i], c->attach[i][3]);
}

void MdtConstraintSetPosition(MdtConstraint* c, MeReal x, MeReal y, MeReal z)
{
    // One world point is stored in each body's own frame.
    MdtConstraintSetBodyPosition(c, 0, x, y, z);
    MdtConstraintSetBodyPosition(c, 1, x, y, z);
}

void MdtConstraintSetAxis(MdtConstraint* c, MeReal x, MeReal y, MeReal z) { c->setAxis(c, x, y, z); }

void MdtPlaneSpace(const MeReal a[3], MeReal p[3], MeReal q[3])
{
    // The pair with the larger of |a0| and |a1| is used so that s stays away from zero. Example: a
    // (0, 0, 1) takes the second branch with s 1, giving p (0, -1, 0) and q (1, 0, 0).
    if (std::fabs(a[1]) < std::fabs(a[0])) {
        MeReal s = std::sqrt(a[0] * a[0] + a[2] * a[2]);
        MeVector3Set(p, a[2] / s, 0, -a[0] / s);
    } else {
        MeReal s = std::sqrt(a[1] * a[1] + a[2] * a[2]);
        MeVector3Set(p, 0, -a[2] / s, a[1] / s);
    }
    MeVector3Cross(q, a, p);
}

void MdtConstraintDefaultSetAxis(MdtConstraint* c, MeReal x, MeReal y, MeReal z)
{
    MeReal a[3] = {x, y, z};
    MeReal lengthSqr = MeVector3MagnitudeSqr(a);
    // Zero or non-finite length falls back to (1, 0, 0); a squared length within 0.001 of 1 is
    // kept as given. Example: (0, 0, 2) has squared length 4 and is normalised to (0, 0, 1).
    if (lengthSqr == 0 || !std::isfinite(lengthSqr))
        MeVector3Set(a, 1, 0, 0);
    else if (std::fabs(lengthSqr - 1) > 0.001f)
        MeVector3Normalize(a);
    MeReal p[3], q[3];
    MdtPlaneSpace(a, p, q);
    // The same world axes are stored in each body's frame, in world coordinates for an absent
    // side.
    for (int i = 0; i < 2; ++i) {
        MdtConvertVector(nullptr, a, c->body[i], c->attach[i][0]);
        MdtConvertVector(nullptr, p, c->body[i], c->attach[i][1]);
        MdtConvertVector(nullptr, q, c->body[i], c->attach[i][2]);
    }
}
