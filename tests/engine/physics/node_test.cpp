// Node transforms, bounds and motion helpers over real node bodies in a view's world.

#include <memory>
#include <vector>

#include "engine/mesh/qnmesh.h"
#include "engine/physics/node_motion.h"
#include "engine/physics/qncollgeom.h"
#include "engine/scene/node_bounds.h"
#include "engine/scene/node_chain.h"
#include "engine/scene/view.h"
#include "physics/collision/model.h"
#include "physics/collision/space.h"
#include "physics/dynamics/dynamics.h"
#include "physics_fixture.h"

namespace {

// Compares all sixteen elements with a tolerance of 1e-4, since products of rotations are not
// exact, and streams the element index so a failure shows which entry differs.
void ExpectNear(const QNMATRIX& a, const QNMATRIX& b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], 1e-4f) << i;
}

// Rotation about y composed with a translation, in the same child-times-parent product order the
// tests use for world matrices, so the rotation applies first and the offset is not itself turned.
QNMATRIX Turn(float angle, float x, float y, float z)
{
    QNMATRIX m;
    m.SetRotationY(angle);
    return m * Translation(x, y, z);
}

// A shape for `node` as a mesh gives it, in states 2 and 3.
void GiveShape(QNMESHNODE* node, QNMESH& mesh, float side)
{
    // The box size sets the extent that GetBox later reports: a side of 4 placed at x = 5 gives x
    // from 3 to 7.
    mesh.SetBoxSize(side, side, side);
    mesh.CreateCollision(QNCOLLGEOM::BOX, 0, "box");
    node->Mesh = &mesh;
    // Registering the collision mesh through the hook slot is what gives the node its Model; the
    // tests assert Model is non-null right after this call.
    QNHOOKS::Slots.SetCollisionMesh(node, &mesh);
}

QNVEC3 Torque(QNNODE* n)
{
    QNVEC3 t;
    // The torque is written as three consecutive floats starting at t.x.
    MdtBodyGetTorque(PhysicsBodyOf(n)->Body, &t.x);
    return t;
}

}  // namespace

TEST_F(PhysicsTest, WorldMatricesOfNestedNodes)
{
    QNVIEW view(nullptr);
    const QNMATRIX ta = Turn(0.3f, 1, 0, 0), tb = Turn(0.5f, 0, 1, 0), tc = Turn(-0.2f, 0, 0, 2);
    auto* a = new GAMENODE(view.Root, "A", 0, QNCF_LEVEL_GAME | QNCF_BODY, 0, 0, &ta, 0);
    auto* b = new GAMENODE(a, "B", 0, QNCF_LEVEL_PLAIN, 0, 1, &tb, 0);
    auto* c = new GAMENODE(b, "C", 0, QNCF_LEVEL_PLAIN, 0, 1, &tc, 0);
    // A nested node's world matrix is its own local matrix times each ancestor's, child first: C,
    // then B, then A.
    const QNMATRIX expected = tc * tb * ta;
    const QNMATRIX wc = c->GetWorldMatrix();
    const QNMATRIX wb = b->GetWorldMatrix();  // does not overwrite the first result
    ExpectNear(wc, expected);
    // B alone ends at A, so its world is tb times ta.
    ExpectNear(wb, tb * ta);

    // Body mode 3: given and read relative to the parent, kept in world space.
    auto* d = new GAMENODE(a, "D", 0, QNCF_LEVEL_PLAIN, 0, 3, &tc, 0);
    // In mode 3 the world matrix still composes with the parent, and the local matrix reads back
    // exactly as it was given.
    ExpectNear(d->GetWorldMatrix(), tc * ta);
    ExpectNear(d->GetLocalMatrix(), tc);
    d->SetTranslation(QNVEC3(0, 3, 0));
    // The expected value is a pure translation times ta, so the rotation that tc carried does not
    // survive SetTranslation.
    ExpectNear(d->GetWorldMatrix(), Translation(0, 3, 0) * ta);
}

TEST_F(PhysicsTest, BoxesFallBackFromOwnBoxToModelToMeshToZero)
{
    QNMESH mesh;
    QNVIEW view(nullptr);
    const QNMATRIX at = Translation(5, 0, 0);
    auto* n = new GAMENODE(view.Root, "N", 0, QNCF_LEVEL_GAME, 0, 0, &at, 0);
    QNBOX box;
    // With no own box, no model and no mesh, the box is all zeros and is not moved to the node's x
    // = 5.
    n->GetBox(box, true);
    EXPECT_EQ(box.min, QNVEC3(0, 0, 0));
    EXPECT_EQ(box.max, QNVEC3(0, 0, 0));

    mesh.SetBoxSize(2, 2, 2);
    n->Mesh = &mesh;
    n->GetBox(box, true);
    // A 2×2×2 mesh is centred on the node, so at x = 5 it spans 4..6 in x and -1..1 in y and z.
    EXPECT_EQ(box.min, QNVEC3(4, -1, -1));
    EXPECT_EQ(box.max, QNVEC3(6, 1, 1));

    // The node is shown before it gets a shape, so the model is created in a state where it joins
    // the space.
    n->SetState(NODE_SHOWN, 0, false, false);
    GiveShape(n, mesh, 4);
    ASSERT_NE(n->Model, nullptr);
    n->GetBox(box, true);
    // A shape of side 4 at x = 5 gives 3..7; the comparison is near rather than exact because the
    // box comes from the collision model.
    EXPECT_NEAR(box.min.x, 3.0f, 0.01f);
    EXPECT_NEAR(box.max.x, 7.0f, 0.01f);

    n->Bounds = new QNNODEBOUNDS;
    n->Bounds->LocalBox = QNBOX(QNVEC3(0, 0, 0), QNVEC3(1, 1, 1));
    n->GetBox(box, true);
    // An own local box outranks the model: (0,0,0)..(1,1,1) moved by +5 in x gives
    // (5,0,0)..(6,1,1).
    EXPECT_EQ(box.min, QNVEC3(5, 0, 0));
    EXPECT_EQ(box.max, QNVEC3(6, 1, 1));
    // With the second argument false the own box is passed over and the model's box (max x 7)
    // answers.
    n->GetBox(box, false);
    EXPECT_NEAR(box.max.x, 7.0f, 0.01f);
    n->GetLocalBox(box, true);
    // The local box is returned without the node's translation.
    EXPECT_EQ(box.max, QNVEC3(1, 1, 1));

    // Dormant (state below 2), the model leaves the space but still gives the box.
    n->SetState(NODE_DORMANT, 0, false, false);
    ASSERT_NE(n->Model, nullptr);
    // Dormant, the body is no longer attached, yet GetBox still reads the model.
    EXPECT_FALSE(PhysicsBodyOf(n)->IsAttached());
    n->GetBox(box, false);
    EXPECT_NEAR(box.max.x, 7.0f, 0.01f);
    n->SetState(NODE_SHOWN, 0, false, false);
    // Showing the node again attaches the body once more.
    EXPECT_TRUE(PhysicsBodyOf(n)->IsAttached());
}

TEST_F(PhysicsTest, FindTouchingFiltersCandidates)
{
    QNMESH meshes[6];
    QNVIEW view(nullptr);
    auto make = [&](const char* name, std::uint32_t flags, float x, QNMESH& mesh) {
        const QNMATRIX at = Translation(x, 0, 0);
        auto* n = new GAMENODE(view.Root, name, 0, flags, 0, 0, &at, 0);
        // Each node is shown before its shape is given, so its model enters the space and can be
        // found.
        n->SetState(NODE_SHOWN, 0, false, false);
        GiveShape(n, mesh, 1);
        return n;
    };
    // Every box has side 1. PLAIN, EXCLUDED and SCREEN sit at x = 0.5 and span 0..1, overlapping
    // OTHER, which spans -0.5..0.5. TOUCHING at 0.6 spans 0.1..1.1, and FAR at 30 touches nothing.
    GAMENODE* plain = make("PLAIN", QNCF_LEVEL_PLAIN, 0.5f, meshes[0]);
    GAMENODE* excluded = make("EXCLUDED", QNCF_LEVEL_GAME | QNCF_NOCONTACT, 0.5f, meshes[1]);
    GAMENODE* screen = make("SCREEN", QNCF_LEVEL_GAME | QNCF_SCREEN, 0.5f, meshes[2]);
    GAMENODE* far = make("FAR", QNCF_LEVEL_GAME, 30.0f, meshes[3]);
    GAMENODE* touching = make("TOUCHING", QNCF_LEVEL_GAME, 0.6f, meshes[4]);
    GAMENODE* other = make("OTHER", QNCF_LEVEL_GAME, 0.0f, meshes[5]);
    (void)plain;
    (void)screen;
    (void)far;
    QNBOX box;
    other->GetBox(box, true);

    // With 0 as the last argument the result is TOUCHING, so the plain, no-contact and screen
    // nodes at 0.5 are all passed over even though they overlap.
    EXPECT_EQ(view.Root->FindTouching(other, box, 0.9f, 0), touching);
    // With 2 the no-contact node becomes the answer.
    EXPECT_EQ(view.Root->FindTouching(other, box, 0.9f, 2), excluded);
    // With 4 the result is TOUCHING again.
    EXPECT_EQ(view.Root->FindTouching(other, box, 0.9f, 4), touching);
    // Asking from the node's side with Overlaps gives the same partner.
    EXPECT_EQ(other->Overlaps(view.Root, 0), touching);
    // Radii that do not reach.
    const QNBOX away(QNVEC3(100, 100, 100), QNVEC3(101, 101, 101));
    EXPECT_EQ(view.Root->FindTouching(other, away, 0.9f, 0), nullptr);

    // The checked state change refuses a node that would overlap.
    const QNMATRIX at = Translation(0.2f, 0, 0);
    // LATE at x = 0.2 overlaps OTHER.
    auto* late = new GAMENODE(view.Root, "LATE", 0, QNCF_LEVEL_GAME, 0, 0, &at, 0);
    QNMESH lateMesh;
    // It is shown so that GiveShape makes a model, then made dormant so the model leaves the space
    // before the checked change.
    late->SetState(NODE_SHOWN, 0, false, false);
    GiveShape(late, lateMesh, 1);
    late->SetState(NODE_DORMANT, 0, false, false);
    // The third argument true asks for the overlap check; a non-zero return means the change was
    // refused.
    EXPECT_NE(late->SetState(NODE_SHOWN, 0, true, false), 0u);
    QNITEM::Destroy(late);
}

TEST_F(PhysicsTest, PointAlongPathEndsAndInside)
{
    // Two straight segments of length 10 each, so the whole path is 20 long.
    const QNVEC3 path[3] = {QNVEC3(0, 0, 0), QNVEC3(10, 0, 0), QNVEC3(10, 10, 0)};
    QNVEC3 out;
    // A distance before the start returns false and clamps out to the first point.
    EXPECT_FALSE(PointAlongPath(path, 3, out, QNVEC3(1, 0, 0), QNVEC3(0, 1, 0), -1.0f, 1.0f));
    EXPECT_EQ(out, path[0]);
    // A distance of 21, beyond the length of 20, returns false and clamps to the last point.
    EXPECT_FALSE(PointAlongPath(path, 3, out, QNVEC3(1, 0, 0), QNVEC3(0, 1, 0), 21.0f, 1.0f));
    EXPECT_EQ(out, path[2]);
    // The ends themselves count as inside: 0 gives the first point, 20 the last.
    EXPECT_TRUE(PointAlongPath(path, 3, out, QNVEC3(1, 0, 0), QNVEC3(0, 1, 0), 0.0f, 1.0f));
    EXPECT_EQ(out, path[0]);
    EXPECT_TRUE(PointAlongPath(path, 3, out, QNVEC3(1, 0, 0), QNVEC3(0, 1, 0), 20.0f, 1.0f));
    EXPECT_NEAR(out.y, 10.0f, 1e-5f);
    // Half-way along the second segment, the curve bows outwards of the corner.
    EXPECT_TRUE(PointAlongPath(path, 3, out, QNVEC3(1, 0, 0), QNVEC3(0, 1, 0), 15.0f, 1.0f));
    // A straight path would give (10, 5) at distance 15; x above 10 shows the curve leaves the
    // corner's segment outwards.
    EXPECT_GT(out.y, 4.0f);
    EXPECT_LT(out.y, 6.0f);
    EXPECT_GT(out.x, 10.0f);
    // A path of no points always returns false.
    EXPECT_FALSE(PointAlongPath(path, 0, out, QNVEC3(), QNVEC3(), 1.0f, 1.0f));
}

TEST_F(PhysicsTest, SteeringGivesFiniteTorquesTowardsTheTarget)
{
    QNVIEW view(nullptr);
    auto* ship = new GAMENODE(view.Root, "SHIP", 0, QNCF_LEVEL_GAME | QNCF_BODY, 0, 0, nullptr, 0);
    const QNVEC3 gain(1, 1, 1);
    Advance(1.0);
    // A target to the right turns the nose about +y; one above lifts it about -x.
    ASSERT_TRUE(ship->SteerTowards(QNVEC3(5, 0, 5), gain, 1.0f, 0.01f));
    EXPECT_GT(Torque(ship).y, 0.0f);
    // Forces are cleared after each reading, so the next Torque reading sees only the next call's
    // contribution.
    PhysicsBodyOf(ship)->ResetForces();
    ASSERT_TRUE(ship->SteerTowards(QNVEC3(0, 5, 5), gain, 1.0f, 0.01f));
    EXPECT_LT(Torque(ship).x, 0.0f);
    PhysicsBodyOf(ship)->ResetForces();
    // A target on +z, straight ahead of the untransformed ship, needs no turn and returns false.
    EXPECT_FALSE(ship->SteerTowards(QNVEC3(0, 0, 5), gain, 1.0f, 0.01f));

    // Random poses and targets stress the maths: every 50th target is the ship's own position
    // (zero distance), and every 7th call passes 0 as the third argument. Only finiteness of the
    // torque is checked.
    for (int i = 0; i < 500; ++i) {
        QNMATRIX r, ry;
        r.SetRotationX(Random() * 3.2f);
        ry.SetRotationY(Random() * 3.2f);
        QNMATRIX rz;
        rz.SetRotationZ(Random() * 3.2f);
        ship->SetTransform(r * ry * rz * Translation(Random(), Random(), Random()));
        const QNVEC3 target = (i % 50 == 0) ? ship->GetWorldMatrix().Translation()
                                            : QNVEC3(Random() * 10, Random() * 10, Random() * 10);
        Advance(0.2);
        ship->SteerTowards(target, gain, (i % 7 == 0) ? 0.0f : 0.5f, 0.01f);
        const QNVEC3 t = Torque(ship);
        ASSERT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z)) << i;
        PhysicsBodyOf(ship)->ResetForces();
    }

    // Pushing: nothing within the stop radius, a faded push inside the slow radius.
    ship->SetTransform(QNMATRIX());
    // The target is 0.5 away, inside the stop radius of 1, so no push is made.
    EXPECT_FALSE(ship->PushTowards(QNVEC3(0.5f, 0, 0), gain, 4.0f, 1.0f));
    Advance(0.2);
    EXPECT_TRUE(ship->TurnTowards(QNVEC3(2, 0, 0), QNVEC3(3, 3, 3), 4.0f, 1.0f));
    QNVEC3 f;
    MdtBodyGetForce(PhysicsBodyOf(ship)->Body, &f.x);
    // At distance 2, inside the slow radius of 4, the force along x is 1.5 rather than the full
    // gain of 3.
    EXPECT_NEAR(f.x, 1.5f, 1e-5f);
}

TEST_F(PhysicsTest, StopMotionStopsPlainDescendantsOnly)
{
    QNVIEW view(nullptr);
    auto* top = new GAMENODE(view.Root, "TOP", 0, QNCF_LEVEL_PLAIN | QNCF_BODY, 0, 0, nullptr, 0);
    auto* part = new GAMENODE(top, "PART", 0, QNCF_LEVEL_PLAIN | QNCF_BODY, 0, 0, nullptr, 0);
    auto* object = new GAMENODE(top, "OBJECT", 0, QNCF_LEVEL_GAME | QNCF_BODY, 0, 0, nullptr, 0);
    // All three bodies start moving at speed 1 and turning at rate 1.
    for (QNNODE* n : {static_cast<QNNODE*>(top), static_cast<QNNODE*>(part), static_cast<QNNODE*>(object)}) {
        PhysicsBodyOf(n)->SetLinearVelocity(QNVEC3(1, 0, 0));
        PhysicsBodyOf(n)->SetAngularVelocity(QNVEC3(0, 1, 0));
    }
    // Only nodes at the plain level are stopped: TOP and PART come to rest, while the game-level
    // OBJECT keeps its speed of 1, above the 0.5 threshold.
    top->StopMotion(true, QNCF_LEVEL_PLAIN);
    EXPECT_TRUE(top->IsSlowerThan(0.001f) && top->IsTurningSlowerThan(0.001f));
    EXPECT_TRUE(part->IsSlowerThan(0.001f) && part->IsTurningSlowerThan(0.001f));
    EXPECT_FALSE(object->IsSlowerThan(0.5f));
    EXPECT_FALSE(object->IsTurningSlowerThan(0.5f));
}

namespace {

// Touches a partner and asks to be removed; records the phases it hears.
class Touchy : public GAMENODE {
public:
    using GAMENODE::GAMENODE;
    // Every contact callback appends its phase; removal is deferred rather than done inside the
    // callback that the physics step is running.
    void OnContact(QNNODE*, std::uint32_t phase, const float*, const float*) override
    {
        Phases.push_back(phase);
        if (RemoveOnTouch)
            QNPHYSWORLD::DeferRemove(this);
    }
    // Phases in the order the callbacks arrived.
    std::vector<std::uint32_t> Phases;
    // When set, the first contact asks the world to remove this node.
    bool RemoveOnTouch = false;
};

}  // namespace

TEST_F(PhysicsTest, ANodeRemovedFromItsContactGoesAtTheNextUpdateNotDuringTheStep)
{
    QNMESH ma, mb;
    QNVIEW view(nullptr);
    // Boxes of side 1 at x = 0 and 0.9 overlap by 0.1, so the first step reports a contact.
    const QNMATRIX pa = Translation(0, 0, 0), pb = Translation(0.9f, 0, 0);
    // Both nodes carry QNCF_CONTACTS so that OnContact is called for them.
    auto* a = new Touchy(view.Root, "A", 0, QNCF_LEVEL_GAME | QNCF_BODY | QNCF_CONTACTS, 0, 0, &pa, 0);
    auto* b = new Touchy(view.Root, "B", 0, QNCF_LEVEL_GAME | QNCF_BODY | QNCF_CONTACTS, 0, 0, &pb, 0);
    for (auto [n, m] : {std::pair{a, &ma}, std::pair{b, &mb}}) {
        n->SetState(NODE_SHOWN, 0, false, false);
        GiveShape(n, *m, 1);
    }
    b->RemoveOnTouch = true;
    // The weak reference turns false once B is destroyed, which shows when removal actually
    // happens.
    QNWEAK<QNNODE> weakB(b);
    ASSERT_NE(view.World, nullptr);
    view.World->Step(0.02f);
    // B still exists after the step in which it asked to be removed.
    ASSERT_TRUE(weakB);
    EXPECT_EQ(b->Phases, std::vector<std::uint32_t>{0});
    EXPECT_EQ(a->Phases, std::vector<std::uint32_t>{0});
    view.World->Step(0.02f);
    ASSERT_EQ(a->Phases.size(), 2u);
    // In the second step A hears phase 1 for the pair.
    EXPECT_EQ(a->Phases.back(), 1u);
    // The deferred removal runs here; only then is B gone.
    view.RunOnceList();
    EXPECT_FALSE(weakB);
    view.World->Step(0.02f);  // the partner is gone from the world as well

    QNNODEHIT hits[4];
    // The segment runs from -5 to 5 along +x; only A remains, so there is one hit at 4.5, from -5
    // to A's face at -0.5.
    const int n = a->CastSegment(-5.0f, 5.0f, QNVEC3(1, 0, 0), 4, hits);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(hits[0].Node, a);
    EXPECT_NEAR(hits[0].Distance, 4.5f, 0.02f);
}

TEST_F(PhysicsTest, AViewMakesAFreshWorldAfterItsWorldWasReset)
{
    QNVIEW view(nullptr);
    ASSERT_NE(view.World, nullptr);
    // Resetting drops the view's world and clears the root body's pointer to it.
    QNHOOKS::Scene.ResetWorld(&view);
    EXPECT_EQ(view.World, nullptr);
    EXPECT_EQ(PhysicsBodyOf(view.Root)->World, nullptr);

    // Creating a body node gives the view a new world, and the root's body joins it as well.
    auto* n = new GAMENODE(view.Root, "N", 0, QNCF_LEVEL_GAME | QNCF_BODY, 0, 0, nullptr, 0);
    ASSERT_NE(view.World, nullptr);
    EXPECT_EQ(PhysicsBodyOf(n)->World, view.World);
    EXPECT_EQ(PhysicsBodyOf(view.Root)->World, view.World);
    PhysicsBodyOf(n)->SetLinearVelocity(QNVEC3(0, 1, 0));
    QNHOOKS::Scene.StepWorld(&view, 0.1f);
    // A velocity of 1 in y over a 0.1 step moves the node 0.1 in y.
    EXPECT_NEAR(n->GetWorldMatrix().Translation().y, 0.1f, 1e-4f);
}

TEST_F(PhysicsTest, APairedPartRidesOnItsBodyAncestorWithoutTouchingIt)
{
    QNMESH hullMesh, finMesh;
    QNVIEW view(nullptr);
    const QNMATRIX at = Translation(0, 0, 10);
    auto* ship = new GAMENODE(view.Root, "SHIP", 0, QNCF_LEVEL_GAME | QNCF_BODY, 0, 0, &at, 0);
    const QNMATRIX finAt = Translation(0, 1, 0);
    // The fin is a plain part in mode 1 with the pair-body flag, and the ship is its body
    // ancestor.
    auto* fin = new GAMENODE(ship, "FIN", 0, QNCF_LEVEL_PLAIN, QNUF_PAIR_BODY, 1, &finAt, 0);
    ship->SetState(NODE_SHOWN, 0, false, true);
    GiveShape(ship, hullMesh, 1.5f);
    GiveShape(fin, finMesh, 1.0f);
    ASSERT_NE(fin->Model, nullptr);
    // After the shape is given, the fin's body mode is 6.
    EXPECT_EQ(fin->BodyMode, 6);
    ExpectNear(fin->GetWorldMatrix(), finAt * at);

    PhysicsBodyOf(ship)->SetLinearVelocity(QNVEC3(1, 0, 0));
    PhysicsBodyOf(ship)->SetAngularVelocity(QNVEC3(0, 0, 0.5f));
    // Twenty steps of 0.02 make 0.4 seconds of travel and turning.
    for (int i = 0; i < 20; ++i)
        view.World->Step(0.02f);
    // The model's pose is refreshed before it is compared with the ship's.
    PhysicsBodyOf(fin)->UpdateModel();
    ExpectNear(fin->GetWorldMatrix(), finAt * ship->GetWorldMatrix());
    QNBOX box;
    fin->GetBox(box, false);
    // The centre of the fin's box should be the fin origin (0, 1, 0) carried by the ship's current
    // world matrix.
    const QNVEC3 centre = (box.min + box.max) * 0.5f;
    const QNVEC3 expected = QNVEC3::TransformCoord(QNVEC3(0, 1, 0), ship->GetWorldMatrix());
    EXPECT_NEAR(centre.x, expected.x, 1e-3f);
    EXPECT_NEAR(centre.y, expected.y, 1e-3f);
    // The overlapping hull and fin never push each other: the ship keeps its straight course.
    EXPECT_NEAR(ship->GetWorldMatrix().Translation().y, 0.0f, 1e-4f);
    // Any push between the overlapping hull and fin would change this velocity.
    EXPECT_NEAR(PhysicsBodyOf(ship)->GetLinearVelocity().x, 1.0f, 1e-4f);
}

bool PairEnabled(QNCOLLIDERNODE* a, QNCOLLIDERNODE* b)
{
    // A model outside any space yields false, so callers must make sure both models are in a space
    // before a false result means anything.
    McdSpace* space = McdModelGetSpace(a->Model);
    return space && space->IsPairEnabled(a->Model->spaceId, b->Model->spaceId);
}

TEST_F(PhysicsTest, ACarriedPartStaysOutOfPairsWithItsCarrierWhateverTheOrderOfTheirModels)
{
    QNMESH hullMesh, sensorMesh;
    QNVIEW view(nullptr);
    const QNMATRIX at = Translation(0, 0, 10);
    auto* ship = new GAMENODE(view.Root, "SHIP", 0, QNCF_LEVEL_GAME | QNCF_BODY, 0, 0, &at, 0);
    // The sensor is a plain child with the pair-parent flag, and the ship is its carrier.
    auto* sensor = new GAMENODE(ship, "SENSOR", 0, QNCF_LEVEL_PLAIN, QNUF_PAIR_PARENT, 1, nullptr, 0);
    ship->SetState(NODE_SHOWN, 0, false, true);
    // The carried part's model comes first, while the carrier has none yet.
    GiveShape(sensor, sensorMesh, 3.0f);
    GiveShape(ship, hullMesh, 1.5f);
    ASSERT_NE(sensor->Model, nullptr);
    ASSERT_NE(ship->Model, nullptr);
    // Both are asserted to be in the space so that a false PairEnabled reflects a disabled pair,
    // not a missing space.
    ASSERT_NE(McdModelGetSpace(sensor->Model), nullptr);
    ASSERT_NE(McdModelGetSpace(ship->Model), nullptr);
    EXPECT_FALSE(PairEnabled(sensor, ship));
    // Taking either out of the space and back (its pairs start enabled again) keeps the pair off.
    for (GAMENODE* n : {ship, sensor}) {
        SCOPED_TRACE(n == ship ? "the carrier" : "the carried part");
        n->SetState(NODE_DORMANT, 0, false, false);
        n->SetState(NODE_SHOWN, 0, false, false);
        ASSERT_NE(McdModelGetSpace(n->Model), nullptr);
        EXPECT_FALSE(PairEnabled(sensor, ship));
    }
    PhysicsBodyOf(ship)->SetLinearVelocity(QNVEC3(1, 0, 0));
    for (int i = 0; i < 10; ++i)
        view.World->Step(0.02f);
    // The ship overlaps its size-3 sensor, yet its velocity stays (1, 0), so the pair never
    // reacts.
    EXPECT_NEAR(PhysicsBodyOf(ship)->GetLinearVelocity().x, 1.0f, 1e-4f);
    EXPECT_NEAR(PhysicsBodyOf(ship)->GetLinearVelocity().y, 0.0f, 1e-4f);
}

TEST_F(PhysicsTest, APairSwitchedOffStaysOffWhicheverModelEntersTheSpaceLater)
{
    QNMESH seatMesh, hullMesh, hullMesh2;
    QNVIEW view(nullptr);
    const QNMATRIX at = Translation(0, 0, 10);
    auto* ship = new GAMENODE(view.Root, "SHIP", 0, QNCF_LEVEL_GAME | QNCF_BODY, 0, 0, &at, 0);
    // The seat is placed at the ship's position, so their boxes overlap.
    auto* seat = new GAMENODE(view.Root, "SEAT", 0, QNCF_LEVEL_GAME | QNCF_BODY, 0, 0, &at, 0);
    // Only the ship is shown here; the seat keeps its model out of the space.
    ship->SetState(NODE_SHOWN, 0, false, true);
    GiveShape(ship, hullMesh, 2.0f);
    GiveShape(seat, seatMesh, 1.0f);
    ASSERT_NE(seat->Model, nullptr);
    ASSERT_EQ(McdModelGetSpace(seat->Model), nullptr);  // hidden: out of the space

    // Switched off while the seat is out of the space, then the seat is shown.
    seat->SetTreeCollision(ship, false);
    seat->SetState(NODE_SHOWN, 0, false, true);
    ASSERT_NE(McdModelGetSpace(seat->Model), nullptr);
    EXPECT_FALSE(PairEnabled(seat, ship));

    // Either side leaving and entering again, or the ship taking a new shape, keeps it off.
    for (GAMENODE* n : {ship, seat}) {
        n->SetState(NODE_DORMANT, 0, false, false);
        n->SetState(NODE_SHOWN, 0, false, false);
        // The node's name is added to the failure message to tell the two loop passes apart.
        EXPECT_FALSE(PairEnabled(seat, ship)) << n->Name().Text();
    }
    // A new, larger shape gives the ship a new model in the space; the pair must stay off for it
    // too.
    GiveShape(ship, hullMesh2, 2.5f);
    ASSERT_NE(McdModelGetSpace(ship->Model), nullptr);
    EXPECT_FALSE(PairEnabled(seat, ship));

    // The overlapping pair never pushes the seat.
    PhysicsBodyOf(seat)->SetLinearVelocity(QNVEC3(0, 1, 0));
    for (int i = 0; i < 10; ++i)
        view.World->Step(0.02f);
    EXPECT_NEAR(PhysicsBodyOf(seat)->GetLinearVelocity().x, 0.0f, 1e-4f);
    // The seat moves at (0, 1) undisturbed by the overlapping ship.
    EXPECT_NEAR(PhysicsBodyOf(seat)->GetLinearVelocity().y, 1.0f, 1e-4f);

    // Both moved to another view: their new bodies keep the pair off in the new world.
    QNVIEW other(nullptr);
    // Both are moved to a view with its own world and shown there.
    ship->AttachWithState(other.Root, NODE_SHOWN, 0, false, true);
    seat->AttachWithState(other.Root, NODE_SHOWN, 0, false, true);
    ASSERT_NE(seat->Model, nullptr);
    ASSERT_NE(ship->Model, nullptr);
    // Each model now lives in the other view's space.
    ASSERT_EQ(McdModelGetSpace(seat->Model), other.World->Space);
    ASSERT_EQ(McdModelGetSpace(ship->Model), other.World->Space);
    EXPECT_FALSE(PairEnabled(seat, ship));

    // Switched on again, it stays on across a new entry; a gone partner is forgotten.
    seat->SetTreeCollision(ship, true);
    seat->SetState(NODE_DORMANT, 0, false, false);
    seat->SetState(NODE_SHOWN, 0, false, false);
    // After being switched on and re-entering the space, the pair is enabled.
    EXPECT_TRUE(PairEnabled(seat, ship));
    seat->SetTreeCollision(ship, false);
    // The pair is switched off again, then the partner is destroyed.
    QNITEM::Destroy(ship);
    seat->SetState(NODE_DORMANT, 0, false, false);
    seat->SetState(NODE_SHOWN, 0, false, false);
    // The seat re-enters the space with a destroyed partner on record and still gets its model
    // placed.
    EXPECT_NE(McdModelGetSpace(seat->Model), nullptr);
}

TEST_F(PhysicsTest, NodeJointsHingeOnTheParentAndDriveEveryFrame)
{
    QNVIEW view(nullptr);
    const QNMATRIX base = Translation(0, 0, 0);
    auto* frame = new GAMENODE(view.Root, "FRAME", 0, QNCF_LEVEL_GAME, 0, 0, &base, 0);
    const QNMATRIX doorAt = Translation(1.00004f, 0, 0);
    auto* door = new GAMENODE(frame, "DOOR", 0, QNCF_LEVEL_PLAIN | QNCF_BODY, 0, 0, &doorAt, 0);
    // The hinge axis is the frame's z axis turned to the world's y, at the door's left edge.
    QNMATRIX hinge;
    // A quarter turn of -π/2 about x turns the joint's z axis onto world y.
    hinge.SetRotationX(-1.5707964f);
    // The hinge sits one unit left of the door's centre, at the frame's origin.
    hinge = hinge * Translation(-1, 0, 0);
    door->CreateJoint(QNJOINT_HINGE, &hinge);
    ASSERT_NE(door->Joint, nullptr);
    ASSERT_NE(door->Joint->Constraint, nullptr);
    EXPECT_EQ(door->Joint->First, PhysicsBodyOf(door));
    // The joint links the door's body to the frame's, although the frame was created without
    // QNCF_BODY.
    EXPECT_EQ(door->Joint->Second, PhysicsBodyOf(frame));
    ASSERT_NE(view.World, nullptr);
    EXPECT_EQ(view.World->ConstraintCount(), 1);

    door->SetJointLimits(-1.0f, 1.0f);
    // Driving puts the door on the view's update list, which reapplies the drive each frame.
    door->DriveJoint(0.0f, 0.6f, 1.0f, 0.1f, 50.0f, 0.02f);
    EXPECT_TRUE(door->IsOnUpdateList());
    float largest = 0.0f;
    // 150 frames of 0.02 make 3 seconds; the update list runs before each step.
    for (int i = 0; i < 150; ++i) {
        view.RunUpdateList();
        view.World->Step(0.02f);
        // The first limit's position tracks the hinge angle; its peak must land near 0.6, the
        // second DriveJoint argument, inside the ±1 limits.
        largest = std::max(largest, MdtLimitGetPosition(door->Joint->GetLimit(0)));
    }
    EXPECT_GT(largest, 0.55f);
    EXPECT_LT(largest, 0.7f);
    // The door turns about the hinge line: its centre keeps its distance 1 from it.
    const QNVEC3 c = door->GetWorldMatrix().Translation();
    // The hinge line is the world y axis through the origin, so the door centre's distance in the
    // xz plane stays 1.
    EXPECT_NEAR(std::hypot(c.x + 0.0f, c.z), 1.0f, 0.01f);

    door->SetJointMotor(0.0f, 0.0f);
    // A zero motor clears the driving state.
    EXPECT_EQ(door->Joint->Driving, 0);
    QNITEM::Destroy(door);
    // Destroying the door removes its constraint from the world.
    EXPECT_EQ(view.World->ConstraintCount(), 0);
}

TEST_F(PhysicsTest, AMovedNodeTakesANewDisabledBodyInItsNewViewsWorld)
{
    QNMESH mesh;
    QNVIEW from(nullptr), to(nullptr);
    const QNMATRIX at = Translation(2, 0, 0);
    auto* n = new GAMENODE(from.Root, "N", 0, QNCF_LEVEL_GAME | QNCF_BODY, 0, 0, &at, 0);
    n->SetState(NODE_SHOWN, 0, false, false);
    GiveShape(n, mesh, 1);
    // The mass is set in the old world so it can be checked after the move.
    PhysicsBodyOf(n)->SetMass(2.0f);
    ASSERT_EQ(McdSpaceGetModelCount(from.World->Space), 1);

    // Moved dormant, the new body stays disabled; shown again, its model joins the space and
    // wakes it.
    n->AttachWithState(to.Root, NODE_DORMANT, 0, false, true);
    // The body is fetched again after the move, since the node now has a new one in the new world.
    QNBODY* body = PhysicsBodyOf(n);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->World, to.World);
    EXPECT_FALSE(body->IsEnabled());
    EXPECT_FALSE(body->IsAttached());
    // The mass of 2 carries over to the new body.
    EXPECT_FLOAT_EQ(body->GetMass(), 2.0f);
    n->SetState(NODE_SHOWN, 0, false, true);
    EXPECT_TRUE(body->IsEnabled());
    // Showing the node moves its model out of the old space and into the new one.
    EXPECT_EQ(McdSpaceGetModelCount(from.World->Space), 0);
    EXPECT_EQ(McdSpaceGetModelCount(to.World->Space), 1);
    EXPECT_EQ(n->Model, body->Model);
    ExpectNear(n->GetWorldMatrix(), at);
    EXPECT_EQ(from.World->BodyCount(), 0);
    // Each world's body count confirms the old body is gone.
    EXPECT_EQ(to.World->BodyCount(), 1);
}

TEST_F(PhysicsTest, AFixedPartPlacedOnAFixedParentGetsItsModelInWorldSpace)
{
    QNMESH mesh;
    QNVIEW view(nullptr);
    // The station is turned 0.4 about y and placed at x = 10; the part sits one unit above it.
    const QNMATRIX base = Turn(0.4f, 10, 0, 0), offset = Translation(0, 1, 0);
    auto* station = new GAMENODE(view.Root, "STATION", 0, QNCF_LEVEL_GAME, 0, 0, &base, 0);
    auto* part = new GAMENODE(station, "PART", 0, QNCF_LEVEL_PLAIN, 0, 1, &offset, 0);
    station->SetState(NODE_SHOWN, 0, false, true);
    GiveShape(part, mesh, 1);
    // A fixed part under a fixed parent gets body mode 5, unlike the riding mode 6 of a part on a
    // moving body.
    EXPECT_EQ(part->BodyMode, 5);
    ExpectNear(part->GetWorldMatrix(), offset * base);
    ExpectNear(part->GetLocalMatrix(), offset);
    QNBOX box;
    part->GetBox(box, false);
    // The offset (0, 1, 0) is unchanged by a turn about y, so the centre lands at x = 10, y = 1.
    EXPECT_NEAR((box.min.x + box.max.x) * 0.5f, 10.0f, 1e-4f);
    EXPECT_NEAR((box.min.y + box.max.y) * 0.5f, 1.0f, 1e-4f);
}

TEST_F(PhysicsTest, TreeBoundsUniteThePlainPartsOfASubtree)
{
    QNMESH unit;
    unit.SetBoxSize(2, 2, 2);
    QNVIEW view(nullptr);
    const QNMATRIX at = Translation(10, 0, 0), right = Translation(5, 0, 0), far = Translation(20, 0, 0);
    auto* top = new GAMENODE(view.Root, "TOP", 0, QNCF_LEVEL_GAME, 0, 0, &at, 0);
    auto* part = new GAMENODE(top, "PART", 0, QNCF_LEVEL_PLAIN, 0, 1, &right, 0);
    // Flag 32 keeps MARKED out of the tree bounds, and OBJECT, being game level, is also left out;
    // both sit at +20.
    auto* hidden = new GAMENODE(top, "MARKED", 0, QNCF_LEVEL_PLAIN, 32, 1, &far, 0);
    auto* object = new GAMENODE(top, "OBJECT", 0, QNCF_LEVEL_GAME, 0, 1, &far, 0);
    for (GAMENODE* n : {top, part, hidden, object})
        n->Mesh = &unit;

    QNBOX box;
    // TOP at 10 spans 9..11 and PART at 15 spans 14..16, so the union is (9,-1,-1)..(16,1,1).
    top->GetTreeBounds(box, true, false);
    EXPECT_EQ(box.min, QNVEC3(9, -1, -1));
    EXPECT_EQ(box.max, QNVEC3(16, 1, 1));
    // GetBounds gives the same union relative to TOP: -1..6.
    top->GetBounds(box, true, false);
    EXPECT_EQ(box.min, QNVEC3(-1, -1, -1));
    EXPECT_EQ(box.max, QNVEC3(6, 1, 1));
    top->GetTreeBounds(box, false, false);
    // With the first flag false only TOP's own box counts: max x 11.
    EXPECT_EQ(box.max, QNVEC3(11, 1, 1));

    top->UpdateSphereBounds(true);
    EXPECT_EQ(top->Bounds->TreeBox.max, QNVEC3(6, 1, 1));
    // The cached radius is half the diagonal of the 7×2×2 tree box.
    EXPECT_FLOAT_EQ(top->Bounds->Radius, QNVEC3(7, 2, 2).Length() * 0.5f);
    top->UpdateWorldBounds(true);
    EXPECT_EQ(top->Bounds->WorldBox.max, QNVEC3(16, 1, 1));
    // The caches answer until they are cleared.
    part->SetTranslation(QNVEC3(8, 0, 0));
    // The cache still answers 16, though PART at 8 would now reach 19.
    top->GetTreeBounds(box, true, true);
    EXPECT_EQ(box.max, QNVEC3(16, 1, 1));
    top->UpdateWorldBounds(false);
    top->GetTreeBounds(box, true, true);  // from the local cache, moved into the world
    EXPECT_EQ(box.max, QNVEC3(16, 1, 1));
    // Clearing the local cache forces a recount: PART at 18 spans 17..19.
    top->UpdateSphereBounds(false);
    top->GetTreeBounds(box, true, true);
    EXPECT_EQ(box.max, QNVEC3(19, 1, 1));
}

TEST_F(PhysicsTest, AMovedNodesRidingChildTakesItsModelIntoTheNewWorld)
{
    QNMESH hullMesh, finMesh;
    QNVIEW from(nullptr), to(nullptr);
    auto* ship = new GAMENODE(from.Root, "SHIP", 0, QNCF_LEVEL_GAME | QNCF_BODY, 0, 0, nullptr, 0);
    const QNMATRIX finAt = Translation(0, 1, 0);
    // This fin has no pair flag, yet its model still rides on the ship's body.
    auto* fin = new GAMENODE(ship, "FIN", 0, QNCF_LEVEL_PLAIN, 0, 1, &finAt, 0);
    ship->SetState(NODE_SHOWN, 0, false, true);
    GiveShape(ship, hullMesh, 1.5f);
    GiveShape(fin, finMesh, 1.0f);
    // One model is the hull's, the other the fin's.
    ASSERT_EQ(McdSpaceGetModelCount(from.World->Space), 2);

    ship->AttachWithState(to.Root, NODE_SHOWN, 0, false, true);
    // Both models left the old space; the fin's rides on the ship's new body.
    EXPECT_EQ(McdSpaceGetModelCount(from.World->Space), 0);
    EXPECT_EQ(McdSpaceGetModelCount(to.World->Space), 2);
    ASSERT_NE(fin->Model, nullptr);
    EXPECT_EQ(PhysicsBodyOf(fin)->World, to.World);
    // The fin's model is bound to the ship's new body.
    EXPECT_EQ(McdModelGetBody(fin->Model), PhysicsBodyOf(ship)->Body);
    PhysicsBodyOf(ship)->SetLinearVelocity(QNVEC3(1, 0, 0));
    for (int i = 0; i < 10; ++i)
        to.World->Step(0.02f);
    PhysicsBodyOf(fin)->UpdateModel();
    ExpectNear(fin->GetWorldMatrix(), finAt * ship->GetWorldMatrix());
    QNITEM::Destroy(ship);
    // Destroying the ship takes both models out of the space.
    EXPECT_EQ(McdSpaceGetModelCount(to.World->Space), 0);
}
