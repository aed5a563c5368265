// Vehicles against the station in a new game of the program's own set-up, the player's vehicles
// flown by the player's keys through the default bindings: the suit and the collector ship stop
// at the surface of the headquarters and of a beam with the station-collision sound, and at
// every station part kind from many sides and speeds, whether the computer's placer or the
// player's inventory keys placed it, after minutes of play and a hyperjump; the ejection seat
// leaves a wrecked ship upward; a rival's ship that hits a station part backs off; crew members
// stay outside the parts they fly along.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <functional>
#include <vector>

#include "app/game_setup.h"
#include "engine/physics/node_motion.h"
#include "engine/physics/qncollgeom.h"
#include "engine/physics/qnphysworld.h"
#include "game/vehicles/collship.h"
#include "game/vehicles/suit.h"
#include "game/vehicles/vehicle.h"
#include "game/world/collship_dock.h"
#include "game/world/company_links.h"
#include "game/world/crew.h"
#include "game/world/game_globals.h"
#include "game/world/item_types.h"
#include "game/play/player_company.h"
#include "game/play/space.h"
#include "game/world/site.h"
#include "game/world/station.h"
#include "game/world/station_placer.h"
#include "physics/collision/convex_hull.h"
#include "physics/collision/convex_mesh.h"
#include "physics/collision/model.h"
#include "physics/collision/model_pair.h"
#include "physics/collision/primitives.h"
#include "tests/app/player_keys_fixture.h"

namespace {

// Keys of the default bindings.
constexpr SDL_Keycode kForward = SDLK_w;   // suit thrust ahead; ship throttle up
constexpr SDL_Keycode kBackward = SDLK_s;  // suit thrust back
constexpr SDL_Keycode kStop = SDLK_d;      // ship throttle to 0

/// Whether `p` lies inside the solid of `part`'s own shape: its box, or its triangle list, where
/// the nearest surface along one of six rays is met from behind (a point outside every closed
/// piece always meets a front face first).
bool Inside(const STATIONPART* part, const QNVEC3& p)
{
    const QNBODY* body = PhysicsBodyOf(part);
    const QNCOLLGEOM* shape = body ? body->Geometry() : nullptr;
    if (!shape)
        return false;
    const QNVEC3 local = QNVEC3::TransformCoord(p, body->GetTransform().Inverse());
    if (shape->Kind == QNCOLLGEOM::BOX) {
        QNBOX box;
        part->GetLocalBox(box, true);
        for (int i = 0; i < 3; ++i)
            if (local[i] <= box.min[i] || local[i] >= box.max[i])
                return false;
        return true;
    }
    if (shape->Kind != QNCOLLGEOM::TRIANGLE_LIST)
        return false;
    const QNVEC3 rays[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const QNVEC3& d : rays) {
        float nearest = 1e30f, facing = 0.0f;
        for (const QNCOLLTRIANGLE& t : shape->Triangles) {
            // Moller-Trumbore: the ray parameter of the crossing, if any.
            const QNVEC3 a = shape->Vertices[t.Index[0]], b = shape->Vertices[t.Index[1]],
                         c = shape->Vertices[t.Index[2]];
            const QNVEC3 e1 = b - a, e2 = c - a, q = QNVEC3::Cross(d, e2);
            const float det = QNVEC3::Dot(e1, q);
            if (std::fabs(det) < 1e-9f)
                continue;
            const QNVEC3 s = local - a, r = QNVEC3::Cross(s, e1);
            const float u = QNVEC3::Dot(s, q) / det, v = QNVEC3::Dot(d, r) / det;
            const float along = QNVEC3::Dot(e2, r) / det;
            if (u < 0.0f || v < 0.0f || u + v > 1.0f || along <= 0.0f || along >= nearest)
                continue;
            nearest = along;
            facing = QNVEC3::Dot(QNVEC3(t.Normal[0], t.Normal[1], t.Normal[2]), d);
        }
        if (facing > 0.0f)
            return true;
    }
    return false;
}

/// The side of a part flown at: its outward normal, the plane of the face (normal . x) and the
/// point aimed at, `lift` above the centre of the part's world box.
struct FACE {
    QNVEC3 Normal;
    float Plane = 0;
    QNVEC3 Aim;
};

FACE FaceOf(const STATIONPART* part, const QNVEC3& normal, float lift)
{
    QNBOX box;
    part->GetBox(box, true);
    const QNVEC3 centre = (box.min + box.max) * 0.5f;
    FACE f;
    f.Normal = normal;
    f.Aim = centre + QNVEC3(0, lift, 0);
    f.Plane = QNVEC3::Dot(normal, centre) + 0.5f * std::fabs(QNVEC3::Dot(normal, box.max - box.min));
    return f;
}

/// What a flight at a face saw, frame by frame.
struct FLIGHT {
    const STATIONPART* Part = nullptr;
    FACE Face;
    VEHICLE* Vehicle = nullptr;
    QNSOUND* StationSound = nullptr;  ///< "stationcollision" and "othercollision"
    QNSOUND* OtherSound = nullptr;
    std::uint32_t Sounds = 0;         ///< the vehicle's collision sounds before the flight
    bool EverInside = false;
    float Nearest = 1e9f;             ///< the closest the vehicle's centre came to the face's plane
    bool Touched = false;             ///< the vehicle reported a touch
    bool SoundBefore = false;         ///< a collision sound played before the touch
    bool StationSoundAtTouch = false; ///< "stationcollision" played in the frame of the touch
    bool OtherSoundPlayed = false;
    float Fastest = 0.0f;             ///< speed before the touch

    void Watch()
    {
        const QNVEC3 p = Vehicle->GetWorldMatrix().Translation();
        EverInside = EverInside || Inside(Part, p);
        Nearest = std::min(Nearest, QNVEC3::Dot(Face.Normal, p) - Face.Plane);
        if (!Touched && Vehicle->InContact) {
            Touched = true;
            StationSoundAtTouch = StationSound->IsPlaying() && Vehicle->CollisionSounds == Sounds + 1;
        }
        SoundBefore = SoundBefore || (!Touched && Vehicle->CollisionSounds != Sounds);
        OtherSoundPlayed = OtherSoundPlayed || OtherSound->IsPlaying();
        if (!Touched)
            Fastest = std::max(Fastest, PhysicsBodyOf(Vehicle)->GetLinearVelocity().Length());
    }
};

class StationCollisionTest : public gametest::PlayerKeysTest {
protected:
    void Run(int frames, const std::function<void()>& each = nullptr)
    {
        for (int i = 0; i < frames; ++i) {
            Step();
            if (each)
                each();
        }
    }
    using PlayerKeysTest::Hold;
    /// Holds `key` for `frames` frames, calling `each` after every frame.
    void Hold(SDL_Keycode key, int frames, const std::function<void()>& each)
    {
        script.KeyDown(key, KMOD_NONE, script.Pass());
        Run(frames, each);
        script.KeyUp(key, KMOD_NONE, script.Pass());
        Step();
    }

    STATION* Station() const { return PlayerCompany->SiteStation(); }
    STATIONPART* Headquarters() const
    {
        const std::vector<STATIONPART*> parts = Station()->CollectParts(KIND_HEADQUARTERS);
        return parts.empty() ? nullptr : parts.front();
    }
    /// The start beam that runs from the root joint along world +z.
    STATIONPART* BeamAlongZ() const
    {
        const QNVEC3 root = Station()->RootJoint.Get()->GetWorldMatrix().Translation();
        for (STATIONPART* b : Station()->CollectParts(KIND_BEAM)) {
            const QNVEC3 d = b->GetWorldMatrix().Translation() - root;
            if (d.z > 2.0f && std::fabs(d.x) < 1.0f && std::fabs(d.y) < 1.0f)
                return b;
        }
        return nullptr;
    }
    QNSOUND* Sound(const char* name) const { return PlayerCompany->Suit()->Resources->FindSound(name); }

    /// Puts `vehicle` `distance` out from `face`, looking at its aim point, still.
    static void PlaceBefore(GAMENODE* vehicle, const FACE& face, float distance)
    {
        QNMATRIX m;
        m.SetLookAt(face.Aim + face.Normal * distance, face.Aim, QNVEC3(0, 1, 0));
        vehicle->SetTransform(m);
        vehicle->StopMotion(true, QNCF_LEVEL_PLAIN);
    }
    FLIGHT Flight(GAMENODE* vehicle, const STATIONPART* part, const FACE& face)
    {
        FLIGHT f;
        f.Part = part;
        f.Face = face;
        f.Vehicle = dynamic_cast<VEHICLE*>(vehicle);
        f.StationSound = Sound("stationcollision");
        f.OtherSound = Sound("othercollision");
        f.Sounds = f.Vehicle->CollisionSounds;
        return f;
    }

    /// A collector ship of the game's own maker, given to the player's company beside the
    /// suit, and boarded with Enter.
    COLLSHIP* BoardNewShip()
    {
        GAMENODE* suit = PlayerCompany->Suit();
        QNMATRIX beside;
        beside.SetTranslation(0.0f, -5.0f, 0.0f);
        auto* ship = dynamic_cast<COLLSHIP*>(
            CompanyVehicles.CreateShip(PlayerCompany->Site(), beside * suit->GetWorldMatrix(), PlayerCompany->Identity));
        if (!ship)
            return nullptr;
        PlayerCompany->SetShip(ship);
        Run(3);
        Hold(SDLK_RETURN, 1);
        Run(5);
        return PlayerCompany->Mode == COMPANYMODE::SHIP ? ship : nullptr;
    }
};

TEST_F(StationCollisionTest, TheSuitFlownIntoTheHeadquartersAndABeamStopsAtTheSurfaceAndBacksAway)
{
    GAMENODE* suit = PlayerCompany->Suit();
    ASSERT_NE(suit, nullptr);
    STATIONPART* hq = Headquarters();
    STATIONPART* beam = BeamAlongZ();
    ASSERT_TRUE(hq && beam);
    // Half the side of the suit's collision box: where its centre stops.
    constexpr float kHalf = 1.0f;
    // The headquarters is met on its lower block, the beam at its middle.
    for (auto [part, lift] : {std::pair{hq, -2.35f}, std::pair{beam, 0.0f}}) {
        SCOPED_TRACE(part == hq ? "headquarters" : "beam");
        const FACE face = FaceOf(part, QNVEC3(1, 0, 0), lift);
        PlaceBefore(suit, face, 9.0f);
        Run(30);
        FLIGHT f = Flight(suit, part, face);
        // W held for eight seconds: the suit reaches the part at 3.6 units a second and keeps
        // pushing against it.
        Hold(kForward, 480, [&] { f.Watch(); });
        EXPECT_GT(f.Fastest, 3.0f);
        EXPECT_TRUE(f.Touched);
        EXPECT_FALSE(f.EverInside);
        EXPECT_GT(f.Nearest, kHalf - 0.15f);
        EXPECT_LT(f.Nearest, kHalf + 0.3f);
        EXPECT_FALSE(f.SoundBefore);
        EXPECT_TRUE(f.StationSoundAtTouch);
        EXPECT_FALSE(f.OtherSoundPlayed);
        // S backs the suit away from the surface.
        const float before = QNVEC3::Dot(face.Normal, suit->GetWorldMatrix().Translation());
        Hold(kBackward, 120);
        EXPECT_GT(QNVEC3::Dot(face.Normal, suit->GetWorldMatrix().Translation()) - before, 2.0f);
    }
}

TEST_F(StationCollisionTest, TheCollectorShipFlownIntoTheHeadquartersAndABeamStopsAtTheSurface)
{
    COLLSHIP* ship = BoardNewShip();
    ASSERT_NE(ship, nullptr);
    STATIONPART* hq = Headquarters();
    STATIONPART* beam = BeamAlongZ();
    ASSERT_TRUE(hq && beam);
    // The hull's nose lies 3.6 ahead of the ship's centre.
    constexpr float kNose = 3.6f;
    for (auto [part, lift] : {std::pair{hq, -2.35f}, std::pair{beam, 0.0f}}) {
        SCOPED_TRACE(part == hq ? "headquarters" : "beam");
        const FACE face = FaceOf(part, QNVEC3(1, 0, 0), lift);
        PlaceBefore(ship, face, 70.0f);
        Run(10);
        FLIGHT f = Flight(ship, part, face);
        // Half a second of W gives about 20 units a second; D cuts the throttle a second
        // after the touch.
        Hold(kForward, 30, [&] { f.Watch(); });
        int after = 0;
        for (int i = 0; i < 600 && after < 60; ++i) {
            Step();
            f.Watch();
            after += f.Touched ? 1 : 0;
        }
        Hold(kStop, 1, [&] { f.Watch(); });
        Run(120, [&] { f.Watch(); });
        EXPECT_GT(f.Fastest, 15.0f);
        EXPECT_TRUE(f.Touched);
        EXPECT_FALSE(f.EverInside);
        EXPECT_GT(f.Nearest, kNose - 0.3f);
        EXPECT_LT(f.Nearest, kNose + 0.3f);
        EXPECT_FALSE(f.SoundBefore);
        EXPECT_TRUE(f.StationSoundAtTouch);
        EXPECT_FALSE(f.OtherSoundPlayed);
        EXPECT_FALSE(ship->IsDestroyed());
    }
}

TEST_F(StationCollisionTest, TheEjectionSeatLeavesAWreckedShipUpward)
{
    COLLSHIP* ship = BoardNewShip();
    ASSERT_NE(ship, nullptr);
    // Out in the open, flying slowly.
    QNMATRIX out;
    out.SetTranslation(0.0f, 30.0f, 60.0f);
    ship->SetTransform(out * PlayerCompany->Site()->GetWorldMatrix());
    ship->StopMotion(true, QNCF_LEVEL_PLAIN);
    Hold(kForward, 10);
    Run(30);
    const QNMATRIX at = ship->GetWorldMatrix();
    ship->DamageBallistic(1.0e6f, 0, 0);
    Run(2);
    ASSERT_EQ(PlayerCompany->Mode, COMPANYMODE::EJECTING);
    GAMENODE* seat = PlayerCompany->EjectionSeat();
    ASSERT_NE(seat, nullptr);
    QNWEAK<GAMENODE> alive(seat);
    // The seat starts in the ship (1.6 ahead of its centre) and is pushed along the ship's up
    // axis; the hull it starts in never pushes it.
    const QNVEC3 start = seat->GetWorldMatrix().Translation();
    const QNVEC3 up = at.Row(1).Normalize();
    float lowest = 0.0f;
    for (int i = 0; i < 60 && alive; ++i) {
        Step();
        lowest = std::min(lowest, QNVEC3::Dot(seat->GetWorldMatrix().Translation() - start, up));
    }
    ASSERT_TRUE(alive);
    const QNVEC3 moved = seat->GetWorldMatrix().Translation() - start;
    const float along = QNVEC3::Dot(moved, up);
    EXPECT_GT(along, 0.1f);
    EXPECT_GT(lowest, -0.01f);
    EXPECT_LT((moved - up * along).Length(), along);
}

TEST_F(StationCollisionTest, ARivalShipThatHitsAStationPartBacksOff)
{
    // A rival's ship, made by the game's own maker and handed to the rival's computer pilot,
    // visits the player's site and flies at 8 units a second into the headquarters.
    COMPANY* rival = nullptr;
    for (std::uint32_t v = 0; v < kCompanyCount; ++v)
        if (Companies[v] != PlayerCompany)
            rival = Companies[v];
    ASSERT_NE(rival, nullptr);
    GAMENODE* ship = CompanyVehicles.CreateShip(PlayerCompany->Site(), PlayerCompany->Site()->GetWorldMatrix(),
                                                rival->Identity);
    ASSERT_NE(ship, nullptr);
    rival->SetShip(ship);
    STATIONPART* hq = Headquarters();
    const FACE face = FaceOf(hq, QNVEC3(1, 0, 0), -2.35f);
    PlaceBefore(ship, face, 12.0f);
    Run(1);
    FLIGHT f = Flight(ship, hq, face);
    int touched = -1;
    float away = 0.0f;  // the largest speed away from the face after the touch
    for (int i = 0; i < 300; ++i) {
        if (touched < 0)
            PhysicsBodyOf(ship)->SetLinearVelocity(face.Normal * -8.0f);
        Step();
        f.Watch();
        if (f.Touched && touched < 0)
            touched = i;

        if (touched >= 0 && i - touched < 60)
            away = std::max(away, QNVEC3::Dot(PhysicsBodyOf(ship)->GetLinearVelocity(), face.Normal));
    }
    ASSERT_GE(touched, 0);
    EXPECT_FALSE(f.EverInside);
    // Spun by the back-off, the hull still keeps its centre off the surface.
    EXPECT_GT(f.Nearest, 0.8f);
    // Within a second of the touch the pilot pushes the ship back out, away from the part.
    EXPECT_GT(away, 1.0f);
    EXPECT_GT(QNVEC3::Dot(ship->GetWorldMatrix().Translation(), face.Normal) - face.Plane, f.Nearest + 1.0f);
}

TEST_F(StationCollisionTest, CrewMembersStayOutsideTheStationPartsTheyFlyAlong)
{
    CREW* crew = PlayerCompany->Site()->Crew;
    ASSERT_NE(crew, nullptr);
    std::vector<STATIONPART*> parts;
    for (std::int32_t k = KIND_FIRST_STRUCTURE; k <= KIND_LAST_STRUCTURE; ++k)
        for (STATIONPART* part : Station()->CollectParts(k))
            parts.push_back(part);
    int inside = 0;
    float travelled = 0.0f;
    std::vector<QNVEC3> last;
    // A minute of the player's site.
    Run(60 * 60, [&] {
        std::size_t i = 0;
        for (QNITEM* m = crew->FirstChild(); m; m = m->Next(), ++i) {
            const QNVEC3 p = static_cast<GAMENODE*>(m)->GetWorldMatrix().Translation();
            for (const STATIONPART* part : parts)
                inside += Inside(part, p) ? 1 : 0;
            if (i < last.size())
                travelled += (p - last[i]).Length();
            else
                last.push_back(p);
            last[i] = p;
        }
    });
    EXPECT_EQ(crew->MemberCount(), PLAYERCOMPANY::kCrewSize);
    EXPECT_EQ(inside, 0);
    // They do fly from part to part.
    EXPECT_GT(travelled, 20.0f);
}

}  // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// ---- the shapes as brute force sees them ---------------------------------------------------

/// A vehicle's convex shape in world space: its corners and its faces (outward unit normal n
/// and offset o; a point p lies inside when n . p <= o for every face).
struct CONVEX {
    std::vector<QNVEC3> Corners;
    std::vector<QNVEC3> Normals;
    std::vector<float> Offsets;
};

/// One triangle of a part's surface in world space, with its outward normal.
struct TRIANGLE {
    QNVEC3 A, B, C, Normal;
};

QNVEC3 ToWorld(MeConstMatrix4Ptr t, const float* p)
{
    QNVEC3 w;
    for (int j = 0; j < 3; ++j)
        w[j] = p[0] * t[0][j] + p[1] * t[1][j] + p[2] * t[2][j] + t[3][j];
    return w;
}

QNVEC3 TurnToWorld(MeConstMatrix4Ptr t, const float* v)
{
    QNVEC3 w;
    for (int j = 0; j < 3; ++j)
        w[j] = v[0] * t[0][j] + v[1] * t[1][j] + v[2] * t[2][j];
    return w;
}

/// The vehicle's collision shape where its model is now: a box or a convex hull.
CONVEX ShapeOf(const QNBODY* body)
{
    CONVEX s;
    McdGeometry* g = McdModelGetGeometry(body->Model);
    MeConstMatrix4Ptr t = McdModelGetTransformPtr(body->Model);
    auto face = [&](const float* normal, const float* point) {
        const QNVEC3 n = TurnToWorld(t, normal);
        s.Normals.push_back(n);
        s.Offsets.push_back(QNVEC3::Dot(n, ToWorld(t, point)));
    };
    if (body->Geometry()->Kind == QNCOLLGEOM::BOX) {
        const MeReal* e = McdBoxGetHalfExtents(g);
        for (int k = 0; k < 8; ++k) {
            const float c[3] = {k & 1 ? e[0] : -e[0], k & 2 ? e[1] : -e[1], k & 4 ? e[2] : -e[2]};
            s.Corners.push_back(ToWorld(t, c));
        }
        for (int axis = 0; axis < 3; ++axis)
            for (float side : {-1.0f, 1.0f}) {
                float n[3] = {0, 0, 0}, p[3] = {0, 0, 0};
                n[axis] = side;
                p[axis] = side * e[axis];
                face(n, p);
            }
    } else if (const CxConvexHull* hull = McdConvexMeshGetHull(g)) {
        for (int v = 0; v < hull->vertexCount; ++v)
            s.Corners.push_back(ToWorld(t, hull->vertices[v].position));
        for (int f = 0; f < hull->faceCount; ++f)
            face(hull->faces[f].normal, hull->faces[f].ring[0].position);
    }
    return s;
}

/// The triangles of every triangle-list and box model of the part and the nodes it carries, where they
/// are now.
std::vector<TRIANGLE> SurfaceOf(const std::vector<QNBODY*>& shapes)
{
    std::vector<TRIANGLE> out;
    for (const QNBODY* b : shapes) {
        const QNCOLLGEOM* g = b->Geometry();
        MeConstMatrix4Ptr t = McdModelGetTransformPtr(b->Model);
        if (g && g->Kind == QNCOLLGEOM::BOX) {
            // Two triangles a face, the corners of face (axis, side) taken round it.
            const MeReal* e = McdBoxGetHalfExtents(McdModelGetGeometry(b->Model));
            for (int axis = 0; axis < 3; ++axis)
                for (float side : {-1.0f, 1.0f}) {
                    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
                    float n[3] = {0, 0, 0}, c[4][3];
                    n[axis] = side;
                    for (int k = 0; k < 4; ++k) {
                        c[k][axis] = side * e[axis];
                        c[k][i] = (k == 1 || k == 2) ? e[i] : -e[i];
                        c[k][j] = k >= 2 ? e[j] : -e[j];
                    }
                    const QNVEC3 w[4] = {ToWorld(t, c[0]), ToWorld(t, c[1]), ToWorld(t, c[2]), ToWorld(t, c[3])};
                    out.push_back({w[0], w[1], w[2], TurnToWorld(t, n)});
                    out.push_back({w[0], w[2], w[3], TurnToWorld(t, n)});
                }
            continue;
        }
        if (!g || g->Kind != QNCOLLGEOM::TRIANGLE_LIST)
            continue;
        for (const QNCOLLTRIANGLE& tri : g->Triangles)
            out.push_back({ToWorld(t, &g->Vertices[tri.Index[0]].x), ToWorld(t, &g->Vertices[tri.Index[1]].x),
                           ToWorld(t, &g->Vertices[tri.Index[2]].x), TurnToWorld(t, tri.Normal)});
    }
    return out;
}

/// The point of triangle t closest to p (the seven Voronoi regions of the triangle).
QNVEC3 ClosestOn(const TRIANGLE& t, const QNVEC3& p)
{
    const QNVEC3 ab = t.B - t.A, ac = t.C - t.A, ap = p - t.A;
    const float d1 = QNVEC3::Dot(ab, ap), d2 = QNVEC3::Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return t.A;
    const QNVEC3 bp = p - t.B;
    const float d3 = QNVEC3::Dot(ab, bp), d4 = QNVEC3::Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return t.B;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return t.A + ab * (d1 / (d1 - d3));
    const QNVEC3 cp = p - t.C;
    const float d5 = QNVEC3::Dot(ab, cp), d6 = QNVEC3::Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return t.C;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return t.A + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return t.B + (t.C - t.B) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = 1.0f / (va + vb + vc);
    return t.A + ab * (vb * denom) + ac * (vc * denom);
}

/// The distance of p from the surface, and the normal of the triangle nearest to it.
float DistanceTo(const std::vector<TRIANGLE>& surface, const QNVEC3& p, QNVEC3* normal = nullptr)
{
    float best = 1e30f;
    for (const TRIANGLE& t : surface)
        if (const float d = (ClosestOn(t, p) - p).Length(); d < best) {
            best = d;
            if (normal)
                *normal = t.Normal;
        }
    return best;
}

/// Whether p lies inside the part's solid: along at least four of six axis rays the nearest
/// surface is met from behind. (Pieces of a part overlap, so one ray may meet the front of an
/// inner face; a point outside every piece meets fronts or nothing.)
bool InsideSolid(const std::vector<TRIANGLE>& surface, const QNVEC3& p)
{
    const QNVEC3 rays[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    int behind = 0;
    for (const QNVEC3& d : rays) {
        float nearest = 1e30f, facing = 0.0f;
        for (const TRIANGLE& t : surface) {
            const QNVEC3 e1 = t.B - t.A, e2 = t.C - t.A, q = QNVEC3::Cross(d, e2);
            const float det = QNVEC3::Dot(e1, q);
            if (std::fabs(det) < 1e-9f)
                continue;
            const QNVEC3 s = p - t.A, r = QNVEC3::Cross(s, e1);
            const float u = QNVEC3::Dot(s, q) / det, v = QNVEC3::Dot(d, r) / det;
            const float along = QNVEC3::Dot(e2, r) / det;
            if (u < 0.0f || v < 0.0f || u + v > 1.0f || along <= 0.0f || along >= nearest)
                continue;
            nearest = along;
            facing = QNVEC3::Dot(t.Normal, d);
        }
        behind += facing > 0.0f ? 1 : 0;
    }
    return behind >= 4;
}

/// How the vehicle's shape and the part's surface lie to each other now.
struct MEETING {
    float Gap = 1e30f;   ///< the least distance of a corner of either shape from the other
    float Depth = 0.0f;  ///< how deep a corner of either shape lies inside the other
    QNVEC3 Normal;       ///< out of the part's surface where the gap is least
};

MEETING Measure(const CONVEX& vehicle, const std::vector<TRIANGLE>& surface)
{
    MEETING m;
    // Corners of the part inside the vehicle: the depth below its nearest face.
    for (const TRIANGLE& t : surface)
        for (const QNVEC3& p : {t.A, t.B, t.C}) {
            float outside = -1e30f;
            std::size_t face = 0;
            for (std::size_t f = 0; f < vehicle.Normals.size(); ++f)
                if (const float h = QNVEC3::Dot(vehicle.Normals[f], p) - vehicle.Offsets[f]; h > outside) {
                    outside = h;
                    face = f;
                }
            if (std::max(outside, 0.0f) < m.Gap) {
                m.Gap = std::max(outside, 0.0f);
                m.Normal = vehicle.Normals[face] * -1.0f;
            }
            m.Depth = std::max(m.Depth, -outside);
        }
    // Corners of the vehicle inside the part: their distance from its surface.
    for (const QNVEC3& c : vehicle.Corners) {
        QNVEC3 normal;
        const float d = DistanceTo(surface, c, &normal);
        const bool inside = InsideSolid(surface, c);
        if (inside)
            m.Depth = std::max(m.Depth, d);
        if ((inside ? 0.0f : d) < m.Gap) {
            m.Gap = inside ? 0.0f : d;
            m.Normal = normal;
        }
    }
    return m;
}

/// Whether the toolkit's own intersect test finds the models of `a` and `b` touching now.
bool ModelsTouch(QNBODY* a, QNBODY* b)
{
    if (!a || !b || !a->Model || !b->Model)
        return false;
    McdModelPair pair;
    McdModelPairInit(&pair, a->Model, b->Model);
    McdHello(&pair);
    McdContact contacts[32];
    McdIntersectResult result;
    result.pair = &pair;
    result.contacts = contacts;
    result.contactMaxCount = 32;
    McdIntersect(&pair, &result);
    McdGoodbye(&pair);
    return result.touch != 0;
}

/// The solid triangle-list and box models of `part` and of the nodes it carries (a mine's
/// sensor sphere is not solid).
std::vector<QNBODY*> ShapesOf(STATIONPART* part)
{
    std::vector<QNBODY*> out;
    for (QNITEM* x = part; x; x = QNITEM::Next(part, x))
        if (QNBODY* b = PhysicsBodyOf(dynamic_cast<QNNODE*>(x));
            b && b->Model && b->IsSolid() && b->Geometry() &&
            (b->Geometry()->Kind == QNCOLLGEOM::TRIANGLE_LIST || b->Geometry()->Kind == QNCOLLGEOM::BOX))
            out.push_back(b);
    return out;
}

/// `out` turned by `yaw` about world y, then raised by `elevation` (degrees).
QNVEC3 Turned(const QNVEC3& out, float yaw, float elevation)
{
    const float y = yaw * 0.0174533f, e = elevation * 0.0174533f;
    QNVEC3 level(out.x * std::cos(y) - out.z * std::sin(y), 0.0f, out.x * std::sin(y) + out.z * std::cos(y));
    level = level.Normalize();
    return level * std::cos(e) + QNVEC3(0, 1, 0) * std::sin(e);
}

/// An approach to a part: where the vehicle comes from (degrees off the part's outward side;
/// 180 is the station's side), how far out it starts, and how long its forward key is held
/// (frames; the suit thrusts while W is down, the ship's throttle climbs), and its roll.
struct APPROACH {
    float Yaw, Elevation, Distance;
    int Held;
    float Roll;  ///< degrees about its heading (a ship level under a dock's mouth would dock)
};

// A vehicle within this distance has reached the part; its stop is measured from then on.
constexpr float kReach = 0.05f;
// A corner this deep inside the other shape is an overlap the toolkit must see.
constexpr float kOverlap = 0.001f;
// A contact the engine reports while the shapes lie this close is one with the part.
constexpr float kClose = 0.25f;
// How deep a shape may sink while the contact pushes it out: a fixed allowance for the soft
// contact, plus one frame's travel at the touch speed, plus what a part that moves its own
// surface into the vehicle (the enhancer turns its static model) pushes in before the world's
// contact relaxation, which closes kRelaxation of a penetration a step, catches up with it.
constexpr float kSinkAllowance = 0.2f;
constexpr float kRelaxation = 0.3f;
// After the touch the vehicle's speed into the surface it touched, while it still touches, stays
// below this (the ship's throttle is cut, the suit's thrust released).
constexpr float kStillPushing = 0.5f;

// From the open side, askew, from steeply above and below, across and from the station's side.
// The suit starting 3, 6 and 12 beyond the part's box meets it at about 2.5 to 3.6 units a
// second; the ship with its throttle held a fifth, half and a whole second at about 8, 16 and 33.
const std::vector<APPROACH> kSuitRuns = {{0, 0, 6, 900, 0},     {-45, 0, 3, 900, 30},  {45, 50, 12, 900, 0},
                                         {20, -45, 6, 900, 45}, {90, 10, 6, 900, 90},  {180, 20, 6, 900, 20},
                                         {240, -75, 6, 900, 20}, {120, 75, 6, 900, 20}};
const std::vector<APPROACH> kShipRuns = {{0, 0, 50, 25, 30},    {-45, 10, 50, 12, 90},  {45, 20, 70, 50, -30},
                                         {0, -40, 60, 25, 30},  {90, 45, 60, 25, -90},  {180, 20, 50, 25, -45},
                                         {240, -75, 50, 25, 30}, {120, 75, 50, 12, 30}};

/// Each station part kind, placed where the computer companies' placer puts it in a new game
/// (the start's own headquarters for that kind), with a generator placed first so that its
/// machinery runs; the suit and the boarded ship are flown into it by their keys.
class EveryPartKindTest : public StationCollisionTest, public testing::WithParamInterface<std::int32_t> {
protected:
    QNWEAK<GAMENODE> Ship;                  ///< the player's collector ship
    QNWEAK<STATIONPART> Generator, Target;  ///< the powering generator, the part flown at
    std::vector<QNWEAK<STATIONPART>> Kept;  ///< more parts kept whole

    /// A new ship boarded, then left again: the player back in the suit beside it.
    void LeaveANewShip(COLLSHIP*& ship)
    {
        ship = BoardNewShip();
        ASSERT_NE(ship, nullptr);
        Ship = ship;
        Hold(SDLK_RETURN, 1);
        Frames(5);
        ASSERT_EQ(PlayerCompany->Mode, COMPANYMODE::SUIT);
    }

    /// Builds `kind` where the program's own placer puts it; null when it finds no place.
    STATIONPART* Place(std::int32_t kind)
    {
        AIPLACER placer(Station());
        const std::vector<STATIONPART*> before = Station()->CollectParts(kind);
        placer.Request(kind, 0.0f, STATION::kNoColour);
        for (int i = 0; i < 3000 && placer.IsBusy(); ++i) {
            placer.Step();
            Frame();
        }
        for (STATIONPART* p : Station()->CollectParts(kind))
            if (std::find(before.begin(), before.end(), p) == before.end())
                return p;
        return nullptr;
    }
    /// Parks `vehicle` far above the station, still.
    void Park(GAMENODE* vehicle)
    {
        QNMATRIX far;
        far.SetTranslation(0.0f, 300.0f, 0.0f);
        vehicle->SetTransform(far * PlayerCompany->Site()->GetWorldMatrix());
        vehicle->StopMotion(true, QNCF_LEVEL_PLAIN);
    }
    /// One frame, the player's suit and ship, the generator and the part flown at kept whole
    /// first: rivals visiting the site shoot at them.
    void Frame()
    {
        for (DAMAGEABLE* d : {static_cast<DAMAGEABLE*>(dynamic_cast<VEHICLE*>(PlayerCompany->Suit())),
                              static_cast<DAMAGEABLE*>(dynamic_cast<VEHICLE*>(Ship.Get())),
                              static_cast<DAMAGEABLE*>(Generator.Get()), static_cast<DAMAGEABLE*>(Target.Get())})
            if (d) {
                d->RepairBallistic(d->BallisticMax);
                d->RepairElectronic(d->ElectronicMax);
            }
        for (const QNWEAK<STATIONPART>& kept : Kept)
            if (STATIONPART* d = kept.Get()) {
                d->RepairBallistic(d->BallisticMax);
                d->RepairElectronic(d->ElectronicMax);
            }
        Step();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    /// Enter beside the still ship (boarding) or in it (leaving).
    void PressEnter()
    {
        Frames(3);
        Hold(SDLK_RETURN, 1);
        Frames(5);
    }

    /// What one flight at a part found.
    struct RUN {
        bool Clear = false;         ///< the line from the start met this part first
        bool Reached = false;       ///< brute force found the shapes within reach of each other
        bool Overlapped = false;    ///< and a corner of one inside the other
        bool Touched = false;       ///< the toolkit's test found a model of the part touching
        bool Contact = false;       ///< the vehicle had a contact reported while close to it
        bool CentreInside = false;  ///< the vehicle's centre was inside the part's solid
        float Speed = 0.0f;         ///< the vehicle's speed in the frame before it was reached
        float Depth = 0.0f;         ///< the deepest either shape went into the other
        float Pushing = 0.0f;       ///< its speed into the surface while touching, from a second after
        float SurfaceStep = 0.0f;   ///< the most a corner of the part's surface moved in a frame
    };
    /// Flies `vehicle` at `part` along the approach, at the surface point that the line from
    /// the start to the part's centre meets first.
    RUN Fly(GAMENODE* vehicle, STATIONPART* part, const APPROACH& a)
    {
        RUN r;
        QNBOX box;
        part->GetBox(box, true);
        const QNVEC3 centre = (box.min + box.max) * 0.5f;
        QNVEC3 outward = centre - Station()->RootJoint.Get()->GetWorldMatrix().Translation();
        outward.y = 0.0f;
        outward = outward.LengthSq() > 0.01f ? outward.Normalize() : QNVEC3(1, 0, 0);
        const QNVEC3 from = Turned(outward, a.Yaw, a.Elevation);
        // Out of the part's box: its half diagonal, then the approach's distance.
        const float reach = 0.5f * (box.max - box.min).Length() + a.Distance;
        const QNVEC3 start = centre + from * reach;
        Park(vehicle);
        Frames(1);
        // At the surface that the line to the centre meets first; where that line passes
        // through an open part (a dock's berth), at the surface point nearest the start.
        const std::vector<QNBODY*> shapes = ShapesOf(part);
        QNVEC3 aim = centre;
        float nearest = 1e30f;
        for (const TRIANGLE& t : SurfaceOf(shapes))
            if (const QNVEC3 p = ClosestOn(t, start); (p - start).Length() < nearest) {
                nearest = (p - start).Length();
                aim = p;
            }
        QNSEGMENTHIT hits[16];
        QNPHYSWORLD* world = PhysicsWorldOf(PlayerCompany->Site()->View);
        if (world->IntersectSegment(start, centre - from * reach, 16, hits) > 0)
            aim = QNVEC3(hits[0].Point[0], hits[0].Point[1], hits[0].Point[2]);
        if (world->IntersectSegment(start, start + (aim - start) * 1.01f, 1, hits) == 0 ||
            std::find(shapes.begin(), shapes.end(), hits[0].Body) == shapes.end())
            return r;
        r.Clear = true;
        const QNVEC3 heading = (aim - start).Normalize();
        QNMATRIX look, roll;
        look.SetLookAt(start, aim, std::fabs(heading.y) > 0.95f ? QNVEC3(0, 0, 1) : QNVEC3(0, 1, 0));
        roll.SetRotationZ(a.Roll * 0.0174533f);
        vehicle->SetTransform(roll * look);
        vehicle->StopMotion(true, QNCF_LEVEL_PLAIN);
        Frames(2);

        QNBODY* body = PhysicsBodyOf(vehicle);
        const bool ship = dynamic_cast<COLLSHIP*>(vehicle) != nullptr;
        QNWEAK<STATIONPART> alive(part);
        int reachedAt = -1, closeAt = -1;
        bool down = true;
        std::vector<TRIANGLE> last;
        script.KeyDown(kForward, KMOD_NONE, script.Pass());
        for (int i = 0; i < 900 && alive && (reachedAt < 0 || i <= reachedAt + 90); ++i) {
            if (down && (i == a.Held || reachedAt >= 0)) {
                script.KeyUp(kForward, KMOD_NONE, script.Pass());
                down = false;
            }
            // D cuts the ship's throttle once it has met the part.
            if (ship && reachedAt >= 0 && i == reachedAt + 1)
                Hold(kStop, 1);
            const float speed = body->GetLinearVelocity().Length();
            Frame();
            QNVEC3 lo, hi;
            body->GetBounds(lo, hi);
            if (!(lo.x < box.max.x + 1 && box.min.x - 1 < hi.x && lo.y < box.max.y + 1 && box.min.y - 1 < hi.y &&
                  lo.z < box.max.z + 1 && box.min.z - 1 < hi.z)) {
                // Past the part without meeting it (a turning part swung away): done.
                if (QNVEC3::Dot(vehicle->GetWorldMatrix().Translation() - aim, heading) > reach)
                    break;
                continue;
            }
            // Taken again every frame: a part's children come and go (missiles leave it).
            const std::vector<QNBODY*> now = ShapesOf(part);
            const std::vector<TRIANGLE> surface = SurfaceOf(now);
            for (std::size_t k = 0; last.size() == surface.size() && k < surface.size(); ++k)
                r.SurfaceStep = std::max(r.SurfaceStep, (surface[k].A - last[k].A).Length());
            last = surface;
            const MEETING m = Measure(ShapeOf(body), surface);
            const QNVEC3 c = vehicle->GetWorldMatrix().Translation();
            r.Depth = std::max(r.Depth, m.Depth);
            r.CentreInside = r.CentreInside || InsideSolid(surface, c);
            for (QNBODY* b : now)
                r.Touched = r.Touched || ModelsTouch(body, b);
            // The engine's contact comes from the step's collision, before the bodies move, and a
            // fast vehicle may have bounced off by the frame that shows it: the flag counts while
            // the shapes are close and for two frames after.
            if (m.Gap <= kClose)
                closeAt = i;
            r.Contact = r.Contact || (closeAt >= 0 && i <= closeAt + 2 && static_cast<VEHICLE*>(vehicle)->InContact);
            if (reachedAt < 0 && m.Gap <= kReach) {
                reachedAt = i;
                r.Reached = true;
                r.Speed = speed;
            }
            r.Overlapped = r.Overlapped || m.Depth > kOverlap;
            if (reachedAt >= 0 && i > reachedAt + 50 && m.Gap <= kReach) {
                QNVEC3 closest = c;
                float best = 1e30f;
                for (const TRIANGLE& t : surface)
                    if (const QNVEC3 q = ClosestOn(t, c); (q - c).Length() < best) {
                        best = (q - c).Length();
                        closest = q;
                    }
                r.Pushing = std::max(r.Pushing, QNVEC3::Dot(body->GetLinearVelocity(), (closest - c).Normalize()));
            }
        }
        if (down)
            script.KeyUp(kForward, KMOD_NONE, script.Pass());
        Frame();
        return r;
    }
    /// Flies every approach; the ones that reach the part must touch it, have the contact
    /// reported, sink no deeper than the allowance and stop. Returns how many reached it; `contacts`
    /// counts those that had the contact reported.
    int FlyAll(GAMENODE* vehicle, STATIONPART* part, const std::vector<APPROACH>& runs, float& fastest,
               int* contacts = nullptr)
    {
        int reached = 0;
        for (const APPROACH& a : runs) {
            SCOPED_TRACE(testing::Message() << "yaw " << a.Yaw << " elevation " << a.Elevation << " from "
                                            << a.Distance << " held " << a.Held << " roll " << a.Roll);
            const RUN r = Fly(vehicle, part, a);
            if (!r.Reached)
                continue;
            ++reached;
            if (contacts && r.Contact)
                ++*contacts;
            fastest = std::max(fastest, r.Speed);
            // A vehicle held off by a neighbouring part may stop within reach without touching;
            // one that overlaps the part must touch it.
            if (r.Overlapped) {
                EXPECT_TRUE(r.Touched) << "no touch at " << r.Speed;
            }
            if (r.Overlapped || r.Touched) {
                EXPECT_TRUE(r.Contact) << "no contact reported at " << r.Speed;
            }
            EXPECT_FALSE(r.CentreInside) << "flew into the part at " << r.Speed;
            EXPECT_LT(r.Depth, kSinkAllowance + r.Speed * float(kFrame) + r.SurfaceStep / kRelaxation)
                << "sank into the part at " << r.Speed;
            EXPECT_LT(r.Pushing, kStillPushing) << "kept going after the touch at " << r.Speed;
        }
        return reached;
    }
};

TEST_P(EveryPartKindTest, TheSuitAndTheShipStopAtThePart)
{
    const std::int32_t kind = GetParam();
    GAMENODE* suit = PlayerCompany->Suit();
    ASSERT_NE(suit, nullptr);
    COLLSHIP* ship = nullptr;
    ASSERT_NO_FATAL_FAILURE(LeaveANewShip(ship));
    Park(suit);
    Park(ship);
    if (kind != KIND_HEADQUARTERS) {
        Generator = Place(KIND_GENERATOR);
        ASSERT_TRUE(Generator);
    }
    STATIONPART* part = kind == KIND_HEADQUARTERS ? Headquarters() : kind == KIND_GENERATOR ? Generator.Get() : Place(kind);
    ASSERT_NE(part, nullptr);
    Target = part;

    float suitFastest = 0.0f, shipFastest = 0.0f;
    EXPECT_GE(FlyAll(suit, part, kSuitRuns, suitFastest), 3) << "approaches that reached the part";
    ASSERT_TRUE(Target);
    // Boarded where it is: Enter beside the still ship.
    Park(suit);
    QNMATRIX beside;
    beside.SetTranslation(0.0f, -5.0f, 0.0f);
    ship->SetTransform(beside * suit->GetWorldMatrix());
    ship->StopMotion(true, QNCF_LEVEL_PLAIN);
    PressEnter();
    ASSERT_EQ(PlayerCompany->Mode, COMPANYMODE::SHIP);
    EXPECT_GE(FlyAll(ship, part, kShipRuns, shipFastest), 3) << "approaches that reached the part";
    ASSERT_TRUE(Target);
    EXPECT_FALSE(ship->IsDestroyed());
    EXPECT_GT(suitFastest, 2.0f);
    EXPECT_GT(shipFastest, 25.0f);
}

/// A station the player builds: every part kind bought into the inventory and placed from it by
/// the suit's sight and the marker keys (Tab, then the item's number) on the joint and connector
/// where the computer's placer found room for it, two generators first so that every part runs.
/// Two minutes of play follow, then the boarded ship's hyperjump to a rival's site and home again
/// by its keys; then the suit and the ship are flown into every kind from both sides.
class PlayerBuiltStationTest : public EveryPartKindTest {
protected:
    // The keys that open each company's list of jump destinations, and the corners jumped to.
    static constexpr SDL_Keycode kCompanyKeys[kCompanyCount] = {SDLK_r, SDLK_g, SDLK_b, SDLK_y};
    static constexpr SDL_Keycode kAwayCorner = SDLK_3, kHomeCorner = SDLK_5;

    /// `kind` placed from the inventory as a player does, on the connector the computer's placer
    /// chose (its part taken down again first); null when either refused.
    STATIONPART* PlaceAsPlayer(std::int32_t kind)
    {
        STATIONPART* spot = Place(kind);
        STATIONPART* joint = spot ? spot->ParentPart() : nullptr;
        std::int32_t connector = -1;
        // Out of the way of the part: the suit in its room would refuse the placement.
        QNBOX room;
        if (spot)
            spot->GetBox(room, true);
        const float distance = std::min((room.max - room.min).Length() + 3.0f, STATION::kAimDistance - 1.0f);
        for (std::int32_t c = 0; joint && c < joint->ConnectorCount; ++c)
            if (joint->Connectors[c].Link && joint->Connectors[c].Link->Owner == spot)
                connector = c;
        if (connector < 0 || Station()->RemovePartChecked(spot, true) != PLACE_OK)
            return nullptr;
        Frames(5);
        const std::uint32_t index = PlayerCompany->ItemCount();
        if (!PlayerCompany->AddItem(std::uint32_t(kind), StructurePrice(std::uint32_t(kind)), -1.0f, -1.0f, PAIR_NONE))
            return nullptr;
        // The suit looks at the joint from beyond the free connector; Tab brings the marker there.
        const QNMATRIX station = Station()->GetWorldMatrix();
        const QNVEC3 n = QNVEC3::TransformNormal(joint->Connectors[connector].Normal, station).Normalize();
        const QNVEC3 centre = joint->GetWorldMatrix().Translation();
        QNMATRIX eye;
        eye.SetLookAt(centre + n * distance, centre, std::fabs(n.y) > 0.9f ? QNVEC3(0, 0, 1) : QNVEC3(0, 1, 0));
        PlayerCompany->Suit()->SetTransform(eye);
        PlayerCompany->Suit()->StopMotion(true, QNCF_LEVEL_PLAIN);
        Frames(3);
        if (Station()->Selected.Get() != joint)
            return nullptr;
        for (int i = 0; i < 8 && Station()->SelectedConnector != connector; ++i) {
            Key(SDLK_TAB);
            Frames(2);
        }
        // Pressed again while a crew member flies through the part's room.
        for (int i = 0; i < 10 && PlayerCompany->ItemCount() > index; ++i) {
            Key(SDL_Keycode(SDLK_1 + index));
            Frames(i == 0 ? 3 : 60);
        }
        const STATIONCONNECTOR* link = joint->Connectors[connector].Link;
        STATIONPART* made = link && link->Owner->Kind == kind ? link->Owner : nullptr;
        if (made)
            Kept.emplace_back(made);
        return made;
    }
    /// The boarded ship's hyperjump by its keys: out beyond the jump distance, then the company's
    /// key and a corner; true once it arrived at that company's site.
    bool JumpTo(COLLSHIP* ship, std::uint32_t company, SDL_Keycode corner)
    {
        SITE* from = ship->CurrentSite.Get();
        QNMATRIX out;
        out.SetTranslation(0.0f, 60.0f, PLAYERCOMPANY::kJumpDistance + 80.0f);
        ship->SetTransform(out * from->GetWorldMatrix());
        ship->StopMotion(true, QNCF_LEVEL_PLAIN);
        Frames(5);
        for (int attempt = 0; attempt < 5 && ship->CurrentSite.Get() != Companies[company]->Site(); ++attempt) {
            Key(kCompanyKeys[company]);
            Frames(3);
            Key(corner);
            for (int i = 0; i < 400 && ship->CurrentSite.Get() != Companies[company]->Site(); ++i)
                Frame();
        }
        Frames(100);
        return ship->CurrentSite.Get() == Companies[company]->Site();
    }
};

// From the open side, from the station's side, askew from below and steeply from above (the suit
// at about 2.5 to 3.6 units a second); the ship slow, middling and fast (about 8, 16 and 33).
const std::vector<APPROACH> kBothSidesSuit = {
    {0, 0, 6, 900, 0}, {180, 20, 6, 900, 20}, {-30, -45, 3, 900, 45}, {120, 75, 6, 900, 20}};
const std::vector<APPROACH> kBothSidesShip = {
    {0, 0, 50, 12, 30}, {180, 20, 50, 25, -45}, {45, 20, 70, 50, -30}, {120, 75, 50, 12, 30}, {90, 45, 60, 25, -90}};

TEST_F(PlayerBuiltStationTest, EveryPartKindThePlayerPlacedStopsTheSuitAndTheShipAfterPlayAndAHyperjump)
{
    GAMENODE* suit = PlayerCompany->Suit();
    ASSERT_NE(suit, nullptr);
    COLLSHIP* ship = nullptr;
    ASSERT_NO_FATAL_FAILURE(LeaveANewShip(ship));
    Park(ship);
    // The starting items make room for the bought ones.
    while (PlayerCompany->ItemCount() > 0)
        PlayerCompany->RemoveItem(0);

    std::vector<std::int32_t> kinds = {KIND_GENERATOR, KIND_GENERATOR};
    for (std::int32_t k = KIND_FIRST_STRUCTURE; k <= KIND_LAST_STRUCTURE; ++k)
        if (k != KIND_BEAM && k != KIND_JOINT && k != KIND_HEADQUARTERS && k != KIND_GENERATOR)
            kinds.push_back(k);
    for (std::int32_t kind : kinds) {
        SCOPED_TRACE(ItemName(std::uint32_t(kind)));
        ASSERT_NE(PlaceAsPlayer(kind), nullptr) << "not placed by the player";
    }
    EXPECT_FALSE(Station()->Underpowered);

    // Two minutes of the game with every part running (ten seconds in the sanitizer build, where
    // the game runs many times slower), then the jump away and home.
    Park(suit);
    Frames(kSanitized ? 10 * 60 : 2 * 60 * 60);
    QNMATRIX beside;
    beside.SetTranslation(0.0f, -5.0f, 0.0f);
    ship->SetTransform(beside * suit->GetWorldMatrix());
    ship->StopMotion(true, QNCF_LEVEL_PLAIN);
    PressEnter();
    ASSERT_EQ(PlayerCompany->Mode, COMPANYMODE::SHIP);
    std::uint32_t own = 0, rival = 0;
    for (std::uint32_t v = 0; v < kCompanyCount; ++v)
        (Companies[v] == PlayerCompany ? own : rival) = v;
    ASSERT_TRUE(JumpTo(ship, rival, kAwayCorner));
    ASSERT_TRUE(JumpTo(ship, own, kHomeCorner));
    ship->StopMotion(true, QNCF_LEVEL_PLAIN);
    PressEnter();
    ASSERT_EQ(PlayerCompany->Mode, COMPANYMODE::SUIT);

    // Of each kind the part furthest out, the one neighbours crowd least.
    const QNVEC3 core = Station()->RootJoint.Get()->GetWorldMatrix().Translation();
    std::vector<STATIONPART*> parts;
    for (std::int32_t k = KIND_FIRST_STRUCTURE; k <= KIND_LAST_STRUCTURE; ++k) {
        // The sanitizer build flies at the kinds with moving pieces only (processor, turrets,
        // emitter); the plain build at every kind.
        if (kSanitized && k != KIND_PROCESSOR && k != KIND_SHORTRANGETURRET && k != KIND_MIDRANGETURRET &&
            k != KIND_NEUTRONEMITTER)
            continue;
        const std::vector<STATIONPART*> of = Station()->CollectParts(k);
        ASSERT_FALSE(of.empty()) << ItemName(std::uint32_t(k)) << " gone";
        parts.push_back(*std::max_element(of.begin(), of.end(), [&](const STATIONPART* a, const STATIONPART* b) {
            return (a->GetWorldMatrix().Translation() - core).LengthSq() <
                   (b->GetWorldMatrix().Translation() - core).LengthSq();
        }));
        Kept.emplace_back(parts.back());
    }
    // Every kind is reached and its contact reported at least once by each vehicle (neighbours
    // on a grown station stand in the way of some approaches).
    float fastest = 0.0f;
    for (STATIONPART* part : parts) {
        SCOPED_TRACE(testing::Message() << "the suit at the " << ItemName(std::uint32_t(part->Kind)));
        int contacts = 0;
        EXPECT_GE(FlyAll(suit, part, kBothSidesSuit, fastest, &contacts), 1) << "approaches that reached the part";
        EXPECT_GE(contacts, 1);
    }
    Park(suit);
    ship->SetTransform(beside * suit->GetWorldMatrix());
    ship->StopMotion(true, QNCF_LEVEL_PLAIN);
    PressEnter();
    ASSERT_EQ(PlayerCompany->Mode, COMPANYMODE::SHIP);
    for (STATIONPART* part : parts) {
        SCOPED_TRACE(testing::Message() << "the ship at the " << ItemName(std::uint32_t(part->Kind)));
        int contacts = 0;
        EXPECT_GE(FlyAll(ship, part, kBothSidesShip, fastest, &contacts), 1) << "approaches that reached the part";
        EXPECT_GE(contacts, 1);
    }
    EXPECT_FALSE(ship->IsDestroyed());
    EXPECT_GT(fastest, 25.0f);
}

std::string KindName(const testing::TestParamInfo<std::int32_t>& info)
{
    std::string name;
    for (const char* c = ItemName(std::uint32_t(info.param)); c && *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(StationPartKinds, EveryPartKindTest,
                         testing::Range(std::int32_t(KIND_FIRST_STRUCTURE), std::int32_t(KIND_LAST_STRUCTURE + 1)),
                         KindName);

}  // namespace
