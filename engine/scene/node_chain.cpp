/*
 * Implements the engine levels between QNNODE and GAMENODE: their constructors, destructors,
 * per-frame work and state changes. Each level hands its feature to an entry of QNHOOKS::Node and
 * calls it only when that entry is registered. Most UpdateInstance and ApplyState overrides do
 * their own level's work first and then call the level above, but only while a weak handle to the
 * node is still set; hooks and game code may destroy the node midway, and the chain then stops.
 * Contact records are made and refreshed by ReportContact during the physics step, and AgeContacts
 * ends and removes them each frame. GAMENODE adds the four votes that QNNODE's state rule reads.
 */
#include "engine/scene/node_chain.h"

#include "engine/render/qnlight.h"
#include "engine/render/qnmaterial.h"
#include "engine/render/qnviewport.h"
#include "engine/scene/node_slots.h"
#include "engine/scene/resources.h"
#include "engine/scene/scene_hooks.h"
#include "engine/scene/view.h"

// ---- body ----------------------------------------------------------------------------------

QNBODYNODE::QNBODYNODE(QNNODE* parent, const char* name, std::int32_t kind,
                       std::uint32_t classFlags, std::uint32_t userFlags, std::int32_t bodyMode,
                       const QNMATRIX* transform, QNVIEW* rootOf)
    : QNNODE(parent, name, kind, classFlags, userFlags, rootOf), BodyMode(bodyMode)
{
    // Runs after QNNODE has named the node and linked it under its parent and view, so the hook
    // sees a fully placed node. A null `transform` is passed on as it is.
    if (QNHOOKS::Node.CreateBody)
        QNHOOKS::Node.CreateBody(this, transform);
}

QNBODYNODE::~QNBODYNODE()
{
    // For collider nodes and below, the collider destructor runs first and has already deleted the
    // children before its collision model is released.
    DeleteChildren();
    if (QNHOOKS::Node.ReleaseBody)
        QNHOOKS::Node.ReleaseBody(this);
}

void QNBODYNODE::RehomeFeatures()
{
    // Every body record moves: a dynamic body and a model riding on an ancestor alike.
    if (Body && QNHOOKS::Node.RehomeBody)
        QNHOOKS::Node.RehomeBody(this);
}

// ---- joint ---------------------------------------------------------------------------------

QNJOINTNODE::QNJOINTNODE(QNNODE* parent, const char* name, std::int32_t kind,
                         std::uint32_t classFlags, std::uint32_t userFlags, std::int32_t bodyMode,
                         const QNMATRIX* transform, QNVIEW* rootOf)
    : QNBODYNODE(parent, name, kind, classFlags, userFlags, bodyMode, transform, rootOf)
{
}

QNJOINTNODE::~QNJOINTNODE()
{
    DeleteChildren();
    if (QNHOOKS::Node.ReleaseJoint)
        QNHOOKS::Node.ReleaseJoint(this);
}

// This is also the first step of the collider's UpdateInstance, because the mesh, light, sound and
// instance levels reach it through QNCOLLIDERNODE.
void QNJOINTNODE::UpdateInstance()
{
    if (Joint && QNHOOKS::Node.DriveJoint)
        QNHOOKS::Node.DriveJoint(this);
}

// ---- collider and contacts -----------------------------------------------------------------

QNCOLLIDERNODE::QNCOLLIDERNODE(QNNODE* parent, const char* name, std::int32_t kind,
                               std::uint32_t classFlags, std::uint32_t userFlags,
                               std::int32_t bodyMode, const QNMATRIX* transform,
                               std::uint32_t collisionGroup, QNVIEW* rootOf)
    : QNJOINTNODE(parent, name, kind, classFlags, userFlags, bodyMode, transform, rootOf),
      CollisionGroupWord(collisionGroup), ContactsOn((classFlags & QNCF_NOCONTACT) ? 0 : 1)
{
    // Joins the update list so that UpdateInstance can age this node's contacts each frame. Ageing
    // also needs a collision model, which is set later.
    if (classFlags & QNCF_CONTACTS)
        EnableUpdate();
}

QNCOLLIDERNODE::~QNCOLLIDERNODE()
{
    DeleteChildren();
    // Contact records are deleted before the collision model is released, so no record outlives
    // the model that produced it.
    Contacts.DeleteChildren();
    if (QNHOOKS::Node.ReleaseCollision)
        QNHOOKS::Node.ReleaseCollision(this);
}

void QNCOLLIDERNODE::OnContact(QNNODE*, std::uint32_t, const float*, const float*)
{
}

void QNCOLLIDERNODE::ScheduleRemoval()
{
    // The Delete mark makes repeated calls harmless, for example one from each of several
    // OnContact calls in the same step.
    if (Delete)
        return;
    // Leaves the collision world at once, so the physics step reports no more touches for a node
    // that is only waiting to be destroyed.
    if (QNHOOKS::Node.ReleaseCollision)
        QNHOOKS::Node.ReleaseCollision(this);
    ScheduleOnce();
    Delete = 1;
}

QNCONTACT* QNCOLLIDERNODE::FindContact(const QNNODE* other) const
{
    // Linear scan of the contact list. A null `other` never matches, so the result is null for it.
    for (QNITEM* x = Contacts.FirstChild(); x; x = x->Next()) {
        auto* contact = static_cast<QNCONTACT*>(x);
        if (other && contact->Other.Is(other))
            return contact;
    }
    return nullptr;
}

void QNCOLLIDERNODE::ReportContact(QNNODE* other, const float* point, const float* normal)
{
    // Only nodes with class flag 16 keep contact records. A touch by a null partner is ignored.
    if (!(ClassFlags & QNCF_CONTACTS) || !other)
        return;
    // The partner's switch, set from class flag 32 at construction: a node that is never a
    // contact partner is not reported to the nodes it touches (it still hears of them).
    const auto* partner = dynamic_cast<const QNCOLLIDERNODE*>(other);
    // A collider partner is judged by its ContactsOn switch; any other node is judged by its class
    // flag 32.
    if (partner ? !partner->ContactsOn : (other->ClassFlags & QNCF_NOCONTACT) != 0)
        return;
    // The point and normal stay those of the first touch, and the ones passed now are dropped.
    if (QNCONTACT* contact = FindContact(other)) {
        contact->Timer.Restart();
        contact->Phase = QNCONTACT_TOUCHING;
        OnContact(other, QNCONTACT_TOUCHING, contact->Point, contact->Normal);
        return;
    }
    // A new record starts in phase 0 (QNCONTACT_BEGAN). A null point or normal is stored as zeros.
    auto* contact = new QNCONTACT;
    contact->Other = other;
    contact->Timer.Restart();
    for (int i = 0; i < 3; ++i) {
        contact->Point[i] = point ? point[i] : 0.0f;
        contact->Normal[i] = normal ? normal[i] : 0.0f;
    }
    Contacts.AddChild(contact);
    OnContact(other, QNCONTACT_BEGAN, contact->Point, contact->Normal);
}

void QNCOLLIDERNODE::AgeContacts()
{
    // OnContact is game code: it may delete contacts, other nodes or this node.
    QNWEAK<QNNODE> self(this);
    // QNCHILDWALK is used so that destroying the current record does not break the walk.
    for (QNCHILDWALK walk(&Contacts); QNITEM* x = walk.Advance();) {
        auto* contact = static_cast<QNCONTACT*>(x);
        QNNODE* other = contact->Other.Get();
        // An ended record lives exactly one more call. Example: the last touch is at t = 0; the
        // first call after t = 0.25 s sets phase 2 and reports it, and the next call destroys the
        // record.
        if (contact->Phase == QNCONTACT_ENDED || !other) {
            QNITEM::Destroy(contact);
            continue;
        }
        if (contact->Timer.Elapsed() > kContactTimeout) {
            contact->Phase = QNCONTACT_ENDED;
            // The point and normal are copied to locals because OnContact may destroy this record
            // and hand game code pointers into freed memory.
            float point[3] = {contact->Point[0], contact->Point[1], contact->Point[2]};
            float normal[3] = {contact->Normal[0], contact->Normal[1], contact->Normal[2]};
            OnContact(other, QNCONTACT_ENDED, point, normal);
            // If the node itself was destroyed, the walk stops, since the contact list went with
            // it.
            if (!self)
                return;
        }
    }
}

void QNCOLLIDERNODE::UpdateInstance()
{
    QNWEAK<QNNODE> self(this);
    QNJOINTNODE::UpdateInstance();
    // The joint hook may destroy the node, so the weak handle is checked before the contacts are
    // touched.
    if (self && Model && (ClassFlags & QNCF_CONTACTS))
        AgeContacts();
}

// The last of the level features in a state change, because the mesh, light and sound levels call
// it after their own work.
void QNCOLLIDERNODE::ApplyState(std::int32_t oldState, std::int32_t newState)
{
    if (QNHOOKS::Node.CollisionState)
        QNHOOKS::Node.CollisionState(this, oldState, newState);
}

// ---- material and mesh ---------------------------------------------------------------------

QNMATERIALNODE::QNMATERIALNODE(QNNODE* parent, const char* name, std::int32_t kind,
                               std::uint32_t classFlags, std::uint32_t userFlags,
                               std::int32_t bodyMode, const QNMATRIX* transform,
                               std::uint32_t collisionGroup, QNVIEW* rootOf)
    : QNCOLLIDERNODE(parent, name, kind, classFlags, userFlags, bodyMode, transform,
                     collisionGroup, rootOf),
      Material(&QNRESOURCES::DefaultMaterial()), Stages(new QNTEXTURESTAGES)
{
}

QNMATERIALNODE::~QNMATERIALNODE()
{
    // Textures are cleared while the Stages block is still allocated; only then is the block
    // freed.
    ReleaseColours();
    ReleaseMaterial();
    ClearTextures();
    delete Stages;
    Stages = nullptr;
}

QNMESHNODE::QNMESHNODE(QNNODE* parent, const char* name, std::int32_t kind,
                       std::uint32_t classFlags, std::uint32_t userFlags, std::int32_t bodyMode,
                       const QNMATRIX* transform, std::uint32_t collisionGroup, QNVIEW* rootOf)
    : QNMATERIALNODE(parent, name, kind, classFlags, userFlags, bodyMode, transform,
                     collisionGroup, rootOf)
{
}

QNMESHNODE::~QNMESHNODE()
{
    ReleaseMesh();
}

bool QNMESHNODE::CanDetach(std::int32_t)
{
    return true;
}

// The mesh work runs before the collision work, so that it ends the order sound, light, mesh,
// collision.
void QNMESHNODE::ApplyState(std::int32_t oldState, std::int32_t newState)
{
    QNWEAK<QNNODE> self(this);
    ApplyMeshState(oldState, newState);
    if (self)
        QNMATERIALNODE::ApplyState(oldState, newState);
}

// ---- light and sound -----------------------------------------------------------------------

QNLIGHTNODE::QNLIGHTNODE(QNNODE* parent, const char* name, std::int32_t kind,
                         std::uint32_t classFlags, std::uint32_t userFlags, std::int32_t bodyMode,
                         const QNMATRIX* transform, std::uint32_t collisionGroup, QNVIEW* rootOf)
    : QNMESHNODE(parent, name, kind, classFlags, userFlags, bodyMode, transform, collisionGroup,
                 rootOf),
      Light(new QNLIGHT)
{
    // A new light starts as a directional light with the values (1, 1, 1), set from a
    // default-constructed matrix.
    Light->SetDirectional(1, 1, 1);
    Light->SetFromMatrix(QNMATRIX());
}

QNLIGHTNODE::~QNLIGHTNODE()
{
    // The light is released before its record is deleted.
    ReleaseLight();
    delete Light;
    Light = nullptr;
}

// Light, then the collider's work. QNMESHNODE does not override this, so the call reaches
// QNCOLLIDERNODE's version.
void QNLIGHTNODE::UpdateInstance()
{
    QNWEAK<QNNODE> self(this);
    if (Light)
        UpdateLight();
    if (self)
        QNMESHNODE::UpdateInstance();
}

void QNLIGHTNODE::ApplyState(std::int32_t oldState, std::int32_t newState)
{
    QNWEAK<QNNODE> self(this);
    if (Light)
        ApplyLightState(oldState, newState);
    if (self)
        QNMESHNODE::ApplyState(oldState, newState);
}

QNSOUNDNODE::QNSOUNDNODE(QNNODE* parent, const char* name, std::int32_t kind,
                         std::uint32_t classFlags, std::uint32_t userFlags, std::int32_t bodyMode,
                         const QNMATRIX* transform, std::uint32_t collisionGroup, QNVIEW* rootOf)
    : QNLIGHTNODE(parent, name, kind, classFlags, userFlags, bodyMode, transform, collisionGroup,
                  rootOf)
{
}

QNSOUNDNODE::~QNSOUNDNODE()
{
    ReleaseSoundSlot();
}

void QNSOUNDNODE::UpdateInstance()
{
    QNWEAK<QNNODE> self(this);
    // Sound comes before light, so it runs first among the levels below the render instance.
    UpdateSound();
    if (self)
        QNLIGHTNODE::UpdateInstance();
}

void QNSOUNDNODE::ApplyState(std::int32_t oldState, std::int32_t newState)
{
    QNWEAK<QNNODE> self(this);
    ApplySoundState(oldState, newState);
    if (self)
        QNLIGHTNODE::ApplyState(oldState, newState);
}

// ---- bounds, instance, physics -------------------------------------------------------------

QNBOUNDSNODE::QNBOUNDSNODE(QNNODE* parent, const char* name, std::int32_t kind,
                           std::uint32_t classFlags, std::uint32_t userFlags,
                           std::int32_t bodyMode, const QNMATRIX* transform,
                           std::uint32_t collisionGroup, QNVIEW* rootOf)
    : QNSOUNDNODE(parent, name, kind, classFlags, userFlags, bodyMode, transform, collisionGroup,
                  rootOf)
{
}

QNBOUNDSNODE::~QNBOUNDSNODE()
{
    if (QNHOOKS::Node.ReleaseBounds)
        QNHOOKS::Node.ReleaseBounds(this);
}

QNINSTANCENODE::QNINSTANCENODE(QNNODE* parent, const char* name, std::int32_t kind,
                               std::uint32_t classFlags, std::uint32_t userFlags,
                               std::int32_t bodyMode, const QNMATRIX* transform,
                               std::uint32_t collisionGroup, QNVIEW* rootOf)
    : QNBOUNDSNODE(parent, name, kind, classFlags, userFlags, bodyMode, transform,
                   collisionGroup, rootOf)
{
    // The wire box needs per-frame updates, so the node joins the update list even when no hook is
    // registered to create the box.
    if (userFlags & QNUF_WIREBOX) {
        if (QNHOOKS::Node.CreateWireBox)
            QNHOOKS::Node.CreateWireBox(this);
        EnableUpdate();
    }
}

QNINSTANCENODE::~QNINSTANCENODE()
{
    if (QNHOOKS::Node.ReleaseInstance)
        QNHOOKS::Node.ReleaseInstance(this);
}

void QNINSTANCENODE::UpdateInstance()
{
    QNWEAK<QNNODE> self(this);
    // An instance without a transform callback draws the matrix it holds: keep it current.
    if (Instance && !Instance->Transform)
        Instance->World = NodeWorldMatrix(this);
    if (QNHOOKS::Node.UpdateInstance)
        QNHOOKS::Node.UpdateInstance(this);
    if (self)
        QNBOUNDSNODE::UpdateInstance();
}

QNPHYSNODE::QNPHYSNODE(QNNODE* parent, const char* name, std::int32_t kind,
                       std::uint32_t classFlags, std::uint32_t userFlags, std::int32_t bodyMode,
                       const QNMATRIX* transform, std::uint32_t collisionGroup, QNVIEW* rootOf)
    : QNINSTANCENODE(parent, name, kind, classFlags, userFlags, bodyMode, transform,
                     collisionGroup, rootOf)
{
}

QNPHYSNODE::~QNPHYSNODE() = default;

// ---- game node -----------------------------------------------------------------------------

GAMENODE::GAMENODE(QNNODE* parent, const char* name, std::int32_t kind, std::uint32_t classFlags,
                   std::uint32_t userFlags, std::int32_t bodyMode, const QNMATRIX* transform,
                   std::uint32_t collisionGroup, QNVIEW* rootOf)
    : QNPHYSNODE(parent, name, kind, classFlags, userFlags, bodyMode, transform, collisionGroup,
                 rootOf)
{
    // Vote 0 set to 0 makes the smallest vote 0. That is below 2, so no ancestor is consulted and
    // the node stays dormant until vote 0 is raised. Example: votes {0, 3, 3, 3} give state 0.
    Votes[0] = 0;
    State = 0;
}

GAMENODE::~GAMENODE() = default;

void GAMENODE::OnStateChanged(std::int32_t, std::int32_t)
{
}

std::int32_t GAMENODE::Vote(std::int32_t vote) const
{
    // A vote index outside 0-3 reads as 3, which never lowers the smallest vote.
    return (vote >= 0 && vote < 4) ? Votes[vote] : 3;
}

void GAMENODE::NotifyStateChanged(std::int32_t oldState, std::int32_t newState)
{
    // Bridges QNNODE's protected notification to the public virtual that game classes override.
    OnStateChanged(oldState, newState);
}

void GAMENODE::StoreVote(std::int32_t state, std::int32_t vote)
{
    // A vote index outside 0-3 is ignored, and no vote changes.
    if (vote >= 0 && vote < 4)
        Votes[vote] = state;
}
