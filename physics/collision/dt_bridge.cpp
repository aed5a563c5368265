// The bridge between collision and dynamics.
//
// Each step walks the space's pairs in batches of 50. Ended pairs lose their contact group;
// new pairs get their interaction (hello); every new and continuing pair whose models are
// not both frozen is intersected into the bridge's contact buffer and the contacts are copied
// into the pair's contact group, reusing the group's dynamics contacts in order and
// destroying the ones left over.
//
// Group bodies follow the pair's model order, so a contact normal (from model 2 towards
// model 1) is the dynamics normal from body 1 towards body 0. When model 1 has no body the
// bodies are swapped (the world becomes body 1) and the group's flip flag negates every
// normal. A group's key, -((key1 << 15) + key2) from the models' sort keys, orders the
// groups of a step deterministically.

#include "physics/collision/dt_bridge.h"

#include "physics/collision/collision_local.h"
#include "physics/collision/geometry.h"
#include "physics/collision/model.h"
#include "physics/dynamics/body.h"
#include "physics/dynamics/contact.h"
#include "physics/dynamics/me_memory.h"

#include <algorithm>
#include <functional>

namespace {

int PairIndex(int n, int a, int b)
{
    const int i = a < b ? a : b;
    const int j = a < b ? b : a;
    return j + n * i - i * (i + 1) / 2;
}

bool ValidMaterial(const McdDtBridge* bridge, int id)
{
    return id >= 0 && id < bridge->materialCount;
}

// A model's material id; ids outside the table fall back to the default material 0.
int MaterialOf(const McdDtBridge* bridge, McdModelID model)
{
    const std::uintptr_t word = McdModelGetData(model);
    return word < static_cast<std::uintptr_t>(bridge->materialCount) ? static_cast<int>(word) : 0;
}

void DropGroup(McdModelPair* pair)
{
    MdtConstraint* g = pair->contactGroup;
    if (!g)
        return;
    pair->contactGroup = nullptr;
    MdtConstraintDisable(g);
    MdtContactGroupDestroy(g);
}

// Destroys a group found in the world rather than through its pair: the pair forgets it.
void DestroyGroup(MdtConstraint* g)
{
    if (auto* pair = static_cast<McdModelPair*>(MdtContactGroupGetPair(g)))
        if (pair->contactGroup == g)
            pair->contactGroup = nullptr;
    MdtConstraintDisable(g);
    MdtContactGroupDestroy(g);
}

// Destroys every contact group of the body's world that names the body, enabled or not,
// found through the body's list of users. They go in rounds of up to 32, each round the
// groups that come first among the pool's handed-out entries at its start, in that order: so
// the records go back, and are handed out again, in the order the world has always had.
void DestroyGroupsOf(MdtBody* body)
{
    MdtWorld* world = body->world;
    if (!world)
        return;
    const MeFixedPool& pool = world->constraintPool;
    constexpr int Round = 32;
    for (;;) {
        MdtConstraint* found[Round];
        int entry[Round];
        int count = 0;
        for (const MdtBodyLink* link = body->users; link; link = link->next) {
            MdtConstraint* c = link->constraint;
            // A group that names the body twice is taken at its first side.
            if (c->type != MdtTypeContactGroup || c->world != world || (link == &c->bodyLink[1] && c->body[0] == body))
                continue;
            const int e = MeFixedPoolEntryOf(&pool, c);
            if (count == Round && e > entry[Round - 1])
                continue;
            int k = count < Round ? count++ : Round - 1;
            for (; k > 0 && entry[k - 1] > e; --k) {
                found[k] = found[k - 1];
                entry[k] = entry[k - 1];
            }
            found[k] = c;
            entry[k] = e;
        }
        for (int i = 0; i < count; ++i)
            DestroyGroup(found[i]);
        if (count < Round)
            return;
    }
}

void BodyDisabled(MdtBody* body)
{
    auto* model = static_cast<McdModelID>(body->model);
    if (model && McdModelGetSpace(model))
        McdSpaceFreezeModel(model);
}

void BodyEnabled(MdtBody* body)
{
    auto* model = static_cast<McdModelID>(body->model);
    if (model && McdModelGetSpace(model))
        McdSpaceUnfreezeModel(model);
}

void HelloGoodbye(McdPairContainer* c)
{
    for (int i = 0; i < c->endedCount; ++i)
        DropGroup(c->array[i]);
    McdGoodbyeEach(c);
    for (int i = c->newFirst; i < c->continuingFirst; ++i) {
        McdModelPair* pair = c->array[i];
        const McdGeometryID g1 = McdModelGetGeometry(pair->model1);
        const McdGeometryID g2 = McdModelGetGeometry(pair->model2);
        if (g1 && g2 && g1->type == g2->type &&
            McdModelGetSortKey(pair->model2) < McdModelGetSortKey(pair->model1)) {
            McdModel* t = pair->model1;
            pair->model1 = pair->model2;
            pair->model2 = t;
        }
        McdHello(pair);
    }
}

MdtConstraint* GroupFor(McdModelPair* pair, MdtWorld* world)
{
    if (pair->contactGroup)
        return pair->contactGroup;
    MdtBody* b1 = McdModelGetBody(pair->model1);
    MdtBody* b2 = McdModelGetBody(pair->model2);
    if (!b1 && !b2)
        return nullptr;
    MdtConstraint* g = MdtContactGroupCreate(world);
    if (!g)
        return nullptr;
    const int k1 = McdModelGetSortKey(pair->model1);
    const int k2 = McdModelGetSortKey(pair->model2);
    if (b1) {
        MdtConstraintSetBodies(g, b1, b2);
        MdtConstraintSetKey(g, -(k1 * 32768 + k2));
        MdtContactGroupSetFlip(g, 0);
    } else {
        MdtConstraintSetBodies(g, b2, nullptr);
        MdtConstraintSetKey(g, -(k2 * 32768 + k1));
        MdtContactGroupSetFlip(g, 1);
    }
    MdtContactGroupSetPair(g, pair);
    pair->contactGroup = g;
    return g;
}

void CollidePair(McdDtBridge* bridge, McdModelPair* pair, MdtWorld* world)
{
    if (McdSpaceModelIsFrozen(pair->model1) && McdSpaceModelIsFrozen(pair->model2))
        return;
    const int a = MaterialOf(bridge, pair->model1);
    const int b = MaterialOf(bridge, pair->model2);
    McdDtMaterialPair* material = McdDtBridgeGetMaterialPair(bridge, a, b);

    McdIntersectResult result;
    result.contacts = bridge->contacts;
    result.contactMaxCount = bridge->maxContacts;
    McdIntersect(pair, &result);
    if (result.contactCount > bridge->maxContacts)
        result.contactCount = bridge->maxContacts;
    if (result.touch && material->touchCallback)
        material->touchCallback(&result);

    MdtConstraint* g = GroupFor(pair, world);
    if (!g)
        return;
    const int flip = MdtContactGroupGetFlip(g);
    MdtConstraint* c = MdtContactGroupGetFirst(g);
    for (int i = 0; i < result.contactCount; ++i) {
        if (!c) {
            c = MdtContactGroupCreateContact(g);
            if (!c)
                continue;
        }
        McdContact& cc = result.contacts[i];
        MdtContactSetFromCollision(&material->params, cc.position, cc.normal, cc.separation, c, flip);
        if (material->contactCallback && material->contactCallback(&result, &cc, c) == 0)
            continue;  // rejected: the same dynamics contact takes the next one
        c = MdtContactGetNext(g, c);
    }
    while (c) {
        MdtConstraint* next = MdtContactGetNext(g, c);
        MdtContactGroupDestroyContact(g, c);
        c = next;
    }
    if (material->pairCallback && material->pairCallback(&result, g) == 0) {
        while (MdtConstraint* k = MdtContactGroupGetFirst(g))
            MdtContactGroupDestroyContact(g, k);
    }
    if (MdtContactGroupGetCount(g) > 0) {
        if (!MdtConstraintIsEnabled(g))
            MdtConstraintEnable(g);
    } else if (MdtConstraintIsEnabled(g)) {
        MdtConstraintDisable(g);
    }
}

// The same order found without scratch memory: the pool's entries are scanned from the start
// after every group destroyed, since returns reorder them.
int DestroyContactGroupsByScans(MdtWorld* world)
{
    int destroyed = 0;
    MeFixedPool& pool = world->constraintPool;
    for (int i = 0; i < pool.used;) {
        auto* g = static_cast<MdtConstraint*>(pool.freeList[i]);
        if (g->type != MdtTypeContactGroup) {
            ++i;
            continue;
        }
        DestroyGroup(g);
        ++destroyed;
        i = 0;
    }
    return destroyed;
}

int Update(McdDtBridge* bridge, McdSpaceID space, MdtWorld* world, bool collide)
{
    McdSpaceEndChanges(space);
    McdSpacePairIterator it;
    McdSpacePairIteratorInit(space, &it);
    int more = 1;
    while (more) {
        McdPairContainerInit(&bridge->container, bridge->pairs, kMcdDtBatchPairs);
        more = McdSpaceGetPairs(space, &it, &bridge->container);
        HelloGoodbye(&bridge->container);
        if (!collide)
            continue;
        const McdPairContainer& c = bridge->container;
        for (int i = c.newFirst; i < c.continuingEnd; ++i)
            CollidePair(bridge, c.array[i], world);
    }
    return McdSpaceBeginChanges(space);
}

}  // namespace

McdDtBridgeID McdDtBridgeCreate(int materialCount)
{
    if (materialCount < 1 || materialCount > 4096)
        return nullptr;
    McdDtBridge* bridge = McdNew<McdDtBridge>();
    if (!bridge)
        return nullptr;
    const int records = materialCount * (materialCount + 1) / 2;
    bridge->table = McdNewArray<McdDtMaterialPair>(static_cast<std::size_t>(records));
    if (!bridge->table) {
        McdDelete(bridge);
        return nullptr;
    }
    for (int i = 0; i < records; ++i)
        MdtContactParamsReset(&bridge->table[i].params);
    bridge->materialCount = materialCount;
    bridge->nextMaterial = 1;
    McdPairContainerInit(&bridge->container, bridge->pairs, kMcdDtBatchPairs);
    return bridge;
}

void McdDtBridgeDestroy(McdDtBridgeID bridge)
{
    if (!bridge)
        return;
    McdDeleteArray(bridge->table);
    McdDelete(bridge);
}

int McdDtBridgeGetNewMaterial(McdDtBridgeID bridge)
{
    if (bridge->nextMaterial >= bridge->materialCount)
        return -1;
    return bridge->nextMaterial++;
}

McdDtMaterialPair* McdDtBridgeGetMaterialPair(McdDtBridgeID bridge, int a, int b)
{
    if (!bridge || !ValidMaterial(bridge, a) || !ValidMaterial(bridge, b))
        return nullptr;
    return &bridge->table[PairIndex(bridge->materialCount, a, b)];
}

MdtContactParams* McdDtBridgeGetContactParams(McdDtBridgeID bridge, int a, int b)
{
    McdDtMaterialPair* m = McdDtBridgeGetMaterialPair(bridge, a, b);
    return m ? &m->params : nullptr;
}

McdDtContactCallback McdDtBridgeGetContactCallback(McdDtBridgeID bridge, int a, int b)
{
    McdDtMaterialPair* m = McdDtBridgeGetMaterialPair(bridge, a, b);
    return m ? m->contactCallback : nullptr;
}

McdDtPairCallback McdDtBridgeGetPairCallback(McdDtBridgeID bridge, int a, int b)
{
    McdDtMaterialPair* m = McdDtBridgeGetMaterialPair(bridge, a, b);
    return m ? m->pairCallback : nullptr;
}

McdDtTouchCallback McdDtBridgeGetTouchCallback(McdDtBridgeID bridge, int a, int b)
{
    McdDtMaterialPair* m = McdDtBridgeGetMaterialPair(bridge, a, b);
    return m ? m->touchCallback : nullptr;
}

void McdDtBridgeSetContactCallback(McdDtBridgeID bridge, int a, int b, McdDtContactCallback callback)
{
    if (McdDtMaterialPair* m = McdDtBridgeGetMaterialPair(bridge, a, b))
        m->contactCallback = callback;
}

void McdDtBridgeSetPairCallback(McdDtBridgeID bridge, int a, int b, McdDtPairCallback callback)
{
    if (McdDtMaterialPair* m = McdDtBridgeGetMaterialPair(bridge, a, b))
        m->pairCallback = callback;
}

void McdDtBridgeSetTouchCallback(McdDtBridgeID bridge, int a, int b, McdDtTouchCallback callback)
{
    if (McdDtMaterialPair* m = McdDtBridgeGetMaterialPair(bridge, a, b))
        m->touchCallback = callback;
}

void McdDtBridgeSetBodyHooks(MdtWorld* world)
{
    MdtWorldSetBodyHooks(world, BodyEnabled, BodyDisabled);
}

int McdDtBridgeDestroyContactGroups(MdtWorld* world)
{
    if (!world)
        return 0;
    MeFixedPool& pool = world->constraintPool;
    const int n = pool.used;
    if (n == 0)
        return 0;
    // The groups go one by one, each time the one at the lowest handed-out entry of the pool,
    // so that the records go back (and are handed out again) in the order the world has always
    // had. A min-heap holds every entry that holds a group. A record that goes back hands its
    // entry to the last one in use, so the only entries whose records change are those the
    // returned records held, the group's and its contacts' (noted before it goes), and those
    // left at the end: the former join the heap when they receive a group, the latter are no
    // longer handed out and are passed over.
    void* scratch = MeMemoryAPI.create(static_cast<std::size_t>(n) * 2 * sizeof(int));
    if (!scratch)
        return DestroyContactGroupsByScans(world);
    int* heap = static_cast<int*>(scratch);
    int* returned = heap + n;
    int size = 0;
    for (int i = 0; i < n; ++i)
        if (static_cast<MdtConstraint*>(pool.freeList[i])->type == MdtTypeContactGroup)
            heap[size++] = i;  // ascending: already a min-heap
    const auto later = std::greater<int>();
    int destroyed = 0;
    while (size > 0) {
        std::pop_heap(heap, heap + size, later);
        const int e = heap[--size];
        if (e >= pool.used)
            continue;
        auto* g = static_cast<MdtConstraint*>(pool.freeList[e]);
        int count = 0;
        returned[count++] = e;
        for (MdtConstraint* k = MdtContactGroupGetFirst(g); k && count < n; k = MdtContactGetNext(g, k))
            returned[count++] = MeFixedPoolEntryOf(&pool, k);
        DestroyGroup(g);
        ++destroyed;
        for (int i = 0; i < count; ++i) {
            const int r = returned[i];
            if (r >= 0 && r < pool.used && static_cast<MdtConstraint*>(pool.freeList[r])->type == MdtTypeContactGroup) {
                heap[size++] = r;
                std::push_heap(heap, heap + size, later);
            }
        }
    }
    MeMemoryAPI.destroy(scratch);
    return destroyed;
}

void McdModelSetBody(McdModelID model, MdtBody* body)
{
    MdtBody* old = model->body;
    if (old)
        DestroyGroupsOf(old);
    if (old && old != body && old->model == model)
        old->model = nullptr;
    if (body) {
        body->model = model;
        McdModelSetTransformPtr(model, body->transform);
        model->linearVelocity = MdtBodyGetLinearVelocityPtr(body);
        model->angularVelocity = MdtBodyGetAngularVelocityPtr(body);
        model->body = body;
        return;
    }
    if (!old)
        return;
    if (McdModelGetTransformPtr(model) == old->transform)
        McdModelSetTransformPtr(model, nullptr);
    if (model->linearVelocity == MdtBodyGetLinearVelocityPtr(old))
        model->linearVelocity = nullptr;
    if (model->angularVelocity == MdtBodyGetAngularVelocityPtr(old))
        model->angularVelocity = nullptr;
    model->body = nullptr;
}

int McdSpaceUpdateAndHelloGoodbye(McdDtBridgeID bridge, McdSpaceID space, MdtWorld* world)
{
    return Update(bridge, space, world, false);
}

int McdSpaceUpdateAndCollide(McdDtBridgeID bridge, McdSpaceID space, MdtWorld* world)
{
    return Update(bridge, space, world, true);
}
