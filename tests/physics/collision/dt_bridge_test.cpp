#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "physics/collision/dt_bridge.h"
#include "physics/dynamics/body.h"
#include "physics/dynamics/contact.h"
#include "physics/dynamics/joints.h"
#include "physics/dynamics/me_memory.h"
#include "physics/dynamics/world_step.h"
#include "tests/physics/collision/collision_test_support.h"

using colltest::FrameworkTest;

namespace {

// A world, a space and a bridge set up the way the engine sets up a scene's physics.
class BridgeTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        world = MdtWorldCreate(128, 2048);
        ASSERT_NE(world, nullptr);
        MdtWorldSetGravity(world, 0, 0, -9.81f);
        MdtWorldSetGamma(world, 0.3f);
        space = McdAxisSortCreate(framework, 7, 256, 1024);
        ASSERT_NE(space, nullptr);
        bridge = McdDtBridgeCreate(3);
        ASSERT_NE(bridge, nullptr);
        McdDtBridgeSetBodyHooks(world);
        MdtContactParams* p = McdDtBridgeGetContactParams(bridge, 0, 0);
        MdtContactParamsSetType(p, 2);
        MdtContactParamsSetFriction(p, 1.0f);
        colltest::Identity(ground);
    }
    void TearDown() override
    {
        for (McdModelID m : models) {
            McdSpaceRemoveModel(m);
            MdtBody* b = McdModelGetBody(m);
            McdModelSetBody(m, nullptr);
            McdGeometryID g = McdModelGetGeometry(m);
            McdModelDestroy(m);
            McdGeometryDestroy(g);
            if (b)
                MdtBodyDestroy(b);
        }
        McdDtBridgeDestroy(bridge);
        McdSpaceDestroy(space);
        MdtWorldDestroy(world);
        FrameworkTest::TearDown();
    }

    McdModelID Add(McdGeometryID g, MdtBody* body, MeMatrix4Ptr transform)
    {
        McdModelID m = McdModelCreate(g);
        EXPECT_NE(m, nullptr);
        if (body)
            McdModelSetBody(m, body);
        else
            McdModelSetTransformPtr(m, transform);
        McdModelSetSortKey(m, static_cast<MeI16>(models.size()));
        McdSpaceInsertModel(space, m);
        models.push_back(m);
        return m;
    }
    MdtBody* Body(float x, float y, float z, float mass, const MeReal inertia[9])
    {
        MdtBody* b = MdtBodyCreate(world);
        MeMatrix4 tm;
        colltest::Identity(tm);
        tm[3][0] = x, tm[3][1] = y, tm[3][2] = z;
        MdtBodySetTransform(b, tm);
        MdtBodySetMass(b, mass);
        MdtBodySetInertiaTensor(b, inertia);
        MdtBodyEnable(b);
        return b;
    }
    McdModelID DropBox(float half, float x, float y, float z)
    {
        MeReal inertia[9];
        MdtMakeInertiaTensorBox(1, 2 * half, 2 * half, 2 * half, inertia);
        return Add(McdBoxCreate(framework, 2 * half, 2 * half, 2 * half), Body(x, y, z, 1, inertia), nullptr);
    }
    McdModelID DropSphere(float r, float x, float y, float z)
    {
        MeReal inertia[9];
        MdtMakeInertiaTensorSphere(1, r, inertia);
        return Add(McdSphereCreate(framework, r), Body(x, y, z, 1, inertia), nullptr);
    }
    McdModelID Floor() { return Add(McdPlaneCreate(framework), nullptr, ground); }

    void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            McdSpaceUpdate(space);
            McdSpaceUpdateAndCollide(bridge, space, world);
            MdtWorldStep(world, 1.0f / 60);
        }
    }
    static float Z(McdModelID m) { return McdModelGetTransformPtr(m)[3][2]; }

    MdtWorld* world = nullptr;
    McdSpaceID space = nullptr;
    McdDtBridgeID bridge = nullptr;
    MeMatrix4 ground;
    std::vector<McdModelID> models;
};

MdtConstraint* GroupOf(McdSpaceID space, McdModelID m)
{
    struct Find {
        McdModelID model;
        MdtConstraint* group;
    } find{m, nullptr};
    McdSpacePairHandlers h;
    h.continuing = [](McdModelPair* pair, void* data) {
        auto* f = static_cast<Find*>(data);
        if (pair->model1 == f->model || pair->model2 == f->model)
            f->group = pair->contactGroup;
    };
    h.added = h.continuing;
    McdSpaceEndChanges(space);
    McdSpaceReportPairs(space, &h, &find);
    McdSpaceBeginChanges(space);
    return find.group;
}

TEST_F(BridgeTest, MaterialTableIsSymmetricAndGuarded)
{
    EXPECT_EQ(McdDtBridgeGetContactParams(bridge, 2, 1), McdDtBridgeGetContactParams(bridge, 1, 2));
    std::vector<MdtContactParams*> all;
    for (int a = 0; a < 3; ++a)
        for (int b = a; b < 3; ++b)
            all.push_back(McdDtBridgeGetContactParams(bridge, a, b));
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j)
            EXPECT_NE(all[i], all[j]);
    EXPECT_EQ(McdDtBridgeGetContactParams(bridge, 3, 0), nullptr);
    EXPECT_EQ(McdDtBridgeGetContactParams(bridge, -1, 0), nullptr);
    McdDtBridgeSetPairCallback(bridge, -5, 7, [](McdIntersectResult*, MdtConstraint*) { return 0; });
    EXPECT_EQ(McdDtBridgeGetPairCallback(bridge, 0, 0), nullptr);
    EXPECT_EQ(McdDtBridgeGetNewMaterial(bridge), 1);
    EXPECT_EQ(McdDtBridgeGetNewMaterial(bridge), 2);
    EXPECT_EQ(McdDtBridgeGetNewMaterial(bridge), -1);
}

TEST_F(BridgeTest, BoxAndSphereComeToRestOnThePlane)
{
    Floor();
    McdModelID box = DropBox(0.5f, 0, 0, 1.0f);
    McdModelID ball = DropSphere(0.5f, 3, 0, 1.5f);
    // A material id far outside the table falls back to the default pair.
    McdModelSetData(ball, 1000);
    Step(120);
    MdtConstraint* g = GroupOf(space, box);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(MdtContactGroupGetCount(g), 4);
    EXPECT_TRUE(MdtConstraintIsEnabled(g));
    for (int i = 0; i < 300; ++i) {
        Step();
        ASSERT_NEAR(Z(box), 0.5f, 1e-3f) << i;
        ASSERT_NEAR(Z(ball), 0.5f, 2e-3f) << i;
    }
    EXPECT_EQ(MdtContactGroupGetCount(GroupOf(space, box)), 4);
}

TEST_F(BridgeTest, RestingBodyDisablesAndItsModelFreezes)
{
    MdtWorldSetAutoDisable(world, 1);
    Floor();
    McdModelID box = DropBox(0.5f, 0, 0, 0.6f);
    MdtBody* body = McdModelGetBody(box);
    EXPECT_FALSE(McdSpaceModelIsFrozen(box));
    int steps = 0;
    while (MdtBodyIsEnabled(body) && steps < 600) {
        Step();
        ++steps;
    }
    ASSERT_FALSE(MdtBodyIsEnabled(body)) << "never came to rest";
    EXPECT_TRUE(McdSpaceModelIsFrozen(box));
    EXPECT_NEAR(Z(box), 0.5f, 2e-3f);
    MdtBodyEnable(body);
    EXPECT_FALSE(McdSpaceModelIsFrozen(box));
}

TEST_F(BridgeTest, PairCallbackReturningZeroEmptiesTheGroup)
{
    Floor();
    McdModelID box = DropBox(0.5f, 0, 0, 0.49f);
    static int calls = 0;
    calls = 0;
    McdDtBridgeSetPairCallback(bridge, 0, 0, [](McdIntersectResult* r, MdtConstraint*) {
        ++calls;
        EXPECT_GT(r->contactCount, 0);
        return 0;
    });
    Step();
    EXPECT_EQ(calls, 1);
    MdtConstraint* g = GroupOf(space, box);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(MdtContactGroupGetCount(g), 0);
    EXPECT_FALSE(MdtConstraintIsEnabled(g));
    Step(30);
    EXPECT_LT(Z(box), 0.3f);  // nothing holds it up
}

TEST_F(BridgeTest, OnlyModelTwoWithABodyFlipsTheNormals)
{
    // A static box under a dropped one; the static box sorts first, so it is model 1 and
    // the group's first body is the dropped box's.
    MeMatrix4 base;
    colltest::Identity(base);
    McdModelID floor = Add(McdBoxCreate(framework, 10, 10, 1), nullptr, base);
    McdModelID box = DropBox(0.5f, 0, 0, 1.2f);
    McdModelSetSortKey(floor, 0);
    McdModelSetSortKey(box, 5);
    Step(150);
    MdtConstraint* g = GroupOf(space, box);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(MdtContactGroupGetFlip(g), 1);
    EXPECT_EQ(MdtConstraintGetBody(g, 0), McdModelGetBody(box));
    EXPECT_EQ(MdtConstraintGetBody(g, 1), nullptr);
    EXPECT_NEAR(Z(box), 1.0f, 2e-3f);
    MeReal n[3];
    MdtContactGetNormal(MdtContactGroupGetFirst(g), n);
    EXPECT_NEAR(n[2], 1, 1e-4f);  // from the world towards the box
}

TEST_F(BridgeTest, UnlinkingTheBodyDestroysItsGroups)
{
    Floor();
    McdModelID box = DropBox(0.5f, 0, 0, 0.49f);
    Step();
    MdtBody* body = McdModelGetBody(box);
    ASSERT_NE(GroupOf(space, box), nullptr);
    const int before = MdtWorldGetConstraintCount(world);
    EXPECT_GE(before, 5);  // the group and its four contacts
    McdModelSetBody(box, nullptr);
    EXPECT_EQ(MdtWorldGetConstraintCount(world), 0);
    EXPECT_EQ(GroupOf(space, box), nullptr);
    EXPECT_EQ(body->model, nullptr);
    EXPECT_EQ(McdModelGetTransformPtr(box), nullptr);
    EXPECT_EQ(box->linearVelocity, nullptr);
    // Two models without bodies make no group; the box model needs a transform again.
    MeMatrix4 still;
    colltest::Identity(still);
    still[3][2] = 0.49f;
    McdModelSetTransformPtr(box, still);
    Step();
    EXPECT_EQ(GroupOf(space, box), nullptr);
    EXPECT_EQ(MdtWorldGetConstraintCount(world), 0);
    McdModelSetBody(box, body);  // relink for the fixture's teardown
}

TEST_F(BridgeTest, UnlinkingABodyAfterAnOutOfOrderFreeDestroysItsGroupOnce)
{
    Floor();
    // Taken before the first box's contacts and returned after them: the next group reuses it.
    MdtConstraint* spare = MdtBallJointCreate(world);
    McdModelID box = DropBox(0.5f, 0, 0, 0.49f);
    Step();
    MdtConstraintDestroy(spare);
    McdModelID other = DropBox(0.5f, 3, 0, 0.49f);
    Step();
    MdtConstraint* g = GroupOf(space, other);
    ASSERT_NE(g, nullptr);
    const int live = MdtWorldGetConstraintCount(world) - 1 - MdtContactGroupGetCount(g);
    MdtBody* body = McdModelGetBody(other);
    McdModelSetBody(other, nullptr);
    EXPECT_EQ(MdtWorldGetConstraintCount(world), live);
    McdModelSetBody(other, body);
    // Every record has one owner: both boxes rest on their own groups.
    Step(60);
    EXPECT_NEAR(Z(box), 0.5f, 2e-3f);
    EXPECT_NEAR(Z(other), 0.5f, 2e-3f);
    ASSERT_NE(GroupOf(space, box), GroupOf(space, other));
    EXPECT_EQ(MdtWorldGetConstraintCount(world),
              2 + MdtContactGroupGetCount(GroupOf(space, box)) + MdtContactGroupGetCount(GroupOf(space, other)));
}

TEST_F(BridgeTest, MoreThanFiftyPairsInOneUpdate)
{
    Floor();
    std::vector<McdModelID> balls;
    for (int i = 0; i < 60; ++i)  // the fixture's framework has room for 64 models
        balls.push_back(DropSphere(0.4f, 1.0f * (i % 10), 1.0f * (i / 10), 0.39f));
    Step(60);
    int resting = 0;
    for (McdModelID b : balls) {
        MdtConstraint* g = GroupOf(space, b);
        if (g && MdtContactGroupGetCount(g) == 1 && std::fabs(Z(b) - 0.4f) < 2e-3f)
            ++resting;
    }
    EXPECT_EQ(resting, 60);
}

// The world's constraint pool as record slots, with the order in which contact groups have
// always been given back worked out on it by plain scans of the handed-out entries. Records
// are handed out again in the order returns leave them, so the pool after a call must match
// this model entry by entry, free entries included.
class PoolModel {
public:
    explicit PoolModel(const MdtWorld* w) : storage_(w->constraintPool.storage), stride_(w->constraintPool.stride)
    {
        const MeFixedPool& pool = w->constraintPool;
        used_ = pool.used;
        position_.resize(static_cast<size_t>(pool.count));
        for (int i = 0; i < pool.count; ++i) {
            list_.push_back(Slot(pool.freeList[i]));
            position_[static_cast<size_t>(list_.back())] = i;
        }
        for (int i = 0; i < used_; ++i) {
            auto* g = static_cast<const MdtConstraint*>(pool.freeList[i]);
            if (g->type != MdtTypeContactGroup)
                continue;
            Group& group = groups_[list_[static_cast<size_t>(i)]];
            for (const MdtConstraint* k = g->group.first; k; k = k->contact.next)
                group.records.push_back(Slot(k));
            group.records.push_back(list_[static_cast<size_t>(i)]);
            group.bodies[0] = g->body[0];
            group.bodies[1] = g->body[1];
        }
    }

    // After every group destroyed the scan starts again from entry 0.
    int DestroyAllGroups()
    {
        int destroyed = 0;
        for (int i = 0; i < used_;) {
            const int slot = list_[static_cast<size_t>(i)];
            if (!groups_.count(slot)) {
                ++i;
                continue;
            }
            Destroy(slot);
            ++destroyed;
            i = 0;
        }
        return destroyed;
    }

    // Rounds of up to 32 groups naming the body, the first ones among the entries at the
    // round's start, until a scan finds none.
    int DestroyGroupsNaming(const MdtBody* body)
    {
        int destroyed = 0;
        for (;;) {
            std::vector<int> round;
            for (int i = 0; i < used_ && round.size() < 32; ++i) {
                auto it = groups_.find(list_[static_cast<size_t>(i)]);
                if (it != groups_.end() && (it->second.bodies[0] == body || it->second.bodies[1] == body))
                    round.push_back(it->first);
            }
            if (round.empty())
                return destroyed;
            for (int slot : round)
                Destroy(slot);
            destroyed += static_cast<int>(round.size());
        }
    }

    ::testing::AssertionResult Matches(const MdtWorld* w) const
    {
        const MeFixedPool& pool = w->constraintPool;
        if (pool.used != used_)
            return ::testing::AssertionFailure() << "used " << pool.used << ", expected " << used_;
        for (int i = 0; i < pool.count; ++i)
            if (Slot(pool.freeList[i]) != list_[static_cast<size_t>(i)])
                return ::testing::AssertionFailure() << "entry " << i << " holds slot " << Slot(pool.freeList[i])
                                                     << ", expected " << list_[static_cast<size_t>(i)];
        return ::testing::AssertionSuccess();
    }

private:
    struct Group {
        std::vector<int> records;  ///< contacts in list order, then the group
        const MdtBody* bodies[2] = {};
    };

    int Slot(const void* record) const
    {
        return static_cast<int>((static_cast<const char*>(record) - storage_) / stride_);
    }

    void Put(int slot)
    {
        const int entry = position_[static_cast<size_t>(slot)];
        const int last = --used_;
        const int moved = list_[static_cast<size_t>(last)];
        list_[static_cast<size_t>(entry)] = moved;
        position_[static_cast<size_t>(moved)] = entry;
        list_[static_cast<size_t>(last)] = slot;
        position_[static_cast<size_t>(slot)] = last;
    }

    void Destroy(int group)
    {
        for (int slot : groups_.at(group).records)
            Put(slot);
        groups_.erase(group);
    }

    const char* storage_;
    int stride_;
    int used_ = 0;
    std::vector<int> list_, position_;
    std::map<int, Group> groups_;
};

// A floor, a slab resting on it with 42 small boxes on top, and 24 stacks of two boxes
// joined by a ball joint: 91 contact groups, 43 of them on the slab's body.
class TakeApartTest : public BridgeTest {
protected:
    int ModelCapacity() const override { return 128; }

    void Build()
    {
        Floor();
        MeReal inertia[9];
        MdtMakeInertiaTensorBox(20, 12, 12, 0.5f, inertia);
        slab = Add(McdBoxCreate(framework, 12, 12, 0.5f), Body(0, 0, 0.249f, 20, inertia), nullptr);
        for (int i = 0; i < 42; ++i)
            small.push_back(DropBox(0.25f, -4.5f + 1.5f * (i % 7), -3.75f + 1.5f * (i / 7), 0.748f));
        for (int k = 0; k < 24; ++k) {
            const float x = 9 + 2.5f * (k % 4), y = -7.5f + 3.0f * (k / 4);
            McdModelID bottom = DropBox(0.5f, x, y, 0.499f);
            McdModelID top = DropBox(0.5f, x, y, 1.498f);
            MdtConstraint* j = MdtBallJointCreate(world);
            MdtConstraintSetBodies(j, McdModelGetBody(top), McdModelGetBody(bottom));
            MdtBallJointSetPosition(j, x, y, 1.0f);
            MdtConstraintEnable(j);
            joints.insert(j);
            stacks.push_back({bottom, top});
        }
    }

    // A step, then a sixth of all contacts destroyed in a random order: the next collide
    // makes them again, and the pool's entries are well mixed.
    void StepAndChurn(int n)
    {
        for (int s = 0; s < n; ++s) {
            Step();
            std::vector<MdtConstraint*> contacts;
            const MeFixedPool& pool = world->constraintPool;
            for (int i = 0; i < pool.used; ++i)
                if (static_cast<MdtConstraint*>(pool.freeList[i])->type == MdtTypeContact)
                    contacts.push_back(static_cast<MdtConstraint*>(pool.freeList[i]));
            for (size_t i = contacts.size(); i > 1; --i)
                std::swap(contacts[i - 1], contacts[MeRandom() % i]);
            for (size_t i = 0; i < contacts.size() / 6; ++i)
                MdtContactGroupDestroyContact(MdtContactGetGroup(contacts[i]), contacts[i]);
        }
    }

    // Every record in use is a joint of the scene, a group of a live pair (which names it
    // back) or a contact of such a group; every side that names a body is in that body's
    // list, and the lists hold nothing else; the enabled count is the enabled set's size.
    ::testing::AssertionResult Whole() const
    {
        const MeFixedPool& pool = world->constraintPool;
        std::set<const MdtConstraint*> inUse;
        for (int i = 0; i < pool.used; ++i)
            inUse.insert(static_cast<const MdtConstraint*>(pool.freeList[i]));
        struct Pairs {
            std::map<const MdtConstraint*, const McdModelPair*> groupOf;
            std::vector<const McdModelPair*> bad;
            const std::set<const MdtConstraint*>* inUse;
        } pairs{{}, {}, &inUse};
        McdSpacePairHandlers h;
        h.continuing = [](McdModelPair* pair, void* data) {
            auto* p = static_cast<Pairs*>(data);
            const MdtConstraint* g = pair->contactGroup;
            if (!g)
                return;
            if (!p->inUse->count(g) || g->type != MdtTypeContactGroup || g->group.pair != pair)
                p->bad.push_back(pair);
            p->groupOf[g] = pair;
        };
        h.added = h.continuing;
        McdSpaceEndChanges(space);
        McdSpaceReportPairs(space, &h, &pairs);
        McdSpaceBeginChanges(space);
        if (!pairs.bad.empty())
            return ::testing::AssertionFailure() << pairs.bad.size() << " pairs name a group that is not theirs";
        std::map<const MdtBody*, int> sides;
        for (const MdtConstraint* c : inUse) {
            if (c->type == MdtTypeContactGroup) {
                if (!pairs.groupOf.count(c))
                    return ::testing::AssertionFailure() << "a group belongs to no pair";
                int listed = 0;
                for (const MdtConstraint* k = c->group.first; k; k = k->contact.next, ++listed)
                    if (!inUse.count(k) || k->contact.group != c)
                        return ::testing::AssertionFailure() << "a group lists a record that is not its contact";
                if (listed != c->group.count)
                    return ::testing::AssertionFailure() << "a group counts " << c->group.count << " of " << listed;
            } else if (c->type == MdtTypeContact) {
                if (!inUse.count(c->contact.group))
                    return ::testing::AssertionFailure() << "a contact outside any group";
            } else if (!joints.count(c)) {
                return ::testing::AssertionFailure() << "a record of type " << c->type << " that nobody made";
            }
            for (int i = 0; i < 2; ++i)
                if (c->body[i]) {
                    if (c->body[i]->state != 100)
                        return ::testing::AssertionFailure() << "a constraint names a destroyed body";
                    ++sides[c->body[i]];
                }
        }
        for (McdModelID m : models) {
            const MdtBody* b = McdModelGetBody(m);
            if (!b)
                continue;
            int listed = 0;
            for (const MdtBodyLink* link = b->users; link; link = link->next, ++listed) {
                const MdtConstraint* c = link->constraint;
                const int side = link == &c->bodyLink[0] ? 0 : 1;
                if (!inUse.count(c) || link != &c->bodyLink[side] || c->body[side] != b)
                    return ::testing::AssertionFailure() << "a body lists a constraint that does not name it";
            }
            if (listed != sides[b])
                return ::testing::AssertionFailure() << "a body lists " << listed << " of its " << sides[b] << " users";
        }
        if (world->nEnabledConstraints != world->enabledConstraintTree.count)
            return ::testing::AssertionFailure() << "enabled count " << world->nEnabledConstraints << " of "
                                                 << world->enabledConstraintTree.count;
        return ::testing::AssertionSuccess();
    }

    // Boxes at rest where they belong: a top whose bottom is gone lies on the floor.
    ::testing::AssertionResult Resting() const
    {
        std::ostringstream out;
        auto at = [&](McdModelID m, float z, const char* what) {
            if (std::fabs(Z(m) - z) > 0.01f)
                out << what << " at " << Z(m) << " not " << z << "; ";
        };
        at(slab, 0.25f, "slab");
        for (McdModelID m : small)
            at(m, 0.75f, "small box");
        for (auto [bottom, top] : stacks) {
            if (bottom)
                at(bottom, 0.5f, "bottom");
            if (top)
                at(top, bottom ? 1.5f : 0.5f, "top");
        }
        if (out.str().empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << out.str();
    }

    // The model taken out of the space and the fixture's list, unlinked from its body (its
    // groups checked against the model of the pool), then the body and the model destroyed.
    void Remove(McdModelID m)
    {
        MdtBody* b = McdModelGetBody(m);
        McdSpaceRemoveModel(m);
        PoolModel expected(world);
        expected.DestroyGroupsNaming(b);
        McdModelSetBody(m, nullptr);
        EXPECT_TRUE(expected.Matches(world));
        for (const MdtBodyLink* link = b->users; link; link = link->next)
            EXPECT_EQ(joints.count(link->constraint), 1u) << "only joints name the body now";
        MdtBodyDestroy(b);
        EXPECT_EQ(b->users, nullptr);
        McdGeometryID g = McdModelGetGeometry(m);
        McdModelDestroy(m);
        McdGeometryDestroy(g);
        models.erase(std::find(models.begin(), models.end(), m));
    }

    McdModelID slab = nullptr;
    std::vector<McdModelID> small;
    std::vector<std::pair<McdModelID, McdModelID>> stacks;
    std::set<const MdtConstraint*> joints;
};

TEST_F(TakeApartTest, GroupsAndBodiesTakenApartInAnyOrderLeaveTheWorldWholeAndAtRest)
{
    Build();
    StepAndChurn(40);
    ASSERT_TRUE(Resting());
    ASSERT_TRUE(Whole());

    // Every group at once, as when a joint finds no record free; then again with no scratch
    // memory to be had.
    for (bool starved : {false, true}) {
        const int before = MdtWorldGetConstraintCount(world);
        PoolModel expected(world);
        const int groups = expected.DestroyAllGroups();
        ASSERT_EQ(groups, 1 + 42 + 24 + 24);
        const auto create = MeMemoryAPI.create;
        if (starved)
            MeMemoryAPI.create = [](std::size_t) -> void* { return nullptr; };
        const int destroyed = McdDtBridgeDestroyContactGroups(world);
        MeMemoryAPI.create = create;
        EXPECT_EQ(destroyed, groups) << starved;
        EXPECT_TRUE(expected.Matches(world)) << starved;
        EXPECT_EQ(MdtWorldGetConstraintCount(world), static_cast<int>(joints.size()));
        EXPECT_EQ(world->nEnabledConstraints, static_cast<int>(joints.size()));
        EXPECT_TRUE(Whole());
        // The pairs make them all again at the next collide, and nothing has moved.
        Step();
        int remade = 0;
        for (int i = 0; i < world->constraintPool.used; ++i)
            remade += static_cast<MdtConstraint*>(world->constraintPool.freeList[i])->type == MdtTypeContactGroup;
        EXPECT_EQ(remade, groups);
        EXPECT_GE(MdtWorldGetConstraintCount(world), before);
        StepAndChurn(20);
        EXPECT_TRUE(Resting());
        EXPECT_TRUE(Whole());
    }

    // The slab's 43 groups go in two rounds when its model lets go of its body.
    MdtBody* slabBody = McdModelGetBody(slab);
    {
        PoolModel expected(world);
        EXPECT_EQ(expected.DestroyGroupsNaming(slabBody), 43);
        McdModelSetBody(slab, nullptr);
        EXPECT_TRUE(expected.Matches(world));
        EXPECT_EQ(slabBody->users, nullptr);
    }
    McdModelSetBody(slab, slabBody);
    StepAndChurn(20);
    EXPECT_TRUE(Resting());
    EXPECT_TRUE(Whole());

    // Half the stack boxes, tops and bottoms mixed, destroyed in a random order; the joints
    // of each let go of it and stay off.
    std::vector<McdModelID*> doomed;
    for (auto& stack : stacks) {
        doomed.push_back(&stack.first);
        doomed.push_back(&stack.second);
    }
    for (size_t i = doomed.size(); i > 1; --i)
        std::swap(doomed[i - 1], doomed[MeRandom() % i]);
    doomed.resize(doomed.size() / 2);
    for (McdModelID* m : doomed) {
        MdtBody* b = McdModelGetBody(*m);
        std::vector<MdtConstraint*> held;
        for (const MdtConstraint* j : joints)
            if (j->body[0] == b || j->body[1] == b)
                held.push_back(const_cast<MdtConstraint*>(j));
        ASSERT_EQ(held.size(), 1u);
        Remove(*m);
        *m = nullptr;
        EXPECT_FALSE(MdtConstraintIsEnabled(held[0]));
        EXPECT_NE(held[0]->flags & MdtConstraintFlagBodyLost, 0u);
        ASSERT_TRUE(Whole());
    }
    // Bodies made again from the freed records are held by no old joint.
    for (int i = 0; i < 6; ++i)
        DropBox(0.5f, -9, -7.5f + 3.0f * i, 0.499f);
    StepAndChurn(120);
    EXPECT_TRUE(Resting());
    EXPECT_TRUE(Whole());
    for (size_t i = models.size() - 6; i < models.size(); ++i) {
        EXPECT_NEAR(Z(models[i]), 0.5f, 0.01f);
        for (const MdtBodyLink* link = McdModelGetBody(models[i])->users; link; link = link->next)
            EXPECT_EQ(joints.count(link->constraint), 0u);
    }
}

}  // namespace
