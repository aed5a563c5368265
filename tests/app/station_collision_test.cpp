// Vehicles against the station in a new game of the program's own set-up, the player's vehicles
// flown by the player's keys through the default bindings: the suit and the collector ship stop
// at the surface of the headquarters and of a beam with the station-collision sound; the
// ejection seat leaves a wrecked ship upward; a rival's ship that hits a station part backs off;
// crew members stay outside the parts they fly along.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "app/game_setup.h"
#include "engine/physics/node_motion.h"
#include "engine/physics/qncollgeom.h"
#include "engine/physics/qnphysworld.h"
#include "game/vehicles/collship.h"
#include "game/vehicles/suit.h"
#include "game/world/collship_dock.h"
#include "game/world/company_links.h"
#include "game/world/crew.h"
#include "game/world/game_globals.h"
#include "game/world/player_company.h"
#include "game/world/space.h"
#include "game/world/station.h"
#include "game/world/station_placer.h"
#include "physics/collision/model_pair.h"
#include "physics/collision/axis_sort_space.h"
#include "physics/collision/model.h"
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

/// The bodies with collision models of `part` and of the nodes it carries.
std::vector<QNBODY*> ShapesOf(STATIONPART* part)
{
    std::vector<QNBODY*> out;
    for (QNITEM* x = part; x; x = QNITEM::Next(part, x))
        if (QNBODY* b = PhysicsBodyOf(dynamic_cast<QNNODE*>(x)); b && b->Model)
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

/// An approach to a part: where the vehicle comes from (degrees off the part's outward side),
/// how far out it starts, and how long its forward key is held (frames; the suit thrusts
/// while W is down, the ship's throttle climbs).
struct APPROACH {
    float Yaw, Elevation, Distance;
    int Held;
};

class EveryPartKindTest : public StationCollisionTest {
protected:
    /// Builds `kind` where the program's own placer puts it; null when it finds no place.
    STATIONPART* Place(std::int32_t kind)
    {
        AIPLACER placer(Station());
        const std::vector<STATIONPART*> before = Station()->CollectParts(kind);
        placer.Request(kind, 0.0f, STATION::kNoColour);
        for (int i = 0; i < 3000 && placer.IsBusy(); ++i) {
            placer.Step();
            Step();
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

    /// What one flight at a part found.
    struct RUN {
        bool Clear = false;      ///< the line from the start met this part first
        bool Touched = false;    ///< a model of the part met the vehicle's
        float Speed = 0.0f;      ///< the vehicle's speed in the frame before the touch
        float Nearest = 1e9f;    ///< the least distance of its centre before the aimed surface
        float Pushing = 0.0f;    ///< its largest speed into the part from a second after the touch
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
        const QNVEC3 from = Turned(outward.Normalize(), a.Yaw, a.Elevation);
        const QNVEC3 start = centre + from * a.Distance;
        Park(vehicle);
        Run(1);
        QNSEGMENTHIT hits[16];
        QNPHYSWORLD* world = PhysicsWorldOf(PlayerCompany->Site()->View);
        const int n = world->IntersectSegment(start, centre - from * a.Distance, 16, hits);
        const std::vector<QNBODY*> shapes = ShapesOf(part);
        if (n == 0 || std::find(shapes.begin(), shapes.end(), hits[0].Body) == shapes.end()) {
            if (getenv("PROBE")) { auto* nd = n ? hits[0].Body->Owner : nullptr; printf("blocked: n %d kind %d dist %.2f of %.2f\n", n, nd ? int(nd->Kind) : -1, n ? hits[0].Distance : 0.f, a.Distance); }
            return r;
        }
        r.Clear = true;
        const QNVEC3 aim(hits[0].Point[0], hits[0].Point[1], hits[0].Point[2]);
        QNMATRIX m;
        m.SetLookAt(start, aim, std::fabs(from.y) > 0.95f ? QNVEC3(0, 0, 1) : QNVEC3(0, 1, 0));
        vehicle->SetTransform(m);
        vehicle->StopMotion(true, QNCF_LEVEL_PLAIN);
        Run(2);
        const bool ship = dynamic_cast<COLLSHIP*>(vehicle) != nullptr;
        int touchedAt = -1;
        bool down = true;
        script.KeyDown(kForward, KMOD_NONE, script.Pass());
        for (int i = 0; i < 900; ++i) {
            if (down && (i == a.Held || touchedAt >= 0)) {
                script.KeyUp(kForward, KMOD_NONE, script.Pass());
                down = false;
            }
            // D cuts the ship's throttle once it has touched.
            if (ship && touchedAt >= 0 && i == touchedAt + 1)
                Hold(kStop, 1);
            const float speed = PhysicsBodyOf(vehicle)->GetLinearVelocity().Length();
            Step();
            r.Nearest = std::min(r.Nearest, QNVEC3::Dot(vehicle->GetWorldMatrix().Translation() - aim, from));
            if (getenv("PROBE") && touchedAt < 0 && i % 5 == 0 && ship) {
                QNBODY* vb = PhysicsBodyOf(vehicle); QNBODY* pb = shapes[0];
                QNVEC3 lo, hi, lo2, hi2; vb->GetBounds(lo, hi); pb->GetBounds(lo2, hi2);
                bool ov = lo.x <= hi2.x && lo2.x <= hi.x && lo.y <= hi2.y && lo2.y <= hi.y && lo.z <= hi2.z && lo2.z <= hi.z;
                auto* sp = static_cast<McdAxisSortSpace*>(McdModelGetSpace(vb->Model));
                printf("  f%d d %.2f boxov %d cell %u frozen %d/%d en %d geom %d/%d ptouch %d gather %d behind %d\n", i, (vehicle->GetWorldMatrix().Translation() - aim).Length(), ov,
                       sp ? sp->GetCell(vb->Model->spaceId, pb->Model->spaceId) : 99u, McdSpaceModelIsFrozen(vb->Model), McdSpaceModelIsFrozen(pb->Model), McdSpacePairIsEnabled(vb->Model, pb->Model),
                       vb->Geometry() ? int(vb->Geometry()->Kind) : -1, pb->Geometry() ? int(pb->Geometry()->Kind) : -1, ModelsTouch(vb, pb), [&]{ QNVEC3 lc = QNVEC3::TransformCoord(vehicle->GetWorldMatrix().Translation(), pb->GetTransform().Inverse()); return pb->Geometry()->GatherTriangles(&lc.x, 6.0f); }(),
                       [&]{ QNVEC3 lc = QNVEC3::TransformCoord(vehicle->GetWorldMatrix().Translation(), pb->GetTransform().Inverse()); int nb = 0; for (auto& t : pb->Geometry()->Triangles) nb += (t.Normal[0]*lc.x+t.Normal[1]*lc.y+t.Normal[2]*lc.z+t.D <= 0); return nb; }());
            }
            if (touchedAt < 0) {
                for (QNBODY* b : shapes)
                    r.Touched = r.Touched || ModelsTouch(PhysicsBodyOf(vehicle), b);
                if (r.Touched) {
                    touchedAt = i;
                    r.Speed = speed;
                }
            } else if (i > touchedAt + 50) {
                r.Pushing = std::max(r.Pushing, -QNVEC3::Dot(PhysicsBodyOf(vehicle)->GetLinearVelocity(), from));
                if (i > touchedAt + 100)
                    break;
            }
        }
        if (down)
            script.KeyUp(kForward, KMOD_NONE, script.Pass());
        Step();
        return r;
    }
    /// Flies every approach; the ones whose line meets the part first must touch it and stop
    /// with the vehicle's centre at least `skin` before the surface. Returns how many did.
    int FlyAll(GAMENODE* vehicle, STATIONPART* part, const std::vector<APPROACH>& runs, float skin,
               float& fastest)
    {
        int flown = 0;
        for (const APPROACH& a : runs) {
            SCOPED_TRACE(testing::Message() << "yaw " << a.Yaw << " elevation " << a.Elevation << " from "
                                            << a.Distance << " held " << a.Held);
            const RUN r = Fly(vehicle, part, a);
            if (!r.Clear)
                continue;
            if (getenv("PROBE")) printf("run: touched %d speed %.2f nearest %.2f pushing %.2f\n", r.Touched, r.Speed, r.Nearest, r.Pushing);
            ++flown;
            EXPECT_TRUE(r.Touched) << "flew through, nearest " << r.Nearest;
            EXPECT_GT(r.Nearest, skin) << "went into the part at " << r.Speed;
            EXPECT_LT(r.Pushing, 0.5f) << "kept going after the touch at " << r.Speed;
            if (r.Touched)
                fastest = std::max(fastest, r.Speed);
        }
        return flown;
    }
};

TEST_F(EveryPartKindTest, TheSuitAndTheShipStopAtEveryStationPartKind)
{
    GAMENODE* suit = PlayerCompany->Suit();
    ASSERT_NE(suit, nullptr);
    COLLSHIP* ship = BoardNewShip();
    ASSERT_NE(ship, nullptr);
    Hold(SDLK_RETURN, 1);
    Run(5);
    ASSERT_EQ(PlayerCompany->Mode, COMPANYMODE::SUIT);

    // Straight in, from either side and from above and below; the suit starting 4, 10 and 25
    // out meets the part at about 1.5, 3 and 5 units a second, the ship with its throttle held
    // a quarter, a half and a whole second at about 5, 15 and 35.
    const std::vector<APPROACH> suitRuns = {
        {0, 0, 10, 900}, {-40, 0, 4, 900}, {40, 0, 25, 900}, {0, 40, 10, 900}, {20, -40, 25, 900}};
    const std::vector<APPROACH> shipRuns = {
        {0, 0, 60, 25}, {-40, 0, 60, 12}, {40, 20, 80, 50}, {0, -40, 80, 25}, {30, 40, 70, 25}};
    float suitFastest = 0.0f, shipFastest = 0.0f;
    for (std::int32_t kind = KIND_GENERATOR; kind <= KIND_LAST_STRUCTURE; ++kind) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        if (getenv("KIND") && atoi(getenv("KIND")) != kind && kind != KIND_GENERATOR) continue;
        Park(suit);
        Park(ship);
        STATIONPART* part = Place(kind);
        ASSERT_NE(part, nullptr);
        QNWEAK<STATIONPART> alive(part);
        EXPECT_GE(FlyAll(suit, part, suitRuns, 0.5f, suitFastest), 3) << "approaches the suit could fly";
        ASSERT_TRUE(alive);
        Park(suit);
        // Boarded where it is: Enter beside the still ship.
        QNMATRIX beside;
        beside.SetTranslation(0.0f, -5.0f, 0.0f);
        ship->SetTransform(beside * suit->GetWorldMatrix());
        ship->StopMotion(true, QNCF_LEVEL_PLAIN);
        Run(3);
        Hold(SDLK_RETURN, 1);
        Run(5);
        ASSERT_EQ(PlayerCompany->Mode, COMPANYMODE::SHIP);
        EXPECT_GE(FlyAll(ship, part, shipRuns, 2.0f, shipFastest), 3) << "approaches the ship could fly";
        ASSERT_TRUE(alive);
        EXPECT_FALSE(ship->IsDestroyed());
        Park(ship);
        Run(3);
        Hold(SDLK_RETURN, 1);
        Run(5);
        ASSERT_EQ(PlayerCompany->Mode, COMPANYMODE::SUIT);
        if (kind != KIND_GENERATOR) {
            EXPECT_EQ(Station()->RemovePartChecked(part, true), PLACE_OK);
        }
        Run(60);
    }
    EXPECT_GT(suitFastest, 4.0f);
    EXPECT_GT(shipFastest, 25.0f);
}

}  // namespace
